// The test time base: FARLINK_TIME_SCALE multiplies every timed wait of xrt and
// divides the monotonic clocks it reads, so measured and waited durations agree.
#pragma once

#include <cstdint>
#include <ctime>

namespace xrt {

double TimeScale();
// A wait of ms milliseconds in real nanoseconds (ms >= 0).
int64_t ScaledWaitNs(int64_t ms);
// The same for poll(): real milliseconds, at least 1 for a positive wait; -1 stays -1.
int ScaledPollMs(int64_t ms);
// Real monotonic nanoseconds (unscaled), for deadlines.
int64_t MonotonicNs();
// Scaled monotonic microseconds.
int64_t ScaledMonotonicUs();
// An absolute CLOCK_MONOTONIC deadline ms (scaled) from now.
timespec DeadlineAfterMs(int64_t ms);
timespec NsToTimespec(int64_t ns);
// Remaining real time to a deadline, as poll() milliseconds (0 when past, rounded up).
int PollMsUntil(int64_t deadlineNs);

} // namespace xrt

// The scaled tick count in milliseconds.
uint32_t XRT_GetTickCount();
