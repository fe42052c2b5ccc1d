/*
 * Turns media bytes from the caller into repackaged output on a worker thread. Create checks the
 * header and builds the target and the unit source that feeds it; Input cuts the bytes into queued
 * items, and Run takes them off and hands them to the source or target. Output comes back through
 * Emit, which writes the file or calls the callbacks. m_mx guards the queue, flags and callbacks,
 * m_threadMx the thread object; where both are held, m_threadMx is taken first.
 */
#include "RemuxSession.h"

#include <cstring>

#include "source/MediaHeader.h"

namespace rmx {

namespace {
// The length test comes first, so short or empty input is never read. Only the tag and bytes 8 and
// 9 are compared; a header that differs elsewhere still matches.
bool IsOwnHeader(const uint8_t* d, uint32_t n, const uint8_t* own)
{
    // The same tag and system format as the header the handle was made with.
    return n >= MEDIA_HEADER_SIZE && ReadMediaTag(d) == MEDIA_TAG_ZQWB && d[8] == own[8] && d[9] == own[9];
}

// A NAL unit given with or without its start code.
Bytes StripStartCode(const uint8_t* d, uint32_t n)
{
    if (!d)
        return {};
    // For example 00 00 00 01 67 and 00 00 01 67 both become 67. A start code with nothing behind
    // it gives an empty result, which SetParameterSets refuses.
    if (n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1) {
        d += 4;
        n -= 4;
    } else if (n >= 3 && d[0] == 0 && d[1] == 0 && d[2] == 1) {
        d += 3;
        n -= 3;
    }
    return Bytes(d, d + n);
}
} // namespace

uint32_t RemuxSession::Create(const RMXL_CREATE_PARAM* param, std::shared_ptr<RemuxSession>* out)
{
    if (!param || !out || !param->pHeader || param->nHeaderLength < MEDIA_HEADER_SIZE)
        return RMXL_ERR_ARGUMENT;
    switch (param->nTarget) {
    case RMXL_TARGET_RTP:
    case RMXL_TARGET_TS:
    case RMXL_TARGET_TS_STREAM:
    case RMXL_TARGET_FMP4:
    case RMXL_TARGET_PS:
    case RMXL_RECORD_STREAM:
    case RMXL_RECORD_MAIN:
    case RMXL_RECORD_PLAIN: break;
    default: return RMXL_ERR_UNSUPPORTED;
    }
    const uint8_t* h = param->pHeader;
    if (ReadMediaTag(h) != MEDIA_TAG_ZQWB)
        return RMXL_ERR_UNSUPPORTED;
    MEDIA_HEADER mh;
    ReadMediaHeader(h, &mh);
    StreamHeader desc;
    desc.systemFormat = mh.wSystemFormat;
    // Code 1 is folded into 0x100 here, so the checks below and both factories see a single value
    // for it.
    desc.videoCodec = mh.wVideoCodec == 1 ? 0x100 : mh.wVideoCodec;
    // Fragmented MP4 carries H.264 only, and so does the maker's program stream here.
    if (param->nTarget != RMXL_TARGET_RTP && param->nTarget != RMXL_TARGET_TS &&
        param->nTarget != RMXL_TARGET_TS_STREAM && desc.videoCodec != 0x100)
        return RMXL_ERR_UNSUPPORTED;
    desc.audioCodec = mh.wAudioCodec;
    desc.channels = mh.byChannels;
    desc.sampleRate = mh.dwSampleRate;
    // 0 passes here, but only for the RTP and transport-stream targets, since the check above has
    // refused it for the rest.
    if (desc.videoCodec != 0 && desc.videoCodec != CODEC_H264 && desc.videoCodec != CODEC_MPEG4)
        return RMXL_ERR_UNSUPPORTED;
    std::shared_ptr<RemuxSession> s(new (std::nothrow) RemuxSession());
    if (!s)
        return RMXL_ERR_MEMORY;
    std::memcpy(s->m_header, h, MEDIA_HEADER_SIZE);
    s->m_desc = desc;
    s->m_target = param->nTarget;
    // Target and source are wired by raw pointers: the target to this session, the source to the
    // target. m_source is declared after m_sink and so is destroyed first, before the target it
    // points to.
    s->m_sink = MakeTarget(param->nTarget, s->m_header, desc, s.get());
    if (!s->m_sink)
        return RMXL_ERR_UNSUPPORTED;
    s->m_source = MakeUnitSource(desc, s->m_sink.get());
    if (!s->m_source)
        return RMXL_ERR_UNSUPPORTED;
    *out = std::move(s);
    return RMXL_OK;
}

RemuxSession::~RemuxSession()
{
    std::lock_guard<std::mutex> lock(m_threadMx);
    // Run's own reference can be the last, and then this runs on the worker, which cannot join
    // itself. Leaving the thread joinable would end the process when m_thread is destroyed.
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    if (m_file)
        std::fclose(m_file);
}

uint32_t RemuxSession::Register(RMXL_DETAIL_CB callback, void* user)
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_callback = callback;
    m_user = user;
    return RMXL_OK;
}

uint32_t RemuxSession::RegisterOutput(RMXL_OUTPUT_CB callback, void* user)
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_output = callback;
    m_outputUser = user;
    return RMXL_OK;
}

// The thread is given a shared reference, so the session lives until Run ends even if the handle
// is released meanwhile. A handle starts once: after a stop this returns RMXL_ERR_STATE.
uint32_t RemuxSession::Start(const std::shared_ptr<RemuxSession>& self, const char* target)
{
    std::lock_guard<std::mutex> tl(m_threadMx);
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_started || m_stopping)
        return RMXL_ERR_STATE;
    if (target) {
        m_file = std::fopen(target, "wbe");
        if (!m_file)
            return RMXL_ERR_ARGUMENT;
    }
    try {
        m_thread = std::thread(&RemuxSession::Run, this, self);
    } catch (...) {
        return RMXL_ERR_MEMORY;
    }
    // Run needs m_mx before it does anything, so no callback can reach OnWorker before this is
    // set.
    m_workerId = m_thread.get_id();
    m_started = true;
    return RMXL_OK;
}

bool RemuxSession::Push(Item&& item, std::unique_lock<std::mutex>& lock)
{
    size_t n = item.data.size();
    // 32 pieces of 65536 bytes fill the limit of 2097152 exactly; the next one waits. The
    // empty-queue case lets in an item larger than the whole limit, which would otherwise wait for
    // ever. The wait gives up the lock, hence the new look at m_stopping.
    m_cvSpace.wait(lock, [&] { return m_stopping || m_queued + n <= QUEUE_LIMIT || m_queue.empty(); });
    if (m_stopping)
        return false;
    m_queued += n;
    if (m_queued > m_peak)
        m_peak = m_queued;
    m_queue.push_back(std::move(item));
    m_cvData.notify_one();
    return true;
}

uint32_t RemuxSession::Input(const uint8_t* data, uint32_t length)
{
    if (!data && length)
        return RMXL_ERR_ARGUMENT;
    std::unique_lock<std::mutex> lock(m_mx);
    if (!m_started || m_stopping)
        return RMXL_ERR_STATE;
    // A header is recognised only at the start of a call and is not queued itself. The first one
    // just sets m_headerSeen; a later one queues a restart, which takes its place behind the data
    // already given.
    if (IsOwnHeader(data, length, m_header)) {
        // The header at the start and again at every rewind.
        if (m_headerSeen) {
            Item r;
            r.restart = true;
            if (!Push(std::move(r), lock))
                return RMXL_ERR_STATE;
        }
        m_headerSeen = true;
        data += MEDIA_HEADER_SIZE;
        length -= MEDIA_HEADER_SIZE;
    }
    // RTP packets given one per call keep their call boundaries; a call
    // longer than a piece cannot be one packet.
    while (length > 0) {
        // 150000 bytes go in as 65536, 65536 and 18928. If a stop comes between pieces, the call
        // fails although the earlier ones were queued.
        uint32_t take = length < PIECE ? length : (uint32_t)PIECE;
        Item it;
        it.data.assign(data, data + take);
        if (!Push(std::move(it), lock))
            return RMXL_ERR_STATE;
        data += take;
        length -= take;
    }
    return RMXL_OK;
}

uint32_t RemuxSession::SetParameterSets(const uint8_t* sps, uint32_t spsLength, const uint8_t* pps,
                                        uint32_t ppsLength)
{
    Bytes s = StripStartCode(sps, spsLength), p = StripStartCode(pps, ppsLength);
    // The low five bits of the first byte are the H.264 unit type: 0x67 & 0x1F is 7 (SPS), 0x68 &
    // 0x1F is 8 (PPS).
    if (s.empty() || p.empty() || (s[0] & 0x1F) != 7 || (p[0] & 0x1F) != 8)
        return RMXL_ERR_ARGUMENT;
    std::unique_lock<std::mutex> lock(m_mx);
    if (m_stopping)
        return RMXL_ERR_STATE;
    // Start also needs m_mx, so the thread cannot come into being during this direct call.
    if (!m_started) {
        // No thread yet: nothing else touches the target.
        m_sink->SetParameterSets(s, p);
        return RMXL_OK;
    }
    // In order with the input, on the handle's thread.
    Item it;
    it.parameterSets = true;
    // Taken before the move below empties s.
    it.psSplit = s.size();
    it.data = std::move(s);
    it.data.insert(it.data.end(), p.begin(), p.end());
    return Push(std::move(it), lock) ? RMXL_OK : RMXL_ERR_STATE;
}

uint32_t RemuxSession::Stop()
{
    std::unique_lock<std::mutex> lock(m_mx);
    const bool first = !m_stopping;
    m_stopping = true;
    m_cvData.notify_all();
    m_cvSpace.notify_all();
    // Waiting for m_exited on the worker would never end, as only the worker sets it.
    if (!m_started || OnWorker()) {
        m_draining = false;
        return RMXL_OK; // from the callback: no callback after the running one
    }
    // A stop the callback made already stays at once.
    if (first)
        m_draining = true;
    m_cvExit.wait(lock, [&] { return m_exited; });
    // m_mx is let go before m_threadMx is taken, because Start takes them the other way round and
    // the two could block each other. Several callers may get here; the joinable test lets just
    // one join.
    lock.unlock();
    std::lock_guard<std::mutex> tl(m_threadMx);
    if (m_thread.joinable())
        m_thread.join();
    return RMXL_OK;
}

void RemuxSession::Release()
{
    // Before Start m_workerId matches no running thread, so such a session goes to Stop, which
    // returns at once.
    if (OnWorker()) {
        {
            std::lock_guard<std::mutex> lock(m_mx);
            m_stopping = true;
            m_draining = false;
            m_cvData.notify_all();
            m_cvSpace.notify_all();
        }
        // The thread holds the session until it leaves the callback.
        std::lock_guard<std::mutex> tl(m_threadMx);
        if (m_thread.joinable())
            m_thread.detach();
        return;
    }
    Stop();
}

bool RemuxSession::Emit(const uint8_t* data, uint32_t length, uint16_t dataType, uint16_t frameKind,
                        uint32_t timeStamp)
{
    // The target file goes on through a stop, until what was given is written.
    if (m_file) {
        if (dataType != RMXL_DATA_CODEC_INFO && length)
            std::fwrite(data, 1, length, m_file);
        return true;
    }
    RMXL_DETAIL_CB cb;
    void* user;
    RMXL_OUTPUT_CB out;
    void* outUser;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        // While draining, output still goes to the callbacks although m_stopping is set.
        if (m_stopping && !m_draining)
            return false;
        cb = m_callback;
        user = m_user;
        out = m_output;
        outUser = m_outputUser;
    }
    // Called without m_mx, so that a callback can call Stop, Release or Register, which lock it.
    // The copies above keep each function paired with its user pointer.
    if (cb) {
        RMXL_DETAIL_DATA rec{data, length, dataType, frameKind, timeStamp};
        cb(&rec, user);
    }
    if (out) {
        RMXL_OUTPUT_DATA rec{data, length, dataType};
        out(&rec, outUser);
    }
    // Looked at again because the callback may have stopped the session; false tells the caller to
    // give up.
    std::lock_guard<std::mutex> lock(m_mx);
    return !m_stopping || m_draining;
}

size_t RemuxSession::QueuedPeak() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_peak;
}

bool RemuxSession::WaitIdle(int ms)
{
    std::unique_lock<std::mutex> lock(m_mx);
    return m_cvIdle.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return m_exited || (m_queue.empty() && !m_busy); });
}

void RemuxSession::Run(std::shared_ptr<RemuxSession> self)
{
    for (;;) {
        Item it;
        {
            std::unique_lock<std::mutex> lock(m_mx);
            m_cvData.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            // What was given before a stop from outside still goes out; a
            // stop from the callback ends the output at once.
            if (m_stopping && ((!m_file && !m_draining) || m_queue.empty()))
                break;
            it = std::move(m_queue.front());
            m_queue.pop_front();
            m_queued -= it.data.size();
            // Set under the same lock as the pop, so WaitIdle cannot take an empty queue for
            // finished work.
            m_busy = true;
            m_cvSpace.notify_all();
        }
        bool go;
        if (it.restart) {
            go = m_source->Restart();
            m_sink->Restart();
        } else if (it.parameterSets) {
            m_sink->SetParameterSets(Bytes(it.data.begin(), it.data.begin() + (ptrdiff_t)it.psSplit),
                                     Bytes(it.data.begin() + (ptrdiff_t)it.psSplit, it.data.end()));
            go = true;
        } else {
            // Runs without m_mx, so Input can go on queueing and Emit can take the lock.
            go = m_source->Input(it.data.data(), (uint32_t)it.data.size());
        }
        {
            std::lock_guard<std::mutex> lock(m_mx);
            m_busy = false;
            m_cvIdle.notify_all();
        }
        if (!go)
            break;
    }
    // The target file is complete once Stop has returned.
    if (m_file) {
        // Closed before m_exited is set, as that flag lets Stop return; nulled so the destructor
        // does not close it again.
        std::fclose(m_file);
        m_file = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_exited = true;
        // The loop may have ended without a stop, when the source returned false. Setting this
        // makes a blocked Push, and later Input calls, fail instead of waiting for a thread that
        // is gone.
        m_stopping = true;
        m_queue.clear();
        m_queued = 0;
        m_busy = false;
        m_cvExit.notify_all();
        m_cvSpace.notify_all();
        m_cvIdle.notify_all();
    }
    // The last reference may be this one (released from the callback).
    self.reset();
}

} // namespace rmx
