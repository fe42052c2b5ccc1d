/*
 * Sends one local file to a device: a send thread writes the blocks while a receive callback
 * judges the device's answers. UploadFile checks the name, opens the file, has OpenUploadLink send
 * the start command and starts UploadSend; OnMessage then moves the state on, and Stop tears
 * everything down. The two sides meet through atomics and two semaphores: m_stopSem ends the
 * sender, m_pacingSem cuts its pause short. InitSession must have made both before UploadFile
 * runs, and Stop must join the thread before the object goes away, since the thread holds a bare
 * pointer to it.
 */
#include "module/inquest/InquestUploadSession.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/config/ConvertCfg0x116146.h"
#include "module/config/ConvertCfg6139.h"

namespace {

const uint32_t kSendThreadStack = 0x40000;
const int32_t kBlockSendTimeoutMs = 500;
const int32_t kPartialLookMs = 5;
// Sends that move nothing in a row before the link counts as dead (5 s at 500 ms each).
const int kIdleSendsMax = 10;
const uint32_t kPacingMs = 100;
const uint32_t kPacingLongMs = 35;
const uint32_t kRoomBodySize = 64;
const uint32_t kRoomHeadAt = 24;
const uint32_t kCondRecordSize = 44;
// The record version the upload hands the converter of the 0x116146 record.
const uint8_t kLongCfgRecordVersion = 1;

const uint32_t kStatusDone = 1;
const uint32_t kStatusFailed = 23;
const uint32_t kStatusNext = 24;
const uint32_t kStatusWaiting = 301;
const uint32_t kStatusDeviceErrorFirst = 501;
const uint32_t kStatusDeviceErrorLast = 505;

} // namespace

// The name is cleared before the path is looked at, so a failed call leaves an empty string;
// name37 needs room for 37 bytes. C:\rec\a.mp4 becomes C:/rec/a.mp4 and yields a.mp4, while a path
// that ends in a slash yields an empty name and still returns 0.
int MakeUploadName(const char* path, char* name37)
{
    std::memset(name37, 0, kUploadNameMax + 1);
    if (path == nullptr || std::strlen(path) > kUploadPathMax) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    char copy[kUploadPathMax + 1] = {};
    std::snprintf(copy, sizeof copy, "%s", path);
    std::replace(copy, copy + std::strlen(copy), '\\', '/');
    const char* slash = std::strrchr(copy, '/');
    if (slash != nullptr) {
        std::snprintf(name37, kUploadNameMax + 1, "%.36s", slash + 1);
        return 0;
    }
    if (std::strlen(copy) > kUploadBareNameMax) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::snprintf(name37, kUploadNameMax + 1, "%s", copy);
    return 0;
}

// A name of 36 characters fills its field with no NUL behind it, so a reader of the head must go
// by the field width.
void BuildUploadHead(const char* name, uint32_t fileLength, uint8_t* out40)
{
    std::memset(out40, 0, kUploadHeadSize);
    std::memcpy(out40, name, std::min<size_t>(std::strlen(name), kUploadNameMax));
    wire::PutBe32(out40 + kUploadNameMax, fileLength);
}

// The share is taken from the bytes left before the block, so the value trails what was sent: 250
// of 1000 left gives 100 - 25 = 75, and the first block gives 0. The product is made in 64 bits
// because 100 times a length above about 42 MB no longer fits in 32.
int32_t UploadBlockProgress(uint32_t remainingBefore, uint32_t fileLength)
{
    if (fileLength == 0) {
        return 100;
    }
    return 100 - static_cast<int32_t>(static_cast<uint64_t>(remainingBefore) * 100 / fileLength);
}

// The send thread is joined in Stop, not here, so Stop must have run first when a thread was
// started. The link goes before the semaphores because its callback posts them.
CInquestUploadSession::~CInquestUploadSession()
{
    CloseDeviceJobLink(&m_link, m_index);
    CloseFile();
    Fini();
}

// Both semaphores start at 0, so a wait is not released before the first post. If the second
// cannot be made, the first is left for Fini, which skips null ones.
int CInquestUploadSession::InitSession(int32_t index)
{
    m_index = index;
    if (XRT_SemCreate(&m_stopSem, 0) != 0 || XRT_SemCreate(&m_pacingSem, 0) != 0) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

int CInquestUploadSession::Fini()
{
    for (XRT_SEM_T* sem : {&m_stopSem, &m_pacingSem}) {
        if (*sem != nullptr) {
            XRT_SemDestroy(sem);
            *sem = nullptr;
        }
    }
    return 0;
}

void CInquestUploadSession::CloseFile()
{
    if (m_file != XRT_INVALID_FILE) {
        XRT_CloseFile(m_file);
        m_file = XRT_INVALID_FILE;
    }
}

int CInquestUploadSession::UploadFile(int32_t user, const char* path, uint8_t room, uint32_t command,
                                      const void* input, uint32_t inputSize, void* output, uint32_t outputSize)
{
    if (MakeUploadName(path, m_name) != 0) {
        return -1;
    }
    m_user = user;
    char copy[kUploadPathMax + 1] = {};
    std::snprintf(copy, sizeof copy, "%s", path);
    std::replace(copy, copy + std::strlen(copy), '\\', '/');
    m_file = XRT_OpenFile(copy, XRT_FILE_READ, 0);
    if (m_file == XRT_INVALID_FILE) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] open upload file failed", m_index);
        SetLastErrorNumber(FLK_ERR_OPEN_FILE);
        return -1;
    }
    m_command = command;
    if (OpenUploadLink(room, input, inputSize, output, outputSize) != 0) {
        CloseFile();
        return -1;
    }
    const uint32_t perReceive = DeviceJobReceiveTimeout(15000, 5000);
    SetRecvTimeoutInConnection(m_link.load(), perReceive);
    m_tickLimit = DeviceJobTimeoutLimit(perReceive);
    m_thread = XRT_Thread_Create(&CInquestUploadSession::UploadSendThread, this, kSendThreadStack, 0);
    if (m_thread == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upload create UploadSendThread failed[syserr: %d]",
                    m_index, errno);
        CloseDeviceJobLink(&m_link, m_index);
        CloseFile();
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    // The user's session count goes up once the thread exists, and the flag lets Stop take it down
    // a single time.
    GetUserCtrl()->IncModuleSession(ModuleParams::InquestUpload.id, m_user);
    m_moduleLinkAdded = true;
    // The callback may already have stored a result by now, so RUNNING replaces NOT_BEGUN and
    // nothing else; a plain store could overwrite FINISHED or an error.
    int32_t notBegun = INQUEST_UPLOAD_NOT_BEGUN;
    m_state.compare_exchange_strong(notBegun, INQUEST_UPLOAD_RUNNING);
    return 0;
}

// Builds the body that m_command calls for and opens the link with it. The file must already be
// open: its size becomes both the length announced and the number of bytes UploadSend reads later.
// On -1 the file stays open for UploadFile to close.
int CInquestUploadSession::OpenUploadLink(uint8_t room, const void* input, uint32_t inputSize, void* output,
                                          uint32_t outputSize)
{
    XRT_FINFO_T info;
    // The length travels as 32 bits, so a larger file is refused rather than cut.
    if (XRT_FileStat(m_file, &info) != 0 || info.ullSize > 0xFFFFFFFFu) {
        SetLastErrorNumber(FLK_ERR_OPEN_FILE);
        return -1;
    }
    m_fileLength = static_cast<uint32_t>(info.ullSize);
    if (m_fileLength == 0) {
        SetLastErrorNumber(FLK_ERR_FILE_FORMAT);
        return -1;
    }
    uint8_t head[kUploadHeadSize];
    BuildUploadHead(m_name, m_fileLength, head);
    std::vector<uint8_t> body;
    switch (m_command) {
    case kInquestUploadCommand:
    case kUploadPlainCommand:
        body.assign(head, head + sizeof head);
        break;
    case kInquestUploadRoomCommand:
        body.assign(kRoomBodySize, 0);
        body[0] = room;
        std::memcpy(body.data() + kRoomHeadAt, head, sizeof head);
        break;
    case kUploadCondCommand: {
        if (input == nullptr || inputSize != kCondRecordSize) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        body.assign(kCondRecordSize + kUploadHeadSize, 0);
        FLK_CFG_6139 record;
        std::memcpy(&record, input, sizeof record);
        if (ConvertCfg6139(body.data(), &record, 0) != 0) {
            return -1;
        }
        std::memcpy(body.data() + kCondRecordSize, head, sizeof head);
        break;
    }
    // This body ends with the bare length instead of the head, 220 + 4 = 224 bytes, so m_name is
    // not sent.
    case kUploadLongCfgCommand: {
        // The converter reads the whole 220-byte record, so a shorter input is refused.
        if (input == nullptr || inputSize < kCfg0x116146Size) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        body.assign(kCfg0x116146Size + 4, 0);
        if (ConvertCfg0x116146(body.data(), static_cast<const uint8_t*>(input), 0, kLongCfgRecordVersion) != 0) {
            return -1;
        }
        wire::PutBe32(body.data() + kCfg0x116146Size, m_fileLength);
        break;
    }
    default:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] upload command %#x not supported", m_index, m_command);
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return -1;
    }
    DEVICE_JOB_LINK job = DeviceJob(m_user, m_index, m_command, body.data(), static_cast<uint32_t>(body.size()),
                                    &CInquestUploadSession::UploadRecvCallBack, this);
    job.openError = 7;
    if (output != nullptr && outputSize > 0) {
        job.replyBody = output;
        job.replyRoom = outputSize;
    }
    if (OpenDeviceJobLink(job, &m_link) != 0) {
        return -1;
    }
    m_ticks = 0;
    SuspendRecvInConnection(m_link.load(), 1);
    return 0;
}

uint32_t CInquestUploadSession::UploadSendThread(void* self)
{
    static_cast<CInquestUploadSession*>(self)->UploadSend();
    return 0;
}

// True means the whole block went out, which a send result of 0 says at once; false means the link
// stalled or a stop was asked for. After a partial send the next try starts at p + done, so the
// device sees one unbroken block.
bool CInquestUploadSession::SendBlock(const uint8_t* p, uint32_t n)
{
    uint32_t done = 0;
    int idle = 0;
    while (done < n) {
        SEND_BUF send{const_cast<uint8_t*>(p + done), n - done, 0};
        if (SendContentWithoutRecvInConnection(m_link.load(), &send, kBlockSendTimeoutMs) == 0) {
            return true;
        }
        done += send.dwSent;
        idle = send.dwSent == 0 ? idle + 1 : 0;
        if (idle >= kIdleSendsMax) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] CInquestUploadSession::UploadSend %d", m_index, -1);
            return false;
        }
        // Taking the semaphore uses up the post, so it is put back for the next wait on it.
        if (XRT_SemTimedWait(&m_stopSem, kPartialLookMs) == 0) {
            XRT_SemPost(&m_stopSem);
            return false;
        }
    }
    return true;
}

// A block is a 4-byte big-endian count followed by that many file bytes. With the 0x9000 block the
// payload is at most 36860, so a 40000-byte file goes out as 36860 and 3140 bytes; progress reads
// 0 after the first and 100 after the second. The thread leaves m_state alone: the outcome is for
// OnMessage to settle.
void CInquestUploadSession::UploadSend()
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Upload send thread start!");
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Upload file length: %d", static_cast<int>(m_fileLength));
    const bool longMode = DeviceJobReceiveTimeout(1, 0) != 0;
    const uint32_t block = longMode ? kUploadBlockLong : kUploadBlock;
    const uint32_t pacingMs = longMode ? kPacingLongMs : kPacingMs;
    std::vector<uint8_t> buffer(block);
    uint32_t remaining = m_fileLength;
    bool last = false;
    while (XRT_SemTimedWait(&m_stopSem, 0) != 0) {
        if (last) {
            // All bytes are out; the thread now sleeps until OnMessage has a final answer or Stop
            // posts.
            XRT_SemWait(&m_stopSem);
            break;
        }
        std::fill(buffer.begin(), buffer.end(), 0);
        const uint32_t chunk = std::min(remaining, block - 4);
        wire::PutBe32(buffer.data(), chunk);
        uint32_t got = 0;
        bool readFailed = false;
        while (got < chunk) {
            uint32_t n = 0;
            if (XRT_ReadFile(m_file, buffer.data() + 4 + got, chunk - got, &n) != 0 || n == 0) {
                readFailed = true;
                break;
            }
            got += n;
        }
        if (readFailed) {
            // A file that shrank: the device is told no more than it got.
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] upload file read failed", m_index);
            break;
        }
        if (!SendBlock(buffer.data(), chunk + 4)) {
            break;
        }
        // The last block goes straight to 100: the device may already have said it is done.
        m_progress.exchange(remaining == chunk ? 100 : UploadBlockProgress(remaining, m_fileLength));
        remaining -= chunk;
        if (remaining == 0) {
            last = true;
        } else if (m_command != kUploadLongCfgCommand) {
            // A device that asks for the next block posts this semaphore and ends the pause early;
            // a request that came before the wait stays counted and lets it return at once.
            XRT_SemTimedWait(&m_pacingSem, static_cast<int32_t>(pacingMs));
        }
    }
    XRT_SemPost(&m_stopSem);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Upload send thread exit!");
}

// The thread is joined before the file and the link are closed, because it uses both until it
// returns. A repeated call finds the thread, the file and the session flag already reset.
int CInquestUploadSession::Stop()
{
    const int32_t link = m_link.load();
    if (link >= 0) {
        StopLinkInConnection(link);
    }
    if (m_thread != nullptr) {
        XRT_SemPost(&m_stopSem);
        XRT_Thread_Wait(m_thread);
        m_thread = nullptr;
    }
    CloseFile();
    CloseDeviceJobLink(&m_link, m_index);
    if (m_moduleLinkAdded) {
        GetUserCtrl()->DecModuleSession(ModuleParams::InquestUpload.id, m_user);
        m_moduleLinkAdded = false;
    }
    return 0;
}

int32_t CInquestUploadSession::UploadRecvCallBack(void* self, void* data, uint32_t length, uint32_t code)
{
    return static_cast<CInquestUploadSession*>(self)->OnMessage(static_cast<const uint8_t*>(data), length, code);
}

// Returns 0 while the upload goes on and -1 once it is over. Code 0 carries a device message, 10
// is a receive that timed out, and other codes are link errors. m_ended keeps the first final
// result: later calls return before they touch the state.
int32_t CInquestUploadSession::OnMessage(const uint8_t* m, uint32_t length, uint32_t code)
{
    if (m_ended.load() != 0) {
        return -1;
    }
    if (code == 0) {
        m_ticks = 0;
        const uint32_t status = DeviceJobWord(m, length, 4);
        if (status == kStatusNext) {
            XRT_SemPost(&m_pacingSem);
            m_state.exchange(INQUEST_UPLOAD_RUNNING);
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Uploading...", m_index);
            return 0;
        }
        if (status == kStatusWaiting) {
            m_state.exchange(INQUEST_UPLOAD_WAITING);
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Waiting...", m_index);
            return 0;
        }
        if (status == kStatusDone) {
            // The device has every byte, whether or not the send thread has counted the last block yet.
            m_progress.exchange(100);
            m_state.exchange(INQUEST_UPLOAD_FINISHED);
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upload finished!", m_index);
        } else if (status >= kStatusDeviceErrorFirst && status <= kStatusDeviceErrorLast) {
            // 501 becomes 6 and 505 becomes 10, which keeps the device errors clear of states 1 to
            // 5.
            m_state.exchange(static_cast<int32_t>(status - 495));
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upload Inquest Error!", m_index);
        } else {
            m_state.exchange(INQUEST_UPLOAD_FAILED);
            if (status == kStatusFailed) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upload failed!", m_index);
            }
        }
        // The state is stored before m_ended, and the post below frees a sender that is waiting
        // after its last block.
        m_ended = 1;
        EnableCallBackInConnection(m_link.load(), 0);
        XRT_SemPost(&m_stopSem);
        return -1;
    }
    if (code == 10) {
        // fetch_add gives the old count, so the + 1 makes it this tick's own number: with a limit
        // of 6, five silent receives pass and the sixth ends the upload. A message resets the
        // count, so only unbroken silence adds up.
        if (m_ticks.fetch_add(1) + 1 < m_tickLimit) {
            return 0;
        }
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upload timeout!", m_index);
    } else {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upload recv error[%d]!", m_index, static_cast<int>(code));
    }
    m_ended = 1;
    m_state.exchange(INQUEST_UPLOAD_NETWORK);
    XRT_SemPost(&m_stopSem);
    return -1;
}
