// Display mode codes: bits 20-27 the width / 16, bits 8-19 the height / 2, bits
// 0-7 the refresh rate, bit 28 telling two 1920 x 1080 variants apart. Older
// forms number the modes in four ranges (kinds 1 to 4) that share codes.
#include "module/config/decoder/DisplayCfg.h"

namespace {

constexpr uint32_t kIndexCount = 39;
// For example 0x50 x 16 = 1280, 0x168 x 2 = 720 and 0x3C = 60. The unlisted indexes are 6, 13, 25
// and 37, the same four that the code table below gives for this mode, so both directions agree.
constexpr uint32_t kDefaultCode = 0x0501683C;   // 1280 x 720, 60 Hz: every index not listed

struct IndexCode {
    uint8_t index;
    uint32_t code;
};
constexpr IndexCode kByIndex[] = {
    {0, 0},           {1, 0x03212C3C},  {2, 0x03212C4B},  {3, 0x0401803C},  {10, 0x0401803C}, {22, 0x0401803C},
    {4, 0x0401804B},  {5, 0x0502003C},  {11, 0x0502003C}, {23, 0x0502003C}, {7, 0x17821C3C},  {15, 0x17821C3C},
    {27, 0x17821C3C}, {38, 0x17821C3C}, {8, 0x07821C1E},  {18, 0x07821C1E}, {30, 0x07821C1E}, {9, 0x0642581E},
    {12, 0x0501E03C}, {24, 0x0501E03C}, {34, 0x0501E03C}, {14, 0x05016832}, {26, 0x05016832}, {16, 0x17821C32},
    {28, 0x17821C32}, {17, 0x07821C19}, {29, 0x07821C19}, {19, 0x07821C32}, {31, 0x07821C32}, {20, 0x07821C3C},
    {32, 0x07821C3C}, {21, 0x0642583C}, {33, 0x0642583C}, {35, 0x07821C18}, {36, 0x07821C18},
};

// code, then its index in kinds 1 to 4 (-1: none).
struct CodeColumns {
    uint32_t code;
    int16_t index[4];
};
// Each index from 0 to 38 stands in just one column, which lets the way from index to code do
// without the kind. A new mode must be entered in both tables, and a new index needs a higher
// kIndexCount.
constexpr CodeColumns kByCode[] = {
    {0, {0, -1, -1, -1}},
    {0x03212C3C, {1, -1, -1, -1}},
    {0x03212C4B, {2, -1, -1, -1}},
    {0x0401803C, {3, 10, 22, -1}},
    {0x0401804B, {4, -1, -1, -1}},
    {0x0502003C, {5, 11, 23, -1}},
    {0x0501683C, {6, 13, 25, 37}},
    {0x17821C3C, {7, 15, 27, 38}},
    {0x07821C1E, {8, 18, 30, -1}},
    {0x0642581E, {9, -1, -1, -1}},
    {0x0501E03C, {34, 12, 24, -1}},
    {0x05016832, {-1, 14, 26, -1}},
    {0x17821C32, {-1, 16, 28, -1}},
    {0x07821C19, {-1, 17, 29, -1}},
    {0x07821C32, {-1, 19, 31, -1}},
    {0x07821C3C, {-1, 20, 32, -1}},
    {0x0642583C, {-1, 21, 33, -1}},
    {0x07821C18, {-1, 35, 36, -1}},
};

} // namespace

// Looks a mode up in one of the two tables by linear search. On a failure the target value stays
// as it was.
int ConvertWinLayout(uint8_t* index, uint32_t* code, int direction, int kind)
{
    if (index == nullptr || code == nullptr) {
        return -1;
    }
    if (direction != 0) {
        if (*index >= kIndexCount) {
            return -1;
        }
        uint32_t out = kDefaultCode;
        for (const IndexCode& e : kByIndex) {
            if (e.index == *index) {
                out = e.code;
                break;
            }
        }
        *code = out;
        return 0;
    }
    // Returns success with *index untouched, so the caller must have set it beforehand.
    if (kind < 1 || kind > 4) {
        return 0;
    }
    for (const CodeColumns& e : kByCode) {
        if (e.code == *code) {
            // The code is known but this kind has no number for it: 0x0642581E gives 9 for kind 1
            // and fails for kinds 2 to 4.
            if (e.index[kind - 1] < 0) {
                return -1;
            }
            *index = uint8_t(e.index[kind - 1]);
            return 0;
        }
    }
    return -1;
}
