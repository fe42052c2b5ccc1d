// Back steps from kept pictures. A back step decodes from the key frame
// before its picture; the pictures it decodes on the way are kept, so that
// the steps after it inside the same key-frame interval show a kept picture
// at once. Between steps the decode thread decodes the interval before,
// ahead of need, with the chain the steps leave idle.
#include <chrono>
#include <cstring>

#include "graph/Decoder.h"
#include "graph/ErrorCodes.h"
#include "graph/Renderer.h"
#include "graph/Source.h"
#include "os/AutoLock.h"
#include "player/BackStepCache.h"
#include "player/Player.h"

bool CPlayer::KeepsBackSteps() const
{
    // Frame-dropping decode types show other pictures than a full decode;
    // steps in backward play count forward.
    return m_nIsFile && m_pSource && m_pSource->HasIndex() && m_nLastDecodeType == 0 &&
           m_nPrevState != STATE_BACKWARD;
}

bool CPlayer::KeyFrameOf(uint32_t frame, uint32_t* key) const
{
    // The index counts frames as seeks and the display do.
    QD_FRAME_POS pos{};
    if (m_pSource->GetKeyFramePos(2, frame, &pos, 0) != QD_OK || (uint32_t)pos.nFrameNum > frame)
        return false;
    *key = (uint32_t)pos.nFrameNum;
    return true;
}

bool CPlayer::PrefetchCovers(uint32_t frame)
{
    std::lock_guard<std::mutex> lock(m_mxPrefetch);
    return (m_bPrefetchPending || m_bPrefetchRunning) && frame <= m_nPrefetchTarget && frame >= m_nPrefetchLow;
}

uint32_t CPlayer::KeptBackStep()
{
    // Only a step that finds its picture kept goes this way; any other
    // answers "not kept" and takes the decoding path, errors included.
    const uint32_t kNotKept = QD_ERR_NO_NEAR_FRAME;
    QD_FRAME_INFO fi{};
    if (m_pRenderer->GetCurrentFrameInfo(&fi, 0) != QD_OK || fi.nFrameNum <= 0)
        return kNotKept;
    const uint32_t target = (uint32_t)fi.nFrameNum - 1;
    const int32_t s = m_nState;
    m_pBackStep->SetCurrent(target);
    std::shared_ptr<const CBackStepCache::Picture> pic = m_pBackStep->Find(target);
    // The decode thread may be decoding it: waiting for it beats decoding
    // it again. The deadline only guards against a thread that never comes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pic && s == STATE_STEP_BACKWARD && std::chrono::steady_clock::now() < deadline) {
        const uint64_t seen = m_pBackStep->Version();
        pic = m_pBackStep->Find(target);
        if (pic || !PrefetchCovers(target))
            break;
        m_pBackStep->WaitChange(seen, 20);
    }
    if (!pic)
        return kNotKept;
    if (s == STATE_PLAYING && SoundOn())
        m_pRenderer->PauseSound(1);
    ClearSearch();
    m_nRenderEnabled = 0;
    if (s != STATE_STEP_BACKWARD) {
        // The decode thread may be moving data through the chain: it sees
        // decoding off at its next step, and is done with this one once
        // the graph lock is had.
        m_nDecodeEnabled = 0;
        CAutoLock lock(&m_csGraph);
    }
    {
        std::lock_guard<std::mutex> lock(m_mxCurFrame);
        m_stCurFrame = fi;
    }
    m_nChainStale = 1;
    m_nSeekTarget = target;
    ResetDisplayQueues();
    VIDEO_PARA para = pic->Para();
    m_pRenderer->InputDataEx(pic->data.data(), (uint32_t)pic->data.size(), pic->hasPriv ? pic->priv.data() : nullptr,
                             pic->hasPriv ? (int32_t)pic->priv.size() : 0, &para, 0);
    m_pRenderer->RenderData(0, 0);
    m_nDecodeEnabled = 1;
    m_nState = STATE_STEP_BACKWARD;
    m_nResync = 1;
    m_nPlayEndReported = 0;
    RequestPrefetch(target);
    return QD_OK;
}

void CPlayer::RequestPrefetch(uint32_t shown)
{
    uint32_t key = 0;
    if (!KeepsBackSteps() || !KeyFrameOf(shown, &key) || key == 0)
        return;
    // The interval before ends at the key frame; where the splitter counts
    // the frames, the pictures just after the key frame are decoded from
    // the interval before as well (they are not kept from their own).
    uint32_t target = key - 1;
    if (m_bSplitterNumbers) {
        target = key + LEADING_PICTURES - 1;
        if (target > shown)
            target = shown;
    }
    if (m_pBackStep->Find(target) && m_pBackStep->Find(key - 1))
        return;
    uint32_t low = 0;
    KeyFrameOf(key - 1, &low);
    std::lock_guard<std::mutex> lock(m_mxPrefetch);
    if (m_nPrefetchDone == target || ((m_bPrefetchPending || m_bPrefetchRunning) && m_nPrefetchTarget == target))
        return;
    m_bPrefetchPending = true;
    m_nPrefetchTarget = target;
    m_nPrefetchLow = low;
    m_nPrefetchEpoch = m_nChainEpoch;
}

bool CPlayer::PrefetchRound()
{
    uint32_t target, epoch;
    {
        std::lock_guard<std::mutex> lock(m_mxPrefetch);
        if (!m_bPrefetchPending)
            return false;
        m_bPrefetchPending = false;
        m_bPrefetchRunning = true;
        target = m_nPrefetchTarget;
        epoch = m_nPrefetchEpoch;
    }
    const uint32_t generation = m_nDecodeGeneration;
    // Any operation of the caller's that moves the chain or the state ends
    // the fill at its next step.
    auto stop = [this, epoch, generation] {
        return m_nState != STATE_STEP_BACKWARD || m_nPrevState == STATE_BACKWARD || !m_nDecodeEnabled ||
               m_nChainEpoch != epoch || m_nDecodeGeneration != generation;
    };
    bool started = false;
    uint32_t from = 0;
    {
        CAutoLock lock(&m_csGraph);
        if (!stop()) {
            m_nChainStale = 1;
            if (m_pSource->SetPosition(2, target) == QD_OK) {
                ResetChain();
                bool numbered = false;
                const uint32_t start = PositionForFrame(2, target, &numbered);
                m_bSplitterNumbers = numbered;
                from = FirstKept(start, numbered);
                started = true;
            }
        }
    }
    bool ended = true;
    if (started) {
        BackStepFill fill{target, from, true, stop};
        SeekSearch(2, &fill);
        ended = !stop();
    }
    {
        std::lock_guard<std::mutex> lock(m_mxPrefetch);
        m_bPrefetchRunning = false;
        // A fill cut short may be asked for again.
        if (ended)
            m_nPrefetchDone = target;
    }
    m_pBackStep->Notify();
    return true;
}

uint32_t CPlayer::RestoreChainPosition()
{
    if (!m_nChainStale)
        return QD_OK;
    m_nDecodeEnabled = 0;
    {
        std::lock_guard<std::mutex> lock(m_mxPrefetch);
        m_bPrefetchPending = false;
    }
    // A running fill sees decoding off at its next step.
    for (;;) {
        const uint64_t seen = m_pBackStep->Version();
        {
            std::lock_guard<std::mutex> lock(m_mxPrefetch);
            if (!m_bPrefetchRunning)
                break;
        }
        m_pBackStep->WaitChange(seen, 20);
    }
    QD_FRAME_INFO fi{};
    uint32_t r = m_pRenderer->GetCurrentFrameInfo(&fi, 0);
    if (r != QD_OK) {
        m_nDecodeEnabled = 1;
        return r;
    }
    // The chain goes on from the picture after the one shown, queued as a
    // search leaves it; at the last picture it stands after it.
    const uint32_t current = (uint32_t)fi.nFrameNum;
    const uint32_t next = current + 1 < TotalFrames() ? current + 1 : current;
    {
        CAutoLock lock(&m_csGraph);
        r = m_pSource->SetPosition(2, next);
    }
    if (r != QD_OK) {
        m_nDecodeEnabled = 1;
        return r;
    }
    m_nSearchConsumed = 0;
    m_nSeekTarget = next;
    ResetGraph();
    PositionForFrame(2, next);
    if (next != current) {
        r = SeekSearch(2);
    } else {
        BackStepFill fill{current, 0xFFFFFFFFu, true, nullptr};
        r = SeekSearch(2, &fill);
    }
    if (r == QD_OK) {
        SOURCE_ACCESS_CMD cmd{1, m_nSearchConsumed};
        SOURCE_ACCESS acc{nullptr, 0, &cmd};
        m_pSource->AccessBuffer(&acc, 0);
    }
    m_nDecodeEnabled = 1;
    return QD_OK;
}

void CPlayer::DropKeptPictures()
{
    {
        std::lock_guard<std::mutex> lock(m_mxPrefetch);
        m_bPrefetchPending = false;
        m_nPrefetchDone = 0xFFFFFFFFu;
    }
    m_nChainStale = 0;
    if (m_pBackStep)
        m_pBackStep->Clear();
}

void CPlayer::ForgetKeptPictures()
{
    {
        std::lock_guard<std::mutex> lock(m_mxPrefetch);
        m_nPrefetchDone = 0xFFFFFFFFu;
    }
    m_pBackStep->Clear();
}
