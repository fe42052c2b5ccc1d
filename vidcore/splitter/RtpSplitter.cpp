#include "splitter/RtpSplitter.h"

#include <cstring>
#include <new>

#include "decoder/DataNodeList.h"
#include "decoder/StreamDecrypt.h"
#include "graph/ErrorCodes.h"
#include "graph/Splitter.h"
#include "source/FrameProbe.h"
#include "source/MediaHeader.h"
#include "splitter/AudioFrameHeader.h"
#include "splitter/BlockHeader.h"
#include "splitter/PreRecord.h"
#include "splitter/QueuedFrame.h"
#include "splitter/ByteOrder.h"
#include "splitter/DecryptKeySlot.h"
#include "splitter/FillupDataNode.h"
#include "splitter/RtpHeaderParams.h"
#include "splitter/SplitFlags.h"
#include "splitter/StreamKeys.h"

namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};
enum : uint32_t { ADTS_BYTES = 7, PRIVATE_HEAD = 8, WATERMARK_HEAD = 12, WATERMARK_RESULT_HEAD = 6 };

inline uint16_t BE16(const uint8_t* p) { return (uint16_t)((p[0] << 8) | p[1]); }

bool IsLeap(uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

uint32_t DaysIn(uint32_t month, uint32_t year)
{
    switch (month) {
    case 2: return IsLeap(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    default: return 31;
    }
}

int RoundsOf(uint32_t encryptType) { return encryptType == 2 ? 10 : 3; }

void Decrypt(uint8_t* data, uint32_t length, const uint8_t* key, int rounds)
{
    uint8_t schedule[11 * 16] = {};
    AES_KeyExpansion(key, schedule, rounds);
    AES_DecryptData(data, length, schedule, rounds);
    std::memset(schedule, 0, sizeof(schedule));
}

} // namespace

CRTPSplitter::CRTPSplitter(CSplitter* owner, uint32_t index, uint32_t third)
    : m_pOwner(owner), m_nIndex(index), m_nThird(third)
{
    Release();
}

CRTPSplitter::~CRTPSplitter()
{
    Release();
    for (GATHER& g : m_Gather)
        delete[] g.pFrame;
    delete[] m_pSample;
    delete[] m_pWmOutput;
    if (m_pQueue)
        m_pQueue->Destroy();
    delete m_pQueue;
}

// ---------------------------------------------------------------------------
// Tables

void CRTPSplitter::DescribeCodec(uint32_t codec, uint32_t* name, uint32_t* pt, uint32_t* clock)
{
    struct Row {
        uint32_t codec, name, pt, clock;
    };
    // Audio clocks are each payload's own RTP clock: 90 kHz for MPEG audio,
    // 8 kHz for G.711, G.722 and G.726; AAC runs at its sample rate, which
    // the caller fills in.
    static const Row kRows[] = {
        {0x100, RTP_NAME_H264, 96, 90000},  {1, RTP_NAME_H264, 96, 90000},     {3, RTP_NAME_MP4V, 96, 90000},
        {4, RTP_NAME_JPEG, 26, 90000},      {0x2000, RTP_NAME_MPA, 14, 90000}, {0x2001, RTP_NAME_AAC, 104, 0},
        {0x7110, RTP_NAME_PCMU, 0, 8000},   {0x7111, RTP_NAME_PCMA, 8, 8000},  {0x7221, RTP_NAME_G722, 98, 8000},
        {0x7260, RTP_NAME_G726, 103, 8000}, {0x7261, RTP_NAME_G726, 102, 8000}, {0x7262, RTP_NAME_G726, 102, 8000},
    };
    *name = 0;
    *pt = 96;
    *clock = 90000;
    for (const Row& r : kRows) {
        if (r.codec == codec) {
            *name = r.name;
            *pt = r.pt;
            *clock = r.clock;
            return;
        }
    }
}

uint32_t CRTPSplitter::CodecOfName(uint32_t name, uint32_t audioCodec)
{
    switch (name) {
    case RTP_NAME_H264: return 0x100;
    case RTP_NAME_MP4V: return 3;
    case RTP_NAME_JPEG: return 4;
    case RTP_NAME_MPA: return 0x2000;
    case RTP_NAME_AAC: return 0x2001;
    case RTP_NAME_PCMU: return 0x7110;
    case RTP_NAME_PCMA: return 0x7111;
    case RTP_NAME_G722: return 0x7221;
    case RTP_NAME_G726: return audioCodec == 0x7262 ? 0x7262 : 0x7260;
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8: return CODEC_PRIVATE_DATA;
    default: return 0;
    }
}

CRTPSplitter::Class CRTPSplitter::ClassOfCodec(uint32_t c)
{
    if (c == 3 || c == 4 || c == 0x100)
        return CLASS_VIDEO;
    if (c == 0x2000 || c == 0x2001 || c == 0x3000 || c == 0x7110 || c == 0x7111 || c == 0x7221 || c == 0x7231 ||
        (c >= 0x7260 && c <= 0x7262) || c == 0x7290)
        return CLASS_AUDIO;
    if (c == CODEC_PRIVATE_DATA)
        return CLASS_PRIVATE;
    return CLASS_NONE;
}

uint32_t CRTPSplitter::ClassOfName(uint32_t name)
{
    if (RtpIsVideoName(name))
        return CLASS_VIDEO;
    if (RtpIsAudioName(name))
        return CLASS_AUDIO;
    return CLASS_PRIVATE;
}

uint32_t CRTPSplitter::SamplingIndex(uint32_t rate)
{
    static const uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                      22050, 16000, 12000, 11025, 8000,  7350};
    for (uint32_t i = 0; i < sizeof(kRates) / sizeof(kRates[0]); ++i)
        if (kRates[i] == rate)
            return i;
    return 8;
}

void CRTPSplitter::AdvanceTime(QD_SYSTEM_TIME* t, uint32_t ms)
{
    uint32_t total = t->wMilliseconds + ms;
    t->wMilliseconds = (uint16_t)(total % 1000);
    uint32_t carry = total / 1000;
    while (carry--) {
        if (++t->wSecond < 60)
            continue;
        t->wSecond = 0;
        if (++t->wMinute < 60)
            continue;
        t->wMinute = 0;
        if (++t->wHour < 24)
            continue;
        t->wHour = 0;
        if (t->wMonth < 1 || t->wMonth > 12) {
            ++t->wDay;
            continue;
        }
        if (++t->wDay <= DaysIn(t->wMonth, t->wYear))
            continue;
        t->wDay = 1;
        if (++t->wMonth > 12) {
            t->wMonth = 1;
            ++t->wYear;
        }
    }
}

// ---------------------------------------------------------------------------
// Life

uint32_t CRTPSplitter::Release()
{
    FreeContext();
    for (GATHER& g : m_Gather) {
        g.nLength = g.nName = g.nStamp = g.nEncrypt = 0;
        g.bDesc = 0;
    }
    m_nActive = m_nReadyClass = CLASS_VIDEO;
    m_bFrameReady = m_bDeferred = 0;
    for (int i = 0; i < 3; ++i) {
        m_nOutIndex[i] = -1;
        m_nOutCodec[i] = 0;
    }
    m_bVideoBase = m_bAudioBase = 0;
    m_nVideoBaseStamp = m_nAudioBaseStamp = m_nPrevVideoTime = 0;
    m_bKeyFrameSeen = 0;
    m_nFlags = RESYNC_ON_LOSS;
    m_bHeaderSeen = 0;
    std::memset(m_byKey, 0, sizeof(m_byKey));
    m_bKeySet = 0;
    std::memset(&m_stParam, 0, sizeof(m_stParam));
    std::memset(&m_stCursor, 0, sizeof(m_stCursor));
    std::memset(m_byHeader, 0, sizeof(m_byHeader));
    m_nVideoClock = 90000;
    m_nAudioClock = 8000;
    m_bHasVideoStream = 0;
    m_nFrameCodec = 0;
    std::memset(&m_stVideo, 0, sizeof(m_stVideo));
    std::memset(&m_stAudio, 0, sizeof(m_stAudio));
    std::memset(&m_stPrivate, 0, sizeof(m_stPrivate));
    SetPreRecord(0, nullptr);
    return QD_OK;
}

void CRTPSplitter::FreeContext()
{
    delete[] m_pWork;
    m_pWork = nullptr;
    m_pContext = nullptr;
}

uint32_t CRTPSplitter::CreateContext()
{
    RTP_HEADER_PARAMS given{};
    bool haveGiven = ReadRtpHeaderParams(m_byHeader, &given);
    uint32_t codecs[2] = {ReadLE16(m_byHeader + 10), ReadLE16(m_byHeader + 12)};
    std::memset(&m_stParam, 0, sizeof(m_stParam));
    for (int k = 0; k < 2; ++k) {
        uint32_t codec = codecs[k];
        if (!codec)
            continue;
        if (m_stParam.nStreamCount >= RTPDMX_MAX_STREAMS)
            return QD_ERR_NOT_SUPPORTED;
        RTPDMX_STREAM_PARAM& s = m_stParam.stStreams[m_stParam.nStreamCount++];
        DescribeCodec(codec, &s.nPayloadName, &s.nPayloadType, &s.nClock);
        if (codec == 0x2001)
            s.nClock = ReadLE32(m_byHeader + 16);
        if (haveGiven) {
            uint32_t pt = k == 0 ? given.nVideoPayloadType : given.nAudioPayloadType;
            uint32_t clock = k == 0 ? given.nVideoClock : given.nAudioClock;
            if (pt != RTP_HEADER_NO_PT)
                s.nPayloadType = pt;
            if (clock)
                s.nClock = clock;
        }
        if (!s.nClock)
            s.nClock = 8000;
        if (k == 0) {
            m_nVideoClock = s.nClock;
            m_bHasVideoStream = s.nPayloadName != 0;
        } else {
            m_nAudioClock = s.nClock;
        }
    }
    m_stParam.pfnUnit = &CRTPSplitter::OnUnit;
    m_stParam.pUser = this;
    uint32_t r = RTPDMX_GetMemSize(&m_stParam);
    if (r != RTPDMX_OK)
        return r;
    m_pWork = new (std::nothrow) uint8_t[m_stParam.nWorkMemSize];
    if (!m_pWork)
        return QD_ERR_NO_MEMORY;
    m_stParam.pWorkMem = m_pWork;
    r = RTPDMX_Create(&m_stParam, &m_pContext);
    if (r != RTPDMX_OK)
        return r;
    if (m_Packet.capacity() < 4 + RTPDMX_MAX_PACKET)
        m_Packet.reserve(4 + RTPDMX_MAX_PACKET);
    return QD_OK;
}

// ---------------------------------------------------------------------------
// Gathering

void CRTPSplitter::OnUnit(const RTPDMX_UNIT* unit, void* user)
{
    static_cast<CRTPSplitter*>(user)->m_Units.push_back(*unit);
}

uint32_t CRTPSplitter::Reserve(uint32_t length)
{
    uint64_t need = (uint64_t)G().nLength + length;
    if (need > 0xFFFFFFFFull - FRAME_BUFFER_SPARE)
        return QD_ERR_NO_MEMORY;
    if (!G().pFrame || need > G().nCap) {
        uint32_t cap = G().pFrame ? (uint32_t)need : (need < FRAME_BUFFER_MIN ? FRAME_BUFFER_MIN : (uint32_t)need);
        uint8_t* buf = new (std::nothrow) uint8_t[(size_t)cap + FRAME_BUFFER_SPARE];
        if (!buf)
            return QD_ERR_NO_MEMORY;
        std::memset(buf, 0xAC, (size_t)cap + FRAME_BUFFER_SPARE);
        if (G().pFrame)
            std::memcpy(buf, G().pFrame, G().nLength);
        delete[] G().pFrame;
        G().pFrame = buf;
        G().nCap = cap;
    }
    return QD_OK;
}

uint32_t CRTPSplitter::Append(const uint8_t* data, uint32_t length)
{
    if (length > MAX_UNIT_BYTES)
        return QD_ERR_PARAM;
    uint32_t r = Reserve(length);
    if (r != QD_OK)
        return r;
    if (data)
        std::memcpy(G().pFrame + G().nLength, data, length);
    G().nLength += length;
    return QD_OK;
}

uint32_t CRTPSplitter::HandleUnit(const RTPDMX_UNIT& u)
{
    if (m_bFrameReady)
        return QD_OK;
    m_nActive = ClassOfName(u.nPayloadName);
    if (G().nLength && (u.nPayloadName != G().nName || u.nTimeStamp != G().nStamp)) {
        // Only the maker's descriptor lists can end in such a unit; the
        // frame being gathered ends here and the unit goes.
        return FinishFrame();
    }
    uint32_t r = QD_OK;
    uint32_t name = u.nPayloadName;
    if (G().nLength == 0 && RtpIsVideoName(name))
        r = Append(nullptr, BLOCK_HEADER_SIZE);
    if (r == QD_OK && name == RTP_NAME_H264 && u.bStart)
        r = Append(kStartCode, sizeof(kStartCode));
    if (r == QD_OK && name == RTP_NAME_AAC && G().nLength == 0)
        r = Append(nullptr, ADTS_BYTES);
    if (r == QD_OK)
        r = Append(u.pData, u.nLength);
    if (r != QD_OK)
        return r;
    G().nName = name;
    G().nStamp = u.nTimeStamp;
    G().nEncrypt = u.nEncryptMode;
    if (u.pDesc && u.pDesc->pGlobal) {
        G().bDesc = 1;
        G().stGlobal = *u.pDesc->pGlobal;
        if (u.nStream != RTPDMX_UNIT_PRIVATE && u.pDesc->pStream)
            G().stStream = *u.pDesc->pStream;
    } else {
        G().bDesc = 0;
    }
    return QD_OK;
}

void CRTPSplitter::DropFrame()
{
    m_Gather[m_nReadyClass].nLength = 0;
    m_bFrameReady = 0;
}

uint32_t CRTPSplitter::InputData(const uint8_t* data, uint32_t length, uint32_t* left)
{
    if (!data || !left)
        return QD_ERR_PARAM;
    if (length == 0) {
        *left = 0;
        return QD_ERR_NEED_DATA;
    }
    uint32_t pos = 0;
    if (!m_bHeaderSeen) {
        bool ok = length >= MEDIA_RECORD_BYTES && ReadLE32(data + 4) == MEDIA_TAG_ZQWB &&
                  (ReadLE16(data + 14) != 0 || ReadLE16(data + 16) != 0);
        if (!ok) {
            // Too short to be the header yet, or not one: then it is dropped.
            *left = length < MEDIA_RECORD_BYTES ? length : 0;
            return QD_ERR_PARAM;
        }
        std::memcpy(m_byHeader, data + 4, MEDIA_HEADER_SIZE);
        m_bHeaderSeen = 1;
        pos = MEDIA_RECORD_BYTES;
    }
    if (!m_pContext) {
        uint32_t r = CreateContext();
        if (r != QD_OK) {
            Release();
            *left = 0;
            return r;
        }
    }
    if (m_bFrameReady)
        DropFrame();
    m_bDeferred = 0;

    uint32_t result = QD_OK;
    bool consumedNothing = false;
    for (;;) {
        uint32_t rem = length - pos;
        if (rem < 4) {
            consumedNothing = true;
            break;
        }
        const uint8_t* rec = data + pos;
        uint32_t recLen = ReadLE32(rec);
        uint32_t recBytes = recLen <= RTPDMX_MAX_PACKET ? 4 + recLen : 4;
        if (recBytes > rem) {
            consumedNothing = true;
            break;
        }
        if (recLen == MEDIA_HEADER_SIZE && ReadLE32(rec + 4) == MEDIA_TAG_ZQWB) {
            // The media header again (the source keeps it in front of the packets).
            pos += recBytes;
            continue;
        }
        uint32_t name = 0, stamp = 0;
        bool known = RTPDMX_PeekPacket(m_pContext, rec, rem, &name, &stamp) != 0;
        if (known)
            m_nActive = ClassOfName(name);
        if (known && G().nLength && (name != G().nName || stamp != G().nStamp)) {
            // This packet begins the next frame: the current one is done and
            // the packet waits for the next call.
            m_bDeferred = 1;
            result = FinishFrame();
            break;
        }
        m_Packet.assign(rec, rec + recBytes);
        m_Units.clear();
        m_stCursor.pData = m_Packet.data();
        m_stCursor.nCount = recBytes;
        m_stCursor.nLeft = recBytes;
        m_stCursor.pUnit = nullptr;
        uint32_t lossOrFail = RTPDMX_InputData(&m_stCursor, m_pContext);
        uint32_t consumed = recBytes - m_stCursor.nLeft;
        if (consumed == 0) {
            consumedNothing = true;
            break;
        }
        pos += consumed;
        if (lossOrFail == 1 && (m_nFlags & RESYNC_ON_LOSS)) {
            m_bKeyFrameSeen = 0;
            m_Gather[CLASS_VIDEO].nLength = 0;
        }
        result = QD_OK;
        bool marker = false;
        for (const RTPDMX_UNIT& u : m_Units) {
            result = HandleUnit(u);
            if (result != QD_OK)
                break;
            marker = u.bMarker != 0;
        }
        if (result == QD_OK && marker && !m_bFrameReady && G().nLength)
            result = FinishFrame();
        if (result != QD_OK || m_bFrameReady)
            break;
    }
    *left = length - pos;
    return consumedNothing ? QD_ERR_NEED_DATA : result;
}

// ---------------------------------------------------------------------------
// Finishing frames

uint32_t CRTPSplitter::MsSince(uint32_t stamp, uint32_t base, uint32_t clock) const
{
    if (!clock)
        return 0;
    int64_t ticks = (int32_t)(stamp - base);
    return (uint32_t)(int32_t)(ticks * 1000 / (int64_t)clock);
}

uint32_t CRTPSplitter::FrameClass() const { return ClassOfCodec(m_nFrameCodec); }

uint32_t CRTPSplitter::FinishFrame()
{
    m_nFrameCodec = CodecOfName(G().nName, ReadLE16(m_byHeader + 12));
    m_bFrameReady = 1;
    m_nReadyClass = m_nActive;
    uint32_t r = QD_OK;
    bool keepBytes = false;
    switch (FrameClass()) {
    case CLASS_VIDEO:
        if (!(m_nFlags & SKIP_VIDEO)) {
            r = FinishVideo();
            // A JPEG frame without a scan keeps its bytes.
            keepBytes = r == QD_ERR_PARAM && m_nFrameCodec == 4;
        }
        break;
    case CLASS_AUDIO:
        if (!(m_nFlags & SKIP_AUDIO) && AudioUnlocked())
            r = FinishAudio();
        break;
    case CLASS_PRIVATE:
        if (!(m_nFlags & SKIP_PRIVATE) && AudioUnlocked())
            r = FinishPrivate();
        break;
    default:
        break;
    }
    if (r != QD_OK && !keepBytes)
        G().nLength = 0;
    return r;
}

void CRTPSplitter::ReportEncryption(Class cls)
{
    if (!m_pfnEncrypt)
        return;
    uint32_t& last = cls == CLASS_VIDEO ? m_nLastVideoType : m_nLastAudioType;
    uint32_t cur = G().nEncrypt;
    bool report = m_nEncryptMode == 0 ? cur != last : (last == 0 && cur != 0);
    if (!report)
        return;
    last = cur;
    QD_ENCRYPT_INFO info{m_nLastVideoType, m_nLastAudioType, m_bKeySet};
    m_pfnEncrypt(m_pOwner ? m_pOwner->GetPlayer() : nullptr, &info, m_pEncryptUser, 0);
}

void CRTPSplitter::DecryptH264()
{
    int rounds = RoundsOf(G().nEncrypt);
    uint8_t schedule[11 * 16] = {};
    AES_KeyExpansion(m_byKey, schedule, rounds);
    uint8_t* d = G().pFrame;
    uint32_t end = G().nLength;
    auto startAt = [&](uint32_t i) { return i + 4 <= end && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 0 && d[i + 3] == 1; };
    uint32_t i = BLOCK_HEADER_SIZE;
    while (i < end && !startAt(i))
        ++i;
    while (i < end) {
        uint32_t nal = i + 4;
        uint32_t next = nal;
        while (next < end && !startAt(next))
            ++next;
        uint32_t len = next - nal;
        if (len > 0) {
            if (rounds == 3) {
                // The first block also when the unit is shorter, within the frame.
                uint32_t first = end - nal < 16 ? end - nal : 16;
                AES_DecryptData(d + nal, first, schedule, rounds);
                uint32_t type = d[nal] & 0x1F; // readable once its block is clear
                if (type != 1 && type != 5 && len > 16)
                    AES_DecryptData(d + nal + 16, len - 16, schedule, rounds);
            } else {
                AES_DecryptData(d + nal, len, schedule, rounds);
            }
        }
        // Decryption may have changed what follows: look again from here.
        i = nal;
        while (i < end && !startAt(i))
            ++i;
    }
    std::memset(schedule, 0, sizeof(schedule));
}

void CRTPSplitter::SampleForWatermark(uint32_t start)
{
    uint8_t* s = m_pSample;
    uint32_t remain = G().nLength - start;
    if (remain < 32) {
        std::memset(s, 0, WATERMARK_SAMPLE_BYTES);
        std::memcpy(s, G().pFrame + start, remain);
        std::memcpy(s + 32, G().pFrame + start, remain);
    } else {
        std::memcpy(s, G().pFrame + start, 32);
        std::memcpy(s + 32, G().pFrame + G().nLength - 32, 32);
    }
    m_stWatermark.nSampleTime = G().nStamp;
}

uint32_t CRTPSplitter::FinishVideo()
{
    if (G().nLength < BLOCK_HEADER_SIZE)
        return QD_ERR_PARAM;
    ReportEncryption(CLASS_VIDEO);
    uint32_t codec = m_nFrameCodec;
    if (codec == 0x100 && m_bKeySet && G().nEncrypt != 0)
        DecryptH264();
    if (codec == 4) {
        // Payloads carry no end-of-image marker: the picture gets one.
        const uint8_t* e = G().pFrame + G().nLength;
        if (G().nLength < BLOCK_HEADER_SIZE + 2 || e[-2] != 0xFF || e[-1] != 0xD9) {
            static const uint8_t kEoi[2] = {0xFF, 0xD9};
            uint32_t r = Append(kEoi, 2);
            if (r != QD_OK)
                return r;
        }
    }
    if (m_pfnWatermark && m_pSample) {
        const uint8_t* d = G().pFrame;
        uint32_t n = G().nLength;
        if (codec == 0x100) {
            for (uint32_t i = BLOCK_HEADER_SIZE; i + 4 < n; ++i) {
                if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 0 && d[i + 3] == 1) {
                    uint32_t t = d[i + 4] & 0x1F;
                    if (t == 5 || t == 1) {
                        SampleForWatermark(i + 4);
                        break;
                    }
                }
            }
        } else if (codec == 4) {
            bool found = false;
            for (uint32_t i = BLOCK_HEADER_SIZE; i + 4 <= n; ++i) {
                if (d[i] == 0xFF && d[i + 1] == 0xDA) {
                    uint32_t at = i + 2 + BE16(d + i + 2);
                    if (at <= n)
                        SampleForWatermark(at);
                    found = at <= n;
                    break;
                }
            }
            if (!found)
                return QD_ERR_PARAM;
        }
    }

    FRAME_PROBE_INFO probe{};
    uint32_t body = G().nLength - BLOCK_HEADER_SIZE;
    uint32_t r = ProbeFrameInfo(codec, G().pFrame + BLOCK_HEADER_SIZE, body, &probe);
    if (r != QD_OK) {
        if (codec == 0x100 && body < 1024 && r == QD_ERR_NOT_SUPPORTED) {
            // Parameter sets or other units without a picture: no frame.
            m_bFrameReady = 0;
            G().nLength = 0;
            return QD_OK;
        }
        return r;
    }
    int32_t type = probe.wFrameType;
    if (type == FRAME_TYPE_KEY)
        m_bKeyFrameSeen = 1;
    if (!m_bKeyFrameSeen)
        return QD_OK;
    if (!m_bVideoBase) {
        m_bVideoBase = 1;
        m_nVideoBaseStamp = G().nStamp;
    }
    uint32_t time = MsSince(G().nStamp, m_nVideoBaseStamp, m_nVideoClock);

    VIDEO_FRAME_INFO& fi = m_stVideo;
    VIDEO_PARA& vp = fi.stVideoPara;
    if (G().bDesc) {
        const RTPDMX_STREAM_DESC& sd = G().stStream;
        vp.nWidth = sd.nWidth;
        vp.nHeight = sd.nHeight;
        vp.fFrameRate = sd.fFrameRate < 1.0f / 16 ? 25.0f : sd.fFrameRate;
        fi.nBCount = (int32_t)sd.nBCount;
        fi.nInterlace = (int32_t)sd.nInterlace;
        for (int i = 0; i < 4; ++i)
            fi.dwDescriptor[i] = sd.dwDisplay[i];
        vp.nFlags = (sd.nFlags & RTPDMX_DESC_DISPLAY_SIZE) ? (uint32_t)VIDEO_FLAG_DESCRIPTOR44 : 0u;
        vp.nFrameCounter = (uint32_t)sd.nFirst;
    } else {
        if (type == FRAME_TYPE_KEY && probe.wWidth && probe.wHeight) {
            vp.nWidth = probe.wWidth;
            vp.nHeight = probe.wHeight;
            fi.nInterlace = probe.wInterlaced;
        }
        // No B-picture count is announced: the decoder puts the pictures of
        // this decoding-order stream in display order.
        vp.nFlags |= VIDEO_FLAG_DECODING_ORDER;
        fi.nBCount = 0;
    }
    vp.nTimeStamp = time;
    vp.nFrameType = type;
    vp.nKeyFrame = type == FRAME_TYPE_KEY;
    vp.nFrameNum++;
    fi.nFramePeriod = 0;
    if (G().bDesc) {
        if (type == FRAME_TYPE_KEY) {
            vp.stAbsTime.wYear = G().stGlobal.wYear;
            vp.stAbsTime.wMonth = G().stGlobal.wMonth;
            vp.stAbsTime.wDayOfWeek = 0;
            vp.stAbsTime.wDay = G().stGlobal.wDay;
            vp.stAbsTime.wHour = G().stGlobal.wHour;
            vp.stAbsTime.wMinute = G().stGlobal.wMinute;
            vp.stAbsTime.wSecond = G().stGlobal.wSecond;
            vp.stAbsTime.wMilliseconds = G().stGlobal.wMilliseconds;
        } else {
            AdvanceTime(&vp.stAbsTime, (uint16_t)(time - m_nPrevVideoTime));
        }
    }
    m_nPrevVideoTime = time;
    WriteBlockHeader(MakeBlockHeader(type, codec, G().nLength - BLOCK_HEADER_SIZE), G().pFrame);
    return QD_OK;
}

uint32_t CRTPSplitter::FinishAudio()
{
    ReportEncryption(CLASS_AUDIO);
    uint32_t codec = m_nFrameCodec;
    uint32_t start = codec == 0x2001 ? (uint32_t)ADTS_BYTES : 0u;
    if (G().nLength < start)
        return QD_ERR_PARAM;
    uint32_t len = G().nLength - start;
    if (m_bKeySet && G().nEncrypt != 0) {
        int rounds = RoundsOf(G().nEncrypt);
        if (rounds == 10)
            Decrypt(G().pFrame + start, len, m_byKey, 10);
        else if (len >= 16)
            Decrypt(G().pFrame + start, 16, m_byKey, 3);
    }
    if (!m_bAudioBase) {
        m_bAudioBase = 1;
        m_nAudioBaseStamp = G().nStamp;
    }
    AUDIO_PARA& a = m_stAudio;
    if (G().bDesc) {
        a.nChannels = G().stStream.nChannels;
        a.nBitsPerSample = 16;
        a.nSampleRate = G().stStream.nSampleRate;
        a.nBitRate = G().stStream.nBitRate;
    } else {
        a.nChannels = m_byHeader[14];
        a.nBitsPerSample = m_byHeader[15];
        a.nSampleRate = (int32_t)ReadLE32(m_byHeader + 16);
        a.nBitRate = (int32_t)ReadLE32(m_byHeader + 20);
    }
    a.nDuration = 40;
    if (codec == 0x2001) {
        // ADTS needs the channel layout and the rate; the bit rate is not in it.
        if (a.nChannels <= 0 || a.nChannels > 7 || a.nSampleRate <= 0)
            return QD_ERR_PARAM;
        uint32_t frameLen = G().nLength;
        if (frameLen > 0x1FFF)
            return QD_ERR_PARAM;
        uint32_t ch = (uint32_t)a.nChannels;
        uint8_t* h = G().pFrame;
        h[0] = 0xFF;
        h[1] = 0xF9;
        h[2] = (uint8_t)((SamplingIndex((uint32_t)a.nSampleRate) << 2) | 0x40 | ((ch >> 2) & 1));
        h[3] = (uint8_t)(((ch & 3) << 6) | (frameLen >> 11));
        h[4] = (uint8_t)((frameLen >> 3) & 0xFF);
        h[5] = (uint8_t)(((frameLen & 7) << 5) | 0x1F);
        h[6] = 0xFC;
        a.nDuration = (int32_t)(1024 * 1000 / (uint32_t)a.nSampleRate);
    } else if (codec == 0x2000) {
        if (!a.nSampleRate || !a.nChannels || !a.nBitRate)
            ReadMpegAudioHeader(G().pFrame, G().nLength, &a);
    } else if (codec == 0x7110 || codec == 0x7111) {
        // One byte a sample at 8 kHz.
        a.nDuration = (int32_t)(len / 8);
    }
    a.nTimeStamp = MsSince(G().nStamp, m_nAudioBaseStamp, m_nAudioClock);
    return QD_OK;
}

uint32_t CRTPSplitter::FinishPrivate()
{
    uint8_t* d = G().pFrame;
    uint32_t n = G().nLength;
    uint32_t kind = G().nName;
    uint32_t time = m_bVideoBase ? MsSince(G().nStamp, m_nVideoBaseStamp, 90000) : 0;
    m_nPrivateKind = kind;
    PRIVATE_PARA& p = m_stPrivate;
    switch (kind) {
    case 2: {
        if (n < WATERMARK_HEAD) {
            m_bFrameReady = 0;
            return QD_ERR_PARAM;
        }
        uint32_t sel = BE16(d);
        if (sel != 1 && sel != 2) {
            // Not a watermark block this splitter knows: nothing to pass on.
            m_bFrameReady = 0;
            G().nLength = 0;
            return QD_OK;
        }
        int rounds = sel == 1 ? 3 : 10;
        uint32_t wmLen = (d[10] & 0x0F) * 16u + d[11];
        if (!m_pfnWatermark || !m_pSample || wmLen > n - WATERMARK_HEAD ||
            time != (m_bVideoBase ? MsSince(m_stWatermark.nSampleTime, m_nVideoBaseStamp, 90000) : 0)) {
            m_bFrameReady = 0;
            return QD_ERR_PARAM;
        }
        m_stWatermark.pSample = m_pSample;
        m_stWatermark.pOutput = m_pWmOutput;
        m_stWatermark.pData = d + WATERMARK_HEAD;
        m_stWatermark.nLength = wmLen;
        if (!WatermarkDecrypt(&m_stWatermark, rounds) || !IsWatermarkOutputValid(m_stWatermark))
            return QD_ERR_PARAM;
        uint32_t outLen = m_stWatermark.nOutputLength - WATERMARK_RESULT_HEAD;
        std::memmove(d, m_pWmOutput + WATERMARK_RESULT_HEAD, outLen);
        G().nLength = outLen;
        p = PRIVATE_PARA{2, sel == 1 ? 1 : 2, 0, time};
        return QD_OK;
    }
    case 3:
    case 4:
    case 5:
        if (n < PRIVATE_HEAD)
            return QD_ERR_PARAM;
        p.nKind = (int32_t)kind;
        p.nSubType = BE16(d);
        p.nValue = (int32_t)(((uint32_t)d[3] << 24) | ((uint32_t)d[4] << 16) | ((uint32_t)d[6] << 8) | d[7]);
        p.nTimeStamp = time;
        return QD_OK;
    case 7: {
        if (n < PRIVATE_HEAD)
            return QD_ERR_PARAM;
        uint32_t sel = BE16(d);
        p.nKind = 7;
        p.nValue = -1;
        p.nTimeStamp = time;
        if (sel == 0) {
            p.nSubType = 0;
        } else if (sel == 1 || sel == 2) {
            p.nSubType = (int32_t)sel;
            uint8_t key[16];
            std::memcpy(key, OEM_TEXT_KEY, 16);
            Decrypt(d + PRIVATE_HEAD, n - PRIVATE_HEAD, key, sel == 1 ? 10 : 3);
        }
        return QD_OK;
    }
    case 8:
        p = PRIVATE_PARA{8, 0, 0, time};
        return QD_OK;
    default:
        return QD_ERR_PARAM;
    }
}

// ---------------------------------------------------------------------------
// Handing frames on

uint32_t CRTPSplitter::OutputOffset(uint32_t cls) const
{
    if (cls == CLASS_PRIVATE && m_nPrivateKind != 2 && m_nPrivateKind != 8)
        return PRIVATE_HEAD;
    return 0;
}

const void* CRTPSplitter::FrameRecord(uint32_t cls) const
{
    switch (cls) {
    case CLASS_VIDEO: return &m_stVideo;
    case CLASS_AUDIO: return &m_stAudio;
    default: return &m_stPrivate;
    }
}

uint32_t CRTPSplitter::EnsureOutput(uint32_t cls, uint32_t codec)
{
    if (m_nOutIndex[cls] >= 0 && m_nOutCodec[cls] == codec)
        return QD_OK;
    if (!m_pOwner)
        return QD_ERR_STATE;
    uint16_t type = (uint16_t)codec;
    uint32_t r = m_pOwner->CreateOutput(cls, &type);
    if (r != QD_OK)
        return r;
    m_nOutIndex[cls] = (int32_t)cls;
    m_nOutCodec[cls] = codec;
    return QD_OK;
}

uint32_t CRTPSplitter::ProcessStream()
{
    if (!m_bFrameReady)
        return QD_OK;
    m_nActive = m_nReadyClass;
    uint32_t cls = FrameClass();
    uint32_t r = QD_OK;
    static const uint32_t kSkip[3] = {SKIP_VIDEO, SKIP_AUDIO, SKIP_PRIVATE};
    bool keyed = cls == CLASS_VIDEO ? m_bKeyFrameSeen != 0 : AudioUnlocked();
    uint32_t off = OutputOffset(cls);
    if (cls < CLASS_NONE && !(m_nFlags & kSkip[cls]) && keyed && G().nLength > off) {
        r = EnsureOutput(cls, m_nFrameCodec);
        if (r == QD_OK)
            r = m_pOwner->OutputData(cls, G().pFrame + off, G().nLength - off, const_cast<void*>(FrameRecord(cls)));
    }
    DropFrame();
    return r;
}

uint32_t CRTPSplitter::Split()
{
    if (!m_bFrameReady)
        return QD_OK;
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
    m_nActive = m_nReadyClass;
    uint32_t cls = FrameClass();
    uint32_t off = OutputOffset(cls);
    if (G().nLength <= off)
        return QD_ERR_PARAM;
    static const uint32_t kSkip[3] = {SKIP_VIDEO, SKIP_AUDIO, SKIP_PRIVATE};
    bool keyed = cls == CLASS_VIDEO ? m_bKeyFrameSeen != 0 : AudioUnlocked();
    if (cls >= CLASS_NONE || (m_nFlags & kSkip[cls]) || !keyed) {
        // Never output: no node is spent on it.
        DropFrame();
        return QD_OK;
    }
    uint32_t several = QD_OK;
    if (cls == CLASS_AUDIO && m_nFrameCodec == 0x2000 && QueueAudioFrames(G().pFrame + off, G().nLength - off, &several)) {
        if (several == QD_OK)
            DropFrame();
        return several;
    }
    DATA_NODE* node = m_pQueue->GetWriteNode();
    if (!node)
        return QD_ERR_QUEUE_FULL;
    static const int32_t kNodeType[3] = {FRAME_NORMAL_VIDEO, FRAME_AUDIO, FRAME_PRIVATE};
    SPLITTER_TAIL_STATE tail{m_nFrameCodec, m_nFrameCodec, m_nFlags, 1};
    uint32_t r = FillupDataNode(node, FrameRecord(cls), G().pFrame + off, G().nLength - off, kNodeType[cls], tail);
    if (r != QD_OK)
        return r;
    if (!m_pQueue->CommitWrite())
        return QD_ERR_QUEUE_FULL;
    if (m_pPreRecord && m_pPreRecord->IsOn()) {
        // Video goes without its block header.
        uint32_t skip = cls == CLASS_VIDEO ? (uint32_t)BLOCK_HEADER_SIZE : 0u;
        uint32_t len = G().nLength - off;
        if (len > skip)
            m_pPreRecord->Feed(FrameRecord(cls), G().pFrame + off + skip, len - skip, kNodeType[cls],
                               cls == CLASS_PRIVATE ? (uint32_t)CODEC_PRIVATE_DATA : m_nFrameCodec);
    }
    DropFrame();
    return QD_OK;
}

// A packet may carry several MPEG audio frames (RFC 2250); the audio adapter
// takes the sound of one frame a call, so each whole frame goes on its own,
// stamped with the packet's time plus the frames before it. Only when the
// frames' own headers tile the payload exactly; a queue without room for all
// of them leaves the frame ready for the next call.
bool CRTPSplitter::QueueAudioFrames(const uint8_t* data, uint32_t length, uint32_t* result)
{
    uint32_t frames = 0, at = 0;
    while (at < length) {
        const uint32_t n = AudioFrameBytes(0x2000, data + at, length - at, nullptr, nullptr);
        if (n == 0)
            break;
        at += n;
        ++frames;
    }
    if (frames < 2 || at != length)
        return false;
    if (m_pQueue->GetFreeCount() < (int)frames) {
        *result = QD_ERR_QUEUE_FULL;
        return true;
    }
    AUDIO_PARA a = m_stAudio;
    const uint32_t start = a.nTimeStamp;
    uint64_t elapsedUs = 0;
    SPLITTER_TAIL_STATE tail{m_nFrameCodec, m_nFrameCodec, m_nFlags, 1};
    for (at = 0; at < length;) {
        uint32_t samples = 0, rate = 0;
        const uint32_t n = AudioFrameBytes(0x2000, data + at, length - at, &samples, &rate);
        a.nTimeStamp = start + (uint32_t)(elapsedUs / 1000);
        DATA_NODE* node = m_pQueue->GetWriteNode();
        uint32_t r = node ? FillupDataNode(node, &a, data + at, n, FRAME_AUDIO, tail) : QD_ERR_QUEUE_FULL;
        if (r == QD_OK && !m_pQueue->CommitWrite())
            r = QD_ERR_QUEUE_FULL;
        if (r != QD_OK) {
            // Frames already queued are not queued again: the rest is lost.
            *result = at == 0 ? r : QD_OK;
            return true;
        }
        if (m_pPreRecord && m_pPreRecord->IsOn())
            m_pPreRecord->Feed(&a, data + at, n, FRAME_AUDIO, m_nFrameCodec);
        if (rate)
            elapsedUs += (uint64_t)samples * 1000000u / rate;
        at += n;
    }
    *result = QD_OK;
    return true;
}

uint32_t CRTPSplitter::OutputFrame()
{
    QUEUED_FRAME f;
    DATA_NODE* node = NextQueuedFrame(m_pQueue, {SKIP_VIDEO, SKIP_AUDIO, SKIP_PRIVATE, RESYNC_ON_LOSS}, &f);
    if (!node)
        return QD_ERR_NEED_DATA;
    uint32_t r = QD_OK;
    if (f.bSend) {
        r = EnsureOutput(f.nPin, f.nCodec);
        if (r != QD_OK)
            return r;
        r = m_pOwner->OutputData(f.nPin, node->pData, node->nDataLen, node->pParam);
        if (r == QD_ERR_QUEUE_FULL)
            return r; // not taken: offered again
    }
    m_pQueue->CommitRead();
    return r;
}

// ---------------------------------------------------------------------------
// Settings

uint32_t CRTPSplitter::SplitFrame(SPLIT_INPUT*, SPLIT_OUTPUT*) { return QD_ERR_NOT_SUPPORTED; }

uint32_t CRTPSplitter::SetFlag(uint32_t type, uint32_t on)
{
    return ApplySplitFlag(m_nFlags, type, on, {SKIP_VIDEO, SKIP_AUDIO, SKIP_PRIVATE, RESYNC_ON_LOSS}, false);
}

uint32_t CRTPSplitter::Reset()
{
    std::memset(&m_stCursor, 0, sizeof(m_stCursor));
    for (GATHER& g : m_Gather)
        g.nLength = 0;
    m_bFrameReady = 0;
    return QD_OK;
}

uint32_t CRTPSplitter::SetDecryptKey(uint32_t type, uint32_t bits, const uint8_t* key)
{
    return StoreDecryptKey(type, bits, key, m_byKey, m_bKeySet);
}

uint32_t CRTPSplitter::RestartTimeBase()
{
    m_bVideoBase = 0;
    return QD_OK;
}

uint32_t CRTPSplitter::RegisterWatermarkCB(QD_CALLBACK cb, void* user)
{
    m_pfnWatermark = cb;
    m_pWatermarkUser = user;
    InitWatermarkKey(&m_stWatermark);
    if (!m_pWmOutput) {
        m_pWmOutput = new (std::nothrow) uint8_t[WATERMARK_OUTPUT_BYTES]();
        if (!m_pWmOutput)
            return QD_ERR_NO_MEMORY;
    }
    if (!m_pSample) {
        m_pSample = new (std::nothrow) uint8_t[WATERMARK_SAMPLE_BYTES]();
        if (!m_pSample)
            return QD_ERR_NO_MEMORY;
    }
    return QD_OK;
}

uint32_t CRTPSplitter::RegisterEncryptTypeCB(uint32_t mode, QD_ENCRYPT_TYPE_CB cb, void* user)
{
    m_nEncryptMode = mode;
    m_pfnEncrypt = cb;
    m_pEncryptUser = user;
    return QD_OK;
}

uint32_t CRTPSplitter::FlushFrame() { return QD_OK; }

uint32_t CRTPSplitter::GetDataNodeCount(int32_t* filled, int32_t* free)
{
    return CDataNodeList::ReportCounts(m_pQueue, filled, free);
}

uint32_t CRTPSplitter::SetPreRecord(uint32_t on, const STREAM_INFO* info)
{
    return CPreRecord::Switch(m_pPreRecord, CPreRecord::FLAVOUR_RTP, m_pOwner ? m_pOwner->GetPlayer() : nullptr, on, info);
}

uint32_t CRTPSplitter::RegisterPreRecordCB(QD_CALLBACK cb, void* user, uint32_t keyFrameTime)
{
    return CPreRecord::Register(m_pPreRecord, cb, user, keyFrameTime);
}
