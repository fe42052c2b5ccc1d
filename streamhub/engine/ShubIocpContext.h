#pragma once
// What one engine run owns: the queues, the session table, the timer heap
// and the completion port.
#include "CompletionPort.h"
#include "ShubBlockingQueue.h"
#include "ShubCircleQueue.h"
#include "ShubSessionTable.h"
#include "ShubTimerHeap.h"

#include <cstdint>
#include <mutex>

class SHUB_OutputRecord;

enum : uintptr_t {
    SHUB_KEY_ACCEPT = 1,
    SHUB_KEY_OUTPUT = 2,
    SHUB_KEY_DISCONNECT = 3,
};

// The way back to the I/O thread: records go in under the mutex, and the
// first record of an empty queue posts a key-2 packet.
class SHUB_IocpMsgQueue {
public:
    explicit SHUB_IocpMsgQueue(cport::Port* port) : port_(port) {}
    bool Put(SHUB_OutputRecord* rec);
    SHUB_OutputRecord* Take();
    int32_t Count();

private:
    cport::Port* port_;
    cport::Overlapped ov_;
    std::mutex mutex_;
    SHUB_CircleQueue queue_;
};

struct SHUB_IocpContext {
    cport::Port* port = nullptr;     // owned
    SHUB_BlockingQueue taskQueue;    // SHUB_Task*, bound for "work"
    SHUB_BlockingQueue doneQueue;    // SHUB_OutMessage*, bound for "act"
    SHUB_IocpMsgQueue* outputQueue = nullptr;
    SHUB_SessionTable table;
    SHUB_TimerHeap timers;
    int32_t idleTimeout = 0;         // seconds
    int64_t idleTimeoutUs = 0;       // scaled, in microseconds

    ~SHUB_IocpContext();
};
