/*
 * Runs the connection of one search and works out what FindNext answers once no stored record is
 * left. ConnectAndSend opens the link and sends the request; messages then arrive in
 * NetSearchDataCallBack, pass through OnMessage and reach the derived class's StoreRecords.
 * Atomics and the two marks carry the outcome from the receive thread to AnswerWithoutRecord.
 * PrepareSearch has to run before the link is opened, because OnMessage posts the marks without
 * checking them.
 */
#include "module/query/NetSearchBase.h"

#include <cstring>

#include "base/baseengine/DeviceJobLink.h"
#include "base/baseengine/LinkRequestLoop.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkKinds.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/query/SearchStartInfo.h"
#include "xrt/XrtTimeScale.h"

namespace {

const uint32_t kRequestArea = 1024;
const uint32_t kReplyRecord = 44;

// Receive events of a link.
const uint32_t kEventMessage = 0;
const uint32_t kEventRecvFailed = 9;
const uint32_t kEventTimeout = 10;
const uint32_t kEventClosed = 73;

// A wait on a mark, in ms: FindNext never blocks for more than two of them.
const int32_t kMarkWaitMs = 10;

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

CNetSearchBase::~CNetSearchBase() { DestroyMarks(); }

int CNetSearchBase::Stop()
{
    ResetLink();
    return 0;
}

int CNetSearchBase::StopSearch(uint32_t moduleId)
{
    ResetLink();
    m_store.Free();
    // The flag is set only after a start was counted, and cleared here, so a failed start or a
    // second stop does not lower the user's count.
    if (m_moduleLinkAdded) {
        GetUserCtrl()->DecModuleSession(moduleId, m_user);
        m_moduleLinkAdded = false;
    }
    return 0;
}

int CNetSearchBase::Fini()
{
    DestroyMarks();
    m_store.Free();
    // Only forgets the link number. Closing is ResetLink's work, so Stop has to come first.
    m_link.store(-1);
    return 0;
}

uint8_t CNetSearchBase::LoginPushMode(int32_t user)
{
    USER_LOGIN_DATA d;
    std::memset(&d, 0, sizeof d);
    // When the login data cannot be read the answer is 0, and the search is treated as one that
    // opens its own connection.
    if (GetUserCtrl()->GetUserDataByIndex(user, &d) != 0) {
        return 0;
    }
    return d.struSummary.byPushMode;
}

int CNetSearchBase::PrepareSearch()
{
    // A mark that already exists is kept, so a repeated call is harmless. If the second creation
    // fails, the first mark stays until DestroyMarks.
    if (m_busyMark == nullptr && XRT_SemCreate(&m_busyMark, 0) != 0) {
        m_busyMark = nullptr;
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    if (m_endMark == nullptr && XRT_SemCreate(&m_endMark, 0) != 0) {
        m_endMark = nullptr;
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

void CNetSearchBase::DestroyMarks()
{
    if (m_busyMark != nullptr) {
        XRT_SemDestroy(&m_busyMark);
        m_busyMark = nullptr;
    }
    if (m_endMark != nullptr) {
        XRT_SemDestroy(&m_endMark);
        m_endMark = nullptr;
    }
}

void CNetSearchBase::ResetLink()
{
    // The exchange hands the link number to one caller only, so two resets cannot close the same
    // link twice.
    const int32_t link = m_link.exchange(-1);
    if (link != -1) {
        // Returns once the receive thread has left the callback for good.
        CloseCommandConnection(link);
    }
    // Reset after the close, when the callback can no longer write these fields; done earlier, a
    // late event could overwrite them.
    m_linkAlive.store(1);
    m_timeouts.store(0);
    m_ended.store(0);
    m_recordCount.store(0, std::memory_order_release);
}

int CNetSearchBase::ConnectAndSend()
{
    uint8_t request[kRequestArea];
    // Points at this function's stack, so it is valid only while the request loop runs and is
    // cleared right after it.
    m_request = request;
    uint32_t environment = 0;
    GetGlobalCtrl()->GetNetworkEnvironment(&environment);
    const uint32_t perReceive = environment != 0 ? 15000 : 5000;
    const bool attach = m_pushMode != 0;
    // The bounded re-login helper: a device that keeps answering 30 cannot hold the start.
    const int rc = LinkRequestLoop(
        m_user,
        [&](uint32_t* status) -> int {
            *status = 0;
            LINK_PARAM p;
            FillDeviceJobParam(&p, m_user, m_command);
            p.iSocket = m_deviceSocket;
            p.byPushLink = attach ? 1 : 0;
            // The number of receive time-outs that make up the configured wait: 30000 ms at 5000
            // ms per receive gives 6. A wait shorter than one receive gives 0, which switches off
            // both the time-out limit and the silence check.
            m_timeoutLimit = GetGlobalCtrl()->GetNetworkWaitTime() / perReceive;
            m_silenceLimitMs = ChooseLinkKind(m_command, 0) == LINK_KIND_ASYNC ? m_timeoutLimit * perReceive : 0;
            int32_t link = -1;
            if (OpenCommandConnection(&p, &CNetSearchBase::NetSearchDataCallBack, this, &link) != 0) {
                return -1;
            }
            m_link.store(link);
            SetRecvTimeoutInConnection(link, perReceive);
            // An attached link has nothing to send: SendByShortCommand has already delivered the
            // request.
            if (attach) {
                return 0;
            }
            // Set again on each try, because BuildRequest replaces the capacity with the body's
            // length and a retry would otherwise see a smaller buffer.
            m_requestLen = kRequestArea;
            std::memset(request, 0, sizeof request);
            if (BuildRequest(request, &m_requestLen, m_index) != 0) {
                ResetLink();
                SetLastErrorNumber(FLK_ERR_PARAMETER);
                return -1;
            }
            uint8_t reply[kReplyRecord] = {};
            return SendDeviceJobCommand(link, m_command, request, m_requestLen, reply, sizeof reply, status,
                                        [this] { ResetLink(); });
        },
        nullptr);
    m_request = nullptr;
    if (rc != 0) {
        return -1;
    }
    // Silence is counted from here until the first message arrives; left at zero, the tick would
    // make the search look silent since tick zero.
    m_lastHeardTick.store(XRT_GetTickCount(), std::memory_order_release);
    SuspendRecvInConnection(m_link.load(), 1);
    return 0;
}

int CNetSearchBase::SendByShortCommand()
{
    uint8_t request[kRequestArea] = {};
    uint32_t len = 0;
    // The builder writes the push-mode form, which carries the session index.
    len = kRequestArea;
    if (BuildRequest(request, &len, m_index) != 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return SimpleCommandToDvr(m_user, m_command, request, len, 0, nullptr, 0, nullptr, 0, 0) == 0 ? 0 : -1;
}

int CNetSearchBase::AttachPushLink(int32_t user, int32_t socket)
{
    if (user != m_user) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // One search takes one connection. A second one is refused, so it cannot replace the link in
    // use.
    if (m_link.load() != -1) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    m_deviceSocket = socket;
    return ConnectAndSend();
}

// Handles one event of the link on the receive thread. It returns -1 when the device reports
// failure or the link counts as lost, otherwise 0. A reported failure leaves m_linkAlive set, so
// that AnswerWithoutRecord can tell the two cases apart.
int32_t CNetSearchBase::NetSearchDataCallBack(void* user, void* data, uint32_t len, uint32_t event)
{
    CNetSearchBase* s = static_cast<CNetSearchBase*>(user);
    if (event == kEventTimeout) {
        s->m_timeouts.fetch_add(1);
    } else if (event == kEventMessage) {
        s->m_lastHeardTick.store(XRT_GetTickCount(), std::memory_order_release);
        if (s->OnMessage(static_cast<const uint8_t*>(data), len) != 0) {
            return -1;
        }
        // Only time-outs in a row count: with a limit of 6, five time-outs and then a message
        // start the count again from zero.
        s->m_timeouts.store(0);
    }
    if ((s->m_timeoutLimit != 0 && s->m_timeouts.load() >= s->m_timeoutLimit) || event == kEventRecvFailed ||
        event == kEventClosed) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Search Network failed", s->m_index);
        s->m_linkAlive.store(0, std::memory_order_release);
        return -1;
    }
    return 0;
}

int CNetSearchBase::OnMessage(const uint8_t* msg, uint32_t len)
{
    // A message starts with its own length and a status, 4 bytes each. One whose length word
    // differs from the received length is dropped, and the search goes on.
    if (msg == nullptr || len < 8 || Be32(msg) != len) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] search message of %u bytes dropped", m_index, len);
        return 0;
    }
    const uint32_t status = Be32(msg + 4);
    switch (status) {
    case kSearchStatusFailed:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Search Network failed", m_index);
        m_deviceFailed.store(1, std::memory_order_release);
        return -1;
    case kSearchStatusBusy:
        XRT_SemPost(&m_busyMark);
        break;
    case kSearchStatusDone:
        // The flags are stored before the mark is posted, so a thread that takes the mark sees
        // them. m_ended also stops CheckSilence from taking the quiet after the end for a lost
        // link.
        m_ended.store(1, std::memory_order_release);
        m_linkAlive.store(1, std::memory_order_release);
        XRT_SemPost(&m_endMark);
        EnableCallBackInConnection(m_link.load(), 0);
        break;
    case kSearchStatusData: {
        if (len < 12) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] data message of %u bytes has no count", m_index, len);
            break;
        }
        const uint32_t count = Be32(msg + 8);
        // Counts are summed in 64 bits, so a device's count cannot wrap the total.
        const uint64_t total = m_recordCount.load(std::memory_order_relaxed) + count;
        if (StoreRecords(msg + 12, count, total, len - 4)) {
            // Published with release after the records are stored, so a reader that sees the new
            // total also sees the records. With 4000 counted and 40 arriving, StoreRecords gets
            // 4040, and the total stays 4000 if it refuses them.
            m_recordCount.store(total, std::memory_order_release);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

void CNetSearchBase::CheckSilence()
{
    if (m_silenceLimitMs == 0 || m_link.load() == -1 || m_ended.load(std::memory_order_acquire) != 0 ||
        m_linkAlive.load(std::memory_order_acquire) == 0) {
        return;
    }
    // Unsigned subtraction stays right when the tick counter wraps: last heard at 0xFFFFFF00 and
    // now 0x100 gives 512 ms.
    const uint32_t silent = XRT_GetTickCount() - m_lastHeardTick.load(std::memory_order_acquire);
    if (silent >= m_silenceLimitMs) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Search Network failed, silent for %u ms", m_index, silent);
        m_linkAlive.store(0, std::memory_order_release);
    }
}

// Checks the busy mark first, then the end mark, then a lost link and a device failure. An end
// that was received therefore wins over a failure noticed later. With neither mark posted, the
// call takes about 20 ms.
int32_t CNetSearchBase::AnswerWithoutRecord()
{
    CheckSilence();
    // Each busy message posts the mark once, and each post is used up by one answer.
    if (XRT_SemTimedWait(&m_busyMark, kMarkWaitMs) == 0) {
        return kFindSearching;
    }
    if (XRT_SemTimedWait(&m_endMark, kMarkWaitMs) == 0) {
        if (RecordCount() == 0) {
            // Put back so that the next call also finds the end and gives the same answer.
            XRT_SemPost(&m_endMark);
            return kFindNoFile;
        }
        if (HasUnreadRecord()) {
            // Records came in after the caller looked at the store. The mark goes back so that the
            // end is still found once they have been read.
            XRT_SemPost(&m_endMark);
            return kFindSearching;
        }
        return kFindNoMore;
    }
    const bool lost = m_linkAlive.load(std::memory_order_acquire) == 0;
    const bool failed = m_deviceFailed.load(std::memory_order_acquire) != 0 && DeviceFailureIsFinal();
    // Records stored before the failure was marked are given first: the caller's
    // look at the buffer may be older than the mark.
    if ((lost || failed) && HasUnreadRecord()) {
        return kFindSearching;
    }
    if (lost) {
        return kFindException;
    }
    if (failed) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return kFindException;
    }
    return kFindSearching;
}
