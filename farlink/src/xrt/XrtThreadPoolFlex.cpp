/*
 * Feeds a queue of values to one shared work function, with threads started as they are needed.
 * XRT_ThreadPoolFlex_Work appends a value, posts the work semaphore and starts a detached
 * FlexWorker if none is waiting and the limit allows. Workers pop values under the pool lock but
 * run them outside it, and leave once a wait times out with the queue empty.
 * XRT_ThreadPoolFlex_Destroy sets bQuit, wakes the workers and waits for the last one to report
 * before freeing the pool.
 */
#include "xrt/XrtThreadPool.h"

#include <new>

namespace {

// Under the pool lock.
bool PopValue(XRT_THREADPOOL_FLEX_T* pool, void** value)
{
    XRT_FLEX_NODE_T* n = pool->pHead;
    if (!n)
        return false;
    pool->pHead = n->pNext;
    // The tail pointed at the node about to be deleted; left in place, the next append would write
    // through it.
    if (!pool->pHead)
        pool->pTail = nullptr;
    --pool->nCount;
    *value = n->pValue;
    delete n;
    return true;
}

uint32_t FlexWorker(void* param)
{
    auto* pool = static_cast<XRT_THREADPOOL_FLEX_T*>(param);
    while (!__atomic_load_n(&pool->bQuit, __ATOMIC_SEQ_CST)) {
        XRT_AtomicInc(&pool->nWaitingThreads);
        int rc = XRT_SemTimedWait(&pool->hWorkSem, pool->nIdleTime);
        XRT_AtomicDec(&pool->nWaitingThreads);
        // A wake-up may come from XRT_ThreadPoolFlex_Destroy, in which case queued values are left
        // unrun.
        if (__atomic_load_n(&pool->bQuit, __ATOMIC_SEQ_CST))
            break;
        void* value = nullptr;
        XRT_MutexLock(&pool->lock);
        bool have = PopValue(pool, &value);
        if (!have && rc != XRT_OK) {
            // Leave only after finding the queue empty under the lock: a value
            // posted while this worker still counted as waiting is taken here
            // instead of being stranded. The count drops in the same section,
            // so a later post sees no waiter and starts a new worker.
            --pool->nCurThreads;
            // A shutdown that began before this worker got the lock counted it among the running
            // ones, so it must report if it is the last.
            if (pool->nCurThreads == 0 && __atomic_load_n(&pool->bQuit, __ATOMIC_SEQ_CST))
                XRT_SemPost(&pool->hExitSem);
            XRT_MutexUnlock(&pool->lock);
            return 0;
        }
        XRT_MutexUnlock(&pool->lock);
        // A value can be taken after a timed-out wait, which leaves its post behind. A later wait
        // then succeeds on an empty queue, and the worker just goes round again.
        if (have)
            pool->pfnWork(value);
    }
    XRT_MutexLock(&pool->lock);
    --pool->nCurThreads;
    if (pool->nCurThreads == 0 && __atomic_load_n(&pool->bQuit, __ATOMIC_SEQ_CST))
        XRT_SemPost(&pool->hExitSem);
    XRT_MutexUnlock(&pool->lock);
    return 0;
}

} // namespace

XRT_THREADPOOL_FLEX_T* XRT_ThreadPoolFlex_Create(int32_t maxThreads, int32_t idleTime, XRT_WORK_FN fn,
                                                 int32_t stackSize)
{
    if (maxThreads <= 0 || !fn || stackSize < 0)
        return nullptr;
    auto* pool = new (std::nothrow) XRT_THREADPOOL_FLEX_T;
    if (!pool)
        return nullptr;
    // Zero picks 1 MiB, and smaller requests are raised to 64 KiB: 4096 becomes 65536.
    if (stackSize == 0)
        pool->nStackSize = 0x100000;
    else if (stackSize < 0x10000)
        pool->nStackSize = 0x10000;
    else
        pool->nStackSize = static_cast<uint32_t>(stackSize);
    pool->bQuit = 0;
    pool->nMaxThreads = maxThreads;
    pool->nCurThreads = 0;
    pool->nWaitingThreads = 0;
    pool->nIdleTime = idleTime;
    pool->pfnWork = fn;
    pool->hExitSem = nullptr;
    pool->hWorkSem = nullptr;
    pool->pHead = nullptr;
    pool->pTail = nullptr;
    pool->nCount = 0;
    if (XRT_SemCreate(&pool->hExitSem, 0) != XRT_OK) {
        delete pool;
        return nullptr;
    }
    // The work semaphore counts queued values; it may hold many.
    if (xrt::SemCreateMax(&pool->hWorkSem, 0, 0x7FFFFFFF) != XRT_OK) {
        XRT_SemDestroy(&pool->hExitSem);
        delete pool;
        return nullptr;
    }
    XRT_MutexCreate(&pool->lock, 0);
    return pool;
}

int XRT_ThreadPoolFlex_Work(XRT_THREADPOOL_FLEX_T* pool, void* value)
{
    if (!pool)
        return XRT_ERROR;
    XRT_MutexLock(&pool->lock);
    // bQuit is tested under the lock that XRT_ThreadPoolFlex_Destroy sets it under, so no value is
    // queued once shutdown has begun.
    auto* node = __atomic_load_n(&pool->bQuit, __ATOMIC_SEQ_CST) ? nullptr : new (std::nothrow) XRT_FLEX_NODE_T;
    if (!node) {
        XRT_MutexUnlock(&pool->lock);
        return XRT_ERROR;
    }
    node->pNext = nullptr;
    node->pValue = value;
    if (pool->pTail)
        pool->pTail->pNext = node;
    else
        pool->pHead = node;
    pool->pTail = node;
    ++pool->nCount;
    XRT_SemPost(&pool->hWorkSem);
    if (__atomic_load_n(&pool->nWaitingThreads, __ATOMIC_SEQ_CST) == 0 && pool->nCurThreads < pool->nMaxThreads) {
        if (XRT_Thread_CreateDetached(FlexWorker, pool, pool->nStackSize)) {
            // The new worker needs the lock before it can take a value or lower this count, so it
            // cannot get ahead of the increment. If the start fails while other workers live, the
            // value stays queued for them and the call succeeds.
            ++pool->nCurThreads;
            XRT_Sleep(10);
        } else if (pool->nCurThreads == 0) {
            // Nobody would ever run it: take it back.
            XRT_FLEX_NODE_T** at = &pool->pHead;
            XRT_FLEX_NODE_T* prev = nullptr;
            // The lock has been held since the append, so node is still last. In a queue of A, B,
            // node the walk stops at B's pNext with prev at B; if node is alone, prev stays null
            // and head and tail both end up null.
            while (*at != node) {
                prev = *at;
                at = &(*at)->pNext;
            }
            *at = nullptr;
            pool->pTail = prev;
            --pool->nCount;
            delete node;
            // Takes back the post made for this value, keeping the semaphore in step with the
            // queue.
            xrt::SemTryWait(&pool->hWorkSem);
            XRT_MutexUnlock(&pool->lock);
            return XRT_ERROR;
        }
    }
    XRT_MutexUnlock(&pool->lock);
    return XRT_OK;
}

// Blocks until running items are done. Calling it from the work function would hang, since the
// exit post waits for that very worker to leave.
void XRT_ThreadPoolFlex_Destroy(XRT_THREADPOOL_FLEX_T* pool)
{
    if (!pool)
        return;
    XRT_MutexLock(&pool->lock);
    // Just the call that turns bQuit from 0 to 1 goes on to free the pool.
    if (XRT_AtomicExchange(&pool->bQuit, 1) != 0) {
        XRT_MutexUnlock(&pool->lock);
        return;
    }
    int32_t running = pool->nCurThreads;
    // One post for each live worker, enough to wake them all if all are waiting; a busy one sees
    // bQuit at the top of its loop instead.
    for (int32_t i = 0; i < running; ++i)
        XRT_SemPost(&pool->hWorkSem);
    XRT_MutexUnlock(&pool->lock);
    if (running > 0) {
        XRT_SemWait(&pool->hExitSem);
        // The last worker posts under the lock; once we hold it, it has let go.
        XRT_MutexLock(&pool->lock);
        XRT_MutexUnlock(&pool->lock);
        XRT_Sleep(10);
    }
    XRT_SemDestroy(&pool->hExitSem);
    XRT_SemDestroy(&pool->hWorkSem);
    XRT_MutexDestroy(&pool->lock);
    // Queued values are dropped without running them.
    void* value;
    // Frees the nodes alone; whatever the values point to remains the caller's to release.
    while (PopValue(pool, &value)) {
    }
    delete pool;
}
