// The two capability bytes of a login that the alarm channel reads.
#pragma once

#include <cstdint>

#include "base/usercontrol/UserCtrl.h"

// Capability bits B (device information byte 60): 0x04, the device takes an arming body.
const uint8_t kAlarmCapArmBody = 0x04;
// Capability bits E (device information byte 61): 0x10, the device confirms alarms.
const uint8_t kAlarmAbilityConfirm = 0x10;

inline uint8_t GetAlarmCapFlags(int32_t user) { return GetUserCtrl()->GetCapabilityBByIndex(user); }
inline uint8_t GetAlarmAbilityByte(int32_t user) { return GetUserCtrl()->GetCapabilityEByIndex(user); }
