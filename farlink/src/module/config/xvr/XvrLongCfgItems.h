// The recorder's records that the long-configuration sessions receive, device
// to caller. 0, or -1 with the last error set (6 a head refused, 17 a record
// too short or missing).
#pragma once

#include "module/config/engine/ConvSpan.h"

// 64 entries of 104 bytes: a stream identifier record and a swapped half-word.
int ConvertStreamInfoItem(WireSpan wire, ApiSpan api);
// 64 entries of 36 bytes: two swapped half-words.
int ConvertXVRLongCfgItem2(WireSpan wire, ApiSpan api);
// 84 bytes, 16-bit head: four words and a text of up to 31 characters.
int ConvertXVRCtrl6230(WireSpan wire, ApiSpan api, int direction);
// 152 device bytes with a 32-bit head; the caller's record has no size word.
int ConvertGopInfoResult(WireSpan wire, ApiSpan api);
