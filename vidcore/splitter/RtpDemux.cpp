#include "splitter/RtpDemux.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "demux/ProgramDescriptors.h"
#include "splitter/ByteOrder.h"
#include "splitter/RtpJpegHeader.h"

enum : uint32_t {
    PKT_END = 0x1,
    PKT_START = 0x2,
    PKT_MARKER = 0x4,
    CTX_DESCRIPTIONS = 0x1, // a descriptor 0x40 or 0x41 has been read
};

struct RTPDMX_STREAM {
    uint32_t nPayloadName;
    uint32_t nPayloadType;
    uint32_t nClock;
    uint32_t nExpectedSeq;
    uint32_t nTimeStamp;
    uint32_t nFlags;
    RTPDMX_STREAM_DESC stDesc;
};

struct RTPDMX_CONTEXT {
    uint32_t nLoss;
    RTPDMX_UNIT_CB pfnUnit;
    void* pUser;
    RTPDMX_STREAM* pStreams;
    uint32_t nStreamCount;
    uint32_t nCurrent;
    uint32_t nEncryptMode;
    uint32_t nFlags;
    RTPDMX_GLOBAL_DESC stGlobal;
    RTPDMX_UNIT stUnit;
    const RTPDMX_UNIT* pLastUnit;
    uint8_t* pJpegBuffer;
    RTPDMX_DESC_PAIR stPair;
    uint32_t nLastResult;
    uint32_t bLossNow;             // a video packet of this call broke its sequence
    // In-band JPEG tables (Q 128..255) kept for frames that do not resend them.
    uint32_t nJpegTableQ;          // 0: none kept
    uint32_t nJpegTablePrecision;
    uint8_t byJpegTables[256];
    // A JPEG frame whose first fragment was refused: its other fragments go too.
    uint32_t bJpegDropping;
    uint32_t nJpegDropStamp;
};

namespace {

inline uint16_t BE16(const uint8_t* p) { return (uint16_t)((p[0] << 8) | p[1]); }
inline uint32_t BE32(const uint8_t* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

size_t ContextBytes()
{
    size_t a = alignof(std::max_align_t);
    return (sizeof(RTPDMX_CONTEXT) + a - 1) / a * a;
}

bool HasJpeg(const RTPDMX_PARAM* p)
{
    for (uint32_t i = 0; i < p->nStreamCount; ++i)
        if (p->stStreams[i].nPayloadName == RTP_NAME_JPEG)
            return true;
    return false;
}

void Emit(RTPDMX_CONTEXT* c, uint32_t stream, uint32_t name, uint32_t ts, const uint8_t* data, uint32_t len,
          uint32_t flags, uint32_t encrypt)
{
    RTPDMX_UNIT& u = c->stUnit;
    std::memset(&u, 0, sizeof(u));
    u.nStream = stream;
    u.nPayloadName = name;
    u.nReserved1 = -1;
    u.nTimeStamp = ts;
    u.nReserved2 = -1;
    u.pData = data;
    u.nLength = len;
    u.bStart = (flags & PKT_START) ? 1 : 0;
    u.bEnd = (flags & PKT_END) ? 1 : 0;
    u.bMarker = (flags & PKT_MARKER) ? 1 : 0;
    u.nEncryptMode = encrypt;
    if (c->nFlags & CTX_DESCRIPTIONS) {
        c->stPair.pGlobal = &c->stGlobal;
        c->stPair.pStream = stream < c->nStreamCount ? &c->pStreams[stream].stDesc : nullptr;
        u.pDesc = &c->stPair;
    }
    if (c->pfnUnit)
        c->pfnUnit(&u, c->pUser);
    else
        c->pLastUnit = &u;
}

void EmitFromStream(RTPDMX_CONTEXT* c, const uint8_t* data, uint32_t len)
{
    RTPDMX_STREAM& s = c->pStreams[c->nCurrent];
    Emit(c, c->nCurrent, s.nPayloadName, s.nTimeStamp, data, len, s.nFlags, c->nEncryptMode);
}

void EmitPrivate(RTPDMX_CONTEXT* c, uint32_t profile, uint32_t ts, const uint8_t* data, uint32_t len)
{
    Emit(c, RTPDMX_UNIT_PRIVATE, profile, ts, data, len, PKT_START | PKT_END | PKT_MARKER, 0);
}

RTPDMX_STREAM* FirstStream(RTPDMX_CONTEXT* c, bool video)
{
    for (uint32_t i = 0; i < c->nStreamCount; ++i) {
        uint32_t n = c->pStreams[i].nPayloadName;
        if (video ? RtpIsVideoName(n) : RtpIsAudioName(n))
            return &c->pStreams[i];
    }
    return nullptr;
}

uint32_t ParseDescriptors(RTPDMX_CONTEXT* c, const uint8_t* d, uint32_t len, uint32_t profile, uint32_t ts)
{
    uint32_t pos = 0;
    while (pos < len) {
        uint32_t rem = len - pos;
        if (rem < 2)
            return RTPDMX_ERR_INCONSISTENT;
        const uint8_t* b = d + pos;
        uint32_t tag = b[0], dl = b[1];
        if (dl > rem - 2)
            return RTPDMX_ERR_INCONSISTENT;
        bool described = (c->nFlags & CTX_DESCRIPTIONS) != 0;
        switch (tag) {
        case DESC_TAG_DATE:
            if (dl == DESC_LEN_DATE && HasCompanyMark(b)) {
                DESC_DATE d;
                ReadDateDescriptor(b, &d);
                RTPDMX_GLOBAL_DESC& g = c->stGlobal;
                g.wYear = (uint16_t)d.nYear;
                g.wMonth = (uint16_t)d.nMonth;
                g.wDay = (uint16_t)d.nDay;
                g.wHour = (uint16_t)d.nHour;
                g.wMinute = (uint16_t)d.nMinute;
                g.wSecond = (uint16_t)d.nSecond;
                g.wMilliseconds = (uint16_t)d.nMillisecond;
                g.nCode = d.nCode;
                c->nFlags |= CTX_DESCRIPTIONS;
            }
            break;
        case DESC_TAG_DEVICE:
            if (dl == DESC_LEN_DEVICE && HasCompanyMark(b)) {
                ReadDeviceDescriptor(b, c->stGlobal.dwDevice);
                c->nFlags |= CTX_DESCRIPTIONS;
            }
            break;
        case DESC_TAG_VIDEO: {
            RTPDMX_STREAM* s = FirstStream(c, true);
            if (dl == DESC_LEN_VIDEO && described && s) {
                DESC_VIDEO d;
                ReadVideoDescriptor(b, &d);
                RTPDMX_STREAM_DESC& v = s->stDesc;
                v.nFirst = -1;
                v.nWidth = (int32_t)d.nWidth;
                v.nHeight = (int32_t)d.nHeight;
                v.nInterlace = d.nInterlace;
                v.nBCount = d.nBFrames;
                v.nField3 = d.nCodeG;
                // No period: no rate; the splitter falls back to its default.
                v.fFrameRate = d.nInterval ? (float)(90000.0 / d.nInterval) : 0.0f;
            }
            break;
        }
        case DESC_TAG_AUDIO: {
            RTPDMX_STREAM* s = FirstStream(c, false);
            if (dl == DESC_LEN_AUDIO && described && s) {
                DESC_AUDIO d;
                ReadAudioDescriptor(b, &d);
                RTPDMX_STREAM_DESC& a = s->stDesc;
                a.nChannels = (int32_t)d.nChannels;
                a.nBitsPerSample = 16;
                a.nSampleRate = (int32_t)d.nSampleRate;
                a.nBitRate = (int32_t)d.nBitRate;
            }
            break;
        }
        case DESC_TAG_DISPLAY: {
            RTPDMX_STREAM* s = FirstStream(c, true);
            if (dl == DESC_LEN_DISPLAY && described && s) {
                DESC_DISPLAY d;
                ReadDisplayDescriptor(b, &d);
                RTPDMX_STREAM_DESC& v = s->stDesc;
                v.nFlags |= RTPDMX_DESC_DISPLAY_SIZE;
                v.dwDisplay[0] = d.nValue1;
                v.dwDisplay[1] = d.nValue2;
                v.dwDisplay[2] = d.nWidth;
                v.dwDisplay[3] = d.nHeight;
            }
            break;
        }
        case 0x45:
            break;
        default:
            if (rem < 12)
                return RTPDMX_ERR_INCONSISTENT;
            EmitPrivate(c, profile, ts, b, rem);
            return RTPDMX_OK;
        }
        pos += dl + 2;
    }
    return RTPDMX_OK;
}

uint32_t HandleH264(RTPDMX_CONTEXT* c, uint8_t* p, uint32_t n)
{
    if (n == 0)
        return RTPDMX_ERR_SHORT;
    RTPDMX_STREAM& s = c->pStreams[c->nCurrent];
    uint32_t type = p[0] & 0x1F;
    if (type >= 1 && type <= 23) {
        s.nFlags |= PKT_START | PKT_END;
        if (c->nEncryptMode)
            EmitFromStream(c, p + 1, n - 1);
        else
            EmitFromStream(c, p, n);
        return RTPDMX_OK;
    }
    if (type == 24 || type == 25) {
        uint32_t pos = 1;
        if (type == 25) {
            if (n < 3)
                return RTPDMX_ERR_SHORT;
            pos = 3;
        }
        while (pos < n) {
            if (n - pos < 2)
                return RTPDMX_ERR_SHORT;
            uint32_t size = BE16(p + pos);
            pos += 2;
            if (size > n - pos)
                return RTPDMX_ERR_SHORT;
            s.nFlags |= PKT_START | PKT_END;
            EmitFromStream(c, p + pos, size);
            pos += size;
        }
        return RTPDMX_OK;
    }
    if (type == 28 || type == 29) {
        if (n < (type == 28 ? 2u : 4u))
            return RTPDMX_ERR_SHORT;
        uint8_t fu = p[1];
        uint8_t nal = (uint8_t)((p[0] & 0xE0) | (fu & 0x1F));
        if (fu & 0x80) {
            s.nFlags |= PKT_START;
            if (type == 28) {
                if (c->nEncryptMode) {
                    EmitFromStream(c, p + 2, n - 2);
                } else {
                    p[1] = nal;
                    EmitFromStream(c, p + 1, n - 1);
                }
            } else {
                // The header goes in front of the bytes after the decoding order number.
                p[3] = nal;
                EmitFromStream(c, p + 3, n - 3);
            }
            return RTPDMX_OK;
        }
        if (fu & 0x40)
            s.nFlags |= PKT_END;
        EmitFromStream(c, p + 2, n - 2);
        return RTPDMX_OK;
    }
    return RTPDMX_OK; // 0, 26, 27, 30, 31: nothing to carry
}

uint32_t HandleJpeg(RTPDMX_CONTEXT* c, const uint8_t* p, uint32_t n)
{
    if (!c->pJpegBuffer || n < 8)
        return RTPDMX_ERR_SHORT;
    RTPDMX_STREAM& s = c->pStreams[c->nCurrent];
    uint32_t offset = ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
    uint32_t type = p[4], q = p[5];
    uint32_t pos = 8;
    uint32_t restart = 0;
    if (type >= 64 && type <= 127) {
        if (n - pos < 4)
            return RTPDMX_ERR_SHORT;
        restart = BE16(p + pos);
        pos += 4;
    }
    if (offset != 0) {
        if (c->bJpegDropping && c->nJpegDropStamp == s.nTimeStamp)
            return RTPDMX_OK;
        EmitFromStream(c, p + pos, n - pos);
        return RTPDMX_OK;
    }
    c->bJpegDropping = 1;
    c->nJpegDropStamp = s.nTimeStamp;
    uint32_t base = type & 0x3F;
    if (base > 1 || type > 127)
        return RTPDMX_ERR_TOO_LARGE; // a sampling this rebuild does not know

    RTP_JPEG_FRAME f{};
    f.nType = base;
    f.nWidth = p[6] * 8u;
    f.nHeight = p[7] * 8u;
    f.nRestartInterval = restart;
    uint8_t luma[64], chroma[64];
    if (q >= 128) {
        // Quantisation table header: MBZ, precision, length, then the tables.
        if (n - pos < 4)
            return RTPDMX_ERR_SHORT;
        uint32_t precision = p[pos + 1];
        uint32_t length = BE16(p + pos + 2);
        pos += 4;
        if (length > n - pos)
            return RTPDMX_ERR_SHORT;
        uint32_t need = ((precision & 1) ? 128u : 64u) + ((precision & 2) ? 128u : 64u);
        // One 8-bit table alone serves both components: the sender's picture had one table only.
        bool shared = precision == 0 && length == 64;
        if (shared)
            need = 64;
        if (length == 0) {
            // Tables sent with an earlier frame of the same Q.
            if (q == 255 || c->nJpegTableQ != q)
                return RTPDMX_ERR_INCONSISTENT;
            precision = c->nJpegTablePrecision;
        } else {
            if (length < need || need > sizeof(c->byJpegTables))
                return RTPDMX_ERR_INCONSISTENT;
            std::memcpy(c->byJpegTables, p + pos, need);
            if (shared)
                std::memcpy(c->byJpegTables + 64, p + pos, 64);
            c->nJpegTableQ = q;
            c->nJpegTablePrecision = precision;
            pos += length;
        }
        f.pTables[0] = c->byJpegTables;
        f.pTables[1] = c->byJpegTables + ((precision & 1) ? 128 : 64);
        f.bSixteenBit[0] = precision & 1;
        f.bSixteenBit[1] = (precision >> 1) & 1;
    } else {
        RtpJpegScaledTables((int)q, luma, chroma);
        f.pTables[0] = luma;
        f.pTables[1] = chroma;
    }
    uint8_t* buf = c->pJpegBuffer;
    uint32_t head = RtpJpegWriteHeader(f, buf, RTPDMX_JPEG_BUFFER_SIZE);
    uint32_t data = n - pos;
    if (head == 0 || (uint64_t)head + data > RTPDMX_JPEG_BUFFER_SIZE)
        return RTPDMX_ERR_TOO_LARGE;
    std::memcpy(buf + head, p + pos, data);
    c->bJpegDropping = 0;
    EmitFromStream(c, buf, head + data);
    return RTPDMX_OK;
}

uint32_t HandlePayload(RTPDMX_CONTEXT* c, uint8_t* p, uint32_t n)
{
    switch (c->pStreams[c->nCurrent].nPayloadName) {
    case RTP_NAME_H264:
        return HandleH264(c, p, n);
    case RTP_NAME_JPEG:
        return HandleJpeg(c, p, n);
    case RTP_NAME_AAC: {
        if (n < 4)
            return RTPDMX_ERR_SHORT;
        uint32_t headersBits = BE16(p);
        uint32_t size = ((uint32_t)p[2] << 5) | (p[3] >> 3);
        if ((headersBits >> 3) != 2 || size != n - 4)
            return RTPDMX_ERR_INCONSISTENT;
        EmitFromStream(c, p + 4, n - 4);
        return RTPDMX_OK;
    }
    case RTP_NAME_MPA:
        if (n < 4)
            return RTPDMX_ERR_SHORT;
        EmitFromStream(c, p + 4, n - 4);
        return RTPDMX_OK;
    case RTP_NAME_MP4V:
    case RTP_NAME_PCMU:
    case RTP_NAME_PCMA:
    case RTP_NAME_G722:
    case RTP_NAME_G726:
        if (n > 0)
            EmitFromStream(c, p, n);
        return RTPDMX_OK;
    default:
        return RTPDMX_OK;
    }
}

// Where a packet's payload lies, and its extension; shared by parse and peek.
struct PACKET_VIEW {
    uint32_t nPayloadType;
    uint32_t bMarker;
    uint32_t nSequence;
    uint32_t nTimeStamp;
    uint32_t nPayload;     // offset
    uint32_t nPayloadLen;
    uint32_t bExtension;
    uint32_t nProfile;
    uint32_t nExtData;     // offset of the extension data
    uint32_t nExtLen;
};

uint32_t ReadPacket(const uint8_t* p, uint32_t n, PACKET_VIEW* v)
{
    if (n < 12)
        return RTPDMX_ERR_SHORT;
    if ((p[0] >> 6) != 2)
        return RTPDMX_ERR_VERSION;
    uint32_t csrc = 4u * (p[0] & 0x0F);
    if (p[0] & 0x20) {
        uint32_t pad = p[n - 1];
        if ((int64_t)pad > (int64_t)n - 12 - csrc)
            return RTPDMX_ERR_INCONSISTENT;
        n -= pad;
    }
    if (n - 12 < csrc)
        return RTPDMX_ERR_SHORT;
    std::memset(v, 0, sizeof(*v));
    v->nPayloadType = p[1] & 0x7F;
    v->bMarker = p[1] >> 7;
    v->nSequence = BE16(p + 2);
    v->nTimeStamp = BE32(p + 4);
    v->nPayload = 12 + csrc;
    v->nPayloadLen = n - v->nPayload;
    if (p[0] & 0x10) {
        if (v->nPayloadLen < 4)
            return RTPDMX_ERR_SHORT;
        const uint8_t* e = p + v->nPayload;
        uint32_t extLen = 4u * BE16(e + 2);
        if (extLen > v->nPayloadLen - 4)
            return RTPDMX_ERR_INCONSISTENT;
        v->bExtension = 1;
        v->nProfile = BE16(e);
        v->nExtData = v->nPayload + 4;
        v->nExtLen = extLen;
        v->nPayload += 4 + extLen;
        v->nPayloadLen -= 4 + extLen;
    }
    return RTPDMX_OK;
}

bool IsPrivateProfile(uint32_t profile) { return profile == 3 || profile == 4 || profile == 5 || profile == 7 || profile == 8; }

int FindStream(const RTPDMX_CONTEXT* c, uint32_t pt)
{
    for (uint32_t i = 0; i < c->nStreamCount; ++i)
        if (c->pStreams[i].nPayloadType == pt)
            return (int)i;
    return -1;
}

uint32_t ParsePacket(RTPDMX_CONTEXT* c, uint8_t* p, uint32_t n)
{
    PACKET_VIEW v;
    c->nEncryptMode = 0;
    uint32_t r = ReadPacket(p, n, &v);
    if (r != RTPDMX_OK)
        return r;
    if (v.bExtension) {
        const uint8_t* ext = p + v.nExtData;
        if (v.nPayloadType == RTPDMX_PRIVATE_PT && v.nPayloadLen == 0) {
            if (v.nProfile == 1 || v.nProfile == 2)
                return ParseDescriptors(c, ext, v.nExtLen, v.nProfile, v.nTimeStamp);
            if (IsPrivateProfile(v.nProfile)) {
                EmitPrivate(c, v.nProfile, v.nTimeStamp, ext, v.nExtLen);
                return RTPDMX_OK;
            }
        } else if (v.nProfile == RTPDMX_ENCRYPT_PROFILE && v.nExtLen >= 6 && ext[0] == 0x80) {
            c->nEncryptMode = ext[5] >> 4;
        }
    }
    int idx = FindStream(c, v.nPayloadType);
    if (idx < 0)
        return RTPDMX_OK;
    c->nCurrent = (uint32_t)idx;
    RTPDMX_STREAM& s = c->pStreams[idx];
    s.nExpectedSeq++;
    if ((s.nExpectedSeq & 0xFFFF) == v.nSequence) {
        c->nLoss = 0;
    } else {
        if (RtpIsVideoName(s.nPayloadName)) {
            c->nLoss = 1;
            c->bLossNow = 1;
        }
        s.nExpectedSeq = v.nSequence;
    }
    s.nFlags = v.bMarker ? (uint32_t)PKT_MARKER : 0u;
    s.nTimeStamp = v.nTimeStamp;
    return HandlePayload(c, p + v.nPayload, v.nPayloadLen);
}

} // namespace

bool RtpIsVideoName(uint32_t n) { return n == RTP_NAME_H264 || n == RTP_NAME_JPEG || n == RTP_NAME_MP4V; }

bool RtpIsAudioName(uint32_t n)
{
    return n == RTP_NAME_AAC || n == RTP_NAME_G722 || n == RTP_NAME_MPA || n == RTP_NAME_PCMA ||
           n == RTP_NAME_PCMU || n == RTP_NAME_G726;
}

uint32_t RTPDMX_GetMemSize(RTPDMX_PARAM* param)
{
    if (!param || param->nStreamCount > RTPDMX_MAX_STREAMS)
        return RTPDMX_ERR_SHORT;
    size_t size = ContextBytes() + sizeof(RTPDMX_STREAM) * param->nStreamCount;
    if (HasJpeg(param))
        size += RTPDMX_JPEG_BUFFER_SIZE;
    param->nWorkMemSize = (uint32_t)size;
    return RTPDMX_OK;
}

uint32_t RTPDMX_Create(RTPDMX_PARAM* param, RTPDMX_CONTEXT** context)
{
    if (!param || !context || !param->pWorkMem || param->nStreamCount > RTPDMX_MAX_STREAMS)
        return RTPDMX_ERR_SHORT;
    RTPDMX_PARAM sized = *param;
    RTPDMX_GetMemSize(&sized);
    if (param->nWorkMemSize < sized.nWorkMemSize)
        return RTPDMX_ERR_SHORT;
    uint8_t* mem = static_cast<uint8_t*>(param->pWorkMem);
    std::memset(mem, 0, sized.nWorkMemSize);
    RTPDMX_CONTEXT* c = new (mem) RTPDMX_CONTEXT();
    c->pfnUnit = param->pfnUnit;
    c->pUser = param->pUser;
    c->nStreamCount = param->nStreamCount;
    c->pStreams = reinterpret_cast<RTPDMX_STREAM*>(mem + ContextBytes());
    for (uint32_t i = 0; i < c->nStreamCount; ++i) {
        RTPDMX_STREAM* s = new (&c->pStreams[i]) RTPDMX_STREAM();
        s->nPayloadName = param->stStreams[i].nPayloadName;
        s->nPayloadType = param->stStreams[i].nPayloadType & 0x7F;
        s->nClock = param->stStreams[i].nClock;
    }
    if (HasJpeg(param))
        c->pJpegBuffer = mem + ContextBytes() + sizeof(RTPDMX_STREAM) * c->nStreamCount;
    *context = c;
    return RTPDMX_OK;
}

uint32_t RTPDMX_InputData(RTPDMX_CURSOR* cursor, RTPDMX_CONTEXT* c)
{
    if (!cursor || !c)
        return RTPDMX_ERR_NULL;
    cursor->pUnit = nullptr;
    c->pLastUnit = nullptr;
    if (!cursor->pData)
        return RTPDMX_ERR_SHORT;
    uint8_t* p = cursor->pData;
    uint32_t left = cursor->nCount;
    bool failed = false;
    // A loss is told once: a flag still standing from an earlier call would
    // make the caller drop the frame begun after the loss.
    c->bLossNow = 0;
    while (left >= 4) {
        uint32_t len = ReadLE32(p);
        if (len > RTPDMX_MAX_PACKET) {
            // No RTP packet is that long: the length word is not one.
            c->nLastResult = RTPDMX_ERR_TOO_LARGE;
            failed = true;
            p += 4;
            left -= 4;
        } else {
            if (len > left - 4)
                break;
            c->nLastResult = ParsePacket(c, p + 4, len);
            if (c->nLastResult != RTPDMX_OK)
                failed = true;
            p += 4 + len;
            left -= 4 + len;
        }
        if (!c->pfnUnit)
            break;
    }
    cursor->nLeft = left;
    if (!c->pfnUnit)
        cursor->pUnit = c->pLastUnit;
    return (c->bLossNow || failed) ? 1 : 0;
}

int RTPDMX_IsLossFlagSet(const RTPDMX_CONTEXT* c) { return c && c->nLoss ? 1 : 0; }

int RTPDMX_PeekPacket(const RTPDMX_CONTEXT* c, const uint8_t* data, uint32_t count, uint32_t* name,
                      uint32_t* timeStamp)
{
    if (!c || !data || count < 4)
        return 0;
    uint32_t len = ReadLE32(data);
    if (len > RTPDMX_MAX_PACKET || len > count - 4)
        return 0;
    PACKET_VIEW v;
    if (ReadPacket(data + 4, len, &v) != RTPDMX_OK)
        return 0;
    if (v.bExtension && v.nPayloadType == RTPDMX_PRIVATE_PT && v.nPayloadLen == 0) {
        if (!IsPrivateProfile(v.nProfile))
            return 0;
        *name = v.nProfile;
        *timeStamp = v.nTimeStamp;
        return 1;
    }
    int idx = FindStream(c, v.nPayloadType);
    if (idx < 0)
        return 0;
    *name = c->pStreams[idx].nPayloadName;
    *timeStamp = v.nTimeStamp;
    return 1;
}

uint32_t RTPDMX_GetLastPacketResult(const RTPDMX_CONTEXT* c) { return c ? c->nLastResult : RTPDMX_ERR_NULL; }
