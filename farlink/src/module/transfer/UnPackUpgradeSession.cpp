/*
 * Runs one package upgrade across the caller's thread, a send thread and the link's receive
 * callback. StartUpgrade parses the file, copies its part table, checks with a trial link that the
 * device can be reached, and starts the thread. SendPackParts then walks the table, and SendPart
 * streams one part and waits until the callback reports its end through EndPart. Progress and
 * state pass between the threads in atomics, while semaphores carry the wake-ups. InitSession has
 * to come before StartUpgrade, because every wait relies on its semaphores.
 */
#include "module/transfer/UnPackUpgradeSession.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/transfer/NetUpgradeSession.h"

namespace {

const uint32_t kCmdUpgrade = 0x30B00;
const uint32_t kSendThreadStack = 0x40000;
const int32_t kBlockSendTimeoutMs = 500;

bool LongTimeoutMode()
{
    uint32_t environment = 0;
    GetGlobalCtrl()->GetNetworkEnvironment(&environment);
    return environment != 0;
}

// Takes every pending post off a semaphore.
void Drain(XRT_SEM_T* sem)
{
    while (XRT_SemTimedWait(sem, 0) == 0) {
    }
}

} // namespace

int32_t PackageProgress(int32_t c, int32_t e, int32_t p)
{
    if (c <= 0) {
        return p;
    }
    // Keeps a leftover p of the last part from pushing the total past 100.
    if (e >= c) {
        return 100;
    }
    const double share = 100.0 / c;
    return static_cast<int32_t>(share * p * 0.01 + share * e);
}

// The link goes first, because its callback posts on the semaphores that Fini destroys.
CUnPackUpgradeSession::~CUnPackUpgradeSession()
{
    CloseUpgradeLink();
    CloseFile();
    Fini();
}

int CUnPackUpgradeSession::InitSession(int32_t index)
{
    return InitUpgradeSession(index, {&m_partSem, &m_pacingSem, &m_stopSem});
}

int CUnPackUpgradeSession::Fini()
{
    DestroySems({&m_partSem, &m_pacingSem, &m_stopSem});
    return 0;
}

// On success m_file stays open, since the send thread reads the parts straight from it; a failure
// after the open closes it again.
int CUnPackUpgradeSession::StartUpgrade(int32_t user, const char* path)
{
    m_user = user;
    std::snprintf(m_path, sizeof m_path, "%s", path != nullptr ? path : "");
    m_file = XRT_OpenFile(m_path, XRT_FILE_READ, 0);
    if (m_file == XRT_INVALID_FILE) {
        SetLastErrorNumber(FLK_ERR_OPEN_FILE);
        return -1;
    }
    CUnpackUpgradeFile package;
    if (package.ParsePackage(user, m_file) != 0) {
        CloseFile();
        SetLastErrorNumber(FLK_ERR_FILE_FORMAT);
        return -1;
    }
    // Copied out because package is a local, while the send thread needs the table after this call
    // returns.
    m_partCount = package.GetPartCount();
    package.GetPartTable(m_partOffsets, m_partLengths);
    return StartUpgradeSendThread();
}

int CUnPackUpgradeSession::StartUpgradeSendThread()
{
    // A trial link, closed again at once: a device that cannot be reached fails StartUpgrade
    // itself instead of the thread later. SendPackParts opens a new link for each part.
    if (OpenUpgradeLink() != 0) {
        // Saved across CloseFile, so the caller gets the link's error whatever the cleanup sets.
        const uint32_t error = GetLastErrorNumber();
        CloseFile();
        SetLastErrorNumber(error);
        return -1;
    }
    CloseUpgradeLink();
    // Stored before the thread exists; afterwards it could overwrite a state that the thread or
    // the callback has already written.
    m_state.store(UPGRADE_RUNNING);
    m_thread = XRT_Thread_Create(&CUnPackUpgradeSession::UpgradeSendThread, this, kSendThreadStack, 0);
    if (m_thread == nullptr) {
        CloseFile();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upgrade create UpgradeSendThread failed[syserr: %d]",
                    m_index, errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    GetUserCtrl()->IncModuleSession(ModuleParams::UnpackUpgrade.id, m_user);
    m_moduleLinkAdded = true;
    return 0;
}

int CUnPackUpgradeSession::OpenUpgradeLink()
{
    DEVICE_JOB_LINK job =
        DeviceJob(m_user, m_index, kCmdUpgrade, nullptr, 0, &CUnPackUpgradeSession::UnpackUpgradeRecvCallBack, this);
    if (OpenUpgradeJobLink(job) != 0) {
        return -1;
    }
    m_ticks = 0;
    return 0;
}

// Ends the current part from the receive callback. The state goes first, then the count, then the
// post: GetUpgradeState relies on m_state once the count reaches the total, and the send thread
// looks at both after it wakes.
int32_t CUnPackUpgradeSession::EndPart(int32_t state)
{
    m_state.store(state);
    m_partsEnded.fetch_add(1);
    XRT_SemPost(&m_partSem);
    return -1;
}

// Takes the big-endian status at byte 4; a message under 8 bytes counts as status 0. A progress
// report returns 0 and leaves the part open, while the other statuses end it through EndPart.
int32_t CUnPackUpgradeSession::OnMessage(const uint8_t* m, uint32_t length)
{
    const uint32_t status = length >= 8 ? wire::GetBe32(m + 4) : 0;
    const int32_t link = m_link.load();
    int32_t state = UPGRADE_FAILED;
    switch (status) {
    case kUpgradeStatusDone:
        m_partProgress.store(100);
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrade finished!", m_index);
        state = UPGRADE_SUCCEEDED;
        break;
    case kUpgradeStatusLanguage:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upgrade language mismatch!", m_index);
        state = UPGRADE_LANGUAGE_MISMATCH;
        break;
    case kUpgradeStatusProgress: {
        // Step and sub-progress first: the pacing post lets the next block go,
        // and the report speaks of the bytes sent before it.
        m_state.store(UPGRADE_RUNNING);
        // With 1 in byte 8 the device supplies the sub-progress itself in byte 9. Otherwise it is
        // worked out from the bytes sent, and the step turns to 2 when that reaches 100.
        if (length > 8 && m[8] == 1) {
            m_step.store(1);
            m_subProgress.store(length > 9 ? m[9] : 0);
        } else {
            const uint32_t sub = UpgradeSubProgress(m_partBytesSent.load(), m_partLength.load());
            m_subProgress.store(static_cast<int32_t>(sub));
            m_step.store(sub == 100 ? 2 : 1);
        }
        const int32_t progress = length >= 16 ? static_cast<int32_t>(wire::GetBe32(m + 12)) : 0;
        m_partProgress.store(progress);
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrading...[%d]", m_index, progress);
        XRT_SemPost(&m_pacingSem);
        return 0;
    }
    default:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upgrade failed with [%d]!", m_index,
                    static_cast<int>(status));
        state = status == kUpgradeStatusFailed22 ? UPGRADE_FAILED_STATUS_22 : UPGRADE_FAILED;
        break;
    }
    if (link >= 0) {
        EnableCallBackInConnection(link, 0);
    }
    return EndPart(state);
}

// Code 0 brings data and clears the tick count, so only ticks in a row add up. Other codes go to
// LinkEventEnds, which decides against m_tickLimit whether the part ends as a network failure.
int32_t CUnPackUpgradeSession::UnpackUpgradeRecvCallBack(void* user, void* data, uint32_t length, uint32_t code)
{
    auto* s = static_cast<CUnPackUpgradeSession*>(user);
    if (code == 0) {
        s->m_ticks = 0;
        return s->OnMessage(static_cast<const uint8_t*>(data), length);
    }
    return s->LinkEventEnds(code, &s->m_ticks, s->m_tickLimit) ? s->EndPart(UPGRADE_NETWORK_FAILURE) : 0;
}

void CUnPackUpgradeSession::GetBlockParams(uint32_t* block, uint32_t* pacingMs)
{
    const bool longMode = LongTimeoutMode();
    *block = longMode ? kUpgradeBlockLong : kUpgradeBlock;
    *pacingMs = longMode ? kUpgradePacingLongMs : kUpgradePacingMs;
}

uint32_t CUnPackUpgradeSession::UpgradeSendThread(void* param)
{
    auto* s = static_cast<CUnPackUpgradeSession*>(param);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrade send thread start!", s->m_index);
    s->SendPackParts();
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrade send thread exit!", s->m_index);
    return 0;
}

// Expects the file to be positioned at the part's start. The prefix counts its own 4 bytes and
// takes room in the first block: with a 64-byte block and a 100-byte part it says 104, the first
// block carries 4 + 60 bytes and the second 40.
int CUnPackUpgradeSession::SendPart(int32_t part, uint8_t* buffer, uint32_t block, uint32_t pacingMs)
{
    const uint32_t length = m_partLengths[part];
    uint32_t left = length;
    bool first = true;
    uint32_t packet = 0;
    for (;;) {
        if (XRT_SemTimedWait(&m_stopSem, 0) == 0) {
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]#Upgrade end", m_index);
            return 1;
        }
        // The test of first lets an empty part through, whose left is 0 before its prefix has gone
        // out.
        if (!first && left == 0) {
            // Waits without a time limit for the post from EndPart; Stop hands the same semaphore
            // to StopUpgrade. The 0 returned says nothing about acceptance by the device, which is
            // in m_state.
            XRT_SemWait(&m_partSem);
            return 0;
        }
        uint32_t at = 0;
        if (first) {
            wire::PutBe32(buffer, length + 4);
            at = 4;
            first = false;
        }
        const uint32_t n = left < block - at ? left : block - at;
        bool read = true;
        {
            std::lock_guard<std::mutex> g(m_fileLock);
            uint32_t got = 0;
            // A short read is a failure, because the prefix has already announced the full length.
            read = n == 0 || (m_file != XRT_INVALID_FILE && XRT_ReadFile(m_file, buffer + at, n, &got) == 0 && got == n);
        }
        if (!read) {
            SetLastErrorNumber(FLK_ERR_OPEN_FILE);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Read file failed! [syserr:%d]", m_index, errno);
            return -1;
        }
        // Counted before the send: a report about this block can come back before
        // the send call returns.
        m_partBytesSent.fetch_add(n);
        uint32_t done = 0;
        // A send may take only some of the block, so the loop goes on from done; a failed send
        // that moved no bytes gives the part up.
        while (done < at + n) {
            SEND_BUF send{buffer + done, at + n - done, 0};
            if (SendContentWithoutRecvInConnection(m_link, &send, kBlockSendTimeoutMs) == 0) {
                done = at + n;
                break;
            }
            if (send.dwSent == 0) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Packet:%d, sendLen:%d", m_index,
                            static_cast<int>(packet), -1);
                m_partBytesSent.fetch_sub(n);
                return -1;
            }
            done += send.dwSent;
            // Pauses up to 5 ms between partial sends. Getting the post here means the part is
            // already over, so the rest of the block is dropped and the whole block is taken off
            // the count.
            if (XRT_SemTimedWait(&m_partSem, 5) == 0) {
                m_partBytesSent.fetch_sub(n);
                return -1;
            }
        }
        left -= n;
        ++packet;
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Packet:%d, Send data length: %d", m_index,
                    static_cast<int>(packet), static_cast<int>(n));
        // Waits for a progress report, but no longer than pacingMs. The result is ignored: a
        // silent device slows the sending and does not stop it.
        XRT_SemTimedWait(&m_pacingSem, static_cast<int32_t>(pacingMs));
    }
}

void CUnPackUpgradeSession::SendPackParts()
{
    uint32_t block = 0, pacingMs = 0;
    GetBlockParams(&block, &pacingMs);
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(block));
    if (buffer == nullptr) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        CloseFile();
        return;
    }
    for (int32_t part = 0; part < m_partCount && !m_stopping.load(); ++part) {
        // Reset before the link opens, so that nothing of the former part shows up in the reports
        // and getters of this one.
        m_state.store(UPGRADE_NOT_BEGUN);
        m_partProgress.store(0);
        m_step.store(0);
        m_subProgress.store(0);
        m_partBytesSent.store(0);
        m_partLength.store(m_partLengths[part]);
        int attempt = 0;
        // attempt reaches 3 only if all three tries fail; a success on the third leaves it at 2.
        while (attempt < kPartLinkAttempts && OpenUpgradeLink() != 0) {
            ++attempt;
        }
        if (attempt == kPartLinkAttempts) {
            CloseFile();
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]#Link to device failed,packIndex[%d]", m_index, part);
            // The parts left count as ended, so the caller sees the end.
            m_state.store(UPGRADE_NETWORK_FAILURE);
            m_partsEnded.store(m_partCount);
            std::free(buffer);
            return;
        }
        const bool longMode = LongTimeoutMode();
        const uint32_t perReceive = longMode ? 15000 : 5000;
        SetRecvTimeoutInConnection(m_link, perReceive);
        // The wait time counted in receive periods: 60000 would give 12 periods of 5000, or 4 of
        // 15000.
        m_tickLimit = GetGlobalCtrl()->GetNetworkWaitTime() / perReceive;
        if (!longMode) {
            ResizeSocketBufferInConnection(m_link, 6, 0);
        }
        m_state.store(UPGRADE_RUNNING);
        // The link delivers only from here, once the limit and the state are in place.
        SuspendRecvInConnection(m_link, 1);
        bool positioned = false;
        {
            std::lock_guard<std::mutex> g(m_fileLock);
            positioned = m_file != XRT_INVALID_FILE && XRT_FileSeek(m_file, m_partOffsets[part], SEEK_SET, nullptr) == 0;
        }
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]#Upgrade begin,packIndex[%d],fileLength[%d]", m_index, part,
                    static_cast<int>(m_partLengths[part]));
        const int rc = positioned ? SendPart(part, buffer, block, pacingMs) : -1;
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]#Send totallength[%d],packIndex[%d]", m_index,
                    static_cast<int>(m_partBytesSent.load()), part);
        // Closed before the draining, as the link's callback posts on both semaphores. A leftover
        // m_partSem post would end the next part's wait at once, and a leftover pacing post would
        // let a block go early.
        CloseUpgradeLink();
        Drain(&m_partSem);
        Drain(&m_pacingSem);
        // EndPart has already raised the count if the callback ended the part, and raising it
        // again would skip a part in the overall progress. After part one both values are 1; a
        // second part ended by the callback makes the count 2, and this branch is passed over.
        if (m_partsEnded.load() == m_partsEndedAtLastEnd) {
            // The device never ended this part: it counts as failed here.
            if (rc != 0 && m_state.load() == UPGRADE_RUNNING) {
                m_state.store(UPGRADE_FAILED);
            }
            m_partsEnded.fetch_add(1);
        }
        m_partsEndedAtLastEnd = m_partsEnded.load();
        if (rc == 1) {
            break;
        }
    }
    CloseFile();
    std::free(buffer);
    CloseUpgradeLink();
}

// Reports running until the count reaches the total, because m_state changes with each part in
// between.
int CUnPackUpgradeSession::GetUpgradeState(int32_t* state) const
{
    if (state == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    *state = m_partsEnded.load() < m_partCount ? UPGRADE_RUNNING : m_state.load();
    return 0;
}

int CUnPackUpgradeSession::GetUpgradeProgress(int32_t* progress)
{
    if (progress == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const int32_t c = m_partCount;
    const int32_t e = m_partsEnded.load();
    const int32_t p = m_partProgress.load();
    *progress = PackageProgress(c, e, p);
    if (c > 0 && e < c) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]#CompletedNum[%d],TotalProcess[%d],CurUpgradeProcess[%d]",
                    m_index, e, *progress, p);
    }
    if (p == 100 && e < c) {
        // The next part starts from 0.
        int32_t full = 100;
        // Exchanged only while the value is still 100, so a newer report stored by the callback is
        // not lost.
        m_partProgress.compare_exchange_strong(full, 0);
    }
    return 0;
}

int CUnPackUpgradeSession::GetUpgradeStep(int32_t* step, int32_t* subProgress) const
{
    return ReadStep(m_step, m_subProgress, step, subProgress);
}

int CUnPackUpgradeSession::Stop()
{
    // The send thread polls m_stopSem between blocks and sleeps on the other two, so a stop has to
    // reach all three.
    StopUpgrade(ModuleParams::UnpackUpgrade.id, m_user, {&m_stopSem, &m_pacingSem, &m_partSem});
    return 0;
}
