#include "splitter/Mpeg2Splitter.h"

#include <cstring>
#include <new>

#include "decoder/DataNodeList.h"
#include "decoder/StreamDecrypt.h"
#include "graph/ErrorCodes.h"
#include "graph/Splitter.h"
#include "source/MediaHeader.h"
#include "source/StreamInfo.h"
#include "splitter/AudioFrameHeader.h"
#include "splitter/BlockHeader.h"
#include "splitter/ByteOrder.h"
#include "splitter/DecryptKeySlot.h"
#include "splitter/FillupDataNode.h"
#include "splitter/PreRecord.h"
#include "splitter/QueuedFrame.h"
#include "splitter/SplitFlags.h"
#include "splitter/StreamKeys.h"

namespace {
const uint32_t kNoTime = 0xFFFFFFFFu;

uint32_t BE16(const uint8_t* p) { return ((uint32_t)p[0] << 8) | p[1]; }

// Where an H.264 access unit begins in `p` after a picture's slice (`vcl`:
// what came before holds one), at a start code whose leading zero byte goes
// with it; n when none does. `vcl` is left as it stands there.
uint32_t NextAccessUnit(const uint8_t* p, uint32_t n, bool& vcl)
{
    for (uint32_t i = 0; i + 3 < n; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        const uint32_t t = p[i + 3] & 0x1F;
        const bool slice = t == 1 || t == 5;
        // A delimiter, SEI, parameter sets or a slice at macroblock 0.
        const bool opens = t == 9 || t == 7 || t == 8 || t == 6 || (t >= 14 && t <= 18) ||
                           (slice && i + 4 < n && (p[i + 4] & 0x80));
        if (vcl && opens)
            return i > 0 && p[i - 1] == 0 ? i - 1 : i;
        if (slice)
            vcl = true;
        i += 2;
    }
    return n;
}

// Where an MPEG-2 picture begins in `p` after a picture's slice (`vcl`: what
// came before holds one): at a sequence header, a group or a picture header;
// n when none does.
uint32_t NextMpeg2Picture(const uint8_t* p, uint32_t n, bool& vcl)
{
    for (uint32_t i = 0; i + 3 < n; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        const uint8_t code = p[i + 3];
        if (vcl && (code == 0xB3 || code == 0xB8 || code == 0x00))
            return i;
        if (code >= 0x01 && code <= 0xAF)
            vcl = true;
        i += 2;
    }
    return n;
}

// Whether the start code whose code byte is p[0] (p[1] follows when n > 1)
// opens a picture after one: as NextAccessUnit and NextMpeg2Picture decide.
bool OpensPicture(uint32_t streamType, const uint8_t* p, uint32_t n)
{
    if (streamType == 0x02)
        return p[0] == 0xB3 || p[0] == 0xB8 || p[0] == 0x00;
    const uint32_t t = p[0] & 0x1F;
    return t == 9 || t == 7 || t == 8 || t == 6 || (t >= 14 && t <= 18) ||
           ((t == 1 || t == 5) && n > 1 && (p[1] & 0x80));
}

// A start code cut by the packet boundary: where its code byte lies in `p`
// (0 when the boundary cuts none) and how many zero bytes at the end of what
// was gathered go with it.
uint32_t CutStartCode(uint32_t streamType, const uint8_t* gathered, uint32_t g, const uint8_t* p, uint32_t n,
                      uint32_t* zeros)
{
    uint32_t z = 0;
    while (z < 3 && z < g && gathered[g - 1 - z] == 0)
        ++z;
    uint32_t need = 0, at = 0;
    if (z >= 2 && n >= 2 && p[0] == 1) {
        need = 2;
        at = 1;
    } else if (z >= 1 && n >= 3 && p[0] == 0 && p[1] == 1) {
        need = 1;
        at = 2;
    } else {
        return 0;
    }
    // An H.264 start code's leading zero byte goes with it.
    *zeros = streamType == 0x1B && z > need ? need + 1 : need;
    return at;
}

bool IsSliceCode(uint32_t streamType, uint8_t code)
{
    if (streamType == 0x02)
        return code >= 0x01 && code <= 0xAF;
    return (code & 0x1F) == 1 || (code & 0x1F) == 5;
}

// Streams without the maker's marks whose frames are cut where a picture
// begins, not where a PES packet does.
bool CutsAtPictures(uint32_t streamType) { return streamType == 0x1B || streamType == 0x02; }

// The NAL unit at a start code p[at..at+3): its payload's end (the next start
// code or n).
uint32_t NalEnd(const uint8_t* p, uint32_t n, uint32_t from)
{
    for (uint32_t i = from; i + 3 <= n; ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1)
            return i;
    return n;
}

bool ReservesHeader(uint32_t streamType)
{
    return streamType == 0x1B || streamType == 0x10 || streamType == 0xB1 || streamType == 0x02 || streamType == 0x01;
}

// AES over a range in pieces of at most 4,096 bytes.
void DecryptRange(uint8_t* data, uint32_t length, const uint8_t* schedule, int rounds)
{
    while (length > 0) {
        uint32_t n = length < AES_MAX_DECRYPT_BYTES ? length : AES_MAX_DECRYPT_BYTES;
        AES_DecryptData(data, n, schedule, rounds);
        data += n;
        length -= n;
    }
}

// Private data frame kinds.
enum : uint32_t {
    PRIV_WATERMARK = 2,
    PRIV_OEM_TEXT = 7,
    PRIV_MOTION_GRID = 8,
    PRIV_HEAD = 12,
    PRIV_WATERMARK_HEAD = 16,
};
} // namespace

CMPEG2Splitter::CMPEG2Splitter(CSplitter* owner, uint32_t index, uint32_t format, uint32_t fourth)
    : m_pOwner(owner), m_nIndex(index), m_nFormat(format), m_nFourth(fourth)
{
    Release();
}

CMPEG2Splitter::~CMPEG2Splitter()
{
    Release();
    delete[] m_pFrameBuf;
    delete[] m_stCheck.pOutput;
    delete[] m_stCheck.pSample;
    if (m_pQueue)
        m_pQueue->Destroy();
    delete m_pQueue;
}

uint32_t CMPEG2Splitter::CodecOfStreamType(uint32_t t)
{
    switch (t) {
    case 0x02: return 2;
    case 0x03:
    case 0x04: return 0x2000;
    case 0x0F: return 0x2001;
    case 0x10: return 3;
    case 0x1B: return 0x100;
    case 0x90: return 0x7111;
    case 0x91: return 0x7110;
    case 0x92: return 0x7221;
    case 0x93: return 0x7231;
    case 0x96: return 0x7260;
    case 0x98: return 0x7262;
    case 0x99: return 0x7290;
    case 0xB0: return 1;
    case 0xB1: return 4;
    case 0xBD:
    case 0xBF: return CODEC_PRIVATE_DATA;
    default: return 0;
    }
}

bool CMPEG2Splitter::IsVideoCodec(uint32_t c) { return (c >= 1 && c <= 4) || c == 0x100; }

bool CMPEG2Splitter::IsAudioCodec(uint32_t c)
{
    return c == 0x2000 || c == 0x2001 || c == 0x7110 || c == 0x7111 || c == 0x7221 || c == 0x7231 ||
           (c >= 0x7260 && c <= 0x7262) || c == 0x7290;
}

void CMPEG2Splitter::AdvanceTime(QD_SYSTEM_TIME* t, uint32_t ms)
{
    uint32_t total = t->wMilliseconds + ms;
    t->wMilliseconds = (uint16_t)(total % 1000);
    for (uint32_t s = total / 1000; s > 0; --s) {
        if (t->wSecond < 59) {
            ++t->wSecond;
            continue;
        }
        t->wSecond = 0;
        if (t->wMinute < 59) {
            ++t->wMinute;
            continue;
        }
        t->wMinute = 0;
        if (t->wHour < 23) {
            ++t->wHour;
            continue;
        }
        t->wHour = 0;
        uint32_t m = t->wMonth, y = t->wYear, days = 31;
        if (m == 2)
            days = ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 29 : 28;
        else if (m == 4 || m == 6 || m == 9 || m == 11)
            days = 30;
        if (m < 1 || m > 12 || t->wDay < days) {
            ++t->wDay;
            continue;
        }
        t->wDay = 1;
        if (t->wMonth < 12) {
            ++t->wMonth;
            continue;
        }
        t->wMonth = 1;
        ++t->wYear;
    }
}

// ---------------------------------------------------------------------------
// Parser

uint32_t CMPEG2Splitter::CreateParser()
{
    if (m_pParser)
        return QD_OK;
    // The input pin's media type is the stream's system format; a pin that
    // has none yet leaves the format given at construction.
    uint16_t type = 0;
    CBaseInput* in = m_pOwner ? m_pOwner->GetInput(m_nIndex) : nullptr;
    if (in)
        in->GetMediaType(&type);
    if (type == 0)
        type = (uint16_t)m_nFormat;
    std::memset(&m_stParam, 0, sizeof(m_stParam));
    m_stParam.nKind = type == SYSTEM_FORMAT_PS ? PSDMX_KIND_PS : PSDMX_KIND_TS;
    m_stParam.nPrograms = PARSER_PROGRAMS;
    m_stParam.nStreams = PARSER_STREAMS;
    uint32_t r = PSDMX_GetMemSize(&m_stParam);
    if (r != 0) {
        Release();
        return r;
    }
    m_pParserMem = new (std::nothrow) uint8_t[m_stParam.nMemSize];
    if (!m_pParserMem) {
        Release();
        return QD_ERR_NO_MEMORY;
    }
    m_stParam.pMemory = m_pParserMem;
    r = PSDMX_Create(&m_stParam, &m_pParser);
    if (r != 0) {
        Release();
        return r;
    }
    return QD_OK;
}

void CMPEG2Splitter::FreeParser()
{
    delete[] m_pParserMem;
    m_pParserMem = nullptr;
    m_pParser = nullptr;
}

void CMPEG2Splitter::DropFrames()
{
    m_nGathered = 0;
    m_nHeldLen = 0;
    m_nHeldCount = 0;
    m_pReady = nullptr;
    m_dwGroupLen = 0;
    m_bAudioSplit = 0;
    m_pAudioRest = nullptr;
    m_nAudioRest = 0;
}

// The partial frame and every frame a transport stream still gathers.
void CMPEG2Splitter::DropGathered()
{
    DropFrames();
    m_nUnitSkip = 0;
    m_nCarriedZeros = 0;
    m_bAuFrame = 0;
    m_vAside.clear();
    RestartAccessUnitTimes();
    m_tsGather.Clear();
}

// Packets one by one until a unit starts finishing a frame, fails, or the
// bytes run out.
uint32_t CMPEG2Splitter::RunParser(const uint8_t* data, uint32_t length, uint32_t* left)
{
    m_bFrameReady = m_bVideoFinished = m_bAudioFinished = m_bPrivateFinished = 0;
    m_bDeferred = 0;
    m_bFinishing = 0;
    const uint8_t* p = data;
    const uint8_t* end = data + length;
    uint32_t result = QD_OK;
    bool consumedNothing = false;
    const bool ts = IsTransportStream();
    for (;;) {
        // A transport stream's frame completed earlier leaves before more is parsed.
        if (ts) {
            uint32_t r = FinishTsFrame(false);
            if (m_bFinishing) {
                result = r;
                break;
            }
        }
        m_stCursor.pData = p;
        m_stCursor.nBytes = (uint32_t)(end - p);
        m_stCursor.nLeft = 0;
        m_stCursor.pUnit = nullptr;
        uint32_t r = PSDMX_InputData(&m_stCursor, m_pParser);
        if (r & 0x80000000u)
            break;
        if (r == PSDMX_RESYNCED && (m_nSkipFlags & SKIP_RESYNC)) {
            m_bKeyFrameSeen = 0;
            DropGathered();
        }
        uint32_t consumed = m_stCursor.nBytes - m_stCursor.nLeft;
        consumedNothing = consumed == 0;
        if (m_stCursor.pUnit) {
            result = HandleUnit(m_stCursor.pUnit);
            if (m_bDeferred) {
                // Its packet is parsed again next time.
                p = m_pParser->pLastPacket;
                break;
            }
            p += consumed;
            if (result != QD_OK || m_bFinishing)
                break;
            continue;
        }
        if (consumed == 0)
            break;
        p += consumed;
        result = QD_OK;
    }
    *left = (uint32_t)(end - p);
    return consumedNothing ? QD_ERR_NEED_DATA : result;
}

uint32_t CMPEG2Splitter::Append(const uint8_t* data, uint32_t length)
{
    uint64_t need64 = (uint64_t)m_nHeldLen + m_nGathered + length;
    if (need64 > 0x7FFFFFFF) {
        DropFrames();
        return QD_ERR_NO_MEMORY;
    }
    uint32_t need = (uint32_t)need64;
    if (need > m_nFrameCap || !m_pFrameBuf) {
        uint32_t cap = m_pFrameBuf ? need : (need < FRAME_BUFFER_MIN ? (uint32_t)FRAME_BUFFER_MIN : need);
        uint8_t* b = new (std::nothrow) uint8_t[(size_t)cap + FRAME_BUFFER_SPARE];
        if (!b) {
            DropFrames();
            return QD_ERR_NO_MEMORY;
        }
        std::memset(b + cap, 0xAC, FRAME_BUFFER_SPARE);
        if (m_pFrameBuf) {
            std::memcpy(b, m_pFrameBuf, (size_t)m_nHeldLen + m_nGathered);
            delete[] m_pFrameBuf;
        }
        m_pFrameBuf = b;
        m_nFrameCap = cap;
    }
    if (data && length)
        std::memcpy(m_pFrameBuf + m_nHeldLen + m_nGathered, data, length);
    m_nGathered += length;
    return QD_OK;
}

uint32_t CMPEG2Splitter::HandleUnit(const PSDMX_UNIT* u)
{
    if (IsTransportStream()) {
        // Every stream gathers apart: another stream's packet may come
        // between two packets of one PES. A frame this unit completes leaves
        // first, and the unit's packet is parsed again, so that what was
        // consumed ends with the frame handed out.
        const uint8_t* packet = m_pParser->pLastPacket;
        if (m_tsGather.Close(u, packet)) {
            uint32_t r = FinishTsFrame(false);
            m_bDeferred = 1;
            return r;
        }
        // Streams of no codec are not gathered: they would be dropped.
        if (CodecOfStreamType(u->nStreamType) != 0)
            m_tsGather.Add(u, packet);
        return FinishTsFrame(false);
    }
    if (CutsAtPictures(u->nStreamType) && !u->pExtra)
        return HandleCutUnit(u);
    // A frame longer than one PES packet has its time stamp in the first
    // packet only: a packet without one carries on the frame of its stream.
    const bool untimed = u->nPts == PSDMX_NO_TIME && m_nGathered > 0;
    const uint8_t* data = u->pData;
    const uint32_t length = u->nLength;
    if (m_bAuFrame && m_nGathered > 0) {
        // Another stream's packet inside a picture (FFmpeg interleaves its
        // packs): the picture waits aside while this stream's frame gathers.
        uint32_t r = SetAside();
        if (r != QD_OK)
            return r;
    }
    if (m_nGathered > 0 && (u->nStreamType != m_nCurType || (u->nPts != m_nCurPts && !untimed))) {
        uint32_t r = FinishFrame();
        m_bDeferred = 1;
        return r;
    }
    m_bAuFrame = 0;
    if (m_nGathered == 0 && ReservesHeader(u->nStreamType)) {
        uint32_t r = Append(nullptr, BLOCK_HEADER_SIZE);
        if (r != QD_OK)
            return r;
        std::memset(FrameStart(), 0, BLOCK_HEADER_SIZE);
    }
    uint32_t r = Append(data, length);
    if (r != QD_OK)
        return r;
    m_nCurType = u->nStreamType;
    if (!untimed)
        m_nCurPts = u->nPts;
    if (u->pExtra) {
        m_bDescriptors = 1;
        m_nEncryptType = u->pExtra->nScrambling;
        if (u->pExtra->pProgramDesc)
            m_stProgDesc = *u->pExtra->pProgramDesc;
        if (u->pExtra->pStreamDesc)
            m_stStreamDesc = *u->pExtra->pStreamDesc;
        if (u->pExtra->nEndOfFrame && u->nStreamType != 0x1B)
            return FinishFrame();
    } else {
        m_bDescriptors = 0;
    }
    return QD_OK;
}

// H.264 and MPEG-2 without the maker's marks: a PES packet need not begin
// with the picture its time stamp belongs to, nor hold one only (FFmpeg fills
// packs of 2 KB: one packet may end a picture, hold several and begin the
// next). Frames are cut where an access unit begins; the packet's time stamp
// is the first one's that starts in it, and the others' follow from their
// order (TimeAccessUnit). A cut hands out the frame, and the rest of the
// packet is parsed again next time.
uint32_t CMPEG2Splitter::HandleCutUnit(const PSDMX_UNIT* u)
{
    const uint32_t skip = m_nUnitSkip < u->nLength ? m_nUnitSkip : u->nLength;
    if (skip == 0)
        m_bUnitTimeTaken = 0;
    m_nUnitSkip = 0;
    if (m_nGathered > 0 && !m_bAuFrame) {
        // Another stream's frame ends first.
        uint32_t r = FinishFrame();
        m_bDeferred = 1;
        m_nUnitSkip = skip;
        return r;
    }
    const uint32_t carried = m_nCarriedZeros;
    m_nCarriedZeros = 0;
    if (m_nGathered == 0)
        RestoreAside();
    const uint8_t* data = u->pData + skip;
    const uint32_t length = u->nLength - skip;
    bool vcl = m_nGathered > 0 && m_bGatheredVcl;
    if (skip == 0 && m_nGathered > BLOCK_HEADER_SIZE) {
        uint32_t zeros = 0;
        const uint32_t at = CutStartCode(u->nStreamType, FrameStart() + BLOCK_HEADER_SIZE,
                                         m_nGathered - BLOCK_HEADER_SIZE, data, length, &zeros);
        if (at && vcl && OpensPicture(u->nStreamType, data + at, length - at)) {
            // The picture ends before the zeros; they open the next frame.
            m_nGathered -= zeros;
            m_nCarriedZeros = zeros;
            uint32_t r = FinishFrame();
            m_bDeferred = 1;
            return r;
        }
        if (at && IsSliceCode(u->nStreamType, data[at]))
            vcl = true;
    }
    const uint32_t cut = u->nStreamType == 0x02 ? NextMpeg2Picture(data, length, vcl)
                                                : NextAccessUnit(data, length, vcl);
    if (cut == 0) {
        uint32_t r = FinishFrame();
        m_bDeferred = 1;
        m_nUnitSkip = skip;
        return r;
    }
    if (m_nGathered == 0) {
        uint32_t r = Append(nullptr, BLOCK_HEADER_SIZE);
        if (r != QD_OK)
            return r;
        std::memset(FrameStart(), 0, BLOCK_HEADER_SIZE);
        m_bAuFrame = 1;
        m_nCurType = u->nStreamType;
        m_bDescriptors = 0;
        m_bAuTimed = u->nPts != PSDMX_NO_TIME && !m_bUnitTimeTaken;
        if (m_bAuTimed) {
            m_nCurPts = u->nPts;
            m_bUnitTimeTaken = 1;
        }
        static const uint8_t kZeros[3] = {0, 0, 0};
        if (carried && skip == 0) {
            uint32_t r = Append(kZeros, carried);
            if (r != QD_OK)
                return r;
        }
    }
    uint32_t r = Append(data, cut);
    if (r != QD_OK)
        return r;
    m_bGatheredVcl = vcl;
    if (cut < length) {
        m_nUnitSkip = skip + cut;
        r = FinishFrame();
        m_bDeferred = 1;
    }
    return r;
}

// The time of a frame cut at access units. One that took a packet's time
// stamp anchors the order count of its IDR period (and teaches the time of
// one step of it); the others are placed by their order count against that
// anchor, or a frame interval after the last where the stream is shown in
// decoding order. A new IDR period with no stamp yet begins after everything
// shown so far.
void CMPEG2Splitter::TimeAccessUnit()
{
    const uint8_t* f = FrameStart() + BLOCK_HEADER_SIZE;
    const uint32_t n = m_nGathered > BLOCK_HEADER_SIZE ? m_nGathered - BLOCK_HEADER_SIZE : 0;
    bool hasPoc = false;
    int64_t poc = 0;
    const bool mpeg2 = m_nCurType == 0x02;
    // An MPEG-2 picture's temporal reference counts in its group as twice an
    // order count does; a group header opens a period like an IDR picture.
    for (uint32_t i = 0; mpeg2 && i + 5 < n; ++i) {
        if (f[i] != 0 || f[i + 1] != 0 || f[i + 2] != 1)
            continue;
        if (f[i + 3] == 0xB8) {
            ++m_nIdrCount;
        } else if (f[i + 3] == 0x00) {
            poc = 2 * (int64_t)(((uint32_t)f[i + 4] << 2) | (f[i + 5] >> 6));
            hasPoc = true;
            break;
        }
    }
    for (uint32_t i = 0; !mpeg2 && i + 3 < n;) {
        if (f[i] != 0 || f[i + 1] != 0 || f[i + 2] != 1) {
            ++i;
            continue;
        }
        const uint32_t at = i + 3;
        const uint32_t end = NalEnd(f, n, at);
        const uint32_t t = f[at] & 0x1F;
        if (t == 7) {
            m_order.LearnSps(f + at, end - at);
        } else if (t == 1 || t == 5) {
            if (t == 5)
                ++m_nIdrCount;
            hasPoc = m_order.Slice(f + at, end - at, poc);
            break;
        }
        i = end;
    }
    uint32_t unitsInTick = 0, timeScale = 0;
    int64_t tick = 0;  // a step of the order count, 45 kHz
    if (m_order.Tick(unitsInTick, timeScale))
        tick = (int64_t)unitsInTick * 45000 / timeScale;
    if (!(tick > 0 && tick < 45000))
        tick = 0;
    const int64_t perPoc = m_nTicksPerPoc ? m_nTicksPerPoc : tick ? tick : m_nFrameTicks / 2;
    const int64_t interval = hasPoc ? 2 * perPoc : m_bFrameTicksLearnt || !tick ? m_nFrameTicks : 2 * tick;
    if (m_bAuTimed) {
        if (hasPoc) {
            if (m_bAnchored && m_nAnchorIdr == m_nIdrCount && poc != m_nAnchorPoc) {
                const int64_t t = (int64_t)(int32_t)(m_nCurPts - m_nAnchorPts) / (poc - m_nAnchorPoc);
                if (t > 0 && t < 45000)
                    m_nTicksPerPoc = t;
            }
            m_bAnchored = 1;
            m_nAnchorIdr = m_nIdrCount;
            m_nAnchorPts = m_nCurPts;
            m_nAnchorPoc = poc;
        } else if (m_bLastTimed && m_nSinceTimed > 0) {
            const int64_t t = (int64_t)(int32_t)(m_nCurPts - m_nLastTimedPts) / m_nSinceTimed;
            if (t > 0 && t < 45000) {
                m_nFrameTicks = t;
                m_bFrameTicksLearnt = 1;
            }
        }
        m_bLastTimed = 1;
        m_nLastTimedPts = m_nCurPts;
        m_nSinceTimed = 0;
    } else if (m_bHaveLast) {
        if (hasPoc) {
            if (!m_bAnchored || m_nAnchorIdr != m_nIdrCount) {
                m_bAnchored = 1;
                m_nAnchorIdr = m_nIdrCount;
                m_nAnchorPts = m_nMaxPts + (uint32_t)interval;
                // A group's first picture in display order has reference 0.
                m_nAnchorPoc = mpeg2 ? 0 : poc;
            }
            m_nCurPts = m_nAnchorPts + (uint32_t)((poc - m_nAnchorPoc) * perPoc);
        } else {
            m_nCurPts = m_nLastPts + (uint32_t)interval;
        }
    }
    ++m_nSinceTimed;
    if (!m_bHaveLast || (int32_t)(m_nCurPts - m_nMaxPts) > 0)
        m_nMaxPts = m_nCurPts;
    m_bHaveLast = 1;
    m_nLastPts = m_nCurPts;
}

// The picture being gathered moves out of the frame buffer, and back in
// front of the next packet of its stream (or at the end of the input).
uint32_t CMPEG2Splitter::SetAside()
{
    try {
        m_vAside.assign(FrameStart(), FrameStart() + m_nGathered);
    } catch (const std::bad_alloc&) {
        DropFrames();
        return QD_ERR_NO_MEMORY;
    }
    m_nAsidePts = m_nCurPts;
    m_nAsideType = m_nCurType;
    m_bAsideTimed = m_bAuTimed;
    m_bAsideVcl = m_bGatheredVcl;
    m_nGathered = 0;
    m_bAuFrame = 0;
    return QD_OK;
}

bool CMPEG2Splitter::RestoreAside()
{
    if (m_vAside.empty() || m_nGathered != 0)
        return false;
    const bool ok = Append(m_vAside.data(), (uint32_t)m_vAside.size()) == QD_OK;
    m_vAside.clear();
    if (!ok)
        return false;
    m_bAuFrame = 1;
    m_nCurType = m_nAsideType;
    m_bDescriptors = 0;
    m_nCurPts = m_nAsidePts;
    m_bAuTimed = m_bAsideTimed;
    m_bGatheredVcl = m_bAsideVcl;
    return true;
}

// A break in the stream (a seek, a resync): the next frames are timed anew.
void CMPEG2Splitter::RestartAccessUnitTimes()
{
    m_bAnchored = m_bHaveLast = m_bLastTimed = 0;
    m_nSinceTimed = 0;
}

// The oldest frame a transport stream gathered, once complete (with `ending`
// whatever it holds), moves into the frame buffer and is finished there as a
// program stream's frame is.
uint32_t CMPEG2Splitter::FinishTsFrame(bool ending)
{
    CTsFrameGather::Frame* f = m_tsGather.Front(ending);
    if (!f)
        return QD_OK;
    m_nGathered = 0;
    uint32_t r = QD_OK;
    if (ReservesHeader(f->nStreamType)) {
        r = Append(nullptr, BLOCK_HEADER_SIZE);
        if (r == QD_OK)
            std::memset(FrameStart(), 0, BLOCK_HEADER_SIZE);
    }
    if (r == QD_OK)
        r = Append(f->data.data(), (uint32_t)f->data.size());
    m_nCurType = f->nStreamType;
    m_nCurPts = f->nPts;
    m_bAuFrame = 0;
    m_bDescriptors = f->bExtra ? 1 : 0;
    if (f->bExtra) {
        m_nEncryptType = f->nScrambling;
        m_stProgDesc = f->stProgramDesc;
        m_stStreamDesc = f->stStreamDesc;
    }
    m_tsGather.PopFront();
    if (r != QD_OK)
        return r;
    return FinishFrame();
}

uint32_t CMPEG2Splitter::FinishFrame()
{
    m_bFinishing = 1;
    uint32_t codec = CodecOfStreamType(m_nCurType);
    uint32_t r = QD_OK;
    if (IsVideoCodec(codec))
        r = FinishVideo(codec);
    else if (IsAudioCodec(codec))
        r = FinishAudio(codec);
    else if (codec == CODEC_PRIVATE_DATA)
        r = FinishPrivate();
    m_nGathered = 0;
    return r;
}

// ---------------------------------------------------------------------------
// Video

void CMPEG2Splitter::ReportEncryptType(bool video)
{
    if (!m_pfnEncrypt)
        return;
    uint32_t& last = video ? m_nLastVideoType : m_nLastAudioType;
    bool report = m_nReportMode == 0 ? last != m_nEncryptType : (last == 0 && m_nEncryptType != 0);
    if (!report)
        return;
    last = m_nEncryptType;
    QD_ENCRYPT_INFO info{m_nLastVideoType, m_nLastAudioType, m_bKeySet};
    m_pfnEncrypt(m_pOwner ? m_pOwner->GetPlayer() : nullptr, &info, m_pEncryptUser, 0);
}

void CMPEG2Splitter::DecryptH264(uint8_t* data, uint32_t length, int rounds)
{
    if (length < 4)
        return;
    uint8_t schedule[11 * 16];
    AES_KeyExpansion(m_byKey, schedule, rounds);
    uint32_t pos = 0;
    while (pos + 4 <= length) {
        uint32_t start = pos + 4;
        uint32_t end = length;
        for (uint32_t i = start; i + 4 <= length; ++i) {
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) {
                end = i;
                break;
            }
        }
        uint8_t* unit = data + start;
        uint32_t n = end - start;
        if (rounds == 3) {
            AES_DecryptData(unit, n < 16 ? n : 16, schedule, rounds);
            uint32_t type = n > 0 ? unit[0] & 0x1F : 0;
            if (type != 5 && type != 1 && n > 16)
                DecryptRange(unit + 16, n - 16, schedule, rounds);
        } else {
            DecryptRange(unit, n, schedule, rounds);
        }
        pos = end;
    }
    std::memset(schedule, 0, sizeof(schedule));
}

// The 64-byte sample of a picture for the watermark check; false when the
// frame has no place to sample (a motion JPEG frame is then dropped).
bool CMPEG2Splitter::SampleWatermark(uint32_t codec, const uint8_t* f, uint32_t len)
{
    int64_t at = -1;
    if (codec == 0x100) {
        for (uint32_t i = BLOCK_HEADER_SIZE; i + 5 <= len; ++i) {
            if (f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 0 && f[i + 3] == 1) {
                uint32_t t = f[i + 4] & 0x1F;
                if (t == 5 || t == 1) {
                    at = i + 4;
                    break;
                }
            }
        }
    } else if (codec == 4) {
        for (uint32_t i = BLOCK_HEADER_SIZE; i + 4 <= len; ++i) {
            if (f[i] == 0xFF && f[i + 1] == 0xDA) {
                at = (int64_t)i + 2 + BE16(f + i + 2);
                break;
            }
        }
        if (at < 0 || at > (int64_t)len)
            return false;
    } else {
        return true;
    }
    if (at < 0)
        return true;
    uint8_t* s = m_stCheck.pSample;
    uint32_t rest = len - (uint32_t)at;
    if (rest < 32) {
        std::memset(s, 0, WATERMARK_SAMPLE_BYTES);
        std::memcpy(s, f + at, rest);
        std::memcpy(s + 32, f + at, rest);
    } else {
        std::memcpy(s, f + at, 32);
        std::memcpy(s + 32, f + len - 32, 32);
    }
    m_stCheck.nSampleTime = m_nCurPts;
    return true;
}

void CMPEG2Splitter::StampVideo(const FRAME_PROBE_INFO& probe)
{
    VIDEO_PARA& vp = m_stVideoPara.stVideoPara;
    uint32_t pts = m_nCurPts / 45;
    if (m_nVideoTimeBase < 0) {
        m_nVideoTimeBase = pts;
        if (!m_bFrameNumberSet)
            m_nRunningFrame = 0;
    }
    m_bFrameNumberSet = 0;
    bool key = probe.wFrameType == FRAME_TYPE_KEY;
    if (m_bDescriptors) {
        const PSDMX_STREAM_DESC& sd = m_stStreamDesc;
        if (m_nFirstFrameNum < 0)
            m_nFirstFrameNum = sd.nFirst;
        uint32_t w = sd.nWidth ? sd.nWidth : probe.wWidth;
        uint32_t h = sd.nHeight ? sd.nHeight : probe.wHeight;
        // A frame whose size is unknown keeps the last known size.
        if (w && h) {
            vp.nWidth = (int32_t)w;
            vp.nHeight = (int32_t)h;
        }
        vp.fFrameRate = sd.fFrameRate;
        vp.nFrameNum = sd.nFirst - (uint32_t)m_nFirstFrameNum;
        vp.nFrameCounter = sd.nFirst;
        m_stVideoPara.nBCount = (int32_t)sd.nBCount;
        m_stVideoPara.nInterlace = (int32_t)sd.nInterlace;
        vp.nFlags = sd.nFlags;
        std::memcpy(m_stVideoPara.dwDescriptor, sd.dwValues, sizeof(m_stVideoPara.dwDescriptor));
        if (key) {
            const PSDMX_PROGRAM_DESC& pd = m_stProgDesc;
            vp.stAbsTime = QD_SYSTEM_TIME{(uint16_t)pd.nYear,   (uint16_t)pd.nMonth,  0,
                                          (uint16_t)pd.nDay,    (uint16_t)pd.nHour,   (uint16_t)pd.nMinute,
                                          (uint16_t)pd.nSecond, (uint16_t)pd.nMillisecond};
        }
    } else {
        if (key && probe.wWidth && probe.wHeight) {
            vp.nWidth = probe.wWidth;
            vp.nHeight = probe.wHeight;
            m_stVideoPara.nInterlace = probe.wInterlaced;
        }
        // Nothing numbers the frames or announces B pictures: a running
        // count, and the decoder puts the pictures in display order.
        vp.nFrameNum = m_nRunningFrame;
        vp.nFlags |= VIDEO_FLAG_DECODING_ORDER;
        m_stVideoPara.nBCount = 0;
    }
    ++m_nRunningFrame;
    if (!(vp.fFrameRate >= 1.0f / 16))
        vp.fFrameRate = 25.0f;
    vp.nFrameType = probe.wFrameType;
    vp.nTimeStamp = (uint32_t)(pts - m_nVideoTimeBase);
    m_stVideoPara.nFramePeriod = (int32_t)(1000.0f / vp.fFrameRate);
}

uint32_t CMPEG2Splitter::FinishVideo(uint32_t codec)
{
    m_bVideoFinished = 1;
    if (m_nSkipFlags & SKIP_VIDEO) {
        DropFrames();
        return QD_OK;
    }
    ReportEncryptType(true);
    if (m_bAuFrame)
        TimeAccessUnit();
    uint8_t* f = FrameStart();
    uint32_t len = m_nGathered;
    if (m_nEncryptType != 0 && m_bKeySet) {
        if (codec == 0x100 && len > BLOCK_HEADER_SIZE) {
            DecryptH264(f + BLOCK_HEADER_SIZE, len - BLOCK_HEADER_SIZE, m_nEncryptType == 2 ? 10 : 3);
        } else if (codec == 1 && len > BLOCK_HEADER_SIZE) {
            uint8_t schedule[4 * 16];
            AES_KeyExpansion(m_byKey, schedule, 3);
            AES_DecryptData(f + BLOCK_HEADER_SIZE, len - BLOCK_HEADER_SIZE, schedule, 3);
            std::memset(schedule, 0, sizeof(schedule));
        }
    }
    if (m_pfnWatermark && m_stCheck.pSample && m_bDescriptors && !SampleWatermark(codec, f, len)) {
        DropFrames();
        return QD_OK;
    }
    FRAME_PROBE_INFO probe{};
    uint32_t r = codec == 1 ? ProbeFrameInfo(codec, f, len, &probe)
                            : len > BLOCK_HEADER_SIZE
                                  ? ProbeFrameInfo(codec, f + BLOCK_HEADER_SIZE, len - BLOCK_HEADER_SIZE, &probe)
                                  : QD_ERR_PARAM;
    if (r != QD_OK) {
        DropFrames();
        return r;
    }
    if (codec == 1 && (ReadLE32(f + 8) & BLOCK_FLAG_INTERLACED))
        m_stStreamDesc.nInterlace = 1;
    if (probe.wFrameType == FRAME_TYPE_KEY)
        m_bKeyFrameSeen = 1;
    if (!m_bKeyFrameSeen) {
        DropFrames();
        return QD_OK;
    }
    StampVideo(probe);
    VIDEO_PARA& vp = m_stVideoPara.stVideoPara;
    if (codec == 1) {
        BLOCK_HEADER h;
        ReadBlockHeader(f, &h);
        if (h.wBlockType < 0x1003 || h.wBlockType > 0x1005 || h.dwLength > len - BLOCK_HEADER_SIZE) {
            DropFrames();
            return QD_ERR_NOT_SUPPORTED;
        }
    } else {
        WriteBlockHeader(MakeBlockHeader(vp.nFrameType, codec, len - BLOCK_HEADER_SIZE), f);
    }
    // B-frame folding: a P frame waits for the B frames the stream announces.
    uint32_t bcount = (uint32_t)m_stVideoPara.nBCount;
    if (vp.nFrameType == FRAME_TYPE_P && bcount != 0) {
        if (m_nHeldCount) {
            std::memmove(m_pFrameBuf, f, len);
            m_nHeldLen = 0;
            m_nHeldCount = 0;
        }
        ++m_nHeldCount;
        m_nHeldLen += len;
        return QD_OK;
    }
    if (vp.nFrameType == FRAME_TYPE_B) {
        ++m_nHeldCount;
        if (m_nHeldCount < bcount + 1) {
            m_nHeldLen += len;
            return QD_OK;
        }
        if (m_nHeldCount == 2) {
            vp.nFrameType = FRAME_TYPE_P_B1;
        } else if (m_nHeldCount == 3) {
            vp.nFrameType = FRAME_TYPE_P_B2;
            vp.nTimeStamp -= (uint32_t)m_stVideoPara.nFramePeriod;
        }
        m_nHeldCount = 0;
    } else if (vp.nFrameType == FRAME_TYPE_KEY && m_nHeldCount) {
        std::memmove(m_pFrameBuf, f, len);
        m_nHeldLen = 0;
        m_nHeldCount = 0;
    }
    if (m_bDescriptors && vp.nFrameType != FRAME_TYPE_KEY && vp.nTimeStamp > m_nPrevVideoTime)
        AdvanceTime(&vp.stAbsTime, vp.nTimeStamp - m_nPrevVideoTime);
    m_nPrevVideoTime = vp.nTimeStamp;
    m_pReady = m_pFrameBuf;
    m_dwGroupLen = m_nHeldLen + len;
    m_nHeldLen = 0;
    m_nHeldCount = 0;
    m_stVideoPara.nBCount = vp.nFrameType == FRAME_TYPE_P_B1 ? 1 : vp.nFrameType == FRAME_TYPE_P_B2 ? 2 : 0;
    m_bFrameReady = 1;
    if (m_bSplitMode) {
        m_pOutData = m_pFrameBuf;
        m_nOutLength = m_dwGroupLen;
        m_pOutPara = &m_stVideoPara;
        m_pReady = nullptr;
        m_dwGroupLen = 0;
    }
    return QD_OK;
}

// ---------------------------------------------------------------------------
// Audio and private data

uint32_t CMPEG2Splitter::FinishAudio(uint32_t codec)
{
    m_bAudioFinished = 1;
    m_bAudioSplit = 0;
    m_pAudioRest = nullptr;
    m_nAudioRest = 0;
    if (!m_bKeyFrameSeen)
        return QD_OK;
    uint32_t pts = m_nCurPts / 45;
    if (m_nAudioTimeBase < 0)
        m_nAudioTimeBase = pts;
    if (m_nSkipFlags & SKIP_AUDIO)
        return QD_OK;
    m_stAudioPara.nTimeStamp = (uint32_t)(pts - m_nAudioTimeBase);
    ReportEncryptType(false);
    uint8_t* f = FrameStart();
    uint32_t len = m_nGathered;
    if (m_nEncryptType != 0 && m_bKeySet) {
        uint32_t skip = codec == 0x2001 ? 7 : 0;
        if (len > skip) {
            int rounds = m_nEncryptType == 2 ? 10 : 3;
            uint8_t schedule[11 * 16];
            AES_KeyExpansion(m_byKey, schedule, rounds);
            AES_DecryptData(f + skip, len - skip, schedule, rounds);
            std::memset(schedule, 0, sizeof(schedule));
        }
    }
    SoundParameters(codec, f, len);
    m_stAudioPara.nDuration = 40;
    if (!m_bSplitMode) {
        m_pReady = f;
        m_dwGroupLen = len;
        // Several frames only when their own headers tile the PES exactly;
        // anything else leaves whole, as before.
        uint32_t first = AudioFrameBytes(codec, f, len, nullptr, nullptr);
        uint32_t at = first;
        while (first > 0 && at < len) {
            uint32_t n = AudioFrameBytes(codec, f + at, len - at, nullptr, nullptr);
            if (n == 0)
                break;
            at += n;
        }
        if (first > 0 && first < len && at == len) {
            m_dwGroupLen = first;
            m_bAudioSplit = 1;
            m_pAudioRest = f + first;
            m_nAudioRest = len - first;
            m_nAudioPesTime = m_stAudioPara.nTimeStamp;
            m_nAudioElapsedUs = 0;
        }
    }
    return QD_OK;
}

// The next frame of a PES of several becomes the ready one, stamped with the
// PES's time and the duration of the frames before it; false when none is left.
bool CMPEG2Splitter::NextAudioFrame()
{
    if (m_nAudioRest == 0 || !m_pReady)
        return false;
    uint32_t codec = CodecOfStreamType(m_nCurType);
    uint32_t samples = 0, rate = 0;
    AudioFrameBytes(codec, m_pReady, m_dwGroupLen, &samples, &rate);
    uint32_t n = AudioFrameBytes(codec, m_pAudioRest, m_nAudioRest, nullptr, nullptr);
    if (n == 0 || rate == 0) {
        m_pAudioRest = nullptr;
        m_nAudioRest = 0;
        return false;
    }
    // Microseconds, so that the times do not drift by the rounding.
    m_nAudioElapsedUs += (uint64_t)samples * 1000000u / rate;
    m_pReady = m_pAudioRest;
    m_dwGroupLen = n;
    m_pAudioRest += n;
    m_nAudioRest -= n;
    if (m_nAudioRest == 0)
        m_pAudioRest = nullptr;
    m_stAudioPara.nTimeStamp = m_nAudioPesTime + (uint32_t)(m_nAudioElapsedUs / 1000);
    return true;
}

// The maker's audio descriptor (it always names one or two channels) gives
// the sound parameters; without it the media header's, when they say what
// the audio adapter needs, else the frame's own header (read after
// decryption), else the header's as they are.
void CMPEG2Splitter::SoundParameters(uint32_t codec, const uint8_t* frame, uint32_t length)
{
    AUDIO_PARA& a = m_stAudioPara;
    if (m_bDescriptors && m_stStreamDesc.nFirst != 0) {
        a.nChannels = (int32_t)m_stStreamDesc.nFirst;
        a.nBitsPerSample = (int32_t)m_stStreamDesc.nWidth;
        a.nSampleRate = (int32_t)m_stStreamDesc.nHeight;
        a.nBitRate = (int32_t)m_stStreamDesc.nInterlace;
        return;
    }
    const AUDIO_PARA& h = m_stHeaderAudio;
    if (h.nChannels != 0 && h.nSampleRate != 0 && h.nBitRate != 0) {
        a.nChannels = h.nChannels;
        a.nBitsPerSample = h.nBitsPerSample;
        a.nSampleRate = h.nSampleRate;
        a.nBitRate = h.nBitRate;
        return;
    }
    AUDIO_PARA own{};
    bool read = codec == 0x2000 ? ReadMpegAudioHeader(frame, length, &own)
                                : codec == 0x2001 ? ReadAdtsHeader(frame, length, &own) : false;
    const AUDIO_PARA& from = read ? own : h;
    a.nChannels = from.nChannels;
    a.nBitsPerSample = from.nBitsPerSample;
    a.nSampleRate = from.nSampleRate;
    a.nBitRate = from.nBitRate;
}

// Only the first bytes a splitter gets can be the media header.
void CMPEG2Splitter::TakeMediaHeader(const uint8_t* data, uint32_t length)
{
    if (m_bHeaderLooked)
        return;
    m_bHeaderLooked = 1;
    if (length < MEDIA_HEADER_SIZE || ReadLE32(data) != MEDIA_TAG_ZQWB)
        return;
    m_stHeaderAudio.nChannels = data[14];
    m_stHeaderAudio.nBitsPerSample = data[15];
    m_stHeaderAudio.nSampleRate = (int32_t)ReadLE32(data + 16);
    m_stHeaderAudio.nBitRate = (int32_t)ReadLE32(data + 20);
}

uint32_t CMPEG2Splitter::FinishPrivate()
{
    if ((m_nSkipFlags & SKIP_PRIVATE) || (!m_bKeyFrameSeen && !m_bSplitMode))
        return QD_OK;
    m_bPrivateFinished = 1;
    uint8_t* f = FrameStart();
    uint32_t len = m_nGathered;
    if (len < 4 || BE16(f + 2) != (len - 4) / 4) {
        m_bPrivateFinished = 0;
        return QD_OK;
    }
    uint32_t kind = BE16(f);
    uint32_t sub = BE16(f + 4);
    // A frame shorter than the head of its kind carries nothing to read.
    uint32_t head = kind == PRIV_MOTION_GRID ? 4u : kind == PRIV_WATERMARK ? (uint32_t)PRIV_WATERMARK_HEAD : (uint32_t)PRIV_HEAD;
    if (len < head) {
        m_bPrivateFinished = 0;
        return QD_ERR_PARAM;
    }
    int64_t base = m_nVideoTimeBase < 0 ? 0 : m_nVideoTimeBase;
    int64_t time = (int64_t)(m_nCurPts / 45) - base;
    if (m_nCurType == 0xBF) {
        int64_t prev = m_nPrevVideoTime;
        if (time < prev || time < 0 || (time - prev >= 1 && time - prev <= 33))
            time = prev;
    }
    uint32_t t = (uint32_t)time;
    const uint8_t* data = f;
    uint32_t dataLen = len;
    switch (kind) {
    case PRIV_WATERMARK: {
        if (!m_pfnWatermark || !m_stCheck.pSample) {
            m_bPrivateFinished = 0;
            return QD_OK;
        }
        int64_t sampleTime = (int64_t)(m_stCheck.nSampleTime / 45) - base;
        if (m_stCheck.nSampleTime == kNoTime || (uint32_t)sampleTime != t) {
            m_bPrivateFinished = 0;
            return QD_ERR_PARAM;
        }
        m_stPrivatePara = PRIVATE_PARA{2, (int32_t)sub, 0, t};
        if (sub == 1 || sub == 2) {
            uint32_t wmLen = (f[14] & 0x0F) * 16u + f[15];
            if (wmLen > len - PRIV_WATERMARK_HEAD) {
                m_bPrivateFinished = 0;
                return QD_ERR_PARAM;
            }
            m_stCheck.pData = f + PRIV_WATERMARK_HEAD;
            m_stCheck.nLength = wmLen;
            if (WatermarkDecrypt(&m_stCheck, sub == 1 ? 3 : 10)) {
                if (!IsWatermarkOutputValid(m_stCheck)) {
                    m_bPrivateFinished = 0;
                    return QD_ERR_PARAM;
                }
                data = m_stCheck.pOutput + 6;
                dataLen = m_stCheck.nOutputLength - 6;
            }
        }
        break;
    }
    case 3:
    case 4:
    case 5:
        m_stPrivatePara = PRIVATE_PARA{(int32_t)kind, (int32_t)sub, (int32_t)(((uint32_t)BE16(f + 7) << 16) | BE16(f + 10)), t};
        data = f + PRIV_HEAD;
        dataLen = len - PRIV_HEAD;
        break;
    case PRIV_OEM_TEXT: {
        m_stPrivatePara.nKind = PRIV_OEM_TEXT;
        m_stPrivatePara.nValue = -1;
        m_stPrivatePara.nTimeStamp = t;
        if (sub <= 2)
            m_stPrivatePara.nSubType = (int32_t)sub;
        if (sub == 1 || sub == 2) {
            int rounds = sub == 1 ? 10 : 3;
            uint8_t schedule[11 * 16];
            AES_KeyExpansion(reinterpret_cast<const uint8_t*>(OEM_TEXT_KEY), schedule, rounds);
            AES_DecryptData(f + PRIV_HEAD, len - PRIV_HEAD, schedule, rounds);
        }
        data = f + PRIV_HEAD;
        dataLen = len - PRIV_HEAD;
        break;
    }
    case PRIV_MOTION_GRID:
        m_stPrivatePara = PRIVATE_PARA{8, 0, 0, t};
        data = f + 4;
        dataLen = len - 4;
        break;
    default:
        m_bPrivateFinished = 0;
        return QD_ERR_NOT_SUPPORTED;
    }
    if (m_bSplitMode) {
        m_pOutData = const_cast<uint8_t*>(data);
        m_nOutLength = dataLen;
        m_pOutPara = &m_stPrivatePara;
    } else {
        m_pReady = data;
        m_dwGroupLen = dataLen;
    }
    return QD_OK;
}

// ---------------------------------------------------------------------------
// The slots

uint32_t CMPEG2Splitter::InputData(const uint8_t* data, uint32_t length, uint32_t* left)
{
    if (!data || !left)
        return QD_ERR_PARAM;
    if (length == 0) {
        *left = 0;
        return QD_ERR_NEED_DATA;
    }
    uint32_t r = CreateParser();
    if (r != QD_OK)
        return r;
    TakeMediaHeader(data, length);
    if (m_bSplitMode) {
        m_bSplitMode = 0;
        DropGathered();
    }
    if (m_bAudioFinished && m_bAudioSplit) {
        // Still handing out the frames of an audio PES: nothing of the new
        // bytes is used yet.
        *left = length;
        return QD_OK;
    }
    if (m_bFrameReady || m_bAudioFinished || m_bPrivateFinished) {
        m_pReady = nullptr;
        m_dwGroupLen = 0;
    }
    return RunParser(data, length, left);
}

uint32_t CMPEG2Splitter::SplitFrame(SPLIT_INPUT* in, SPLIT_OUTPUT* out)
{
    if (!in || !in->pData || !in->pConsumed || !out)
        return QD_ERR_PARAM;
    uint32_t r = CreateParser();
    if (r != QD_OK)
        return r;
    if (!m_bSplitMode) {
        m_bSplitMode = 1;
        DropGathered();
    }
    m_pReady = nullptr;
    m_dwGroupLen = 0;
    m_pOutData = nullptr;
    m_nOutLength = 0;
    m_pOutPara = nullptr;
    uint32_t left = 0;
    if (in->nLength == 0 && IsTransportStream()) {
        // No more input: every frame gathered is complete; the oldest that
        // hands out a picture (audio does not leave here).
        r = QD_ERR_NEED_DATA;
        while (!m_pOutData && !m_tsGather.Empty()) {
            m_bFrameReady = m_bVideoFinished = m_bAudioFinished = m_bPrivateFinished = 0;
            r = FinishTsFrame(true);
        }
    } else if (in->nLength == 0 && (m_nGathered || RestoreAside())) {
        // No more input: the frame gathered so far is complete (then a
        // picture set aside behind it).
        m_bFrameReady = m_bVideoFinished = m_bAudioFinished = m_bPrivateFinished = 0;
        r = FinishFrame();
    } else {
        r = in->nLength ? RunParser(in->pData, in->nLength, &left) : QD_ERR_NEED_DATA;
    }
    // A frame handed out stays where it is until the next call, so the unit
    // that ended it is parsed again then.
    *in->pConsumed = in->nLength - left;
    out->pData = m_pOutData;
    out->nLength = m_nOutLength;
    out->pPara = m_pOutPara;
    return r;
}

uint32_t CMPEG2Splitter::SetFlag(uint32_t type, uint32_t on)
{
    return ApplySplitFlag(m_nSkipFlags, type, on, {SKIP_VIDEO, SKIP_AUDIO, SKIP_PRIVATE, SKIP_RESYNC}, false);
}

uint32_t CMPEG2Splitter::Reset()
{
    std::memset(&m_stCursor, 0, sizeof(m_stCursor));
    DropGathered();
    m_bKeyFrameSeen = 0;
    return QD_OK;
}

uint32_t CMPEG2Splitter::SetDecryptKey(uint32_t type, uint32_t bits, const uint8_t* key)
{
    return StoreDecryptKey(type, bits, key, m_byKey, m_bKeySet);
}

uint32_t CMPEG2Splitter::Release()
{
    SetPreRecord(0, nullptr);
    FreeParser();
    DropGathered();
    m_nEncryptType = 0;
    m_nVideoOut = m_nAudioOut = m_nPrivateOut = -1;
    m_nVideoCodec = m_nAudioCodec = m_nPrivateCodec = 0;
    m_nVideoTimeBase = m_nAudioTimeBase = -1;
    m_nFirstFrameNum = -1;
    m_bFrameNumberSet = 0;
    m_nPrevVideoTime = 0;
    m_bDeferred = m_bVideoFinished = m_bAudioFinished = m_bPrivateFinished = 0;
    m_bFrameReady = m_bSplitMode = m_bFinishing = 0;
    m_bKeyFrameSeen = m_bDescriptors = 0;
    m_nSkipFlags = SKIP_RESYNC;
    m_nReportMode = m_nLastVideoType = m_nLastAudioType = 0;
    m_bKeySet = 0;
    std::memset(m_byKey, 0, sizeof(m_byKey));
    m_pOutData = nullptr;
    m_nOutLength = 0;
    m_pOutPara = nullptr;
    m_nCurType = 0;
    m_nCurPts = 0;
    std::memset(&m_stProgDesc, 0, sizeof(m_stProgDesc));
    std::memset(&m_stStreamDesc, 0, sizeof(m_stStreamDesc));
    std::memset(&m_stParam, 0, sizeof(m_stParam));
    std::memset(&m_stCursor, 0, sizeof(m_stCursor));
    std::memset(&m_stVideoPara, 0, sizeof(m_stVideoPara));
    std::memset(&m_stAudioPara, 0, sizeof(m_stAudioPara));
    std::memset(&m_stPrivatePara, 0, sizeof(m_stPrivatePara));
    m_bHeaderLooked = 0;
    std::memset(&m_stHeaderAudio, 0, sizeof(m_stHeaderAudio));
    SetPreRecord(0, nullptr);
    return QD_OK;
}

uint32_t CMPEG2Splitter::RestartTimeBase()
{
    m_nVideoTimeBase = -1;
    m_nFirstFrameNum = -1;
    return QD_OK;
}

uint32_t CMPEG2Splitter::SetNextFrameNumber(uint32_t number)
{
    if (m_bDescriptors)
        return QD_ERR_NOT_SUPPORTED;
    m_nRunningFrame = number;
    m_bFrameNumberSet = 1;
    return QD_OK;
}

uint32_t CMPEG2Splitter::RegisterWatermarkCB(QD_CALLBACK cb, void* user)
{
    m_pfnWatermark = cb;
    m_pWatermarkUser = user;
    InitWatermarkKey(&m_stCheck);
    if (!m_stCheck.pOutput) {
        m_stCheck.pOutput = new (std::nothrow) uint8_t[WATERMARK_OUTPUT_BYTES]();
        if (!m_stCheck.pOutput)
            return QD_ERR_NO_MEMORY;
    }
    if (!m_stCheck.pSample) {
        m_stCheck.pSample = new (std::nothrow) uint8_t[WATERMARK_SAMPLE_BYTES]();
        if (!m_stCheck.pSample)
            return QD_ERR_NO_MEMORY;
        m_stCheck.nSampleTime = kNoTime;
    }
    return QD_OK;
}

uint32_t CMPEG2Splitter::RegisterEncryptTypeCB(uint32_t mode, QD_ENCRYPT_TYPE_CB cb, void* user)
{
    m_nReportMode = mode;
    m_pfnEncrypt = cb;
    m_pEncryptUser = user;
    return QD_OK;
}

uint32_t CMPEG2Splitter::FlushFrame()
{
    if (m_bAudioFinished && m_bAudioSplit) {
        uint32_t r = ProcessStream();
        if (r != QD_OK || !IsTransportStream())
            return r;
    }
    if (IsTransportStream()) {
        // Every stream's last frame; one that fails to finish is dropped
        // and the others still leave. A full answer stops until the next call.
        while (!m_tsGather.Empty()) {
            m_bFrameReady = m_bVideoFinished = m_bAudioFinished = m_bPrivateFinished = 0;
            m_pReady = nullptr;
            m_dwGroupLen = 0;
            if (FinishTsFrame(true) != QD_OK)
                continue;
            uint32_t r = ProcessStream();
            if (r != QD_OK)
                return r;
        }
        return QD_OK;
    }
    if (!m_pParser)
        return QD_OK;
    // The frame gathered, then a picture set aside behind it.
    for (int k = 0; k < 2; ++k) {
        if (m_nGathered == 0 && !RestoreAside())
            return QD_OK;
        m_bFrameReady = m_bVideoFinished = m_bAudioFinished = m_bPrivateFinished = 0;
        m_pReady = nullptr;
        m_dwGroupLen = 0;
        // A frame refused downstream is dropped; the picture behind it still leaves.
        uint32_t r = FinishFrame();
        if (r == QD_OK)
            r = ProcessStream();
        if (r == QD_ERR_VIDEO_FULL || r == QD_ERR_AUDIO_FULL || r == QD_ERR_PRIVATE_FULL)
            return r;
    }
    return QD_OK;
}

uint32_t CMPEG2Splitter::EnsureOutput(int32_t* index, uint32_t* codecOut, uint32_t pin, uint32_t codec)
{
    if (*index >= 0 && *codecOut == codec)
        return QD_OK;
    if (!m_pOwner)
        return QD_ERR_NO_OBJECT;
    uint16_t type = (uint16_t)codec;
    uint32_t r = m_pOwner->CreateOutput(pin, &type);
    if (r != QD_OK)
        return r;
    *index = (int32_t)pin;
    *codecOut = codec;
    return QD_OK;
}

uint32_t CMPEG2Splitter::ProcessStream()
{
    uint32_t r = QD_OK;
    if (m_bFrameReady) {
        if (!(m_nSkipFlags & SKIP_VIDEO) && m_bKeyFrameSeen && m_pReady && m_dwGroupLen) {
            r = EnsureOutput(&m_nVideoOut, &m_nVideoCodec, 0, CodecOfStreamType(m_nCurType));
            if (r != QD_OK)
                return r;
            r = m_pOwner->OutputData(0, m_pReady, m_dwGroupLen, &m_stVideoPara);
        }
        m_bFrameReady = 0;
    } else if (m_bAudioFinished) {
        if (!(m_nSkipFlags & SKIP_AUDIO) && m_bKeyFrameSeen && m_pReady && m_dwGroupLen) {
            r = EnsureOutput(&m_nAudioOut, &m_nAudioCodec, 1, CodecOfStreamType(m_nCurType));
            if (r != QD_OK)
                return r;
            for (;;) {
                uint32_t one = m_pOwner->OutputData(1, m_pReady, m_dwGroupLen, &m_stAudioPara);
                // A full answer is the one the player must see: the frame
                // that met it counts as sent, and the rest follow.
                if (r == QD_OK || one == QD_ERR_AUDIO_FULL)
                    r = one;
                if (!NextAudioFrame())
                    break;
                if (one == QD_ERR_AUDIO_FULL)
                    return one;
            }
        }
        m_bAudioFinished = 0;
        m_bAudioSplit = 0;
        m_pAudioRest = nullptr;
        m_nAudioRest = 0;
    } else if (m_bPrivateFinished) {
        if (!(m_nSkipFlags & SKIP_PRIVATE) && m_pReady && m_dwGroupLen) {
            r = EnsureOutput(&m_nPrivateOut, &m_nPrivateCodec, 2, CODEC_PRIVATE_DATA);
            if (r != QD_OK)
                return r;
            r = m_pOwner->OutputData(2, m_pReady, m_dwGroupLen, &m_stPrivatePara);
        }
        m_bPrivateFinished = 0;
    } else {
        return QD_OK;
    }
    m_pReady = nullptr;
    m_dwGroupLen = 0;
    return r;
}

uint32_t CMPEG2Splitter::QueueFrame(const void* para, const uint8_t* data, uint32_t length, int32_t nodeType,
                                    uint32_t codec)
{
    DATA_NODE* node = m_pQueue->GetWriteNode();
    if (!node)
        return QD_ERR_QUEUE_FULL;
    SPLITTER_TAIL_STATE tail{codec, codec, m_nSkipFlags, m_bKeyFrameSeen};
    uint32_t r = FillupDataNode(node, para, data, length, nodeType, tail);
    if (r != QD_OK)
        return r;
    m_pQueue->CommitWrite();
    if (m_pPreRecord && m_pPreRecord->IsOn()) {
        m_pPreRecord->SetTimeBases(m_nVideoTimeBase < 0 ? 0 : (uint32_t)m_nVideoTimeBase,
                                   m_nAudioTimeBase < 0 ? 0 : (uint32_t)m_nAudioTimeBase);
        // Video goes without its block header, except codec 1 which has its own.
        uint32_t skip = nodeType == FRAME_NORMAL_VIDEO && codec != 1 ? (uint32_t)BLOCK_HEADER_SIZE : 0u;
        if (length > skip)
            m_pPreRecord->Feed(para, data + skip, length - skip, nodeType, codec);
    }
    return QD_OK;
}

uint32_t CMPEG2Splitter::Split()
{
    if (!m_pQueue) {
        CDataNodeList* q = new (std::nothrow) CDataNodeList(SPLITTER_QUEUE_NODES, SPLITTER_NODE_SIZE, 0);
        if (!q)
            return QD_ERR_NO_MEMORY;
        if (q->Create() != QD_OK) {
            delete q;
            return QD_ERR_NO_MEMORY;
        }
        m_pQueue = q;
    }
    if (!m_pQueue->GetWriteNode())
        return QD_ERR_QUEUE_FULL;
    uint32_t codec = CodecOfStreamType(m_nCurType);
    uint32_t r = QD_OK;
    if (m_bFrameReady) {
        if (!(m_nSkipFlags & SKIP_VIDEO) && m_pReady && m_dwGroupLen)
            r = QueueFrame(&m_stVideoPara, m_pReady, m_dwGroupLen, FRAME_NORMAL_VIDEO, codec);
        if (r != QD_OK)
            return r;
        m_bFrameReady = 0;
    } else if (m_bAudioFinished) {
        if (!(m_nSkipFlags & SKIP_AUDIO) && m_pReady && m_dwGroupLen) {
            for (;;) {
                r = QueueFrame(&m_stAudioPara, m_pReady, m_dwGroupLen, FRAME_AUDIO, codec);
                if (r != QD_OK)
                    return r;
                if (!NextAudioFrame())
                    break;
                // The rest stays ready for the next call.
                if (!m_pQueue->GetWriteNode())
                    return QD_ERR_QUEUE_FULL;
            }
        }
        m_bAudioFinished = 0;
        m_bAudioSplit = 0;
        m_pAudioRest = nullptr;
        m_nAudioRest = 0;
    } else if (m_bPrivateFinished) {
        if (!(m_nSkipFlags & SKIP_PRIVATE) && m_pReady && m_dwGroupLen)
            r = QueueFrame(&m_stPrivatePara, m_pReady, m_dwGroupLen, FRAME_PRIVATE, CODEC_PRIVATE_DATA);
        if (r != QD_OK)
            return r;
        m_bPrivateFinished = 0;
    } else {
        return QD_OK;
    }
    m_pReady = nullptr;
    m_dwGroupLen = 0;
    return QD_OK;
}

uint32_t CMPEG2Splitter::OutputFrame()
{
    QUEUED_FRAME f;
    DATA_NODE* node = NextQueuedFrame(m_pQueue, {SKIP_VIDEO, SKIP_AUDIO, SKIP_PRIVATE, SKIP_RESYNC}, &f);
    if (!node)
        return QD_ERR_NEED_DATA;
    int32_t* const index[3] = {&m_nVideoOut, &m_nAudioOut, &m_nPrivateOut};
    uint32_t* const codecOut[3] = {&m_nVideoCodec, &m_nAudioCodec, &m_nPrivateCodec};
    uint32_t r = QD_OK;
    if (f.bSend) {
        r = EnsureOutput(index[f.nPin], codecOut[f.nPin], f.nPin, f.nCodec);
        if (r == QD_OK)
            r = m_pOwner->OutputData(f.nPin, node->pData, node->nDataLen, node->pParam);
    }
    m_pQueue->CommitRead();
    return r;
}

uint32_t CMPEG2Splitter::GetDataNodeCount(int32_t* filled, int32_t* free)
{
    return CDataNodeList::ReportCounts(m_pQueue, filled, free);
}

uint32_t CMPEG2Splitter::SetPreRecord(uint32_t on, const STREAM_INFO* info)
{
    return CPreRecord::Switch(m_pPreRecord, CPreRecord::FLAVOUR_PSTS, m_pOwner ? m_pOwner->GetPlayer() : nullptr, on, info);
}

uint32_t CMPEG2Splitter::RegisterPreRecordCB(QD_CALLBACK cb, void* user, uint32_t keyFrameTime)
{
    return CPreRecord::Register(m_pPreRecord, cb, user, keyFrameTime);
}
