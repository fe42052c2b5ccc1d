/*
 * Runs a Remuxlib transform between a task's input and a publisher's server. Input creates the
 * transform from the media header and feeds it; Deliver and Pace handle the packets it puts out,
 * holding them during a pause and timing them. m_mx guards the handle, the closing flag and the
 * feeder count and is let go while input is fed or the transform stopped; m_pauseMx guards the
 * pause state. Close ends waits and holds before it stops the transform, so that a waiting
 * callback doesn't delay the stop.
 */
#include "RemuxFeed.h"

#include <cstring>

namespace {
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
} // namespace

CRemuxFeed::CRemuxFeed(RMXL_DETAIL_CB callback, void* user, Order order, std::atomic<bool>& keyResetInStream)
    : m_callback(callback), m_user(user), m_order(order), m_keyResetInStream(keyResetInStream),
      m_ownClock(new CMonotonicPacingClock), m_clock(m_ownClock.get())
{
}

CRemuxFeed::~CRemuxFeed()
{
    Discard();
}

void CRemuxFeed::SetPacingClock(IPacingClock* clock)
{
    m_clock = clock ? clock : m_ownClock.get();
}

int CRemuxFeed::CreateTransform(const unsigned char* header, int length)
{
    if (!header || length < 40)
        return NO_HEADER;
    std::memcpy(m_mediaHeader, header, 40);
    RMXL_CREATE_PARAM param{m_mediaHeader, 40, RMXL_TARGET_RTP, 0x80000};
    RMXL_HANDLE h = nullptr;
    uint32_t r = RMXL_Create(&h, &param);
    if (r != 0)
        return static_cast<int>(r);
    // Parameter sets that travel only in the session description.
    if (!m_sdpSps.empty() && !m_sdpPps.empty())
        RMXL_SetParameterSets(h, m_sdpSps.data(), static_cast<uint32_t>(m_sdpSps.size()), m_sdpPps.data(),
                              static_cast<uint32_t>(m_sdpPps.size()));
    // An earlier Close or Discard left the clock woken and the holds broken; unless both are
    // undone, each wait would fail and Deliver would refuse every packet.
    m_clock->Rearm();
    BreakHolds(false);
    if (m_order == Order::RegisterThenStart) {
        r = RMXL_RegisterDetailDataCallBack(h, m_callback, m_user);
        if (r == 0)
            r = RMXL_Start(h, 0, 0);
    } else {
        // Nothing comes out before the first input, which follows this call.
        r = RMXL_Start(h, 0, 0);
        if (r == 0)
            r = RMXL_RegisterDetailDataCallBack(h, m_callback, m_user);
    }
    if (r != 0) {
        RMXL_Stop(h);
        RMXL_Release(h);
        return static_cast<int>(r);
    }
    m_transform = h;
    m_keyResetInStream.store(true);
    return 0;
}

int CRemuxFeed::Input(const STPUBLISHDATA& data, int skip, std::atomic<bool>& healthy)
{
    std::unique_lock<std::mutex> lock(m_mx);
    if (m_closing)
        return 0;
    int result = 0;
    if (data.iDataType == 4 && !m_transformCreated.load()) {
        result = CreateTransform(data.pData, data.iLength);
        if (result != 0 && result != NO_HEADER) {
            healthy.store(false);
            return NO_HEADER;
        }
        m_transformCreated.store(true);
    }
    if (data.pData && data.iLength > 0 && m_transform && skip == 0) {
        RMXL_HANDLE h = m_transform;
        // Counted while the lock is off, so Close doesn't release a handle that is still inside
        // RMXL_InputData.
        ++m_feeding;
        lock.unlock();
        // May block while Remuxlib's queue is full; Close's RMXL_Stop wakes it.
        uint32_t r = RMXL_InputData(h, 0, data.pData, static_cast<uint32_t>(data.iLength));
        lock.lock();
        --m_feeding;
        m_cvFeed.notify_all();
        // RMXL_Stop makes a blocked call return; its result then says nothing about the stream's
        // health and is dropped.
        if (m_closing)
            return 0;
        result = static_cast<int>(r);
        if (r != 0 && result != NO_HEADER)
            healthy.store(false);
    }
    return result;
}

void CRemuxFeed::SetPaused(bool paused)
{
    std::lock_guard<std::mutex> g(m_pauseMx);
    if (m_paused && !paused)
        m_resumed.store(true);
    m_paused = paused;
}

bool CRemuxFeed::Deliver(const RMXL_DETAIL_DATA& packet, const std::function<bool(const RMXL_DETAIL_DATA&)>& send)
{
    auto paused = [this](bool* broken) {
        std::lock_guard<std::mutex> g(m_pauseMx);
        *broken = m_holdBroken;
        return m_paused;
    };
    bool broken = false;
    const bool hold = paused(&broken);
    if (broken) {
        m_kept.clear();
        return false;
    }
    if (!hold && m_kept.empty())
        return send(packet);
    // Once anything is kept, new packets queue behind it to hold the order. Resuming sends nothing
    // by itself: with A and B kept, the arrival of C after the resume sends A, B and C.
    Kept k{packet, std::vector<uint8_t>(packet.pData, packet.pData + packet.nLength)};
    m_kept.push_back(std::move(k));
    while (!m_kept.empty()) {
        // Asked before each packet, so a new pause leaves the rest in the queue and counts as
        // success, while a break returns false.
        if (paused(&broken) || broken)
            return !broken;
        RMXL_DETAIL_DATA r = m_kept.front().record;
        // The stored record still points at the buffer it came with, so it is turned to the kept
        // copy.
        r.pData = m_kept.front().bytes.data();
        if (!send(r)) {
            m_kept.clear();
            return false;
        }
        m_kept.pop_front();
    }
    return true;
}

void CRemuxFeed::BreakHolds(bool broken)
{
    std::lock_guard<std::mutex> g(m_pauseMx);
    m_holdBroken = broken;
}

bool CRemuxFeed::Pace(uint32_t timeStamp, uint32_t resets)
{
    // The time of a pause is no lag to catch up on.
    if (m_resumed.exchange(false))
        m_schedule.Reanchor();
    if (resets != m_seenResets) {
        m_seenResets = resets;
        // A running transform takes the rewind in stream order and keeps its
        // times running across it, while the reset was made where the feeder
        // is, up to its whole queue ahead of this packet: anchoring here would
        // shift the pace in mid-stream. A real step back anchors anew anyway.
        if (!m_keyResetInStream.load())
            m_schedule.Reanchor();
    }
    int64_t due = 0;
    // False comes only from a wait that was woken. With the anchor at stamp 1000, a packet stamped
    // 1040 arriving after 15 ms waits the remaining 25 ms.
    return !m_schedule.Due(timeStamp, m_clock->NowNs(), &due) || m_clock->WaitUntil(due);
}

bool CRemuxFeed::Close(const std::function<bool(bool)>& idle, const std::function<bool()>& closePublish)
{
    std::unique_lock<std::mutex> lock(m_mx);
    if (idle(m_transform != nullptr))
        return true;
    m_closing = true;
    RMXL_HANDLE h = m_transform;
    // Let go so a blocked feeder can take it again after its call returns; m_closing makes new
    // input return 0 meanwhile.
    lock.unlock();
    if (h) {
        // A pacing wait ends at once; RMXL_Stop wakes a blocked feeder and
        // returns once no callback runs any more.
        m_clock->Wake();
        BreakHolds(true);
        if (RMXL_Stop(h) != 0) {
            BreakHolds(false);
            lock.lock();
            m_closing = false;
            return false;
        }
        m_kept.clear(); // no callback runs any more
        lock.lock();
        m_cvFeed.wait(lock, [&] { return m_feeding == 0; });
        lock.unlock();
        if (RMXL_Release(h) != 0) {
            lock.lock();
            m_closing = false;
            return false;
        }
        lock.lock();
        m_transform = nullptr;
        m_transformCreated.store(false);
        m_keyResetInStream.store(false);
        lock.unlock();
    }
    // m_closing is still set here, so no input can create a new transform while the publish is
    // being closed.
    bool ok = closePublish();
    lock.lock();
    m_closing = false;
    return ok;
}

void CRemuxFeed::Discard()
{
    // The handle is taken out under the lock, so a second call finds none. There is no wait for
    // m_feeding: input must have ended before.
    std::unique_lock<std::mutex> lock(m_mx);
    RMXL_HANDLE h = m_transform;
    m_transform = nullptr;
    m_transformCreated.store(false);
    lock.unlock();
    if (h) {
        m_clock->Wake();
        BreakHolds(true);
        RMXL_Stop(h);
        m_kept.clear();
        RMXL_Release(h);
    }
}

int CRemuxFeed::ConvertStreamData(const STPUBLISHDATA& in, int protocol, STPUBLISHDATA* out, bool* converted)
{
    if (!out || !converted)
        return m_netCheckResult;
    if (in.iDataType != 0) {
        out->iDataType = in.iDataType;
        out->iLength = in.iLength;
        out->pData = in.pData;
        *converted = false;
        return m_netCheckResult;
    }
    SdpStreamInfo info = ParseSdpStream(reinterpret_cast<const char*>(in.pData), in.iLength);
    // out will point into this member, so the header lasts until the next description is
    // converted. The parameter sets wait for CreateTransform, hence the description has to be
    // converted before the header is fed.
    m_latestHeader = info.header;
    m_sdpSps = std::move(info.sps);
    m_sdpPps = std::move(info.pps);
    out->iDataType = 4;
    out->iLength = 40;
    out->pData = m_latestHeader.data();
    *converted = true;
    const uint8_t* h = m_latestHeader.data();
    m_netCheckResult = CheckStreamFormat(Le16(h + 8), Le16(h + 10), Le16(h + 12), protocol);
    return m_netCheckResult;
}
