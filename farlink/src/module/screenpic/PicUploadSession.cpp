/*
 * Runs one device job per session: a picture file sent up in chunks, or a screen picture stream
 * handed to the caller's callback. An upload's send thread waits for m_sendSem before it sends a
 * chunk, and the receive callback posts it when the device asks for more. A preview's receive
 * callback passes packets on and, when the link is lost, may start a thread that links again.
 * m_exitSem works as a latch: whoever takes it posts it back, so it stays signalled. The
 * semaphores must exist before a start, and Stop joins the threads.
 */
#include "module/screenpic/PicUploadSession.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

const uint32_t kThreadStack = 0x40000;
const uint32_t kChunkSendTimeoutMs = 5000;
const int32_t kPermissionWaitMs = 35;
const uint32_t kPermissionSleepMs = 5;
const uint32_t kStartDelayMs = 50;
const uint32_t kPacketHead = 8;

// Upload link statuses.
const uint32_t kUploadDone = 1;
const uint32_t kUploadExchange = 2;
const uint32_t kUploadRefused = 23;
const uint32_t kUploadNext = 24;

// Preview packet types and the data type each hands to the callback.
const uint32_t kPicKeepAlive = 2;
// Maps a packet type to the number the callback expects; the two numberings differ, so type 1 goes
// out as 2, 3 as 0 and 4 as 3. Type 2 is not here because OnPicture drops it earlier, and false
// marks a type that is not known.
bool CallbackType(uint32_t packetType, uint32_t* dataType)
{
    switch (packetType) {
    case 1: *dataType = 2; return true;
    case 3: *dataType = 0; return true;
    case 4: *dataType = 3; return true;
    default: return false;
    }
}

} // namespace

// Joins no thread, so a session that started one must have gone through Stop first. The link goes
// before the semaphores because the upload's receive callback posts them.
CPicUploadSession::~CPicUploadSession()
{
    CloseDeviceJobLink(&m_nCommandIndex, m_index);
    CloseFile();
    Fini();
}

int CPicUploadSession::InitSems(int32_t index)
{
    m_index = index;
    if (XRT_SemCreate(&m_exitSem, 0) != 0 || XRT_SemCreate(&m_sendSem, 0) != 0) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

int CPicUploadSession::InitUpload(int32_t index) { return InitSems(index); }

int CPicUploadSession::InitPreview(int32_t index) { return InitSems(index); }

int CPicUploadSession::Fini()
{
    for (XRT_SEM_T* sem : {&m_exitSem, &m_sendSem}) {
        if (*sem != nullptr) {
            XRT_SemDestroy(sem);
            *sem = nullptr;
        }
    }
    return 0;
}

void CPicUploadSession::CloseFile()
{
    if (m_file != XRT_INVALID_FILE) {
        XRT_CloseFile(m_file);
        m_file = XRT_INVALID_FILE;
    }
}

void CPicUploadSession::Raise(uint32_t type)
{
    if (m_stop.load() == 0) {
        MsgCallBack_ExceptionMessage(type, m_user, m_index, 0);
    }
}

// ---- upload ----

int CPicUploadSession::StartUpload(int32_t user, const char* path, const uint8_t* request80)
{
    m_user = user;
    m_command = kPicUploadCommand;
    std::snprintf(m_path, sizeof m_path, "%s", path);
    m_file = XRT_OpenFile(m_path, XRT_FILE_READ, 0);
    XRT_FINFO_T info;
    // The file is opened and measured before the link, because its length travels in the request.
    // That length is kept in 32 bits, so a file above 4294967295 bytes is refused. CloseFile copes
    // with both a failed open and a failed stat.
    if (m_file == XRT_INVALID_FILE || XRT_FileStat(m_file, &info) != 0 || info.ullSize > 0xFFFFFFFFu) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] open picture file failed", m_index);
        CloseFile();
        SetLastErrorNumber(FLK_ERR_OPEN_FILE);
        return -1;
    }
    m_fileLength = static_cast<uint32_t>(info.ullSize);
    m_remaining = m_fileLength;
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Upload file length: %d", m_index, static_cast<int>(m_fileLength));
    std::memcpy(m_uploadRequest, request80, sizeof m_uploadRequest);
    if (UploadLinkToDvr() != 0) {
        CloseFile();
        return -1;
    }
    const uint32_t perReceive = DeviceJobReceiveTimeout(15000, 5000);
    SetRecvTimeoutInConnection(m_nCommandIndex.load(), perReceive);
    m_timeoutLimit = DeviceJobTimeoutLimit(perReceive);
    m_state.exchange(PIC_UPLOAD_RUNNING);
    m_uploadThread = XRT_Thread_Create(&CPicUploadSession::PicUploadSendThread, this, kThreadStack, 0);
    if (m_uploadThread == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] PicUpload create UploadThread failed[syserr: %d]", m_index,
                    errno);
        CloseDeviceJobLink(&m_nCommandIndex, m_index);
        CloseFile();
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    GetUserCtrl()->IncModuleSession(ModuleParams::PicUpload.id, m_user);
    m_moduleLinkAdded = true;
    SuspendRecvInConnection(m_nCommandIndex.load(), 1);
    return 0;
}

int CPicUploadSession::UploadLinkToDvr()
{
    // The file length goes out big-endian in bytes 16 to 19, over whatever the caller put there:
    // 1000 bytes give 00 00 03 E8.
    wire::PutBe32(m_uploadRequest + 16, m_fileLength);
    DEVICE_JOB_LINK job = DeviceJob(m_user, m_index, kPicUploadCommand, m_uploadRequest, sizeof m_uploadRequest,
                                    &CPicUploadSession::PicUploadRecvCallBack, this);
    job.openError = 7;
    if (OpenDeviceJobLink(job, &m_nCommandIndex) != 0) {
        return -1;
    }
    // The first chunk goes without a device request.
    XRT_SemPost(&m_sendSem);
    m_nTimeOutCounter = 0;
    return 0;
}

uint32_t CPicUploadSession::PicUploadSendThread(void* self)
{
    static_cast<CPicUploadSession*>(self)->RunUpload();
    return 0;
}

// Reads a chunk ahead, then holds it until a permission arrives. The thread does not set the state
// itself: after a failed read or send it leaves the loop, and the outcome comes from OnUpload.
void CPicUploadSession::RunUpload()
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Upload send thread start!", m_index);
    uint8_t chunk[kPicChunk + 4];
    bool exit = false;
    bool first = true;
    // A file of length 0 still goes as one chunk of its prefix alone.
    while (!exit && (first || m_remaining.load() > 0)) {
        first = false;
        if (XRT_SemTimedWait(&m_exitSem, 0) == 0) {
            XRT_SemPost(&m_exitSem);
            exit = true;
            break;
        }
        const uint32_t n = std::min(m_remaining.load(), kPicChunk);
        uint32_t got = 0;
        if (n > 0 && (XRT_ReadFile(m_file, chunk + 4, n, &got) != 0 || got != n)) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Read file failed! [syserr:%d]", m_index, errno);
            SetLastErrorNumber(FLK_ERR_OPEN_FILE);
            break;
        }
        // The prefix counts its own 4 bytes: with 100 bytes left it says 104 and 104 bytes go out,
        // and for an empty file it says 4.
        wire::PutBe32(chunk, n + 4);
        // Waits in slices so that an exit is noticed without a permission: about 40 ms pass
        // between two looks at m_exitSem, 35 in the wait and 5 asleep.
        while (XRT_SemTimedWait(&m_sendSem, kPermissionWaitMs) != 0) {
            if (XRT_SemTimedWait(&m_exitSem, 0) == 0) {
                XRT_SemPost(&m_exitSem);
                exit = true;
                break;
            }
            XRT_Sleep(kPermissionSleepMs);
        }
        // Looked at again because OnUpload and Stop also post m_sendSem to wake this thread, so a
        // permission alone does not mean that a chunk is wanted.
        if (exit || XRT_SemTimedWait(&m_exitSem, 0) == 0) {
            XRT_SemPost(&m_exitSem);
            exit = true;
            break;
        }
        // Counted before the send: the device's request for the next chunk may
        // arrive before the send returns, and its progress must include this one.
        m_remaining.fetch_sub(n);
        SEND_BUF send{chunk, n + 4, 0};
        if (SendContentWithoutRecvInConnection(m_nCommandIndex.load(), &send, kChunkSendTimeoutMs) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Send data error[syserr: %d]!", m_index, errno);
            break;
        }
    }
    // Out of data, or after a failed read or send, the thread parks here until OnUpload or Stop
    // posts the exit.
    if (!exit) {
        XRT_SemWait(&m_exitSem);
        XRT_SemPost(&m_exitSem);
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Upload send thread exit!", m_index);
}

// Works out the percentage of the file already counted as sent: 1000 bytes with 250 left give 750
// * 100 / 1000 = 75. The product is taken in 64 bits, since above 42949672 sent bytes it would
// pass 32. An empty file stays at 0 until the device reports the end.
void CPicUploadSession::SetUploadProgress()
{
    const uint32_t remaining = std::min(m_remaining.load(), m_fileLength);
    m_progress.exchange(m_fileLength == 0 ? 0
                                          : static_cast<int32_t>(static_cast<uint64_t>(m_fileLength - remaining) *
                                                                 100 / m_fileLength));
}

int32_t CPicUploadSession::PicUploadRecvCallBack(void* self, void* data, uint32_t length, uint32_t code)
{
    return static_cast<CPicUploadSession*>(self)->OnUpload(static_cast<const uint8_t*>(data), length, code);
}

// Drives the upload from the receive side. Code 0 is a message whose status sits at offset 4, code
// 10 is a receive timeout, and other codes end the upload as lost. Once m_ended is set, further
// calls get -1, so a final state is not overwritten.
int32_t CPicUploadSession::OnUpload(const uint8_t* m, uint32_t length, uint32_t code)
{
    if (m_ended.load() != 0) {
        return -1;
    }
    if (code == 0) {
        m_nTimeOutCounter = 0;
        const uint32_t status = DeviceJobWord(m, length, 4);
        if (status == kUploadNext) {
            m_state.exchange(PIC_UPLOAD_RUNNING);
            SetUploadProgress();
            if (m_remaining.load() > 0) {
                XRT_SemPost(&m_sendSem);
            }
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Uploading...", m_index);
            return 0;
        }
        if (status == kUploadExchange) {
            m_state.exchange(PIC_UPLOAD_RUNNING);
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] exchange", m_index);
            return 0;
        }
        if (status == kUploadDone) {
            m_state.exchange(PIC_UPLOAD_FINISHED);
            m_progress.exchange(100);
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upload finish!", m_index);
        } else {
            // 23, and any status the upload does not know, end it as failed.
            m_state.exchange(PIC_UPLOAD_FAILED);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upload failed! [%u]", m_index, status);
        }
        m_ended = 1;
        EnableCallBackInConnection(m_nCommandIndex.load(), 0);
        // The end first: a thread woken by the permission must find it and send nothing more.
        XRT_SemPost(&m_exitSem);
        XRT_SemPost(&m_sendSem);
        return 0;
    }
    if (code == 10) {
        // Timeouts count in a row, as a message resets the counter: with a limit of 3 the first
        // two return 0 and the third ends the upload as lost.
        if (m_nTimeOutCounter.fetch_add(1) + 1 < m_timeoutLimit.load()) {
            return 0;
        }
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upload timeout!", m_index);
    } else {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upload recv error[%d]!", m_index, static_cast<int>(code));
    }
    m_ended = 1;
    m_state.exchange(PIC_UPLOAD_LOST);
    XRT_SemPost(&m_exitSem);
    XRT_SemPost(&m_sendSem);
    return -1;
}

// ---- preview ----

int CPicUploadSession::StartPicPreview(int32_t user, const uint8_t* request56, PIC_VIEW_DATA_CALLBACK callback,
                                       void* userData)
{
    m_user = user;
    if (request56 != nullptr) {
        std::memcpy(m_previewRequest, request56, sizeof m_previewRequest);
    }
    SetDataCallBack(callback, userData);
    if (PreviewLinkToDVR() != 0) {
        return -1;
    }
    const uint32_t perReceive = DeviceJobReceiveTimeout(15000, 5000);
    SetRecvTimeoutInConnection(m_nCommandIndex.load(), perReceive);
    m_timeoutLimit = DeviceJobTimeoutLimit(perReceive);
    GetUserCtrl()->IncModuleSession(ModuleParams::PicUpload.id, m_user);
    m_moduleLinkAdded = true;
    if (StartPicThread() != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] CPicUploadSession StartPicThread FAILED", m_index);
        CloseDeviceJobLink(&m_nCommandIndex, m_index);
        // The session was already counted, so the count is given back here; clearing the flag
        // keeps a later Stop from giving it back twice.
        GetUserCtrl()->DecModuleSession(ModuleParams::PicUpload.id, m_user);
        m_moduleLinkAdded = false;
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

int CPicUploadSession::PicViewStartForPush(int32_t user, int32_t socket)
{
    m_nLogonType = 1;
    m_pushSocket = socket;
    return StartPicPreview(user, nullptr, nullptr, nullptr);
}

void CPicUploadSession::SetDataCallBack(PIC_VIEW_DATA_CALLBACK callback, void* userData)
{
    std::lock_guard<std::mutex> g(m_callbackLock);
    m_callback = callback;
    m_callbackUser = userData;
}

// Opens the preview link for the first start and for the reconnect thread alike. A device at or
// above kPicPreviewNewVersion gets the full request; an older one gets another command with just 4
// bytes, taken from offset 4 of that request.
int CPicUploadSession::PreviewLinkToDVR()
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "PreviewLinkToDVR++++!");
    GetUserCtrl()->RefreshDevAddrByIndex(m_user);
    const bool newer = GetUserCtrl()->GetDevVersionByIndex(m_user) >= kPicPreviewNewVersion;
    DEVICE_JOB_LINK job = DeviceJob(m_user, m_index, newer ? kPicPreviewCommand : kPicPreviewOldCommand,
                                    newer ? m_previewRequest : m_previewRequest + 4, newer ? kPicPreviewRequestSize : 4,
                                    &CPicUploadSession::ScreenPicRecvCallBack, this);
    job.pushSocket = m_pushSocket;
    job.attach = m_nLogonType;
    job.openError = 7;
    uint32_t status = 0;
    job.lastStatus = &status;
    m_command = job.command;
    if (OpenDeviceJobLink(job, &m_nCommandIndex) != 0) {
        if (status == 14) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ERRORDATA Index = %d", m_index);
            SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
        } else if (status == 32) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "DVRNORESOURCE DVRNORESOURCE");
            SetLastErrorNumber(FLK_ERR_DEVICE_NO_RESOURCE);
        }
        return -1;
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CPicUploadSession:: SendCommandWithRecv, m_nCommandIndex = %d",
                m_nCommandIndex.load());
    m_nTimeOutCounter = 0;
    return 0;
}

int CPicUploadSession::StartPicThread()
{
    if (m_startThread != nullptr) {
        return 0;
    }
    m_startThread = XRT_Thread_Create(&CPicUploadSession::PicStartThread, this, kThreadStack, 0);
    if (m_startThread == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "[%d] CPicUploadSession start StartThread thread failed[syserr: %d]", m_index, errno);
        return -1;
    }
    return 0;
}

// Waits 50 ms and then calls SuspendRecvInConnection with 1, on its own thread so that the start
// call can return meanwhile. Stop joins it, since it still uses the session after the sleep.
uint32_t CPicUploadSession::PicStartThread(void* self)
{
    CPicUploadSession* s = static_cast<CPicUploadSession*>(self);
    XRT_Sleep(kStartDelayMs);
    SuspendRecvInConnection(s->m_nCommandIndex.load(), 1);
    return 0;
}

int32_t CPicUploadSession::ScreenPicRecvCallBack(void* self, void* data, uint32_t length, uint32_t code)
{
    return static_cast<CPicUploadSession*>(self)->OnPicture(static_cast<const uint8_t*>(data), length, code);
}

// Handles a preview packet or a failure of the link. Code 10 is tolerated until the limit is
// reached, then takes the error path of the other codes. There a session already reconnecting does
// nothing more, a pushed one reports the loss, and the rest start a reconnect thread.
int32_t CPicUploadSession::OnPicture(const uint8_t* m, uint32_t length, uint32_t code)
{
    if (m_stop.load() != 0) {
        return -1;
    }
    if (code == 0) {
        m_nTimeOutCounter = 0;
        if (m == nullptr || length < kPacketHead) {
            return 0;  // shorter than its head: nothing to hand on
        }
        const uint32_t type = wire::GetBe32(m + 4);
        if (type == kPicKeepAlive) {
            return 0;
        }
        uint32_t dataType = 0;
        if (!CallbackType(type, &dataType)) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Unknown ScreenPic type[%d]!", m_index,
                        static_cast<int>(type));
            EnableCallBackInConnection(m_nCommandIndex.load(), 0);
            return 0;
        }
        if (type == 1) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "ScreenPicRecvCallBack m_nCommandIndex = %d",
                        m_nCommandIndex.load());
        }
        // The lock is held during the call, so SetDataCallBack waits for a running callback, and
        // the callback must not call it for its own session. The data is what follows the 8-byte
        // head: a 108-byte packet hands on 100 bytes.
        std::lock_guard<std::mutex> g(m_callbackLock);
        if (m_callback != nullptr) {
            m_callback(m_index, dataType, reinterpret_cast<char*>(const_cast<uint8_t*>(m + kPacketHead)),
                       length - kPacketHead, m_callbackUser);
        }
        return 0;
    }
    if (code == 10) {
        const uint32_t n = m_nTimeOutCounter.fetch_add(1) + 1;
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] recv picture data timeout! m_nTimeOutCounter = %d\n",
                    m_index, static_cast<int>(n));
        if (n < m_timeoutLimit.load()) {
            return 0;
        }
    }
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                "[%d]recv picture data error[%d], m_bReConnecting=%d, m_nLogonType=%d!", m_index,
                static_cast<int>(code), m_bReConnecting.load(), m_nLogonType);
    if (m_bReConnecting.load() != 0) {
        return -1;
    }
    if (m_nLogonType == 1) {
        Raise(kPicPreviewLost);
        return -1;
    }
    RelinkToDVR();
    return -1;
}

void CPicUploadSession::RelinkToDVR()
{
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Start RelinkToDVR!");
    std::lock_guard<std::mutex> g(m_threadLock);
    // A reconnect thread from an earlier loss is joined before its handle is replaced. The wait
    // happens under m_threadLock, so RunReconnect must not take that lock.
    if (m_reconnectThread != nullptr) {
        XRT_Thread_Wait(m_reconnectThread);
        m_reconnectThread = nullptr;
    }
    // Stop sets m_stop under the same lock, so either this sees it and creates no thread, or Stop
    // finds the new handle and joins it.
    if (m_stop.load() != 0) {
        return;
    }
    // Set before the thread exists: the thread clears the flag itself, and a later set would
    // overwrite that and make OnPicture ignore the next loss.
    m_bReConnecting = 1;
    m_reconnectStopped = 0;
    m_reconnectThread = XRT_Thread_Create(&CPicUploadSession::PicReconnectThread, this, kThreadStack, 0);
    if (m_reconnectThread == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Alarm create ReConnectThread failed[syserr: %d]", m_index,
                    errno);
        m_bReConnecting = 0;
        m_reconnectStopped = 0;
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
    }
}

uint32_t CPicUploadSession::PicReconnectThread(void* self)
{
    static_cast<CPicUploadSession*>(self)->RunReconnect();
    return 0;
}

void CPicUploadSession::RunReconnect()
{
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "picture preview chan [%d] reconnect thread start!", m_index);
    CloseDeviceJobLink(&m_nCommandIndex, m_index);
    uint32_t on = 0;
    uint32_t intervalMs = 0;
    GetGlobalCtrl()->GetReconnect(&on, &intervalMs);
    if (on == 0 || m_stop.load() != 0) {
        Raise(kPicPreviewLost);
        m_bReConnecting = 0;
        return;
    }
    bool linked = false;
    for (;;) {
        Raise(kPicPreviewReconnecting);
        if (m_stop.load() != 0) {
            m_reconnectStopped = 1;
            break;
        }
        // A relink sends byte 25 as 1 whatever the first request held; an older device gets bytes
        // 4 to 7 alone and so does not see it.
        m_previewRequest[25] = 1;
        if (PreviewLinkToDVR() == 0) {
            SetRecvTimeoutInConnection(m_nCommandIndex.load(), DeviceJobReceiveTimeout(15000, 5000));
            linked = true;
            break;
        }
        // The pause between two attempts is a wait on m_exitSem, so Stop can cut it short instead
        // of sitting out the full interval.
        if (XRT_SemTimedWait(&m_exitSem, static_cast<int32_t>(intervalMs)) == 0) {
            XRT_SemPost(&m_exitSem);
            m_reconnectStopped = 1;
            break;
        }
    }
    if (m_reconnectStopped.load() == 0) {
        Raise(kPicPreviewReconnected);
    }
    // Cleared before the new link delivers, so that its own loss is acted on.
    m_bReConnecting = 0;
    if (linked) {
        SuspendRecvInConnection(m_nCommandIndex.load(), 1);
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "picture preview chan [%d] reconnect thread Exit!", m_index);
}

// Ends either kind of job; a part that was not started is skipped. m_stop goes up first so that no
// new reconnect thread appears, then the link is stopped and the threads are joined. The file is
// closed after the joins because the send thread reads from it.
int CPicUploadSession::Stop()
{
    {
        std::lock_guard<std::mutex> g(m_threadLock);
        m_stop = 1;
    }
    const int32_t link = m_nCommandIndex.load();
    if (link >= 0) {
        StopLinkInConnection(link);
    }
    XRT_THREAD_T reconnect = nullptr;
    {
        std::lock_guard<std::mutex> g(m_threadLock);
        reconnect = m_reconnectThread;
        m_reconnectThread = nullptr;
    }
    if (reconnect != nullptr) {
        XRT_SemPost(&m_exitSem);
        XRT_Thread_Wait(reconnect);
    }
    if (m_uploadThread != nullptr) {
        XRT_SemPost(&m_exitSem);
        XRT_SemPost(&m_sendSem);
        XRT_Thread_Wait(m_uploadThread);
        m_uploadThread = nullptr;
    }
    if (m_startThread != nullptr) {
        XRT_Thread_Wait(m_startThread);
        m_startThread = nullptr;
    }
    CloseFile();
    // A reconnect thread may have opened a new link after the stop above; m_nCommandIndex then
    // holds that one, so the close has to follow the joins.
    CloseDeviceJobLink(&m_nCommandIndex, m_index);
    if (m_moduleLinkAdded) {
        GetUserCtrl()->DecModuleSession(ModuleParams::PicUpload.id, m_user);
        m_moduleLinkAdded = false;
    }
    return 0;
}
