/*
 * Builds a condition variable from a pthread condition, a lock of its own and counters that decide
 * which waiter may leave. Signal and Broadcast change the counters under that lock and wake every
 * sleeper, which then checks whether it is free to go. Callers hold their mutex when they wait and
 * hold it again on return, after a timeout too.
 */
#include "xrt/XrtSync.h"

#include "xrt/XrtTimeScale.h"

#include <cerrno>
#include <new>

// A signal wakes one thread that is waiting at that moment and is lost when none
// waits; a broadcast wakes the waiters of that moment. The record's own lock is
// taken before the caller's mutex is released, so no signal falls between the
// two.
struct XRT_COND_T {
    pthread_mutex_t lock;
    pthread_cond_t cond;
    uint32_t waiters;
    uint32_t signals;       // wake-ups owed to single waiters
    uint64_t generation;    // bumped by every broadcast with waiters
};

int XRT_Cond_Create(XRT_COND_T** cond)
{
    if (!cond)
        return XRT_ERROR;
    auto* c = new (std::nothrow) XRT_COND_T;
    if (!c)
        return XRT_ERROR;
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_mutex_init(&c->lock, nullptr);
    pthread_cond_init(&c->cond, &attr);
    pthread_condattr_destroy(&attr);
    c->waiters = 0;
    c->signals = 0;
    c->generation = 0;
    *cond = c;
    return XRT_OK;
}

int XRT_Cond_Destroy(XRT_COND_T** cond)
{
    if (!cond || !*cond)
        return XRT_ERROR;
    XRT_COND_T* c = *cond;
    pthread_cond_destroy(&c->cond);
    pthread_mutex_destroy(&c->lock);
    delete c;
    *cond = nullptr;
    return XRT_OK;
}

int XRT_Cond_Wait(XRT_COND_T* cond, XRT_MUTEX_T* mutex) { return XRT_Cond_TimedWait(cond, mutex, -1); }

int XRT_Cond_TimedWait(XRT_COND_T* cond, XRT_MUTEX_T* mutex, int32_t ms)
{
    if (!cond || !mutex)
        return XRT_ERROR;
    timespec deadline{};
    if (ms >= 0)
        deadline = xrt::DeadlineAfterMs(ms);
    pthread_mutex_lock(&cond->lock);
    ++cond->waiters;
    const uint64_t generation = cond->generation;
    // Releases one level only: a caller that locked the recursive mutex twice would sleep with it
    // still held.
    XRT_MutexUnlock(mutex);
    int result = XRT_OK;
    for (;;) {
        if (cond->generation != generation)
            break;
        if (cond->signals > 0) {
            --cond->signals;
            break;
        }
        int rc = ms < 0 ? pthread_cond_wait(&cond->cond, &cond->lock)
                        : pthread_cond_timedwait(&cond->cond, &cond->lock, &deadline);
        // A wake-up that races with the timeout counts as a wake-up.
        if (rc == ETIMEDOUT && cond->generation == generation && cond->signals == 0) {
            result = XRT_ERROR;
            break;
        }
    }
    --cond->waiters;
    // Waiters released by a broadcast can leave a credit from a later signal behind; clipping it
    // keeps a future waiter from waking at once.
    if (cond->signals > cond->waiters)
        cond->signals = cond->waiters;
    pthread_mutex_unlock(&cond->lock);
    // Taken only after the record's lock is released; a thread that signals while holding the
    // mutex would otherwise deadlock with this one.
    XRT_MutexLock(mutex);
    if (result != XRT_OK)
        errno = ETIMEDOUT;
    return result;
}

int XRT_Cond_Signal(XRT_COND_T* cond)
{
    if (!cond)
        return XRT_ERROR;
    pthread_mutex_lock(&cond->lock);
    // One waiter signalled twice gets a single credit.
    if (cond->waiters > cond->signals) {
        ++cond->signals;
        pthread_cond_broadcast(&cond->cond);
    }
    pthread_mutex_unlock(&cond->lock);
    return XRT_OK;
}

int XRT_Cond_Broadcast(XRT_COND_T* cond)
{
    if (!cond)
        return XRT_ERROR;
    pthread_mutex_lock(&cond->lock);
    if (cond->waiters > 0) {
        ++cond->generation;
        cond->signals = 0;
        pthread_cond_broadcast(&cond->cond);
    }
    pthread_mutex_unlock(&cond->lock);
    return XRT_OK;
}
