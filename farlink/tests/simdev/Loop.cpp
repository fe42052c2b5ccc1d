/*
 * Runs posted tasks, due timers and epoll events in turn on one thread. Other threads hand work
 * over through the task list and stop flag under mu_, then write to an eventfd that wakes
 * epoll_wait. Timers have no lock, so At belongs on the loop thread. Stopping drops what is still
 * queued.
 */
#include "Loop.h"

#include "Recorder.h"

#include <condition_variable>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace simdev {

Loop::Loop()
{
    epfd_ = epoll_create1(EPOLL_CLOEXEC);
    wakefd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epfd_ < 0 || wakefd_ < 0)
        throw std::runtime_error("epoll or eventfd");
    epoll_event ev{};
    ev.events = EPOLLIN;
    // A null pointer marks the wake descriptor; Main takes any other value for a LoopHandler.
    ev.data.ptr = nullptr;
    epoll_ctl(epfd_, EPOLL_CTL_ADD, wakefd_, &ev);
    thread_ = std::thread([this] { Main(); });
}

Loop::~Loop()
{
    Stop();
    close(wakefd_);
    close(epfd_);
}

void Loop::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    uint64_t one = 1;
    (void)!write(wakefd_, &one, sizeof one);
    // A task may stop its own loop. A thread cannot join itself, so the join is left to a later
    // call from another thread.
    if (thread_.joinable() && !OnLoopThread())
        thread_.join();
}

void Loop::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        tasks_.push_back(std::move(task));
    }
    uint64_t one = 1;
    (void)!write(wakefd_, &one, sizeof one);
}

void Loop::Run(std::function<void()> task)
{
    // Waiting here for a task queued on this same thread would hang, so it runs at once.
    if (OnLoopThread()) {
        task();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    Post([&] {
        task();
        // Notified under the lock: m and cv live on the caller's stack and may be gone once the
        // caller sees done.
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return done; });
}

bool Loop::Add(int fd, uint32_t events, LoopHandler* h)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.ptr = h;
    return epoll_ctl(epfd_, EPOLL_CTL_ADD, fd, &ev) == 0;
}

bool Loop::Modify(int fd, uint32_t events, LoopHandler* h)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.ptr = h;
    return epoll_ctl(epfd_, EPOLL_CTL_MOD, fd, &ev) == 0;
}

void Loop::Remove(int fd) { epoll_ctl(epfd_, EPOLL_CTL_DEL, fd, nullptr); }

void Loop::At(int64_t ns, std::function<void()> fn) { timers_.emplace(ns, std::move(fn)); }

void Loop::Main()
{
    epoll_event events[256];
    for (;;) {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (stop_)
                break;
            // Taken out in one swap so that tasks run without mu_ and can Post; what they post
            // waits for the next round.
            tasks.swap(tasks_);
        }
        for (auto& t : tasks)
            t();
        int64_t now = MonotonicNs();
        while (!timers_.empty() && timers_.begin()->first <= now) {
            // Moved out and erased first, because fn may add timers itself.
            auto fn = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
            fn();
        }
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (!tasks_.empty() || stop_)
                timeout = 0;
        }
        if (timeout != 0 && !timers_.empty()) {
            int64_t wait = timers_.begin()->first - MonotonicNs();
            // Rounded up to whole milliseconds: 1,200,000 ns gives 2. Rounding down would wake
            // early and spin until the timer is due.
            timeout = wait <= 0 ? 0 : int((wait + 999999) / 1000000);
        }
        int n = epoll_wait(epfd_, events, 256, timeout);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.ptr == nullptr) {
                uint64_t v;
                while (read(wakefd_, &v, sizeof v) > 0) {
                }
                continue;
            }
            static_cast<LoopHandler*>(events[i].data.ptr)->OnEvents(events[i].events);
        }
    }
    // Tasks posted after the stop (and their captures) are dropped here, on this thread.
    std::lock_guard<std::mutex> lock(mu_);
    tasks_.clear();
    timers_.clear();
}

} // namespace simdev
