// What start and stop reach of services that do not exist yet: each keeps the
// path its owner gives while it is not there, and nothing more.
#include "base/globalcontrol/PendingServices.h"

#include <new>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtBase.h"

// ---- message callbacks: the object is made empty; no setter exists yet ----

namespace {

typedef int32_t (*EXCEPTION_CALLBACK)(uint32_t type, int32_t userId, int32_t handle, void* user);

class CMsgCallBack {
public:
    CMsgCallBack() { XRT_MutexCreate(&m_lock, 0); }
    ~CMsgCallBack() { XRT_MutexDestroy(&m_lock); }

    int ExceptionMessage(uint32_t, int32_t, int32_t, uint32_t)
    {
        // Neither a window nor a function can be registered yet: nothing to report to.
        return 0;
    }

private:
    int32_t m_nAlarmForm = -1;
    uintptr_t m_hWindow = 0;
    uint32_t m_nWindowMessage = 0;
    EXCEPTION_CALLBACK m_fnException = nullptr;
    void* m_pExceptionUser = nullptr;
    void* m_pThreadPool = nullptr;
    XRT_MUTEX_T m_lock;
};

CMsgCallBack* g_msgCallBack = nullptr;

}  // namespace

int CreateMsgCallBackInstance()
{
    g_msgCallBack = new (std::nothrow) CMsgCallBack;
    if (g_msgCallBack == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CreateMsgCallBackInstance alloc memory failed!");
        SetLastErrorNumber(41);
        return -1;
    }
    return 0;
}

int DestroyMsgCallBackInstance()
{
    delete g_msgCallBack;
    g_msgCallBack = nullptr;
    return 0;
}

int MsgCallBack_ExceptionMessage(uint32_t type, int32_t userId, int32_t handle, uint32_t error)
{
    CMsgCallBack* instance = g_msgCallBack;
    return instance != nullptr ? instance->ExceptionMessage(type, userId, handle, error) : 0;
}

// ---- configuration by number: nothing answers before the configuration exports ----

int32_t QueryDvrConfig(int32_t, uint32_t, int32_t, void*, uint32_t, uint32_t*)
{
    SetLastErrorNumber(23);
    return 0;
}

// ---- the push heart link: no push session exists before the device server ----

int SendCommandUseHeartLink(int32_t, void*, uint32_t* receivedOut)
{
    if (receivedOut != nullptr) {
        *receivedOut = 0;
    }
    SetLastErrorNumber(12);
    return -1;
}
