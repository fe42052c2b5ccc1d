/*
 * Sends a firmware file to a device in paced blocks and turns the device's reports into a state, a
 * progress and a step that callers can poll. StartUpgrade checks the file and, for a direct
 * device, opens the link and starts the send thread; for a push-mode device it only asks for a
 * resume offset, and Upgrade3GStart goes on once a socket is there. The send thread and the
 * receive callback meet in two semaphores: m_stopSem ends the sending, m_pacingSem lets the next
 * block go early.
 */
#include "module/transfer/NetUpgradeSession.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/config/ConvertMatrixCtrl1320.h"
#include "module/transfer/UnpackUpgradeFile.h"

namespace {

const uint32_t kCmdUpgrade = 0x30B00;
const uint32_t kCmdAdapterUpgrade = 0x30B01;
const uint32_t kCmdVcalibUpgrade = 0x30B02;
const uint32_t kCmdOpticalUpgrade = 0x210022;
const uint32_t kCmdPackageIds = 0x111163;
const uint32_t kPackageIdsReply = 64;
// Eight leading bytes plus the longest head ResumeOffset accepts: 8 + 2048 = 2056.
const uint32_t kResumeReply = 2056;
const int32_t kBlockSendTimeoutMs = 500;

// A short read counts as a failure, so stale buffer bytes are never taken for file data.
bool ReadExactly(XRT_FILE_T file, uint8_t* p, uint32_t n)
{
    uint32_t got = 0;
    return XRT_ReadFile(file, p, n, &got) == 0 && got == n;
}

// Leaves the file position just after the bytes read; SelectUpgradePackage relies on this to read
// the rest of a head.
bool ReadAt(XRT_FILE_T file, uint64_t at, uint8_t* p, uint32_t n)
{
    return XRT_FileSeek(file, int64_t(at), SEEK_SET, nullptr) == 0 && ReadExactly(file, p, n);
}

bool LongTimeoutMode()
{
    uint32_t environment = 0;
    GetGlobalCtrl()->GetNetworkEnvironment(&environment);
    return environment != 0;
}

} // namespace

// The product is formed in 64 bits: 50,000,000 * 100 would not fit in 32. The division rounds
// down, so 36,860 of 100,000 bytes gives 36, and a value below 100 means that bytes are still to
// be counted.
uint32_t UpgradeSubProgress(uint32_t bytes, uint32_t total)
{
    if (total == 0) {
        return 100;
    }
    const uint64_t percent = uint64_t(bytes) * 100 / total;
    return percent > 100 ? 100u : static_cast<uint32_t>(percent);
}

// The link goes before the semaphores, because its callback holds a pointer to this session and
// posts them.
CNetUpgradeSession::~CNetUpgradeSession()
{
    CloseUpgradeLink();
    CloseFile();
    Fini();
}

int CNetUpgradeSession::InitSession(int32_t index)
{
    return InitUpgradeSession(index, {&m_stopSem, &m_pacingSem});
}

int CNetUpgradeSession::Fini()
{
    DestroySems({&m_stopSem, &m_pacingSem});
    return 0;
}

// Copies the path and the extra record into the session, so the later steps do not depend on the
// caller's buffers. The type selects the command and, for types 2 and 3, the exact size the extra
// record must have; another size is refused before the copy.
int CNetUpgradeSession::StartUpgrade(int32_t user, uint32_t type, const char* path, const void* extra,
                                     uint32_t extraSize)
{
    m_nUserIndex = user;
    std::snprintf(m_path, sizeof m_path, "%s", path != nullptr ? path : "");
    switch (type) {
    case 0:
        m_command = kCmdUpgrade;
        break;
    case 1:
        m_command = kCmdAdapterUpgrade;
        break;
    case 2:
        if (extra == nullptr || extraSize != 4) {
            return -1;
        }
        std::memcpy(&m_calibration, extra, 4);
        m_command = kCmdVcalibUpgrade;
        break;
    case 3:
        if (extra == nullptr || extraSize != sizeof m_optical) {
            return -1;
        }
        std::memcpy(m_optical, extra, sizeof m_optical);
        m_command = kCmdOpticalUpgrade;
        break;
    default:
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    m_file = XRT_OpenFile(m_path, XRT_FILE_READ, 0);
    if (m_file == XRT_INVALID_FILE) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Open upgrade file failed! [syserr:%d]", m_index, errno);
        SetLastErrorNumber(FLK_ERR_OPEN_FILE);
        return -1;
    }
    if (PrepareUpgradeFile() != 0) {
        CloseFile();
        return -1;
    }
    // No link can be opened yet, so the file stays open and the state already reads as running
    // until Upgrade3GStart supplies the socket.
    if (m_pushMode != 0) {
        m_state.store(UPGRADE_RUNNING);
        return 0;
    }
    return StartUpgradeSendThread();
}

// Needs m_file open and m_nUserIndex set. It finds the file length and the device's mode; a
// push-mode device is also asked how much it already holds, which sets m_nContinueNums.
int CNetUpgradeSession::PrepareUpgradeFile()
{
    XRT_FINFO_T info;
    if (XRT_FileStat(m_file, &info) != 0) {
        SetLastErrorNumber(FLK_ERR_OPEN_FILE);
        return -1;
    }
    if (info.ullSize == 0) {
        SetLastErrorNumber(FLK_ERR_FILE_FORMAT);
        return -1;
    }
    m_fileLength = static_cast<uint32_t>(info.ullSize);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrade file length: %d", m_index,
                static_cast<int>(m_fileLength));
    USER_LOGIN_DATA data;
    if (GetUserCtrl()->GetUserDataByIndex(m_nUserIndex, &data) != 0) {
        return -1;
    }
    m_pushMode = data.struSummary.byPushMode;
    // Only the mode byte is needed from the login data. Unlike a plain memset, this wipe is not
    // dropped as a dead store.
    explicit_bzero(&data, sizeof data);
    if (m_pushMode == 0) {
        return 0;
    }
    // Bytes 0-1 carry the low 16 bits of the session index and bytes 4-7 the file length, both
    // big-endian; the rest stays zero.
    uint8_t request[12] = {};
    wire::PutBe16(request, static_cast<uint16_t>(m_index));
    wire::PutBe32(request + 4, m_fileLength);
    std::vector<uint8_t> reply(kResumeReply, 0);
    uint32_t got = 0;
    if (SimpleCommandToDvr(m_nUserIndex, kCmdUpgrade, request, sizeof request, 0, reply.data(), kResumeReply, &got, 0,
                           1) != 0) {
        return -1;
    }
    // The reported length is capped at the buffer size, because ResumeOffset checks its reads
    // against it.
    return ResumeOffset(m_file, reply.data(), got < kResumeReply ? got : kResumeReply, &m_nContinueNums);
}

// Reads the offset from bytes 0-3, the head length from bytes 4-5 and the head from byte 8. With a
// head length of 512 the reply must hold 520 bytes; with 519, or with a head that differs from the
// file, the offset becomes 0 and the upgrade starts from the beginning without an error. A head
// length of 0 leaves nothing to compare, so the offset is kept.
int CNetUpgradeSession::ResumeOffset(XRT_FILE_T file, const uint8_t* reply, uint32_t replyLength,
                                     uint32_t* continueOut)
{
    *continueOut = replyLength >= 4 ? wire::GetBe32(reply) : 0;
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, " m_nContinueNums length[%d]", static_cast<int>(*continueOut));
    if (*continueOut == 0) {
        return 0;
    }
    const uint32_t headLength = replyLength >= 6 ? wire::GetBe16(reply + 4) : 0;
    // This bound must come before the read, since fileHead has room for exactly
    // kUpgradeDeviceHeadMax bytes.
    if (headLength > kUpgradeDeviceHeadMax) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] m_wUpgradeHeadLen length overload!", -1);
        SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
        return -1;
    }
    uint8_t fileHead[kUpgradeDeviceHeadMax];
    if (headLength > 0 && !ReadAt(file, 0, fileHead, headLength)) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Read file failed! [syserr:%d]", -1, errno);
        SetLastErrorNumber(FLK_ERR_OPEN_FILE);
        return -1;
    }
    // A head the reply does not hold whole cannot be the file's.
    if (8u + headLength > replyLength || std::memcmp(fileHead, reply + 8, headLength) != 0) {
        *continueOut = 0;
    }
    return 0;
}

int CNetUpgradeSession::Upgrade3GStart(int32_t user, int32_t socket, uint32_t* continueOut)
{
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrade3GStart userid[%d]", m_index, user);
    if (user != m_nUserIndex) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upgrade3GStart m_nUserIndex[%d], nUserId[%d]", m_index,
                    m_nUserIndex, user);
        return -1;
    }
    // Must be set before the start below, because OpenUpgradeLink hands it to the link job.
    m_pushSocket = socket;
    if (continueOut != nullptr) {
        *continueOut = m_nContinueNums;
    }
    return StartUpgradeSendThread();
}

// Sets a flag the push-mode send thread polls. Nothing here clears it, so a call that comes before
// the thread starts still counts.
int CNetUpgradeSession::AllowSend()
{
    m_go.store(1);
    return 0;
}

// The link is opened before the thread starts, because the thread sends on m_link at once, and its
// push-mode wait ends when m_link is negative. The last error is saved around CloseFile so that
// the caller sees why the link failed.
int CNetUpgradeSession::StartUpgradeSendThread()
{
    if (OpenUpgradeLink() != 0) {
        const uint32_t error = GetLastErrorNumber();
        CloseFile();
        SetLastErrorNumber(error);
        return -1;
    }
    return StartSending(&CNetUpgradeSession::UpgradeSendThread, this, &m_tickLimit, ModuleParams::Upgrade.id,
                        m_nUserIndex);
}

// A failed query is no error: the identifiers stay zero, and SelectUpgradePackage then looks at no
// more than the first package.
void CNetUpgradeSession::QueryPackageIds()
{
    uint8_t reply[kPackageIdsReply] = {};
    uint32_t got = 0;
    std::memset(m_packageIds, 0, sizeof m_packageIds);
    if (SimpleCommandToDvr(m_nUserIndex, kCmdPackageIds, nullptr, 0, 0, reply, sizeof reply, &got, 0, 1) != 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] package identifiers not known", m_index);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        m_packageIds[i] = wire::GetBe32(reply + 16 + 4 * i);
    }
}

// Refuses a second link while one is open. The package identifiers are fetched first, so they are
// ready when the send thread chooses its part of the file. Types 0 and 1 send no body.
int CNetUpgradeSession::OpenUpgradeLink()
{
    if (m_link >= 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    QueryPackageIds();
    uint8_t body[kMatrixCtrl1320Size] = {};
    uint32_t bodyLength = 0;
    if (m_command == kCmdVcalibUpgrade) {
        wire::PutBe32(body, m_calibration);
        bodyLength = 4;
    } else if (m_command == kCmdOpticalUpgrade) {
        // The record goes as converted; a record the converter refuses goes zeroed.
        ConvertMatrixCtrl1320(body, m_optical, 0);
        bodyLength = kMatrixCtrl1320Size;
    }
    DEVICE_JOB_LINK job = DeviceJob(m_nUserIndex, m_index, m_command, bodyLength != 0 ? body : nullptr, bodyLength,
                                    &CNetUpgradeSession::UpgradeRecvCallBack, this);
    job.pushSocket = m_pushSocket;
    job.attach = m_pushMode;
    if (OpenUpgradeJobLink(job) != 0) {
        return -1;
    }
    m_ticks = 0;
    return 0;
}

// The final state is stored before the post, so it is already visible when the send thread wakes.
// Callbacks are switched off because a late progress message would set the state back to running.
// The -1 travels back through OnMessage and the receive callback.
int32_t CNetUpgradeSession::End(int32_t state)
{
    m_state.store(state);
    const int32_t link = m_link.load();
    if (link >= 0) {
        EnableCallBackInConnection(link, 0);
    }
    XRT_SemPost(&m_stopSem);
    return -1;
}

// Reads the status from bytes 4-7, the step from byte 8, the device's own sub-progress from byte 9
// and the total progress from bytes 12-15. Each field is read only if the message is long enough,
// otherwise it counts as 0.
int32_t CNetUpgradeSession::OnMessage(const uint8_t* m, uint32_t length)
{
    const uint32_t status = length >= 8 ? wire::GetBe32(m + 4) : 0;
    switch (status) {
    case kUpgradeStatusDone:
        m_progress.store(100);
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrade finished!", m_index);
        return End(UPGRADE_SUCCEEDED);
    case kUpgradeStatusLanguage:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upgrade language mismatch!", m_index);
        return End(UPGRADE_LANGUAGE_MISMATCH);
    case kUpgradeStatusProgress: {
        // Step and sub-progress first: the pacing post lets the next block go,
        // and the report speaks of the bytes sent before it.
        m_state.store(UPGRADE_RUNNING);
        const uint8_t stepByte = length > 8 ? m[8] : 0;
        if (stepByte == 1) {
            m_step.store(1);
            m_subProgress.store(length > 9 ? m[9] : 0);
        } else {
            // Without the device's own figure, sub-progress comes from the bytes sent: 36,860 of
            // 100,000 gives 36 and step 1, and all 100,000 give 100 and step 2.
            const uint32_t sub = UpgradeSubProgress(m_bytesSent.load(), m_packageLength.load());
            m_subProgress.store(static_cast<int32_t>(sub));
            m_step.store(sub == 100 ? 2 : 1);
        }
        const int32_t progress = length >= 16 ? static_cast<int32_t>(wire::GetBe32(m + 12)) : 0;
        m_progress.store(progress);
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrading...[%d]", m_index, progress);
        XRT_SemPost(&m_pacingSem);
        return 0;
    }
    case kUpgradeStatusContinue:
        XRT_SemPost(&m_pacingSem);
        m_state.store(UPGRADE_RUNNING);
        return 0;
    default:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upgrade failed with [%d]!", m_index,
                    static_cast<int>(status));
        return End(status == kUpgradeStatusFailed22 ? UPGRADE_FAILED_STATUS_22 : UPGRADE_FAILED);
    }
}

// Code 0 brings a message, other codes are link events. A message resets m_ticks, so the count
// passed to LinkEventEnds covers only the time since the last message.
int32_t CNetUpgradeSession::UpgradeRecvCallBack(void* user, void* data, uint32_t length, uint32_t code)
{
    auto* s = static_cast<CNetUpgradeSession*>(user);
    if (code == 0) {
        s->m_ticks = 0;
        return s->OnMessage(static_cast<const uint8_t*>(data), length);
    }
    if (!s->LinkEventEnds(code, &s->m_ticks, s->m_tickLimit)) {
        return 0;
    }
    s->m_state.store(UPGRADE_NETWORK_FAILURE);
    XRT_SemPost(&s->m_stopSem);
    return -1;
}

uint32_t CNetUpgradeSession::UpgradeSendThread(void* param)
{
    auto* s = static_cast<CNetUpgradeSession*>(param);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrade send thread start!", s->m_index);
    if (s->m_pushMode != 0) {
        // A stop also ends the wait, or it would wait for this thread for ever.
        while (s->m_go.load() == 0 && s->m_link.load() >= 0 && !s->m_stopping.load()) {
            XRT_Sleep(10);
        }
    }
    s->SendUpgradeData();
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrade send thread exit!", s->m_index);
    return 0;
}

// Continues after a partial send: if 10,000 of 36,864 bytes were taken, the next call offers the
// remaining 26,864. A failed call that took no byte means a dead link.
int CNetUpgradeSession::SendBlock(const uint8_t* p, uint32_t n, uint32_t packet)
{
    uint32_t done = 0;
    while (done < n) {
        SEND_BUF send{const_cast<uint8_t*>(p + done), n - done, 0};
        if (SendContentWithoutRecvInConnection(m_link, &send, kBlockSendTimeoutMs) == 0) {
            return kBlockSent;
        }
        if (send.dwSent == 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Packet:%d, sendLen:%d", m_index,
                        static_cast<int>(packet), -1);
            return kBlockLinkDead;
        }
        done += send.dwSent;
        // This wait is both the pause before a retry and the stop check. It uses up the stop post,
        // so the result must tell the caller; a later poll of m_stopSem might not see it.
        if (XRT_SemTimedWait(&m_stopSem, 5) == 0) {
            return kBlockStopped;
        }
    }
    return kBlockSent;
}

// Body of the send thread. It picks the range of the file, sends it block by block, then waits for
// the end. m_stopSem is polled before each block, and the file is closed on the way out.
void CNetUpgradeSession::SendUpgradeData()
{
    const bool longMode = LongTimeoutMode();
    const uint32_t block = longMode ? kUpgradeBlockLong : kUpgradeBlock;
    const uint32_t pacingMs = longMode ? kUpgradePacingLongMs : kUpgradePacingMs;
    if (!longMode) {
        ResizeSocketBufferInConnection(m_link, 6, 0);
    }
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(block));
    if (buffer == nullptr) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        CloseFile();
        return;
    }
    uint32_t start = 0;
    uint32_t length = 0;
    bool ok = true;
    {
        std::lock_guard<std::mutex> g(m_fileLock);
        if (m_pushMode != 0) {
            // Capping keeps the subtraction from wrapping: an offset of 120,000 in a file of
            // 100,000 gives start 100,000 and length 0. Nothing is sent then, and the loop goes on
            // to wait for the result.
            start = m_nContinueNums < m_fileLength ? m_nContinueNums : m_fileLength;
            length = m_fileLength - start;
        } else {
            ok = m_file != XRT_INVALID_FILE &&
                 SelectUpgradePackage(m_file, m_fileLength, m_packageIds, &start, &length) == 0;
        }
        ok = ok && XRT_FileSeek(m_file, start, SEEK_SET, nullptr) == 0;
    }
    m_packageOffset = start;
    // Stored before the first block goes, because OnMessage divides by it when a report arrives.
    m_packageLength.store(length);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upgrade file length: %d", m_index, static_cast<int>(length));
    // Only a transfer from the beginning carries the length prefix; a resumed one continues with
    // bare file data.
    bool withPrefix = m_nContinueNums == 0;
    bool lastSent = false;
    bool closeLink = true;
    uint32_t left = length;
    uint32_t packet = 0;
    if (!ok) {
        // Nothing will be sent: the caller sees the end, not an upgrade that runs for ever.
        FailLocally();
    }
    while (ok && XRT_SemTimedWait(&m_stopSem, 0) != 0) {
        if (lastSent) {
            // All data is out, so the thread sleeps until a result, a network failure or Stop
            // posts the semaphore.
            XRT_SemWait(&m_stopSem);
            break;
        }
        uint32_t at = 0;
        uint32_t room = block;
        if (withPrefix) {
            // The prefix counts its own four bytes and takes room in the first block. For 100,000
            // bytes and a block of 36,864 it says 100,004, and the blocks carry 36,860, 36,864 and
            // 26,276 file bytes.
            wire::PutBe32(buffer, length + 4);
            at = 4;
            room -= 4;
            withPrefix = false;
        }
        const uint32_t n = left < room ? left : room;
        bool read = true;
        {
            // m_file is tested again for every block, since it may have been closed after the
            // previous one.
            std::lock_guard<std::mutex> g(m_fileLock);
            read = n == 0 || (m_file != XRT_INVALID_FILE && ReadExactly(m_file, buffer + at, n));
        }
        if (!read) {
            SetLastErrorNumber(FLK_ERR_OPEN_FILE);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Read file failed! [syserr:%d]", m_index, errno);
            FailLocally();
            break;
        }
        // Counted before the send: a report about this block can come back before
        // the send call returns.
        m_bytesSent.fetch_add(n);
        const int sent = SendBlock(buffer, at + n, packet);
        if (sent != kBlockSent) {
            // A block that did not go out whole is taken off the count again, even if part of it
            // was accepted.
            m_bytesSent.fetch_sub(n);
            // A link that took nothing stays open for the device's result and for Stop.
            closeLink = sent == kBlockStopped;
            break;
        }
        left -= n;
        lastSent = left == 0;
        ++packet;
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Packet:%d, Send data length: %d", m_index,
                    static_cast<int>(packet), static_cast<int>(n));
        // The result is ignored on purpose: a report releases the next block early, and without
        // one the time-out does. A silent device therefore gets one block each 50 ms, or 35 ms in
        // long mode, and never stalls the loop.
        XRT_SemTimedWait(&m_pacingSem, static_cast<int32_t>(pacingMs));
    }
    CloseFile();
    std::free(buffer);
    if (closeLink) {
        CloseUpgradeLink();
    }
}

// Replaces only the running state, so a result the device has already reported stands. Callbacks
// are then switched off, as a later progress message would bring the running state back.
void CNetUpgradeSession::FailLocally()
{
    int32_t running = UPGRADE_RUNNING;
    m_state.compare_exchange_strong(running, UPGRADE_FAILED);
    const int32_t link = m_link.load();
    if (link >= 0) {
        EnableCallBackInConnection(link, 0);
    }
}

// Walks the packages from offset 0. If the first ends at 10,000 without a match and the second
// matches and ends at 25,000, the result is offset 10,000 and length 15,000. Data that does not
// look like a package ends the walk and selects the whole file, while an impossible head size or a
// failed read is an error.
int CNetUpgradeSession::SelectUpgradePackage(XRT_FILE_T file, uint32_t fileLength, const uint32_t ids[3],
                                             uint32_t* offset, uint32_t* length)
{
    *offset = 0;
    *length = fileLength;
    uint64_t at = 0;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> head;
    for (;;) {
        uint8_t first[kPackHeadFixed];
        uint8_t plain[kPackHeadFixed];
        // A row that ends before a whole head is not a package row.
        if (at + kPackHeadFixed > fileLength) {
            break;
        }
        if (!ReadAt(file, at, first, sizeof first)) {
            SetLastErrorNumber(FLK_ERR_OPEN_FILE);
            return -1;
        }
        CUnpackUpgradeFile::DescramblePackage(first, plain, sizeof plain, 0);
        if (std::memcmp(plain, "RVQZ", 4) != 0) {
            break;
        }
        const uint32_t headSize = wire::GetLe32(plain + 8);
        // The upper limit bounds the two buffers, and the lower one keeps headSize -
        // kPackHeadFixed from wrapping.
        if (headSize > kSinglePackMaxHead || headSize < kPackHeadFixed) {
            SetLastErrorNumber(FLK_ERR_FILE_FORMAT);
            return -1;
        }
        if (at + headSize > fileLength) {
            SetLastErrorNumber(FLK_ERR_FILE_FORMAT);
            return -1;
        }
        raw.resize(headSize);
        head.resize(headSize);
        std::memcpy(raw.data(), first, sizeof first);
        if (headSize > kPackHeadFixed && !ReadExactly(file, raw.data() + kPackHeadFixed, headSize - kPackHeadFixed)) {
            SetLastErrorNumber(FLK_ERR_OPEN_FILE);
            return -1;
        }
        // The whole head is descrambled again from its raw bytes, which is why the fixed part was
        // copied into raw.
        CUnpackUpgradeFile::DescramblePackage(raw.data(), head.data(), headSize, 0);
        // The package length is the sum of two fields near the end of the head. Adding in 64 bits
        // keeps large values from wrapping to an offset that looks valid.
        const uint64_t end = at + uint64_t(wire::GetLe32(&head[headSize - 12])) + wire::GetLe32(&head[headSize - 8]);
        // A package that does not end after its start, or past the file, is no row to walk.
        if (end <= at || end > fileLength) {
            break;
        }
        if (wire::GetLe32(&head[20]) == ids[1] && wire::GetLe32(&head[16]) == ids[0] &&
            wire::GetLe32(&head[24]) == ids[2]) {
            *offset = static_cast<uint32_t>(at);
            *length = static_cast<uint32_t>(end - at);
            return 0;
        }
        // The walk goes on only if the device gave a nonzero second identifier. It ends in any
        // case, since end is greater than at here.
        if (ids[1] != 0 && end < fileLength) {
            at = end;
            continue;
        }
        break;
    }
    *offset = 0;
    *length = fileLength;
    return 0;
}

int CNetUpgradeSession::GetUpgradeState(int32_t* state) const { return ReadValue(m_state, state); }

int CNetUpgradeSession::GetUpgradeProgress(int32_t* progress) const { return ReadValue(m_progress, progress); }

int CNetUpgradeSession::GetUpgradeStep(int32_t* step, int32_t* subProgress) const
{
    return ReadStep(m_step, m_subProgress, step, subProgress);
}

// Both semaphores are passed on because the send thread may be waiting on either of them.
int CNetUpgradeSession::Stop()
{
    StopUpgrade(ModuleParams::Upgrade.id, m_nUserIndex, {&m_stopSem, &m_pacingSem});
    return 0;
}
