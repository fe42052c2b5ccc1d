/*
 * Takes one scale factor from the environment and applies it both ways: wait lengths are
 * multiplied by it, and the clock readings handed out as scaled are divided by it. Deadlines stay
 * in real nanoseconds, and just the wait added to them is scaled. With a factor of 1 the
 * arithmetic stays in integers, so nothing is lost to rounding in double.
 */
#include "xrt/XrtTimeScale.h"

#include <cmath>
#include <cstdlib>

namespace xrt {

double TimeScale()
{
    // Read once, on first use; a later change to the environment has no effect.
    static const double scale = [] {
        const char* s = std::getenv("FARLINK_TIME_SCALE");
        if (!s || !*s)
            return 1.0;
        char* end = nullptr;
        double v = std::strtod(s, &end);
        // Written as !(v > 0.0) so that NaN is refused together with zero and negative values.
        if (end == s || !(v > 0.0) || !std::isfinite(v))
            return 1.0;
        return v;
    }();
    return scale;
}

int64_t ScaledWaitNs(int64_t ms)
{
    if (ms <= 0)
        return 0;
    double scale = TimeScale();
    if (scale == 1.0)
        return ms * 1000000;
    return static_cast<int64_t>(static_cast<double>(ms) * 1e6 * scale);
}

int ScaledPollMs(int64_t ms)
{
    if (ms < 0)
        return -1;
    if (ms == 0)
        return 0;
    int64_t ns = ScaledWaitNs(ms);
    // Rounds up: 1 ms at scale 0.25 is 250000 ns and becomes 1 ms, not a poll of 0.
    int64_t r = (ns + 999999) / 1000000;
    if (r < 1)
        r = 1;
    if (r > 0x7FFFFFFF)
        r = 0x7FFFFFFF;
    return static_cast<int>(r);
}

int64_t MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t ScaledMonotonicUs()
{
    double scale = TimeScale();
    int64_t us = MonotonicNs() / 1000;
    if (scale == 1.0)
        return us;
    return static_cast<int64_t>(static_cast<double>(us) / scale);
}

timespec NsToTimespec(int64_t ns)
{
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    return ts;
}

timespec DeadlineAfterMs(int64_t ms)
{
    return NsToTimespec(MonotonicNs() + ScaledWaitNs(ms));
}

int PollMsUntil(int64_t deadlineNs)
{
    int64_t left = deadlineNs - MonotonicNs();
    if (left <= 0)
        return 0;
    int64_t ms = (left + 999999) / 1000000;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

} // namespace xrt

uint32_t XRT_GetTickCount()
{
    // The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
    return static_cast<uint32_t>(static_cast<uint64_t>(xrt::ScaledMonotonicUs() / 1000));
}
