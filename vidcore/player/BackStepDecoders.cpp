#include "player/BackStepDecoders.h"

#include <algorithm>
#include <chrono>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "decoder/IDecoder.h"
#include "graph/Decoder.h"
#include "graph/ErrorCodes.h"
#include "player/BackStepCache.h"
#include "player/BackStepPool.h"
#include "splitter/ByteOrder.h"

namespace {

// The decoders beside the players' chains run on threads shared by every
// player of the process, as many as there are processors: sixteen players
// stepping back neither make more decoders than that nor starve the
// players' own threads, and a thread's decoder memory serves its next
// interval (a decoder's pages are costly to touch afresh). Jobs go in the
// order they were handed over, so that a player's interval needed first is
// decoded first, except that one whose pictures a player's steps have
// reached goes before the others; one starts once the pool has room for
// its decoder, or at once when the steps wait for it.
struct Queued {
    CBackStepDecoders* owner;
    std::unique_ptr<CBackStepDecoders::Job> job;
};

struct Workers {
    std::mutex mx;
    std::condition_variable cv;
    std::deque<Queued> queue;
    unsigned busy = 0;
    unsigned threads = 0;
    bool stop = false;
    std::vector<std::thread> running;
};

void ReturnFreedHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

unsigned WorkerCount()
{
    static const unsigned n = std::max(2u, std::thread::hardware_concurrency());
    return n;
}

Workers* g_pWorkers = nullptr;

// Lives until the library is unloaded with no player left; its threads wait
// for work.
Workers& Shared()
{
    static Workers* w = g_pWorkers = new Workers;
    return *w;
}

}  // namespace

CBackStepDecoders::Job::~Job()
{
    if (pool && held)
        pool->Give(held);
}

CBackStepDecoders::CBackStepDecoders(CBackStepCache* cache, size_t threads, MakeDecoder make)
    : m_pCache(cache), m_fnMake(std::move(make)), m_nMaxRunning(std::max<size_t>(1, threads))
{
}

CBackStepDecoders::~CBackStepDecoders()
{
    Cancel();
}

bool CBackStepDecoders::UrgentWaiting()
{
    Workers& w = Shared();
    std::lock_guard<std::mutex> lock(w.mx);
    if (w.busy < w.threads)
        return false;
    for (const Queued& q : w.queue)
        if (q.owner->Urgent(*q.job))
            return true;
    return false;
}

bool CBackStepDecoders::IsGroupAnchorBlock(const uint8_t* frame, uint32_t length, int32_t type)
{
    if ((type != FRAME_TYPE_P_B1 && type != FRAME_TYPE_P_B2) || length < 20)
        return false;
    return ReadLE16(frame) == 0x1004 && ReadLE32(frame + 16) == length - 20;
}

bool CBackStepDecoders::IsIdrFrame(const uint8_t* frame, uint32_t length)
{
    const uint32_t header = 20;
    for (uint32_t i = header; i + 3 < length; ++i) {
        if (frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 1)
            continue;
        const uint8_t type = frame[i + 3] & 0x1F;
        if (type >= 1 && type <= 5)
            return type == 5;
        i += 2;
    }
    return false;
}

void CBackStepDecoders::Submit(std::unique_ptr<Job> job)
{
    // The frames read are in memory already.
    job->pool = m_pCache->Pool();
    job->pool->Take(job->bytes);
    job->held = job->bytes;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        // Any cancel from now on ends this job.
        const uint64_t cancel = m_nCancel;
        std::function<bool()> own = job->stop;
        job->stop = [this, cancel, own] {
            {
                std::lock_guard<std::mutex> l(m_mx);
                if (m_nCancel != cancel)
                    return true;
            }
            return own && own();
        };
    }
    Workers& w = Shared();
    {
        std::lock_guard<std::mutex> lock(w.mx);
        w.queue.push_back(Queued{this, std::move(job)});
        while (w.threads < WorkerCount()) {
            w.running.emplace_back([] { Work(); });
            ++w.threads;
        }
    }
    w.cv.notify_all();
}

void CBackStepDecoders::Cancel()
{
    std::vector<std::unique_ptr<Job>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        ++m_nCancel;
    }
    Workers& w = Shared();
    {
        std::lock_guard<std::mutex> lock(w.mx);
        for (auto it = w.queue.begin(); it != w.queue.end();) {
            if (it->owner == this) {
                dropped.push_back(std::move(it->job));
                it = w.queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& job : dropped)
        if (job->done)
            job->done(*job, false);
    dropped.clear();
    // The running ones see the cancel at their next step.
    std::unique_lock<std::mutex> lock(m_mx);
    m_cv.wait(lock, [this] { return m_nRunning == 0; });
}

void CBackStepDecoders::Work()
{
    Workers& w = Shared();
    std::unique_lock<std::mutex> lock(w.mx);
    for (;;) {
        if (w.stop)
            return;
        if (w.queue.empty()) {
            w.cv.wait(lock);
            continue;
        }
        // The first job the steps wait for, else the first handed over;
        // a player runs no more at once than its own share.
        auto pick = w.queue.end();
        bool urgent = false;
        for (auto it = w.queue.begin(); it != w.queue.end(); ++it) {
            if (it->owner->Running() >= it->owner->m_nMaxRunning)
                continue;
            if (it->owner->Urgent(*it->job)) {
                pick = it;
                urgent = true;
                break;
            }
            if (pick == w.queue.end())
                pick = it;
        }
        if (pick == w.queue.end() || !pick->owner->Reserve(*pick->job, urgent)) {
            // Nothing to do, or no room yet for the decoder.
            w.cv.wait_for(lock, std::chrono::milliseconds(10));
            continue;
        }
        CBackStepDecoders* owner = pick->owner;
        std::unique_ptr<Job> job = std::move(pick->job);
        w.queue.erase(pick);
        {
            std::lock_guard<std::mutex> l(owner->m_mx);
            ++owner->m_nRunning;
        }
        ++w.busy;
        lock.unlock();
        owner->RunJob(std::move(job));
        lock.lock();
        --w.busy;
        w.cv.notify_all();
    }
}

bool CBackStepDecoders::EndSharedThreads()
{
    Workers* w = g_pWorkers;
    if (!w)
        return true;
    {
        // A thread may still be busy with the end of a job whose decoders
        // are gone; it stops once that is done.
        std::lock_guard<std::mutex> lock(w->mx);
        if (!w->queue.empty())
            return false;
        w->stop = true;
    }
    w->cv.notify_all();
    for (std::thread& t : w->running)
        t.join();
    g_pWorkers = nullptr;
    delete w;
    return true;
}

size_t CBackStepDecoders::Running()
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nRunning;
}

namespace {
// What this shared thread's decoders hold: the memory stays with the
// thread for the next one, so it stays counted.
thread_local uint64_t t_nDecoderBytes = 0;
}  // namespace

bool CBackStepDecoders::Reserve(Job& job, bool urgent)
{
    const uint64_t bytes = job.pictureBytes * DECODER_PICTURES;
    if (bytes <= t_nDecoderBytes)
        return true;
    const uint64_t more = bytes - t_nDecoderBytes;
    CBackStepPool* pool = job.pool;
    if (!pool->TryTake(more) && !(pool->MakeRoom(more, nullptr, urgent) && pool->TryTake(more))) {
        // One the steps wait for starts all the same; the pictures make
        // room.
        if (!urgent)
            return false;
        pool->Take(more);
    }
    t_nDecoderBytes = bytes;
    return true;
}

void CBackStepDecoders::RunJob(std::unique_ptr<Job> job)
{
    bool finished = false;
    std::unique_ptr<CDecoder> decoder;
    if (!job->stop()) {
        // Made anew for each interval, after the player's decoder as it is
        // now (its settings, and the private data's pin once it has one).
        decoder.reset(m_fnMake());
        finished = decoder && Run(decoder.get(), *job);
        decoder.reset();
    }
    if (job->done)
        job->done(*job, finished);
    // The frames go before the next job begins.
    CBackStepPool* pool = job->pool;
    job.reset();
    // The frames and the decoder went back to the heap, which keeps freed
    // pages resident where the pool no longer counts them; within an eighth
    // of the bound they go back to the system.
    if (pool && pool->Used() > pool->Limit() - pool->Limit() / 8)
        ReturnFreedHeap();
    std::lock_guard<std::mutex> lock(m_mx);
    if (--m_nRunning == 0)
        m_cv.notify_all();
}

bool CBackStepDecoders::Urgent(const Job& job) const
{
    return m_pCache->Current() <= job.target;
}

bool CBackStepDecoders::Run(CDecoder* decoder, Job& job)
{
    const uint8_t* priv = nullptr;
    int32_t privLength = 0;
    bool havePrivate = false;
    bool first = true;
    for (Frame& f : job.frames) {
        if (job.stop())
            return false;
        if (f.isPrivate) {
            DECODE_INPUT pin{f.data.data(), (uint32_t)f.data.size(), &f.priv};
            if (decoder->ParsePrivateData(&pin, 2) == QD_OK)
                havePrivate = true;
            continue;
        }
        const int32_t codedType = f.video.stVideoPara.nFrameType;
        const bool idr = codedType == FRAME_TYPE_KEY && decoder->GetCodec(0) == CODEC_H264 &&
                         IsIdrFrame(f.data.data(), (uint32_t)f.data.size());
        // Decoded from an IDR picture on, every picture is its own
        // interval's, those just after the key frame too.
        if (first && idr)
            job.from = 0;
        if (!first && idr && f.video.stVideoPara.nFrameNum + job.leading > job.target) {
            // Every picture before the next IDR picture comes before it in
            // decoding order, and those from it on are kept by their own
            // interval's decode, which starts there: the held ones are
            // final without decoding on.
            VIDEO_PARA vp{};
            DECODE_OUTPUT dout{nullptr, 0, &vp};
            if (decoder->DrainFrame(&dout, 0) == QD_OK && dout.pData &&
                Keep(dout, vp, FRAME_TYPE_B, nullptr, priv, privLength, job) == Step::Stopped)
                return false;
            return !job.stop();
        }
        first = false;
        if (havePrivate) {
            PRIVATE_OUTPUT po{nullptr, 0};
            if (decoder->GetPrivateData(&po, 2) == QD_OK && po.pBlock) {
                priv = po.pBlock;
                privLength = (int32_t)po.nSize;
            }
            havePrivate = false;
        }
        VIDEO_PARA vp{};
        DECODE_INPUT din{f.data.data(), (uint32_t)f.data.size(), &f.video};
        DECODE_OUTPUT dout{nullptr, 0, &vp};
        if (decoder->DecodeFrame(&din, &dout, 0) != QD_OK || !dout.pData)
            continue;
        const Step s = Keep(dout, vp, codedType, &f, priv, privLength, job);
        if (s == Step::Stopped)
            return false;
        if (s == Step::Reached)
            return true;
    }
    if (job.ended && !job.stop()) {
        // The pictures held back for the display order are final.
        VIDEO_PARA vp{};
        DECODE_OUTPUT dout{nullptr, 0, &vp};
        if (decoder->DrainFrame(&dout, 0) == QD_OK && dout.pData &&
            Keep(dout, vp, FRAME_TYPE_B, nullptr, priv, privLength, job) == Step::Stopped)
            return false;
    }
    return !job.stop();
}

CBackStepDecoders::Step CBackStepDecoders::Keep(const DECODE_OUTPUT& out, const VIDEO_PARA& vp, int32_t codedType,
                                                const Frame* frame, const uint8_t* priv, int32_t privLength, Job& job)
{
    // Numbered and sized as the search numbers them.
    const float rate = vp.fFrameRate > 0.0f ? vp.fFrameRate : 25.0f;
    const uint32_t pictureSize = (uint32_t)vp.nWidth * (uint32_t)vp.nHeight * 3 / 2;
    if (pictureSize == 0)
        return Step::More;
    const uint32_t pictures = out.nLength / pictureSize;
    const uint32_t period = (uint32_t)(1000.0f / rate);
    if (pictures == 0)
        return Step::More;
    for (uint32_t i = 0; i < pictures; ++i) {
        VIDEO_PARA p = vp;
        p.nFrameNum = vp.nFrameNum + i;
        p.nTimeStamp = vp.nTimeStamp + i * period;
        if (p.nFrameNum < job.from || p.nFrameNum > job.target)
            continue;
        auto pic = CBackStepCache::Copy(out.pData + (size_t)i * pictureSize, pictureSize, priv, privLength, p);
        // Waiting for room, a job that only decodes ahead makes way for
        // one the steps wait for; it may be asked for again.
        auto waiting = [&] {
            if (job.stop())
                return true;
            if (!Urgent(job) && UrgentWaiting())
                job.yielded = true;
            return job.yielded;
        };
        if (pic && !m_pCache->Insert(std::move(pic), job.target, true, waiting, job.generation) &&
            (job.yielded || job.stop()))
            return Step::Stopped;
    }
    const uint64_t first = vp.nFrameNum;
    if (first + pictures <= job.target)
        return Step::More;
    if (frame && first > job.target && pictures == 1 &&
        IsGroupAnchorBlock(frame->data.data(), (uint32_t)frame->data.size(), codedType))
        return Step::More;
    return Step::Reached;
}
