#include "os/PeriodicTimer.h"

#include "os/TimerDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>

// State shared by a timer and its tick thread. The thread keeps its own
// reference, so a timer removed (or deleted) from inside its callback leaves the
// thread something valid to finish with.
struct TimerTicker {
    TIMER_CALLBACK callback = nullptr;
    void* context = nullptr;
    std::shared_ptr<std::mutex> tickLock;
    std::atomic<uint32_t> period{0};
    std::atomic<bool> rearm{false};
    std::atomic<bool> stop{false};
    std::mutex m;
    std::condition_variable cv;
    int stopFd = -1;  // kind 1: wakes the poll at once
    std::thread thread;

    ~TimerTicker()
    {
        if (stopFd >= 0)
            ::close(stopFd);
    }

    void Tick()
    {
        std::lock_guard<std::mutex> g(*tickLock);
        if (!stop.load() && callback)
            callback(context);
    }
};

namespace {

std::mutex g_mmLock;
int g_liveMmTimers = 0;
uint32_t g_resolutionInForce = 0;
std::atomic<uint32_t> g_nextTimerId{1};

int64_t MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000ll + ts.tv_nsec;
}

void RaiseThreadPriority()
{
    // Asked for, quietly not had without the privilege.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -4);
}

// Kind 0: absolute deadlines on the monotonic clock; a late tick does not make
// the next ones burst to catch up.
void EventLoop(std::shared_ptr<TimerTicker> t)
{
    RaiseThreadPriority();
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(t->period.load());
    auto next = clock::now() + period;
    for (;;) {
        {
            std::unique_lock<std::mutex> lk(t->m);
            if (t->cv.wait_until(lk, next, [&] { return t->stop.load(); }))
                return;
        }
        t->Tick();
        next += period;
        const auto now = clock::now();
        if (next <= now)
            next = now + period;
    }
}

itimerspec Spec(uint32_t periodMs, long firstNs)
{
    itimerspec s{};
    s.it_value.tv_nsec = firstNs;
    s.it_interval.tv_sec = periodMs / 1000;
    s.it_interval.tv_nsec = static_cast<long>(periodMs % 1000) * 1000000l;
    return s;
}

// Kind 1: a timerfd serviced by this thread; a new period is picked up at the
// next tick, with an immediate first expiry.
void WaitableLoop(std::shared_ptr<TimerTicker> t)
{
    int tfd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (tfd < 0)
        return;
    itimerspec s = Spec(t->period.load(), 100);
    if (timerfd_settime(tfd, 0, &s, nullptr) != 0) {
        ::close(tfd);
        return;
    }
    while (!t->stop.load()) {
        if (t->rearm.exchange(false)) {
            s = Spec(t->period.load(), 1);
            if (timerfd_settime(tfd, 0, &s, nullptr) != 0)
                break;
        }
        pollfd fds[2] = {{tfd, POLLIN, 0}, {t->stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            break;
        if (fds[0].revents & POLLIN) {
            uint64_t expirations;
            if (::read(tfd, &expirations, sizeof expirations) == sizeof expirations)
                t->Tick();
        }
    }
    ::close(tfd);
}

} // namespace

CPeriodicTimer::CPeriodicTimer()
    : m_nKind(KIND_NONE), m_pCallback(nullptr), m_pContext(nullptr), m_uPeriod(40),
      m_uEventResolution(0), m_uTimerId(0), m_pTickLock(std::make_shared<std::mutex>()), m_llFrequency(0),
      m_llStartCount(0)
{
}

CPeriodicTimer::~CPeriodicTimer() { Remove(); }

bool CPeriodicTimer::Create(int kind, uint32_t periodMs, TIMER_CALLBACK callback, void* context)
{
    switch (kind) {
    case KIND_MULTIMEDIA:
        return CreateMultimediaTimer(periodMs, callback, context) ||
               CreateWaitableTimerThread(periodMs, callback, context);
    case KIND_WAITABLE:
        return CreateWaitableTimerThread(periodMs, callback, context);
    case KIND_STOPWATCH:
        if (!ReadFrequency())
            return false;
        m_nKind = KIND_STOPWATCH;
        return true;
    default:
        return false;
    }
}

bool CPeriodicTimer::CreateMultimediaTimer(uint32_t periodMs, TIMER_CALLBACK callback, void* context)
{
    m_pCallback = callback;
    m_pContext = context;
    m_uPeriod = periodMs;

    std::lock_guard<std::mutex> g(g_mmLock);
    bool begun = false;
    if (g_liveMmTimers == 0) {
        ITimerDevice* dev = GetTimerDevice();
        uint32_t minMs = 0, maxMs = 0;
        if (!dev->GetCaps(&minMs, &maxMs))
            return false;
        uint32_t res = std::min(std::max(minMs, 10u), maxMs);
        if (!dev->BeginPeriod(res))
            return false;
        g_resolutionInForce = res;
        begun = true;
    }
    m_uEventResolution = g_resolutionInForce;

    auto t = std::make_shared<TimerTicker>();
    t->callback = callback;
    t->context = context;
    t->tickLock = m_pTickLock;
    t->period = periodMs;
    bool started = periodMs > 0;
    if (started) {
        try {
            t->thread = std::thread(EventLoop, t);
        } catch (...) {
            started = false;
        }
    }
    if (!started) {
        // Give back a resolution begun for this timer alone.
        if (begun)
            GetTimerDevice()->EndPeriod(g_resolutionInForce);
        return false;
    }
    m_pEvent = std::move(t);
    m_uTimerId = g_nextTimerId.fetch_add(1);
    if (m_uTimerId == 0)
        m_uTimerId = g_nextTimerId.fetch_add(1);
    ++g_liveMmTimers;
    m_nKind = KIND_MULTIMEDIA;
    return true;
}

bool CPeriodicTimer::CreateWaitableTimerThread(uint32_t periodMs, TIMER_CALLBACK callback, void* context)
{
    m_pCallback = callback;
    m_pContext = context;
    m_uPeriod = periodMs;

    auto t = std::make_shared<TimerTicker>();
    t->callback = callback;
    t->context = context;
    t->tickLock = m_pTickLock;
    t->period = periodMs;
    t->stopFd = eventfd(0, EFD_CLOEXEC);
    if (t->stopFd < 0)
        return false;
    try {
        t->thread = std::thread(WaitableLoop, t);
    } catch (...) {
        return false;
    }
    m_pThread = std::move(t);
    m_nKind = KIND_WAITABLE;
    return true;
}

void CPeriodicTimer::StopTicker(const std::shared_ptr<TimerTicker>& t)
{
    {
        std::lock_guard<std::mutex> g(t->m);
        t->stop = true;
    }
    t->cv.notify_all();
    if (t->stopFd >= 0) {
        uint64_t one = 1;
        (void)!::write(t->stopFd, &one, sizeof one);
    }
    if (t->thread.get_id() == std::this_thread::get_id())
        t->thread.detach();  // called from the callback: the thread ends once it returns
    else if (t->thread.joinable())
        t->thread.join();
}

void CPeriodicTimer::KillEvent()
{
    if (!m_uTimerId)
        return;
    std::shared_ptr<TimerTicker> t = std::move(m_pEvent);
    m_uTimerId = 0;
    if (t)
        StopTicker(t);  // outside g_mmLock: a running callback may create timers
    std::lock_guard<std::mutex> g(g_mmLock);
    if (--g_liveMmTimers == 0)
        GetTimerDevice()->EndPeriod(g_resolutionInForce);
}

bool CPeriodicTimer::Remove()
{
    bool result = true;
    switch (m_nKind) {
    case KIND_MULTIMEDIA:
        KillEvent();
        break;
    case KIND_WAITABLE:
        if (m_pThread) {
            std::shared_ptr<TimerTicker> t = std::move(m_pThread);
            StopTicker(t);
        }
        break;
    case KIND_STOPWATCH:
        m_llFrequency = 0;
        break;
    default:
        result = false;
        break;
    }
    m_nKind = KIND_NONE;
    return result;
}

bool CPeriodicTimer::ChangePeriod(uint32_t periodMs)
{
    if (periodMs < m_uEventResolution)
        m_uEventResolution = periodMs;
    if (m_uTimerId) {
        const uint32_t old = m_uPeriod;
        KillEvent();
        if (!CreateMultimediaTimer(periodMs, m_pCallback, m_pContext) &&
            !CreateWaitableTimerThread(periodMs, m_pCallback, m_pContext)) {
            m_uPeriod = old;
            return false;
        }
    } else if (m_pThread) {
        m_pThread->period = periodMs;
        m_pThread->rearm = true;
    }
    m_uPeriod = periodMs;
    return true;
}

bool CPeriodicTimer::ReadFrequency()
{
    m_llFrequency = 1000000000ll;  // the monotonic clock counts nanoseconds
    return true;
}

void CPeriodicTimer::ReadStartCount() { m_llStartCount = MonotonicNs(); }

bool CPeriodicTimer::GetElapsedMs(uint32_t* out)
{
    if (m_nKind != KIND_STOPWATCH || m_llFrequency == 0 || !out)
        return false;
    const int64_t count = MonotonicNs();
    if (count < m_llStartCount)
        return false;
    const int64_t d = count - m_llStartCount;
    const int64_t ms = d / m_llFrequency * 1000 + d % m_llFrequency * 1000 / m_llFrequency;
    *out = static_cast<uint32_t>(ms);
    return true;
}

int CPeriodicTimer::LiveMultimediaTimers()
{
    std::lock_guard<std::mutex> g(g_mmLock);
    return g_liveMmTimers;
}

uint32_t CPeriodicTimer::ResolutionInForce()
{
    std::lock_guard<std::mutex> g(g_mmLock);
    return g_resolutionInForce;
}
