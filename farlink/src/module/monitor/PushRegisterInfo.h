// The record a push-mode device's login or logout hands to the application's
// register callback, and the answer that callback fills.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/usercontrol/UserCtrl.h"

struct PUSH_REGISTER_INFO {
    char sDeviceID[32];
    uint8_t sPassword[16];
    uint8_t sSerialNumber[48];
    uint16_t wDevicePort;  // login only
    uint8_t byRes1[2];
    uint8_t byLogin;  // 1 login, 0 logout
    uint8_t byDeviceByte;
    uint8_t byRes2[14];
};
static_assert(sizeof(PUSH_REGISTER_INFO) == 116, "push register record size");
static_assert(offsetof(PUSH_REGISTER_INFO, sPassword) == 32 && offsetof(PUSH_REGISTER_INFO, sSerialNumber) == 48 &&
                  offsetof(PUSH_REGISTER_INFO, wDevicePort) == 96 && offsetof(PUSH_REGISTER_INFO, byLogin) == 100 &&
                  offsetof(PUSH_REGISTER_INFO, byDeviceByte) == 101,
              "push register record offsets");

struct PUSH_REGISTER_ANSWER {
    uint16_t wHeartbeatTime;  // seconds
    uint8_t byOvertimes;
    uint8_t byRes[13];
};
static_assert(sizeof(PUSH_REGISTER_ANSWER) == 16, "push register answer size");

// The record of a stored push login: identifier, password field, serial number,
// the device byte the login kept (summary byte 68); the port is left 0.
void FillPushRegisterInfo(const USER_LOGIN_DATA& login, uint8_t loginFlag, PUSH_REGISTER_INFO* out);
