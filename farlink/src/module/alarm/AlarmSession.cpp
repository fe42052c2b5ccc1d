// The alarm channel's life: arming, the receive callback, the silence count
// that the proxy raises, re-arming on a thread of its own, stop and tear-down.
#include "module/alarm/AlarmSession.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/baseengine/LinkRequestLoop.h"
#include "base/baseengine/ModuleTable.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/alarm/AlarmDeviceCaps.h"
#include "module/alarm/TimeoutProxy.h"
#include "module/config/alarm/ConvertAlarmRecords.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

const uint32_t kClientVersionWord = 0x04013049;
const uint32_t kReconnectStack = 0x40000;
const uint32_t kFirstMessageWaits = 3000;
const uint32_t kFirstMessageStepMs = 10;
const uint32_t kPerWaitNormalMs = 5000;
const uint32_t kPerWaitLongMs = 15000;
const size_t kLoginDataPushAddressByte = 285;

}  // namespace

CAlarmSession::CAlarmSession() {}

// Frees just the picture buffer. Stop and Fini release the link, the reconnect thread and the
// semaphore, so both have to run before the object goes.
CAlarmSession::~CAlarmSession()
{
    std::free(m_pPicBuf);
    m_pPicBuf = nullptr;
}

// Sets the session up from the login's stored data and opens no link; StartAlarm does that
// afterwards. A socket other than -1 switches to push mode, and a command of 0 lets the device
// version choose the arming command.
int CAlarmSession::InitSession(int32_t index, int32_t user, uint32_t command, int32_t socket)
{
    m_nPushSocket = socket;
    m_nUserIndex.store(user);
    UserCtrl* users = GetUserCtrl();
    if (socket != -1) {
        m_byPushMode = 1;
        USER_LOGIN_DATA data;
        std::memset(&data, 0, sizeof data);
        if (users->GetUserDataByIndex(user, &data) == 0 &&
            reinterpret_cast<const uint8_t*>(&data)[kLoginDataPushAddressByte] == 1) {
            m_byPushAddress = 1;
        }
    }
    m_nSessionIndex.store(index);
    m_pPicBuf = nullptr;
    m_pPicWrite = nullptr;
    if (command == 0) {
        // Example: version 0x0300209B gets 0x30400, while 0x0300209C and above get 0x111020.
        command = users->GetDevVersionByIndex(user) < kAlarmArmVersionSplit ? kAlarmArmCommandOld : kAlarmArmCommand;
    }
    m_dwCommand = command;
    XRT_SemCreate(&m_hStopSem, 0);
    XRT_ADDR_T addr;
    std::memset(&addr, 0, sizeof addr);
    users->GetDevAddrByIndex(user, &addr);
    char text[128] = {};
    XRT_GetAddrString(&addr, text, sizeof text);
    std::snprintf(m_szDeviceAddr, sizeof m_szDeviceAddr, "%s", text);
    return 0;
}

// Links and arms first and joins the time-out proxy after that, so a failed link leaves no entry
// in the proxy's table. The login's count of alarm sessions is raised at the end, and Stop lowers
// it again.
int CAlarmSession::StartAlarm(const ALARM_ARM_PARAM* param)
{
    const int32_t index = m_nSessionIndex.load();
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]StartAlarm in", index);
    // A null param keeps what m_struArmParam already holds, which is zero in a new session. The
    // copy serves later re-arming too, when the caller's structure may be gone.
    if (param != nullptr) {
        std::memcpy(&m_struArmParam, param, sizeof m_struArmParam);
    }
    if (LinkToDVR() != 0) {
        return -1;
    }
    // A push session is not registered, so nothing re-arms it after a loss. A failed registration
    // is logged and the start goes on.
    if (m_byPushMode == 0) {
        TIMEOUT_PROXY_ENTRY entry{index, &CAlarmSession::AlarmTimeoutCallBack, this};
        if (GetTimeoutProxy().RigisterCommandIndex(entry) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] alarm chan not watched by the time-out proxy", index);
        }
    }
    GlobalCtrl* g = GetGlobalCtrl();
    uint32_t environment = 0;
    g->GetNetworkEnvironment(&environment);
    const uint32_t perWait = environment != 0 ? kPerWaitLongMs : kPerWaitNormalMs;
    SetRecvTimeoutInConnection(m_nLink.load(), perWait);
    // The proxy takes its tick from this same command time-out, so when one is set the wait factor
    // is directly the number of silent ticks allowed. Otherwise the limit is the total wait time
    // divided by one wait: 30000 ms at 5000 ms each gives 6.
    if (g->GetCommandTimeout(kAlarmArmCommand) != 0) {
        m_dwNoDataLimit.store(g->GetNetworkWaitFactor());
    } else {
        m_dwNoDataLimit.store(g->GetNetworkWaitTime() / perWait);
    }
    GetUserCtrl()->IncModuleSession(ModuleParams::Alarm.id, m_nUserIndex.load());
    return 0;
}

int CAlarmSession::BuildArmBody(uint8_t* out, uint32_t* length)
{
    std::memset(out, 0, kAlarmArmBodySize);
    // A wrong size word leaves the body zero (last error 17); it is sent all the same.
    ConvertAlarmArmParam(&m_struArmParam, out, 0);
    // Needs the ability bit and a converted body with byte 4 equal to 0 and byte 5 equal to 1.
    // Byte 6 and m_byConfirm are set together, so the session's state agrees with what is sent.
    if ((GetAlarmAbilityByte(m_nUserIndex.load()) & kAlarmAbilityConfirm) != 0 && out[4] == 0 && out[5] == 1) {
        out[6] = 1;
        m_byConfirm.store(1);
    }
    *length = kAlarmArmBodySize;
    return 0;
}

// One arming attempt: open the link and, unless the device's own socket is
// adopted, send the arming command and read its reply.
int CAlarmSession::LinkOnce(uint32_t* status)
{
    *status = 0;
    if (m_bStop.load() != 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    const int32_t user = m_nUserIndex.load();
    UserCtrl* users = GetUserCtrl();
    LINK_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.dwCommand = m_dwCommand;
    param.dwUserID = users->GetDevUserIDByIndex(user);
    param.dwDevVersion = users->GetDevVersionByIndex(user);
    param.dwLoginWord = kClientVersionWord;
    param.iSocket = m_nPushSocket;
    param.byPushLink = m_byPushMode;
    users->GetDevAddrByIndex(user, &param.struDevAddr);
    uint8_t body[kAlarmArmBodySize] = {};
    uint32_t bodyLength = 0;
    if ((GetAlarmCapFlags(user) & kAlarmCapArmBody) != 0) {
        BuildArmBody(body, &bodyLength);
    }
    int32_t link = -1;
    if (OpenCommandConnection(&param, &CAlarmSession::AlarmRecvCallBack, this, &link) != 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] alarm link not opened, error %u", m_nSessionIndex.load(),
                    GetLastErrorNumber());
        return -1;
    }
    // Stored before the arming command goes out, so that Stop can find the link while the
    // reconnect thread still waits for the reply.
    m_nLink.store(link);
    if (m_byPushMode != 0) {
        return 0;
    }
    SEND_BUF send{bodyLength != 0 ? body : nullptr, bodyLength, 0};
    RECV_BUF reply;
    std::memset(&reply, 0, sizeof reply);
    if (SendCommandWithRecv(link, m_dwCommand, &send, &reply) == 0) {
        return 0;
    }
    // Read before CloseLink and put back after it, since closing may change the last error that
    // the caller is to see.
    uint32_t error = GetLastErrorNumber();
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] arming refused, error %u, status %u", m_nSessionIndex.load(), error,
                reply.nDvrStatus);
    // Only a forgotten login is worth another attempt; a redirect is not followed here.
    *status = reply.nDvrStatus == kLinkReplyRelogon ? reply.nDvrStatus : 0;
    CloseLink();
    SetLastErrorNumber(error);
    return -1;
}

// Serves both StartAlarm and ReConnect. It refuses to run while a link is held, so ReConnect has
// to close the old one first. Success clears the silence count, which gives the new link its full
// allowance.
int CAlarmSession::LinkToDVR()
{
    if (m_nLink.load() != -1) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    const int32_t user = m_nUserIndex.load();
    if (m_byPushMode == 0) {
        GetUserCtrl()->RefreshDevAddrByIndex(user);
    }
    // Re-logins after status 30 are bounded, so a device that keeps forgetting
    // the login cannot hold the start or the reconnect thread.
    if (LinkRequestLoop(user, [this](uint32_t* status) { return LinkOnce(status); }, nullptr) != 0) {
        return -1;
    }
    m_dwNoDataCount.store(0);
    const int32_t link = m_nLink.load();
    SuspendRecvInConnection(link, 1);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Alarm chan [%d] LinkToDVR[%s] ok[%d]!", m_nSessionIndex.load(),
                m_szDeviceAddr, link);
    return 0;
}

// The exchange takes the index out in one step, so if two threads come here just one closes the
// link and the other gets -1. Clearing m_bDataReceived makes ReConnect wait for a message from the
// next link instead of remembering one from the old.
int CAlarmSession::CloseLink()
{
    m_bDataReceived.store(0);
    int32_t link = m_nLink.exchange(-1);
    if (link == -1) {
        return -1;
    }
    CloseCommandConnection(link);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Close Alarm chan[%d] ip[%s]", m_nSessionIndex.load(), m_szDeviceAddr);
    return 0;
}

// Goes silent once Stop has set its flag, so a reconnect that ends during tear-down reports
// neither loss nor success.
void CAlarmSession::SendException(uint32_t type)
{
    if (m_bStop.load() != 0) {
        return;
    }
    MsgCallBack_ExceptionMessage(type, m_nUserIndex.load(), m_nSessionIndex.load(), 0);
}

// Status 0 brings a message, 10 a wait without data, and the other values are failures. No
// reconnect is started here: the callback acts through the silence count, which OnTimeoutTick
// reads and also raises on the proxy thread.
int32_t CAlarmSession::AlarmRecvCallBack(void* user, void* data, uint32_t length, uint32_t status)
{
    CAlarmSession* s = static_cast<CAlarmSession*>(user);
    if (s == nullptr || s->m_bStop.load() != 0) {
        return -1;
    }
    const int32_t index = s->m_nSessionIndex.load();
    const bool tolerant = s->m_bReconnecting.load() != 0 || s->m_byPushMode != 0;
    switch (status) {
    case 0:
        s->m_bDataReceived.store(1);
        s->m_dwNoDataCount.store(0);
        if (data != nullptr) {
            s->ProcessAlarm(static_cast<const uint8_t*>(data), length);
        }
        return 0;
    case 10: {
        uint32_t count = s->m_dwNoDataCount.fetch_add(1) + 1;
        if (count >= 2) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Alarm chan [%d] recv timeout[%d]!", index, count);
        }
        // Groups as (count < limit || tolerant). With a limit of 6, a count of 5 returns 0 and a
        // count of 6 returns -1 unless tolerant is set.
        return count < s->m_dwNoDataLimit || tolerant ? 0 : -1;
    }
    case 41:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Alarm chan [%d] failed,status[%d], rct[%d]!", index, status,
                    s->m_bReconnecting.load());
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Alarm chan [%d] err %d alloc!", index, status);
        return -1;
    default:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Alarm chan [%d] failed,status[%d], rct[%d]!", index, status,
                    s->m_bReconnecting.load());
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Alarm chan [%d] recv error[%d]!", index, status);
        if (tolerant) {
            return 0;
        }
        // Filling the count to the limit lets the next proxy tick start the reconnect without
        // counting through the silence first.
        s->m_dwNoDataCount.store(s->m_dwNoDataLimit.load());
        return -1;
    }
}

int CAlarmSession::AlarmTimeoutCallBack(void* user, void*, uint32_t, uint32_t)
{
    return static_cast<CAlarmSession*>(user)->OnTimeoutTick();
}

// On the proxy thread, under the proxy lock.
int CAlarmSession::OnTimeoutTick()
{
    if (m_bStop.load() != 0) {
        return -1;
    }
    if (m_bReconnecting.load() != 0) {
        return 0;
    }
    uint32_t count = m_dwNoDataCount.load();
    if (count < m_dwNoDataLimit) {
        // The exchange succeeds only if the count is still the value loaded above, so a message
        // that has just reset it to 0 is not overwritten by a stale number.
        m_dwNoDataCount.compare_exchange_strong(count, count + 1);
        return 0;
    }
    m_dwNoDataCount.store(0);
    m_bReconnecting.store(1);
    // The earlier thread clears m_bReconnecting as nearly its last act, so this wait is short even
    // though the proxy lock is held. It collects the finished thread before the handle is used
    // again.
    if (m_hReconnectThread != nullptr) {
        XRT_Thread_Wait(m_hReconnectThread);
        m_hReconnectThread = nullptr;
    }
    const int32_t index = m_nSessionIndex.load();
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] XRT_Thread_Create ReConnectThread", index);
    m_hReconnectThread = XRT_Thread_Create(&CAlarmSession::ReConnectThread, this, kReconnectStack, 0);
    if (m_hReconnectThread == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Alarm create ReConnectThread failed[syserr: %d]", index, errno);
        // With no thread running nothing else would clear the flag, and later ticks would return
        // early for good.
        m_bReconnecting.store(0);
        return -1;
    }
    return 0;
}

uint32_t CAlarmSession::ReConnectThread(void* session)
{
    static_cast<CAlarmSession*>(session)->ReConnect();
    return 0;
}

// Replaces a lost link: closes the old one, tells the application, then tries until a link stands
// or Stop steps in. With reconnecting switched off it reports the loss and makes no attempt.
void CAlarmSession::ReConnect()
{
    const int32_t index = m_nSessionIndex.load();
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Alarm chan [%d] reconnect thread start!", index);
    CloseLink();
    uint32_t enabled = 0;
    uint32_t intervalMs = 0;
    GetGlobalCtrl()->GetReconnect(&enabled, &intervalMs);
    if (enabled == 0 || m_bStop.load() != 0) {
        SendException(kExceptionAlarmLost);
    } else {
        SendException(kExceptionAlarmReconnect);
        while (m_bStop.load() == 0) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Alarm chan [%d] LinkToDVR!", index);
            if (LinkToDVR() == 0) {
                break;
            }
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Alarm chan [%d] LinkToDVR failed!", index);
            // The pause between attempts waits on the stop semaphore, so Stop ends it at once.
            // Result 0 means the semaphore was posted, and the abandoned flag then skips the
            // success report.
            if (XRT_SemTimedWait(&m_hStopSem, static_cast<int32_t>(intervalMs)) == 0) {
                m_bReconnectAbandoned.store(1);
                break;
            }
            SendException(kExceptionAlarmReconnect);
        }
        if (m_bReconnectAbandoned.load() == 0) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Alarm chan [%d] ReConnect Success!", index);
            SendException(kExceptionAlarmRestored);
        }
    }
    // The proxy starts no second reconnect until the fresh link has spoken.
    m_dwWaitCounter = 0;
    // Ends at the first message, on Stop, when the silence count reaches the limit, or after 3000
    // sleeps of 10 ms, about 30 s.
    while (m_bDataReceived.load() == 0 && m_bStop.load() == 0 && m_dwNoDataCount.load() < m_dwNoDataLimit) {
        if (++m_dwWaitCounter > kFirstMessageWaits) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Alarm chan [%d] reconnect thread Out!", index);
            break;
        }
        XRT_Sleep(kFirstMessageStepMs);
    }
    m_dwWaitCounter = 0;
    m_bReconnecting.store(0);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Alarm chan [%d] reconnect thread Exit!", index);
}

// The order matters: the flag ends further attempts, leaving the proxy rules out a new reconnect
// thread, and a running one is woken and awaited. CloseLink follows, because that thread may have
// opened a fresh link meanwhile.
int CAlarmSession::Stop()
{
    const int32_t index = m_nSessionIndex.load();
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]StopAlarm in", index);
    m_bStop.store(1);
    if (m_byPushMode == 0) {
        // After this no proxy tick touches the session or its thread handle.
        GetTimeoutProxy().UnRigisterCommandIndex(index);
    }
    if (m_hReconnectThread != nullptr) {
        int32_t link = m_nLink.load();
        if (link != -1) {
            StopLinkInConnection(link);
        }
        XRT_SemPost(&m_hStopSem);
        XRT_Thread_Wait(m_hReconnectThread);
        m_hReconnectThread = nullptr;
    }
    CloseLink();
    GetUserCtrl()->DecModuleSession(ModuleParams::Alarm.id, m_nUserIndex.load());
    return 0;
}

// Belongs after Stop: until then the reconnect thread may wait on this semaphore and the receive
// callback may use the picture buffer.
int CAlarmSession::Fini()
{
    FreePicture();
    if (m_hStopSem != nullptr) {
        XRT_SemDestroy(&m_hStopSem);
        m_hStopSem = nullptr;
    }
    return 0;
}
