#include "source/PsPacker.h"

#include <cstring>
#include <new>

#include "demux/ProgramDescriptors.h"

namespace {

struct PSMUX_STATE {
    uint8_t nVideoId, nAudioId, nPrivateId, nVersion;
    uint32_t nStreamMask, nRateBase, nMaxPes, nTimeCode, nForce44, nDescFlags, nReserved, nSeqOption;
    uint32_t nVideoType, nAudioType, nPrivateType;
    uint32_t nMuxRate;
    // the current PES run
    uint32_t nRunId, bRunFirst, nRunTotal, nRunLeft, nRunPayload;
    uint32_t nDescSizes;        // bytes of 0x42, 0x44 and 0x2A prepared for the video entry
    uint32_t nSpare;
    uint8_t d41[20], d42[16], d43[12], d44[12], d2A[12];
};
static_assert(sizeof(PSMUX_STATE) == PSMUX_STATE_SIZE, "packer state size");

const uint32_t* CrcTable()
{
    static const struct T {
        uint32_t v[256];
        T()
        {
            for (uint32_t i = 0; i < 256; ++i) {
                uint32_t c = i << 24;
                for (int k = 0; k < 8; ++k)
                    c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
                v[i] = c;
            }
        }
    } t;
    return t.v;
}

void BE16(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

bool HasVideoDesc(const PSMUX_STATE* s, uint32_t bit) { return (s->nStreamMask & 1) && (s->nDescFlags & bit); }
bool Has44(const PSMUX_STATE* s) { return (s->nStreamMask & 1) && ((s->nDescFlags & 0x10) || s->nForce44); }
bool Has43(const PSMUX_STATE* s) { return (s->nStreamMask & 2) && (s->nDescFlags & 8); }

uint32_t PackHeader(const PSMUX_STATE* s, const PSMUX_FRAME* f, uint8_t* p)
{
    uint32_t v = f->nScr, m = s->nMuxRate;
    p[0] = 0;
    p[1] = 0;
    p[2] = 1;
    p[3] = 0xBA;
    p[4] = (uint8_t)(0x44 | (((v >> 29) & 7) << 3) | ((v >> 27) & 3));
    p[5] = (uint8_t)(v >> 19);
    p[6] = (uint8_t)((((v >> 14) & 0x1F) << 3) | 0x04 | ((v >> 12) & 3));
    p[7] = (uint8_t)(v >> 4);
    p[8] = (uint8_t)(((v & 0xF) << 4) | 0x04);
    p[9] = 0x01;
    p[10] = (uint8_t)(m >> 14);
    p[11] = (uint8_t)(m >> 6);
    p[12] = (uint8_t)((m << 2) | 0x03);
    p[13] = 0xFE;
    p[14] = p[15] = 0xFF;
    if (s->nSeqOption) {
        p[16] = (uint8_t)(f->nSequence >> 24);
        p[17] = (uint8_t)(f->nSequence >> 16);
        p[18] = (uint8_t)(f->nSequence >> 8);
        p[19] = (uint8_t)f->nSequence;
    } else {
        p[16] = p[17] = p[18] = p[19] = 0xFF;
    }
    return 20;
}

uint32_t SystemHeader(const PSMUX_STATE* s, uint8_t* p)
{
    static const uint8_t entries[12] = {0xE0, 0xE0, 0x80, 0xC0, 0xC0, 0x08, 0xBD, 0xE0, 0x80, 0xBF, 0xE0, 0x80};
    uint32_t m = s->nMuxRate;
    p[0] = 0;
    p[1] = 0;
    p[2] = 1;
    p[3] = 0xBB;
    p[4] = 0x00;
    p[5] = 0x12;
    p[6] = (uint8_t)((m >> 15) | 0x80);
    p[7] = (uint8_t)(m >> 7);
    p[8] = (uint8_t)((m << 1) | 0x01);
    p[9] = 0x04;
    p[10] = 0xE1;
    p[11] = 0x7F;
    std::memcpy(p + 12, entries, sizeof(entries));
    return 24;
}

uint32_t MapSize(const PSMUX_STATE* s)
{
    uint32_t n = 10 + ((s->nDescFlags & 1) ? 16 : 0) + ((s->nDescFlags & 2) ? 20 : 0) + 2;
    if (s->nStreamMask & 1)
        n += 4 + s->nDescSizes;
    if (s->nStreamMask & 2)
        n += 4 + (Has43(s) ? 12 : 0);
    if (s->nStreamMask & 4)
        n += 4;
    return n + 4;
}

uint32_t ProgramStreamMap(PSMUX_STATE* s, const PSMUX_FRAME* f, uint8_t* p)
{
    uint32_t total = MapSize(s);
    p[0] = 0;
    p[1] = 0;
    p[2] = 1;
    p[3] = 0xBC;
    BE16(p + 4, total - 6);
    p[6] = (uint8_t)(0xE0 | (s->nVersion & 0x1F));
    s->nVersion = (uint8_t)((s->nVersion + 1) & 0x1F);
    p[7] = 0xFF;
    BE16(p + 8, ((s->nDescFlags & 1) ? 16 : 0) + ((s->nDescFlags & 2) ? 20 : 0));
    uint32_t n = 10;
    if (s->nDescFlags & 1) {
        DESC_DATE_OUT d = {f->nMark, f->nYear, f->nMonth, f->nDay, f->nHour, f->nMinute, f->nSecond,
                           f->nMillisecond, s->nTimeCode & 7, f->nMarkValue};
        n += (uint32_t)WriteDateDescriptor(p + n, &d);
    }
    if (s->nDescFlags & 2) {
        std::memcpy(p + n, s->d41, 20);
        n += 20;
    }
    uint32_t esLenAt = n;
    n += 2;
    if (s->nStreamMask & 1) {
        p[n++] = (uint8_t)s->nVideoType;
        p[n++] = 0xE0;
        BE16(p + n, s->nDescSizes);
        n += 2;
        if (HasVideoDesc(s, 4)) {
            std::memcpy(p + n, s->d42, 16);
            n += 16;
        }
        if (Has44(s)) {
            std::memcpy(p + n, s->d44, 12);
            n += 12;
        }
        if (HasVideoDesc(s, 0x20)) {
            std::memcpy(p + n, s->d2A, 12);
            n += 12;
        }
    }
    if (s->nStreamMask & 2) {
        p[n++] = (uint8_t)s->nAudioType;
        p[n++] = 0xC0;
        BE16(p + n, Has43(s) ? 12 : 0);
        n += 2;
        if (Has43(s)) {
            std::memcpy(p + n, s->d43, 12);
            n += 12;
        }
    }
    if (s->nStreamMask & 4) {
        p[n++] = (uint8_t)s->nPrivateType;
        p[n++] = 0xBD;
        p[n++] = 0;
        p[n++] = 0;
    }
    BE16(p + esLenAt, n - esLenAt - 2);
    uint32_t crc = PSMUX_Crc32(p, n);
    p[n++] = (uint8_t)crc;
    p[n++] = (uint8_t)(crc >> 8);
    p[n++] = (uint8_t)(crc >> 16);
    p[n++] = (uint8_t)(crc >> 24);
    return n;
}

} // namespace

uint32_t PSMUX_Crc32(const uint8_t* data, uint32_t length)
{
    const uint32_t* t = CrcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i)
        c = (c << 8) ^ t[((c >> 24) ^ data[i]) & 0xFF];
    return ((c & 0xFF) << 24) | ((c & 0xFF00) << 8) | ((c >> 8) & 0xFF00) | (c >> 24);
}

uint32_t PSMUX_GetMemSize(PSMUX_MEM* mem)
{
    if (!mem)
        return PSMUX_ERR_NULL;
    mem->nSize = sizeof(PSMUX_STATE);
    return PSMUX_OK;
}

uint32_t PSMUX_Create(PSMUX_MEM* mem, void** state)
{
    if (!mem || !mem->pMem || mem->nSize < sizeof(PSMUX_STATE) || !state)
        return PSMUX_ERR_NULL;
    PSMUX_STATE* s = new (mem->pMem) PSMUX_STATE();
    PSMUX_SetParams(s, &mem->stParam);
    s->nVersion = 0;
    s->nVideoId = 0xE0;
    s->nAudioId = 0xC0;
    s->nPrivateId = 0xBD;
    *state = s;
    return PSMUX_OK;
}

uint32_t PSMUX_SetParams(void* state, const PSMUX_PARAM* p)
{
    if (!state || !p)
        return PSMUX_ERR_NULL;
    PSMUX_STATE* s = static_cast<PSMUX_STATE*>(state);
    s->nStreamMask = p->nStreamMask;
    s->nRateBase = p->nRateBase;
    s->nMuxRate = p->nRateBase / 50 + 1;
    s->nTimeCode = p->nTimeCode;
    s->nForce44 = p->nForce44;
    s->nDescFlags = p->nDescFlags;
    s->nReserved = p->nReserved0;
    s->nSeqOption = p->nSeqOption;
    s->nVideoType = p->nVideoType;
    s->nAudioType = p->nAudioType;
    s->nPrivateType = p->nPrivateType;
    s->nDescSizes = 0;
    if (s->nDescFlags & 2)
        WriteDeviceDescriptor(s->d41, p->nRegWords);
    if (s->nStreamMask & 1) {
        if (s->nDescFlags & 4) {
            DESC_VIDEO_OUT v = {p->nVersion, p->nYear,  p->nMonth, p->nDay,   p->nWidth, p->nHeight,
                                p->nFlagA,   p->nCodeB, p->nFlagC, p->nFlagD, p->nCodeE, p->nCodeG,
                                p->nFlagH,   p->nFlagF, p->nFrameDuration};
            WriteVideoDescriptor(s->d42, &v);
            s->nDescSizes += 16;
        }
        if ((s->nDescFlags & 0x10) || s->nForce44) {
            WriteDisplayDescriptor(s->d44, p->nValue44a, p->nValue44b, p->nWidth44, p->nHeight44);
            s->nDescSizes += 12;
        }
        if (s->nDescFlags & 0x20) {
            uint32_t fps = p->nFrameDuration ? 90000u / p->nFrameDuration : 25u;
            uint32_t tick = fps ? 90000u / (2u * fps) : 0u;
            uint8_t* d = s->d2A;
            d[0] = 0x2A;
            d[1] = 10;
            d[2] = 0x7F;
            d[3] = 0xFF;
            d[4] = (uint8_t)(tick >> 24);
            d[5] = (uint8_t)(tick >> 16);
            d[6] = (uint8_t)(tick >> 8);
            d[7] = (uint8_t)tick;
            d[8] = 0x1F;
            d[9] = 0xFE;
            d[10] = (uint8_t)(p->nWidth >> 3);
            d[11] = (uint8_t)(p->nHeight >> 3);
            s->nDescSizes += 12;
        }
    }
    if (Has43(s))
        WriteAudioDescriptor(s->d43, p->nAudioValue, p->nChannelsMinus1, p->nSampleRate, p->nBitRate);
    uint32_t max = p->nMaxPesSize > PSMUX_MAX_PES ? (uint32_t)PSMUX_MAX_PES : p->nMaxPesSize;
    s->nMaxPes = max & ~3u;
    return PSMUX_OK;
}

uint32_t PSMUX_PackFrame(void* state, PSMUX_FRAME* f)
{
    if (!state || !f)
        return PSMUX_ERR_NULL;
    PSMUX_STATE* s = static_cast<PSMUX_STATE*>(state);
    if (f->nKind > 5)
        return PSMUX_ERR_KIND;
    f->nOutLength = 0;
    if (!f->pOut)
        return PSMUX_ERR_OVERFLOW;
    uint8_t id = f->nKind == 4 ? s->nAudioId : f->nKind == 5 ? s->nPrivateId : s->nVideoId;
    uint32_t cap = f->nOutCapacity, n = 0;
    bool start = f->bFirstPiece && f->bFrameStart;
    if (start) {
        if (f->bKey || (id == s->nVideoId && f->nKind != 0)) {
            if (n + 20 > cap)
                return PSMUX_ERR_OVERFLOW;
            n += PackHeader(s, f, f->pOut + n);
            if (n >= cap)
                return f->nOutLength = n, PSMUX_ERR_OVERFLOW;
            if (f->bKey) {
                if (n + 24 > cap)
                    return f->nOutLength = n, PSMUX_ERR_OVERFLOW;
                n += SystemHeader(s, f->pOut + n);
                if (n >= cap)
                    return f->nOutLength = n, PSMUX_ERR_OVERFLOW;
            }
        }
        if (f->bKey) {
            if (n + MapSize(s) > cap)
                return f->nOutLength = n, PSMUX_ERR_OVERFLOW;
            n += ProgramStreamMap(s, f, f->pOut + n);
            if (n >= cap)
                return f->nOutLength = n, PSMUX_ERR_OVERFLOW;
        }
    }
    s->nRunId = id;
    s->bRunFirst = start ? 1 : 0;
    s->nRunTotal = s->nRunLeft = f->nLength;
    const uint8_t* src = f->pData;
    // A PES packet's payload needs room for at least one byte beside its header.
    if (s->nMaxPes < 32)
        return f->nOutLength = n, PSMUX_ERR_OVERFLOW;
    do {
        uint32_t ptsLen = s->bRunFirst ? 5 : 0;
        uint32_t fsize = s->nRunLeft + ptsLen + 11, stuff;
        if (fsize > s->nMaxPes) {
            s->nRunPayload = s->nMaxPes - ptsLen - 11;
            stuff = 2;
        } else {
            s->nRunPayload = s->nRunLeft;
            stuff = (fsize != s->nMaxPes && (fsize & 3)) ? 6 - (fsize & 3) : 2;
        }
        uint32_t hdl = ptsLen + stuff, head = 9 + hdl;
        if ((uint64_t)n + head + s->nRunPayload > cap)
            return f->nOutLength = n, PSMUX_ERR_OVERFLOW;
        bool finishes = s->nRunPayload == s->nRunLeft;
        uint8_t c = 0xFF;
        if (s->nRunLeft == s->nRunTotal && f->bFrameStart)
            c &= (uint8_t)~2;
        if (finishes && f->bFrameEnd) {
            c &= (uint8_t)~1;
            if (f->bLastPiece)
                c &= (uint8_t)~4;
        }
        uint8_t* p = f->pOut + n;
        uint32_t pesLen = s->nRunPayload + hdl + 3;
        p[0] = 0;
        p[1] = 0;
        p[2] = 1;
        p[3] = (uint8_t)s->nRunId;
        BE16(p + 4, pesLen);
        p[6] = (uint8_t)(0x80 | ((f->nScrambling & 3) << 4) | ((f->nKind != 0) << 3) | (((c & 2) == 0) << 2));
        p[7] = s->bRunFirst ? 0x80 : 0x00;
        p[8] = (uint8_t)hdl;
        uint32_t k = 9;
        if (s->bRunFirst) {
            uint32_t t = f->nPts;
            p[k++] = (uint8_t)((((t >> 29) & 7) << 1) | 0x21);
            p[k++] = (uint8_t)(t >> 21);
            p[k++] = (uint8_t)((((t >> 14) & 0x7F) << 1) | 1);
            p[k++] = (uint8_t)(t >> 6);
            p[k++] = (uint8_t)(((t & 0x3F) << 2) | 1);
        }
        std::memset(p + k, 0xFF, stuff);
        if (s->nSeqOption)
            p[k + stuff - 1] = c;
        k += stuff;
        if (s->nRunPayload)
            std::memcpy(p + k, src, s->nRunPayload);
        n += k + s->nRunPayload;
        src += s->nRunPayload;
        s->nRunLeft -= s->nRunPayload;
        s->bRunFirst = 0;
    } while (s->nRunLeft > 0);
    f->nOutLength = n;
    return PSMUX_OK;
}
