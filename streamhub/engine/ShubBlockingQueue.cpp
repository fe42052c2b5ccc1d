/*
 * Each operation holds the mutex while it touches the queue, and Pop lets go of it for the wait,
 * because Push needs the same mutex to add an item and set the event.
 */
#include "ShubBlockingQueue.h"

bool SHUB_BlockingQueue::Push(void* item)
{
    std::lock_guard<std::mutex> g(mutex_);
    bool ok = queue_.Push(item);
    event_.Set();
    return ok;
}

void* SHUB_BlockingQueue::Pop()
{
    std::unique_lock<std::mutex> g(mutex_);
    if (queue_.Count() == 0) {
        g.unlock();
        event_.Wait();
        g.lock();
    }
    return queue_.Pop();
}

void* SHUB_BlockingQueue::TryPop()
{
    std::lock_guard<std::mutex> g(mutex_);
    return queue_.Pop();
}

void* SHUB_BlockingQueue::Top()
{
    std::lock_guard<std::mutex> g(mutex_);
    return queue_.Top();
}

int32_t SHUB_BlockingQueue::Count()
{
    std::lock_guard<std::mutex> g(mutex_);
    return queue_.Count();
}
