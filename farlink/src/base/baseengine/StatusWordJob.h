// What the status-word jobs share (fast configuration, backup, email test,
// disk expansion): one command on a link of its own, then the device's status
// word at +4 of every message as the progress; a close thread that closes the
// link when the job ends; 400 after a lost link or too many time-outs.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/baseengine/JobCloseThread.h"

struct STATUS_WORD_RULES {
    const char* threadName;  // "WaitFor...FiniThread"
    // True for a status that ends the job; null: none does.
    bool (*endsJob)(uint32_t status);
    // Runs for every status word, on the receive thread; may be null.
    void (*onStatus)(uint32_t status);
    // Reported when the link is lost or falls silent; 0: nothing.
    uint32_t lostException;
};

const uint32_t kStatusWordLinkLost = 400;

class CStatusWordJob {
public:
    explicit CStatusWordJob(const STATUS_WORD_RULES& rules) : m_rules(rules) {}

    // The end semaphore. 0, or -1 with 41.
    int Init(int32_t index);
    // The time-out limit, the close thread, the link and the command; then
    // status 0, the module link of the user, and the receive thread runs.
    // On failure nothing is left running and -1 carries the last error.
    int Start(uint32_t moduleId, int32_t user, uint32_t command, const void* body, uint32_t bodyLength);
    // Ends the job (the close thread closes the link) and drops the module link.
    int Stop(uint32_t moduleId);
    void Fini();

    uint32_t Status() const { return m_status.load(); }
    void SetStatus(uint32_t status) { m_status.exchange(status); }
    int32_t User() const { return m_user.load(); }
    int32_t Link() const { return m_link.load(); }

    // The link's receive callback: a status word, a time-out (10) or a failure.
    int32_t OnReceive(const void* data, uint32_t length, uint32_t status);

private:
    static int32_t RecvDataCallBack(void* self, void* data, uint32_t length, uint32_t status);

    const STATUS_WORD_RULES& m_rules;
    std::atomic<int32_t> m_index{-1};
    std::atomic<int32_t> m_user{-1};
    std::atomic<int32_t> m_link{-1};
    CJobCloseThread m_closer;
    std::atomic<uint32_t> m_timeoutLimit{0};
    std::atomic<uint32_t> m_timeouts{0};
    std::atomic<uint32_t> m_status{0};
};

// A status-word job whose session keeps its request in a zeroed buffer of its
// own (fast configuration, disk expansion).
class CBufferedStatusWordJob : public CStatusWordJob {
public:
    static const uint32_t kBufferSize = 4096;

    using CStatusWordJob::CStatusWordJob;
    ~CBufferedStatusWordJob();

    // The end semaphore and the buffer. 0, or -1 with 41.
    int Init(int32_t index);
    void Fini();
    uint8_t* Buffer() const { return m_buffer; }

private:
    uint8_t* m_buffer = nullptr;
};
