/*
 * Runs each timer on a thread of its own and calls the user's function there. Creating a timer
 * claims a slot in a fixed table under the table lock and starts the thread, which waits either on
 * a condition variable with absolute deadlines or on a timerfd. Destroying it takes the state out
 * of the table, sets the stop flag and wakes the thread through the condition variable or the
 * eventfd. It then joins the thread, or detaches it when called from the callback itself.
 */
#include "xrt/XrtSync.h"

#include "xrt/XrtTimeScale.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// What a timer and its thread share; the thread holds its own reference so a
// timer destroyed from inside its callback leaves the thread valid memory.
struct TimerState {
    int32_t id = -1;
    XRT_TIMER_FN fn = nullptr;
    void* user = nullptr;
    int64_t periodNs = 0;
    int kind = 0;
    std::atomic<bool> stop{false};
    pthread_mutex_t lock;
    pthread_cond_t cond;
    int stopFd = -1;
    pthread_t thread{};

    TimerState()
    {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        // Has to match the clock behind xrt::MonotonicNs, from which the deadlines come; against
        // the default realtime clock they would mean nothing.
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_mutex_init(&lock, nullptr);
        pthread_cond_init(&cond, &attr);
        pthread_condattr_destroy(&attr);
    }
    ~TimerState()
    {
        pthread_cond_destroy(&cond);
        pthread_mutex_destroy(&lock);
        if (stopFd >= 0)
            ::close(stopFd);
    }
};

struct TimerEntry {
    bool inUse = false;
    std::shared_ptr<TimerState> state;
};

// Made on first use and kept until the process ends, so a timer thread still
// finishing at exit never meets a destroyed table.
std::mutex& TableLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

TimerEntry* Timers()
{
    static TimerEntry* table = new TimerEntry[XRT_TIMER_MAX];
    return table;
}

// Kind 0: absolute monotonic deadlines; a late tick does not burst to catch up.
void DeadlineLoop(TimerState* t)
{
    int64_t next = xrt::MonotonicNs() + t->periodNs;
    for (;;) {
        pthread_mutex_lock(&t->lock);
        timespec deadline = xrt::NsToTimespec(next);
        // A wakeup without a timeout waits again on the same absolute deadline, so it doesn't
        // shift the tick. The flag is set under the lock, so a stop can't slip in between this
        // test and the wait.
        while (!t->stop.load()) {
            if (pthread_cond_timedwait(&t->cond, &t->lock, &deadline) == ETIMEDOUT)
                break;
        }
        pthread_mutex_unlock(&t->lock);
        if (t->stop.load())
            return;
        t->fn(t->id, t->user);
        next += t->periodNs;
        int64_t now = xrt::MonotonicNs();
        // With a 10 ms period and a tick due at 100, a callback that lasts until 125 moves the
        // next tick to 135 instead of 110.
        if (next <= now)
            next = now + t->periodNs;
    }
}

// Kind 1: a timerfd that first fires after 1 ms, then every period.
void TimerFdLoop(TimerState* t)
{
    int tfd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (tfd < 0)
        return;
    itimerspec spec{};
    // A zero it_value would disarm the timer, so a very small scale still gives 1 ns.
    spec.it_value = xrt::NsToTimespec(xrt::ScaledWaitNs(1) > 0 ? xrt::ScaledWaitNs(1) : 1);
    spec.it_interval = xrt::NsToTimespec(t->periodNs > 0 ? t->periodNs : 1);
    if (timerfd_settime(tfd, 0, &spec, nullptr) != 0) {
        ::close(tfd);
        return;
    }
    while (!t->stop.load()) {
        pollfd fds[2] = {{tfd, POLLIN, 0}, {t->stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents || t->stop.load())
            break;
        uint64_t expirations;
        // The read resets the expiration count, and its value is not used: several periods missed
        // during a long callback give one call.
        if ((fds[0].revents & POLLIN) && ::read(tfd, &expirations, sizeof expirations) == sizeof expirations)
            t->fn(t->id, t->user);
    }
    ::close(tfd);
}

void* TimerThread(void* arg)
{
    auto* holder = static_cast<std::shared_ptr<TimerState>*>(arg);
    std::shared_ptr<TimerState> t = std::move(*holder);
    delete holder;
    if (t->kind == 0)
        DeadlineLoop(t.get());
    else
        TimerFdLoop(t.get());
    return nullptr;
}

} // namespace

int XRT_Timer_Create(XRT_TIMER_FN fn, void* user, uint32_t periodMs, int32_t* timerId, int multimedia)
{
    if (!fn || !timerId)
        return XRT_ERROR;
    // Held until the entry is filled, so an early callback that destroys its own timer waits for
    // the entry and the thread handle to be in place.
    std::lock_guard<std::mutex> guard(TableLock());
    TimerEntry* timers = Timers();
    int32_t id = -1;
    for (int32_t i = 0; i < XRT_TIMER_MAX; ++i) {
        if (!timers[i].inUse) {
            id = i;
            break;
        }
    }
    if (id < 0)
        return XRT_ERROR;
    auto t = std::make_shared<TimerState>();
    t->id = id;
    t->fn = fn;
    t->user = user;
    t->periodNs = xrt::ScaledWaitNs(periodMs);
    if (t->periodNs <= 0)
        t->periodNs = 1000;
    t->kind = multimedia ? 0 : 1;
    if (t->kind == 1) {
        // poll() can't wait on a condition variable, so this kind is woken through a descriptor.
        t->stopFd = eventfd(0, EFD_CLOEXEC);
        if (t->stopFd < 0)
            return XRT_ERROR;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 0x40000);
    // Carries a reference through the void pointer. The new thread deletes it; if no thread
    // starts, it is deleted here.
    auto* holder = new std::shared_ptr<TimerState>(t);
    int rc = pthread_create(&t->thread, &attr, TimerThread, holder);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete holder;
        return XRT_ERROR;
    }
    timers[id].inUse = true;
    timers[id].state = t;
    *timerId = id;
    return XRT_OK;
}

int XRT_Timer_Destroy(int32_t timerId)
{
    if (timerId < 0 || timerId >= XRT_TIMER_MAX)
        return XRT_ERROR;
    std::shared_ptr<TimerState> t;
    {
        std::lock_guard<std::mutex> guard(TableLock());
        TimerEntry* timers = Timers();
        if (!timers[timerId].inUse)
            return XRT_ERROR;
        // Taken out under the lock, so a second destroy of the same id fails. The join below runs
        // with the table unlocked, because the callback it waits for may create or destroy timers
        // itself.
        t = std::move(timers[timerId].state);
        timers[timerId].inUse = false;
    }
    pthread_mutex_lock(&t->lock);
    t->stop.store(true);
    pthread_cond_signal(&t->cond);
    pthread_mutex_unlock(&t->lock);
    if (t->stopFd >= 0) {
        uint64_t one = 1;
        ssize_t w = ::write(t->stopFd, &one, sizeof one);
        (void)w;
    }
    if (pthread_equal(t->thread, pthread_self())) {
        // Called from the callback: the thread ends once the callback returns.
        pthread_detach(t->thread);
    } else {
        // Waits for a running callback; none comes after this.
        pthread_join(t->thread, nullptr);
    }
    return XRT_OK;
}
