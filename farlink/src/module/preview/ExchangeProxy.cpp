/*
 * Calls back the registered previews from one shared thread. Two levels of lock divide the work:
 * m_lock guards registration and the thread's start and end, while an entry lock guards one slot's
 * fields and is held during its callback. Registering takes m_lock and then the entry lock;
 * unregistering releases the entry lock before it takes m_lock. The ticker itself takes entry
 * locks alone, which is why it can be joined while m_lock is held.
 */
#include "module/preview/ExchangeProxy.h"

#include <cerrno>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "module/preview/PreviewMode.h"

// A failure undoes what was already made: if entry lock 3 fails, locks 0 to 2 and m_lock are
// destroyed. m_initialised then stays false, which makes registration return -1 and the destructor
// do nothing.
IExchangeProxy::IExchangeProxy()
{
    if (XRT_MutexCreate(&m_lock, 0) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Create XRT_MUTEX_T failed! error:%d", errno);
        return;
    }
    for (int32_t i = 0; i < kEntries; ++i) {
        if (XRT_MutexCreate(&m_entryLocks[i], 0) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Create XRT_MUTEX_T failed! error:%d", errno);
            for (int32_t j = 0; j < i; ++j) {
                XRT_MutexDestroy(&m_entryLocks[j]);
            }
            XRT_MutexDestroy(&m_lock);
            return;
        }
    }
    if (XRT_SemCreate(&m_exit, 0) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Create m_semExit XRT_MUTEX_T failed! error:%d", errno);
        for (int32_t j = 0; j < kEntries; ++j) {
            XRT_MutexDestroy(&m_entryLocks[j]);
        }
        XRT_MutexDestroy(&m_lock);
        return;
    }
    m_initialised = true;
}

IExchangeProxy::~IExchangeProxy()
{
    if (!m_initialised) {
        return;
    }
    XRT_THREAD_T t = m_thread.exchange(nullptr);
    if (t != nullptr) {
        XRT_SemPost(&m_exit);
        XRT_Thread_Wait(t);
    }
    XRT_SemDestroy(&m_exit);
    for (int32_t j = 0; j < kEntries; ++j) {
        XRT_MutexDestroy(&m_entryLocks[j]);
    }
    XRT_MutexDestroy(&m_lock);
}

int IExchangeProxy::RigisterCommandIndex(const PROXY_REGISTRATION& r)
{
    if (r.handle < 0 || r.handle >= kEntries || !m_initialised) {
        return -1;
    }
    XRT_MutexLock(&m_lock);
    Entry& e = m_entries[r.handle];
    if (e.registered.load() != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "(IExchangeProxy::RigisterCommandIndex)this preview[%d][%x] is registered.",
                    r.handle, r.link);
        XRT_MutexUnlock(&m_lock);
        return -1;
    }
    if (m_count.load() == 0) {
        // The thread may run before the entry is filled; Tick skips the entry while registered is
        // 0. A failed start leaves the count and the entry untouched.
        XRT_THREAD_T t = XRT_Thread_Create(&IExchangeProxy::ProxyThread, this, 0, 0);
        if (t == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Create thread failed! error:%d", errno);
            XRT_MutexUnlock(&m_lock);
            return -1;
        }
        m_thread.store(t);
    }
    m_count.fetch_add(1);
    // The entry is filled before it counts as registered, under the entry lock the ticker takes.
    XRT_MutexLock(&m_entryLocks[r.handle]);
    e.handle = r.handle;
    e.link = r.link;
    e.callback = r.callback;
    e.user = r.user;
    e.registered.store(1);
    XRT_MutexUnlock(&m_entryLocks[r.handle]);
    XRT_MutexUnlock(&m_lock);
    return 0;
}

int IExchangeProxy::UnRigisterCommandIndex(int32_t handle)
{
    if (handle < 0 || handle >= kEntries || !m_initialised) {
        return -1;
    }
    Entry& e = m_entries[handle];
    // Waits for a callback in progress on this entry. Once the fields are cleared under this lock,
    // the ticker no longer uses the old user pointer.
    XRT_MutexLock(&m_entryLocks[handle]);
    if (e.registered.load() == 0) {
        XRT_MutexUnlock(&m_entryLocks[handle]);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "(IExchangeProxy::RigisterCommandIndex)this preview[%d] is not registered.",
                    handle);
        return -1;
    }
    e.callback = nullptr;
    e.link = -1;
    e.handle = -1;
    e.user = nullptr;
    XRT_MutexUnlock(&m_entryLocks[handle]);
    XRT_THREAD_T ending = nullptr;
    XRT_MutexLock(&m_lock);
    // Until this store the blank entry still counts as taken, so a new registration of the handle
    // is refused.
    e.registered.store(0);
    if (m_count.fetch_sub(1) == 1) {
        ending = m_thread.exchange(nullptr);
        if (ending != nullptr) {
            // The ticker uses up this post as it leaves, so the next thread does not find a
            // leftover one.
            XRT_SemPost(&m_exit);
        }
    }
    // Joined under the proxy lock, so that a new registration cannot start a
    // second ticker while the old one still runs.
    if (ending != nullptr) {
        XRT_Thread_Wait(ending);
    }
    XRT_MutexUnlock(&m_lock);
    return 0;
}

uint32_t IExchangeProxy::TickPeriodMs()
{
    uint32_t ms = GetGlobalCtrl()->GetCommandTimeout(kPreviewCmdLegacy);
    return ms != 0 ? ms : 5000;
}

void IExchangeProxy::Tick()
{
    for (int32_t i = 0; i < kEntries; ++i) {
        if (m_entries[i].registered.load() == 0) {
            continue;
        }
        XRT_MutexLock(&m_entryLocks[i]);
        Entry& e = m_entries[i];
        // Tested under the lock, as the entry may have been cleared since the check above.
        if (e.handle != -1 && e.callback != nullptr) {
            e.callback(e.user, nullptr, 0, 10);
        }
        XRT_MutexUnlock(&m_entryLocks[i]);
    }
}

uint32_t IExchangeProxy::ProxyThread(void* self)
{
    IExchangeProxy* p = static_cast<IExchangeProxy*>(self);
    uint32_t period = TickPeriodMs();
    // A post ends the loop; a nonzero result, such as a timeout, leads to a tick. The period is
    // read again after the tick, so a changed command timeout counts from the next wait.
    while (XRT_SemTimedWait(&p->m_exit, static_cast<int32_t>(period)) != 0) {
        p->Tick();
        period = TickPeriodMs();
    }
    return 0;
}

IExchangeProxy* GetExchangeProxy()
{
    static IExchangeProxy proxy;
    return &proxy;
}
