// One epoll loop on a thread of its own, with tasks posted from other threads and
// timers. Everything registered with a loop runs on its thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace simdev {

class LoopHandler {
public:
    virtual ~LoopHandler() = default;
    virtual void OnEvents(uint32_t events) = 0;
};

class Loop {
public:
    Loop();
    ~Loop();  // stops and joins the thread
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    void Post(std::function<void()> task);
    // Runs the task on the loop and waits for it.
    void Run(std::function<void()> task);
    void Stop();

    // Loop thread only.
    bool Add(int fd, uint32_t events, LoopHandler* h);
    bool Modify(int fd, uint32_t events, LoopHandler* h);
    void Remove(int fd);
    void At(int64_t monotonicNs, std::function<void()> fn);
    bool OnLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Main();

    int epfd_ = -1;
    int wakefd_ = -1;
    std::thread thread_;
    std::mutex mu_;
    std::vector<std::function<void()>> tasks_;
    bool stop_ = false;
    std::multimap<int64_t, std::function<void()>> timers_;
};

} // namespace simdev
