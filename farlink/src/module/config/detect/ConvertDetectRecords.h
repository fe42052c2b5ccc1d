// The detection batch commands' stream conditions and their records. The
// callers have checked that both buffers hold the entries.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kChannelGroupSize = 76;
constexpr uint32_t kIoOutCondSize = 68;
constexpr uint32_t kMulStreamGroupSize = 184;
constexpr uint32_t kRoiDetectCondSize = 152;
constexpr uint32_t kFaceDetectSize = 892;
constexpr uint32_t kRoiDetectNumSize = 660;
constexpr uint32_t kCfg3356Size = 956;
constexpr uint32_t kCfg3364Size = 364;

// Conditions, caller to device, over exactly count entries; a wrong entry size is 17.
int ConvertChannelGroup(uint32_t count, uint8_t* wire, const uint8_t* api, int direction);
int ConvertIOOutCondCfg(uint32_t count, uint8_t* wire, const uint8_t* api, int direction);
int ConvertMulStreamChannelGroup(uint32_t count, uint8_t* wire, const uint8_t* api, int direction);
// A nested block whose size is not 112 fails without an error of its own.
int ConvertRoiDetect(uint32_t count, uint8_t* wire, const uint8_t* api, int direction);

// Records (count 0 is one entry). A wrong wire head fails the call with 6,
// a wrong API size with 17; the entries before stay converted.
int ConvertFaceDetect(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
// Device to caller only; the other direction returns 0 doing nothing.
int ConvertRoiDetectNum(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg3356(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg3364(uint32_t count, uint8_t* wire, uint8_t* api, int direction);

int MemberFaceDetect(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberRoiDetectNum(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg3356(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg3364(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
