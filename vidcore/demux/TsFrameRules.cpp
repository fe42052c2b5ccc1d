#include "demux/TsFrameRules.h"

#include <cstdlib>
#include <cstring>

#include "splitter/EsFrameInfo.h"

namespace {
enum : uint32_t { MIN_PAYLOAD_CAPACITY = 64 * 1024, MAX_PAYLOAD = 2048000 };

bool IsVideoType(uint32_t t) { return t == 2 || t == 16 || t == 27 || t == 176 || t == 177; }
bool IsAudioType(uint32_t t)
{
    // 15 (AAC) as the splitter maps it for pushed streams, so a file's sound is not lost.
    return t == 3 || t == 4 || t == 15 || t == 144 || t == 145 || t == 146 || t == 150 || t == 153 || t == 156;
}

void AppendPayload(TS_FRAME_STATE* s, const uint8_t* p, uint32_t n)
{
    uint32_t need = s->nPayloadLength + n;
    if (need > MAX_PAYLOAD) {
        n = s->nPayloadLength < MAX_PAYLOAD ? MAX_PAYLOAD - s->nPayloadLength : 0;
        need = s->nPayloadLength + n;
    }
    if (n == 0)
        return;
    if (need > s->nPayloadCapacity) {
        uint32_t cap = need < MIN_PAYLOAD_CAPACITY ? MIN_PAYLOAD_CAPACITY : need;
        if (cap < s->nPayloadCapacity * 2 && s->nPayloadCapacity * 2 <= MAX_PAYLOAD)
            cap = s->nPayloadCapacity * 2;
        uint8_t* b = static_cast<uint8_t*>(std::realloc(s->pPayload, cap));
        if (!b)
            return;
        s->pPayload = b;
        s->nPayloadCapacity = cap;
    }
    std::memcpy(s->pPayload + s->nPayloadLength, p, n);
    s->nPayloadLength += n;
}

// A section behind its pointer field; false when the packet is broken.
bool SkipPointer(bool unitStart, const uint8_t*& p, uint32_t& n)
{
    if (!unitStart)
        return true;
    if (n < 1 || p[0] + 1u > n)
        return false;
    uint32_t skip = p[0] + 1u;
    p += skip;
    n -= skip;
    return true;
}

bool ReadPat(TS_FRAME_STATE* s, const uint8_t* p, uint32_t n)
{
    if (n < 8 || (p[1] & 0x40))
        return false;
    uint32_t len = ((p[1] & 0x0F) << 8) | p[2];
    if (len + 3 > n)
        return false;
    for (uint32_t at = 8; at + 4 <= len + 3 && at < len - 1; at += 4) {
        uint32_t program = ((uint32_t)p[at] << 8) | p[at + 1];
        if (program != 0) {
            s->nProgram = program;
            s->nPmtPid = ((p[at + 2] & 0x1F) << 8) | p[at + 3];
        }
    }
    if (p[6] == p[7])
        s->nPatDone = 1;
    return true;
}

bool ReadPmt(TS_FRAME_STATE* s, const uint8_t* p, uint32_t n, TS_RULES rules)
{
    if (n < 12 || (p[1] & 0x40))
        return false;
    uint32_t len = ((p[1] & 0x0F) << 8) | p[2];
    if (len + 3 > n)
        return false;
    uint32_t program = ((uint32_t)p[3] << 8) | p[4];
    if (program != s->nProgram)
        return true;
    uint32_t info = ((p[10] & 0x0F) << 8) | p[11];
    if (12 + info > n)
        return false;
    DESC_MARK_RULE mark = rules == TS_RULES_SOURCE ? DESC_MARK_WARN_TS_SOURCE : DESC_MARK_WARN_DEMUX;
    if (WalkProgramDescriptors(p + 12, info, mark, &s->stDesc) != 0)
        return false;
    for (uint32_t at = 12 + info; at < len - 1 && at + 5 <= len + 3;) {
        uint32_t type = p[at];
        uint16_t pid = (uint16_t)(((p[at + 1] & 0x1F) << 8) | p[at + 2]);
        uint32_t esInfo = ((p[at + 3] & 0x0F) << 8) | p[at + 4];
        if (IsVideoType(type)) {
            s->nVideoType = type;
            s->wVideoPid = pid;
        } else if (IsAudioType(type)) {
            s->nAudioType = type;
            s->wAudioPid = pid;
        }
        if (at + 5 + esInfo > n)
            return false;
        at += 5 + esInfo;
    }
    if (p[6] == p[7])
        s->nPmtDone = 1;
    return true;
}

enum PesResult { PES_INVALID = -1, PES_COMPLETE = -2 };

// The header's length, or one of PesResult.
int ReadPesHeader(TS_FRAME_STATE* s, const uint8_t* p, uint32_t n, uint32_t pid, TS_RULES rules)
{
    if (n < 9 || p[0] != 0 || p[1] != 0 || p[2] != 1 || !(p[6] & 0x80) || p[8] + 9u > n)
        return PES_INVALID;
    uint32_t len = p[8] + 9u;
    // A new PES on the other stream also ends the frame: a shared PTS
    // must not merge audio into a video frame.
    bool otherPid = rules == TS_RULES_DEMUX && s->nPayloadLength && pid != s->nCurrentPid;
    if (!(p[7] & 0x80))
        return otherPid ? PES_COMPLETE : (int)len;
    if (len < 14)
        return PES_INVALID;
    uint64_t pts = ((uint64_t)(p[9] & 0x0E) << 29) | ((uint64_t)p[10] << 22) | ((uint64_t)(p[11] & 0xFE) << 14) |
                   ((uint64_t)p[12] << 7) | (p[13] >> 1);
    uint32_t half = (uint32_t)(pts >> 1);
    if (s->nPayloadLength && (half != s->nPts || otherPid))
        return PES_COMPLETE;
    s->nPts = half;
    return (int)len;
}
} // namespace

void TsInitState(TS_FRAME_STATE* s)
{
    std::memset(s, 0, sizeof(*s));
    s->nPmtPid = TS_NO_PID;
    s->wVideoPid = s->wAudioPid = TS_NO_PID;
    s->nCurrentPid = TS_NO_PID;
}

void TsFreeState(TS_FRAME_STATE* s)
{
    std::free(s->pPayload);
    s->pPayload = nullptr;
    s->nPayloadCapacity = s->nPayloadLength = 0;
}

void TsResetFrame(TS_FRAME_STATE* s)
{
    s->nPayloadLength = 0;
    s->nCurrentPid = TS_NO_PID;
    s->nFrameType = 0;
    s->nPts = 0;
    s->nFrameCount = 0;
    s->nStarted = 0;
}

uint32_t TsResyncOffset(const uint8_t* p, uint32_t n)
{
    for (uint32_t i = 1; i < n; ++i)
        if (p[i] == 0x47)
            return i;
    return n;
}

TS_STEP TsReadPacket(TS_FRAME_STATE* s, const uint8_t* p, uint32_t n, TS_RULES rules)
{
    if (n < TS_PACKET_SIZE)
        return TS_STEP_MORE;
    if (p[0] != 0x47)
        return TS_STEP_INVALID;
    uint32_t pid = ((p[1] & 0x1F) << 8) | p[2];
    bool unitStart = (p[1] & 0x40) != 0;
    const uint8_t* pay;
    uint32_t len;
    switch ((p[3] >> 4) & 3) {
    case 1: pay = p + 4; len = 184; break;
    case 3:
        if (p[4] > 183)
            return TS_STEP_INVALID;
        pay = p + 5 + p[4];
        len = 183u - p[4];
        break;
    default: return TS_STEP_PASSED;
    }
    if (pid == 0) {
        if (!SkipPointer(unitStart, pay, len) || !ReadPat(s, pay, len))
            return TS_STEP_INVALID;
        return TS_STEP_PASSED;
    }
    if (s->nPatDone && pid == s->nPmtPid) {
        if (!SkipPointer(unitStart, pay, len) || !ReadPmt(s, pay, len, rules))
            return TS_STEP_INVALID;
        return TS_STEP_PASSED;
    }
    if (!s->nPmtDone || (pid != s->wVideoPid && pid != s->wAudioPid))
        return TS_STEP_PASSED;
    if (unitStart) {
        int h = ReadPesHeader(s, pay, len, pid, rules);
        if (h == PES_COMPLETE)
            return TS_STEP_COMPLETE;
        if (h == PES_INVALID)
            return TS_STEP_INVALID;
        pay += h;
        len -= (uint32_t)h;
    }
    if (rules == TS_RULES_SOURCE && pid != s->nCurrentPid && s->nPayloadLength)
        return TS_STEP_COMPLETE;
    s->nCurrentPid = pid;
    AppendPayload(s, pay, len);
    return TS_STEP_PASSED;
}

uint32_t TsClassifyVideo(TS_FRAME_STATE* s)
{
    ES_FRAME_INFO es{};
    uint32_t r = ParseEsFrameInfo(s->nVideoType, s->pPayload, s->nPayloadLength, &es);
    s->nFrameType = r == 0 ? es.wKind : 0;
    if (r != 0)
        return r;
    if (es.wKind == ES_KIND_KEY) {
        s->nStarted = 1;
        if (es.wWidth && es.wHeight) {
            s->nWidth = es.wWidth;
            s->nHeight = es.wHeight;
        }
    }
    if (es.fFrameRate > 0.00001f)
        s->nInterval = (uint32_t)(90000.0f / es.fFrameRate);
    // One count per picture of the video stream, from the first key frame.
    if (s->nStarted && es.wKind != 0)
        ++s->nFrameCount;
    return 0;
}
