/*
 * Runs an upgrade job on a device and passes the device's progress to a user callback, reopening
 * the link when it fails. The session keeps its own copy of the command body, because every link,
 * first or reopened, sends it again. The receive callback sorts messages, time-outs and errors;
 * the last two can start a reconnect thread, which closes the old link and tries LinkToDVR until
 * it succeeds or is stopped. m_stop, m_reconnecting and m_threadLock keep the callback, that
 * thread and Stop from working against each other. InitSession must come before StartUpgrade, and
 * Stop before Fini.
 */
#include "module/transfer/DVCSUpgradeEngine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"

namespace {

const uint32_t kReconnectStack = 0x40000;
// Status words as the device sends them, not the states given to the user: OnMessage turns 1 into
// state 1, 24 into state 2 and 23 into state 3.
const uint32_t kUpgradeDone = 1;
const uint32_t kUpgradeFailed = 23;
const uint32_t kUpgradeRunning = 24;

using DVCSUpgradeModule = CBaseModule<CDVCSUpgradeSession, ModuleParams::DVCSUpgrade.id, CDVCSUpgradeSession,
                                      ModuleParams::DVCSUpgrade.cap>;

const CModuleLoad<DVCSUpgradeModule, CDVCSUpgradeSession> g_initDVCSUpgradeModule(ModuleParams::DVCSUpgrade);

} // namespace

CDVCSUpgradeSession::~CDVCSUpgradeSession()
{
    // The body is released here and not in Fini, so it outlasts every link that sends it.
    std::free(m_body);
}

int CDVCSUpgradeSession::InitSession(int32_t index, int32_t user, uint32_t command, const void* body, uint32_t length,
                                     DVCS_UPGRADE_CALLBACK callback, void* userData)
{
    m_index = index;
    m_user = user;
    m_command = command;
    m_callback = callback;
    m_userData = userData;
    // malloc(0) may return null, which would look like a lack of memory, so an empty body still
    // gets one byte.
    m_body = static_cast<uint8_t*>(std::malloc(length != 0 ? length : 1));
    if (m_body == nullptr) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    if (length != 0) {
        std::memcpy(m_body, body, length);
    }
    m_bodyLength = length;
    if (XRT_SemCreate(&m_stopSem, 0) != 0) {
        // Null tells Fini that there is no semaphore to destroy.
        m_stopSem = nullptr;
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

int CDVCSUpgradeSession::StartUpgrade()
{
    const int32_t index = m_index.load();
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]StartUpgrade in", index);
    // The tick limit is derived from the per-receive time-out, so the two must be set in this
    // order, and both before the link opens.
    m_perReceiveMs = DeviceJobReceiveTimeout(15000, 5000);
    m_tickLimit = DeviceJobTimeoutLimit(m_perReceiveMs);
    if (LinkToDVR() != 0) {
        return -1;
    }
    // Counted only once the link is up; Stop takes the count back.
    GetUserCtrl()->IncModuleSession(ModuleParams::DVCSUpgrade.id, m_user.load());
    return 0;
}

// Every link, the first and each reconnection's, gets the per-receive time-out before it delivers.
int CDVCSUpgradeSession::LinkToDVR()
{
    // Keeps the reconnect thread from opening a new link after Stop has begun.
    if (m_stop.load() != 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    DEVICE_JOB_LINK job = DeviceJob(m_user.load(), m_index.load(), m_command, m_body, m_bodyLength,
                                    &CDVCSUpgradeSession::DVCSUpgradeRecvCallBack, this);
    if (OpenDeviceJobLink(job, &m_link) != 0) {
        return -1;
    }
    const int32_t link = m_link.load();
    SetRecvTimeoutInConnection(link, m_perReceiveMs);
    // Time-outs counted on the lost link must not bring the new one closer to its limit.
    m_ticks = 0;
    SuspendRecvInConnection(link, 1);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Upgrade Index [%d] LinkToDVR ok[%d]!", m_index.load(), link);
    return 0;
}

// Calls the user on the thread that received the message. The report lives on this stack frame, so
// the callback must copy what it wants to keep. The session's index serves as the handle.
void CDVCSUpgradeSession::Report(uint32_t progress, uint32_t state)
{
    DVCS_UPGRADE_REPORT r;
    std::memset(&r, 0, sizeof r);
    r.dwProgress = progress;
    r.dwState = state;
    if (m_callback != nullptr) {
        m_callback(m_index.load(), &r, kDVCSReportSize, m_userData);
    }
}

int32_t CDVCSUpgradeSession::DVCSUpgradeRecvCallBack(void* self, void* data, uint32_t length, uint32_t code)
{
    CDVCSUpgradeSession* s = static_cast<CDVCSUpgradeSession*>(self);
    // After a stop nothing more reaches the user, and no reconnect is started.
    if (s->m_stop.load() != 0) {
        return -1;
    }
    const int32_t index = s->m_index.load();
    if (code == 0) {
        s->m_ticks = 0;
        return s->OnMessage(data, length);
    }
    if (code == 10) {
        // Counts time-outs in a row, since any message sets the count back to 0. With a limit of
        // 4, the first three return 0 and keep the link, and the fourth goes to ReconnectStep. The
        // first one is not logged.
        const uint32_t ticks = s->m_ticks.fetch_add(1) + 1;
        if (ticks >= 2) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Upgrade Index [%d] recv timeout[%d]!", index,
                        static_cast<int>(ticks));
        }
        if (ticks < s->m_tickLimit.load()) {
            return 0;
        }
        return s->ReconnectStep();
    }
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Upgrade Index [%d] failed,status[%d], rct[%d]!", index,
                static_cast<int>(code), s->m_reconnecting.load());
    // This code ends the link without a reconnect, unlike the other errors.
    if (code == 41) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Upgrade Index [%d] err %d alloc!", index, static_cast<int>(code));
        return -1;
    }
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Upgrade Index [%d] recv error[%d]!", index, static_cast<int>(code));
    return s->ReconnectStep();
}

// Only the running status returns 0 and keeps the link going. Done reports 100 with state 1 and
// failed reports 0 with state 3; both then fall through to the end, as does any other status.
int32_t CDVCSUpgradeSession::OnMessage(const void* data, uint32_t length)
{
    const int32_t index = m_index.load();
    // Words a short message does not hold read as 0.
    const uint32_t status = DeviceJobWord(data, length, 4);
    const uint32_t progress = DeviceJobWord(data, length, 8);
    if (status == kUpgradeRunning) {
        Report(progress, 2);
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Uploading...", index);
        return 0;
    }
    if (status == kUpgradeDone) {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upload finish!", index);
        Report(100, 1);
    } else if (status == kUpgradeFailed) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upload failed!", index);
        Report(0, 3);
    }
    // Callbacks go off first, so the closing of this link is not taken for a fault that needs a
    // reconnect. The post ends a reconnect loop that is waiting between attempts.
    EnableCallBackInConnection(m_link.load(), 0);
    XRT_SemPost(&m_stopSem);
    return -1;
}

int32_t CDVCSUpgradeSession::ReconnectStep()
{
    // A reconnect thread is already at work and will replace the link, so a second one is not
    // started.
    if (m_reconnecting.load() != 0) {
        return 0;
    }
    StartReconnect();
    return -1;
}

int CDVCSUpgradeSession::StartReconnect()
{
    std::lock_guard<std::mutex> g(m_threadLock);
    // The previous thread clears m_reconnecting as almost its last act, so this wait is normally
    // short. It must be joined before its handle is overwritten.
    if (m_reconnectThread != nullptr) {
        XRT_Thread_Wait(m_reconnectThread);
        m_reconnectThread = nullptr;
    }
    // Checked under m_threadLock, the lock Stop takes after setting m_stop. Either this sees the
    // stop, or Stop finds the new thread's handle and joins it.
    if (m_stop.load() != 0) {
        return 0;
    }
    m_ticks = 0;
    // Set before the thread exists. Set afterwards, it could overwrite the 0 of a thread that had
    // already finished, and ReconnectStep would then refuse every later reconnect.
    m_reconnecting = 1;
    m_reconnectThread = XRT_Thread_Create(&CDVCSUpgradeSession::ReconnectThread, this, kReconnectStack, 0);
    if (m_reconnectThread == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]Upgrade create ReConnectThread failed[syserr: %d]",
                    m_index.load(), errno);
        m_reconnecting = 0;
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

uint32_t CDVCSUpgradeSession::ReconnectThread(void* self)
{
    static_cast<CDVCSUpgradeSession*>(self)->Reconnect();
    return 0;
}

void CDVCSUpgradeSession::Reconnect()
{
    const int32_t index = m_index.load();
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Upgrade Index [%d] reconnect thread start!", index);
    // The old link is closed even when reconnecting is switched off; the session then stays
    // without a link until Stop.
    CloseDeviceJobLink(&m_link, index);
    uint32_t enabled = 0;
    uint32_t intervalMs = 0;
    GetGlobalCtrl()->GetReconnect(&enabled, &intervalMs);
    if (enabled != 0) {
        while (m_stop.load() == 0) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Upgrade Index [%d] LinkToDVR!", index);
            if (LinkToDVR() == 0) {
                break;
            }
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Upgrade Index [%d] LinkToDVR failed!", index);
            // The pause between attempts is a wait on m_stopSem, so a stop cuts it short. A result
            // of 0 means the semaphore was posted; a time-out leads to the next attempt.
            if (XRT_SemTimedWait(&m_stopSem, static_cast<int32_t>(intervalMs)) == 0) {
                break;
            }
        }
    }
    m_reconnecting = 0;
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Upgrade Index [%d] reconnect thread Exit!", index);
}

int CDVCSUpgradeSession::Stop()
{
    const int32_t index = m_index.load();
    // Set before anything else, so callbacks and link attempts from here on give up by themselves.
    m_stop = 1;
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]StopUpgrade in", index);
    XRT_THREAD_T thread = nullptr;
    {
        // Any reconnect start after this sees the stop and starts nothing.
        std::lock_guard<std::mutex> g(m_threadLock);
        thread = m_reconnectThread;
        m_reconnectThread = nullptr;
    }
    // The thread may be busy on a link or pausing between attempts; stopping the link and posting
    // the semaphore cover both. The wait is done outside m_threadLock, so a callback inside
    // StartReconnect can still take the lock and see the stop.
    if (thread != nullptr) {
        const int32_t link = m_link.load();
        if (link >= 0) {
            StopLinkInConnection(link);
        }
        XRT_SemPost(&m_stopSem);
        XRT_Thread_Wait(thread);
    }
    // Closed only after the join, because until then the reconnect thread could still replace
    // m_link.
    CloseDeviceJobLink(&m_link, index);
    GetUserCtrl()->DecModuleSession(ModuleParams::DVCSUpgrade.id, m_user.load());
    return 0;
}

int CDVCSUpgradeSession::Fini()
{
    // Does nothing on a second call, or after an InitSession that failed before the semaphore
    // existed.
    if (m_stopSem != nullptr) {
        XRT_SemDestroy(&m_stopSem);
        m_stopSem = nullptr;
    }
    return 0;
}

int CDVCSUpgradeEngine::Init() { return EngineInit(); }

int CDVCSUpgradeEngine::Fini() { return 0; }

int CDVCSUpgradeEngine::StartUpgrade(int32_t user, uint32_t command, const void* body, uint32_t length,
                                     int32_t* handle, DVCS_UPGRADE_CALLBACK callback, void* userData)
{
    // A null body is accepted only with length 0.
    if (handle == nullptr || (body == nullptr && length != 0)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return StartInitialisedSession(
        user, handle,
        [&](CDVCSUpgradeSession* s, int32_t index) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Start DVCSUpgrade in user[%d]", index, user);
            if (s->InitSession(index, user, command, body, length, callback, userData) != 0) {
                // Releases the semaphore if there is one; the body copy is left to the destructor.
                s->Fini();
                return -1;
            }
            return 0;
        },
        [](CDVCSUpgradeSession* s, int32_t) { return s->StartUpgrade(); });
}

int CDVCSUpgradeEngine::StopUpgrade(int32_t handle) { return ModuleStop(handle); }

int CDVCSUpgradeEngine::GetUpgradeProgress(int32_t handle, uint32_t* progress)
{
    // Checked before the lookup because the lambda writes through the pointer unconditionally.
    if (progress == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return ReadSession(handle, [progress](CDVCSUpgradeSession* s) { *progress = s->Progress(); });
}

CDVCSUpgradeEngine* GetDVCSUpgradeEngineInstance()
{
    // Built on the first call, which C++ makes safe between threads, and owned by the program:
    // callers must not delete it.
    static CDVCSUpgradeEngine s_engine;
    return &s_engine;
}
