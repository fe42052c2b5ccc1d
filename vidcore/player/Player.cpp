#include "player/Player.h"

#include "player/SessionDescription.h"
#include "player/SyncGroup.h"

#include <cstring>
#include <new>

#include "graph/Decoder.h"
#include "graph/ErrorCodes.h"
#include "graph/Renderer.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "decoder/DataNodeList.h"
#include "os/AutoLock.h"
#include "os/OsMemory.h"
#include "player/BackStepCache.h"
#include "player/ModuleFactory.h"
#include "source/MediaHeader.h"
#include "source/StreamProbe.h"

namespace {
// Players alive in the process.
std::mutex g_mxPlayers;
int g_nLivePlayers = 0;
// The engine's own stream-type probe unless a test puts another in.
std::atomic<STREAM_PROBE_FN> g_pfnProbe{&StreamProbe_Buffer};

uint32_t ReadBE32(const uint8_t* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
} // namespace

void CPlayer::SetStreamProbe(STREAM_PROBE_FN probe) { g_pfnProbe.store(probe ? probe : &StreamProbe_Buffer); }

int CPlayer::LiveCount()
{
    std::lock_guard<std::mutex> lock(g_mxPlayers);
    return g_nLivePlayers;
}

CPlayer::CPlayer(OS_CRITICAL_SECTION* handleLock, int32_t value)
    : m_byLiveMark(0), m_pHandleLock(handleLock), m_nValue(value), m_pClock(GetPlayerClock())
{
    {
        std::lock_guard<std::mutex> lock(g_mxPlayers);
        ++g_nLivePlayers;
    }
    SyncTable_PlayerCreated();
    OS_InitLock(&m_csGraph);
    OS_InitLock(&m_csMotionFlow);
    OS_InitLock(&m_csHeldFrame);
    OS_InitLock(&m_csMotionFlowQueue);
    m_pBackStep.reset(new CBackStepCache());
    m_byLiveMark = LIVE_MARK;
}

CPlayer::~CPlayer()
{
    m_byLiveMark = 0;
    Close();
    // Their threads make decoders after the player's own.
    m_pBackStepDecoders.reset();
    FreeModules();
    {
        std::lock_guard<std::mutex> lock(g_mxPlayers);
        if (g_nLivePlayers > 0)
            --g_nLivePlayers;
    }
    SyncTable_PlayerDeleted();
    delete m_pInputWatch;
    delete m_pRenderWatch;
    StopMotionFlow();
    OS_AlignedFree(m_stFlowPrev.pData);
    OS_AlignedFree(m_stFlowPrev.pParam);
    OS_AlignedFree(m_stFlowPrev.pExtra);
    OS_DeleteLock(&m_csGraph);
    OS_DeleteLock(&m_csMotionFlow);
    OS_DeleteLock(&m_csHeldFrame);
    OS_DeleteLock(&m_csMotionFlowQueue);
}

uint32_t CPlayer::BuildModuleChain()
{
    IModuleFactory* f = GetModuleFactory();
    m_pSource = f->NewSource(this, m_nValue);
    if (m_pSource)
        m_pSplitter = f->NewSplitter(this, m_nValue);
    if (m_pSplitter) {
        m_pSource->SetNextModule(m_pSplitter);
        m_pDecoder = f->NewDecoder(this, m_nValue);
    }
    if (m_pDecoder) {
        m_pSplitter->SetNextModule(m_pDecoder);
        m_pRenderer = f->NewRenderer(this, m_nValue);
    }
    if (!m_pRenderer) {
        FreeModules();
        return QD_ERR_NO_MEMORY;
    }
    m_pDecoder->SetNextModule(m_pRenderer);
    return QD_OK;
}

void CPlayer::FreeModules()
{
    if (m_nState == STATE_OPENED)
        Close();
    StopRenderClock();
    delete m_pRenderer;
    m_pRenderer = nullptr;
    if (m_pDecoder) {
        m_pDecoder->SetNextModule(nullptr);
        delete m_pDecoder;
        m_pDecoder = nullptr;
    }
    if (m_pSplitter) {
        m_pSplitter->SetNextModule(nullptr);
        delete m_pSplitter;
        m_pSplitter = nullptr;
    }
    if (m_pSource) {
        m_pSource->SetNextModule(nullptr);
        delete m_pSource;
        m_pSource = nullptr;
    }
    delete[] m_pPreBuffer;
    m_pPreBuffer = nullptr;
    m_nPreBufferFill = 0;
}

void CPlayer::ResetState()
{
    m_nState = STATE_CLOSED;
    m_stStreamPara = QD_STREAM_PARA{};
    m_nStreamCount = 0;
    m_nDecodeEnabled = 0;
    std::memset(&m_stMediaInfo, 0, sizeof(m_stMediaInfo));
    {
        std::lock_guard<std::mutex> lock(m_mxPlayEnd);
        m_pPlayEndUser = nullptr;
        m_pfnPlayEnd = nullptr;
    }
    m_nPlayEndReported = 0;
    {
        std::lock_guard<std::mutex> lock(m_mxCurFrame);
        std::memset(&m_stCurFrame, 0, sizeof(m_stCurFrame));
    }
    m_nHeaderKnown = 0;
    m_nTimerKind = 0;
    m_nDisplayMode = 1;
    m_nTimerType = 1;
    m_nSpeedCode = 1;
    m_nTimerPeriod = 40;
    m_nFrameInterval = 40;
    m_nOpenMode = OPEN_FILE;
    m_nRenderEnabled = 1;
    m_nIsFile = 1;
    m_nLastDecodeType = 0;
    m_nDecodeStatus = 0;
    m_nSkipType = 2;
    m_nSkipValue = 1;
    m_nResync = 1;
    m_nBaseTime = 0;
    m_nLastTime = 0;
    m_nLatency = 50;
    m_fSpeedFactor = 1.0f;
    m_nRenderStop = 0;
    m_nSyncMember = -1;
    m_nSyncGroup = -1;
    m_nShowFirstFrame = 1;
    m_nDisplayFlags = 1;
    m_nFirstInputStamp = -1;
    m_nLastInputStamp = -1;
    m_nLastInputClock = -1;
    m_nExtraDelay = 0;
    m_nInputSpan = 0;
    m_nInputInterval = 40;
    m_nQueueThreshold = 2;
    m_nInputTimingValid = 0;
}

uint32_t CPlayer::OpenFile(const char* path)
{
    if (!m_pSource)
        return QD_ERR_NO_OBJECT;
    if (m_nState == STATE_OPENED)
        Close();
    uint32_t count = 0;
    uint32_t r = m_pSource->OpenFile(path, &count);
    if (r == QD_OK) {
        m_nStreamCount = count < MAX_STREAMS ? count : MAX_STREAMS;
        m_nState = STATE_OPENED;
        m_nIsFile = 1;
        m_nOpenMode = OPEN_FILE;
    }
    return r;
}

uint32_t CPlayer::OpenStream(QD_STREAM_DATA* header)
{
    if (!m_pSource)
        return QD_ERR_NO_OBJECT;
    if (m_nState == STATE_OPENED)
        Close();
    m_nIsFile = 0;
    uint32_t count = 0;
    uint32_t r = m_pSource->OpenStream(header, &count);
    if (!m_pRenderer)
        return QD_ERR_NO_OBJECT;
    if (r == QD_OK) {
        m_pRenderer->SetStreamMode(m_stStreamPara.nOpenMode);
        StreamOpened(count);
        return QD_OK;
    }
    m_pRenderer->SetStreamMode(m_stStreamPara.nOpenMode);
    if (r == QD_ERR_NO_MEMORY && !m_pPreBuffer)
        return r;
    if (!m_pPreBuffer) {
        m_pPreBuffer = new (std::nothrow) uint8_t[PRE_BUFFER_SIZE];
        if (!m_pPreBuffer)
            return QD_ERR_NO_MEMORY;
    }
    m_nPreBufferFill = 0;
    m_nHeaderKnown = 0;
    return QD_OK;
}

uint32_t CPlayer::OpenStreamAdvanced(int32_t kind, VCX_SESSION_INFO* info)
{
    if (!m_pSource)
        return QD_ERR_NO_OBJECT;
    if (m_nState == STATE_OPENED)
        Close();
    m_nIsFile = 0;
    if (!info || !info->pData)
        return QD_ERR_PARAM;
    uint8_t header[40];
    uint32_t r = BuildHeaderFromSessionText(kind, info->nType, reinterpret_cast<const char*>(info->pData),
                                            info->nLength, header);
    if (r != QD_OK)
        return r;
    QD_STREAM_DATA rec{0, 40, header};
    uint32_t count = 0;
    r = m_pSource->OpenStream(&rec, &count);
    if (!m_pRenderer)
        return QD_ERR_NO_OBJECT;
    m_pRenderer->SetStreamMode(m_stStreamPara.nOpenMode);
    // No probing pre-buffer here: the description is the whole header.
    if (r != QD_OK)
        return r;
    StreamOpened(count);
    return QD_OK;
}

void CPlayer::StreamOpened(uint32_t sourceCount)
{
    // Streams named by the parameters; the source's count when none were set.
    int32_t n = m_stStreamPara.nStreamCount;
    if (n <= 0)
        n = (int32_t)sourceCount;
    m_nStreamCount = n < (int32_t)MAX_STREAMS ? (uint32_t)n : MAX_STREAMS;
    m_nOpenMode = m_stStreamPara.nOpenMode;
    m_nState = STATE_OPENED;
    m_nHeaderKnown = 1;
    if (m_pDecoder)
        m_pDecoder->SetDecodeType(9, 0);
}

uint32_t CPlayer::ProbeHeader(QD_STREAM_DATA* data)
{
    if (!m_pPreBuffer)
        return QD_ERR_NO_OBJECT;
    if (!data->pData || data->nLength <= 0)
        return QD_ERR_PARAM;
    uint32_t room = PRE_BUFFER_SIZE - m_nPreBufferFill;
    uint32_t n = (uint32_t)data->nLength < room ? (uint32_t)data->nLength : room;
    std::memcpy(m_pPreBuffer + m_nPreBufferFill, data->pData, n);
    m_nPreBufferFill += n;

    bool opened = false;
    STREAM_PROBE_FN probe = g_pfnProbe.load();
    STREAM_PROBE_INFO pi{};
    if (probe && probe(m_pPreBuffer, m_nPreBufferFill, &pi) == QD_OK) {
        MEDIA_HEADER h{};
        h.dwTag = MEDIA_TAG_ZQWB;
        h.wSystemFormat = (pi.wSystemFormat >= 1 && pi.wSystemFormat <= 3) ? pi.wSystemFormat : 0;
        h.wVideoCodec = (pi.wVideoCodec == 1 || pi.wVideoCodec == 3 || pi.wVideoCodec == 0x100) ? pi.wVideoCodec : 0;
        switch (pi.wAudioCodec) {
        case 0x2000:
        case 0x7110:
        case 0x7111:
        case 0x7221:
        case 0x7260: h.wAudioCodec = pi.wAudioCodec; break;
        default: h.wAudioCodec = 0;
        }
        h.byChannels = pi.byChannels;
        h.byBitsPerSample = pi.byBitsPerSample;
        h.dwSampleRate = pi.dwSampleRate;
        h.dwBitRate = pi.dwBitRate;
        uint8_t bytes[MEDIA_HEADER_SIZE];
        std::memcpy(bytes, &h, sizeof(bytes));
        QD_STREAM_DATA rec{0, (int32_t)MEDIA_HEADER_SIZE, bytes};
        uint32_t fill = m_nPreBufferFill;
        opened = OpenStream(&rec) == QD_OK && m_nHeaderKnown;
        if (!opened)
            m_nPreBufferFill = fill;
    }
    if (!opened) {
        if (m_nPreBufferFill >= PRE_BUFFER_SIZE)
            m_nPreBufferFill = 0;
        return QD_OK;
    }
    Play();
    delete[] m_pPreBuffer;
    m_pPreBuffer = nullptr;
    m_nPreBufferFill = 0;
    return QD_ERR_NEED_DATA; // go on with this call's bytes
}

uint32_t CPlayer::InputData(QD_STREAM_DATA* data, uint32_t index)
{
    if (!data)
        return QD_ERR_PARAM;
    // A record without bytes and of length -1 ends a pushed stream.
    bool endMark = !data->pData && data->nLength == -1;
    if (!m_nHeaderKnown) {
        if (endMark)
            return m_pPreBuffer ? (uint32_t)QD_OK : (uint32_t)QD_ERR_NO_OBJECT;
        uint32_t r = ProbeHeader(data);
        if (r != QD_ERR_NEED_DATA)
            return r;
    }
    if (!endMark && (!data->pData || data->nLength <= 0))
        return QD_ERR_PARAM;
    if (m_nOpenMode == OPEN_REALTIME && !endMark) {
        uint32_t stamp = InputStamp(data);
        if (stamp != 0xFFFFFFFFu)
            MeasureInputTiming(stamp);
    }
    if (!m_pSource)
        return QD_ERR_NO_OBJECT;
    return m_pSource->InputData(data, index);
}

// The time stamp (ms) a block of a real-time stream carries, or all ones.
uint32_t CPlayer::InputStamp(const QD_STREAM_DATA* data)
{
    STREAM_INFO info{};
    if (!m_pSource || m_pSource->GetStreamInfo(&info) != QD_OK)
        return 0xFFFFFFFFu;
    const uint8_t* p = data->pData;
    uint32_t n = (uint32_t)data->nLength;
    if (info.nSystemFormat == SYSTEM_FORMAT_PS || info.nSystemFormat == SYSTEM_FORMAT_TS) {
        if (n > 13 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xE0 && (p[7] & 0x80) &&
            n == (((uint32_t)p[4] << 8) | p[5]) + 6) {
            uint64_t pts = ((uint64_t)((p[9] >> 1) & 7) << 30) | ((uint64_t)p[10] << 22) |
                           ((uint64_t)(p[11] >> 1) << 15) | ((uint64_t)p[12] << 7) | (p[13] >> 1);
            return (uint32_t)(pts >> 1) / 45;
        }
    } else if (info.nSystemFormat == SYSTEM_FORMAT_RTP) {
        if (n > 12 && p[1] == 0xE0)
            return ReadBE32(p + 4) / 90;
    }
    return 0xFFFFFFFFu;
}

uint32_t CPlayer::Close()
{
    int32_t s = m_nState;
    if (s == STATE_PLAYING || s == STATE_PAUSED || s == STATE_STEP_FORWARD || s == STATE_STEP_BACKWARD ||
        s == STATE_BACKWARD)
        Stop();
    // The motion-flow thread works on the display, which goes below.
    if (m_hMotionFlowThread || m_pFlowEngine)
        StopMotionFlow();
    StopDecodeThreads();
    CancelBackStepDecoders();
    StopRenderClock();
    m_nStreamCount = 0;
    CloseStreams();
    ReleaseStreams();
    FreeSyncSlot();
    m_nState = STATE_CLOSED;
    DropKeptPictures();
    delete m_pInputWatch;
    m_pInputWatch = nullptr;
    ResetState();
    return QD_OK;
}

void CPlayer::CloseStreams()
{
    for (uint32_t i = 0; i < MAX_STREAMS; ++i)
        if (m_pRenderer)
            m_pRenderer->Reset(i);
    for (uint32_t i = 0; i < MAX_STREAMS; ++i) {
        if (m_pDecoder)
            m_pDecoder->Close(i);
        if (m_pSplitter)
            m_pSplitter->Release(i);
        if (m_pSource)
            m_pSource->Release(i);
    }
}

void CPlayer::ReleaseStreams()
{
    if (m_pSource)
        m_pSource->ReleaseSources();
    if (m_pSplitter)
        m_pSplitter->ReleaseSplitters();
    if (m_pDecoder)
        m_pDecoder->ReleaseDecoders();
    if (m_pRenderer)
        m_pRenderer->ReleaseRenderers();
}

uint32_t CPlayer::ResetGraph()
{
    CAutoLock lock(&m_csGraph);
    // What the chain holds now is the caller's: a fill of kept pictures
    // begun before ends.
    ++m_nChainEpoch;
    m_nChainStale = 0;
    ResetChain();
    ResetDisplayQueues();
    return QD_OK;
}

void CPlayer::ResetChain()
{
    CAutoLock lock(&m_csGraph);
    for (uint32_t i = 0; i < MAX_STREAMS; ++i)
        if (m_pSource)
            m_pSource->ResetBuffer(i);
    if (m_pSplitter)
        m_pSplitter->Reset();
    for (uint32_t i = 0; i < MAX_STREAMS; ++i)
        if (m_pDecoder)
            m_pDecoder->ResetBuffer(i);
}

void CPlayer::ResetDisplayQueues()
{
    CDataNodeList* display = nullptr;
    if (m_pRenderer && m_pRenderer->GetDisplayQueue(&display) == QD_OK && display && display->GetFreeCount() > 0) {
        CAutoLock held(&m_csHeldFrame);
        if (m_nFlowHeld)
            CommitHeldFlowFrame(display);
        m_nFlowRun = m_nFlowHeld = 0;
    }
    for (uint32_t i = 0; i < MAX_STREAMS; ++i) {
        if (m_pRenderer) {
            m_pRenderer->ResetBuffer(2, i);
            m_pRenderer->ResetBuffer(4, i);
        }
    }
}

uint32_t CPlayer::GetMediaInfo(QD_MEDIA_INFO* info)
{
    if (m_nState == STATE_CLOSED || !m_nIsFile)
        return QD_ERR_STATE;
    if (!m_pSource)
        return QD_ERR_NO_OBJECT;
    uint32_t r = m_pSource->GetStreamInfo(info);
    if (r == QD_OK)
        m_stMediaInfo = *info;
    return r;
}

uint32_t CPlayer::SetStreamMode(const QD_STREAM_PARA* para)
{
    if (m_nState != STATE_CLOSED)
        return QD_ERR_STATE;
    if (para->nOpenMode != OPEN_REALTIME && para->nOpenMode != OPEN_FILE_LIKE)
        return QD_ERR_PARAM;
    m_stStreamPara = *para;
    return QD_OK;
}

uint32_t CPlayer::GetStreamMode(QD_STREAM_PARA* para)
{
    *para = m_stStreamPara;
    return QD_OK;
}

uint32_t CPlayer::SetBufferValue(uint32_t kind, uint32_t value, uint32_t index)
{
    if ((kind == 2 || kind == 4) && m_nState != STATE_OPENED)
        return QD_ERR_STATE;
    switch (kind) {
    case 0:
        return m_pSource ? m_pSource->SetBufferSize(0, value, index) : QD_ERR_NO_OBJECT;
    case 2:
        if (!m_nIsFile && m_nOpenMode == OPEN_REALTIME)
            m_nLatency = value == 1 ? -1 : 50;
        return m_pRenderer ? m_pRenderer->SetBufferValue(kind, value, index) : QD_ERR_NO_OBJECT;
    case 4:
        return m_pRenderer ? m_pRenderer->SetBufferValue(kind, value, index) : QD_ERR_NO_OBJECT;
    default:
        return QD_ERR_NOT_SUPPORTED;
    }
}

uint32_t CPlayer::GetBufferValue(uint32_t kind, uint32_t* value, uint32_t index)
{
    if (kind > 5)
        return QD_ERR_NOT_SUPPORTED;
    if (kind <= 1) {
        if (m_nState == STATE_CLOSED || m_nState == STATE_STOPPED)
            return QD_ERR_STATE;
        if (m_nIsFile)
            return QD_ERR_NOT_SUPPORTED;
        return m_pSource ? m_pSource->GetBufferValue(kind, value, index) : QD_ERR_NO_OBJECT;
    }
    return m_pRenderer ? m_pRenderer->GetBufferValue(kind, value, index) : QD_ERR_NO_OBJECT;
}

uint32_t CPlayer::ResetBuffer(uint32_t kind, uint32_t index)
{
    // The decode thread works on these buffers under the graph lock.
    CAutoLock lock(&m_csGraph);
    if (m_pDecoder)
        m_pDecoder->ResetBuffer(0);
    switch (kind) {
    case 0:
        if (m_nIsFile)
            return QD_ERR_STATE;
        if (m_pSource)
            m_pSource->ResetBuffer(index);
        if (m_pSplitter)
            m_pSplitter->Reset();
        if (m_pRenderer) {
            m_pRenderer->ResetBuffer(2, 0);
            m_pRenderer->ResetBuffer(4, 1);
        }
        break;
    case 2:
    case 4:
        if (m_pRenderer)
            m_pRenderer->ResetBuffer(kind, index);
        break;
    default:
        return QD_ERR_NOT_SUPPORTED;
    }
    m_nResync = 1;
    return QD_OK;
}

uint32_t CPlayer::SetVideoWindow(HWND window, uint32_t region, uint32_t index)
{
    if (!m_pRenderer)
        return QD_ERR_NO_OBJECT;
    m_pRenderer->EnableRegion(region, (region == 0 || window != 0) ? 1 : 0, index);
    return m_pRenderer->SetVideoWindow(window, region, index);
}

uint32_t CPlayer::SetPreRecordFlag(uint32_t enable)
{
    if (m_nIsFile)
        return QD_ERR_STATE;
    if (!m_pSource || !m_pSplitter)
        return QD_ERR_NO_OBJECT;
    STREAM_INFO info{};
    m_pSource->GetStreamInfo(&info);
    return m_pSplitter->SetPreRecord(enable, &info);
}

uint32_t CPlayer::RegisterPreRecordCB(QD_CALLBACK cb, void* user, uint32_t index)
{
    if (!m_pSplitter || !m_pRenderer)
        return QD_ERR_NO_OBJECT;
    uint32_t keyTime = 0xFFFFFFFFu;
    m_pRenderer->GetKeyFrameTime(&keyTime, 0);
    if (keyTime == 0xFFFFFFFFu)
        return QD_ERR_STATE;
    return m_pSplitter->RegisterPreRecordCB(cb, user, index, keyTime);
}

uint32_t CPlayer::SetDecodeType(uint32_t type, uint32_t pin)
{
    if (!m_pDecoder)
        return QD_ERR_NO_OBJECT;
    uint32_t r = m_pDecoder->SetDecodeType(type, pin);
    if (pin == 0 && type <= 14 && type != m_nLastDecodeType) {
        m_nLastDecodeType = type;
        ForgetKeptPictures();
    }
    return r;
}

uint32_t CPlayer::RegisterDecodeCB(QD_DECODE_CB cb, void* user, uint32_t pin)
{
    if (!m_pDecoder)
        return QD_ERR_NO_OBJECT;
    uint32_t r = m_pDecoder->RegisterDecodeCB(cb, user, pin);
    if (!cb)
        m_nResync = 1;
    return r;
}

uint32_t CPlayer::RegisterFileIndexCB(QD_FILE_INDEX_CB cb, void* user)
{
    if (m_nState != STATE_CLOSED)
        return QD_ERR_STATE;
    return m_pSource ? m_pSource->SetIndexCallback(cb, user) : QD_ERR_NO_OBJECT;
}
