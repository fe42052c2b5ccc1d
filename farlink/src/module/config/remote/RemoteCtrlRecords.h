// The remote-control members of the base unit and of the tool group, and the
// remote-control records other units' tables call. Records go from the
// caller's record to the device's; called for the other direction the
// caller-to-device-only converters return -1 without an error of their own.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

// ---- base unit: 3402 and the camera unit's gate, lamp and vehicle records ----
int GetBaseRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx);
int ConvertBaseRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx);
// The form follows the user's supportE bit 0x04, looked up by the caller's user id.
int ConvertCfg3402(uint8_t* wire, const uint8_t* api, uint8_t supportE);
int ConvertBarrierGateCfg(uint8_t* wire, const uint8_t* api, int direction, uint8_t recordVersion);
int ConvertGateLampCfg(uint8_t* wire, const uint8_t* api, int direction, uint8_t recordVersion);
int ConvertVehicleDelCfg(uint8_t* wire, const uint8_t* api, int direction, uint8_t recordVersion);
int ConvertCfg3278(uint8_t* wire, const uint8_t* api, int direction, uint8_t recordVersion);
int ConvertCfg3409(uint8_t* wire, const uint8_t* api, int direction, uint8_t recordVersion);

// ---- the tool group: 6403, 6404, 9032 (A) and 20001, 20002 (B) ----
int ConvertToolsSelectorA(REMOTE_CTRL_PARAM* ctx);
int ConvertToolsSelectorB(REMOTE_CTRL_PARAM* ctx);
int ConvertToolsConverterA(REMOTE_CTRL_PARAM* ctx);
int ConvertToolsConverterB(REMOTE_CTRL_PARAM* ctx);
// Both directions: a wrong wire size is 6, a wrong API size 17.
int ConvertCfg6403(uint8_t* wire, uint8_t* api, int direction);
int ConvertCond6405(uint8_t* wire, uint8_t* api, int direction);
int ConvertCond1722(uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg9032(uint8_t* wire, const uint8_t* api, int direction);
int ConvertCfg20001(uint8_t* wire, const uint8_t* api, int direction);
int ConvertCfg20002(uint8_t* wire, const uint8_t* api, int direction);
// 9032 on devices without the newer road, through the matrix remote-play export.
int SetRemotePlayOld(REMOTE_CTRL_PARAM* ctx);

// ---- records of other units' tables ----
// The value of codes 34, 35, 36, 44, 45 is one less for devices below 0x0300209C.
int ConvertCfg3313(uint8_t* wire, const uint8_t* api, int direction, uint32_t deviceVersion);
// The camera unit's 3316 (a point of thousandths), 3247 and 3386 (caller to
// device only); a wrong wire size is 6, a wrong API size 17.
int ConvertCfg3316(uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg3247(uint8_t* wire, uint8_t* api, int direction);
int ConvertResumeInitTrackPosCfg(uint8_t* wire, uint8_t* api, int direction);
// The camera unit's rows whose records are built here (3125, 3128, 3129, 3247,
// 3278, 3313, 3316, 3386, 3409): the record for the context's command after
// the buffers are checked against its sizes (17); -2 for any other command.
int ConvertCameraUnitCtrlRecord(REMOTE_CTRL_PARAM* ctx);
// Whether the command is one of the records ConvertCameraUnitCtrlRecord converts.
bool IsCameraUnitCtrlRecord(uint32_t command);
// The long-configuration start of 0x116301.
int ConvertCfg0x116301(uint8_t* wire, const uint8_t* api, int direction);

// ---- records of the decoder, alarm-host and video-control units ----
// 48 bytes both ways: a wrong wire size is 6, a wrong API size 17; the
// destination is cleared first.
int ConvertCfg1722(uint8_t* wire, uint8_t* api, int direction);
// 76 bytes both ways; a wrong size is 6 either way.
int ConvertCfg2013(uint8_t* wire, uint8_t* api, int direction);
// 1296 bytes both ways, no size check: the size and the constant 44 are written,
// texts keep one byte for their end.
int ConvertCfg6147(uint8_t* wire, uint8_t* api, int direction);
int MemberCfg6147(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
// 272 bytes, caller to device only (the other direction converts nothing and
// answers 0): a stream identifier at 0, two words at 72 and 76, 64 bytes at 80.
constexpr uint32_t kCfg6144Size = 272;
int ConvertCfg6144(uint8_t* wire, const uint8_t* api, int direction);
