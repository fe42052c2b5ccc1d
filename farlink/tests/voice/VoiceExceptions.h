// The exceptions the application's callback receives during a voice test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <tuple>
#include <vector>

#include "module/messcallback/MsgCallBack.h"

namespace voicetest {

// (type, user ID, handle)
using ExceptionReport = std::tuple<uint32_t, int32_t, int32_t>;

class ExceptionReports {
public:
    ExceptionReports() { MsgCallBack_SetExceptionCallBack_V30(0, 0, &ExceptionReports::OnException, this); }
    ~ExceptionReports() { MsgCallBack_SetExceptionCallBack_V30(0, 0, nullptr, nullptr); }
    ExceptionReports(const ExceptionReports&) = delete;
    ExceptionReports& operator=(const ExceptionReports&) = delete;

    // The reports so far, once at least n have come or ten seconds have passed.
    std::vector<ExceptionReport> WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, std::chrono::seconds(10), [&] { return m_got.size() >= n; });
        return m_got;
    }

private:
    static int32_t OnException(uint32_t type, int32_t user, int32_t handle, void* self)
    {
        auto* r = static_cast<ExceptionReports*>(self);
        std::lock_guard<std::mutex> g(r->m_lock);
        r->m_got.emplace_back(type, user, handle);
        r->m_cv.notify_all();
        return 0;
    }
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<ExceptionReport> m_got;
};

}  // namespace voicetest
