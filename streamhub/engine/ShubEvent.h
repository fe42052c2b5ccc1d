#pragma once
// Small events in place of the system's: an auto-reset event wakes one waiter
// and clears itself; a manual-reset event stays set until Reset.
#include <chrono>
#include <condition_variable>
#include <mutex>

class SHUB_Event {
public:
    explicit SHUB_Event(bool manualReset) : manual_(manualReset) {}

    void Set()
    {
        std::lock_guard<std::mutex> g(m_);
        set_ = true;
        if (manual_)
            cv_.notify_all();
        else
            cv_.notify_one();
    }

    void Reset()
    {
        std::lock_guard<std::mutex> g(m_);
        set_ = false;
    }

    void Wait()
    {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return set_; });
        if (!manual_)
            set_ = false;
    }

    // False on time-out.
    bool WaitFor(int ms)
    {
        std::unique_lock<std::mutex> g(m_);
        if (!cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return set_; }))
            return false;
        if (!manual_)
            set_ = false;
        return true;
    }

private:
    const bool manual_;
    bool set_ = false;
    std::mutex m_;
    std::condition_variable cv_;
};
