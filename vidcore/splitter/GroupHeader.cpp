/*
 * Converts a group header between its 48 bytes and GROUP_HEADER, and turns the header's size code
 * into a picture size. Reader and writer use the same fixed offsets, so a field changed in one
 * must change in the other. Neither checks contents or length: the caller supplies 48 bytes.
 */
#include "splitter/GroupHeader.h"

#include <cstring>

#include "splitter/ByteOrder.h"

void ReadGroupHeader(const uint8_t* b, GROUP_HEADER* g)
{
    g->dwStartWord = ReadLE32(b + 0);
    g->dwFrameNum = ReadLE32(b + 4);
    g->dwClock = ReadLE32(b + 8);
    g->dwStandard = ReadLE32(b + 12);
    g->dwBlockCount = ReadLE32(b + 16);
    g->dwSizeCode = ReadLE32(b + 20);
    g->dwGroupType = ReadLE32(b + 24);
    g->dwFrameRate = ReadLE32(b + 28);
    g->wTimeWord = ReadLE16(b + 32);
    g->wMilliseconds = ReadLE16(b + 34);
    std::memcpy(g->byReserved, b + 36, 8);
    g->dwAbsTime = ReadLE32(b + 44);
}

void WriteGroupHeader(const GROUP_HEADER& g, uint8_t* b)
{
    WriteLE32(b + 0, g.dwStartWord);
    WriteLE32(b + 4, g.dwFrameNum);
    WriteLE32(b + 8, g.dwClock);
    WriteLE32(b + 12, g.dwStandard);
    WriteLE32(b + 16, g.dwBlockCount);
    WriteLE32(b + 20, g.dwSizeCode);
    WriteLE32(b + 24, g.dwGroupType);
    WriteLE32(b + 28, g.dwFrameRate);
    WriteLE16(b + 32, g.wTimeWord);
    WriteLE16(b + 34, g.wMilliseconds);
    std::memcpy(b + 36, g.byReserved, 8);
    WriteLE32(b + 44, g.dwAbsTime);
}

namespace {
struct SizeEntry {
    uint32_t code;
    int32_t w1001, h1001; // 0: not in the table for that standard
    int32_t w1002, h1002;
};
const SizeEntry kSizes[] = {
    {0x1001, 352, 288, 352, 240}, {0x1002, 176, 144, 176, 128}, {0x1003, 704, 576, 704, 480},
    {0x1004, 704, 288, 704, 240}, {0x1005, 96, 80, 96, 64},     {0x1006, 0, 0, 320, 240},
    {0x1007, 0, 0, 160, 128},     {0x1008, 528, 384, 528, 320}, {0x100f, 720, 576, 0, 0},
};
} // namespace

void GetGroupPictureSize(uint32_t code, uint32_t standard, int32_t* width, int32_t* height)
{
    int32_t w = 0, h = 0;
    for (const SizeEntry& e : kSizes) {
        if (e.code != code)
            continue;
        // The same code means different heights by standard: 0x1003 gives 704x576 under 0x1001 but
        // 704x480 under 0x1002. Another standard leaves both values 0.
        if (standard == 0x1001) {
            w = e.w1001;
            h = e.h1001;
        } else if (standard == 0x1002) {
            w = e.w1002;
            h = e.h1002;
        }
        break;
    }
    // Zero width covers an unknown code, an unknown standard and an empty table cell alike. The
    // code is then taken as packed dimensions: 0x024002C0 gives 704 by 576.
    if (w == 0) {
        w = (int32_t)(code & 0xFFFF);
        h = (int32_t)(code >> 16);
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}
