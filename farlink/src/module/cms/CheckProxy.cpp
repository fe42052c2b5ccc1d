/*
 * Watches registered links for silence with one background thread and a table whose slot number is
 * the session index. The first registration starts the thread and the last removal ends it.
 * MarkAlive clears a slot's flag when data arrives, while a sweep first calls back the slots whose
 * flag is still set and then sets the flag of the whole class again. The table lock guards
 * registration, removal and sweeps; the flag is atomic, so the receive path needs no lock.
 */
#include "module/cms/CheckProxy.h"

#include <cerrno>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtTimeScale.h"

namespace {

const int32_t kTickMs = 5000;
// 20 tries with 50 ms between them give up after about 1 s, well inside the 5 s tick.
const int kLockTries = 20;
const int32_t kLockRetryWaitMs = 50;
// The position here is the class number, shared with kSweepTicks and m_classCount: 25000 is class
// 1, swept every 5 ticks of 5 s.
const uint32_t kPeriods[3] = {20000, 25000, 30000};
// Ticks between two sweeps of each class: 20, 25 and 30 s.
const uint32_t kSweepTicks[3] = {4, 5, 6};

}  // namespace

ICheckProxy::ICheckProxy()
{
    XRT_MutexCreate(&m_lock, 0);
    for (CHECK_PROXY_ENTRY& e : m_entries) {
        e.nSessionIndex = -1;
        e.fnCallback = nullptr;
        e.pUser = nullptr;
        e.dwPeriodMs = 0;
        e.byAlive.store(0);
    }
}

ICheckProxy::~ICheckProxy()
{
    XRT_MutexDestroy(&m_lock);
}

int ICheckProxy::PeriodClass(uint32_t periodMs)
{
    for (int i = 0; i < 3; ++i) {
        if (kPeriods[i] == periodMs) {
            return i;
        }
    }
    return 0;
}

int ICheckProxy::RegisterIndex(int32_t index, LINK_RECV_CALLBACK callback, void* user, uint32_t periodMs)
{
    if (index < 0 || index >= kCheckProxyEntries) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    XRT_MutexLock(&m_lock);
    CHECK_PROXY_ENTRY& e = m_entries[index];
    if (e.nSessionIndex == index) {
        XRT_MutexUnlock(&m_lock);
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (m_nCount.load() == 0) {
        // The semaphore must exist before the thread does, because Run copies the handle as its
        // first step.
        XRT_SemCreate(&m_hExit, 0);
        m_hThread = XRT_Thread_Create(&ICheckProxy::CheckProxyThread, this, 0, 0);
        if (m_hThread == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Create thread failed! error:%d", errno);
            XRT_SemDestroy(&m_hExit);
            m_hExit = nullptr;
            XRT_MutexUnlock(&m_lock);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
    }
    e.nSessionIndex = index;
    e.fnCallback = callback;
    e.pUser = user;
    // The class's period is stored, not the caller's: 27000 matches none, falls to class 0 and is
    // kept as 20000, so Sweep and UnregisterIndex find the same class again.
    e.dwPeriodMs = kPeriods[PeriodClass(periodMs)];
    // The first sweep only sets the flag and the second can report. A 20 s link registered 3 s
    // after the thread began and silent since is marked at 20 s and reported at 40 s.
    e.byAlive.store(0);
    ++m_classCount[PeriodClass(periodMs)];
    m_nCount.fetch_add(1);
    XRT_MutexUnlock(&m_lock);
    return 0;
}

// Sweeps run under the same lock, so once this returns no callback is running or will run with the
// removed user pointer. A sweep callback must not call it, as the last removal waits for the
// thread that runs the callback.
int ICheckProxy::UnregisterIndex(int32_t index)
{
    if (index < 0 || index >= kCheckProxyEntries) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    XRT_MutexLock(&m_lock);
    CHECK_PROXY_ENTRY& e = m_entries[index];
    if (e.nSessionIndex != index) {
        XRT_MutexUnlock(&m_lock);
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    --m_classCount[PeriodClass(e.dwPeriodMs)];
    e.nSessionIndex = -1;
    e.fnCallback = nullptr;
    e.pUser = nullptr;
    if (m_nCount.fetch_sub(1) == 1) {
        // The thread takes the lock only by tries with waits on this semaphore, so
        // holding the lock while it ends cannot deadlock.
        XRT_SemPost(&m_hExit);
        XRT_Thread_Wait(m_hThread);
        m_hThread = nullptr;
        XRT_SemDestroy(&m_hExit);
        m_hExit = nullptr;
    }
    XRT_MutexUnlock(&m_lock);
    return 0;
}

void ICheckProxy::MarkAlive(int32_t index)
{
    if (index < 0 || index >= kCheckProxyEntries) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return;
    }
    // Zero means that something was heard; Sweep sets the flag back to 1.
    m_entries[index].byAlive.store(0);
}

uint32_t ICheckProxy::CheckProxyThread(void* self)
{
    static_cast<ICheckProxy*>(self)->Run();
    return 0;
}

void ICheckProxy::Sweep(uint32_t periodMs)
{
    for (CHECK_PROXY_ENTRY& e : m_entries) {
        // The null data pointer marks the call as coming from the proxy. The flag stays 1
        // afterwards, so a link that remains silent is reported at each sweep of its class.
        if (e.nSessionIndex != -1 && e.dwPeriodMs == periodMs && e.fnCallback != nullptr && e.byAlive.load() == 1) {
            e.fnCallback(e.pUser, nullptr, 0, 10);
        }
    }
    for (CHECK_PROXY_ENTRY& e : m_entries) {
        if (e.nSessionIndex != -1 && e.dwPeriodMs == periodMs) {
            e.byAlive.store(1);
        }
    }
}

void ICheckProxy::Run()
{
    XRT_SEM_T exitSem = m_hExit;  // made before the thread, destroyed after it ended
    uint32_t tick = 0;
    for (;;) {
        if (XRT_SemTimedWait(&exitSem, kTickMs) == 0) {
            return;
        }
        ++tick;
        const uint32_t began = XRT_GetTickCount();
        bool locked = false;
        for (int i = 0; i < kLockTries; ++i) {
            if (XRT_MutexTryLock(&m_lock) == 0) {
                locked = true;
                break;
            }
            // Waiting on the exit semaphore instead of sleeping lets the thread leave while
            // UnregisterIndex holds the lock.
            if (XRT_SemTimedWait(&exitSem, kLockRetryWaitMs) == 0) {
                return;
            }
        }
        if (!locked) {
            // The tick still counts: a class due now is swept at its next turn.
            m_skipped.fetch_add(1);
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            // Several classes can be due at once: tick 20 is a multiple of 4 and 5, so the 20 s
            // and 25 s classes are swept, while the 30 s class waits for tick 24.
            if (tick % kSweepTicks[c] == 0 && m_classCount[c] > 0) {
                Sweep(kPeriods[c]);
            }
        }
        XRT_MutexUnlock(&m_lock);
        // The unsigned difference stays right when the tick counter wraps. It includes the time
        // spent trying for the lock.
        if (XRT_GetTickCount() - began >= static_cast<uint32_t>(kTickMs)) {
            m_late.fetch_add(1);
        }
    }
}

ICheckProxy& GetCheckProxy()
{
    static ICheckProxy s_proxy;
    return s_proxy;
}
