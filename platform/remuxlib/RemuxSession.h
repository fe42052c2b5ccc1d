// One Remuxlib handle: a bounded queue of input, its own thread that runs
// the input side and the target and calls the callback for every unit of
// output, and the stop and release rules (both may come from inside the
// callback).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "RemuxlibApi.h"
#include "input/IUnitSource.h"
#include "targets/ITarget.h"

namespace rmx {

class RemuxSession : public IEmitter {
public:
    // Bytes the queue may hold; InputData blocks beyond it.
    static constexpr size_t QUEUE_LIMIT = 2u << 20;
    static constexpr size_t PIECE = 64u << 10;

    static uint32_t Create(const RMXL_CREATE_PARAM* param, std::shared_ptr<RemuxSession>* out);
    ~RemuxSession() override;

    uint32_t Register(RMXL_DETAIL_CB callback, void* user);
    uint32_t RegisterOutput(RMXL_OUTPUT_CB callback, void* user);
    // target: a file to write in place of calling back, or null.
    uint32_t Start(const std::shared_ptr<RemuxSession>& self, const char* target = nullptr);
    uint32_t Input(const uint8_t* data, uint32_t length);
    uint32_t SetParameterSets(const uint8_t* sps, uint32_t spsLength, const uint8_t* pps, uint32_t ppsLength);
    uint32_t Stop();
    // The handle is gone: stop, and let the thread free the session when it
    // leaves the callback.
    void Release();

    bool Emit(const uint8_t* data, uint32_t length, uint16_t dataType, uint16_t frameKind,
              uint32_t timeStamp) override;

    // For tests: the most bytes the queue has held; waiting until all input
    // so far has been worked through (false on time-out).
    size_t QueuedPeak() const;
    bool WaitIdle(int milliseconds);

private:
    struct Item {
        Bytes data;
        bool restart = false;
        bool parameterSets = false; // data: the SPS, then the PPS at psSplit
        size_t psSplit = 0;
    };
    RemuxSession() = default;
    bool OnWorker() const { return std::this_thread::get_id() == m_workerId; }
    bool Push(Item&& item, std::unique_lock<std::mutex>& lock);
    void Run(std::shared_ptr<RemuxSession> self);

    uint8_t m_header[40] = {};
    StreamHeader m_desc;
    uint32_t m_target = 0;
    std::unique_ptr<ITarget> m_sink;
    std::unique_ptr<IUnitSource> m_source;

    mutable std::mutex m_mx;
    std::condition_variable m_cvData, m_cvSpace, m_cvExit, m_cvIdle;
    std::deque<Item> m_queue;
    size_t m_queued = 0, m_peak = 0;
    bool m_started = false, m_stopping = false, m_exited = false;
    // A stop from outside the callback: what was given before it still goes
    // out, as it does into a target file.
    bool m_draining = false;
    bool m_headerSeen = false;
    bool m_busy = false;
    RMXL_DETAIL_CB m_callback = nullptr;
    void* m_user = nullptr;
    RMXL_OUTPUT_CB m_output = nullptr;
    void* m_outputUser = nullptr;
    std::FILE* m_file = nullptr; // written by the worker only

    std::mutex m_threadMx;
    std::thread m_thread;
    std::thread::id m_workerId;
};

} // namespace rmx
