// An exception callback that records what it was told: (type, user ID, handle,
// the error the callback read with the last-error call).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <tuple>
#include <vector>

#include "base/globalcontrol/LastError.h"

namespace flktest {

using ExceptionReport = std::tuple<uint32_t, int32_t, int32_t, uint32_t>;

struct ExceptionReports {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<ExceptionReport> got;

    static int32_t OnException(uint32_t type, int32_t user, int32_t handle, void* self)
    {
        ExceptionReports* r = static_cast<ExceptionReports*>(self);
        uint32_t error = GetLastErrorNumber();
        std::lock_guard<std::mutex> g(r->lock);
        r->got.emplace_back(type, user, handle, error);
        r->cv.notify_all();
        return 0;
    }
    // The reports that came, once n have come or five seconds have passed.
    std::vector<ExceptionReport> Take(size_t n)
    {
        std::unique_lock<std::mutex> g(lock);
        cv.wait_for(g, std::chrono::seconds(5), [&] { return got.size() >= n; });
        std::vector<ExceptionReport> out;
        out.swap(got);
        return out;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return got.size();
    }
};

}  // namespace flktest
