// One login to a device over the private protocol: the credential forms the device
// asks for, the checks of its replies and the device information they carry.
#pragma once

#include <cstdint>

#include "base/usercontrol/DeviceInfo.h"
#include "xrt/XrtSocket.h"

// The client's protocol word that every login sends.
const uint32_t kLoginClientWord = 0x04013049;

// Credential fields (32 and 16 bytes, zero-filled by the caller) in mode 0 (digit
// scramble), 1 (login cipher) or 2 (HMAC-MD5 keyed with the challenge text).
int EncodeLoginCredential(uint32_t mode, const char* userName, const char* password, uint8_t userField[32],
                          uint8_t passwordField[16], const char* challenge, uint32_t clientWord);

// 0 with the outputs filled, or -1 with the last error set. The link is closed and
// every copy of a credential wiped before it returns.
int LogonDev(const XRT_ADDR_T* addr, const char* userName, const char* password, FLK_DEVICE_INFO* info,
             uint32_t* sessionOut, uint32_t* versionOut, LOGIN_STREAM_PROTOCOL* streamOut);

// 1 when the device's ability version cleared a capability bit of the device
// information (the caller stores the device summary again), else 0.
int SetDeviceAbilityVersion(int32_t userIndex, FLK_DEVICE_INFO* info);
