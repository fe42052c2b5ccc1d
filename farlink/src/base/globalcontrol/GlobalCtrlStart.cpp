// The counted start and stop. The start lock serialises them; the count is
// read without it by CheckInit.
#include "base/globalcontrol/GlobalCtrlInstance.h"

#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/ModuleRegistry.h"
#include "base/globalcontrol/PendingServices.h"
#include "base/sdklog/LogModule.h"
#include "base/sdklog/SdkLog.h"
#include "module/ability/AbilityModule.h"

namespace {

void AbilityLogToSdkLog(int level, const char* text)
{
    // The text is passed as an argument and not as the format, so percent signs in it are printed
    // as they stand.
    WriteSdkLog(static_cast<uint32_t>(level), __FILE__, __LINE__, "%s", text);
}

}  // namespace

uint32_t GlobalCtrlInstance::ReleasePeriodForLog()
{
    // A static function has no object of its own, so it asks the global one.
    return GetGlobalCtrl()->GetMemReleasePeriod();
}

// XRT_Init runs on each call, while the shared parts are built only when the count is 0. With two
// starts and two stops, the first start builds and the second stop tears down.
int GlobalCtrlInstance::InitSDK()
{
    if (XRT_Init() != 0) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    CXrtMutexGuard guard(&m_startLock);
    if (m_nInitCount.load() == 0) {
        SetDefaultComponentPaths();
        if (CreateMsgCallBackInstance() != 0) {
            // The count was not raised, so no later FiniSDK will match the XRT_Init above; it has
            // to be matched here.
            XRT_Fini();
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
        GetLocalIP();
        CreateAsyncIOQueue();

        bool madeSlot = false;
        bool failed = false;
        if (!LastErrorSlotExists()) {
            if (LastErrorSlotCreate() != 0) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Start timer thread failed");
                failed = true;
            } else {
                // Remembered so that a failed start destroys only a slot it made itself, not one
                // that already existed.
                madeSlot = true;
            }
        }
        CLogModule* log = GetLogModule();
        if (!failed) {
            log->InitLogModule();
            if (log->StartLogTimeThread(&GlobalCtrlInstance::ReleasePeriodForLog) != 0) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Start timer thread failed");
                failed = true;
            }
        }
        if (failed) {
            // Everything this start made is undone: the count stays 0.
            DestroyAsyncIOQueue();
            DestroyMsgCallBackInstance();
            if (madeSlot) {
                LastErrorSlotDestroy();
            }
            XRT_Fini();
            log->CloseLogModule(1);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
        // Without templates every ability is answered by the device alone:
        // the start goes on.
        SetAbilityLogCallback(&AbilityLogToSdkLog);
        InitAbilityAnalyze();
    }
    // Raised last, so CheckInit, which takes no lock, does not see a first start that is only half
    // done.
    int32_t count = m_nInitCount.fetch_add(1) + 1;
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "InitSDK begin SDK init[%d]", count);
    return 0;
}

int GlobalCtrlInstance::FiniSDK()
{
    CXrtMutexGuard guard(&m_startLock);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "FiniSDK begin SDK fini[%d]", m_nInitCount.load());
    if (m_nInitCount.load() == 0) {
        SetLastErrorNumber(FLK_ERR_NOT_INIT);
        return -1;
    }
    if (m_nInitCount.fetch_sub(1) - 1 == 0) {
        // The modules close first, while the log, the transport library and the message callback
        // still exist for them.
        CallAllRegisteredFini();
        FiniAbilityAnalyze();
        CLogModule* log = GetLogModule();
        log->StopLogTimeThread();
        log->CloseLogModule(1);
        CTransUnitMgr::UnloadTransUnitLib();
        DestroyMsgCallBackInstance();
        DestroyAsyncIOQueue();
        // Comes after the other parts are down, so errors set during their tear-down still go to
        // the calling thread's slot.
        LastErrorSlotDestroy();
        ResetSettings();
    }
    XRT_Fini();
    DestroyTcpPortPool();
    DestroyUdpPortPool();
    return 0;
}
