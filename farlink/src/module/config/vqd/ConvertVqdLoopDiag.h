// The pair-based records of the diagnosis unit: 5104 (device to caller) and the
// loop-diagnosis record of 6406/6407, of which the first entry of a batch is
// converted.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kCfg5104Size = 76;
constexpr uint32_t kVqdLoopDiagWire = 956, kVqdLoopDiagApi = 984;

// Device to caller only; the other direction answers -1 without converting.
int ConvertCfg5104(WireSpan wire, ApiSpan api, int direction);
int ConvertVQDLoopDiagCfg(WireSpan wire, ApiSpan api, int direction);

int MemberCfg5104(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberVQDLoopDiagCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
