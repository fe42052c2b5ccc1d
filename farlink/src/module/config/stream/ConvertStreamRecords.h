// Per-stream records of the counted calls: the stream source, the stream
// record plan, the stream record status and the multi-stream compression
// parameters. Direction 1 is device to caller. The target is zero-filled first; an item whose size
// word is wrong stops the conversion with the items before it converted.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kStreamRecordPlanSize = 512;
constexpr uint32_t kStreamRecordStatusSize = 20;
constexpr uint32_t kMultiStreamCompressionSize = 116;
constexpr uint32_t kStreamSourceWireSize = 260;
constexpr uint32_t kStreamSourceApiSize = 304;

int ConvertStreamRecordPlan(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
// One item at most: a count above 1 is 17 before either buffer is touched.
int ConvertStreamRecordStatus(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
int ConvertMutiStreamCompressionParam(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
// The stream source (6017/6018): a count of -1 converts nothing.
int ConvertStreamSourceCfg(uint32_t count, uint8_t* wire, uint8_t* api, int direction);

int MemberStreamRecordPlan(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberStreamRecordStatus(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMutiStreamCompression(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberStreamSourceCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
