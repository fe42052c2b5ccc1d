// The conditions and request bodies of the log searches. Conditions are the
// caller's host-order records; requests go out big-endian.
#pragma once

#include <cstdint>

const uint32_t kCmdFindLog = 0x30E00;
const uint32_t kCmdFindLogV30 = 0x111000;
const uint32_t kCmdFindLogFace = 0x111001;
const uint32_t kCmdFindLogMatrix = 0x111002;
const uint32_t kCmdFindAlarmHostLog = 0x111003;
const uint32_t kCmdFindDataBase = 0x11501F;

const uint32_t kLogCondSize = 112;
const uint32_t kAlarmHostCondSize = 60;
const uint32_t kDataBaseCondSize = 16;

// 0x30E00, 0x111000, 0x111001: 56 bytes, 64 for a push-mode device (with the session index).
const uint32_t kLogRequestSize = 56;
const uint32_t kLogPushRequestSize = 64;
void BuildLogRequest(const uint8_t* cond112, uint8_t* out, bool push, int32_t sessionIndex);
// 0x111002: 112 bytes.
const uint32_t kMatrixLogRequestSize = 112;
void BuildMatrixLogRequest(const uint8_t* cond112, uint8_t* out112);
// 0x111003: 60 bytes, 68 for a push-mode device.
const uint32_t kAlarmHostRequestSize = 60;
const uint32_t kAlarmHostPushRequestSize = 68;
void BuildAlarmHostLogRequest(const uint8_t* cond60, uint8_t* out, bool push, int32_t sessionIndex);
// 0x11501F: 16 bytes.
const uint32_t kDataBaseRequestSize = 16;
void BuildDataBaseRequest(const uint8_t* cond16, uint8_t* out16);
// 0x11500C: the face-match alarm search, 64 bytes from the 64-byte condition.
const uint32_t kCmdFindFaceMatchAlarm = 0x11500C;
const uint32_t kFaceMatchAlarmCondSize = 64;
const uint32_t kFaceMatchAlarmRequestSize = 64;
int BuildFaceMatchAlarmRequest(const uint8_t* cond64, uint8_t* out64);
