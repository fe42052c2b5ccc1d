// The newer list records (index lists pre-filled with -1) against the compact
// older records that older devices keep (flag bytes, number-value entries).
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// (older, newer, direction) with direction 1 = reduce (newer to older, before a
// set) and 0 = expand (older to newer, after a get). 0, or -1 with the error set:
// a count above what the target holds is refused, 17 when the caller's record is
// reduced and 6 when the device's record is expanded.
int ConvertCfg6181Old(uint8_t* older, uint8_t* newer, int direction);   // 1020 / 31920
int ConvertCfg6183Old(uint8_t* older, uint8_t* newer, int direction);   // 2564 / 164104, 128 entries
int ConvertCfg6185Old(uint8_t* older, uint8_t* newer, int direction);   // 1284 / 164104, 64 entries
int ConvertCfg6177Old(uint8_t* older, uint8_t* newer, int direction);   // 3204 / 530824
int ConvertCfg6192Old(uint8_t* older, uint8_t* newer, int direction);   // 1224 / 33996, 16 groups

// 6190/6191 against 1280/1281 (1840 / 100148): the plain fields, and each of the
// 48 lists against the bit row of its group (numbers 1 to 128). Direction as above.
int ConvertCfg6190Old(uint8_t* older, uint8_t* newer, int direction);
// 6189 from the 57748-byte device query result into the 490264-byte record.
// Direction 0 expands; any other direction does nothing and returns 0.
int ConvertCfg6189Old(uint8_t* newer, const uint8_t* result, int direction);
// 1018 (1604 bytes) from 32 four-byte entries of a channel query: the record is
// cleared and sized, and its first 32 entries filled.
int ConvertCfg1018Old(uint8_t* newer, const uint8_t* source);

// The newer API record sizes the roads hand over.
constexpr uint32_t kCfg6181Size = 31920;
constexpr uint32_t kCfg6183Size = 164104;
constexpr uint32_t kCfg6177Size = 530824;
constexpr uint32_t kCfg6192Size = 33996;

// 3392/3393 through 1038/1039: the first 8 of the 16 items, 5508-byte record
// (older) and 5380-byte one (newer). Direction 1 = expand (older to newer), as the
// roads count it; the source size word must be right (17).
int ConvertCfg3392Old(uint8_t* older, uint8_t* newer, int direction);

// The newer forms of 6183 and 6185 (get only): a 264-byte fixed part with the
// versioned head and the entry count n at 4, then n entries of 40 bytes whose
// two words go to the API entries at 8 + 40k. n is bounded by the API record and
// by the bytes received (6). The set of 4264 returns -1 without an error, that of
// 4265 fails with 17. The API record is sized when recordVersion is 0, not cleared.
int ConvertCfg4264(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertCfg4265(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
// The newer form of 6192 (get): the versioned head, the u32 at 4, the group count
// at 8, then per group a 40-byte head (value at +0, entry count at +4) and its
// entries. Counts are bounded by the API record (16 groups of 512) and by the
// bytes received (6). No command sets this form: the set is refused with 17.
int ConvertCfg4269(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
// The newer form of 6177/6178: 32 groups of two words and a list of up to 4128
// numbers. A get bounds each count by the list and the lists' total by the bytes
// received (6); a set writes each list up to its first -1 into a wire buffer that
// must hold them (17).
int ConvertCfg4267(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);

// The newer form of 6181 (API 31920): a 560-byte fixed part, then five lists (the
// last three of number-value pairs). Counts above a list's capacity are refused
// with 17, a reply shorter than its lists with 6. A set writes each list up to
// its first -1; a caller's version other than 0 is only written into the head.
int ConvertCfg4263(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
// The preset entries of a channel (get only): up to 300 items of 104 bytes on
// devices with bit 0x10 of the user's summary byte 72, bounded by the reply and
// by the caller's record (6); on the others the whole record of 3383.
int ConvertCfg16401(int32_t userId, int32_t channel, WireSpan wire, ApiSpan api);
