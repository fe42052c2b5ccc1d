#pragma once
// One handle: its target, the conversion it runs and the worker thread that
// runs it. Every operation takes the handle's lock, so two threads may call
// into one handle at once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "RecastlibApi.h"
#include "ConversionTarget.h"

namespace rcl {

class Conversion;

class RecastSession {
public:
    RecastSession();
    ~RecastSession();
    RecastSession(const RecastSession&) = delete;
    RecastSession& operator=(const RecastSession&) = delete;

    // The description read from a pushed stream's header.
    void SetSource(const RCL_MEDIA_INFO& info);
    int32_t GetSource(RCL_MEDIA_INFO* info);
    int32_t SetTarget(const RCL_MEDIA_INFO& info);
    int32_t Start(const char* src, const char* dst);
    int32_t GetProgress(float* value);
    int32_t Pause(bool pause);
    int32_t Stop();

private:
    void StopLocked();

    std::mutex m_mx;
    bool m_bHasSource = false;
    RCL_MEDIA_INFO m_source{};
    bool m_bHasTarget = false;
    ConversionTarget m_target;
    std::unique_ptr<Conversion> m_pConversion;
    std::thread m_worker;
};

} // namespace rcl
