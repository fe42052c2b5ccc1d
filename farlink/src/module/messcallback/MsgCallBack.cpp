/*
 * Forwards the modules' and the application's calls to one CMsgCallBack held behind an atomic
 * pointer. Each forwarding function counts itself in, loads the pointer and either calls the
 * method of the matching name or returns -1. Destruction first takes the pointer away, then polls
 * until the count is zero, and only then finishes and deletes the object. A thread that is itself
 * inside a forwarding call must therefore not destroy the instance, since it would wait for
 * itself.
 */
#include "module/messcallback/MsgCallBack.h"

#include <atomic>
#include <new>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/messcallback/CMsgCallBack.h"
#include "module/messcallback/WindowMessage.h"
#include "xrt/XrtBase.h"

namespace {

// A module thread may still report while the last clean-up runs: each call
// counts itself in before it reads the instance, and destruction waits until
// no call is inside.
std::atomic<CMsgCallBack*> g_instance{nullptr};
std::atomic<int32_t> g_callsInside{0};

class InstanceUse {
public:
    InstanceUse()
    {
        // The count goes up before the load. In the other order a thread could load the pointer
        // and be suspended, destruction would read a count of zero and delete the object, and the
        // thread would wake with a dangling pointer.
        g_callsInside.fetch_add(1);
        m_instance = g_instance.load();
    }
    ~InstanceUse() { g_callsInside.fetch_sub(1); }
    CMsgCallBack* Get() const { return m_instance; }

private:
    CMsgCallBack* m_instance;
};

}  // namespace

int CreateMsgCallBackInstance()
{
    CMsgCallBack* instance = new (std::nothrow) CMsgCallBack;
    if (instance == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CreateMsgCallBackInstance alloc memory failed!");
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    g_instance.store(instance);
    return 0;
}

int DestroyMsgCallBackInstance()
{
    // The exchange hands the pointer to one caller only, so a second or concurrent destroy gets
    // null and returns 0. From here on new forwarding calls return -1.
    CMsgCallBack* instance = g_instance.exchange(nullptr);
    if (instance == nullptr) {
        return 0;
    }
    while (g_callsInside.load() != 0) {
        XRT_Sleep(1);
    }
    instance->Fini();
    delete instance;
    // Comes last because a post made after it would open the connection again.
    CloseWindowMessageConnection();
    return 0;
}

// The caller is not counted in, so destruction does not wait for it. The pointer may be used only
// while DestroyMsgCallBackInstance cannot run.
CMsgCallBack* GetMsgCallBackInstance() { return g_instance.load(); }

// Expands to a whole function body: use is destroyed after the return value has been computed, so
// the count covers the complete call, including the time spent in it. It declares the names use
// and p, so it can stand only once in a scope.
#define WITH_INSTANCE(call)          \
    InstanceUse use;                 \
    CMsgCallBack* p = use.Get();     \
    return p != nullptr ? p->call : -1

int MsgCallBack_SetDVRMessCallBack(MSG_CALLBACK_FORM0 fn) { WITH_INSTANCE(SetDVRMessCallBack(fn)); }
int MsgCallBack_SetDVRMessCallBack_EX(MSG_CALLBACK_FORM1 fn) { WITH_INSTANCE(SetDVRMessCallBack_EX(fn)); }
int MsgCallBack_SetDVRMessCallBack_NEW(MSG_CALLBACK_FORM2 fn) { WITH_INSTANCE(SetDVRMessCallBack_NEW(fn)); }
int MsgCallBack_SetDVRMessageCallBack(MSG_CALLBACK_FORM3 fn, void* user)
{
    WITH_INSTANCE(SetDVRMessageCallBack(fn, user));
}
int MsgCallBack_SetDVRMessageCallBack_V30(MSG_CALLBACK_FORM4 fn, void* user)
{
    WITH_INSTANCE(SetDVRMessageCallBack_V30(fn, user));
}
int MsgCallBack_SetRegisterCallBack(REGISTER_CALLBACK fn, void* user) { WITH_INSTANCE(SetRegisterCallBack(fn, user)); }
int MsgCallBack_SetPreviewResponseCallBack(PREVIEW_RESPONSE_CALLBACK fn, void* user)
{
    WITH_INSTANCE(SetPreviewResponseCallBack(fn, user));
}
int MsgCallBack_SetPlaybackResponseCallBack(PLAYBACK_RESPONSE_CALLBACK fn, void* user)
{
    WITH_INSTANCE(SetPlaybackResponseCallBack(fn, user));
}
int MsgCallBack_SetVoiceResponseCallBack(VOICE_RESPONSE_CALLBACK fn, void* user)
{
    WITH_INSTANCE(SetVoiceResponseCallBack(fn, user));
}
int MsgCallBack_SetAlarmSetupResponseCallBack(ALARM_SETUP_RESPONSE_CALLBACK fn, void* user)
{
    WITH_INSTANCE(SetAlarmSetupResponseCallBack(fn, user));
}
int MsgCallBack_SetPicViewResponseCallBack(PICVIEW_RESPONSE_CALLBACK fn, void* user)
{
    WITH_INSTANCE(SetPicViewResponseCallBack(fn, user));
}
int MsgCallBack_SetExceptionCallBack_V30(uint32_t message, uintptr_t window, EXCEPTION_CALLBACK fn, void* user)
{
    WITH_INSTANCE(SetExceptionCallBack_V30(message, window, fn, user));
}
int MsgCallBack_SetDVRMessage(uint32_t message, uintptr_t window) { WITH_INSTANCE(SetDVRMessage(message, window)); }

int MsgCallBack_AlarmMessage(const ALARM_MSG_HEAD* head, char* buffer, uint32_t length)
{
    WITH_INSTANCE(AlarmMessage(head, buffer, length));
}
int MsgCallBack_RegisterMessage(int32_t userId, void* deviceRecord, void* outRecord)
{
    WITH_INSTANCE(RegisterMessage(userId, deviceRecord, outRecord));
}
int MsgCallBack_PreviewResponse(int32_t a, int32_t b, void* data) { WITH_INSTANCE(PreviewResponse(a, b, data)); }
int MsgCallBack_PlaybackResponse(int32_t a, int32_t b, void* data) { WITH_INSTANCE(PlaybackResponse(a, b, data)); }
int MsgCallBack_VoiceResponse(int32_t a, int32_t b, int32_t c, int32_t d) { WITH_INSTANCE(VoiceResponse(a, b, c, d)); }
int MsgCallBack_AlarmSetupResponse(int32_t a, int32_t b) { WITH_INSTANCE(AlarmSetupResponse(a, b)); }
int MsgCallBack_PicViewResponse(void* data) { WITH_INSTANCE(PicViewResponse(data)); }
int MsgCallBack_ExceptionMessage(uint32_t type, int32_t userId, int32_t handle, uint32_t error)
{
    WITH_INSTANCE(ExceptionMessage(type, userId, handle, error));
}
