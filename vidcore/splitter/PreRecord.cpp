#include "splitter/PreRecord.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "decoder/DataNodeList.h"
#include "graph/ErrorCodes.h"
#include "source/MediaHeader.h"
#include "splitter/FillupDataNode.h"
#include "splitter/QueuedFrame.h"

namespace {
constexpr uint32_t kMark = ('Z' << 8) | 'Q';

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

bool NalStart(const uint8_t* p, uint32_t left, uint32_t* codeLen)
{
    uint32_t n = 0;
    if (left >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1)
        n = 4;
    else if (left >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1)
        n = 3;
    if (!n || left <= n)
        return false;
    uint32_t t = p[n] & 0x1F;
    if (t != 1 && t != 5 && t != 6 && t != 7 && t != 8 && t != 9)
        return false;
    *codeLen = n;
    return true;
}

struct Piece {
    const uint8_t* p;
    uint32_t len;
};

// Up to five NAL-unit pieces of an H.264 picture; none when it does not
// begin with one of the units that are cut at.
uint32_t CutH264(const uint8_t* d, uint32_t len, Piece* out)
{
    uint32_t n = 0, cl = 0, at = 0;
    if (!NalStart(d, len, &cl))
        return 0;
    while (n < 5 && at < len) {
        uint32_t next = len;
        for (uint32_t i = at + 4; i + 3 <= len; ++i) {
            uint32_t c2;
            if (d[i] == 0 && d[i + 1] == 0 && NalStart(d + i, len - i, &c2)) {
                next = i;
                break;
            }
        }
        out[n++] = Piece{d + at, next - at};
        at = next;
    }
    return n;
}
} // namespace

CPreRecord::CPreRecord(int flavour, void* player) : m_nFlavour(flavour), m_pPlayer(player) {}

CPreRecord::~CPreRecord() { SetPreRecord(0, nullptr); }

uint32_t CPreRecord::StreamTypeOfCodec(uint32_t codec)
{
    switch (codec) {
    case 1: return 0xB0;
    case 2: return 0x02;
    case 3: return 0x10;
    case 4: return 0xB1;
    case 0x100: return 0x1B;
    case 0x2000: return 0x03;
    case 0x2001: return 0x0F;
    case 0x7110: return 0x91;
    case 0x7111: return 0x90;
    case 0x7221: return 0x92;
    case 0x7231: return 0x93;
    // G.726 keeps its two identities so that readers tell them apart.
    case 0x7260: return 0x96;
    case 0x7262: return 0x98;
    case 0x7290: return 0x99;
    case CODEC_PRIVATE_DATA: return 0xBF;
    default: return 0;
    }
}

int CPreRecord::PictureKind(int32_t t)
{
    switch (t) {
    case 0x1001:
    case 0x1002: return 3;
    case 0x1003: return 1;
    case 0x1004:
    case 0x1005: return 1;
    case 0x1008: return 0;
    case 0x1006:
    case 0x1007: return 4;
    case 0x2001:
    case 0x3001:
    case 0x4001:
    case 0x5001:
    case 0x6001: return 5;
    default: return -1;
    }
}

uint32_t CPreRecord::BuildPrivatePacket(const PRIVATE_PARA& pp, const uint8_t* data, uint32_t length, uint8_t* o,
                                        uint32_t cap)
{
    uint32_t kind = (uint32_t)pp.nKind, head;
    if (kind == 3 || kind == 4 || kind == 5 || kind == 7)
        head = 12;
    else if (kind == 8)
        head = 4;
    else
        return 0;
    if ((uint64_t)head + length > cap)
        return 0;
    o[0] = (uint8_t)(kind >> 8);
    o[1] = (uint8_t)kind;
    if (kind == 8) {
        o[2] = (uint8_t)(length >> 10);
        o[3] = (uint8_t)(length >> 2);
    } else {
        uint32_t v = (uint32_t)pp.nValue;
        o[2] = (uint8_t)((length + 8) >> 10);
        o[3] = (uint8_t)(((length >> 2) + 2) & 0xFF);
        if (kind == 7) {
            o[4] = o[5] = 0;
            o[6] = 0x80;
            std::memset(o + 7, 0xFF, 5);
        } else {
            o[4] = (uint8_t)(pp.nSubType >> 8);
            o[5] = (uint8_t)pp.nSubType;
            o[6] = 0x80;
            o[7] = (uint8_t)(v >> 24);
            o[8] = (uint8_t)(v >> 16);
            o[9] = 0xFF;
            o[10] = (uint8_t)(v >> 8);
            o[11] = (uint8_t)v;
        }
    }
    if (length)
        std::memcpy(o + head, data, length);
    return head + length;
}

uint32_t CPreRecord::SetPreRecord(uint32_t on, const STREAM_INFO* info)
{
    if (on == 1 && !m_bOn) {
        if (!info)
            return QD_ERR_PARAM;
        // Only values are kept: the pointed-to records belong to the source.
        m_stAudio = STREAM_AUDIO_INFO{};
        if (info->nAudioCount && info->pAudio[0])
            m_stAudio = *info->pAudio[0];
        m_stAudio.pStartAbsTime = m_stAudio.pEndAbsTime = nullptr;
        if (!m_pQueue) {
            CDataNodeList* q = new (std::nothrow) CDataNodeList(QUEUE_NODES, NODE_SIZE, 0);
            if (!q)
                return QD_ERR_NO_MEMORY;
            uint32_t r = q->Create();
            if (r != QD_OK) {
                delete q;
                return r;
            }
            m_pQueue = q;
        }
        m_bStarted = false;
        m_bOn = true;
        if (!m_hThread) {
            m_hThread = OS_CreateThread(nullptr, &CPreRecord::ThreadProc, this);
            if (!m_hThread) {
                m_bOn = false;
                return QD_ERR_NO_MEMORY;
            }
        }
    } else if (on == 0 && m_bOn) {
        m_pfnCallback = nullptr;
        m_pUser = nullptr;
        m_bOn = false;
        m_bStarted = false;
        m_nKeyFrameTime = 0;
        if (m_hThread) {
            OS_WaitThread(m_hThread);
            OS_CloseThreadHandle(m_hThread);
            m_hThread = nullptr;
        }
        if (m_pQueue) {
            m_pQueue->Destroy();
            delete m_pQueue;
            m_pQueue = nullptr;
        }
        m_stAudio = STREAM_AUDIO_INFO{};
        FreePacker();
        std::free(m_pOut);
        m_pOut = nullptr;
        m_nOutLen = 0;
        m_nFrameCount = 0;
    }
    return QD_OK;
}

uint32_t CPreRecord::RegisterCB(QD_CALLBACK cb, void* user, uint32_t keyFrameTime)
{
    if (!m_bOn)
        return QD_ERR_STATE;
    if (!m_pfnCallback.load() || !m_bStarted)
        m_nKeyFrameTime = keyFrameTime;
    m_pUser = user;
    m_pfnCallback = reinterpret_cast<QD_PRE_RECORD_CB>(cb);
    return QD_OK;
}

void CPreRecord::Feed(const void* para, const uint8_t* data, uint32_t length, int32_t nodeType, uint32_t codec)
{
    if (!m_bOn || !m_pQueue || !para || !data || !length)
        return;
    DATA_NODE* node = m_pQueue->GetWriteNode();
    if (!node) {
        // Full: the oldest frame makes room.
        if (m_pQueue->GetReadNode())
            m_pQueue->CommitRead();
        node = m_pQueue->GetWriteNode();
        if (!node)
            return;
    }
    SPLITTER_TAIL_STATE tail{codec, codec, 0, 1};
    if (FillupDataNode(node, para, data, length, nodeType, tail) == QD_OK)
        m_pQueue->CommitWrite();
}

uint32_t CPreRecord::ThreadProc(void* arg) { return static_cast<CPreRecord*>(arg)->Run(); }

uint32_t CPreRecord::Run()
{
    for (;; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
        if (!m_bOn)
            return 0;
        if (!m_pfnCallback.load()) {
            m_bStarted = false;
            continue;
        }
        DATA_NODE* node = m_pQueue->GetReadNode();
        if (!node)
            continue;
        if (node->nType == FRAME_NORMAL_VIDEO && node->pParam) {
            const VIDEO_FRAME_INFO* vfi = reinterpret_cast<const VIDEO_FRAME_INFO*>(node->pParam);
            if (vfi->stVideoPara.nTimeStamp == m_nKeyFrameTime)
                m_bStarted = true;
        }
        if (!m_bStarted) {
            m_pQueue->CommitRead();
            continue;
        }
        m_nOutLen = 0;
        if (node->nType == FRAME_NORMAL_VIDEO) {
            if (!m_hPacker && CreatePacker(node) != QD_OK) {
                m_pQueue->CommitRead();
                return QD_ERR_NO_MEMORY;
            }
            PackVideo(node);
        } else if (node->nType == FRAME_AUDIO) {
            if (m_hPacker)
                PackAudio(node);
        } else if (node->nType == FRAME_PRIVATE) {
            if (m_hPacker)
                PackPrivate(node);
        }
        m_pQueue->CommitRead();
    }
}

void CPreRecord::FreePacker()
{
    std::free(m_stMem.pMem);
    m_stMem = PSMUX_MEM{};
    m_hPacker = nullptr;
}

uint32_t CPreRecord::CreatePacker(const DATA_NODE* node)
{
    FreePacker();
    const VIDEO_FRAME_INFO* vfi = reinterpret_cast<const VIDEO_FRAME_INFO*>(node->pParam);
    uint32_t videoCodec = ReadParaTail(node).nCodec;
    uint32_t audioCodec = m_stAudio.nCodec, channels = m_stAudio.nChannels;
    if (m_nFlavour == FLAVOUR_GROUP) {
        if (audioCodec >= 0x1011 && audioCodec <= 0x1013)
            audioCodec = 0x7221;
        channels &= 3;
    }
    PSMUX_PARAM& p = m_stMem.stParam;
    p = PSMUX_PARAM{};
    p.nStreamMask = 7;
    p.nMaxPesSize = 5120;
    p.nVideoType = StreamTypeOfCodec(videoCodec);
    p.nAudioType = StreamTypeOfCodec(audioCodec);
    p.nPrivateType = 0xBF;
    p.nDescFlags = 29;
    p.nSeqOption = 1;
    p.nReserved1[0] = 1;
    p.nVersion = 0x5144;
    p.nYear = 2013;
    p.nMonth = 11;
    p.nDay = 21;
    p.nWidth = (uint32_t)vfi->stVideoPara.nWidth;
    p.nHeight = (uint32_t)vfi->stVideoPara.nHeight;
    p.nFlagA = (uint32_t)vfi->nInterlace & 1;
    p.nCodeB = (uint32_t)vfi->nBCount & 3;
    p.nCodeE = 2;
    p.nFlagF = 1;
    float rate = vfi->stVideoPara.fFrameRate;
    p.nFrameDuration = (rate > -0.01f && rate < 1.0f / 16) ? 3600u : (uint32_t)(90000.0f / rate);
    p.nWidth44 = p.nWidth;
    p.nHeight44 = p.nHeight;
    p.nChannelsMinus1 = channels ? channels - 1 : 0;
    p.nSampleRate = m_stAudio.nSampleRate;
    p.nBitRate = m_stAudio.nBitRate;
    if (PSMUX_GetMemSize(&m_stMem) != PSMUX_OK)
        return QD_ERR_NO_MEMORY;
    m_stMem.pMem = std::calloc(1, m_stMem.nSize);
    if (!m_stMem.pMem || PSMUX_Create(&m_stMem, &m_hPacker) != PSMUX_OK) {
        FreePacker();
        return QD_ERR_NO_MEMORY;
    }
    if (!m_pOut) {
        m_pOut = static_cast<uint8_t*>(std::malloc(OUTPUT_SIZE));
        if (!m_pOut) {
            FreePacker();
            return QD_ERR_NO_MEMORY;
        }
    }
    MEDIA_HEADER h{};
    h.dwTag = MEDIA_TAG_ZQWB;
    h.wSystemFormat = SYSTEM_FORMAT_PS;
    h.wVideoCodec = (uint16_t)videoCodec;
    h.wAudioCodec = (uint16_t)audioCodec;
    h.byChannels = (uint8_t)channels;
    h.byBitsPerSample = (uint8_t)m_stAudio.nBitsPerSample;
    h.dwSampleRate = m_stAudio.nSampleRate;
    h.dwBitRate = m_stAudio.nBitRate;
    uint8_t bytes[MEDIA_HEADER_SIZE];
    WriteMediaHeader(h, bytes);
    if (m_bOn)
        Deliver(1, 0, 0, MEDIA_HEADER_SIZE, bytes, nullptr);
    return QD_OK;
}

void CPreRecord::Deliver(uint32_t type, uint32_t time, uint32_t frameNum, uint32_t length, uint8_t* data,
                         const QD_SYSTEM_TIME* a)
{
    QD_PRE_RECORD_CB cb = m_pfnCallback.load();
    if (!cb || !m_bOn)
        return;
    QD_RECORD_DATA_INFO info{};
    info.nType = type;
    info.nTimeStamp = time;
    info.nFrameNum = frameNum;
    info.nLength = length;
    info.pData = data;
    if (a) {
        info.dwAbsTime[0] = a->wYear | ((uint32_t)a->wMonth << 16);
        info.dwAbsTime[1] = (uint32_t)a->wDay << 16;
        info.dwAbsTime[2] = a->wHour | ((uint32_t)a->wMinute << 16);
        info.dwAbsTime[3] = a->wSecond | ((uint32_t)a->wMilliseconds << 16);
    }
    cb(m_pPlayer, &info, m_pUser.load(), 0);
}

uint32_t CPreRecord::PackVideo(const DATA_NODE* node)
{
    const VIDEO_FRAME_INFO* vfi = reinterpret_cast<const VIDEO_FRAME_INFO*>(node->pParam);
    const VIDEO_PARA& vp = vfi->stVideoPara;
    const uint8_t* d = node->pData;
    uint32_t len = node->nDataLen;
    // Pictures: a frame with B pictures carries one block header per picture.
    Piece pics[3];
    uint32_t npics = 1;
    pics[0] = Piece{d, len};
    if (vp.nFrameType == FRAME_TYPE_P_B1 || vp.nFrameType == FRAME_TYPE_P_B2) {
        uint32_t want = vp.nFrameType == FRAME_TYPE_P_B1 ? 2 : 3, at = 0;
        npics = 0;
        while (npics < want && at + 20 <= len) {
            uint32_t l = Le32(d + at + 16);
            if (l > len - at - 20)
                break;
            pics[npics++] = Piece{d + at, 20 + l};
            at += 20 + l;
        }
        if (npics == 0)
            pics[npics++] = Piece{d, len};
    }
    uint32_t vtype = m_stMem.stParam.nVideoType;
    uint32_t result = QD_OK;
    for (uint32_t i = 0; i < npics; ++i) {
        Piece pieces[5];
        uint32_t n = 0;
        switch (vtype) {
        case 0x02:
        case 0x10:
        case 0xB0:
        case 0xB1: pieces[0] = pics[i]; n = 1; break;
        case 0x1B: n = CutH264(pics[i].p, pics[i].len, pieces); break;
        default: return QD_ERR_NOT_SUPPORTED;
        }
        int kind = i == 0 ? PictureKind(vp.nFrameType) : 0;
        if (kind < 0)
            return QD_ERR_NOT_SUPPORTED;
        uint32_t base = m_nFlavour == FLAVOUR_GROUP ? 0 : m_nVideoBase.load();
        uint32_t time = vp.nTimeStamp + base + i * (uint32_t)vfi->nFramePeriod;
        uint32_t seq = m_nFlavour == FLAVOUR_RTP ? m_nFrameCount : vp.nFrameNum + i;
        if (kind == 3) {
            PSMUX_PARAM& p = m_stMem.stParam;
            p.nWidth = p.nWidth44 = (uint32_t)vp.nWidth;
            p.nHeight = p.nHeight44 = (uint32_t)vp.nHeight;
            p.nFlagA = (uint32_t)vfi->nInterlace & 1;
            p.nCodeB = (uint32_t)vfi->nBCount & 3;
            p.nFlagC = 0;
            if (PSMUX_SetParams(m_hPacker, &p) != PSMUX_OK)
                return QD_ERR_PARAM;
        }
        for (uint32_t k = 0; k < n; ++k) {
            PSMUX_FRAME f{};
            f.nKind = (uint32_t)kind;
            f.bFirstPiece = k == 0;
            f.bLastPiece = k + 1 == n;
            f.bKey = kind == 3;
            f.bFrameStart = f.bFrameEnd = 1;
            f.nScr = f.nPts = time * 45;
            f.nSequence = seq;
            f.pData = pieces[k].p;
            f.nLength = pieces[k].len;
            f.pOut = m_pOut + m_nOutLen;
            f.nOutCapacity = OUTPUT_SIZE - m_nOutLen;
            f.nMark = kMark;
            f.nYear = vp.stAbsTime.wYear;
            f.nMonth = vp.stAbsTime.wMonth;
            f.nDay = vp.stAbsTime.wDay;
            f.nHour = vp.stAbsTime.wHour;
            f.nMinute = vp.stAbsTime.wMinute;
            f.nSecond = vp.stAbsTime.wSecond;
            f.nMillisecond = vp.stAbsTime.wMilliseconds;
            if (PSMUX_PackFrame(m_hPacker, &f) != PSMUX_OK) {
                m_nOutLen = 0;
                return QD_ERR_NO_MEMORY;
            }
            // Only the first piece of a picture opens it.
            if (k == 0)
                kind = 0;
            m_nOutLen += f.nOutLength;
        }
        if (m_nOutLen) {
            Deliver(2, time * 45, seq, m_nOutLen, m_pOut, &vp.stAbsTime);
            if (m_nFlavour == FLAVOUR_RTP)
                ++m_nFrameCount;
        }
        m_nOutLen = 0;
    }
    return result;
}

uint32_t CPreRecord::PackAudio(const DATA_NODE* node)
{
    const AUDIO_PARA* ap = reinterpret_cast<const AUDIO_PARA*>(node->pParam);
    uint32_t base = m_nFlavour == FLAVOUR_GROUP ? 0 : m_nAudioBase.load();
    uint32_t time = ap->nTimeStamp + base;
    PSMUX_FRAME f{};
    f.nKind = 4;
    f.bFirstPiece = f.bLastPiece = f.bFrameStart = f.bFrameEnd = 1;
    f.nScr = f.nPts = time * 45;
    f.pData = node->pData;
    f.nLength = node->nDataLen;
    f.pOut = m_pOut;
    f.nOutCapacity = OUTPUT_SIZE;
    f.nMark = kMark;
    if (PSMUX_PackFrame(m_hPacker, &f) != PSMUX_OK)
        return QD_ERR_NO_MEMORY;
    Deliver(3, time * 45, 0, f.nOutLength, m_pOut, nullptr);
    return QD_OK;
}

uint32_t CPreRecord::PackPrivate(const DATA_NODE* node)
{
    const PRIVATE_PARA* pp = reinterpret_cast<const PRIVATE_PARA*>(node->pParam);
    uint8_t buf[PRIVATE_BUILD];
    uint32_t n = BuildPrivatePacket(*pp, node->pData, node->nDataLen, buf, sizeof(buf));
    if (!n)
        return QD_ERR_NOT_SUPPORTED;
    uint32_t base = m_nFlavour == FLAVOUR_GROUP ? 0 : m_nVideoBase.load();
    uint32_t time = pp->nTimeStamp + base;
    PSMUX_FRAME f{};
    f.nKind = 5;
    f.bFirstPiece = f.bLastPiece = f.bFrameStart = f.bFrameEnd = 1;
    f.nPts = time * 45;
    f.pData = buf;
    f.nLength = n;
    f.pOut = m_pOut;
    f.nOutCapacity = OUTPUT_SIZE;
    f.nMark = kMark;
    if (PSMUX_PackFrame(m_hPacker, &f) != PSMUX_OK)
        return QD_ERR_NO_MEMORY;
    Deliver(4, time * 45, 0, f.nOutLength, m_pOut, nullptr);
    return QD_OK;
}

uint32_t CPreRecord::Switch(std::unique_ptr<CPreRecord>& slot, int flavour, void* player, uint32_t on,
                            const STREAM_INFO* info)
{
    if (!slot) {
        if (on != 1)
            return QD_OK;
        slot.reset(new (std::nothrow) CPreRecord(flavour, player));
        if (!slot)
            return QD_ERR_NO_MEMORY;
    }
    return slot->SetPreRecord(on, info);
}

uint32_t CPreRecord::Register(const std::unique_ptr<CPreRecord>& slot, QD_CALLBACK cb, void* user,
                              uint32_t keyFrameTime)
{
    if (!slot)
        return QD_ERR_STATE;
    return slot->RegisterCB(cb, user, keyFrameTime);
}
