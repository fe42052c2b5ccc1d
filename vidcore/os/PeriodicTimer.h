// The engine's timer: a periodic timer on a high-priority thread of its own
// (kind 0), a timer serviced by a thread with a timerfd (kind 1), or a
// stopwatch that only measures (kind 2). Kind 3 is "none".
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

typedef void (*TIMER_CALLBACK)(void* context);

struct TimerTicker;

class CPeriodicTimer {
public:
    enum Kind { KIND_MULTIMEDIA = 0, KIND_WAITABLE = 1, KIND_STOPWATCH = 2, KIND_NONE = 3 };

    CPeriodicTimer();
    ~CPeriodicTimer();
    CPeriodicTimer(const CPeriodicTimer&) = delete;
    CPeriodicTimer& operator=(const CPeriodicTimer&) = delete;

    bool Create(int kind, uint32_t periodMs, TIMER_CALLBACK callback, void* context);
    bool CreateMultimediaTimer(uint32_t periodMs, TIMER_CALLBACK callback, void* context);
    bool CreateWaitableTimerThread(uint32_t periodMs, TIMER_CALLBACK callback, void* context);
    // Stops ticking. Waits for a running callback, except when called from
    // inside the callback itself, where the tick thread ends once it returns.
    bool Remove();
    bool ChangePeriod(uint32_t periodMs);
    bool GetElapsedMs(uint32_t* out);

    // Stopwatch reads.
    bool ReadFrequency();
    void ReadStartCount();

    int Kind() const { return m_nKind; }
    uint32_t Period() const { return m_uPeriod; }
    uint32_t EventResolution() const { return m_uEventResolution; }

    // Process-wide: live periodic timers of kind 0 and the resolution in force.
    static int LiveMultimediaTimers();
    static uint32_t ResolutionInForce();
    // At the library's end: joins the tick threads of timers removed from
    // their own callback; false if one is that of the calling thread.
    static bool EndTickers();

private:
    void KillEvent();
    static void StopTicker(const std::shared_ptr<TimerTicker>& ticker);

    int m_nKind;
    TIMER_CALLBACK m_pCallback;
    void* m_pContext;
    uint32_t m_uPeriod;
    uint32_t m_uEventResolution;
    uint32_t m_uTimerId;
    std::shared_ptr<TimerTicker> m_pEvent;   // tick thread of kind 0
    std::shared_ptr<TimerTicker> m_pThread;  // tick thread of kind 1
    // Callbacks of one timer never overlap, even across a re-created tick thread.
    std::shared_ptr<std::mutex> m_pTickLock;
    int64_t m_llFrequency;
    int64_t m_llStartCount;
};
