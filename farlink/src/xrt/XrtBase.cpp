/*
 * Brings the runtime up on the first start and takes it down on the last stop, with a count and
 * per-part flags that are read and changed under one start lock. The rest is a thin layer over the
 * system: recursive pthread mutexes with their class wrappers, sequentially consistent atomics,
 * byte order, sleeping and debug output. CXrtMutex and CXrtLockable both forward to the XRT_Mutex
 * functions, and CXrtMutexGuard holds a CXrtMutex for a scope. Debug text reaches standard error
 * only while FARLINK_DEBUG is set and not empty.
 */
#include "xrt/XrtBase.h"

#include "xrt/XrtInternal.h"
#include "xrt/XrtSocket.h"
#include "xrt/XrtTimeScale.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <unistd.h>

// ---- start and stop ----

namespace {

// The flags tell which parts are up, so that CommonStop can also undo a start that failed halfway.
struct RuntimeState {
    int count = 0;
    bool net = false;
    bool msgQueues = false;
    bool threadPools = false;
};

CXrtMutex& StartLock()
{
    // Built on first use, so XRT_Init also works when called from another file's static
    // constructor.
    static CXrtMutex lock(0);
    return lock;
}

RuntimeState g_state;

// Serves both the last stop and the rollback in CommonStart. Each flag is tested and then cleared,
// so only parts that came up are ended.
void CommonStop()
{
    // Queues left at the last stop end before the sockets underneath them.
    xrt::AsyncIOFini();
    if (g_state.net) {
        XRT_NetFini();
        g_state.net = false;
    }
    if (g_state.msgQueues) {
        xrt::MsgQueueTableFini();
        g_state.msgQueues = false;
    }
    if (g_state.threadPools) {
        xrt::ThreadPoolTableFini();
        g_state.threadPools = false;
    }
}

int CommonStart()
{
    if (!g_state.net) {
        if (XRT_NetInit() != 0) {
            CommonStop();
            return XRT_ERROR;
        }
        g_state.net = true;
    }
    if (xrt::MsgQueueTableInit() != 0) {
        CommonStop();
        return XRT_ERROR;
    }
    g_state.msgQueues = true;
    if (xrt::ThreadPoolTableInit() != 0) {
        CommonStop();
        return XRT_ERROR;
    }
    g_state.threadPools = true;
    return XRT_OK;
}

int Start()
{
    // Held through the whole of CommonStart, so a second thread starting at the same time returns
    // only once the runtime is up or its own attempt has failed.
    CXrtMutexGuard guard(&StartLock());
    if (g_state.count == 0 && CommonStart() != XRT_OK)
        return XRT_ERROR;
    // Counted only after success: a failed start needs no XRT_Fini, and the next one tries again
    // from the beginning.
    ++g_state.count;
    return XRT_OK;
}

} // namespace

// The two forms differ only in the asynchronous queue they prepare, which joins
// with the asynchronous links.
int XRT_Init() { return Start(); }
int XRT_InitEx() { return Start(); }

// Weak: programs that link xrt without the log module have nothing to stop.
extern int XRT_ConfigLogOutput(uint32_t flags, const char* path) __attribute__((weak));

// After two starts the first call just lowers the count to 1 and the second stops everything;
// surplus calls do nothing.
void XRT_Fini()
{
    CXrtMutexGuard guard(&StartLock());
    if (g_state.count <= 0)
        return;
    if (--g_state.count == 0) {
        // The address of a weak function that is not linked in is null, so this test has to come
        // before the call.
        if (XRT_ConfigLogOutput != nullptr)
            XRT_ConfigLogOutput(0, nullptr);
        CommonStop();
    }
}

uint32_t XRT_GetVersion() { return 0x01010009; }

// ---- locks ----

int XRT_MutexCreate(XRT_MUTEX_T* mutex, int /*flags*/)
{
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return XRT_ERROR;
    // The owning thread may lock again and must unlock as many times. The flags argument has no
    // effect, so 0 and -1 create the same lock.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return rc == 0 ? XRT_OK : XRT_ERROR;
}

int XRT_MutexDestroy(XRT_MUTEX_T* mutex)
{
    if (!mutex)
        return XRT_ERROR;
    pthread_mutex_destroy(mutex);
    return XRT_OK;
}

int XRT_MutexLock(XRT_MUTEX_T* mutex)
{
    if (!mutex)
        return XRT_ERROR;
    return pthread_mutex_lock(mutex) == 0 ? XRT_OK : XRT_ERROR;
}

int XRT_MutexTryLock(XRT_MUTEX_T* mutex)
{
    if (!mutex)
        return XRT_ERROR;
    // A lock held by another thread and a real failure both give XRT_ERROR; the owner itself
    // succeeds, as the lock is recursive.
    return pthread_mutex_trylock(mutex) == 0 ? XRT_OK : XRT_ERROR;
}

int XRT_MutexUnlock(XRT_MUTEX_T* mutex)
{
    if (!mutex)
        return XRT_ERROR;
    return pthread_mutex_unlock(mutex) == 0 ? XRT_OK : XRT_ERROR;
}

CXrtMutex::CXrtMutex(int flags) { XRT_MutexCreate(&m_mutex, flags); }
CXrtMutex::~CXrtMutex() { XRT_MutexDestroy(&m_mutex); }
int CXrtMutex::Lock() { return XRT_MutexLock(&m_mutex); }
int CXrtMutex::Unlock() { return XRT_MutexUnlock(&m_mutex); }
int CXrtMutex::TryLock() { return XRT_MutexTryLock(&m_mutex); }

CXrtLockable::CXrtLockable() { XRT_MutexCreate(&m_mutex, -1); }
CXrtLockable::~CXrtLockable() { XRT_MutexDestroy(&m_mutex); }
int CXrtLockable::Lock() { return XRT_MutexLock(&m_mutex); }
int CXrtLockable::Unlock() { return XRT_MutexUnlock(&m_mutex); }
int CXrtLockable::TryLock() { return XRT_MutexTryLock(&m_mutex); }

CXrtMutexGuard::CXrtMutexGuard(CXrtMutex* mutex) : m_pMutex(mutex)
{
    // With a null mutex the guard does nothing.
    if (m_pMutex)
        m_pMutex->Lock();
}

CXrtMutexGuard::~CXrtMutexGuard()
{
    if (m_pMutex) {
        m_pMutex->Unlock();
        m_pMutex = nullptr;
    }
}

// ---- atomics ----

int32_t XRT_AtomicInc(volatile int32_t* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
int32_t XRT_AtomicDec(volatile int32_t* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
// Returns the value before the addition, while Inc and Dec return the new one: from 5,
// XRT_AtomicInc gives 6 but XRT_AtomicAdd with 1 gives 5.
int32_t XRT_AtomicAdd(volatile int32_t* p, int32_t v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
int32_t XRT_AtomicExchange(volatile int32_t* p, int32_t v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }

int32_t XRT_AtomicCompareExchange(volatile int32_t* p, int32_t v, int32_t cmp)
{
    // On a mismatch the builtin writes the value it found into cmp, so cmp holds the old value
    // either way. With *p at 3, cmp 3 and v 7 stores 7 and returns 3; cmp 4 stores nothing and
    // also returns 3.
    __atomic_compare_exchange_n(p, &cmp, v, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return cmp;
}

void* XRT_AtomicCompareExchangePtr(void* volatile* p, void* v, void* cmp)
{
    __atomic_compare_exchange_n(p, &cmp, v, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return cmp;
}

// ---- byte order ----

uint16_t XRT_Htons(uint16_t v) { return htons(v); }
uint16_t XRT_Ntohs(uint16_t v) { return ntohs(v); }
uint32_t XRT_Htonl(uint32_t v) { return htonl(v); }
uint32_t XRT_Ntohl(uint32_t v) { return ntohl(v); }

// ---- sleeping ----

void XRT_Sleep(uint32_t ms)
{
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec deadline = xrt::DeadlineAfterMs(ms);
    // The deadline is absolute, so starting over after a signal does not lengthen the sleep. The
    // error comes back as the return value, not in errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void XRT_USleep(uint32_t us)
{
    // Whole milliseconds only; under one millisecond just yields.
    XRT_Sleep(us / 1000);
}

// ---- debug output ----

namespace {

bool DebugWanted()
{
    const char* s = std::getenv("FARLINK_DEBUG");
    return s && *s;
}

// A write may take only part of the text, so it goes on from there; errors other than an
// interruption drop the rest silently.
void WriteAll(const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(STDERR_FILENO, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

} // namespace

void XRT_OutputDebug(const char* fmt, ...)
{
    if (!fmt || !DebugWanted())
        return;
    char buf[5120];
    va_list ap;
    va_start(ap, fmt);
    // At most 5118 characters, then the line feed and the terminator.
    int n = vsnprintf(buf, 5119, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    // vsnprintf returns the length the full text would have had. For 6000 characters this clips to
    // 5118, the line feed goes to index 5118 and the terminator to 5119, the last byte of buf.
    size_t len = static_cast<size_t>(n) > 5118 ? 5118 : static_cast<size_t>(n);
    buf[len++] = '\n';
    buf[len] = '\0';
    WriteAll(buf, len);
}

// Unlike XRT_OutputDebug, adds no line feed and has no length limit.
void XRT_OutputDebugString(const char* text)
{
    if (!text || !DebugWanted())
        return;
    WriteAll(text, std::strlen(text));
}

void XRT_ZeroMemory(void* buf, size_t len) { std::memset(buf, 0, len); }

int XRT_Noop() { return 0; }

void XRT_SetLastError(int code) { errno = code; }
