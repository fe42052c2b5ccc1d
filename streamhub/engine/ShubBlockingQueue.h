#pragma once
// A circle queue under a mutex with an auto-reset event. Pop waits once for a
// push when the queue is empty and may then still return null (an earlier push
// left the event set); callers skip null items.
#include "ShubCircleQueue.h"
#include "ShubEvent.h"

#include <mutex>

class SHUB_BlockingQueue {
public:
    SHUB_BlockingQueue() : event_(false) {}
    SHUB_BlockingQueue(const SHUB_BlockingQueue&) = delete;
    SHUB_BlockingQueue& operator=(const SHUB_BlockingQueue&) = delete;

    bool Push(void* item);
    void* Pop();
    // Pop without waiting.
    void* TryPop();
    void* Top();
    int32_t Count();

private:
    SHUB_CircleQueue queue_;
    std::mutex mutex_;
    SHUB_Event event_;
};
