/*
 * Sends a firmware file to an alarm host, paced by the host's own reports. StartUpgrade opens the
 * file, OpenUpgradeLink sends its length and head with the start command, and a send thread then
 * streams the rest. The receive callback and that thread meet at two semaphores: m_ackSem releases
 * one chunk for each progress report, and m_stopSem tells the sender that the upgrade is over.
 * m_state and m_progress carry the outcome to callers who poll. The link must be open before the
 * sender starts, because the sender uses m_link and the file position the start command left.
 */
#include "module/transfer/AlarmUpgradeSession.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"

namespace {

const uint32_t kCmdAlarmUpgrade = 0x11124D;
// 4 bytes of file length and the 40-byte head, 44 in all.
const uint32_t kStartBody = 4 + kAlarmUpgradeHead;
const uint32_t kConnectWaitMs = 10000;
const uint32_t kStartRecvTimeoutMs = 15000;
const int32_t kBlockSendTimeoutMs = 5000;
const int32_t kAckWaitMs = 35;

// True for every state but the two that leave the upgrade open, so a newly added end state counts
// as final by itself.
bool Final(int32_t state) { return state != UPGRADE_NOT_BEGUN && state != UPGRADE_RUNNING; }

} // namespace

// The link goes first: its callback posts the semaphores that Fini destroys.
CAlarmUpgradeSession::~CAlarmUpgradeSession()
{
    CloseUpgradeLink();
    CloseFile();
    Fini();
}

int CAlarmUpgradeSession::InitSession(int32_t index)
{
    return InitUpgradeSession(index, {&m_stopSem, &m_ackSem});
}

int CAlarmUpgradeSession::Fini()
{
    DestroySems({&m_stopSem, &m_ackSem});
    return 0;
}

int CAlarmUpgradeSession::StartUpgrade(int32_t user, const char* path)
{
    m_user = user;
    std::snprintf(m_path, sizeof m_path, "%s", path != nullptr ? path : "");
    m_file = XRT_OpenFile(m_path, XRT_FILE_READ, 0);
    XRT_FINFO_T info;
    if (m_file == XRT_INVALID_FILE || XRT_FileStat(m_file, &info) != 0) {
        CloseFile();
        SetLastErrorNumber(FLK_ERR_OPEN_FILE);
        return -1;
    }
    m_fileLength = static_cast<uint32_t>(info.ullSize);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrade file length: %d", m_index,
                static_cast<int>(m_fileLength));
    // The start command carries the first 40 bytes; a shorter file is no firmware.
    if (info.ullSize < kAlarmUpgradeHead) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upgrade file shorter than its head", m_index);
        CloseFile();
        SetLastErrorNumber(FLK_ERR_FILE_FORMAT);
        return -1;
    }
    return StartUpgradeSendThread();
}

int CAlarmUpgradeSession::StartUpgradeSendThread()
{
    if (OpenUpgradeLink() != 0) {
        // Closing the file could replace the last error, so the link's error is kept and put back
        // for the caller.
        const uint32_t error = GetLastErrorNumber();
        CloseFile();
        SetLastErrorNumber(error);
        return -1;
    }
    return StartSending(&CAlarmUpgradeSession::UpgradeSendThread, this, &m_tickLimit, ModuleParams::AlarmUpgrade.id,
                        m_user);
}

int CAlarmUpgradeSession::OpenUpgradeLink()
{
    // A link number of 0 or more means this session is already connected.
    if (m_link >= 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    uint8_t body[kStartBody] = {};
    wire::PutBe32(body, m_fileLength);
    {
        // Rewinds and reads 40 bytes, which leaves the file at offset 40. SendUpgradeData reads on
        // from there without a seek, so nothing else may move the position in between.
        std::lock_guard<std::mutex> g(m_fileLock);
        uint32_t got = 0;
        if (XRT_FileSeek(m_file, 0, SEEK_SET, nullptr) != 0 ||
            XRT_ReadFile(m_file, body + 4, kAlarmUpgradeHead, &got) != 0 || got != kAlarmUpgradeHead) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Read file failed! [syserr:%d]", m_index, errno);
            SetLastErrorNumber(FLK_ERR_OPEN_FILE);
            return -1;
        }
    }
    DEVICE_JOB_LINK job = DeviceJob(m_user, m_index, kCmdAlarmUpgrade, body, kStartBody,
                                    &CAlarmUpgradeSession::AlarmUpgradeRecvCallBack, this);
    job.connectTimeout = kConnectWaitMs;
    job.commandRecvTimeout = kStartRecvTimeoutMs;
    if (OpenUpgradeJobLink(job) != 0) {
        return -1;
    }
    m_ticks = 0;
    return 0;
}

// Stores the state before the post, so a sender woken by it finds the final state. The -1 is what
// the receive callback returns when the upgrade has ended.
int32_t CAlarmUpgradeSession::End(int32_t state)
{
    m_state.store(state);
    XRT_SemPost(&m_stopSem);
    return -1;
}

// A progress report returns 0 and lets the upgrade go on; every other status ends it. State starts
// as UPGRADE_FAILED, so the plain failure and unknown statuses need no assignment of their own.
int32_t CAlarmUpgradeSession::OnMessage(const uint8_t* m, uint32_t length)
{
    // A message under 8 bytes does not hold the status word, so it is taken as 0 and not read past
    // its end.
    const uint32_t status = length >= 8 ? wire::GetBe32(m + 4) : 0;
    int32_t state = UPGRADE_FAILED;
    switch (status) {
    case kUpgradeStatusDone:
        m_progress.store(100);
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrade finished!", m_index);
        state = UPGRADE_SUCCEEDED;
        break;
    case kUpgradeStatusFailed22:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upgrade failed!", m_index);
        state = UPGRADE_FAILED_STATUS_22;
        break;
    case kUpgradeStatusFailed:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upgrade failed!", m_index);
        break;
    case kUpgradeStatusProgress: {
        // Lets WaitForReport return once, which pays for one chunk.
        XRT_SemPost(&m_ackSem);
        m_state.store(UPGRADE_RUNNING);
        const int32_t progress = length >= 16 ? static_cast<int32_t>(wire::GetBe32(m + 12)) : 0;
        m_progress.store(progress);
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrading...[%d]", m_index, progress);
        return 0;
    }
    case kUpgradeStatusLanguage:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upgrade language mismatch!", m_index);
        state = UPGRADE_LANGUAGE_MISMATCH;
        break;
    default:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upgrade failed with [%d]!", m_index,
                    static_cast<int>(status));
        break;
    }
    const int32_t link = m_link.load();
    // Turns off further callbacks on this link before the end is announced, so a late message
    // cannot change the final state. The link itself is closed by the send thread.
    if (link >= 0) {
        EnableCallBackInConnection(link, 0);
    }
    return End(state);
}

int32_t CAlarmUpgradeSession::AlarmUpgradeRecvCallBack(void* user, void* data, uint32_t length, uint32_t code)
{
    auto* s = static_cast<CAlarmUpgradeSession*>(user);
    if (code == 0) {
        // Any message clears the count, so only time-outs in a row add up towards m_tickLimit.
        s->m_ticks = 0;
        return s->OnMessage(static_cast<const uint8_t*>(data), length);
    }
    return s->LinkEventEnds(code, &s->m_ticks, s->m_tickLimit) ? s->End(UPGRADE_NETWORK_FAILURE) : 0;
}

uint32_t CAlarmUpgradeSession::UpgradeSendThread(void* param)
{
    auto* s = static_cast<CAlarmUpgradeSession*>(param);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrade send thread start!", s->m_index);
    s->SendUpgradeData();
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrade send thread exit!", s->m_index);
    return 0;
}

// One report for one block; false once the upgrade has ended or is stopped.
bool CAlarmUpgradeSession::WaitForReport()
{
    for (;;) {
        // A report can be followed at once by an end or a stop, so the flags are checked even when
        // the semaphore was obtained.
        if (XRT_SemTimedWait(&m_ackSem, kAckWaitMs) == 0) {
            return !m_stopping.load() && !Final(m_state.load());
        }
        // End posts m_stopSem and not m_ackSem, so a final state is found by polling here. The
        // sender notices it after about 40 ms at most: the 35 ms wait and the 5 ms sleep.
        if (m_stopping.load() || Final(m_state.load())) {
            return false;
        }
        XRT_Sleep(5);
    }
}

// Each round reads a chunk, waits for a report, then sends. A 2100-byte file leaves 2060 bytes
// after the head, which go as 1024, 1024 and 12 with prefixes 1028, 1028 and 16.
void CAlarmUpgradeSession::SendUpgradeData()
{
    uint8_t buffer[4 + kAlarmUpgradeChunk];
    uint32_t left = m_fileLength - kAlarmUpgradeHead;
    bool lastSent = false;
    uint32_t packet = 0;
    // A wait of 0 ms only tests for a stop and does not block.
    while (XRT_SemTimedWait(&m_stopSem, 0) != 0) {
        // With nothing left to send, the link must stay open for the host's final status, so the
        // thread sleeps until End or Stop posts.
        if (lastSent) {
            XRT_SemWait(&m_stopSem);
            break;
        }
        const uint32_t n = left < kAlarmUpgradeChunk ? left : kAlarmUpgradeChunk;
        // The prefix counts its own 4 bytes as well as the data.
        wire::PutBe32(buffer, n + 4);
        bool read = true;
        {
            std::lock_guard<std::mutex> g(m_fileLock);
            uint32_t got = 0;
            // An empty chunk skips the read. A short read counts as a failure, since the prefix
            // already promises n bytes.
            read = n == 0 || (m_file != XRT_INVALID_FILE && XRT_ReadFile(m_file, buffer + 4, n, &got) == 0 && got == n);
        }
        if (!read) {
            SetLastErrorNumber(FLK_ERR_OPEN_FILE);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Read file failed! [syserr:%d]", m_index, errno);
            break;
        }
        if (!WaitForReport()) {
            break;
        }
        SEND_BUF send{buffer, n + 4, 0};
        if (SendContentWithoutRecvInConnection(m_link, &send, kBlockSendTimeoutMs) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Send data error[syserr: %d]!", m_index, errno);
            break;
        }
        left -= n;
        lastSent = left == 0;
        ++packet;
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Packet:%d, Send data length: %d", m_index,
                    static_cast<int>(packet), static_cast<int>(n));
    }
    // Every way out of the loop comes here, so the sender releases the file and the link itself.
    CloseFile();
    CloseUpgradeLink();
}

int CAlarmUpgradeSession::GetUpgradeState(int32_t* state) const { return ReadValue(m_state, state); }

int CAlarmUpgradeSession::GetUpgradeProgress(int32_t* progress) const { return ReadValue(m_progress, progress); }

int CAlarmUpgradeSession::Stop()
{
    // Passes both semaphores the sender can be blocked on: m_ackSem while it waits for a report,
    // m_stopSem after the last chunk.
    StopUpgrade(ModuleParams::AlarmUpgrade.id, m_user, {&m_ackSem, &m_stopSem});
    return 0;
}
