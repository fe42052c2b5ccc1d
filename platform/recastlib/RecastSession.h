#pragma once
// One handle: its target, the conversion it runs and the worker thread that
// runs it. Every operation takes the handle's lock, so two threads may call
// into one handle at once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "RecastlibApi.h"
#include "ConversionTarget.h"

namespace rcl {

class Conversion;
class PushQueue;

class RecastSession {
public:
    RecastSession();
    ~RecastSession();
    RecastSession(const RecastSession&) = delete;
    RecastSession& operator=(const RecastSession&) = delete;

    // The description read from a pushed stream's header.
    // 0, or a failure for a format whose frames are not cut here.
    int32_t SetSource(const RCL_MEDIA_INFO& info, const uint8_t* header);
    int32_t InputData(const uint8_t* data, uint32_t length);
    int32_t SetFileSwitch(int32_t mode, int32_t packageMB);
    int32_t GetSource(RCL_MEDIA_INFO* info);
    int32_t SetTarget(const RCL_MEDIA_INFO& info);
    int32_t Start(const char* src, const char* dst);
    int32_t GetProgress(float* value);
    int32_t Pause(bool pause);
    int32_t Stop();

private:
    void StopLocked();
    int32_t StartPushed(const char* dst);
    struct PushedRun {
        std::shared_ptr<PushQueue> queue;
        RCL_MEDIA_INFO source;
        ConversionTarget target;
        uint64_t switchBytes;
        std::string path;
    };
    void RunPushed(const PushedRun& run);
    Conversion* Current();

    std::mutex m_mx;
    bool m_bHasSource = false;
    RCL_MEDIA_INFO m_source{};
    bool m_bHasTarget = false;
    ConversionTarget m_target;
    // The pushed stream's queue; the worker replaces the conversion by the
    // next file's under m_mxCurrent, which is taken after m_mx.
    std::shared_ptr<PushQueue> m_pQueue;
    uint64_t m_nSwitchBytes = 0;
    std::shared_ptr<PushQueue> m_pRunQueue; // the queue the worker reads
    std::mutex m_mxCurrent;
    std::unique_ptr<Conversion> m_pConversion;
    std::thread m_worker;
};

} // namespace rcl
