// Pacing of the published packets by their time stamps: a schedule on the
// monotonic clock, anchored at the first packet, so the work between packets
// does not add up into a growing lag.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class IPacingClock {
public:
    virtual ~IPacingClock() = default;
    virtual int64_t NowNs() = 0;
    // Waits until the time; false when woken early by Wake.
    virtual bool WaitUntil(int64_t dueNs) = 0;
    // Ends the current wait and every later one at once, until Rearm.
    virtual void Wake() = 0;
    virtual void Rearm() = 0;
};

// CLOCK_MONOTONIC.
class CMonotonicPacingClock : public IPacingClock {
public:
    int64_t NowNs() override;
    bool WaitUntil(int64_t dueNs) override;
    void Wake() override;
    void Rearm() override;

private:
    std::mutex m_mx;
    std::condition_variable m_cv;
    bool m_woken = false;
};

class CPacingSchedule {
public:
    // Jumps of this much or more, steps backwards and packets later than this
    // anchor the schedule anew.
    static constexpr uint32_t JUMP_MS = 1000;
    static constexpr int64_t LATE_NS = 1000000000;

    // A packet with this time stamp (ms) at `nowNs`: true and its due time
    // when it has to wait, false when it goes at once.
    bool Due(uint32_t timeStamp, int64_t nowNs, int64_t* dueNs);
    void Reanchor() { m_anchored = false; }

private:
    bool m_anchored = false;
    uint32_t m_anchorTs = 0, m_lastTs = 0;
    int64_t m_anchorNs = 0;
};
