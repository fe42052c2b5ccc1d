// The analysis (VCA) unit in the configuration chains: its selector (-2 for a
// command not its own, 0 with the context filled, 1 when an older device was
// served through the older command of the same family, -1 with the error set)
// and its member of the converter family chain (0 converted, non-zero not).
#pragma once

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

int GetVcaParamCmdInfo(CONFIG_PARAM* ctx);
int ConvertVcaParam(CONFIG_PARAM* ctx);
// The one-item people-counting rule on devices without its newer command:
// served through 5019/5020 (1 done, -1 with the error set).
int ConfigPDCRuleCfgV42ToV41(CONFIG_PARAM* ctx);

// 5040 / 5041: count records of 1468 bytes back to back, at the record
// version level given (0, or -1 with 6 for a refused head, 17 for a caller's
// record whose size word is wrong at level 0).
int ConvertVcaCfg5040(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t level);
int MemberVcaCfg5040(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);

// 5027 / 5028: the record and, on a read, the data into the caller's buffer
// (63 above 0x80000 bytes, 43 above the caller's buffer, 6 past the reply).
int ConvertVcaDataCfg(WireSpan wire, ApiSpan api, int direction);
// The count-based members of the unit: 0 converted, -1 failed or not its own.
int ConvertVcaParam2(CONFIG_PARAM* ctx);

// The 72-byte condition bodies: cleared, the first two words in network order.
int ConvertVcaCfg72(uint8_t* wire72, const uint8_t* api72);
// The 60-byte body: the API size word must be 60 (error 6).
int ConvertVcaCfg60(uint8_t* wire60, const uint8_t* api60);
int ConvertCond5203(uint32_t count, uint8_t* wire, const uint8_t* api);
int ConvertCond5027(uint32_t count, uint8_t* wire, const uint8_t* api);
int ConvertCond5035(uint32_t count, uint8_t* wire, const uint8_t* api);

// 5031/5032 (68 bytes, 16-bit head) and 5217/5218 (28 bytes, 32-bit head):
// count records, the word at 4 copied.
// The sixteen-item records of 5033/5034 (16-bit head, read when its total is at
// least the record's; items by kind: another kind is 17 read, 11 written),
// 5201/5202 and 5215/5216 (32-bit heads, exact); count records, 0 being one.
int ConvertVcaItemCfg(uint32_t configId, uint32_t count, WireSpan wire, ApiSpan api, int direction);
// 5022/5023: count records of 92 bytes with a 32-bit head (a wrong head is 6,
// a wrong caller size word 17, the records before stay); 0 is one record.
int BatchVCACtrlInfoConvert(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
int MemberBatchVCACtrlInfo(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int ConvertVcaWordCfg(uint32_t configId, uint32_t count, WireSpan wire, ApiSpan api, int direction);
