#include "demux/PsFrameRules.h"

#include <cstddef>
#include <cstring>

namespace {
uint32_t BE16(const uint8_t* p) { return ((uint32_t)p[0] << 8) | p[1]; }

bool IsPesId(uint32_t id) { return id == 0xBD || id == 0xBF || id == 0xC0 || id == 0xE0; }
bool SourceAccepts(uint32_t id) { return (id >= 0xBA && id <= 0xC0) || id == 0xE0; }

bool IsVideoType(uint32_t t, PS_RULES r)
{
    return t == 2 || t == 16 || t == 27 || t == 176 || (t == 177 && r == PS_RULES_SOURCE);
}
// G.726 (0x96, 0x98) and G.723.1 (0x93) keep their identity as well, as the
// splitter and the stream-type probe name them.
bool IsAudioType(uint32_t t)
{
    return t == 3 || t == 4 || t == 145 || t == 146 || t == 147 || t == 150 || t == 152 || t == 153;
}
bool IsPrivateType(uint32_t t, PS_RULES r) { return t == 191 || (t == 189 && r == PS_RULES_SOURCE); }

bool IsLeap(uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
uint32_t MonthDays(uint32_t y, uint32_t m)
{
    static const uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2)
        return IsLeap(y) ? 29 : 28;
    return m >= 1 && m <= 12 ? days[m - 1] : 31;
}
void CarryDay(PS_DATE* d)
{
    if (d->nDay > MonthDays(d->nYear, d->nMonth)) {
        d->nDay = 1;
        if (++d->nMonth > 12) {
            d->nMonth = 1;
            ++d->nYear;
        }
    }
}

// Values the map's descriptors gave, taken into the state.
void TakeDescriptors(PS_FRAME_STATE* s)
{
    DESC_STATE& d = s->stDesc;
    if (d.bDate) {
        s->stDate = PS_DATE{d.stDate.nYear,   d.stDate.nMonth,  d.stDate.nDay,        d.stDate.nHour,
                            d.stDate.nMinute, d.stDate.nSecond, d.stDate.nMillisecond};
    }
    if (d.bVideo) {
        s->nWidth = d.stVideo.nWidth;
        s->nHeight = d.stVideo.nHeight;
        s->nBFrames = d.stVideo.nBFrames;
        s->nInterval = d.stVideo.nInterval;
        s->nDisplay = 0;
        s->nDisplayWidth = s->nDisplayHeight = 0;
    }
    if (d.bDisplay) {
        s->nDisplay = 1;
        s->nDisplayWidth = d.stDisplay.nWidth;
        s->nDisplayHeight = d.stDisplay.nHeight;
    }
    if (d.bAudio) {
        s->nChannelsMinus1 = d.stAudio.nChannels - 1;
        s->nSampleRate = d.stAudio.nSampleRate;
        s->nBitRate = d.stAudio.nBitRate;
        s->nAudioDesc = 1;
    }
}

int ParseMap(PS_FRAME_STATE* s, const uint8_t* p, uint32_t len, PS_RULES rules)
{
    if (len - 6 > 1024 || len < 16)
        return PS_UNIT_INVALID;
    uint32_t info = BE16(p + 8);
    if (info > len - 16)
        return PS_UNIT_INVALID;
    DESC_MARK_RULE mark = rules == PS_RULES_SOURCE ? DESC_MARK_GATES : DESC_MARK_WARN_DEMUX;
    // Only what this map's descriptors say is taken in.
    s->stDesc.bDate = s->stDesc.bVideo = s->stDesc.bAudio = s->stDesc.bDisplay = 0;
    if (mark == DESC_MARK_GATES)
        s->stDesc.nCompanyMark = (int)s->nCompanyMark;
    if (WalkProgramDescriptors(p + 10, info, mark, &s->stDesc) != 0)
        return PS_UNIT_INVALID;
    uint32_t esLength = BE16(p + 10 + info);
    if (esLength > len - info - 12)
        return PS_UNIT_INVALID;
    for (uint32_t at = 12 + info; at + 4 <= len - 4;) {
        uint32_t type = p[at];
        uint32_t esInfo = BE16(p + at + 2);
        if (IsVideoType(type, rules))
            s->nVideoType = type;
        else if (IsAudioType(type))
            s->nAudioType = type;
        else if (IsPrivateType(type, rules))
            s->nPrivateType = type;
        if (esInfo > len - (at + 4))
            break;
        int r = WalkProgramDescriptors(p + at + 4, esInfo, mark, &s->stDesc);
        if (r != 0 && rules == PS_RULES_DEMUX)
            return PS_UNIT_INVALID;
        at += 4 + esInfo;
    }
    if (mark == DESC_MARK_GATES)
        s->nCompanyMark = s->stDesc.nCompanyMark ? 1 : 0;
    TakeDescriptors(s);
    s->nMapSeen = 1;
    s->nFrameType = PS_FRAME_KEY;
    return 0;
}
} // namespace

void PsCopyStreamValues(PS_FRAME_STATE* to, const PS_FRAME_STATE& from)
{
    const size_t at = offsetof(PS_FRAME_STATE, nMapSeen);
    std::memcpy(reinterpret_cast<uint8_t*>(to) + at, reinterpret_cast<const uint8_t*>(&from) + at,
                sizeof(PS_FRAME_STATE) - at);
}

int PsParseUnit(PS_FRAME_STATE* s, uint32_t savedStreamId, const uint8_t* p, uint32_t n, PS_RULES rules,
                PS_UNIT* u)
{
    std::memset(u, 0, sizeof(*u));
    if (n < 4)
        return PS_UNIT_MORE;
    if (p[0] != 0 || p[1] != 0 || p[2] != 1)
        return PS_UNIT_INVALID;
    uint32_t id = p[3];
    if (rules == PS_RULES_SOURCE && !SourceAccepts(id))
        return PS_UNIT_INVALID;
    if (id == 0xBA) {
        if (n < 14)
            return PS_UNIT_MORE;
        if ((p[4] >> 6) != 1)
            return PS_UNIT_INVALID;
        uint32_t len = 14 + (p[13] & 7);
        if (n < len)
            return PS_UNIT_MORE;
        bool take = rules == PS_RULES_DEMUX || s->nCompanyMark == 1 || !s->nMapSeen;
        if (take && len == 20)
            s->nFrameNumber = ((uint32_t)p[16] << 24) | ((uint32_t)p[17] << 16) | ((uint32_t)p[18] << 8) | p[19];
        s->nFrameType = PS_FRAME_PACK;
        u->nSize = len;
        return 0;
    }
    if (n < 6)
        return PS_UNIT_MORE;
    uint32_t len = 6 + BE16(p + 4);
    if (id < 0xB9 && rules == PS_RULES_DEMUX)
        return PS_UNIT_INVALID;
    if (id == 0xBC && len - 6 > 1024)
        return PS_UNIT_INVALID;
    if (n < len)
        return PS_UNIT_MORE;
    u->nSize = len;
    if (id == 0xBC)
        return ParseMap(s, p, len, rules);
    if (!IsPesId(id))
        return 0;
    if (len < 9)
        return PS_UNIT_INVALID;
    s->nStreamId = id;
    if (id == 0xE0 && !(p[6] & 0x08))
        s->nFrameType = PS_FRAME_PLAIN;
    else if (id == 0xC0)
        s->nFrameType = PS_FRAME_AUDIO;
    else if (id == 0xBD || id == 0xBF)
        s->nFrameType = PS_FRAME_PRIVATE;
    uint32_t header = p[8];
    if (len < header + 9)
        return PS_UNIT_INVALID;
    if (p[7] & 0xC0) {
        if (header < 5)
            return PS_UNIT_INVALID;
        uint64_t pts = ((uint64_t)(p[9] & 0x0E) << 29) | ((uint64_t)p[10] << 22) | ((uint64_t)(p[11] & 0xFE) << 14) |
                       ((uint64_t)p[12] << 7) | (p[13] >> 1);
        uint32_t half = (uint32_t)(pts >> 1);
        if (rules == PS_RULES_DEMUX) {
            s->nPts = half;
        } else if (half != 0 && half != s->nPts) {
            s->nPts = half;
            u->bNewFrame = 1;
        }
    }
    if (savedStreamId != 0 && savedStreamId != id)
        u->bNewFrame = 1;
    u->bPes = 1;
    u->bLastPiece = !(p[8 + header] & 1);
    u->pPayload = p + 9 + header;
    u->nPayload = len - 9 - header;
    return 0;
}

uint32_t PsResyncOffset(const uint8_t* p, uint32_t n, PS_RULES rules)
{
    for (uint32_t i = 1; i + 4 <= n; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        uint32_t id = p[i + 3];
        if (rules == PS_RULES_SOURCE ? SourceAccepts(id) : id == 0xBA)
            return i;
    }
    return n > 4 ? n - 3 : 1;
}

uint32_t PsAudioCodecOfStreamType(uint32_t t)
{
    switch (t) {
    case 3:
    case 4: return 0x2000;
    case 145: return 0x7110;
    case 146: return 0x7221;
    case 147: return 0x7231;
    case 150: return 0x7260;
    case 152: return 0x7262;
    case 153: return 0x7290;
    default: return 0;
    }
}

void PsAdvanceDateOneSecond(PS_DATE* d, uint32_t ms)
{
    d->nMillisecond += ms;
    if (d->nMillisecond < 1000)
        return;
    d->nMillisecond -= 1000;
    if (++d->nSecond <= 59)
        return;
    d->nSecond = 0;
    if (++d->nMinute <= 59)
        return;
    d->nMinute = 0;
    if (++d->nHour <= 23)
        return;
    d->nHour = 0;
    ++d->nDay;
    CarryDay(d);
}

void PsAdvanceDateFull(PS_DATE* d, uint32_t ms)
{
    d->nMillisecond += ms;
    d->nSecond += d->nMillisecond / 1000;
    d->nMillisecond %= 1000;
    d->nMinute += d->nSecond / 60;
    d->nSecond %= 60;
    d->nHour += d->nMinute / 60;
    d->nMinute %= 60;
    d->nDay += d->nHour / 24;
    d->nHour %= 24;
    CarryDay(d);
}
