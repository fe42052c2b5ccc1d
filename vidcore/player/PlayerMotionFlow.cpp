// Motion-flow frame interpolation on the player's side: switching it on and
// off, the thread that moves pictures from the display's motion-flow queue to
// its display queue with an interpolated picture between every two, and the
// choice per picture.
//
// Locks: the display deletes its motion-flow queue under the graph lock, so
// the thread uses an input node only while it holds that lock (graph lock,
// then held-frame lock, as in ResetGraph).
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>

#include "decoder/DataNodeList.h"
#include "graph/ErrorCodes.h"
#include "graph/Renderer.h"
#include "os/AutoLock.h"
#include "os/OsMemory.h"
#include "player/Player.h"

namespace {

bool Grow(uint8_t** buf, uint32_t* cap, uint32_t need)
{
    if (*buf && *cap >= need)
        return true;
    uint8_t* block = static_cast<uint8_t*>(OS_AlignedMalloc(need ? need : 1, 64));
    if (!block)
        return false;
    OS_AlignedFree(*buf);
    *buf = block;
    *cap = need;
    return true;
}

// The picture, its private and extra blocks and its parameters.
bool CopyFrame(DATA_NODE* to, const DATA_NODE& from)
{
    if (!Grow(&to->pData, &to->nDataCap, from.nDataLen))
        return false;
    if (from.nParamLen && !Grow(&to->pParam, &to->nParamCap, from.nParamLen))
        return false;
    if (from.nExtraLen && !Grow(&to->pExtra, &to->nExtraCap, from.nExtraLen))
        return false;
    if (from.nDataLen)
        std::memcpy(to->pData, from.pData, from.nDataLen);
    if (from.nParamLen)
        std::memcpy(to->pParam, from.pParam, from.nParamLen);
    if (from.nExtraLen)
        std::memcpy(to->pExtra, from.pExtra, from.nExtraLen);
    to->nDataLen = from.nDataLen;
    to->nParamLen = from.nParamLen;
    to->nExtraLen = from.nExtraLen;
    to->nType = from.nType;
    to->stPara = from.stPara;
    return true;
}

size_t PictureSize(const VIDEO_PARA& v)
{
    return v.nWidth > 0 && v.nHeight > 0 ? static_cast<size_t>(v.nWidth) * static_cast<size_t>(v.nHeight) * 3 / 2 : 0;
}

MFLOW_PLANES PlanesOf(uint8_t* picture, int32_t width, int32_t height)
{
    const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    return MFLOW_PLANES{picture, picture + luma, picture + luma * 5 / 4};
}

// Polls for a lock while `wanted` holds (at most about 100 ms), so that a
// stop made by a thread that holds it still sees this thread end.
class TryGraphLock {
public:
    TryGraphLock(OS_CRITICAL_SECTION* cs, const std::atomic<int32_t>& wanted) : m_cs(cs), m_bHeld(false)
    {
        for (int i = 0; i < 100 && wanted.load() != 0; ++i) {
            if (pthread_mutex_trylock(&cs->mutex) == 0) {
                m_bHeld = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~TryGraphLock()
    {
        if (m_bHeld)
            OS_Unlock(m_cs);
    }
    TryGraphLock(const TryGraphLock&) = delete;
    TryGraphLock& operator=(const TryGraphLock&) = delete;
    bool Held() const { return m_bHeld; }

private:
    OS_CRITICAL_SECTION* m_cs;
    bool m_bHeld;
};

}  // namespace

uint32_t CPlayer::SetMotionFlow(int32_t mode)
{
    if (m_nState == STATE_BACKWARD)
        return QD_ERR_NOT_SUPPORTED;
    if (mode == 2)
        mode = 1;
    if (mode < 0 || mode > 2)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_csMotionFlow);
    if (mode == 0)
        return StopMotionFlow();
    if (mode == m_nMotionFlowMode)
        return QD_OK;
    uint32_t r = StopMotionFlow();
    if (r != QD_OK)
        return r;
    if (!m_pRenderer)
        return QD_ERR_NO_OBJECT;
    m_nMotionFlowMode = mode;
    r = m_pRenderer->SetMotionFlow(mode);
    if (r == QD_OK)
        r = StartMotionFlowThread();
    if (r != QD_OK) {
        m_nMotionFlowMode = 0;
        m_pRenderer->SetMotionFlow(0);
    }
    return r;
}

uint32_t CPlayer::StopMotionFlow()
{
    m_nMotionFlowMode = 0;
    const uint32_t r = m_pRenderer ? m_pRenderer->SetMotionFlow(0) : (uint32_t)QD_ERR_NO_OBJECT;
    // The thread ends and the interpolator goes even when the display refused.
    OS_THREAD thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mxThreads);
        thread = m_hMotionFlowThread;
        m_hMotionFlowThread = nullptr;
    }
    if (thread) {
        OS_WaitThread(thread);
        OS_CloseThreadHandle(thread);
    }
    FreeMotionFlowEngine();
    return r;
}

void CPlayer::FreeMotionFlowEngine()
{
    OS_AlignedFree(m_pFlowMemory);
    m_pFlowMemory = nullptr;
    m_nFlowMemorySize = 0;
    m_pFlowEngine = nullptr;
    m_stFlowParam.nWidth = m_stFlowParam.nHeight = 0;
}

uint32_t CPlayer::StartMotionFlowThread()
{
    std::lock_guard<std::mutex> lock(m_mxThreads);
    if (m_hMotionFlowThread)
        return QD_OK;
    m_hMotionFlowThread = OS_CreateThread(nullptr, &CPlayer::MotionFlowThreadProc, this);
    return m_hMotionFlowThread ? QD_OK : (uint32_t)QD_ERR_NO_MEMORY;
}

uint32_t CPlayer::MotionFlowThreadProc(void* arg) { return static_cast<CPlayer*>(arg)->MotionFlowLoop(); }

uint32_t CPlayer::MotionFlowLoop()
{
    if (!m_pRenderer)
        return QD_ERR_NO_OBJECT;
    bool failed = false;
    while (m_nMotionFlowMode != 0) {
        const int32_t s = m_nState;
        if (s == STATE_STOPPED || s == STATE_BACKWARD)
            break;
        if (s == STATE_PAUSED) {
            Sleep(10);
            continue;
        }
        MotionFlowRound(&failed);
        Sleep(10);
    }
    // An interpolator that failed switched motion flow off: the display stops
    // sending pictures this way.
    if (failed)
        m_pRenderer->SetMotionFlow(0);
    // A first frame still held back is shown after all.
    CDataNodeList* output = nullptr;
    if (m_pRenderer->GetDisplayQueue(&output) == QD_OK && output && output->GetFreeCount() > 0) {
        CAutoLock held(&m_csHeldFrame);
        if (m_nFlowHeld)
            CommitHeldFlowFrame(output);
    }
    return QD_OK;
}

// One picture of the input queue fed; false when there was none to feed (or
// the output queue was full, so that it is fed again next round).
bool CPlayer::MotionFlowRound(bool* failed)
{
    TryGraphLock lock(&m_csGraph, m_nMotionFlowMode);
    if (!lock.Held())
        return false;
    CDataNodeList* input = nullptr;
    CDataNodeList* output = nullptr;
    if (m_pRenderer->GetMotionFlowQueue(&input) != QD_OK || !input)
        return false;
    if (m_pRenderer->GetDisplayQueue(&output) != QD_OK || !output)
        return false;
    DATA_NODE* node = input->GetReadNode();
    if (!node)
        return false;
    uint32_t r = FeedMotionFlow(*node, output, WantsInterpolation(node->stPara.stVideo));
    if (r == QD_ERR_QUEUE_FULL)
        return false;
    if (r == QD_ERR_NOT_SUPPORTED) {
        // The interpolator failed: motion flow goes off, the frame is shown as it is.
        m_nMotionFlowMode = 0;
        *failed = true;
        r = StoreFlowFrame(*node, output);
        if (r == QD_ERR_QUEUE_FULL)
            return false;
    }
    if (input->GetReadNode() == node)
        input->CommitRead();
    return true;
}

bool CPlayer::WantsInterpolation(const VIDEO_PARA& v) const
{
    const int32_t s = m_nState;
    return m_nSpeedCode == 1 && s != STATE_STEP_FORWARD && s != STATE_STEP_BACKWARD && v.fFrameRate >= 15.0f &&
           v.fFrameRate <= 30.0f && v.nWidth > 352 && v.nWidth % 16 == 0 && v.nHeight > 240;
}

uint32_t CPlayer::FeedMotionFlow(const DATA_NODE& frame, CDataNodeList* output, bool interpolate)
{
    if (interpolate && frame.nType == FRAME_NORMAL_VIDEO && frame.nDataLen >= PictureSize(frame.stPara.stVideo))
        return InterpolateFlowFrame(frame, output);
    return StoreFlowFrame(frame, output);
}

// Commits the held first frame of the run from the player's copy (the write
// node is the one that held it) and forgets the run.
uint32_t CPlayer::CommitHeldFlowFrame(CDataNodeList* output)
{
    DATA_NODE* w = output->GetWriteNode();
    if (!w)
        return QD_ERR_QUEUE_FULL;
    if (!CopyFrame(w, m_stFlowPrev))
        return QD_ERR_NO_MEMORY;
    output->CommitWrite();
    m_nFlowHeld = 0;
    m_nFlowRun = 0;
    return QD_OK;
}

bool CPlayer::KeepFlowPrevious(const DATA_NODE& frame) { return CopyFrame(&m_stFlowPrev, frame); }

uint32_t CPlayer::StoreFlowFrame(const DATA_NODE& frame, CDataNodeList* output)
{
    CAutoLock held(&m_csHeldFrame);
    if (!output->GetWriteNode())
        return QD_ERR_QUEUE_FULL;
    if (m_nFlowHeld) {
        const uint32_t r = CommitHeldFlowFrame(output);
        if (r != QD_OK)
            return r;
    }
    m_nFlowRun = 0;
    DATA_NODE* w = output->GetWriteNode();
    if (!w)
        return QD_ERR_QUEUE_FULL;
    if (!CopyFrame(w, frame))
        return QD_ERR_NO_MEMORY;
    output->CommitWrite();
    return QD_OK;
}

uint32_t CPlayer::InterpolateFlowFrame(const DATA_NODE& frame, CDataNodeList* output)
{
    if (m_nMotionFlowMode != 1 && m_nMotionFlowMode != 2)
        return QD_ERR_NO_OBJECT;
    const VIDEO_PARA& v = frame.stPara.stVideo;
    if (!m_pFlowEngine || v.nWidth != m_stFlowParam.nWidth || v.nHeight != m_stFlowParam.nHeight) {
        {
            CAutoLock held(&m_csHeldFrame);
            if (!output->GetWriteNode())
                return QD_ERR_QUEUE_FULL;
            if (m_nFlowHeld) {
                const uint32_t r = CommitHeldFlowFrame(output);
                if (r != QD_OK)
                    return r;
            }
            m_nFlowRun = 0;
        }
        FreeMotionFlowEngine();
        m_stFlowParam = MFLOW_PARAM{v.nWidth, v.nHeight, 2, 1, nullptr, nullptr, {nullptr, nullptr}, nullptr};
        MFLOW_MEM mem{nullptr, 0};
        if (MFLOW_GetMemSize(&mem, &m_stFlowParam, MFLOW_MODE_PROCESSOR) != MFLOW_OK) {
            FreeMotionFlowEngine();
            return QD_ERR_NOT_SUPPORTED;
        }
        mem.pMemory = OS_AlignedMalloc(mem.nSize, 16);
        void* engine = nullptr;
        if (!mem.pMemory || MFLOW_Create(&mem, &m_stFlowParam, MFLOW_MODE_PROCESSOR, &engine) != MFLOW_OK) {
            OS_AlignedFree(mem.pMemory);
            FreeMotionFlowEngine();
            return QD_ERR_NOT_SUPPORTED;
        }
        m_pFlowMemory = mem.pMemory;
        m_nFlowMemorySize = mem.nSize;
        m_pFlowEngine = engine;
    }

    CAutoLock held(&m_csHeldFrame);
    const VIDEO_PARA& prev = m_stFlowPrev.stPara.stVideo;
    if (m_nFlowRun && v.nFrameNum != prev.nFrameNum + 1) {
        // A gap ends the run; the frame after it starts a new one.
        if (!output->GetWriteNode())
            return QD_ERR_QUEUE_FULL;
        if (m_nFlowHeld) {
            const uint32_t r = CommitHeldFlowFrame(output);
            if (r != QD_OK)
                return r;
        }
        m_nFlowRun = 0;
    }
    if (m_nFlowRun) {
        if (output->GetFreeCount() < 2)
            return QD_ERR_QUEUE_FULL;
        DATA_NODE* w = output->GetWriteNode();
        DATA_NODE* n = output->PeekNextWriteNode();
        if (!w || !n)
            return QD_ERR_QUEUE_FULL;
        if (!CopyFrame(n, frame) || !Grow(&w->pData, &w->nDataCap, frame.nDataLen))
            return QD_ERR_NO_MEMORY;
        const float rate = prev.fFrameRate > 0.0f ? prev.fFrameRate : 25.0f;
        w->stPara.stVideo = v;
        w->stPara.stVideo.nTimeStamp = prev.nTimeStamp + static_cast<uint32_t>(1000.0f / (2.0f * rate));
        w->stPara.stVideo.pWatermark = nullptr;
        w->stPara.stVideo.nWatermarkLen = 0;
        w->stPara.stVideo.nWatermarkFlag = 0;
        w->nDataLen = frame.nDataLen;
        w->nParamLen = w->nExtraLen = 0;
        w->nType = FRAME_NORMAL_VIDEO;
        MFLOW_PLANES planes[3] = {PlanesOf(m_stFlowPrev.pData, v.nWidth, v.nHeight),
                                  PlanesOf(frame.pData, v.nWidth, v.nHeight),
                                  PlanesOf(w->pData, v.nWidth, v.nHeight)};
        m_stFlowParam.pPrev = &planes[0];
        m_stFlowParam.pNext = &planes[1];
        m_stFlowParam.pOut = &planes[2];
        const uint32_t r = MFLOW_Process(m_pFlowEngine, &m_stFlowParam);
        m_stFlowParam.pPrev = m_stFlowParam.pNext = m_stFlowParam.pOut = nullptr;
        if (r != MFLOW_OK)
            return QD_ERR_NOT_SUPPORTED;
        output->CommitWrite();
        output->CommitWrite();
        m_nFlowHeld = 0;
        if (!KeepFlowPrevious(frame)) {
            m_nFlowRun = 0;
            return QD_ERR_NO_MEMORY;
        }
        return QD_OK;
    }
    // A new run: its first frame waits in the write node for the next one.
    MFLOW_Reset(m_pFlowEngine);
    DATA_NODE* w = output->GetWriteNode();
    if (!w)
        return QD_ERR_QUEUE_FULL;
    if (!CopyFrame(w, frame) || !KeepFlowPrevious(frame))
        return QD_ERR_NO_MEMORY;
    m_nFlowRun = 1;
    m_nFlowHeld = 1;
    return QD_OK;
}
