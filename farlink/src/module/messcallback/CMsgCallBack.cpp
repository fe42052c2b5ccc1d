/*
 * Holds the application's callbacks and routes events to them. Alarms and device responses are
 * delivered on the reporting thread, and for alarms the form registered last decides which
 * callback runs and with which arguments. Exceptions go to a window if one is set, otherwise to a
 * callback run by a thread pool that is created at the first such report. m_exceptionLock guards
 * the exception target, m_lock the creation of the pool, and m_nJobsOut counts the queued jobs
 * that Fini waits for before it destroys the pool.
 */
#include "module/messcallback/CMsgCallBack.h"

#include <cerrno>
#include <new>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/messcallback/WindowMessage.h"

namespace {

const uint32_t kPoolThreadsAtFirst = 1;
const uint32_t kPoolThreadsAtMost = 10;
const int32_t kPoolStackSize = 0x80000;

}  // namespace

CMsgCallBack::CMsgCallBack() { XRT_MutexCreate(&m_lock, 0); }

CMsgCallBack::~CMsgCallBack() {}

int CMsgCallBack::SetDVRMessCallBack(MSG_CALLBACK_FORM0 fn)
{
    // The callback is stored before the form number, so an AlarmMessage that reads the new number
    // finds this callback in place. The other four alarm setters keep the same order. Passing null
    // still selects the form, and callbacks registered under other forms are then not tried.
    m_form0.Set(fn, nullptr);
    m_nAlarmForm.store(0);
    return 0;
}

int CMsgCallBack::SetDVRMessCallBack_EX(MSG_CALLBACK_FORM1 fn)
{
    m_form1.Set(fn, nullptr);
    m_nAlarmForm.store(1);
    return 0;
}

int CMsgCallBack::SetDVRMessCallBack_NEW(MSG_CALLBACK_FORM2 fn)
{
    m_form2.Set(fn, nullptr);
    m_nAlarmForm.store(2);
    return 0;
}

int CMsgCallBack::SetDVRMessageCallBack(MSG_CALLBACK_FORM3 fn, void* user)
{
    m_form3.Set(fn, user);
    m_nAlarmForm.store(3);
    return 0;
}

int CMsgCallBack::SetDVRMessageCallBack_V30(MSG_CALLBACK_FORM4 fn, void* user)
{
    m_form4.Set(fn, user);
    m_nAlarmForm.store(4);
    return 0;
}

int CMsgCallBack::SetRegisterCallBack(REGISTER_CALLBACK fn, void* user)
{
    m_register.Set(fn, user);
    return 0;
}

int CMsgCallBack::SetPreviewResponseCallBack(PREVIEW_RESPONSE_CALLBACK fn, void* user)
{
    m_previewResponse.Set(fn, user);
    return 0;
}

int CMsgCallBack::SetPlaybackResponseCallBack(PLAYBACK_RESPONSE_CALLBACK fn, void* user)
{
    m_playbackResponse.Set(fn, user);
    return 0;
}

int CMsgCallBack::SetVoiceResponseCallBack(VOICE_RESPONSE_CALLBACK fn, void* user)
{
    m_voiceResponse.Set(fn, user);
    return 0;
}

int CMsgCallBack::SetAlarmSetupResponseCallBack(ALARM_SETUP_RESPONSE_CALLBACK fn, void* user)
{
    m_alarmSetupResponse.Set(fn, user);
    return 0;
}

int CMsgCallBack::SetPicViewResponseCallBack(PICVIEW_RESPONSE_CALLBACK fn, void* user)
{
    m_picViewResponse.Set(fn, user);
    return 0;
}

int CMsgCallBack::SetExceptionCallBack_V30(uint32_t message, uintptr_t window, EXCEPTION_CALLBACK fn, void* user)
{
    // The four values change under one lock, so a reader cannot pair a new callback with the old
    // user pointer. A window of 0 selects the callback route.
    std::lock_guard<std::mutex> guard(m_exceptionLock);
    m_nWindowMessage = message;
    m_hWindow = window;
    m_fnException = fn;
    m_pExceptionUser = user;
    return 0;
}

int CMsgCallBack::SetDVRMessage(uint32_t message, uintptr_t window)
{
    // The exception callback and its user pointer stay as they are, so setting window 0 here
    // returns reports to that callback.
    std::lock_guard<std::mutex> guard(m_exceptionLock);
    m_nWindowMessage = message;
    m_hWindow = window;
    return 0;
}

int CMsgCallBack::AlarmMessage(const ALARM_MSG_HEAD* head, char* buffer, uint32_t length)
{
    if (head == nullptr || buffer == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The callbacks take the texts as writable pointers; they get a copy of the header.
    ALARM_MSG_HEAD h = *head;
    void* user = nullptr;
    // The form limits what the application learns about the sender: form 1 gets the user ID, form
    // 2 the address and port, form 4 the whole alarmer record. An alarm without a callback still
    // returns 0.
    switch (m_nAlarmForm.load()) {
    case 0:
        if (MSG_CALLBACK_FORM0 fn = m_form0.Get(&user)) {
            fn(h.lCommand, h.sDeviceIP, buffer, length);
        }
        break;
    case 1:
        if (MSG_CALLBACK_FORM1 fn = m_form1.Get(&user)) {
            fn(h.lCommand, h.lUserID, buffer, length);
        }
        break;
    case 2:
        if (MSG_CALLBACK_FORM2 fn = m_form2.Get(&user)) {
            fn(h.lCommand, h.sDeviceIP, buffer, length, h.wDevicePort);
        }
        break;
    case 3:
        if (MSG_CALLBACK_FORM3 fn = m_form3.Get(&user)) {
            fn(h.lCommand, h.sDeviceIP, buffer, length, user);
        }
        break;
    case 4:
        if (MSG_CALLBACK_FORM4 fn = m_form4.Get(&user)) {
            fn(h.lCommand, &h.struAlarmer, buffer, length, user);
        }
        break;
    default:
        break;
    }
    return 0;
}

int CMsgCallBack::RegisterMessage(int32_t userId, void* deviceRecord, void* outRecord)
{
    if (deviceRecord == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    void* user = nullptr;
    REGISTER_CALLBACK fn = m_register.Get(&user);
    // Without a callback the result is -1, which a caller cannot tell from a callback that itself
    // returned -1. The five response methods below work the same way.
    return fn != nullptr ? fn(userId, deviceRecord, outRecord, user) : -1;
}

int CMsgCallBack::PreviewResponse(int32_t a, int32_t b, void* data)
{
    void* user = nullptr;
    PREVIEW_RESPONSE_CALLBACK fn = m_previewResponse.Get(&user);
    return fn != nullptr ? fn(a, b, data, user) : -1;
}

int CMsgCallBack::PlaybackResponse(int32_t a, int32_t b, void* data)
{
    void* user = nullptr;
    PLAYBACK_RESPONSE_CALLBACK fn = m_playbackResponse.Get(&user);
    return fn != nullptr ? fn(a, b, data, user) : -1;
}

int CMsgCallBack::VoiceResponse(int32_t a, int32_t b, int32_t c, int32_t d)
{
    void* user = nullptr;
    VOICE_RESPONSE_CALLBACK fn = m_voiceResponse.Get(&user);
    return fn != nullptr ? fn(a, b, c, d, user) : -1;
}

int CMsgCallBack::AlarmSetupResponse(int32_t a, int32_t b)
{
    void* user = nullptr;
    ALARM_SETUP_RESPONSE_CALLBACK fn = m_alarmSetupResponse.Get(&user);
    return fn != nullptr ? fn(a, b, user) : -1;
}

int CMsgCallBack::PicViewResponse(void* data)
{
    void* user = nullptr;
    PICVIEW_RESPONSE_CALLBACK fn = m_picViewResponse.Get(&user);
    return fn != nullptr ? fn(data, user) : -1;
}

int CMsgCallBack::ExceptionMessage(uint32_t type, int32_t userId, int32_t handle, uint32_t error)
{
    uintptr_t window;
    uint32_t message;
    bool haveCallback;
    {
        // Only a snapshot is taken under the lock. Queueing below may wait for a free worker, and
        // the workers need this same lock to fetch their callback, so holding it longer could
        // block both sides.
        std::lock_guard<std::mutex> guard(m_exceptionLock);
        window = m_hWindow;
        message = m_nWindowMessage;
        haveCallback = m_fnException != nullptr;
    }
    if (window != 0) {
        SetLastErrorNumber(error);
        // A dropped post has its log line; the report itself still counts as made.
        PostWindowMessage(window, message, static_cast<intptr_t>(type), static_cast<intptr_t>(handle));
        return 0;
    }
    if (!haveCallback) {
        return 0;
    }
    // The job belongs to this method until the pool accepts it; from then on
    // MsgCallBackExceptionTask deletes it.
    ExceptionJob* job = new (std::nothrow) ExceptionJob{type, userId, handle, this, error};
    if (job == nullptr) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    XRT_THREADPOOL_T* pool = m_pThreadPool.load();
    if (pool == nullptr) {
        XRT_MutexLock(&m_lock);
        // Two threads may both have seen no pool. The second to get the lock finds the first one's
        // pool here instead of creating another. A failed creation leaves null stored, so the next
        // report tries again.
        pool = m_pThreadPool.load();
        if (pool == nullptr) {
            pool = XRT_ThreadPool_CreateDefault(kPoolThreadsAtFirst, kPoolThreadsAtMost, kPoolStackSize);
            m_pThreadPool.store(pool);
        }
        XRT_MutexUnlock(&m_lock);
        if (pool == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "thread pool create failed! syserr: %d", errno);
            delete job;
            return -1;
        }
    }
    // Waits in 5 ms steps while all ten threads deliver.
    m_nJobsOut.fetch_add(1);
    // The job is counted before it is queued because a worker may finish it before this call
    // returns. Counted afterwards, it could be missed by Fini. On failure no task will run, so the
    // count and the job are undone here.
    if (XRT_ThreadPool_Work(pool, &CMsgCallBack::MsgCallBackExceptionTask, job, 1) != 0) {
        m_nJobsOut.fetch_sub(1);
        delete job;
        return -1;
    }
    return 0;
}

void CMsgCallBack::MsgCallBackExceptionTask(void* arg)
{
    ExceptionJob* job = static_cast<ExceptionJob*>(arg);
    CMsgCallBack* owner = job->owner;
    EXCEPTION_CALLBACK fn;
    void* user;
    {
        // The callback is read when the job runs, not when it was queued, so a replacement made in
        // between receives the report. The lock is released before the call, which lets the
        // callback register another one itself.
        std::lock_guard<std::mutex> guard(owner->m_exceptionLock);
        fn = owner->m_fnException;
        user = owner->m_pExceptionUser;
    }
    if (fn != nullptr) {
        SetLastErrorNumber(job->error);
        fn(job->type, job->userId, job->handle, user);
    }
    delete job;
    // This comes last because Fini may go on to destroy the pool once the count reaches zero; the
    // owner is not touched after it.
    owner->m_nJobsOut.fetch_sub(1);
}

void CMsgCallBack::Fini()
{
    // The exchange hands the pool to a single caller. Fini must not be called from inside an
    // exception callback: that callback's own job is still counted, so the wait below would not
    // end.
    XRT_THREADPOOL_T* pool = m_pThreadPool.exchange(nullptr);
    if (pool != nullptr) {
        // A worker told to quit before it ran its job would drop it: let every job finish first.
        while (m_nJobsOut.load() != 0) {
            XRT_Sleep(1);
        }
        try {
            XRT_ThreadPool_Destroy(pool);
        } catch (...) {
        }
    }
    XRT_MutexDestroy(&m_lock);
    m_form4.ClearUser();
    m_register.ClearUser();
    m_previewResponse.ClearUser();
    m_playbackResponse.ClearUser();
    m_voiceResponse.ClearUser();
    m_alarmSetupResponse.ClearUser();
    m_picViewResponse.ClearUser();
    m_form3.ClearUser();
    std::lock_guard<std::mutex> guard(m_exceptionLock);
    m_hWindow = 0;
    m_pExceptionUser = nullptr;
}
