/*
 * Carries serial data both ways between the application and a device over one link. SerialStart,
 * or SerialStartForPush after a push-mode device connects back, opens the link and starts a send
 * thread. SerialSend hands that thread one job and waits for its result, while received messages
 * go from the link's callback straight to the application. The callback also counts timeouts in
 * m_ticks; when they reach the limit, the send thread rebuilds the link. Stop must end that thread
 * before the link and the record are cleared.
 */
#include "module/transfer/NetSerialSession.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

const uint32_t kSendThreadStack = 0x40000;
const uint32_t kPacketSendTimeoutMs = 5000;
const int32_t kSendWaitStepMs = 100;
// 36 steps of 100 ms let SerialSend wait about 3.6 seconds. One packet may take up to 5 seconds,
// so a send can give up while its job is still running.
const int kSendWaitSteps = 36;
const uint32_t kStatusNoData = 2;
const uint32_t kStatusData = 20;
const uint32_t kStatusFlaggedData = 57;
const uint32_t kPlainHead = 8;
// The alarm-host head has one more word than the plain one, at +8, which is handed to the
// callback.
const uint32_t kAlarmHostHead = 12;

} // namespace

// Index 300 (0x012C) puts 01 in byte 4 and 2C in byte 5; the last two bytes stay zero.
void BuildSerialPushRequest(uint32_t serialType, int32_t index, uint8_t* out8)
{
    std::memset(out8, 0, kSerialPushRequestSize);
    wire::PutBe32(out8, serialType);
    out8[4] = static_cast<uint8_t>(static_cast<uint32_t>(index) >> 8);
    out8[5] = static_cast<uint8_t>(index);
}

// Builds the i-th packet of a send and returns its size, or 0 once i lies past the data, which is
// what ends the loop in DoSendData. Empty data gives 0 at i = 0. If 10 bytes remain for the last
// packet, its length word is 10 plus the head, since that word counts the head too.
uint32_t BuildSerialPacket(uint32_t channel, const uint8_t* data, uint32_t length, uint32_t i, uint8_t* out1024)
{
    // 64-bit, so that the product cannot wrap for a large i.
    const uint64_t offset = static_cast<uint64_t>(i) * kSerialPayloadMax;
    if (offset >= length) {
        return 0;
    }
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kSerialPayloadMax, length - offset));
    wire::PutBe32(out1024, n + kSerialPacketHead);
    wire::PutBe32(out1024 + 4, channel);
    std::memcpy(out1024 + kSerialPacketHead, data + offset, n);
    return n + kSerialPacketHead;
}

// Passes one message to the callback that fits the start command. The result tells OnReceive
// whether the message proves the link alive and so clears the timeout count; it does not tell
// whether a callback was set.
bool DeliverSerialMessage(const SERIAL_START_PARAM& record, int32_t handle, const uint8_t* m, uint32_t length)
{
    // A message shorter than its head carries nothing to deliver.
    if (m == nullptr || length < kPlainHead) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Serial port [%d] short message of %u bytes", handle, length);
        return false;
    }
    const uint32_t status = wire::GetBe32(m + 4);
    // No data to hand on, but the device has answered, so the message still counts as a sign of
    // life.
    if (status == kStatusNoData) {
        return true;
    }
    // The callback gets a pointer into the received message itself, not a copy.
    char* payload = reinterpret_cast<char*>(const_cast<uint8_t*>(m));
    if (record.command == kAlarmHostSerialStartCommand) {
        if (status != kStatusData && status != kStatusFlaggedData) {
            return false;
        }
        // The first check guarantees just 8 bytes. Without this one, a message of 8 to 11 bytes
        // would make the unsigned payload length wrap; one of exactly 12 gives an empty payload.
        if (length < kAlarmHostHead) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Serial port [%d] short message of %u bytes", handle, length);
            return false;
        }
        if (record.alarmHostCallBack != nullptr) {
            record.alarmHostCallBack(handle, static_cast<int32_t>(wire::GetBe32(m + 8)),
                                     status == kStatusFlaggedData ? 1 : 0, payload + kAlarmHostHead,
                                     length - kAlarmHostHead, record.alarmHostUser);
        }
        // A flagged message (57) is delivered with flag 1 but leaves the timeout count as it was;
        // status 20 clears it.
        return status == kStatusData;
    }
    if (status != kStatusData) {
        return false;
    }
    if (record.dataCallBack != nullptr) {
        record.dataCallBack(handle, payload + kPlainHead, length - kPlainHead, record.dataUser);
    }
    return true;
}

CNetSerialSession::~CNetSerialSession()
{
    // The send thread is not waited for here, so a session whose thread was started has to go
    // through Stop first.
    CloseDeviceJobLink(&m_link, m_index.load());
    Fini();
}

int CNetSerialSession::InitSession(int32_t index)
{
    m_index = index;
    // Creation ends at the first failure. The semaphores made so far are non-null, which is how
    // Fini knows what to destroy; the mutex has no such mark and needs m_sendLockMade.
    if (XRT_SemCreate(&m_stopSem, 0) != 0 || XRT_SemCreate(&m_sendSem, 0) != 0 ||
        XRT_SemCreate(&m_semSendFini, 0) != 0 || XRT_MutexCreate(&m_sendLock, 0) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] serial InitSession failed", index);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    m_sendLockMade = true;
    return 0;
}

int CNetSerialSession::Fini()
{
    // Clearing each handle lets Fini run more than once, as the destructor calls it again.
    for (XRT_SEM_T* sem : {&m_stopSem, &m_sendSem, &m_semSendFini}) {
        if (*sem != nullptr) {
            XRT_SemDestroy(sem);
            *sem = nullptr;
        }
    }
    if (m_sendLockMade) {
        XRT_MutexDestroy(&m_sendLock);
        m_sendLockMade = false;
    }
    return 0;
}

int CNetSerialSession::SerialStart(int32_t index, const SERIAL_START_PARAM* record)
{
    if (record == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Kept for the whole session: a connect-back checks its user, each link opening takes the
    // command and serial type from it, and the receive path takes the callbacks.
    m_record = *record;
    m_index = index;
    USER_LOGIN_DATA data;
    std::memset(&data, 0, sizeof data);
    if (GetUserCtrl()->GetUserDataByIndex(m_record.user, &data) != 0) {
        return -1;
    }
    // This path ends with the request. The link and the send thread come later, in
    // SerialStartForPush.
    if (data.struSummary.byPushMode == 1) {
        uint8_t body[kSerialPushRequestSize];
        BuildSerialPushRequest(m_record.serialType, index, body);
        uint32_t got = 0;
        return SimpleCommandToDvr(m_record.user, m_record.command, body, sizeof body, 0, nullptr, 0, &got, 0, 0);
    }
    return StartSerial();
}

int CNetSerialSession::SerialStartForPush(int32_t user, int32_t socket)
{
    m_pushMode = 1;
    if (user != m_record.user) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] serial connect-back of user[%d], session of user[%d]",
                    m_index.load(), user, m_record.user);
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    m_pushSocket = socket;
    return StartSerial();
}

int CNetSerialSession::StartSerial()
{
    if (OpenSerialLink() != 0) {
        return -1;
    }
    const uint32_t perReceive = DeviceJobReceiveTimeout(15000, 5000);
    SetRecvTimeoutInConnection(m_link.load(), perReceive);
    m_tickLimit = DeviceJobTimeoutLimit(perReceive);
    // Started after the link and the tick limit are set, because the thread reads both.
    m_thread = XRT_Thread_Create(&CNetSerialSession::SerialSendThread, this, kSendThreadStack, 0);
    if (m_thread == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] serial create SerialSendThread failed[syserr: %d]",
                    m_index.load(), errno);
        // Nothing has been counted for the user yet, so closing the link undoes the whole start.
        // The error is set after the close so that it is the one the caller sees.
        CloseDeviceJobLink(&m_link, m_index.load());
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    GetUserCtrl()->IncModuleSession(ModuleParams::Serial.id, m_record.user);
    m_moduleLinkAdded = true;
    return 0;
}

int CNetSerialSession::OpenSerialLink()
{
    uint8_t body[4];
    wire::PutBe32(body, m_record.serialType);
    // Built from the stored record alone, so Relink can call this again for a new link.
    DEVICE_JOB_LINK job = DeviceJob(m_record.user, m_index.load(), m_record.command, body, sizeof body,
                                    &CNetSerialSession::SerialRecvCallBack, this);
    job.pushSocket = m_pushSocket;
    job.attach = m_pushMode;
    if (OpenDeviceJobLink(job, &m_link) != 0) {
        return -1;
    }
    m_ticks = 0;
    return 0;
}

int CNetSerialSession::Stop()
{
    m_stop = 1;
    const int32_t link = m_link.load();
    if (link >= 0) {
        // The link is stopped here but closed only after the thread has ended, since the thread
        // may still be using m_link.
        StopLinkInConnection(link);
    }
    if (m_stopSem != nullptr) {
        // Wakes a thread that is waiting between two reconnect attempts, which could otherwise
        // sleep for the whole interval.
        XRT_SemPost(&m_stopSem);
    }
    if (m_thread != nullptr) {
        XRT_Thread_Wait(m_thread);
        m_thread = nullptr;
    }
    CloseDeviceJobLink(&m_link, m_index.load());
    if (m_moduleLinkAdded) {
        GetUserCtrl()->DecModuleSession(ModuleParams::Serial.id, m_record.user);
        m_moduleLinkAdded = false;
    }
    // Cleared last: the send thread and the receive callback read the record, and the count above
    // is given back under its user.
    m_record = SERIAL_START_PARAM();
    m_index = -1;
    return 0;
}

void CNetSerialSession::RaiseException(uint32_t type)
{
    MsgCallBack_ExceptionMessage(type, m_record.user, m_index.load(), 0);
}

uint32_t CNetSerialSession::SerialSendThread(void* self)
{
    static_cast<CNetSerialSession*>(self)->RunSendThread();
    return 0;
}

void CNetSerialSession::RunSendThread()
{
    const int32_t index = m_index.load();
    SuspendRecvInConnection(m_link.load(), 1);
    // The wait of 0 only probes the semaphore; a non-zero result means that no stop was posted.
    while (m_stop.load() == 0 && XRT_SemTimedWait(&m_stopSem, 0) != 0) {
        // This wait also paces the link check: with nothing to send, the tick count is looked at
        // about every 100 ms.
        if (XRT_SemTimedWait(&m_sendSem, kSendWaitStepMs) == 0) {
            std::shared_ptr<const SendJob> job;
            {
                std::lock_guard<std::mutex> g(m_jobLock);
                // Takes the job and leaves m_pending empty, so no job is sent twice.
                job.swap(m_pending);
            }
            // A send that gave up may have had its job replaced by the next one. That leaves two
            // posts for one job, and the spare post ends here.
            if (!job) {
                continue;
            }
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] SerialSendThread before DoSendData", index);
            const int rc = DoSendData(*job);
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] SerialSendThread DoSendData", index);
            {
                std::lock_guard<std::mutex> g(m_jobLock);
                // The id and result are stored together under the lock and before the post, so a
                // woken SerialSend finds a matching pair.
                m_doneJob = job->id;
                m_bSendFalg = rc == 0;
            }
            XRT_SemPost(&m_semSendFini);
            continue;
        }
        if (m_ticks.load() < m_tickLimit.load()) {
            continue;
        }
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] SerialSendThread start relink", index);
        // Makes new sends fail at once and a waiting one give up while this thread is busy with
        // the link.
        m_relinking = 1;
        const int rc = Relink();
        if (rc == 0) {
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] SerialSendThread relink success", index);
            m_ticks = 0;
            SuspendRecvInConnection(m_link.load(), 1);
            // Cleared once the new link is in place. After a failed relink it stays set, so later
            // sends are refused instead of waiting for a thread that has ended.
            m_relinking = 0;
            // Reported once sends are taken again.
            if (m_stop.load() == 0) {
                RaiseException(kSerialReconnected);
            }
            continue;
        }
        // -2 means that no reconnect is possible (push mode, or the setting is off) and is
        // reported as a loss; -1 means that a stop cut the attempt short.
        if (rc == -2) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] SerialSendThread notsupport relink", index);
            if (m_stop.load() == 0) {
                RaiseException(kSerialLost);
            }
        } else {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] SerialSendThread relink exception", index);
        }
        break;
    }
}

// Returns 0 with a new link open, -2 when reconnecting does not apply, or -1 when the session is
// stopping. It keeps trying until one of these holds.
int CNetSerialSession::Relink()
{
    if (m_pushMode != 0) {
        return -2;
    }
    uint32_t on = 0;
    uint32_t intervalMs = 0;
    GetGlobalCtrl()->GetReconnect(&on, &intervalMs);
    if (on == 0) {
        // During a stop the link is left for Stop to close once this thread has ended.
        if (m_stop.load() != 0) {
            return -1;
        }
        CloseDeviceJobLink(&m_link, m_index.load());
        return -2;
    }
    while (m_stop.load() == 0) {
        // Raised for each attempt, not once per lost link.
        RaiseException(kSerialReconnecting);
        XRT_ADDR_T addr;
        std::memset(&addr, 0, sizeof addr);
        GetUserCtrl()->GetDevAddrByIndex(m_record.user, &addr);
        char text[64] = {};
        XRT_GetAddrString(&addr, text, sizeof text);
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Serial port [%d] reconnect to dvr[%s:%u]!", m_index.load(), text,
                    static_cast<unsigned>(XRT_GetAddrPort(&addr)));
        GetUserCtrl()->RefreshDevAddrByIndex(m_record.user);
        // m_link holds a single handle, so the old link has to go before a new one takes its
        // place.
        CloseDeviceJobLink(&m_link, m_index.load());
        if (OpenSerialLink() == 0) {
            // The timeout belongs to the link and must be set again; m_tickLimit still holds from
            // the start.
            SetRecvTimeoutInConnection(m_link.load(), DeviceJobReceiveTimeout(15000, 5000));
            return 0;
        }
        if (m_stop.load() != 0) {
            return -1;
        }
        // Waits out the interval but ends early on a stop. The + 1 keeps a short pause even when
        // the interval is 0.
        if (XRT_SemTimedWait(&m_stopSem, static_cast<int32_t>(intervalMs + 1)) == 0) {
            // Gives back the post that the wait just took, so the stop stays visible to a later
            // wait.
            XRT_SemPost(&m_stopSem);
            return -1;
        }
    }
    return -1;
}

int CNetSerialSession::DoSendData(const SendJob& job)
{
    const int32_t index = m_index.load();
    const uint32_t length = static_cast<uint32_t>(job.data.size());
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] DoSendData in,m_TmpSendBuf.len[%d]", index,
                static_cast<int>(length));
    uint8_t packet[kSerialPacketMax];
    for (uint32_t i = 0;; ++i) {
        const uint32_t n =
            BuildSerialPacket(static_cast<uint32_t>(job.channel), job.data.data(), length, i, packet);
        if (n == 0) {
            break;
        }
        // Checked before each packet, so a stop need not wait for the rest of a long send.
        if (m_stop.load() != 0) {
            return -1;
        }
        SEND_BUF send{packet, n, 0};
        if (SendContentWithoutRecvInConnection(m_link.load(), &send, kPacketSendTimeoutMs) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] DoSendData packet %u failed[%u]", index, i,
                        GetLastErrorNumber());
            return -1;
        }
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] DoSendData out,m_bSendFalg[%d]", index, 1);
    return 0;
}

int CNetSerialSession::SerialSend(int32_t channel, const void* data, uint32_t length)
{
    const int32_t index = m_index.load();
    if (data == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] SerialSend in,nLen[%d]", index, static_cast<int>(length));
    // One send at a time: a second caller waits here until the first has its result or gives up.
    XRT_MutexLock(&m_sendLock);
    if (m_relinking.load() != 0) {
        XRT_MutexUnlock(&m_sendLock);
        SetLastErrorNumber(FLK_ERR_NETWORK_SEND);
        return -1;
    }
    auto job = std::make_shared<SendJob>();
    job->channel = channel;
    // The data is copied because this call may give up while the thread is still sending, when the
    // caller is free to release its buffer.
    job->data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    {
        std::lock_guard<std::mutex> g(m_jobLock);
        job->id = ++m_nextJob;
        m_bSendFalg = false;
        m_pending = job;
    }
    const uint64_t id = job->id;
    job.reset();
    XRT_SemPost(&m_sendSem);
    bool done = false;
    bool sent = false;
    int steps = 0;
    while (steps < kSendWaitSteps) {
        ++steps;
        // The result is ignored on purpose: a post may belong to an earlier job, so the ids below
        // decide.
        XRT_SemTimedWait(&m_semSendFini, kSendWaitStepMs);
        {
            // A late report of an earlier send that gave up is passed over.
            std::lock_guard<std::mutex> g(m_jobLock);
            // If send 7 gave up and send 8 is waiting, the late report of 7 gives 7 >= 8, which is
            // false, and the wait goes on. Success needs the exact id as well as a good result.
            if (m_doneJob >= id) {
                done = true;
                sent = m_doneJob == id && m_bSendFalg;
            }
        }
        if (done || m_relinking.load() != 0) {
            break;
        }
    }
    if (!done) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] SerialSend wait m_semSendFini failed,times:%d", index, steps);
    }
    XRT_MutexUnlock(&m_sendLock);
    return sent ? 0 : -1;
}

int32_t CNetSerialSession::SerialRecvCallBack(void* self, void* data, uint32_t length, uint32_t code)
{
    return static_cast<CNetSerialSession*>(self)->OnReceive(static_cast<const uint8_t*>(data), length, code);
}

int32_t CNetSerialSession::OnReceive(const uint8_t* m, uint32_t length, uint32_t code)
{
    const int32_t index = m_index.load();
    if (m_stop.load() != 0) {
        return -1;
    }
    // Timeouts are just counted here. The send thread compares the count with the limit and does
    // the reconnecting.
    if (code == 10) {
        const uint32_t ticks = m_ticks.fetch_add(1) + 1;
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Serial port [%d] recv timeout [%d]!", index,
                    static_cast<int>(ticks));
        return 0;
    }
    if (code != 0) {
        // Jumps straight to the limit, so the send thread relinks on its next idle pass instead of
        // after a run of timeouts.
        m_ticks = m_tickLimit.load();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Serial port [%d] recv error[%d]!", index, static_cast<int>(code));
        return -1;
    }
    // Short messages and unknown statuses do not clear the count, so a link that brings nothing
    // else can still reach the limit through its timeouts.
    if (DeliverSerialMessage(m_record, index, m, length)) {
        m_ticks = 0;
    }
    return 0;
}
