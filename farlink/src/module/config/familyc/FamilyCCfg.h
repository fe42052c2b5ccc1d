// Batch records of the count family at the end of the base unit.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

// 3403/3404: API items of 2312 bytes (an index list of 512), wire items of 140
// bytes and their n list entries. A get adds every item's wire length to
// *statusOffset, which must stay within the bytes received.
int ConvertBatchAlarmRelCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion,
                            uint32_t* statusOffset);
int MemberBatchAlarmRelCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);

// Fixed item records, count items back to back; the first failing item ends the batch.
int ConvertCfg3126(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);  // 232
// Get only: 1604 bytes, the API size field is the wire item's total length.
int ConvertCfg1018(uint32_t count, WireSpan wire, ApiSpan api);
int MemberCfg3126(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg1018(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);

// 6190/6191: one record of 48 index lists (32 groups, then 16). API 100148
// bytes; on the wire a 2084-byte fixed part and the lists' used entries.
int ConvertCfg6190(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int MemberCfg6190(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);

// 6024/6025: items of 1020 bytes whose fields follow the source type at 4; a
// count of -1 converts nothing.
int ConvertStreamSrcInfoV40(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int MemberStreamSrcInfoV40(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);

// 5074/5075: count records of 12326 (3188 / 4388), the first failing one ends the batch.
int ConvertCfg5074(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int MemberCfg5074(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
// Their condition: max(count, 1) items of 76 bytes, caller to device only.
int ConvertCond5074(uint32_t count, uint8_t* wire, const uint8_t* api, int direction);

// The test batches 0xFFFFFFB-0x10000000 (items of 0xFFFFFF1) and 0x10000001/2
// (items of 0xFFFFFF7): the stride of both sides is the record version's size.
int ConvertCfgFFFFFFB(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertCfg10000001(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int MemberTestBatch(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);

// 3407/3408 (items 1448 / 1768) and 3405/3406 (912 / 960), versioned heads on
// the wire; the first failing item ends the batch.
int ConvertHeatMapItem(WireSpan wire, ApiSpan api, int direction);
int ConvertPdcRuleItem(WireSpan wire, ApiSpan api, int direction);
int ConvertBatchHeatMapCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertBatchPDCRuleCfgV42(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int MemberHeatMapPdc(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
// Their conditions: count items of 72 bytes (length 72, version 0, u32 at 4).
