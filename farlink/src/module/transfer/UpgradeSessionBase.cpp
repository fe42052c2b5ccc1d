/*
 * Runs the part of an upgrade that its sessions share, from the semaphores to the teardown.
 * StartSending works on the link that OpenUpgradeJobLink has put in m_link, and StopUpgrade undoes
 * both, skipping whatever was never opened or started. The state and the link number are atomics,
 * while the file handle is closed under m_fileLock.
 */
#include "module/transfer/UpgradeSessionBase.h"

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"

#include <cerrno>

namespace {

const uint32_t kSendThreadStack = 0x40000;

} // namespace

int CUpgradeSessionBase::InitUpgradeSession(int32_t index, std::initializer_list<XRT_SEM_T*> sems)
{
    m_index = index;
    for (XRT_SEM_T* s : sems) {
        if (XRT_SemCreate(s, 0) != 0) {
            // The whole list is handed over, not just the semaphores made so far. DestroySems
            // skips null handles, so every handle must be null before the first create.
            DestroySems(sems);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
    }
    return 0;
}

void CUpgradeSessionBase::DestroySems(std::initializer_list<XRT_SEM_T*> sems)
{
    for (XRT_SEM_T* s : sems) {
        if (*s != nullptr) {
            XRT_SemDestroy(s);
        }
    }
}

void CUpgradeSessionBase::StopUpgrade(uint32_t moduleId, int32_t user, std::initializer_list<XRT_SEM_T*> wake)
{
    // Loaded once, so that the test and the call see the same link. A negative number means that
    // no link is open.
    const int32_t link = m_link.load();
    if (link >= 0) {
        StopLinkInConnection(link);
    }
    if (m_thread != nullptr) {
        // The link is closed only once the thread is gone, so that no index it
        // still holds is reused meanwhile.
        m_stopping.store(true);
        // The flag is set before the posts, so a thread woken by one of them already finds it
        // true.
        for (XRT_SEM_T* s : wake) {
            XRT_SemPost(s);
        }
        XRT_Thread_Wait(m_thread);
        m_thread = nullptr;
    }
    CloseUpgradeLink();
    CloseFile();
    // Only a count that StartSending raised is dropped, and clearing the flag keeps a second stop
    // from dropping it again.
    if (m_moduleLinkAdded) {
        GetUserCtrl()->DecModuleSession(moduleId, user);
        m_moduleLinkAdded = false;
    }
}

int CUpgradeSessionBase::OpenUpgradeJobLink(DEVICE_JOB_LINK job)
{
    job.openError = 7;
    job.openFailLog = "open upgrade link failed";
    job.closeLink = [this] { CloseUpgradeLink(); };
    return OpenDeviceJobLink(job, &m_link);
}

int CUpgradeSessionBase::StartSending(uint32_t (*thread)(void*), void* session, uint32_t* tickLimit, uint32_t moduleId,
                                      int32_t user)
{
    // The overall wait is counted in receive time-outs. With a wait of 30000 and 5000 per receive,
    // the limit is 6, and LinkEventEnds gives up at the sixth time-out.
    const uint32_t perReceive = DeviceJobReceiveTimeout(15000, 5000);
    SetRecvTimeoutInConnection(m_link, perReceive);
    *tickLimit = GetGlobalCtrl()->GetNetworkWaitTime() / perReceive;
    m_state.store(UPGRADE_RUNNING);
    // The link delivers only from here, once the limit and the state are in place.
    SuspendRecvInConnection(m_link, 1);
    m_thread = XRT_Thread_Create(thread, session, kSendThreadStack, 0);
    if (m_thread == nullptr) {
        CloseUpgradeLink();
        CloseFile();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] upgrade create UpgradeSendThread failed[syserr: %d]",
                    m_index, errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    GetUserCtrl()->IncModuleSession(moduleId, user);
    // Set only once the thread exists, so the failure path above leaves no count to drop.
    m_moduleLinkAdded = true;
    return 0;
}

bool CUpgradeSessionBase::LinkEventEnds(uint32_t code, uint32_t* ticks, uint32_t tickLimit) const
{
    // The count lives with the caller and is not reset here. With a limit of 3, the first two
    // time-outs return false and the third returns true.
    if (code == 10) {
        ++*ticks;
        if (*ticks < tickLimit) {
            return false;
        }
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upgrade timeout!", m_index);
        return true;
    }
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upgrade recv error[%d]!", m_index, static_cast<int>(code));
    return true;
}

void CUpgradeSessionBase::CloseUpgradeLink() { CloseDeviceJobLink(&m_link, m_index, "upgrade link"); }

void CUpgradeSessionBase::CloseFile()
{
    std::lock_guard<std::mutex> g(m_fileLock);
    if (m_file != XRT_INVALID_FILE) {
        XRT_CloseFile(m_file);
        m_file = XRT_INVALID_FILE;
    }
}

int CUpgradeSessionBase::ReadValue(const std::atomic<int32_t>& value, int32_t* out)
{
    if (out == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    *out = value.load();
    return 0;
}

int CUpgradeSessionBase::ReadStep(const std::atomic<int32_t>& step, const std::atomic<int32_t>& subProgress,
                                  int32_t* stepOut, int32_t* subProgressOut)
{
    // Both places are checked before either is written, so a refused call changes neither.
    if (stepOut == nullptr || subProgressOut == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    *stepOut = step.load();
    *subProgressOut = subProgress.load();
    return 0;
}
