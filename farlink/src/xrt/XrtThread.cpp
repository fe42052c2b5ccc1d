/*
 * Starts and ends POSIX threads behind opaque handles and wraps thread-local keys. Start allocates
 * a ThreadRecord and passes it to Trampoline, which runs the caller's function on the new thread
 * and reaches Finish on the way out. A joiner frees the record in XRT_Thread_Wait; otherwise the
 * later of XRT_Thread_Close and the thread's own end frees it, as settled by the closed and
 * finished flags under the record's lock. CXrtThread holds one handle and forwards to these
 * functions.
 */
#include "xrt/XrtBase.h"

#include <algorithm>
#include <climits>
#include <new>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The record behind a thread handle. A suspended start waits at the gate until
// resumed; a closed (detached) record is freed by the thread as it ends.
struct ThreadRecord {
    pthread_t thread{};
    XRT_THREAD_FN fn = nullptr;
    void* param = nullptr;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t gate = PTHREAD_COND_INITIALIZER;
    // Set at the start alone; once XRT_Thread_Resume clears it, nothing sets it again.
    bool held = false;
    bool closed = false;
    bool finished = false;
    // Kernel thread id, which setpriority needs in place of the pthread_t. It is 0 until
    // Trampoline has stored it.
    pid_t tid = 0;
};

void FreeRecord(ThreadRecord* r)
{
    pthread_mutex_destroy(&r->lock);
    pthread_cond_destroy(&r->gate);
    delete r;
}

// Sets finished and reads closed in one locked step, the mirror of XRT_Thread_Close. Whichever
// side takes the lock second sees the other's flag and frees the record, so the two never both
// free it.
void Finish(ThreadRecord* r)
{
    pthread_mutex_lock(&r->lock);
    r->finished = true;
    bool closed = r->closed;
    pthread_mutex_unlock(&r->lock);
    if (closed)
        FreeRecord(r);
}

void FinishOnExit(void* arg) { Finish(static_cast<ThreadRecord*>(arg)); }

void* Trampoline(void* arg)
{
    auto* r = static_cast<ThreadRecord*>(arg);
    pthread_mutex_lock(&r->lock);
    // Stored ahead of the gate, so the priority of a thread that is still held can be set.
    r->tid = static_cast<pid_t>(syscall(SYS_gettid));
    // A condition wait may wake without a signal, so the flag decides and not the wake-up.
    while (r->held)
        pthread_cond_wait(&r->gate, &r->lock);
    XRT_THREAD_FN fn = r->fn;
    void* param = r->param;
    pthread_mutex_unlock(&r->lock);
    // XRT_Thread_Exit unwinds through here as well.
    pthread_cleanup_push(FinishOnExit, r);
    fn(param);
    // The 1 runs FinishOnExit after a plain return too, so both ways out reach Finish.
    pthread_cleanup_pop(1);
    return nullptr;
}

ThreadRecord* Start(XRT_THREAD_FN fn, void* param, uint32_t stackSize, bool suspended, bool detached)
{
    if (!fn)
        return nullptr;
    auto* r = new (std::nothrow) ThreadRecord;
    if (!r)
        return nullptr;
    r->fn = fn;
    r->param = param;
    r->held = suspended;
    // A detached start counts as closed from the beginning: Finish then frees the record, as no
    // handle will.
    r->closed = detached;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        FreeRecord(r);
        return nullptr;
    }
    if (stackSize != 0) {
        // Raised to the system minimum, then rounded up to whole pages: with 4096-byte pages,
        // 200000 becomes 200704. A stackSize of 0 leaves the attribute's default.
        size_t size = std::max<size_t>(stackSize, PTHREAD_STACK_MIN);
        long page = sysconf(_SC_PAGESIZE);
        if (page > 0)
            size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attr, size);
    }
    if (detached)
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = pthread_create(&r->thread, &attr, Trampoline, r);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        FreeRecord(r);
        return nullptr;
    }
    return r;
}

} // namespace

// The caller owns the handle and must end it with XRT_Thread_Wait or XRT_Thread_Close, or the
// record stays allocated. The last two arguments are ignored.
XRT_THREAD_T XRT_Thread_Create(XRT_THREAD_FN fn, void* param, uint32_t stackSize, int suspended,
                               uintptr_t, uintptr_t)
{
    return Start(fn, param, stackSize, suspended != 0, false);
}

int XRT_Thread_CreateDetached(XRT_THREAD_FN fn, void* param, uint32_t stackSize)
{
    // The thread may have ended and freed the record by now, so the pointer is tested but not
    // followed.
    return Start(fn, param, stackSize, false, true) ? 1 : 0;
}

void XRT_Thread_Exit() { pthread_exit(nullptr); }

int XRT_Thread_Wait(XRT_THREAD_T h)
{
    auto* r = static_cast<ThreadRecord*>(h);
    if (!r)
        return XRT_ERROR;
    if (pthread_join(r->thread, nullptr) != 0)
        return XRT_ERROR;
    // The join means Finish has already run; it saw closed unset and left the record to this call.
    // The handle is dead from here on.
    FreeRecord(r);
    return XRT_OK;
}

// Gives up the handle without waiting. A thread still running frees the record itself when it
// ends, so the handle must not be used after this call.
int XRT_Thread_Close(XRT_THREAD_T h)
{
    auto* r = static_cast<ThreadRecord*>(h);
    if (!r)
        return XRT_ERROR;
    pthread_detach(r->thread);
    pthread_mutex_lock(&r->lock);
    r->closed = true;
    bool finished = r->finished;
    pthread_mutex_unlock(&r->lock);
    if (finished)
        FreeRecord(r);
    return XRT_OK;
}

int XRT_Thread_Suspend(XRT_THREAD_T h)
{
    auto* r = static_cast<ThreadRecord*>(h);
    if (!r)
        return XRT_ERROR;
    // Only a thread still held at its start gate counts as suspended; a running
    // thread cannot be stopped from outside here.
    pthread_mutex_lock(&r->lock);
    bool held = r->held;
    pthread_mutex_unlock(&r->lock);
    return held ? XRT_OK : XRT_ERROR;
}

int XRT_Thread_Resume(XRT_THREAD_T h)
{
    auto* r = static_cast<ThreadRecord*>(h);
    if (!r)
        return XRT_ERROR;
    pthread_mutex_lock(&r->lock);
    // Changed under the lock, so the wake-up cannot fall between Trampoline's test of held and its
    // wait. On a thread already running this has no effect.
    r->held = false;
    pthread_cond_signal(&r->gate);
    pthread_mutex_unlock(&r->lock);
    return XRT_OK;
}

int XRT_Thread_SetPriority(XRT_THREAD_T h, int priority)
{
    auto* r = static_cast<ThreadRecord*>(h);
    if (!r)
        return XRT_ERROR;
    pthread_mutex_lock(&r->lock);
    // Still 0 if the thread has not got as far as storing it; the request is then dropped and
    // XRT_OK returned. Higher priority means lower nice, doubled and clamped: 2 gives -4, 15 gives
    // -20, -15 gives 19.
    pid_t tid = r->tid;
    pthread_mutex_unlock(&r->lock);
    // Asked for as a nice value; quietly not had without the privilege.
    int nice = std::min(19, std::max(-20, -priority * 2));
    if (tid != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
    return XRT_OK;
}

int XRT_SetProcessPriorityClass(XRT_THREAD_T h, int cls)
{
    if (!h)
        return XRT_ERROR;
    int nice = 0;
    switch (cls) {
    case 0x40: nice = 19; break;     // idle
    case 0x4000: nice = 5; break;    // below normal
    case 0x8000: nice = -5; break;   // above normal
    case 0x80: nice = -10; break;    // high
    case 0x100: nice = -20; break;   // real time
    default: nice = 0; break;
    }
    setpriority(PRIO_PROCESS, 0, nice);
    return XRT_OK;
}

// ---- thread-local storage ----

int32_t XRT_ThreadTls_Create()
{
    pthread_key_t key;
    // No destructor is registered, so values left in a slot are not freed when a thread ends.
    // Index -1 is kept for failure, and the other calls here refuse it.
    if (pthread_key_create(&key, nullptr) != 0 || key > static_cast<pthread_key_t>(INT32_MAX))
        return -1;
    return static_cast<int32_t>(key);
}

int XRT_ThreadTls_SetValue(int32_t index, void* value)
{
    if (index == -1)
        return XRT_ERROR;
    return pthread_setspecific(static_cast<pthread_key_t>(index), value) == 0 ? XRT_OK : XRT_ERROR;
}

void* XRT_ThreadTls_GetValue(int32_t index)
{
    if (index == -1)
        return nullptr;
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}

int XRT_ThreadTls_Destroy(int32_t index)
{
    if (index == -1)
        return XRT_ERROR;
    return pthread_key_delete(static_cast<pthread_key_t>(index)) == 0 ? XRT_OK : XRT_ERROR;
}

// ---- CXrtThread ----

int CXrtThread::Start(XRT_THREAD_FN fn, void* param, uint32_t stackSize, int suspended, uintptr_t r1,
                      uintptr_t r2)
{
    m_hThread = XRT_Thread_Create(fn, param, stackSize, suspended, r1, r2);
    return m_hThread ? XRT_OK : XRT_ERROR;
}

int CXrtThread::Wait()
{
    int rc = XRT_Thread_Wait(m_hThread);
    // Cleared because the record is gone; a second Wait then meets a null handle and returns
    // XRT_ERROR.
    if (rc == XRT_OK)
        m_hThread = nullptr;
    return rc;
}
int CXrtThread::Suspend() { return XRT_Thread_Suspend(m_hThread); }
int CXrtThread::Resume() { return XRT_Thread_Resume(m_hThread); }
int CXrtThread::SetPriority(int priority) { return XRT_Thread_SetPriority(m_hThread, priority); }
int CXrtThread::SetPriorityClass(int cls) { return XRT_SetProcessPriorityClass(m_hThread, cls); }
