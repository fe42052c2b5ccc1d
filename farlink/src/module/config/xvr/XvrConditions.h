// The recorder unit's conditions of the long-configuration starts: each turns
// the caller's condition (its real length as the span) into the request body.
// Direction 0 is caller to device; the other direction converts nothing and
// answers 0 unless noted. 0, or -1 with the last error set (17 a condition
// too short or a missing buffer).
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

typedef int (*StartCondConverter)(WireSpan wire, ApiSpan api, int direction);

// 6161: the address record and the port of a NAS (API 156 -> wire 36).
int ConvertFindNasDirectory(WireSpan wire, ApiSpan api, int direction);
// 6172: 260 bytes as they are (reading: into a zeroed 292-byte record).
int ConvertXVRCond6172(WireSpan wire, ApiSpan api, int direction);
// 6174: 64 stream identifier records and 65 words (4868 bytes), both ways.
int ConvertStreamInfoCond6174(WireSpan wire, ApiSpan api, int direction);
// 6350: 24 bytes of which the first is carried, both ways.
int ConvertInquestRoom(WireSpan wire, ApiSpan api, int direction);
// 6408: the count of the caller's words, then the words, big-endian.
int ConvertXVRCond6408(WireSpan wire, ApiSpan api, int direction);
// 3236: 76 bytes: a swapped word, a word and a half-word as they are.
int ConvertGetIpv6ListCond(WireSpan wire, ApiSpan api, int direction);
// 5101: 292 bytes, the 32 at +4 carried; the reading direction fails.
int ConvertXVRCond5101(WireSpan wire, ApiSpan api, int direction);
// 6305: a record whose size word must be 280 into a 280-byte body with a
// 16-bit head carrying the version; only its first 24 bytes are read.
int ConvertGopInfoVersioned(WireSpan wire, ApiSpan api, uint8_t version);
int ConvertGopInfo(WireSpan wire, ApiSpan api, int direction);   // version 0

// The converter of a start command's condition, or nullptr.
StartCondConverter FindStartCondConverter(uint32_t apiCommand);
