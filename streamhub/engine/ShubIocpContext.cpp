/*
 * Carries output records to the I/O thread through a locked queue that posts a port packet when it
 * stops being empty, and frees what a run still holds at its end.
 */
#include "ShubIocpContext.h"

#include "ShubRecords.h"

bool SHUB_IocpMsgQueue::Put(SHUB_OutputRecord* rec)
{
    std::lock_guard<std::mutex> g(mutex_);
    if (!queue_.Push(rec))
        return false;
    // Records joining a non-empty queue post nothing, so one packet can stand for several.
    if (queue_.Count() == 1)
        port_->Post(0, SHUB_KEY_OUTPUT, &ov_);
    return true;
}

SHUB_OutputRecord* SHUB_IocpMsgQueue::Take()
{
    std::lock_guard<std::mutex> g(mutex_);
    return static_cast<SHUB_OutputRecord*>(queue_.Pop());
}

int32_t SHUB_IocpMsgQueue::Count()
{
    std::lock_guard<std::mutex> g(mutex_);
    return queue_.Count();
}

SHUB_IocpContext::~SHUB_IocpContext()
{
    if (outputQueue) {
        while (SHUB_OutputRecord* r = outputQueue->Take())
            delete r;
        delete outputQueue;
    }
    while (void* m = doneQueue.TryPop())
        delete static_cast<SHUB_OutMessage*>(m);
    delete port;
}
