#include "player/PlayerClock.h"

#include <atomic>
#include <ctime>

namespace {
class CSystemClock : public IPlayerClock {
public:
    uint32_t NowMs() override
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
    }
    void SleepMs(uint32_t ms) override
    {
        timespec ts{(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
};

CSystemClock g_SystemClock;
std::atomic<IPlayerClock*> g_pClock{&g_SystemClock};
} // namespace

IPlayerClock* GetPlayerClock() { return g_pClock.load(); }

void SetPlayerClock(IPlayerClock* clock) { g_pClock.store(clock ? clock : &g_SystemClock); }
