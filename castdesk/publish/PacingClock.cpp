#include "PacingClock.h"

#include <time.h>

#include <chrono>

int64_t CMonotonicPacingClock::NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool CMonotonicPacingClock::WaitUntil(int64_t dueNs)
{
    std::unique_lock<std::mutex> lock(m_mx);
    for (;;) {
        if (m_woken)
            return false;
        int64_t left = dueNs - NowNs();
        if (left <= 0)
            return true;
        // steady_clock is CLOCK_MONOTONIC here; waiting by the remaining
        // span keeps the two clocks from having to agree on an origin.
        m_cv.wait_for(lock, std::chrono::nanoseconds(left));
    }
}

void CMonotonicPacingClock::Wake()
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_woken = true;
    m_cv.notify_all();
}

void CMonotonicPacingClock::Rearm()
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_woken = false;
}

bool CPacingSchedule::Due(uint32_t ts, int64_t nowNs, int64_t* dueNs)
{
    if (!m_anchored || ts - m_lastTs >= JUMP_MS) {
        // First packet, a jump or a step backwards (which wraps to a large
        // difference): no wait, the schedule starts here.
        m_anchored = true;
        m_anchorTs = m_lastTs = ts;
        m_anchorNs = nowNs;
        return false;
    }
    m_lastTs = ts;
    int64_t due = m_anchorNs + static_cast<int64_t>(ts - m_anchorTs) * 1000000;
    if (nowNs - due > LATE_NS) {
        // Far behind (after a pause): go on at the stream's pace from here
        // rather than sending the backlog at full speed.
        m_anchorTs = ts;
        m_anchorNs = nowNs;
        return false;
    }
    if (due <= nowNs)
        return false;
    *dueNs = due;
    return true;
}
