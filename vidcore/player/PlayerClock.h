// The one clock of the players: what their stopwatches read and how their
// threads wait. Replaceable, so that tests drive time themselves.
#pragma once
#include <cstdint>

class IPlayerClock {
public:
    virtual ~IPlayerClock() = default;
    // Milliseconds of a monotonic clock (wrapping at 2^32).
    virtual uint32_t NowMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

// The clock new players take; never null. Null restores the system clock.
IPlayerClock* GetPlayerClock();
void SetPlayerClock(IPlayerClock* clock);

// Measures elapsed milliseconds on a player clock.
class CPlayerStopwatch {
public:
    explicit CPlayerStopwatch(IPlayerClock* clock) : m_pClock(clock) {}
    void Start() { m_uStart = m_pClock->NowMs(); }
    void Restart() { Start(); }
    uint32_t ElapsedMs() const { return m_pClock->NowMs() - m_uStart; }

private:
    IPlayerClock* m_pClock;
    uint32_t m_uStart = 0;
};
