// The alarm-host (alarm panel) records: those the exported functions and the
// long-configuration session convert directly. Each takes the device record as
// the bytes that are really there and the caller's record as its capacity;
// direction 1 is device to application. 0, or -1 with the last error set
// (6 a device record of the wrong length, 17 a caller record of the wrong
// size); a converter used in one direction only returns -1 without an error
// when called in the other.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// Panel user: wire 212, API 440.
int ConvertAlarmDeviceUser(WireSpan wire, ApiSpan api, int direction);
// Keyboard user: wire 200, API 1080.
int ConvertKeyboardUser(WireSpan wire, ApiSpan api, int direction);
// Operator: 116 both sides.
int ConvertOperateUser(WireSpan wire, ApiSpan api, int direction);
// Air condition: 16 both sides.
int ConvertAirConditionParam(WireSpan wire, ApiSpan api, int direction);
// One 20-byte entry of the protocol and device-type lists (get only).
int ConvertDeviceProtoItem(WireSpan wire, ApiSpan api, int direction);
int ConvertDeviceTypeItem(WireSpan wire, ApiSpan api, int direction);
// 512 channel flags into 64 bytes of bits, ORed into what the wire holds (set only).
int ConvertAlarmChanList(WireSpan wire, ApiSpan api, int direction);
// One 44-byte report-mode entry.
int ConvertAlarmHostReportMode(WireSpan wire, ApiSpan api, int direction);
// The panel's ability record: wire 132, API 220 (get only).
int ConvertAlarmHostAbility(WireSpan wire, ApiSpan api, int direction);
// Long-configuration items: 84 bytes (get only) and 72 bytes (both ways).
int ConvertAlarmHostLongCfgItem(WireSpan wire, ApiSpan api);
int ConvertAlarmHostLongCfgItem2(WireSpan wire, ApiSpan api, int direction);
// The search condition of the long configuration 2060, caller to device only.
int ConvertAlarmHostCond2060(WireSpan wire, ApiSpan api);

const uint32_t kAlarmDeviceUserWireSize = 212;
const uint32_t kAlarmDeviceUserApiSize = 440;
const uint32_t kKeyboardUserWireSize = 200;
const uint32_t kKeyboardUserApiSize = 1080;
const uint32_t kOperateUserSize = 116;
const uint32_t kAirConditionSize = 16;
const uint32_t kAlarmHostListItemSize = 20;
const uint32_t kAlarmChanListWireSize = 64;
const uint32_t kAlarmChanListApiSize = 512;
const uint32_t kAlarmHostReportModeSize = 44;

// ---- the records of the configuration dispatch, by configuration id ----
// (wire record, API record, direction); the get-only ones return -1 without an
// error for direction 0.
int ConvertAlarmHostCfg16384(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg16386(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg16387(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg16388(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg16389(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg16390(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg16391(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg16391Ex(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg16392(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg16400(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg16417(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg16419(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg16422(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2005(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2007(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2009(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2011(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2015(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2018(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2020(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2021(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2023(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2030(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2032(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2037(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2039(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2044(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2046(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2048(WireSpan wire, ApiSpan api, int direction);
// Get only; the set direction converts nothing and answers 0.
int ConvertAlarmHostCfg2050(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2051(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2053(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2055(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2061(WireSpan wire, ApiSpan api, int direction);
int ConvertAlarmHostCfg2068(WireSpan wire, ApiSpan api, int direction);
// count entries of 136 bytes on both sides.
int ConvertAlarmHostPointCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction);
// count entries of 112 (new form) or 44 (old form) device bytes and 828 caller
// bytes. With allItems the device's entries follow its count word, and the
// count handed in is that word read in network order; it is bounded by the 16
// entries of the caller's record and by the bytes received (6).
int ConvertAlarmHostEntryList(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint32_t allItems);
int ConvertAlarmHostEntryListOld(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint32_t allItems);
