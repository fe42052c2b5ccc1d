// The one process-wide object that holds the application's alarm, register,
// response and exception callbacks, and delivers to them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "module/messcallback/MsgCallBackTypes.h"
#include "xrt/XrtThreadPool.h"

// A callback with its user value, read and written as one pair: a delivery on
// another thread sees either the old pair or the new one, never a mixture.
template <class Fn>
class CallbackPair {
public:
    void Set(Fn fn, void* user)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_fn = fn;
        m_user = user;
    }
    Fn Get(void** user)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        *user = m_user;
        return m_fn;
    }
    void ClearUser()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_user = nullptr;
    }

private:
    std::mutex m_lock;
    Fn m_fn = nullptr;
    void* m_user = nullptr;
};

class CMsgCallBack {
public:
    CMsgCallBack();
    ~CMsgCallBack();

    int SetDVRMessCallBack(MSG_CALLBACK_FORM0 fn);
    int SetDVRMessCallBack_EX(MSG_CALLBACK_FORM1 fn);
    int SetDVRMessCallBack_NEW(MSG_CALLBACK_FORM2 fn);
    int SetDVRMessageCallBack(MSG_CALLBACK_FORM3 fn, void* user);
    int SetDVRMessageCallBack_V30(MSG_CALLBACK_FORM4 fn, void* user);
    int SetRegisterCallBack(REGISTER_CALLBACK fn, void* user);
    int SetPreviewResponseCallBack(PREVIEW_RESPONSE_CALLBACK fn, void* user);
    int SetPlaybackResponseCallBack(PLAYBACK_RESPONSE_CALLBACK fn, void* user);
    int SetVoiceResponseCallBack(VOICE_RESPONSE_CALLBACK fn, void* user);
    int SetAlarmSetupResponseCallBack(ALARM_SETUP_RESPONSE_CALLBACK fn, void* user);
    int SetPicViewResponseCallBack(PICVIEW_RESPONSE_CALLBACK fn, void* user);
    int SetExceptionCallBack_V30(uint32_t message, uintptr_t window, EXCEPTION_CALLBACK fn, void* user);
    int SetDVRMessage(uint32_t message, uintptr_t window);

    int AlarmMessage(const ALARM_MSG_HEAD* head, char* buffer, uint32_t length);
    int RegisterMessage(int32_t userId, void* deviceRecord, void* outRecord);
    int PreviewResponse(int32_t a, int32_t b, void* data);
    int PlaybackResponse(int32_t a, int32_t b, void* data);
    int VoiceResponse(int32_t a, int32_t b, int32_t c, int32_t d);
    int AlarmSetupResponse(int32_t a, int32_t b);
    int PicViewResponse(void* data);
    int ExceptionMessage(uint32_t type, int32_t userId, int32_t handle, uint32_t error);

    // Destroys the pool (waiting for its deliveries) and clears the user values and the window.
    void Fini();

private:
    struct ExceptionJob {
        uint32_t type;
        int32_t userId;
        int32_t handle;
        CMsgCallBack* owner;
        uint32_t error;
    };
    static void MsgCallBackExceptionTask(void* arg);

    std::atomic<int32_t> m_nAlarmForm{-1};
    CallbackPair<MSG_CALLBACK_FORM0> m_form0;
    CallbackPair<MSG_CALLBACK_FORM1> m_form1;
    CallbackPair<MSG_CALLBACK_FORM2> m_form2;
    CallbackPair<MSG_CALLBACK_FORM3> m_form3;
    CallbackPair<MSG_CALLBACK_FORM4> m_form4;
    CallbackPair<REGISTER_CALLBACK> m_register;
    CallbackPair<PREVIEW_RESPONSE_CALLBACK> m_previewResponse;
    CallbackPair<PLAYBACK_RESPONSE_CALLBACK> m_playbackResponse;
    CallbackPair<VOICE_RESPONSE_CALLBACK> m_voiceResponse;
    CallbackPair<ALARM_SETUP_RESPONSE_CALLBACK> m_alarmSetupResponse;
    CallbackPair<PICVIEW_RESPONSE_CALLBACK> m_picViewResponse;
    // The window, its message number and the exception callback change together.
    std::mutex m_exceptionLock;
    uint32_t m_nWindowMessage = 0;
    uintptr_t m_hWindow = 0;
    EXCEPTION_CALLBACK m_fnException = nullptr;
    void* m_pExceptionUser = nullptr;
    std::atomic<XRT_THREADPOOL_T*> m_pThreadPool{nullptr};
    // Jobs handed to the pool and not yet done: the pool's destruction would drop them.
    std::atomic<int32_t> m_nJobsOut{0};
    XRT_MUTEX_T m_lock;
};
