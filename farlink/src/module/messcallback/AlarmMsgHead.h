// The two records that accompany every alarm handed to the application: the
// alarm header and, inside it, the description of the sending device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export/include/FlkAlarm.h"

// The application's own record: one layout for both sides.
typedef FLK_ALARMER ALARMER_INFO;
static_assert(sizeof(ALARMER_INFO) == 376, "alarmer record size");
static_assert(offsetof(ALARMER_INFO, lUserID) == 8 && offsetof(ALARMER_INFO, dwDeviceVersion) == 60 &&
                  offsetof(ALARMER_INFO, wLinkPort) == 102 && offsetof(ALARMER_INFO, sSocketIP) == 232 &&
                  offsetof(ALARMER_INFO, wSocketPort) == 362,
              "alarmer record offsets");

struct ALARM_MSG_HEAD {
    int32_t lCommand;
    int32_t lUserID;
    char sDeviceIP[128];
    char sSocketIP[128];
    uint16_t wDevicePort;
    uint16_t wSocketPort;
    ALARMER_INFO struAlarmer;
    uint8_t byRes[16];
};
static_assert(sizeof(ALARM_MSG_HEAD) == 660, "alarm header size");
static_assert(offsetof(ALARM_MSG_HEAD, sSocketIP) == 136 && offsetof(ALARM_MSG_HEAD, wDevicePort) == 264 &&
                  offsetof(ALARM_MSG_HEAD, struAlarmer) == 268 && offsetof(ALARM_MSG_HEAD, byRes) == 644,
              "alarm header offsets");
