#include "demux/OrvGroupRules.h"

#include <cstring>

#include "splitter/ByteOrder.h"

namespace {
struct TableSize {
    uint32_t width, height1001, height1002; // height 0: not for that standard
};
const TableSize kTable[8] = {
    {352, 288, 240}, {176, 144, 128}, {704, 576, 480}, {704, 288, 240},
    {96, 80, 64},    {320, 0, 240},   {160, 0, 128},   {528, 384, 320},
};
const uint32_t kHeaderVersionFixedSize = 0x20020302;
} // namespace

uint32_t OrvGroupFrameNum(const uint8_t* g) { return ReadLE32(g + 4) - 0x1000; }
uint64_t OrvGroupMs(const uint8_t* g) { return (uint64_t)ReadLE32(g + 8) * 1000 / 64; }
uint32_t OrvGroupKind(const uint8_t* g) { return ReadLE32(g + 12); }
uint32_t OrvGroupBlocks(const uint8_t* g) { return ReadLE32(g + 16) - 0x1000; }
uint32_t OrvGroupType(const uint8_t* g) { return ReadLE32(g + 24); }
uint32_t OrvGroupRate(const uint8_t* g)
{
    uint32_t r = ReadLE32(g + 28) - 0x1000;
    return r == 0 ? 25 : r;
}
uint32_t OrvGroupPackedDate(const uint8_t* g) { return ReadLE32(g + 44); }

bool OrvSetPictureSize(ORV_PARSE_STATE* st, const uint8_t* g)
{
    uint32_t code = ReadLE32(g + 20);
    const uint8_t* h = st->pMediaHeader;
    if (h && ReadLE32(h + 8) == kHeaderVersionFixedSize)
        code = ReadLE32(h + 28);
    if (code >= 0x1001 && code <= 0x1008) {
        const TableSize& t = kTable[code - 0x1001];
        st->nWidth = t.width;
        uint32_t standard = h ? ReadLE16(h + 18) : 0;
        uint32_t height = standard == 0x1001 ? t.height1001 : standard == 0x1002 ? t.height1002 : 0;
        if (height == 0)
            return false;
        st->nHeight = height;
        return true;
    }
    st->nWidth = code & 0xFFFF;
    st->nHeight = code >> 16;
    return true;
}

bool OrvCheckGroupHeader(ORV_PARSE_STATE* st, const uint8_t* g)
{
    if (ReadLE32(g) != 1)
        return false;
    uint32_t kind = OrvGroupKind(g);
    uint32_t blocks = OrvGroupBlocks(g);
    if (kind == ORV_GROUP_VIDEO) {
        if (blocks > 3)
            return false;
    } else if (kind == ORV_GROUP_AUDIO) {
        if (blocks > 6)
            return false;
    } else {
        return false;
    }
    uint32_t type = OrvGroupType(g);
    if (!((type >= 0x1001 && type <= 0x1007) || (type >= 0x2001 && type <= 0x3001)))
        return false;
    return kind != ORV_GROUP_VIDEO || OrvSetPictureSize(st, g);
}

bool OrvCheckBlockHeader(const ORV_PARSE_STATE* st, const uint8_t* b)
{
    uint32_t type = ReadLE16(b);
    uint64_t len = ReadLE32(b + 16);
    switch (type) {
    case 0x1001:
    case 0x1002: return len <= 1024;
    case 0x1003:
    case 0x1004:
    case 0x1005: return len <= (uint64_t)st->nWidth * st->nHeight * 3 / 2;
    case 0x2001:
    case 0x2002:
    case 0x3001:
    case 0x3002:
    case 0x3003: return len <= 5120;
    default: return false;
    }
}

int32_t OrvParseGroup(ORV_PARSE_STATE* st, const uint8_t* data, uint32_t n, uint32_t* size)
{
    if (n < 48)
        return ORV_PARSE_MORE;
    if (!OrvCheckGroupHeader(st, data))
        return ORV_PARSE_INVALID;
    uint64_t pos = 48;
    uint32_t blocks = OrvGroupBlocks(data);
    for (uint32_t i = 0; i < blocks; ++i) {
        if (n - pos < 20)
            return ORV_PARSE_MORE;
        if (!OrvCheckBlockHeader(st, data + pos))
            return ORV_PARSE_INVALID;
        uint64_t len = ReadLE32(data + pos + 16);
        if (n - pos - 20 < len)
            return ORV_PARSE_MORE;
        pos += 20 + len;
    }
    if (size)
        *size = (uint32_t)pos;
    return (int32_t)(n - pos);
}

int64_t OrvFindBlockStartCode(const uint8_t* data, uint32_t n)
{
    if (n < 4)
        return -1;
    const uint8_t* p = data;
    const uint8_t* last = data + n - 4;
    while (p <= last) {
        p = static_cast<const uint8_t*>(std::memchr(p, 0x01, (size_t)(last - p) + 1));
        if (!p)
            return -1;
        if (p[1] == 0 && p[2] == 0 && p[3] == 0)
            return p - data;
        ++p;
    }
    return -1;
}

void OrvUnpackDate(uint32_t w, QD_SYSTEM_TIME* t)
{
    t->wYear = (uint16_t)(2000 + (w >> 26));
    t->wMonth = (uint16_t)((w >> 22) & 0xF);
    t->wDayOfWeek = 0;
    t->wDay = (uint16_t)((w >> 17) & 0x1F);
    t->wHour = (uint16_t)((w >> 12) & 0x1F);
    t->wMinute = (uint16_t)((w >> 6) & 0x3F);
    t->wSecond = (uint16_t)(w & 0x3F);
    t->wMilliseconds = 0;
}

int IsValidPackedDate(uint32_t w)
{
    uint32_t year = 2000 + (w >> 26), month = (w >> 22) & 0xF, day = (w >> 17) & 0x1F;
    uint32_t hour = (w >> 12) & 0x1F, minute = (w >> 6) & 0x3F, second = w & 0x3F;
    if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59)
        return 0;
    static const uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    uint32_t limit = kDays[month - 1];
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && leap)
        limit = 29;
    return day <= limit ? 1 : 0;
}
