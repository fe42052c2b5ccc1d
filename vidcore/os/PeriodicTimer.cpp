#include "os/PeriodicTimer.h"

#include "os/OsThread.h"
#include "os/TimerDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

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
    std::atomic<bool> ended{false};  // the loop has returned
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

// Tick threads of timers removed from inside their own callback: they end
// once it returns and are joined later (a library must not be unloaded with
// its threads running). Not a static object: such a thread may still run
// at exit.
struct EndedTickers {
    std::mutex lock;
    std::vector<std::pair<std::shared_ptr<TimerTicker>, std::thread>> threads;
};
std::atomic<EndedTickers*> g_pEnded{nullptr};

EndedTickers& Ended()
{
    EndedTickers* e = g_pEnded.load();
    if (!e) {
        EndedTickers* made = new EndedTickers;
        if (g_pEnded.compare_exchange_strong(e, made))
            e = made;
        else
            delete made;
    }
    return *e;
}

// Joins those that have ended (all of them with `all`), never this thread.
void JoinEnded(bool all)
{
    EndedTickers* e = g_pEnded.load();
    if (!e)
        return;
    std::vector<std::thread> join;
    {
        std::lock_guard<std::mutex> g(e->lock);
        for (auto it = e->threads.begin(); it != e->threads.end();) {
            if (it->second.get_id() != std::this_thread::get_id() && (all || it->first->ended.load())) {
                join.push_back(std::move(it->second));
                it = e->threads.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (std::thread& t : join)
        t.join();
}

template <typename Loop>
std::thread StartTicker(Loop loop, const std::shared_ptr<TimerTicker>& t)
{
    return std::thread([loop, t] {
        loop(t);
        t->ended = true;
    });
}

int64_t MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000ll + ts.tv_nsec;
}

void RaiseThreadPriority()
{
    const int highest = 4;
    OS_ShiftThreadNice(OS_NiceForPriority(&highest));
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
    JoinEnded(false);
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
            t->thread = StartTicker(EventLoop, t);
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
        t->thread = StartTicker(WaitableLoop, t);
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
    if (t->thread.get_id() == std::this_thread::get_id()) {
        // Called from the callback: the thread ends once it returns.
        EndedTickers& e = Ended();
        std::lock_guard<std::mutex> g(e.lock);
        e.threads.emplace_back(t, std::move(t->thread));
        return;
    }
    if (t->thread.joinable())
        t->thread.join();
    JoinEnded(false);
}

bool CPeriodicTimer::EndTickers()
{
    JoinEnded(true);
    EndedTickers* e = g_pEnded.exchange(nullptr);
    if (e) {
        std::lock_guard<std::mutex> g(e->lock);
        if (!e->threads.empty()) {
            g_pEnded.store(e);
            return false;
        }
    }
    delete e;
    return true;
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
