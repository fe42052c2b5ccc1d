// The Remuxlib transform a publisher feeds: made from the task's first media
// header, fed from the task's thread, paced on Remuxlib's thread, and ended so
// that no feeder and no callback is left inside it. Both publishers use it;
// what they do with the packets is their own.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "PacingClock.h"
#include "Protocol.h"
#include "PublishCheck.h"
#include "RemuxlibApi.h"

class CRemuxFeed {
public:
    // The order of the two calls that follow the transform's creation.
    enum class Order { RegisterThenStart, StartThenRegister };
    static constexpr int NO_HEADER = static_cast<int>(0x800000ffu);

    // `keyResetInStream` is the publisher's flag, set while a transform runs.
    CRemuxFeed(RMXL_DETAIL_CB callback, void* user, Order order, std::atomic<bool>& keyResetInStream);
    ~CRemuxFeed();

    // The clock pacing runs on (null: the monotonic clock). Set before the first input.
    void SetPacingClock(IPacingClock* clock);

    // A task's input: the first media header (type 4) makes the transform,
    // data then goes in unless `skip`. A failure clears `healthy`. Returns 0,
    // NO_HEADER, or Remuxlib's code.
    int Input(const STPUBLISHDATA& data, int skip, std::atomic<bool>& healthy);

    // On Remuxlib's thread, for a packet of type 2: waits for its due time,
    // anchoring afresh when `resets` (the publisher's rewind count) moved.
    // False when woken by a close.
    bool Pace(uint32_t timeStamp, uint32_t resets);

    // The task's pause: the packets that come out meanwhile are kept, so a
    // pause reaches the readers at once rather than after everything queued
    // inside the transform. The resume paces anew.
    void SetPaused(bool paused);
    // On Remuxlib's thread, for each packet: hands it to `send`, the kept
    // ones first and in order; keeps it while paused. Remuxlib's thread is
    // never held, so a feeder blocked on its full queue gets free and sees
    // the pause. False once `send` is (being closed).
    bool Deliver(const RMXL_DETAIL_DATA& packet, const std::function<bool(const RMXL_DETAIL_DATA&)>& send);

    // Ends the transform, then the server side through `closePublish`. Input
    // is refused meanwhile. `idle`, asked under the lock with whether a
    // transform exists, tells there is nothing to close. False (and the
    // transform kept) when Remuxlib refuses.
    bool Close(const std::function<bool(bool)>& idle, const std::function<bool()>& closePublish);

    // What a destructor does after a Close that failed: stops and releases
    // the transform regardless.
    void Discard();

    // Network streams: the session description (type 0) becomes the media
    // header of its stream, whose parameter sets the next transform is given.
    // Returns the publishability of that stream.
    int ConvertStreamData(const STPUBLISHDATA& in, int protocol, STPUBLISHDATA* out, bool* converted);

private:
    int CreateTransform(const unsigned char* header, int length);
    void BreakHolds(bool broken);

    const RMXL_DETAIL_CB m_callback;
    void* const m_user;
    const Order m_order;
    std::atomic<bool>& m_keyResetInStream;

    // The lock is taken by Input and Close, never on Remuxlib's thread.
    std::mutex m_mx;
    std::condition_variable m_cvFeed;
    RMXL_HANDLE m_transform = nullptr;
    int m_feeding = 0;
    bool m_closing = false;
    std::atomic<bool> m_transformCreated{false};
    uint8_t m_mediaHeader[40] = {};

    // From the last session description converted.
    MediaHeaderBytes m_latestHeader{};
    std::vector<uint8_t> m_sdpSps, m_sdpPps;
    int m_netCheckResult = 0;

    // Pacing, on Remuxlib's thread.
    std::unique_ptr<CMonotonicPacingClock> m_ownClock;
    IPacingClock* m_clock;
    CPacingSchedule m_schedule;
    uint32_t m_seenResets = 0;

    std::mutex m_pauseMx;
    bool m_paused = false;
    bool m_holdBroken = false; // a close drops what is kept, until the next transform
    std::atomic<bool> m_resumed{false};
    // On Remuxlib's thread (and by Close once its callbacks have ended): the
    // packets kept during a pause.
    struct Kept {
        RMXL_DETAIL_DATA record;
        std::vector<uint8_t> bytes;
    };
    std::deque<Kept> m_kept;
};
