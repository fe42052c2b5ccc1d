// Back steps from kept pictures. A back step decodes from the key frame
// before its picture; the pictures it decodes on the way are kept, so that
// the steps after it inside the same key-frame interval show a kept picture
// at once. Between steps the decode thread reads the intervals before with
// the chain the steps leave idle, and decoders beside it decode them ahead
// of need.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "graph/Decoder.h"
#include "graph/ErrorCodes.h"
#include "graph/Renderer.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "os/AutoLock.h"
#include "player/BackStepCache.h"
#include "player/BackStepDecoders.h"
#include "player/BackStepMemory.h"
#include "player/BackStepPool.h"
#include "player/ModuleFactory.h"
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
    if ((m_bPrefetchPending || m_bPrefetchRunning) && frame <= m_nPrefetchTarget && frame >= m_nPrefetchLow)
        return true;
    for (const KeptFill& f : m_vFills)
        if (f.running && frame >= f.from && frame <= f.target)
            return true;
    return false;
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
    // A decoder may be decoding it, or about to: the step takes its picture
    // as it comes (that decoder's job goes before the others now), which
    // beats decoding it again. The deadline only guards against a decoder that
    // stops keeping pictures; it moves on with each one kept.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    uint64_t seen = m_pBackStep->Version();
    while (!pic && s == STATE_STEP_BACKWARD && std::chrono::steady_clock::now() < deadline) {
        pic = m_pBackStep->Find(target);
        if (pic || !PrefetchCovers(target))
            break;
        m_pBackStep->WaitChange(seen, 20);
        const uint64_t now = m_pBackStep->Version();
        if (now != seen) {
            seen = now;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        }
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
    uint32_t low = 0;
    KeyFrameOf(key - 1, &low);
    std::lock_guard<std::mutex> lock(m_mxPrefetch);
    if (m_bPrefetchPending && m_nPrefetchTarget == target)
        return;
    m_bPrefetchPending = true;
    m_nPrefetchShown = shown;
    m_nPrefetchTarget = target;
    m_nPrefetchLow = low;
    m_nPrefetchEpoch = m_nChainEpoch;
    m_cvPrefetch.notify_all();
}

CBackStepDecoders* CPlayer::BackStepDecoders()
{
    std::lock_guard<std::mutex> lock(m_mxPrefetch);
    if (!m_pBackStepDecoders) {
        auto make = [this]() -> CDecoder* {
            CDecoder* d = GetModuleFactory()->NewDecoder(this, m_nValue);
            if (!d)
                return nullptr;
            if (!m_pDecoder || !d->TakeSettings(m_pDecoder, 0)) {
                delete d;
                return nullptr;
            }
            // The private data's pin, when the stream has any.
            d->TakeSettings(m_pDecoder, 2);
            return d;
        };
        m_pBackStepDecoders.reset(new (std::nothrow) CBackStepDecoders(m_pBackStep.get(), FILL_THREADS, make));
    }
    return m_pBackStepDecoders.get();
}

void CPlayer::CancelBackStepDecoders()
{
    CBackStepDecoders* decoders;
    {
        std::lock_guard<std::mutex> lock(m_mxPrefetch);
        decoders = m_pBackStepDecoders.get();
    }
    // Not under the lock: a job ending takes it.
    if (decoders)
        decoders->Cancel();
}

bool CPlayer::CollectInterval(CBackStepDecoders::Job& job, const std::function<bool()>& stop)
{
    {
        CAutoLock lock(&m_csGraph);
        if (stop())
            return false;
        m_nChainStale = 1;
        if (m_pSource->SetPosition(2, job.target) != QD_OK)
            return false;
        ResetChain();
        bool numbered = false;
        const uint32_t start = PositionForFrame(2, job.target, &numbered);
        m_bSplitterNumbers = numbered;
        job.from = FirstKept(start, numbered);
    }
    if (job.from > job.target)
        return false;
    // Enough is read once a frame is numbered well past the target (no
    // picture up to it is coded later), or, where numbers say nothing, far
    // more frames than the interval holds.
    const uint32_t pictures = job.target - job.from + 1;
    const size_t maxFrames = 4 * (size_t)pictures + 4 * LEADING_PICTURES;
    const size_t maxBytes = 64u << 20;
    size_t videoFrames = 0;
    auto append = [&](const SPLIT_OUTPUT& out) {
        if (!out.pData || !out.pPara)
            return false;
        CBackStepDecoders::Frame f;
        f.data.assign(out.pData, out.pData + out.nLength);
        int32_t kind;
        std::memcpy(&kind, out.pPara, sizeof(kind));
        f.isPrivate = (kind >= 2 && kind <= 5) || kind == 7 || kind == 8;
        bool enough = false;
        if (f.isPrivate) {
            std::memcpy(&f.priv, out.pPara, sizeof(f.priv));
        } else {
            std::memcpy(&f.video, out.pPara, sizeof(f.video));
            f.video.stVideoPara.pWatermark = nullptr;
            ++videoFrames;
            enough = f.video.stVideoPara.nFrameNum > job.target + LEADING_PICTURES || videoFrames >= maxFrames;
        }
        job.bytes += f.data.size();
        job.frames.push_back(std::move(f));
        return enough || job.bytes >= maxBytes;
    };
    uint32_t offset = 0;
    for (;;) {
        SOURCE_ACCESS_CMD cmd{0, offset};
        SOURCE_ACCESS acc{nullptr, 0, &cmd};
        uint32_t r;
        {
            CAutoLock lock(&m_csGraph);
            if (stop())
                return false;
            r = m_pSource->AccessBuffer(&acc, 0);
        }
        if (r != QD_OK) {
            // The end of the file: the splitter's last frames are complete.
            static const uint8_t kNone = 0;
            for (int i = 0; i < 256; ++i) {
                uint32_t used = 0;
                SPLIT_INPUT in{&kNone, 0, &used};
                SPLIT_OUTPUT out{nullptr, 0, nullptr};
                CAutoLock lock(&m_csGraph);
                if (stop())
                    return false;
                if (m_pSplitter->SplitFrame(&in, &out, 0) != QD_OK || !out.pData)
                    break;
                if (append(out))
                    return true;
            }
            job.ended = true;
            return !job.frames.empty();
        }
        uint32_t consumed = 0;
        while (consumed < acc.nLength) {
            uint32_t used = 0;
            SPLIT_INPUT in{acc.pData + consumed, acc.nLength - consumed, &used};
            SPLIT_OUTPUT out{nullptr, 0, nullptr};
            CAutoLock lock(&m_csGraph);
            if (stop())
                return false;
            r = m_pSplitter->SplitFrame(&in, &out, 0);
            consumed += used;
            if (r != QD_OK || (used == 0 && !out.pData))
                break;
            if (append(out))
                return true;
        }
        offset = consumed;
    }
}

bool CPlayer::PrefetchRound()
{
    uint32_t target, shown, epoch;
    {
        std::lock_guard<std::mutex> lock(m_mxPrefetch);
        if (!m_bPrefetchPending)
            return false;
        m_bPrefetchPending = false;
        m_bPrefetchRunning = true;
        target = m_nPrefetchTarget;
        shown = m_nPrefetchShown;
        epoch = m_nPrefetchEpoch;
    }
    const uint32_t generation = m_nDecodeGeneration;
    // Any operation of the caller's that moves the chain or the state ends
    // the reading at its next step.
    auto stop = [this, epoch, generation] {
        return m_nState != STATE_STEP_BACKWARD || m_nPrevState == STATE_BACKWARD || !m_nDecodeEnabled ||
               m_nChainEpoch != epoch || m_nDecodeGeneration != generation;
    };
    StartFills(target, shown, stop);
    {
        std::lock_guard<std::mutex> lock(m_mxPrefetch);
        m_bPrefetchRunning = false;
    }
    m_pBackStep->Notify();
    return true;
}

void CPlayer::StartFills(uint32_t target, uint32_t shown, const std::function<bool()>& stop)
{
    const uint32_t generation = m_nDecodeGeneration;
    const uint32_t seekEpoch = m_nSeekEpoch;
    // The decoders do not use the chain: what ends their work is leaving
    // the steps backward, a seek, or the decoding made anew.
    auto stopDecoding = [this, seekEpoch, generation] {
        return (m_nState != STATE_STEP_BACKWARD && !m_bStepping) || m_nPrevState == STATE_BACKWARD ||
               m_nSeekEpoch != seekEpoch || m_nDecodeGeneration != generation;
    };
    CBackStepDecoders* decoders = BackStepDecoders();
    // No more intervals are decoded ahead than the kept pictures hold
    // beside the one stepped through: more would push out their own first
    // pictures before they are stepped to.
    std::shared_ptr<const CBackStepCache::Picture> pic = m_pBackStep->Find(shown);
    uint64_t pictureBytes = pic ? pic->Size() : 0;
    if (!pictureBytes) {
        std::lock_guard<std::mutex> lock(m_mxCurFrame);
        pictureBytes = (uint64_t)std::max(m_stCurFrame.nWidth, 0) * (uint64_t)std::max(m_stCurFrame.nHeight, 0) * 3 / 2;
    }
    // The pictures a fill up to a target decodes: from the key frame its
    // search starts at.
    auto span = [this](uint32_t last) -> uint64_t {
        const uint32_t at = m_bSplitterNumbers && last > LEADING_PICTURES ? last - LEADING_PICTURES : last;
        uint32_t key = 0;
        return KeyFrameOf(at, &key) ? last - key + 1 : 0;
    };
    const uint64_t current = span(shown);
    for (uint32_t depth = 0; depth < FILL_AHEAD && decoders && !stop();) {
        bool known = false;
        uint32_t from = 0;
        uint64_t ahead = 0;
        {
            std::lock_guard<std::mutex> lock(m_mxPrefetch);
            // Where the splitter counts the frames the interval before ends
            // with the picture shown: a fill that reaches as far serves.
            for (auto it = m_vFills.begin(); it != m_vFills.end();) {
                // A decoded interval whose ends other players' pictures
                // pushed out is decoded again, ahead of need.
                if (!it->running && it->lost != m_pBackStep->LostCount() &&
                    (!m_pBackStep->Find(it->target) || !m_pBackStep->Find(it->from))) {
                    it = m_vFills.erase(it);
                    continue;
                }
                const KeptFill& f = *it++;
                if (f.from <= target && target <= f.target) {
                    known = true;
                    from = f.from;
                }
                if (f.target < shown)
                    ahead += f.target - f.from + 1;
            }
        }
        // Beyond the interval just before, no more is decoded ahead than
        // the kept pictures of this player and of the process hold.
        if (!known && ahead > 0 && pictureBytes > 0) {
            const uint64_t next = span(target) * pictureBytes;
            const CBackStepPool* pool = m_pBackStep->Pool();
            // Spare slots hold no picture: they give way.
            const uint64_t spare = pool == &CBackStepPool::Process() ? CBackStepMemory::SpareBytes() : 0;
            const uint64_t used = pool->Used() > spare ? pool->Used() - spare : 0;
            if ((ahead + current) * pictureBytes + next > m_pBackStep->Budget() ||
                used + next + CBackStepDecoders::DECODER_PICTURES * pictureBytes > pool->Limit())
                break;
        }
        if (!known) {
            std::unique_ptr<CBackStepDecoders::Job> job(new CBackStepDecoders::Job);
            job->target = target;
            job->pictureBytes = pictureBytes;
            job->generation = m_pBackStep->Generation();
            if (!CollectInterval(*job, stop))
                break;
            from = job->from;
            // The index may number a key frame one after the splitter.
            job->leading = m_bSplitterNumbers ? LEADING_PICTURES + 1 : 0;
            job->stop = stopDecoding;
            job->done = [this](const CBackStepDecoders::Job& j, bool finished) {
                {
                    std::lock_guard<std::mutex> lock(m_mxPrefetch);
                    for (auto it = m_vFills.begin(); it != m_vFills.end(); ++it)
                        if (it->target == j.target && it->running) {
                            // One cut short may be asked for again.
                            if (finished) {
                                it->running = false;
                                it->lost = m_pBackStep->LostCount();
                            } else
                                m_vFills.erase(it);
                            break;
                        }
                }
                m_pBackStep->Notify();
            };
            {
                std::lock_guard<std::mutex> lock(m_mxPrefetch);
                // The oldest of those done are forgotten first.
                if (m_vFills.size() >= 32)
                    for (auto it = m_vFills.begin(); it != m_vFills.end(); ++it)
                        if (!it->running) {
                            m_vFills.erase(it);
                            break;
                        }
                m_vFills.push_back(KeptFill{from, target, true, 0});
            }
            decoders->Submit(std::move(job));
        }
        if (from == 0)
            break;
        // A fill that holds the picture shown is the interval stepped
        // through, not one before it.
        if (!(known && from <= shown))
            ++depth;
        target = from - 1;
    }
}

bool CPlayer::StartFillsBeforeStep()
{
    // The step decodes its own interval on the caller's thread; the ones
    // before it are read first, so that their decoders work meanwhile.
    const uint32_t target = m_nSeekTarget;
    uint32_t key = 0;
    if (!KeepsBackSteps() || !KeyFrameOf(target, &key) || key == 0)
        return false;
    uint32_t before = key - 1;
    if (m_bSplitterNumbers)
        before = std::min<uint32_t>(key + LEADING_PICTURES - 1, target);
    // The decode thread reads no more once decoding is off.
    for (;;) {
        const uint64_t seen = m_pBackStep->Version();
        {
            std::lock_guard<std::mutex> lock(m_mxPrefetch);
            m_bPrefetchPending = false;
            if (!m_bPrefetchRunning)
                break;
        }
        m_pBackStep->WaitChange(seen, 20);
    }
    StartFills(before, target, [] { return false; });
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
    }
    CancelBackStepDecoders();
    {
        std::lock_guard<std::mutex> lock(m_mxPrefetch);
        m_vFills.clear();
    }
    m_nChainStale = 0;
    if (m_pBackStep)
        m_pBackStep->Clear();
}

void CPlayer::ForgetKeptPictures()
{
    {
        std::lock_guard<std::mutex> lock(m_mxPrefetch);
        m_vFills.clear();
    }
    m_pBackStep->Clear();
}
