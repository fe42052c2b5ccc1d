// The matrix unit's records as members of converter families B and C: each
// unpacks the item count, the all-items flag and the record version from the
// context.
#pragma once

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

// These functions share one signature, so a converter family can call them all alike. The spans
// carry the bytes to convert, the context only the request's parameters, and the result is that of
// the wall converter behind each: 0, or -1 with the last error set.
int MemberMatrixWall(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMatrixWallEx(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberWallSceneCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberWallSceneCfgEx(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberWallOutputParam(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCompressionCfgBatch(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberTransStatus(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMatrixCfg9111(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMatrixCfg9113(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMatrixCfg9114(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMatrixCfg9115(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
// Ignores the context's count and all-items flag: it converts exactly one 9115 item, starting at
// the first wire byte.
int MemberMatrixCfg9117(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMatrixCfg9104(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMatrixCfg9106(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMatrixCfg9108(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
// From here on the members also read the record version from the context, so it must be set before
// the call.
int MemberMatrixCfg3107(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMatrixCfg3109(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMatrixCfg3111(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMatrixCfg3113(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMatrixCfg3259(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
