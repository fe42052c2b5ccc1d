/*
 * Holds a long link per test, sorts the device's messages by type and keeps the outcome in an
 * atomic status. Start stores the callback, opens the link and marks the test running;
 * RecvDataCallBack then deals with time-outs and errors and passes messages on to OnMessage. The
 * application polls the status through GetT1TestStatus while data reaches it through its callback
 * on the side. Stop closes the link and leaves the status as it stands.
 */
#include "module/T1Test/T1TestEngine.h"

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"

namespace {

const uint32_t kT1TestCommand = 0x118000;
// Test message: +16 payload length, +20 type, payload from +24 (big-endian words).
const uint32_t kT1MessageHead = 24;
const uint32_t kT1Data = 0;
const uint32_t kT1KeepAlive = 1;
const uint32_t kT1End = 2;

using T1TestModule = CBaseModule<CT1TestSession, ModuleParams::T1Test.id, CT1TestSession, ModuleParams::T1Test.cap>;

const CModuleLoad<T1TestModule, CT1TestSession> g_initT1TestModule(ModuleParams::T1Test);

} // namespace

int CT1TestSession::InitSession(int32_t index)
{
    m_index = index;
    return 0;
}

int CT1TestSession::Start(int32_t user, const T1_TEST_REQUEST* request)
{
    // User, user data and callback are stored before the link opens, because OnMessage uses them
    // for the messages that arrive on it.
    m_user = user;
    m_userData = request->pUserData;
    m_callback = request->fnCallback;
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    DEVICE_JOB_LINK job =
        DeviceJob(user, m_index.load(), kT1TestCommand, nullptr, 0, &CT1TestSession::RecvDataCallBack, this);
    job.openError = 7;
    if (OpenDeviceJobLink(job, &m_link) != 0) {
        m_status.exchange(T1_TEST_FAILED);
        return -1;
    }
    const uint32_t perReceive = DeviceJobReceiveTimeout(30000, 15000);
    SetRecvTimeoutInConnection(m_link.load(), perReceive);
    // The limit is worked out from the time just set on the link, so silence is measured in
    // receives of that length.
    m_timeoutLimit = DeviceJobTimeoutLimit(perReceive);
    m_timeouts = 0;
    GetUserCtrl()->IncModuleSession(ModuleParams::T1Test.id, user);
    m_status.exchange(T1_TEST_RUNNING);
    SuspendRecvInConnection(m_link.load(), 1);
    return 0;
}

void CT1TestSession::CloseLink()
{
    // The exchange takes the link number out in one step: a second call finds -1 and does nothing,
    // so the same link is not closed twice.
    const int32_t link = m_link.exchange(-1);
    if (link >= 0) {
        CloseCommandConnection(link);
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Close upload link: %d!", m_index.load(), link);
    }
}

int CT1TestSession::Stop()
{
    const int32_t link = m_link.load();
    if (link >= 0) {
        StopLinkInConnection(link);
        CloseLink();
    }
    // The user stays -1 until Start has run, so a session stopped before that takes nothing off a
    // count.
    if (m_user.load() != -1) {
        GetUserCtrl()->DecModuleSession(ModuleParams::T1Test.id, m_user.load());
    }
    return 0;
}

int32_t CT1TestSession::RecvDataCallBack(void* self, void* data, uint32_t length, uint32_t status)
{
    CT1TestSession* s = static_cast<CT1TestSession*>(self);
    const int32_t index = s->m_index.load();
    if (status == 0) {
        s->m_timeouts = 0;
        return s->OnMessage(static_cast<uint8_t*>(data), length);
    }
    if (status == 10) {
        // Only time-outs in a row add up, since each message sets the count to 0. With a limit of
        // 4, the first three return 0 and the fourth marks the test failed.
        if (s->m_timeouts.fetch_add(1) + 1 < s->m_timeoutLimit.load()) {
            return 0;
        }
        s->m_status.exchange(T1_TEST_FAILED);
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Download timeout!", index);
        return -1;
    }
    // Failure is not announced through the application's callback, here or after a time-out; the
    // application finds it by polling the status.
    s->m_status.exchange(T1_TEST_FAILED);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Download recv error[%d]!", index, static_cast<int>(status));
    return -1;
}

int32_t CT1TestSession::OnMessage(uint8_t* message, uint32_t length)
{
    const int32_t index = m_index.load();
    // A message too short for its head has no type: the link stops delivering.
    if (length >= kT1MessageHead) {
        const uint32_t type = DeviceJobWord(message, length, 20);
        uint32_t payload = DeviceJobWord(message, length, 16);
        // Never past what arrived, whatever the device announced.
        if (payload > length - kT1MessageHead) {
            payload = length - kT1MessageHead;
        }
        if (type == kT1Data) {
            // This count serves the log line alone.
            const uint32_t count = m_messages.fetch_add(1) + 1;
            m_status.exchange(T1_TEST_RUNNING);
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Downloading...[%d][%d]", index, static_cast<int>(count),
                        static_cast<int>(payload));
            if (m_callback != nullptr) {
                // The pointer leads into the received message, without a copy. A data message with
                // no payload still gives a non-null pointer and length 0, which keeps it apart
                // from the null pointer of the end.
                m_callback(m_user.load(), 0, message + kT1MessageHead, payload, m_userData);
            }
            return 0;
        }
        // Nothing to do beyond the log: RecvDataCallBack has already reset the time-out count,
        // which is how this message keeps a quiet test alive.
        if (type == kT1KeepAlive) {
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] KEEPALIVE", index);
            return 0;
        }
        if (type == kT1End) {
            // Set before the callback, so an application that polls from inside it already reads
            // finished.
            m_status.exchange(T1_TEST_FINISHED);
            if (m_callback != nullptr) {
                m_callback(m_user.load(), 0, nullptr, 0, m_userData);
            }
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Download finished!", index);
        }
    }
    // The end message, an unknown type and a short head all come here and switch the callback off;
    // of the three, only the end has changed the status.
    EnableCallBackInConnection(m_link.load(), 0);
    return -1;
}

int CT1TestEngine::Init() { return EngineInit(); }

int CT1TestEngine::Fini() { return 0; }

int CT1TestEngine::StartT1Test(int32_t user, const T1_TEST_REQUEST* request, int32_t* handle)
{
    if (request == nullptr || handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return StartInitialisedSession(
        user, handle, [](CT1TestSession* s, int32_t index) { return s->InitSession(index); },
        [user, request](CT1TestSession* s, int32_t) { return s->Start(user, request); });
}

int CT1TestEngine::GetT1TestStatus(int32_t handle, int32_t* status)
{
    // The handle is checked first, so a call with a bad handle and a null status fails on the
    // handle.
    if (CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    if (status == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return ReadSession(handle, [status](CT1TestSession* s) { *status = s->Status(); });
}

int CT1TestEngine::StopT1Test(int32_t handle) { return ModuleStop(handle); }

CT1TestEngine* GetT1TestEngineInstance()
{
    static CT1TestEngine s_engine;
    return &s_engine;
}
