// What the index and file-end callbacks of a port report, for tests that
// play a recording at a port to its end.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace porttest {

struct PortEvents {
    std::mutex mx;
    std::condition_variable cv;
    int indexed = 0;
    int ended = 0;
};

// Both take a PortEvents* as their user value.
inline void OnIndex(int, void* user) {
    PortEvents* s = static_cast<PortEvents*>(user);
    std::lock_guard<std::mutex> lock(s->mx);
    ++s->indexed;
    s->cv.notify_all();
}
inline void OnEnd(int, void* user) {
    PortEvents* s = static_cast<PortEvents*>(user);
    std::lock_guard<std::mutex> lock(s->mx);
    ++s->ended;
    s->cv.notify_all();
}

template <typename Pred>
bool WaitFor(PortEvents& s, Pred p, int seconds = 30) {
    std::unique_lock<std::mutex> lock(s.mx);
    return s.cv.wait_for(lock, std::chrono::seconds(seconds), p);
}

}  // namespace porttest
