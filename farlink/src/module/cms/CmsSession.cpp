/*
 * Runs one device's heart link: it joins received bytes into packets, answers the device's own
 * requests, passes alarms to the application and carries SDK commands with their answers.
 * CmsRecvCallBack is the entry for both link data and the check proxy's silence reports. A command
 * sender registers its sequence number, sends, and sleeps on m_semExit until ProcessAnswer on the
 * receive side posts it. m_pendLock guards that exchange and m_sendLock the writes to the link.
 * InitSession must precede StartCms, and StopCms must precede Fini, which destroys the semaphore
 * that StopCms posts.
 */
#include "module/cms/CmsSession.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/baseengine/ModuleTable.h"
#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/PushHead.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/StatusToError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/include/FlkAlarmRecords.h"
#include "module/cms/CheckProxy.h"
#include "module/config/alarm/ConvertAlarmRecords.h"
#include "module/messcallback/AlarmMsgHead.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/monitor/PushRegisterInfo.h"

namespace {

const uint8_t kPushMagic[4] = {0xD7, 0xC9, 0xCE, 0xC4};
const uint32_t kCmdHeartLink = 0x111FFF;
const uint32_t kClientVersionWord = 0x04013049;
const uint32_t kCmdAlarm = 151;
const uint32_t kCmdLogout = 0x10100;
const uint32_t kCmdKeepAlive = 0x10200;
const uint32_t kCmdAlarmEx = 0x116144;
const uint32_t kCmdLongWait = 0x116018;
const int32_t kLongWaitMs = 60000;
const int32_t kAnswerSendMs = 5000;
const uint32_t kAlarm151Size = 104;
const uint32_t kAlarmExSize = 116;
const uint32_t kAlarmMessage151 = 0x5001;
const uint32_t kAlarmMessageEx = 0x6001;
const uint32_t kExceptionLost = 0x8000;
const uint32_t kExceptionBack = 0x8017;
// The login block's byte that picks the period, and its 16-bit port word.
const size_t kPeriodByteAt = 284;
const size_t kPortWordAt = 278;

// Version 1 must have a 20-byte head and version 3 exactly kPushHeadSize; only later versions may
// have a longer one. Version 2 is refused, and so is version 3 with 20 bytes.
bool HeadFormAccepted(uint8_t version, uint8_t headLength)
{
    return (version == 1 && headLength == 20) || (version == 3 && headLength == kPushHeadSize) ||
           (version > 3 && headLength >= kPushHeadSize);
}

// The caller must zero the head first: the early returns leave the remaining fields as they are,
// and the address text is copied without its terminator. withAddress decides whether the text also
// goes into the head's own address field.
void FillAlarmer(int32_t user, bool withAddress, ALARM_MSG_HEAD* head)
{
    UserCtrl* users = GetUserCtrl();
    ALARMER_INFO* a = &head->struAlarmer;
    a->byUserIDValid = 1;
    a->lUserID = user;
    a->bySerialValid = 1;
    if (users->CheckUserIndex(user) != 0) {
        return;
    }
    const DEVICE_SUMMARY* summary = users->GetDevSummaryByIndex(user);
    if (summary != nullptr) {
        std::memcpy(a->sSerialNumber, summary->sSerialNumber, sizeof a->sSerialNumber);
    }
    XRT_ADDR_T addr;
    std::memset(&addr, 0, sizeof addr);
    if (users->GetDevAddrByIndex(user, &addr) != 0) {
        return;
    }
    char text[129] = {};
    XRT_GetAddrString(&addr, text, sizeof text);
    const size_t n = std::strlen(text);
    const uint16_t port = XRT_GetAddrPort(&addr);
    a->wLinkPort = port;
    a->byDeviceIPValid = 1;
    // Text that would leave no room for the terminating zero is left out, not cut, since a
    // shortened address would name another host.
    if (n != 0 && n < sizeof a->sDeviceIP) {
        std::memcpy(a->sDeviceIP, text, n);
        a->byLinkPortValid = 1;
    }
    a->byIpProtocol = addr.family == XRT_AF_INET6 ? 1 : 0;
    head->wDevicePort = port;
    if (withAddress && n < sizeof head->sDeviceIP) {
        std::memcpy(head->sDeviceIP, text, n);
    }
}

}  // namespace

CCmsSession::~CCmsSession()
{
    std::free(m_recvBuf);
    m_recvBuf = nullptr;
    // One flag stands for both mutexes, as InitSession makes them together. A session that was
    // never initialised has none to destroy.
    if (m_pendLockMade) {
        XRT_MutexDestroy(&m_pendLock);
        XRT_MutexDestroy(&m_sendLock);
        m_pendLockMade = false;
    }
    if (m_semExit != nullptr) {
        XRT_SemDestroy(&m_semExit);
    }
}

// On failure nothing is undone here; the destructor releases whatever was already made. The socket
// is only remembered and goes to the link in OpenHeartLink.
int CCmsSession::InitSession(int32_t index, int32_t user, int32_t socket, uint16_t heartbeatTime, uint8_t overtimes)
{
    m_index = index;
    m_user = user;
    m_socket = socket;
    m_wHeartbeatTime = heartbeatTime;
    m_byOvertimes = overtimes;
    XRT_MutexCreate(&m_pendLock, 0);
    XRT_MutexCreate(&m_sendLock, 0);
    m_pendLockMade = true;
    if (XRT_SemCreate(&m_semExit, 0) != 0) {
        // A null handle tells Fini and the destructor that there is nothing to destroy.
        m_semExit = nullptr;
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    m_recvBuf = static_cast<uint8_t*>(std::malloc(kCmsRecvBufferSize));
    if (m_recvBuf == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "push--[%d]initsesssion alloc memory failed[%d], user %d", index,
                    errno, user);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    m_nWritePos = 0;
    return 0;
}

int CCmsSession::Fini()
{
    if (m_semExit != nullptr) {
        XRT_SemDestroy(&m_semExit);
        m_semExit = nullptr;
    }
    return 0;
}

int CCmsSession::OpenHeartLink()
{
    // A session has one link at most, and once stopped it cannot open another.
    if (m_link.load() >= 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (m_bCmsStop.load() != 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    UserCtrl* users = GetUserCtrl();
    LINK_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.dwLinkMode = 0;
    p.dwCommand = kCmdHeartLink;
    p.dwUserID = users->GetDevUserIDByIndex(m_user);
    p.dwDevVersion = users->GetDevVersionByIndex(m_user);
    p.dwLoginWord = kClientVersionWord;
    users->GetDevAddrByIndex(m_user, &p.struDevAddr);
    // The link takes over the connection from the push login, so the socket goes in along with the
    // device address.
    p.iSocket = m_socket;
    p.byPushLink = 1;
    int32_t link = -1;
    if (OpenCommandConnection(&p, &CCmsSession::CmsRecvCallBack, this, &link) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]OpenCommandConnection failed[%u], user %d", m_index,
                    GetLastErrorNumber(), m_user);
        // Replaces the more detailed error of the failed open, which is why that one is logged
        // first.
        SetLastErrorNumber(FLK_ERR_NETWORK_CONNECT);
        return -1;
    }
    m_link.store(link);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]OpenCommandConnection [%d] success!, user %d", m_index, link,
                m_user);
    m_nTimeOutCounter.store(0);
    return 0;
}

// Opens the link, sets its receive time-out, registers with the check proxy and counts the session
// for the user. Each completed step that StopCms has to reverse is recorded in a member.
int CCmsSession::StartCms()
{
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "push--[%d]StartCms in, user %d", m_index, m_user);
    USER_LOGIN_DATA data;
    std::memset(&data, 0, sizeof data);
    if (GetUserCtrl()->GetUserDataByIndex(m_user, &data) != 0) {
        return -1;
    }
    // Only this byte is needed, so the copy of the login data is wiped at once. explicit_bzero is
    // used because a plain memset of a dying local may be optimised away.
    const uint8_t selector = reinterpret_cast<const uint8_t*>(&data)[kPeriodByteAt];
    explicit_bzero(&data, sizeof data);
    // Selector 1 gives 25 s, 2 gives 30 s and any other value 20 s. These are exactly the periods
    // the check proxy knows, so its fallback class is not needed here.
    m_periodMs = selector == 1 ? 25000 : selector == 2 ? 30000 : 20000;
    if (OpenHeartLink() != 0) {
        return -1;
    }
    const int32_t link = m_link.load();
    SetRecvTimeoutInConnection(link, m_periodMs);
    if (GetCheckProxy().RegisterIndex(m_index, &CCmsSession::CmsRecvCallBack, this, m_periodMs) != 0) {
        return -1;
    }
    m_registered = true;
    GetUserCtrl()->IncModuleSession(ModuleParams::Cms.id, m_user);
    m_moduleLinkAdded = true;
    // The receive side runs once the session is complete.
    SuspendRecvInConnection(link, 1);
    return 0;
}

int CCmsSession::StopCms()
{
    // The exchange lets just one caller through, even when two stop at the same time. From here on
    // CmsRecvCallBack ignores what it is given and new commands are refused.
    if (m_bCmsStop.exchange(1) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]StopCms in,m_bCmsStop[%d], user %d", m_index, 1, m_user);
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]StopCms in, user %d", m_index, m_user);
    if (m_registered) {
        // Comes before the link is closed and the buffer freed: when it returns, no sweep can call
        // back into this session.
        GetCheckProxy().UnregisterIndex(m_index);
        m_registered = false;
    }
    // Taking the link number out makes every later SendOnLink fail instead of using a link that is
    // being closed.
    const int32_t link = m_link.exchange(-1);
    if (link >= 0) {
        StopLinkInConnection(link);
    }
    if (m_semExit != nullptr) {
        // Wakes a sender still waiting for its answer. It finds no answer and the stop flag set,
        // and so reports an order error instead of a time-out.
        XRT_SemPost(&m_semExit);
    }
    if (link >= 0) {
        CloseCommandConnection(link);
    }
    // Freed only after the link is closed, since ProcessCmsData writes into it from the receive
    // callback.
    std::free(m_recvBuf);
    m_recvBuf = nullptr;
    m_nWritePos = 0;
    if (m_moduleLinkAdded) {
        GetUserCtrl()->DecModuleSession(ModuleParams::Cms.id, m_user);
        m_moduleLinkAdded = false;
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]StopCms out, user %d", m_index, m_user);
    return 0;
}

void CCmsSession::GetHeartParam(uint16_t* heartbeatTime, uint8_t* overtimes) const
{
    *heartbeatTime = m_wHeartbeatTime;
    *overtimes = m_byOvertimes;
}

// Three kinds of call arrive here. Status 0 is received data, another status with a data pointer
// is the link's own time-out or error, and one with a null pointer is a silence report from the
// check proxy.
int32_t CCmsSession::CmsRecvCallBack(void* self, void* data, uint32_t length, uint32_t status)
{
    CCmsSession* s = static_cast<CCmsSession*>(self);
    if (s->m_bCmsStop.load() != 0) {
        return 0;
    }
    if (status == 0) {
        s->m_nTimeOutCounter.store(0);
        GetCheckProxy().MarkAlive(s->m_index);
        // The exchange reports the recovery once per loss. m_lostPeriods needs clearing only here,
        // because it rises only together with a call that sets the reported flag.
        if (s->m_exceptionReported.exchange(0) != 0) {
            MsgCallBack_ExceptionMessage(kExceptionBack, s->m_user, s->m_index, 0);
            s->m_lostPeriods.store(0);
        }
        s->ProcessCmsData(static_cast<const uint8_t*>(data), length);
        return 0;
    }
    if (data != nullptr) {
        // The link's own receive time-outs and errors: silence is counted by the
        // check proxy alone, so that a silent period counts once.
        if (status != 10) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Cms [%d] recv error[%d]!, user %d", s->m_index,
                        static_cast<int>(status), s->m_user);
        }
        return 0;
    }
    // Once the count has passed the limit, the logout has had its turn, so further silence is
    // neither counted nor logged until data arrives again.
    if (s->m_lostPeriods.load() > static_cast<int32_t>(s->m_byOvertimes)) {
        return 0;
    }
    const int32_t counter = s->m_nTimeOutCounter.fetch_add(1) + 1;
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Cms chan [%d] recv timeout[%d]!, user: %d", s->m_index, counter,
                s->m_user);
    SetLastErrorNumber(FLK_ERR_NETWORK_RECV_TIMEOUT);
    // Each report stands for one period, less a second of tolerance overall. With a 20 s period
    // and a heartbeat time of 60, reports 1 to 4 give 19, 39, 59 and 79, so the fourth is the
    // first to exceed 60. The 64-bit type keeps the product from overflowing.
    const int64_t silentSeconds = static_cast<int64_t>(s->m_periodMs / 1000) * counter - 1;
    if (static_cast<int64_t>(s->m_wHeartbeatTime) < silentSeconds) {
        s->m_lostPeriods.fetch_add(1);
        // Counting starts again, so the next lost period needs as many silent reports as this one
        // did.
        s->m_nTimeOutCounter.store(0);
        s->ProcessRecvException();
    }
    return 0;
}

// Reports the loss once per silence, then the logout when the lost periods equal m_byOvertimes.
// With 3, the first call reports the loss, the second nothing and the third the logout; the test
// for equality keeps a fourth from repeating it.
void CCmsSession::ProcessRecvException()
{
    if (m_exceptionReported.exchange(1) == 0) {
        MsgCallBack_ExceptionMessage(kExceptionLost, m_user, m_index, 0);
    }
    if (m_lostPeriods.load() != static_cast<int32_t>(m_byOvertimes)) {
        return;
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]push-ProcessRecvException RegMessageCallBack logout[%d]!", m_index,
                m_user);
    ReportLogout();
}

void CCmsSession::ReportLogout()
{
    USER_LOGIN_DATA data;
    std::memset(&data, 0, sizeof data);
    if (GetUserCtrl()->GetUserDataByIndex(m_user, &data) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]push-GetUserDataByIndex failed[%d]!", m_index, m_user);
        return;
    }
    PUSH_REGISTER_INFO info;
    FillPushRegisterInfo(data, 0, &info);
    // Copied after the fill so that this value is the one that stands. The two bytes are taken as
    // stored, without a change of byte order.
    std::memcpy(&info.wDevicePort, reinterpret_cast<const uint8_t*>(&data) + kPortWordAt, 2);
    explicit_bzero(&data, sizeof data);
    MsgCallBack_RegisterMessage(m_user, &info, nullptr);
    // The record was built from login data, so it is wiped like its source once the callback has
    // returned.
    explicit_bzero(&info, sizeof info);
}

// Adds the new bytes to those left from earlier calls and handles each complete packet. An
// incomplete one stays at the front of the buffer for the next call. Returns -1 when bytes had to
// be dropped, even if good packets were handled as well.
int CCmsSession::ProcessCmsData(const uint8_t* data, uint32_t length)
{
    if (m_recvBuf == nullptr || (data == nullptr && length != 0)) {
        return -1;
    }

    // Written as a subtraction because m_nWritePos never exceeds the buffer size, whereas adding a
    // large length to it could wrap.
    if (length > kCmsRecvBufferSize - m_nWritePos) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]push-m_nWritePos[%d], nlength[%d] nor write!, user: %d", m_index,
                    static_cast<int>(m_nWritePos), static_cast<int>(length), m_user);
        // A packet that cannot complete in the buffer would refuse all later data:
        // it goes, and the new data is parsed afresh when it fits by itself.
        m_nWritePos = 0;
        if (length > kCmsRecvBufferSize) {
            return -1;
        }
    }
    if (length != 0) {
        std::memcpy(m_recvBuf + m_nWritePos, data, length);
        m_nWritePos += length;
    }
    uint32_t pos = 0;
    int result = 0;
    // Bytes that cannot begin a packet go, up to the next magic after them: the
    // next packet may already be buffered behind them.
    auto skip = [this, &pos, &result](uint32_t from, const char* why) {
        // The search starts at from, which must lie past pos. A packet refused after its magic
        // matched passes pos + 4, otherwise the same magic would be found again and the loop would
        // not end.
        uint32_t next = from;
        while (next + 4 <= m_nWritePos && std::memcmp(m_recvBuf + next, kPushMagic, 4) != 0) {
            ++next;
        }
        if (next + 4 > m_nWritePos) {
            next = m_nWritePos;
        }
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]push-%s, %u bytes dropped, user: %d", m_index, why,
                    next - pos, m_user);
        pos = next;
        result = -1;
    };
    while (m_nWritePos - pos >= 4) {
        const uint8_t* p = m_recvBuf + pos;
        const uint32_t held = m_nWritePos - pos;
        if (std::memcmp(p, kPushMagic, 4) != 0) {
            skip(pos + 1, "no push magic");
            continue;
        }
        // The version and head length sit at bytes 4 and 5, so the form can be judged before the
        // whole head is here.
        if (held < 8) {
            break;
        }
        if (!HeadFormAccepted(p[4], p[5])) {
            skip(pos + 4, "GetPushCMSHead failed");
            continue;
        }
        const uint32_t headLength = p[5];
        if (held < headLength) {
            break;
        }
        uint8_t head[kPushHeadSize];
        // Brings either head form into one layout, so the code after this reads command, sequence,
        // status and content length at fixed places.
        if (ConvertPushHead(p, held, head) != 0) {
            skip(pos + 4, "GetPushCMSHead failed");
            continue;
        }
        const uint32_t contentLength = wire::GetBe32(head + 28);
        // Comparing against the space left avoids a wrapped sum: a 20-byte head plus a content
        // length of 0xFFFFFFF0 would come to 4 and look complete. A packet that passes can always
        // be completed in the buffer.
        if (contentLength > kCmsRecvBufferSize - headLength) {
            skip(pos + 4, "content length past the buffer");
            continue;
        }
        if (held < headLength + contentLength) {
            break;
        }
        // The handlers get pointers into m_recvBuf, so the buffer is not shifted until the loop
        // has ended.
        ProcessCmsRecv(p, headLength, head, contentLength);
        pos += headLength + contentLength;
    }
    if (pos != 0) {
        // The two ranges may overlap, which memcpy does not allow.
        std::memmove(m_recvBuf, m_recvBuf + pos, m_nWritePos - pos);
        m_nWritePos -= pos;
    }
    return result;
}

// Sorts a packet by its command. An alarm 151 is answered even when its record was dropped, an
// alarm 0x116144 gets no answer, and any command not listed is taken as the answer to one of ours.
void CCmsSession::ProcessCmsRecv(const uint8_t* packet, uint32_t headLength, const uint8_t* head,
                                 uint32_t contentLength)
{
    const uint32_t command = wire::GetBe32(head + 8);
    const uint32_t length = headLength + contentLength;
    switch (command) {
    case kCmdAlarm:
        ProcessPushAlarm(packet, length);
        SendResponse(packet, headLength, command);
        return;
    case kCmdLogout:
    case kCmdKeepAlive:
        SendResponse(packet, headLength, command);
        return;
    case kCmdAlarmEx:
        ProcessPushAlarmEx(packet, length);
        return;
    default:
        ProcessAnswer(packet, headLength, head, contentLength);
        return;
    }
}

// Runs on the receive side and hands the result to the sender waiting in SendCommandUseHeartLink.
// The answer must match both the sequence and the command of that sender.
void CCmsSession::ProcessAnswer(const uint8_t* packet, uint32_t headLength, const uint8_t* head,
                                uint32_t contentLength)
{
    const uint32_t command = wire::GetBe32(head + 8);
    const uint32_t sequence = wire::GetBe32(head + 12);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]ProcessCmsRecvProcessCmsRecv, other command:0x%x!, user %d", m_index,
                command, m_user);
    // Before version 3 the status is the single byte 6 of the packet; later heads carry it as a
    // word.
    const uint32_t status = packet[4] < 3 ? packet[6] : wire::GetBe32(head + 16);
    XRT_MutexLock(&m_pendLock);
    // An answer counts only for the command that waits for it: a late one, or one
    // for another sequence, would hand the next sender a stale result.
    if (!m_pending || sequence != m_nSequence || command != m_pendingCommand) {
        // Copied under the lock so that the log can be written after it is released.
        const uint32_t expected = m_nSequence;
        const uint32_t pendingCommand = m_pendingCommand;
        const bool pending = m_pending;
        XRT_MutexUnlock(&m_pendLock);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "[%d]cms success,sequence or command is fault, m_nSequence[%d], m_struHead.dwSequence[%d], command[%x], m_struHead.dwCommand[%x]!, user %d (status %u, waiting %d)",
                    m_index, static_cast<int>(expected), static_cast<int>(sequence), pendingCommand, command, m_user,
                    status, pending ? 1 : 0);
        return;
    }
    m_answerStatus = status;
    if (status == 1) {
        // Content is kept only with status 1; for another status the sender needs the number
        // alone.
        m_answer.assign(packet + headLength, packet + headLength + contentLength);
    } else {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]cms status is error[%d] SemPost m_semExit!, user %d", m_index,
                    static_cast<int>(status), m_user);
    }
    // The result, the flags and the post all change under the lock, so a sender that takes it sees
    // either no answer or a complete one.
    m_answerReady = true;
    m_pending = false;
    XRT_SemPost(&m_semExit);
    XRT_MutexUnlock(&m_pendLock);
}

// The lock keeps an answer from the receive side and a command from another thread from mixing
// their bytes on the link. It is not taken while m_pendLock is held, so the order of the two locks
// is no concern.
int CCmsSession::SendOnLink(const uint8_t* bytes, uint32_t length)
{
    const int32_t link = m_link.load();
    if (link < 0) {
        SetLastErrorNumber(FLK_ERR_NETWORK_SEND);
        return -1;
    }
    SEND_BUF send{const_cast<uint8_t*>(bytes), length, 0};
    XRT_MutexLock(&m_sendLock);
    const int rc = SendContentWithoutRecvInConnection(link, &send, kAnswerSendMs);
    XRT_MutexUnlock(&m_sendLock);
    if (rc != 0) {
        SetLastErrorNumber(FLK_ERR_NETWORK_SEND);
        return -1;
    }
    return 0;
}

int CCmsSession::SendResponse(const uint8_t* packet, uint32_t headLength, uint32_t command)
{
    uint8_t answer[kPushHeadSize] = {};
    // Only the head is copied: after a 20-byte head the rest of the answer stays
    // zero, and an answer has no content, so its content length is 0.
    std::memcpy(answer, packet, headLength < kPushHeadSize ? headLength : kPushHeadSize);
    // The answer has the version 3 form even if the request came with a 20-byte head. The command
    // and sequence copied at bytes 8 to 15 stay, so the device can match it to its request.
    answer[4] = 3;
    answer[5] = static_cast<uint8_t>(kPushHeadSize);
    answer[6] = 1;
    // Sets the low bit and keeps the request's other bits.
    answer[7] |= 1;
    std::memset(answer + 28, 0, 4);
    // Bytes 16 to 19 of a short head are not carried over into the longer form.
    if (headLength < kPushHeadSize) {
        std::memset(answer + 16, 0, 4);
    }
    // These four bytes go out as 01 00 00 00. A logout answer keeps what the steps above left
    // there: the request's own word, or zero after a 20-byte head.
    if (command != kCmdLogout) {
        answer[16] = 1;
        answer[17] = 0;
        answer[18] = 0;
        answer[19] = 0;
    }
    if (SendOnLink(answer, sizeof answer) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]push-SendResponse command[0x%x] failed!, user: %d", m_index,
                    command, m_user);
        // A failed answer counts like a silent period. The receive callback has just set the
        // counter to 0, so the next silence report finds 1 and makes it 2, and the loss is noticed
        // one report sooner.
        m_nTimeOutCounter.fetch_add(1);
        return -1;
    }
    // The application hears of the logout after the answer has gone out. If the send failed, the
    // return above skips the report.
    if (command == kCmdLogout) {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]push-RegMessageCallBack device logout[%d] SendResponse!",
                    m_index, m_user);
        ReportLogout();
    }
    return 0;
}

void CCmsSession::ProcessPushAlarm(const uint8_t* packet, uint32_t length)
{
    ALARM_KIND151 record;
    std::memset(&record, 0, sizeof record);
    const uint32_t at = 20;
    // The length is tested before the subtraction, which would otherwise wrap to a huge span for a
    // short packet.
    WireSpan wire{const_cast<uint8_t*>(packet) + at, length > at ? length - at : 0};
    // A record the converter refuses (its size word is not 104) is dropped.
    if (length <= at || ConvertAlarmKind151(wire, &record) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]push-ConvertAlarmKind151 failed[%u], user: %d", m_index,
                    GetLastErrorNumber(), m_user);
        return;
    }
    ALARM_MSG_HEAD head;
    std::memset(&head, 0, sizeof head);
    head.lCommand = static_cast<int32_t>(kAlarmMessage151);
    head.lUserID = m_user;
    FillAlarmer(m_user, true, &head);
    // The record and head are locals, so the pointers are good only for the duration of this call.
    MsgCallBack_AlarmMessage(&head, reinterpret_cast<char*>(&record), kAlarm151Size);
}

void CCmsSession::ProcessPushAlarmEx(const uint8_t* packet, uint32_t length)
{
    // The last word read starts at 100 and takes four bytes, hence 104.
    if (length < 104) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]push-alarm 0x116144 of %u bytes too short, user: %d", m_index,
                    length, m_user);
        return;
    }
    uint8_t record[kAlarmExSize] = {};
    // Offsets count from the start of the packet. A field lands 20 bytes lower in the record, so
    // the word at 96 goes to 76, in host byte order. The 32 bytes at 28 are copied unchanged, and
    // record bytes 44 to 75 and 84 to 115 stay zero.
    auto word = [packet](uint32_t at) { return wire::GetBe32(packet + at); };
    const uint32_t w0 = word(20), w4 = word(24), w40 = word(60), w76 = word(96), w80 = word(100);
    std::memcpy(record + 0, &w0, 4);
    std::memcpy(record + 4, &w4, 4);
    std::memcpy(record + 8, packet + 28, 32);
    std::memcpy(record + 40, &w40, 4);
    std::memcpy(record + 76, &w76, 4);
    std::memcpy(record + 80, &w80, 4);
    ALARM_MSG_HEAD head;
    std::memset(&head, 0, sizeof head);
    head.lCommand = static_cast<int32_t>(kAlarmMessageEx);
    head.lUserID = m_user;
    FillAlarmer(m_user, false, &head);
    MsgCallBack_AlarmMessage(&head, reinterpret_cast<char*>(record), kAlarmExSize);
}

// Sends one command and blocks until its answer, a time-out or a stop. There is a single set of
// pending fields and one m_sendBuf, so calls must not overlap; the engine holds the slot lock
// around this one.
int CCmsSession::SendCommandUseHeartLink(SHORT_CMD_REQ* request)
{
    if (request == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    RECV_BUF& recv = request->struRecvBuf;
    // Cleared first, so that every failure below leaves a received length of 0.
    recv.dwRecvLen = 0;
    if (m_bCmsStop.load() != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]SendCommandUseHeartLink in,m_bCmsStop[%d], user: %d", m_index, 1,
                    m_user);
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    const uint32_t command = request->struLinkParam.dwCommand;
    const uint8_t* body = static_cast<const uint8_t*>(request->struSendBuf.pBuf);
    // Without a body pointer the given length is ignored and only the head is sent.
    const uint32_t bodyLength = body != nullptr ? request->struSendBuf.len : 0;
    // This limit also keeps the sum of head and body from wrapping.
    if (bodyLength > kCmsRecvBufferSize) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]command[0x%x]pCommCond->SendBuf.len[%d], user: %d", m_index,
                command, static_cast<int>(bodyLength), m_user);
    const uint32_t total = kPushHeadSize + bodyLength;
    uint8_t* out = m_sendBuf;
    uint8_t* heap = nullptr;
    // Only a packet too big for the member buffer costs an allocation. From here each path runs on
    // to the free near the end, apart from the failed allocation itself.
    if (total > kCmsSendBufferSize) {
        heap = static_cast<uint8_t*>(std::malloc(total));
        if (heap == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]cms FLK_ALLOC_RESOURCE_ERROR failed!, user: %d", m_index,
                        m_user);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
        out = heap;
    }
    XRT_MutexLock(&m_pendLock);
    // The command is marked as pending before it is sent, because the answer can arrive before
    // this thread begins to wait. The new sequence number makes a late answer to an earlier
    // command recognisable.
    const uint32_t sequence = ++m_nSequence;
    m_pending = true;
    m_pendingCommand = command;
    m_answerReady = false;
    m_answerStatus = 0;
    m_answer.clear();
    // A post that no sender took (an answer handed over just as its sender gave up) must not end this wait.
    while (xrt::SemTryWait(&m_semExit) == 0) {
    }
    XRT_MutexUnlock(&m_pendLock);

    // Only the head needs clearing, as the body is overwritten in full.
    std::memset(out, 0, kPushHeadSize);
    std::memcpy(out, kPushMagic, 4);
    out[4] = 3;
    out[5] = static_cast<uint8_t>(kPushHeadSize);
    out[6] = 1;
    out[7] = 0;
    wire::PutBe32(out + 8, command);
    wire::PutBe32(out + 12, sequence);
    wire::PutBe32(out + 16, 1);
    wire::PutBe32(out + 28, bodyLength);
    if (bodyLength != 0) {
        std::memcpy(out + kPushHeadSize, body, bodyLength);
    }

    int result = -1;
    std::vector<uint8_t> answer;
    uint32_t status = 0;
    bool ready = false;
    bool sendFailed = false;
    if (SendOnLink(out, total) != 0) {
        sendFailed = true;
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]SendContentWithoutRecv failed!, user: %d", m_index, m_user);
    } else {
        // The long-wait command gets 60 s for its answer; the others get the link's period of 20,
        // 25 or 30 s.
        const int32_t waitMs = command == kCmdLongWait ? kLongWaitMs : static_cast<int32_t>(m_periodMs);
        // The result is not looked at: m_answerReady, read under the lock below, decides. An
        // answer that came just as the wait ran out still counts, and a wake-up from StopCms is
        // not mistaken for one.
        XRT_SemTimedWait(&m_semExit, waitMs);
    }
    XRT_MutexLock(&m_pendLock);
    ready = m_answerReady;
    status = m_answerStatus;
    // The swap takes the bytes without a copy, which keeps the lock short.
    answer.swap(m_answer);
    // From here ProcessAnswer drops an answer to this command, since nobody waits for it any more.
    m_pending = false;
    m_answerReady = false;
    XRT_MutexUnlock(&m_pendLock);
    std::memset(m_sendBuf, 0, kPushHeadSize);

    if (sendFailed) {
        SetLastErrorNumber(FLK_ERR_NETWORK_SEND);
    } else if (!ready) {
        // A stop and a time-out both end without an answer, and the flag tells them apart.
        if (m_bCmsStop.load() != 0) {
            SetLastErrorNumber(FLK_ERR_ORDER);
        } else {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "cms XRT_SemTimedWait m_nTime[%d] failed!, user: %d",
                        static_cast<int>(m_periodMs), m_user);
            SetLastErrorNumber(FLK_ERR_NETWORK_RECV_TIMEOUT);
        }
    } else if (status != 1) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]cms SendCommandUseHeartLink error[%d]!, user: %d", m_index,
                    static_cast<int>(status), m_user);
        // The device's status is passed on as well, beside the last error derived from it.
        recv.nDvrStatus = status;
        ConvertCommandStatusToErrorCode(status);
    } else {
        recv.nDvrStatus = status;
        const uint32_t n = static_cast<uint32_t>(answer.size());
        if (recv.pBuf != nullptr) {
            // A buffer that is too small gets no partial data: dwRecvLen stays 0 and the call
            // fails, although the device has carried out the command.
            if (recv.len < n) {
                SetLastErrorNumber(FLK_ERR_BUFFER_TOO_SMALL);
            } else {
                // An empty answer has no bytes to copy (and its vector no storage).
                if (n != 0) {
                    std::memcpy(recv.pBuf, answer.data(), n);
                }
                recv.dwRecvLen = n;
                result = 0;
            }
        } else {
            // Without a buffer from the caller one is allocated, and the caller must release it
            // with free. An empty answer asks for 1 byte, because malloc(0) may return null and
            // would look like a failure.
            void* made = std::malloc(n != 0 ? n : 1);
            if (made == nullptr) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                            "cms[%d] user: %d, NEWARRAY alloc memory[%u] failed[syserr: %d]", m_index, m_user, n, errno);
                SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            } else {
                if (n != 0) {
                    std::memcpy(made, answer.data(), n);
                }
                recv.pBuf = made;
                recv.len = n;
                recv.dwRecvLen = n;
                result = 0;
            }
        }
    }
    // Null when the packet fitted into m_sendBuf, which free accepts.
    std::free(heap);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]SendCommandUseHeartLink out[%d]!, user: %d", m_index, result,
                m_user);
    return result;
}
