#include "player/BackStepDecoders.h"

#include <algorithm>
#include <chrono>

#include "decoder/IDecoder.h"
#include "graph/Decoder.h"
#include "graph/ErrorCodes.h"
#include "player/BackStepCache.h"
#include "splitter/ByteOrder.h"

namespace {

// Decoding beside the players' chains is shared out among every player of
// the process, as many intervals at once as there are processors: sixteen
// players stepping back neither make more decoders than that nor starve the
// players' own threads. Slots go in the order their jobs were taken, so
// that a player's interval needed first is decoded first.
std::mutex g_mxSlots;
std::condition_variable g_cvSlots;
std::deque<uint64_t> g_waiting;
uint64_t g_nNextTicket = 0;
unsigned g_nBusy = 0;

unsigned SlotCount()
{
    static const unsigned n = std::max(2u, std::thread::hardware_concurrency());
    return n;
}

uint64_t Ticket()
{
    std::lock_guard<std::mutex> lock(g_mxSlots);
    g_waiting.push_back(g_nNextTicket);
    return g_nNextTicket++;
}

// False when stop turned true first; the ticket is given up then.
bool TakeSlot(uint64_t ticket, const std::function<bool()>& stop)
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(g_mxSlots);
            if (g_nBusy < SlotCount() && !g_waiting.empty() && g_waiting.front() == ticket) {
                g_waiting.pop_front();
                ++g_nBusy;
                g_cvSlots.notify_all();
                return true;
            }
        }
        if (stop()) {
            std::lock_guard<std::mutex> lock(g_mxSlots);
            g_waiting.erase(std::find(g_waiting.begin(), g_waiting.end(), ticket));
            g_cvSlots.notify_all();
            return false;
        }
        std::unique_lock<std::mutex> lock(g_mxSlots);
        g_cvSlots.wait_for(lock, std::chrono::milliseconds(10));
    }
}

void GiveSlot()
{
    {
        std::lock_guard<std::mutex> lock(g_mxSlots);
        --g_nBusy;
    }
    g_cvSlots.notify_all();
}

}  // namespace

CBackStepDecoders::CBackStepDecoders(CBackStepCache* cache, size_t threads, MakeDecoder make)
    : m_pCache(cache), m_fnMake(std::move(make))
{
    m_threads.reserve(threads);
    for (size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { Loop(); });
}

CBackStepDecoders::~CBackStepDecoders()
{
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_bQuit = true;
        ++m_nCancel;
    }
    m_cv.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    for (auto& job : m_jobs)
        if (job->done)
            job->done(*job, false);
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
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_jobs.push_back(std::move(job));
    }
    // The same condition serves a cancel waiting for the running jobs.
    m_cv.notify_all();
}

void CBackStepDecoders::Cancel()
{
    std::deque<std::unique_ptr<Job>> dropped;
    {
        std::unique_lock<std::mutex> lock(m_mx);
        ++m_nCancel;
        dropped.swap(m_jobs);
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_nRunning == 0; });
    }
    for (auto& job : dropped)
        if (job->done)
            job->done(*job, false);
}

void CBackStepDecoders::Loop()
{
    std::unique_lock<std::mutex> lock(m_mx);
    for (;;) {
        m_cv.wait(lock, [this] { return m_bQuit || !m_jobs.empty(); });
        if (m_bQuit)
            return;
        std::unique_ptr<Job> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_nRunning;
        const uint64_t cancel = m_nCancel;
        const uint64_t ticket = Ticket();
        lock.unlock();
        // Any cancel from now on ends this job too.
        std::function<bool()> own = job->stop;
        job->stop = [this, cancel, own] {
            {
                std::lock_guard<std::mutex> l(m_mx);
                if (m_nCancel != cancel)
                    return true;
            }
            return own && own();
        };
        // Made anew for each interval, after the player's decoder as it is
        // now (its settings, and the private data's pin once it has one).
        bool finished = false;
        if (TakeSlot(ticket, job->stop)) {
            std::unique_ptr<CDecoder> decoder(m_fnMake());
            finished = decoder && Run(decoder.get(), *job);
            decoder.reset();
            GiveSlot();
        }
        if (job->done)
            job->done(*job, finished);
        // The frames go before the next job begins.
        job.reset();
        lock.lock();
        --m_nRunning;
        if (m_nRunning == 0)
            m_cv.notify_all();
    }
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
        // Decoded from an IDR picture on, every picture is its own
        // interval's, those just after the key frame too.
        if (first && codedType == FRAME_TYPE_KEY && decoder->GetCodec(0) == CODEC_H264 &&
            IsIdrFrame(f.data.data(), (uint32_t)f.data.size()))
            job.from = 0;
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
        if (pic && !m_pCache->Insert(std::move(pic), job.target, true, [&] { return job.stop(); }, job.generation) &&
            job.stop())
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
