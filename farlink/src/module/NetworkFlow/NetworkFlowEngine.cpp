/*
 * Opens a link per test and turns its messages into three-word reports for the application's
 * callback. StartTest starts the closer, opens the link, sets the receive timeout and counts the
 * session; from then on data, time-outs and errors come in through NetworkFlowRecvCallBack. The
 * flag m_ended is shared by that callback and EndTest, so the end is reported once and later
 * messages are refused. Stop closes the link through the closer and takes the session off the
 * user's count.
 */
#include "module/NetworkFlow/NetworkFlowEngine.h"

#include <cstring>

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

const uint32_t kNetworkFlowCommand = 0x111145;
const uint32_t kNetworkFlowEnded = 0x8018;

using NetworkFlowModule = CBaseModule<CNetworkFlowSession, ModuleParams::NetworkFlow.id, CNetworkFlowSession,
                                      ModuleParams::NetworkFlow.cap>;

const CModuleLoad<NetworkFlowModule, CNetworkFlowSession> g_initNetworkFlowModule(ModuleParams::NetworkFlow);

} // namespace

// Both parameter words are read in host order, by memcpy because the byte array need not be
// aligned, and written big-endian after the body's own length. With 1 at +4 and 2 at +8 the body
// is 00 00 00 14, 00 00 00 01, 00 00 00 02 and eight zero bytes.
void BuildNetworkFlowBody(const uint8_t* param20, uint8_t* body20)
{
    uint32_t a;
    uint32_t b;
    std::memcpy(&a, param20 + 4, 4);
    std::memcpy(&b, param20 + 8, 4);
    std::memset(body20, 0, kNetworkFlowBodySize);
    wire::PutBe32(body20, kNetworkFlowBodySize);
    wire::PutBe32(body20 + 4, a);
    wire::PutBe32(body20 + 8, b);
}

int CNetworkFlowSession::InitSession(int32_t index)
{
    m_index = index;
    m_finished = 0;
    return m_closer.Init();
}

int CNetworkFlowSession::StartTest(const NETWORK_FLOW_START* record)
{
    const uint32_t perReceive = DeviceJobReceiveTimeout(15000, 5000);
    // The number of silent receives allowed is derived from the same time that is set on the link
    // below, so the two must change together.
    m_timeoutLimit = DeviceJobTimeoutLimit(perReceive);
    m_record = *record;
    // The closer has to run before the link is opened, because the failure path below already
    // posts to it.
    if (m_closer.Start("WaitForBackupFiniThread", [this] { CloseLink(); }) != 0) {
        return -1;
    }
    if (LinkToDVR() != 0) {
        // The error of the failed open is read before the join and put back after it, so the
        // caller learns why the link failed whatever the close does to the last error.
        const uint32_t error = GetLastErrorNumber();
        m_closer.PostAndJoin();
        SetLastErrorNumber(error);
        return -1;
    }
    SetRecvTimeoutInConnection(m_link.load(), perReceive);
    // Counted only with the link open, so both failure returns above leave the user's count as it
    // was.
    GetUserCtrl()->IncModuleSession(ModuleParams::NetworkFlow.id, m_record.lUserID);
    SuspendRecvInConnection(m_link.load(), 1);
    return 0;
}

int CNetworkFlowSession::LinkToDVR()
{
    uint8_t body[kNetworkFlowBodySize];
    BuildNetworkFlowBody(m_record.byParam, body);
    DEVICE_JOB_LINK job = DeviceJob(m_record.lUserID, m_index.load(), kNetworkFlowCommand, body, sizeof body,
                                    &CNetworkFlowSession::NetworkFlowRecvCallBack, this);
    if (OpenDeviceJobLink(job, &m_link) != 0) {
        return -1;
    }
    m_timeouts = 0;
    return 0;
}

void CNetworkFlowSession::CloseLink()
{
    CloseDeviceJobLink(&m_link, m_index.load());
}

int CNetworkFlowSession::Stop()
{
    // When PostAndJoin returns false, the close runs here on the calling thread instead.
    if (!m_closer.PostAndJoin()) {
        CloseLink();
    }
    GetUserCtrl()->DecModuleSession(ModuleParams::NetworkFlow.id, m_record.lUserID);
    return 0;
}

int CNetworkFlowSession::Fini()
{
    m_closer.Fini();
    m_finished = 1;
    return 0;
}

void CNetworkFlowSession::DeliverReport(const void* message, uint32_t length)
{
    // Words a short message does not hold read as 0.
    for (uint32_t i = 0; i < 3; ++i) {
        m_lastReport[i] = DeviceJobWord(message, length, i * 4);
    }
    if (m_record.fnCallback != nullptr) {
        // The application gets a pointer to the session's own array, which the next report
        // overwrites; it must copy the words it wants to keep.
        m_record.fnCallback(m_index.load(), m_lastReport, m_record.pUserData);
    }
}

// The one report of the end; the link delivers nothing more.
void CNetworkFlowSession::EndTest()
{
    // The first caller sees 0 and goes on, a later one sees 1 and returns. The flag is set before
    // the message goes out, so a receive callback that begins in between is already turned away.
    if (m_ended.exchange(1) != 0) {
        return;
    }
    MsgCallBack_ExceptionMessage(kNetworkFlowEnded, m_record.lUserID, m_index.load(), 0);
    EnableCallBackInConnection(m_link.load(), 0);
}

int32_t CNetworkFlowSession::NetworkFlowRecvCallBack(void* self, void* data, uint32_t length, uint32_t status)
{
    CNetworkFlowSession* s = static_cast<CNetworkFlowSession*>(self);
    if (s->m_ended.load() != 0) {
        return -1;
    }
    if (status == 0) {
        s->m_timeouts = 0;
        s->DeliverReport(data, length);
        return 0;
    }
    if (status == 10) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Network Flow Recv data time out", s->m_index.load());
        // fetch_add gives the count before this time-out, hence the + 1. With a limit of 6, five
        // silent receives in a row return 0 and the sixth ends the test; a message in between
        // starts the count again.
        if (s->m_timeouts.fetch_add(1) + 1 < s->m_timeoutLimit.load()) {
            return 0;
        }
        s->EndTest();
        return -1;
    }
    // Any other status ends the test at once, without counting.
    s->EndTest();
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Network flow Recv error!", s->m_index.load());
    return 0;
}

int CNetworkFlowEngine::Init() { return EngineInit(); }

int CNetworkFlowEngine::Fini() { return 0; }

int CNetworkFlowEngine::StartNetworkFlowTest(const NETWORK_FLOW_START* record, int32_t* handle)
{
    if (handle == nullptr || record == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // InitSession stores the index that StartTest puts into the link job and that the reports
    // later carry as their handle.
    return StartInitialisedSession(
        record->lUserID, handle, [](CNetworkFlowSession* s, int32_t index) { return s->InitSession(index); },
        [record](CNetworkFlowSession* s, int32_t) { return s->StartTest(record); });
}

int CNetworkFlowEngine::StopNetworkFlowTest(int32_t handle) { return ModuleStop(handle); }

CNetworkFlowEngine* GetNetworkFlowEngineInstance()
{
    static CNetworkFlowEngine s_engine;
    return &s_engine;
}
