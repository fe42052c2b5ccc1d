/*
 * Carries one configuration exchange from its start to Stop. A start stores the callbacks, binds
 * the command to its table row, sets the time limits and opens the link. From then on the receive
 * callback passes each message to the processor named in the row. Received records can wait in the
 * ring, where PushRecord puts them and GetNextRemoteConfig takes them out. Atomic flags for
 * stopping, failure and finish are how the receive thread, the workers and the callers tell each
 * other to end. Stop joins the workers before it closes the link, and Fini then releases what they
 * used.
 */
#include "module/longcfg/LongCfgSession.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"

namespace {

const uint32_t kReplyRecord = 44;
const uint32_t kThreadStack = 256 * 1024;
// Equals the size of m_filePath, so a full path field copies without overrun.
const uint32_t kPathChars = 260;

const uint32_t kEventMessage = 0;
const uint32_t kEventTimeout = 10;

}  // namespace

CLongCfgSession::~CLongCfgSession()
{
    m_ring.Free();
}

int CLongCfgSession::InitSession(int32_t index)
{
    m_index = index;
    if (XRT_SemCreate(&m_sendTrigger, 0) != 0) {
        // Fini destroys whatever handle is not null, so a failed create must leave null behind.
        m_sendTrigger = nullptr;
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    if (!m_ring.Allocate(kLongCfgRingSize)) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Alloc memory error, err = %d", ENOMEM);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

void CLongCfgSession::SetCallbacks(LONGCFG_DATA_CALLBACK data, LONGCFG_STATE_CALLBACK state,
                                   LONGCFG_HANDLE_CALLBACK handle, void* userData)
{
    m_dataCallback = data;
    m_stateCallback = state;
    m_handleCallback = handle;
    m_userData = userData;
}

// The other start steps use m_row without testing it, so none of them may run unless this returned
// 0.
int CLongCfgSession::BindCommand(int32_t user, uint32_t command)
{
    m_user = user;
    m_command = command;
    // Cleared before a link can open, because the receive callback returns -1 at once while the
    // flag is set.
    m_stopping.store(0);
    m_row = FindLongCfgCommand(command);
    if (m_row == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "session id:[%d] COMMAND[%d], Unknow long config type, !", m_index,
                    static_cast<int>(command));
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // A command whose converter unit is not there yet is refused before anything is sent.
    if (const char* missing = MissingLongCfgConverter(*m_row)) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] long config command 0x%x needs %s, not available", m_index,
                    command, missing);
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return -1;
    }
    return GetRecordSizes();
}

// The order is bind, file, time limits, link, threads, count. A failure after the file step leaves
// the file open in m_file, and Fini is what closes it.
int CLongCfgSession::LongCfgStart(int32_t user, uint32_t command, const void* cond, uint32_t condLen,
                                  LONGCFG_DATA_CALLBACK data, LONGCFG_HANDLE_CALLBACK handle, void* userData)
{
    SetCallbacks(data, nullptr, handle, userData);
    if (cond == nullptr && condLen != 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (BindCommand(user, command) != 0) {
        return -1;
    }
    uint32_t bodyLen = condLen;
    // The path is a 260-byte field inside the caller's block and is not sent over the link. With
    // condLen 300 and fileOffset 40, the path is read from bytes 40 to 299 and the first 40 bytes
    // become the body. A block shorter than 260 bytes opens no file and is sent whole.
    if (m_row->group == LongCfgGroup::File && condLen >= kPathChars) {
        const uint32_t at = m_row->fileOffset;
        // The sum is taken in 64 bits so that a large offset cannot wrap round and pass the test.
        if (uint64_t(at) + kPathChars > condLen) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        std::memcpy(m_filePath, static_cast<const uint8_t*>(cond) + at, kPathChars);
        m_filePath[kPathChars - 1] = '\0';
        bodyLen = condLen - kPathChars;
        m_file = XRT_OpenFile(m_filePath, XRT_FILE_READ, 0);
        if (m_file < 0) {
            // Every negative result becomes -1, the value Fini compares with to see that no file
            // is open.
            m_file = -1;
            SetLastErrorNumber(FLK_ERR_OPEN_FILE);
            return -1;
        }
    }
    // For a device in push mode the command goes out as a short request and the start ends here,
    // with neither link nor threads. The link follows when Attach3GLink gets the socket the device
    // opened.
    if (m_row->pushMode) {
        USER_LOGIN_DATA d;
        std::memset(&d, 0, sizeof d);
        if (GetUserCtrl()->GetUserDataByIndex(user, &d) == 0 && d.struSummary.byPushMode == 1) {
            return SendByShortCommand(cond, condLen);
        }
    }
    SetTimeouts(true);
    if (LinkOpen(cond, bodyLen) != 0) {
        return -1;
    }
    if (StartThreads() != 0) {
        return -1;
    }
    CountModuleLink();
    return 0;
}

int CLongCfgSession::StateStart(int32_t user, uint32_t command, const void* cond, uint32_t condLen,
                                LONGCFG_STATE_CALLBACK state, void* userData)
{
    SetCallbacks(nullptr, state, nullptr, userData);
    if (cond == nullptr && condLen != 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (BindCommand(user, command) != 0) {
        return -1;
    }
    SetTimeouts(false);
    if (LinkOpen(cond, condLen) != 0) {
        return -1;
    }
    CountModuleLink();
    return 0;
}

// The push path comes here twice, once from the short command and once from the attach. The flag
// keeps that to one increment, matching the single decrement in Stop.
void CLongCfgSession::CountModuleLink()
{
    if (!m_moduleLinkCounted) {
        GetUserCtrl()->IncModuleSession(ModuleParams::LongCfg.id, m_user);
        m_moduleLinkCounted = true;
    }
}

// Sends the body with four bytes appended: the low 16 bits of the session index, high byte first,
// then two zeros. Index 258 after a 10-byte body puts 1 in byte 10 and 2 in byte 11.
int CLongCfgSession::SendByShortCommand(const void* cond, uint32_t condLen)
{
    std::vector<uint8_t> body;
    try {
        body.assign(size_t(condLen) + 4, 0);
    } catch (const std::bad_alloc&) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    if (condLen != 0) {
        std::memcpy(body.data(), cond, condLen);
    }
    body[condLen] = uint8_t(uint32_t(m_index) >> 8);
    body[condLen + 1] = uint8_t(m_index);
    if (SimpleCommandToDvr(m_user, m_command, body.data(), uint32_t(body.size()), 0, nullptr, 0, nullptr, 0, 0) != 0) {
        return -1;
    }
    // Counted here, so that the stop's release always has its count (the device may never attach).
    CountModuleLink();
    return 0;
}

// Needs an earlier BindCommand, whose user must match. The link opens with an empty body because
// the short command has already delivered the content.
int CLongCfgSession::Attach3GLink(int32_t user, int32_t socket)
{
    if (user != m_user) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    m_deviceSocket = socket;
    m_attached = 1;
    SetTimeouts(false);
    if (LinkOpen(nullptr, 0) != 0) {
        return -1;
    }
    CountModuleLink();
    return 0;
}

int CLongCfgSession::GetRecordSizes()
{
    // A row with wire size 0 has no fixed record, so both buffers stay as they are.
    if (m_row->wireSize == 0) {
        return 0;
    }
    try {
        m_wireRecord.assign(m_row->wireSize, 0);
        m_apiRecord.assign(m_row->apiSize, 0);
    } catch (const std::bad_alloc&) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Alloc memory error, err = %d", ENOMEM);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

int CLongCfgSession::LinkOpen(const void* body, uint32_t bodyLen)
{
    // Lives on the stack, so the job may use it only during the open call below.
    uint8_t reply[kReplyRecord] = {};
    DEVICE_JOB_LINK job =
        DeviceJob(m_user, m_index, m_command, body, bodyLen, &CLongCfgSession::LongCfgRecvCallBack, this);
    // Both values keep their defaults, -1 and 0, unless Attach3GLink has set them.
    job.pushSocket = m_deviceSocket;
    job.attach = m_attached;
    job.openError = 7;
    job.quietOpen = 1;
    job.replyBody = reply;
    job.replyRoom = sizeof reply;
    job.closeLink = [this] { LinkClose(); };
    // The framework's bounded loop: a device that keeps answering 30 cannot hold the start.
    if (OpenDeviceJobLink(job, &m_link) != 0) {
        return -1;
    }
    // The count and the receive timeout are set before receiving starts, so that the first
    // callback finds them ready.
    m_timeoutCount.store(0);
    SetRecvTimeoutInConnection(m_link.load(), m_perReceiveMs);
    // From here on the receive thread runs.
    SuspendRecvInConnection(m_link.load(), 1);
    return 0;
}

int CLongCfgSession::LinkClose()
{
    // The exchange lets just one caller obtain the link number. A second or simultaneous close
    // gets -1 and leaves, and SendWire sees -1 and refuses to send.
    const int32_t link = m_link.exchange(-1);
    if (link == -1) {
        return -1;
    }
    // Returns once the receive thread has left the callback for good.
    CloseCommandConnection(link);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[CLongCfgSession::LinkClose] session id:%d command index: %d!",
                m_index, link);
    return 0;
}

// Before the link opens: the receive thread reads the limit as soon as it runs.
void CLongCfgSession::SetTimeouts(bool commandLimit)
{
    GlobalCtrl* g = GetGlobalCtrl();
    uint32_t environment = 0;
    g->GetNetworkEnvironment(&environment);
    m_perReceiveMs = environment != 0 ? 15000 : 5000;
    uint32_t limit = 0;
    if (commandLimit && g->GetCommandTimeout(0x116281) != 0) {
        limit = g->GetNetworkWaitFactor();
    } else {
        // Turns a total wait into a number of receive timeouts: 30000 ms gives 6 at 5000 ms each,
        // or 2 at 15000 ms.
        limit = g->GetNetworkWaitTime() / m_perReceiveMs;
    }
    // A wait shorter than one receive period divides to 0. Raised to 1, it makes the first timeout
    // end the exchange.
    m_timeoutLimit.store(limit == 0 ? 1 : limit);
}

int CLongCfgSession::StartThreads()
{
    if (m_row->sendThread) {
        m_sendThread = XRT_Thread_Create(&CLongCfgSession::LongCfgSendThread, this, kThreadStack, 0);
        if (m_sendThread == nullptr) {
            // Saved at once, since closing the link and logging may change errno.
            const int err = errno;
            LinkClose();
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]  create LongCfg SendThread failed[syserr: %d]", m_index,
                        err);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
    }
    if (m_row->dataSendThread) {
        m_dataSendThread = XRT_Thread_Create(&CLongCfgSession::DataSendThread, this, kThreadStack, 0);
        if (m_dataSendThread == nullptr) {
            const int err = errno;
            // A send thread created above keeps its handle in m_sendThread, and Stop waits for it
            // there.
            LinkClose();
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]  create LongCfg DataSendThread failed[syserr: %d]",
                        m_index, err);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
    }
    return 0;
}

// Returns 0 to go on receiving and -1 to end. The processors use the opposite sense, where
// non-zero means go on, hence the test on ProcessRecvData below.
int32_t CLongCfgSession::LongCfgRecvCallBack(void* session, void* data, uint32_t len, uint32_t event)
{
    CLongCfgSession* s = static_cast<CLongCfgSession*>(session);
    if (s->m_stopping.load() != 0) {
        return -1;
    }
    if (event == kEventMessage) {
        // Any message restarts the count, so the limit applies to timeouts in a row.
        s->m_timeoutCount.store(0);
        if (s->ProcessRecvData(static_cast<const uint8_t*>(data), data == nullptr ? 0 : len) != 0) {
            return 0;
        }
        EnableCallBackInConnection(s->m_link.load(), 0);
        return -1;
    }
    if (event == kEventTimeout) {
        // With a limit of 6 the first five timeouts return 0 and the sixth falls through to the
        // failure steps.
        if (s->m_timeoutCount.fetch_add(1) + 1 < s->m_timeoutLimit.load()) {
            return 0;
        }
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "session id:[%d]long config timeout!", s->m_index);
    } else {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "session id:[%d] long config recv error status:[%d]!", s->m_index,
                    static_cast<int>(event));
    }
    // The flags go up before the processor's last call. They release a PushRecord that waits for
    // room, and the null message then lets the processor report the failure.
    s->m_failed.store(1);
    s->SetState(kLongCfgStateFailed);
    s->m_stopFileSending.store(1);
    s->ProcessRecvData(nullptr, 0);
    return -1;
}

// A missing row or processor gives 0, which the receive callback takes as the end of the exchange.
int CLongCfgSession::ProcessRecvData(const uint8_t* msg, uint32_t len)
{
    if (m_row == nullptr || m_row->process == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "session id:[%d] COMMAND[%d], Unknow long config type, !", m_index,
                    static_cast<int>(m_command));
        return 0;
    }
    return (this->*(m_row->process))(msg, len);
}

bool CLongCfgSession::PushRecord(const void* record, uint32_t len, uint32_t retryMs)
{
    // The retry ends when the session stops or fails; a stop never waits for a reader.
    while (!m_ring.PushRecord(record, len)) {
        // A record of kLongCfgRingSize bytes or more is given up after the first refused push
        // instead of being retried.
        if (m_stopping.load() != 0 || m_failed.load() != 0 || len >= kLongCfgRingSize) {
            return false;
        }
        XRT_Sleep(retryMs);
    }
    return true;
}

int CLongCfgSession::GetNextRemoteConfig(void* buffer, uint32_t length, int32_t* code)
{
    if (code == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The ring is tried before the finished flag, so a finished exchange still hands out its
    // queued records. A null buffer takes nothing and only asks for the code.
    if (buffer != nullptr && m_ring.PopRecord(buffer, length)) {
        *code = kLongCfgNextRecord;
    } else if (m_finished.load() != 0) {
        *code = kLongCfgNextFinished;
    } else if (m_state.load() == 1003) {
        *code = kLongCfgNextFailed;
    } else {
        *code = kLongCfgNextNothing;
    }
    return 0;
}

int CLongCfgSession::SendWire(const uint8_t* data, uint32_t len, int32_t timeoutMs, uint32_t* sent)
{
    // Held for the whole send, so a second message waits until this one is out or has failed.
    std::lock_guard<std::mutex> g(m_wireLock);
    SEND_BUF b{const_cast<uint8_t*>(data), len, 0};
    const int32_t link = m_link.load();
    const int rc = link == -1 ? -1 : SendContentWithoutRecvInConnection(link, &b, timeoutMs);
    *sent = rc == 0 ? len : b.dwSent;
    // On failure the caller learns through sent how many bytes left before the error; with no link
    // that is 0.
    return rc;
}

// The message is its own length and the code, both big-endian. kLongCfgAckEnd goes out as 00 00 00
// 08 00 00 20 01. The send result is dropped, so callers do not learn of a failure.
void CLongCfgSession::SendAck(uint32_t code)
{
    uint8_t ack[8];
    PutBe32(ack, 8);
    PutBe32(ack + 4, code);
    uint32_t sent = 0;
    SendWire(ack, sizeof ack, 5000, &sent);
}

void CLongCfgSession::Finish(uint32_t ackCode)
{
    // Marks the exchange as ended, so that Stop does not send a second end acknowledgement.
    m_finished.store(1);
    SendAck(ackCode);
}

int CLongCfgSession::Stop()
{
    // Both flags are set before any wait, since the loops and callbacks that test them must see
    // the stop first.
    m_stopFileSending.store(1);
    m_stopping.store(1);
    if (m_sendThread != nullptr) {
        // Wakes a send thread that is waiting on the trigger; without the post the join below
        // could block.
        XRT_SemPost(&m_sendTrigger);
        XRT_Thread_Wait(m_sendThread);
        m_sendThread = nullptr;
    }
    if (m_dataSendThread != nullptr) {
        XRT_Thread_Wait(m_dataSendThread);
        m_dataSendThread = nullptr;
    }
    // Has to come before LinkClose, because the acknowledgement needs the open link.
    if (m_finished.load() == 0) {
        SendAck(kLongCfgAckEnd);
    }
    LinkClose();
    if (m_moduleLinkCounted) {
        GetUserCtrl()->DecModuleSession(ModuleParams::LongCfg.id, m_user);
        m_moduleLinkCounted = false;
    }
    return 0;
}

// Belongs after Stop: the threads must be gone before their semaphore, file and buffers are
// released.
int CLongCfgSession::Fini()
{
    if (m_sendTrigger != nullptr) {
        XRT_SemDestroy(&m_sendTrigger);
        m_sendTrigger = nullptr;
    }
    if (m_file != -1) {
        XRT_CloseFile(m_file);
        m_file = -1;
    }
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<uint8_t>().swap(m_wireRecord);
    std::vector<uint8_t>().swap(m_apiRecord);
    std::vector<uint8_t>().swap(m_sendBuffer);
    m_ring.Free();
    return 0;
}
