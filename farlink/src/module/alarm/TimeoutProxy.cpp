/*
 * Runs one timer thread over a table of sessions and calls each registered callback with status 10
 * once per tick. The thread starts when the table gets its first entry and ends when the last one
 * is removed. One lock guards the table and is held during the callbacks, so once a removal
 * returns, that session's callback is neither running nor called again. A callback must not remove
 * the last entry, as the thread would then wait for itself.
 */
#include "module/alarm/TimeoutProxy.h"

#include <cerrno>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

namespace {

const uint32_t kDefaultTickMs = 5000;
const int kLockTries = 20;
const int32_t kLockRetryWaitMs = 50;

}  // namespace

CTimeoutProxy::CTimeoutProxy()
{
    XRT_MutexCreate(&m_lock, 0);
    for (TIMEOUT_PROXY_ENTRY& e : m_entries) {
        e = TIMEOUT_PROXY_ENTRY{-1, nullptr, nullptr};
    }
}

CTimeoutProxy::~CTimeoutProxy()
{
    XRT_MutexDestroy(&m_lock);
    m_nCount.store(0);
    m_hThread = nullptr;
}

uint32_t CTimeoutProxy::Tick()
{
    GlobalCtrl* g = GetGlobalCtrl();
    uint32_t ms = g != nullptr ? g->GetCommandTimeout(0x111020) : 0;
    return ms != 0 ? ms : kDefaultTickMs;
}

int CTimeoutProxy::RigisterCommandIndex(const TIMEOUT_PROXY_ENTRY& entry)
{
    if (entry.nSessionIndex < 0 || entry.nSessionIndex >= ALARM_NUM) {
        return -1;
    }
    XRT_MutexLock(&m_lock);
    TIMEOUT_PROXY_ENTRY& slot = m_entries[entry.nSessionIndex];
    // A slot already taken by this index keeps its old callback and user pointer, so a session has
    // to be removed before its index is used anew.
    if (slot.nSessionIndex == entry.nSessionIndex) {
        XRT_MutexUnlock(&m_lock);
        return 0;
    }
    // The semaphore is made before the thread, because Run copies its handle at the start.
    if (m_nCount.load() == 0) {
        XRT_SemCreate(&m_hWake, 0);
        m_hThread = XRT_Thread_Create(&CTimeoutProxy::TimeoutThread, this, 0, 0);
        if (m_hThread == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Create thread failed! error:%d", errno);
            XRT_SemDestroy(&m_hWake);
            m_hWake = nullptr;
            XRT_MutexUnlock(&m_lock);
            return -1;
        }
    }
    slot = entry;
    m_nCount.fetch_add(1);
    XRT_MutexUnlock(&m_lock);
    return 0;
}

int CTimeoutProxy::UnRigisterCommandIndex(int32_t index)
{
    if (index < 0 || index >= ALARM_NUM) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "UnRigisterCommandIndex failed nSessionIndex = %d", index);
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    XRT_MutexLock(&m_lock);
    TIMEOUT_PROXY_ENTRY& slot = m_entries[index];
    if (slot.nSessionIndex != index) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "UnRigisterCommandIndex failed i == ALARM_NUM");
        XRT_MutexUnlock(&m_lock);
        return -1;
    }
    slot = TIMEOUT_PROXY_ENTRY{-1, nullptr, nullptr};
    if (m_nCount.fetch_sub(1) == 1) {
        // The thread takes the lock only by tries with waits on this semaphore, so
        // holding the lock while it ends cannot deadlock.
        XRT_SemPost(&m_hWake);
        XRT_Thread_Wait(m_hThread);
        m_hThread = nullptr;
        XRT_SemDestroy(&m_hWake);
        m_hWake = nullptr;
    }
    XRT_MutexUnlock(&m_lock);
    return 0;
}

uint32_t CTimeoutProxy::TimeoutThread(void* self)
{
    static_cast<CTimeoutProxy*>(self)->Run();
    return 0;
}

void CTimeoutProxy::Run()
{
    XRT_SEM_T wake = m_hWake;  // made before the thread, destroyed after it ended
    uint32_t tick = Tick();
    for (;;) {
        // One wait serves as timer and stop signal: 0 means that the last removal posted the
        // semaphore.
        if (XRT_SemTimedWait(&wake, static_cast<int32_t>(tick)) == 0) {
            return;
        }
        bool locked = false;
        // 20 tries with 50 ms waits give up after about 1 s; this tick's callbacks are then
        // skipped.
        for (int i = 0; i < kLockTries; ++i) {
            if (XRT_MutexTryLock(&m_lock) == 0) {
                locked = true;
                break;
            }
            if (XRT_SemTimedWait(&wake, kLockRetryWaitMs) == 0) {
                return;
            }
        }
        if (!locked) {
            continue;
        }
        for (TIMEOUT_PROXY_ENTRY& e : m_entries) {
            if (e.nSessionIndex != -1 && e.fnCallback != nullptr) {
                e.fnCallback(e.pUser, nullptr, 0, 10);
            }
        }
        // Read anew each round, so a changed command time-out applies from the next wait.
        tick = Tick();
        XRT_MutexUnlock(&m_lock);
    }
}

CTimeoutProxy& GetTimeoutProxy()
{
    static CTimeoutProxy s_proxy;
    return s_proxy;
}
