/*
 * Builds counting semaphores from a mutex, a condition variable and a count that never exceeds its
 * maximum. The waiting calls end in Take, which removes one permit, and the posting calls in
 * SemPostN, which adds them. The classes hold a handle and forward to these functions; if creation
 * fails the handle stays null and each later call returns XRT_ERROR.
 */
#include "xrt/XrtSync.h"

#include "xrt/XrtTimeScale.h"

#include <cerrno>
#include <new>

namespace {

// A counting semaphore on CLOCK_MONOTONIC.
struct Semaphore {
    pthread_mutex_t lock;
    pthread_cond_t cond;
    uint32_t count;
    uint32_t maximum;
};

Semaphore* Get(XRT_SEM_T* sem) { return sem ? static_cast<Semaphore*>(*sem) : nullptr; }

// Negative ms waits without limit, 0 only tries, and a positive ms waits up to a deadline.
int Take(Semaphore* s, int64_t ms)
{
    pthread_mutex_lock(&s->lock);
    if (ms < 0) {
        while (s->count == 0)
            pthread_cond_wait(&s->cond, &s->lock);
    } else if (s->count == 0 && ms > 0) {
        // Fixed once, so a spurious wake-up does not start the wait anew.
        timespec deadline = xrt::DeadlineAfterMs(ms);
        while (s->count == 0) {
            if (pthread_cond_timedwait(&s->cond, &s->lock, &deadline) == ETIMEDOUT)
                break;
        }
    }
    // Tested after a time-out too, so a permit that came at the last moment is still taken.
    if (s->count == 0) {
        pthread_mutex_unlock(&s->lock);
        errno = ETIMEDOUT;
        return XRT_ERROR;
    }
    --s->count;
    pthread_mutex_unlock(&s->lock);
    return XRT_OK;
}

} // namespace

namespace xrt {

int SemCreateMax(XRT_SEM_T* sem, uint32_t initial, uint32_t maximum)
{
    // SemPostN relies on initial not exceeding maximum: its subtraction would wrap otherwise.
    if (!sem || initial > maximum)
        return XRT_ERROR;
    auto* s = new (std::nothrow) Semaphore;
    if (!s)
        return XRT_ERROR;
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Timed waits then follow the monotonic clock, and setting the system's time does not shorten
    // or stretch them.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_mutex_init(&s->lock, nullptr);
    pthread_cond_init(&s->cond, &attr);
    pthread_condattr_destroy(&attr);
    s->count = initial;
    s->maximum = maximum;
    *sem = s;
    return XRT_OK;
}

int SemPostN(XRT_SEM_T* sem, uint32_t n)
{
    Semaphore* s = Get(sem);
    if (!s)
        return XRT_ERROR;
    pthread_mutex_lock(&s->lock);
    // Compares with the room left instead of adding, which could overflow. With maximum 65535 and
    // count 65530, 5 permits fit and 6 are refused; none is added in part.
    if (n > s->maximum - s->count) {
        pthread_mutex_unlock(&s->lock);
        errno = EOVERFLOW;
        return XRT_ERROR;
    }
    s->count += n;
    // One permit can satisfy one waiter; several may satisfy several, so all are woken and those
    // left without one wait again.
    if (n == 1)
        pthread_cond_signal(&s->cond);
    else
        pthread_cond_broadcast(&s->cond);
    pthread_mutex_unlock(&s->lock);
    return XRT_OK;
}

int SemTryWait(XRT_SEM_T* sem)
{
    Semaphore* s = Get(sem);
    return s ? Take(s, 0) : XRT_ERROR;
}

} // namespace xrt

int XRT_SemCreate(XRT_SEM_T* sem, uint32_t initial) { return xrt::SemCreateMax(sem, initial, 65535); }

int XRT_SemDestroy(XRT_SEM_T* sem)
{
    Semaphore* s = Get(sem);
    if (!s)
        return XRT_ERROR;
    // No thread may still be waiting on the semaphore here.
    pthread_cond_destroy(&s->cond);
    pthread_mutex_destroy(&s->lock);
    delete s;
    *sem = nullptr;
    return XRT_OK;
}

int XRT_SemWait(XRT_SEM_T* sem)
{
    Semaphore* s = Get(sem);
    return s ? Take(s, -1) : XRT_ERROR;
}

int XRT_SemTimedWait(XRT_SEM_T* sem, int32_t ms)
{
    Semaphore* s = Get(sem);
    return s ? Take(s, ms) : XRT_ERROR;
}

int XRT_SemPost(XRT_SEM_T* sem) { return xrt::SemPostN(sem, 1); }

CXrtSem::CXrtSem(uint32_t initial, uint32_t maximum) : m_hSem(nullptr)
{
    xrt::SemCreateMax(&m_hSem, initial, maximum);
}

CXrtSem::~CXrtSem() { Destroy(); }
int CXrtSem::Destroy() { return XRT_SemDestroy(&m_hSem); }
int CXrtSem::Wait() { return XRT_SemWait(&m_hSem); }
int CXrtSem::TimedWait(int32_t ms) { return XRT_SemTimedWait(&m_hSem, ms); }
int CXrtSem::Post() { return XRT_SemPost(&m_hSem); }

CXrtCountingSem::CXrtCountingSem(uint32_t initial) : m_hSem(nullptr)
{
    xrt::SemCreateMax(&m_hSem, initial, 0x7FFFFFFF);
}

CXrtCountingSem::~CXrtCountingSem() { XRT_SemDestroy(&m_hSem); }
int CXrtCountingSem::Post(uint32_t n) { return xrt::SemPostN(&m_hSem, n); }
int CXrtCountingSem::Wait(int32_t ms) { return XRT_SemTimedWait(&m_hSem, ms < 0 ? -1 : ms); }
