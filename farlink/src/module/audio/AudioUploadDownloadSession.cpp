/*
 * Runs one audio transfer per session: a start method checks its source or target, opens the
 * device link and marks the state running, and the link's receive callback then drives the rest.
 * In an upload the callback posts m_sendSem for each chunk the device asks for, and a send thread
 * answers each post with one chunk. In a download the callback itself writes or hands on the
 * payload. The callback, the send thread and the getters share the atomics for state, remaining
 * bytes and end mark. After a successful start, Stop has to run before destruction, because it is
 * what joins the send thread.
 */
#include "module/audio/AudioUploadDownloadSession.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"

namespace {

const uint32_t kSendThreadStack = 0x40000;
const uint32_t kChunkSendTimeoutMs = 5000;
const int32_t kPermissionStepMs = 35;
const uint32_t kUploadChunkWanted = 3;
const uint32_t kUploadFailed = 4;
const uint32_t kTransferFinished = 5;
const uint32_t kDownloadData = 20;
const uint32_t kPacketHead = 8;
const uint32_t kDownloadReplyRoom = 32;
const uint32_t kDownloadTotalAt = 28;

// A width other than 8 or 16 bits, 24 for example, gives 0 and not an error.
uint8_t SampleWidthCode(uint16_t bitsPerSample)
{
    return bitsPerSample == 8 ? 1 : bitsPerSample == 16 ? 2 : 0;
}

} // namespace

// The WAVE head stores its numbers low byte first and the request carries them high byte first, so
// each is assembled from bytes and written again. A rate of 44100 stands in the head as 44 AC 00
// 00 and leaves as 00 00 AC 44. Bytes 12 to 31 stay zero from the clearing. The total counts the
// whole image, head included.
void BuildAudioUploadRequest(uint32_t audioIndex, uint8_t type, const uint8_t* waveHead44, uint32_t total,
                             uint8_t* out36)
{
    std::memset(out36, 0, kAudioUploadRequestSize);
    const uint16_t channels = static_cast<uint16_t>(waveHead44[22] | (waveHead44[23] << 8));
    const uint32_t rate = static_cast<uint32_t>(waveHead44[24]) | (static_cast<uint32_t>(waveHead44[25]) << 8) |
                          (static_cast<uint32_t>(waveHead44[26]) << 16) | (static_cast<uint32_t>(waveHead44[27]) << 24);
    const uint16_t bits = static_cast<uint16_t>(waveHead44[34] | (waveHead44[35] << 8));
    wire::PutBe32(out36, audioIndex);
    out36[4] = type;
    out36[5] = SampleWidthCode(bits);
    wire::PutBe16(out36 + 6, channels);
    wire::PutBe32(out36 + 8, rate);
    wire::PutBe32(out36 + 32, total);
}

CAudioUploadDownloadSession::~CAudioUploadDownloadSession()
{
    CloseDeviceJobLink(&m_link, m_index);
    CloseFile();
    Fini();
}

// Both semaphores start at zero, so the send thread can neither send nor leave until something
// posts. If the second creation fails, the first semaphore stays in its member for Fini to
// destroy.
int CAudioUploadDownloadSession::InitSession(int32_t index)
{
    m_index = index;
    if (XRT_SemCreate(&m_exitSem, 0) != 0 || XRT_SemCreate(&m_sendSem, 0) != 0) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

// Clearing each handle turns a repeated call into a no-op, which matters because the destructor
// calls this as well.
int CAudioUploadDownloadSession::Fini()
{
    for (XRT_SEM_T* sem : {&m_exitSem, &m_sendSem}) {
        if (*sem != nullptr) {
            XRT_SemDestroy(sem);
            *sem = nullptr;
        }
    }
    return 0;
}

void CAudioUploadDownloadSession::CloseFile()
{
    if (m_file != XRT_INVALID_FILE) {
        XRT_CloseFile(m_file);
        m_file = XRT_INVALID_FILE;
    }
}

// Leaves m_link alone, so a caller that already has the link open must close it as well.
void CAudioUploadDownloadSession::FailStart()
{
    CloseFile();
    m_state.exchange(AUDIO_FAILED);
}

// The size has to fit 32 bits because both m_total and the request's length field are that wide.
// The tests stop at the first failure, so the file is examined only if it opened and its size is
// read only if that examination worked. A path longer than 259 characters is cut to fit m_path.
int CAudioUploadDownloadSession::OpenUploadFile(const char* path)
{
    std::snprintf(m_path, sizeof m_path, "%s", path);
    m_file = XRT_OpenFile(m_path, XRT_FILE_READ, 0);
    XRT_FINFO_T info;
    if (m_file == XRT_INVALID_FILE || XRT_FileStat(m_file, &info) != 0 || info.ullSize > 0xFFFFFFFFu) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] open upload file failed", m_index);
        FailStart();
        SetLastErrorNumber(FLK_ERR_OPEN_FILE);
        return -1;
    }
    m_total = static_cast<uint32_t>(info.ullSize);
    m_remaining = m_total.load();
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Upload file length: %d", m_index,
                static_cast<int>(m_total.load()));
    return 0;
}

int CAudioUploadDownloadSession::StartUploadAudio(int32_t user, uint32_t audioIndex, uint32_t type, const char* path)
{
    m_user = user;
    m_audioIndex = audioIndex;
    m_type = static_cast<uint8_t>(type);
    m_command = kAudioUploadCommand;
    m_kind = 1;
    if (path == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (OpenUploadFile(path) != 0) {
        return -1;
    }
    return StartUpload();
}

int CAudioUploadDownloadSession::StartUploadFile(int32_t user, const FLK_AUDIO_UPLOAD_PARAM* record)
{
    m_user = user;
    if (record == nullptr || record->byOne != 1) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    m_audioIndex = record->byAudioIndex;
    m_type = record->byType;
    m_kind = record->bySource;
    m_command = kAudioUploadCommand;
    if (m_kind == 1) {
        // The record's path field may fill all 260 bytes without a terminator, so it is copied and
        // its last byte forced to zero before it is used as a string.
        char path[260];
        std::memcpy(path, record->szFilePath, sizeof path);
        path[sizeof path - 1] = 0;
        if (OpenUploadFile(path) != 0) {
            return -1;
        }
    } else if (m_kind == 2) {
        // The request's fields come from the image's WAVE head, so an image must hold one.
        if (record->pMemory == nullptr || record->dwMemoryLength < kWaveHeadSize) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        // Only the pointer is kept. The send thread reads the image through m_cursor, so the
        // caller must leave the memory valid and unchanged until the transfer has been stopped.
        m_memory = static_cast<const uint8_t*>(record->pMemory);
        m_cursor = m_memory;
        m_total = record->dwMemoryLength;
        m_remaining = record->dwMemoryLength;
    } else {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return StartUpload();
}

int CAudioUploadDownloadSession::StartUpload()
{
    uint8_t head[kWaveHeadSize] = {};
    // The head is only peeked at. It is also the first 44 bytes of the data counted in m_total, so
    // the file is rewound for the send thread to send it again as content.
    if (m_kind == 1) {
        uint32_t got = 0;
        int64_t pos = 0;
        // A file shorter than the head leaves the missing fields zero.
        if (XRT_ReadFile(m_file, head, sizeof head, &got) != 0 || XRT_FileSeek(m_file, 0, SEEK_SET, &pos) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Read file failed! [syserr:%d]", m_index, errno);
            FailStart();
            SetLastErrorNumber(FLK_ERR_OPEN_FILE);
            return -1;
        }
    } else {
        std::memcpy(head, m_memory, sizeof head);
    }
    uint8_t request[kAudioUploadRequestSize];
    BuildAudioUploadRequest(m_audioIndex, m_type, head, m_total.load(), request);
    DEVICE_JOB_LINK job = DeviceJob(m_user, m_index, m_command, request, sizeof request,
                                    &CAudioUploadDownloadSession::AudioUploadRecvCallBack, this);
    job.openError = 7;
    if (OpenDeviceJobLink(job, &m_link) != 0) {
        FailStart();
        return -1;
    }
    // The limit is derived from the same wait that is set on the link, since the time-outs are
    // counted and not measured. Changing one without the other would change how long a silent
    // device is borne.
    const uint32_t perReceive = DeviceJobReceiveTimeout(15000, 5000);
    SetRecvTimeoutInConnection(m_link.load(), perReceive);
    m_tickLimit = DeviceJobTimeoutLimit(perReceive);
    m_ticks = 0;
    m_state.exchange(AUDIO_RUNNING);
    m_thread = XRT_Thread_Create(&CAudioUploadDownloadSession::AudioUploadSendThread, this, kSendThreadStack, 0);
    if (m_thread == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] UploadAudio create UploadThread failed[syserr: %d]", m_index,
                    errno);
        // The link is closed here because FailStart does not do it. The user's session count has
        // not been raised yet, so there is nothing to undo there.
        CloseDeviceJobLink(&m_link, m_index);
        FailStart();
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    // The flag pairs this increment with the decrement in Stop, so a start that failed earlier is
    // never subtracted from the user's count.
    GetUserCtrl()->IncModuleSession(ModuleParams::AudioUploadDownload.id, m_user);
    m_moduleLinkAdded = true;
    SuspendRecvInConnection(m_link.load(), 1);
    return 0;
}

uint32_t CAudioUploadDownloadSession::AudioUploadSendThread(void* self)
{
    static_cast<CAudioUploadDownloadSession*>(self)->RunUpload();
    return 0;
}

// Each round prepares a chunk, waits for one permission and sends. A file of 2500 bytes goes out
// as 1024, 1024 and 452 bytes, with prefixes of 1028, 1028 and 456.
void CAudioUploadDownloadSession::RunUpload()
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Upload send thread start!", m_index);
    // The four extra bytes hold the length prefix, so prefix and data leave in one send.
    uint8_t chunk[kAudioChunk + 4];
    bool exit = false;
    while (!exit && m_remaining.load() > 0) {
        // A zero wait only polls. The token it takes is put back, which makes m_exitSem act as a
        // latch: once posted, every later check still sees it.
        if (XRT_SemTimedWait(&m_exitSem, 0) == 0) {
            XRT_SemPost(&m_exitSem);
            exit = true;
            break;
        }
        const uint32_t n = std::min(m_remaining.load(), kAudioChunk);
        if (m_kind == 1) {
            uint32_t got = 0;
            // A short read counts as a failure, because n comes from the size taken at opening,
            // and sending fewer bytes would contradict the total already announced.
            if (XRT_ReadFile(m_file, chunk + 4, n, &got) != 0 || got != n) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Read file failed! [syserr:%d]", m_index, errno);
                SetLastErrorNumber(FLK_ERR_OPEN_FILE);
                break;
            }
        } else {
            std::memcpy(chunk + 4, m_cursor, n);
            m_cursor += n;
        }
        // The prefix counts its own four bytes as well as the data.
        wire::PutBe32(chunk, n + 4);
        // One post of m_sendSem allows one chunk, and requests that arrive during a send stay
        // counted in the semaphore. The wait is cut into 35 ms steps so that an exit signal is
        // noticed even if the device never asks again.
        while (XRT_SemTimedWait(&m_sendSem, kPermissionStepMs) != 0) {
            if (XRT_SemTimedWait(&m_exitSem, 0) == 0) {
                XRT_SemPost(&m_exitSem);
                exit = true;
                break;
            }
        }
        if (exit) {
            break;
        }
        SEND_BUF send{chunk, n + 4, 0};
        if (SendContentWithoutRecvInConnection(m_link.load(), &send, kChunkSendTimeoutMs) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Send data error[syserr: %d]!", m_index, errno);
            break;
        }
        // Subtracted only after the send succeeded, so progress does not include a chunk that
        // failed.
        m_remaining.fetch_sub(n);
    }
    // Having sent everything or hit an error, the thread stays parked until the device's closing
    // message, a link failure or Stop posts the exit semaphore. An exit already seen skips the
    // wait.
    if (!exit) {
        XRT_SemWait(&m_exitSem);
        XRT_SemPost(&m_exitSem);
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Upload send thread exit!", m_index);
}

int CAudioUploadDownloadSession::OpenDownloadFile(const char* path)
{
    std::snprintf(m_path, sizeof m_path, "%s", path);
    // Must be tested before the open, which creates the file and would make every file look old.
    // StartDownload uses the answer to decide whether a refused download may delete the file.
    m_fileCreated = XRT_Access(m_path, 0) != 0;
    m_file = XRT_OpenFile(m_path, XRT_FILE_WRITE | XRT_FILE_CREATE, 0);
    if (m_file == XRT_INVALID_FILE) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] open download file failed", m_index);
        m_state.exchange(AUDIO_FAILED);
        SetLastErrorNumber(FLK_ERR_OPEN_FILE);
        return -1;
    }
    return 0;
}

int CAudioUploadDownloadSession::StartDownloadAudio(int32_t user, uint32_t audioIndex, const char* path)
{
    m_user = user;
    m_audioIndex = audioIndex;
    m_command = kAudioDownloadCommand;
    m_kind = 1;
    if (path == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (OpenDownloadFile(path) != 0) {
        return -1;
    }
    return StartDownload();
}

int CAudioUploadDownloadSession::StartDownloadFile(int32_t user, const FLK_AUDIO_DOWNLOAD_PARAM* record)
{
    m_user = user;
    if (record == nullptr || record->byOne != 1) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    m_dataUser = record->pUserData;
    m_audioIndex = record->byAudioIndex;
    m_command = kAudioDownloadCommand;
    m_kind = record->byTarget;
    if (m_kind == 1) {
        char path[260];
        std::memcpy(path, record->szFilePath, sizeof path);
        path[sizeof path - 1] = 0;
        if (OpenDownloadFile(path) != 0) {
            return -1;
        }
    } else if (m_kind == 2) {
        // A null callback is accepted: OnDownload then only counts the payload towards progress.
        m_dataCallBack = record->fnDataCallBack;
    } else {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return StartDownload();
}

int CAudioUploadDownloadSession::StartDownload()
{
    uint8_t body[4];
    wire::PutBe32(body, m_audioIndex);
    // The total is read from the last four bytes of this buffer, 28 to 31. Zeroing it first means
    // that bytes the reply does not fill yield a total of 0 and not stack garbage, and GetProgress
    // then stays at 0.
    uint8_t reply[kDownloadReplyRoom] = {};
    DEVICE_JOB_LINK job = DeviceJob(m_user, m_index, m_command, body, sizeof body,
                                    &CAudioUploadDownloadSession::AudioDownloadRecvCallBack, this);
    job.openError = 7;
    job.replyBody = reply;
    job.replyRoom = sizeof reply;
    if (OpenDeviceJobLink(job, &m_link) != 0) {
        // The error is read before the clean-up and put back after it, so the caller learns why
        // the link failed to open whatever the file calls did to the number in between.
        const uint32_t error = GetLastErrorNumber();
        CloseFile();
        // A file this start made is not left behind; an older one is kept.
        if (m_kind == 1 && m_fileCreated) {
            XRT_DeleteFile(m_path);
        }
        m_state.exchange(AUDIO_FAILED);
        SetLastErrorNumber(error);
        return -1;
    }
    // The older file's tail would outlive the new content.
    if (m_file != XRT_INVALID_FILE) {
        XRT_FileTruncate(m_file, 0);
    }
    m_total = wire::GetBe32(reply + kDownloadTotalAt);
    m_remaining = m_total.load();
    const uint32_t perReceive = DeviceJobReceiveTimeout(15000, 5000);
    SetRecvTimeoutInConnection(m_link.load(), perReceive);
    m_tickLimit = DeviceJobTimeoutLimit(perReceive);
    m_ticks = 0;
    GetUserCtrl()->IncModuleSession(ModuleParams::AudioUploadDownload.id, m_user);
    m_moduleLinkAdded = true;
    m_state.exchange(AUDIO_RUNNING);
    SuspendRecvInConnection(m_link.load(), 1);
    return 0;
}

// The order matters. The link is stopped first, the send thread is then signalled and joined, and
// only afterwards are the file and the link closed, because that thread reads m_file and sends on
// m_link. The cleared thread handle and flag keep a second call from joining or decrementing
// twice.
int CAudioUploadDownloadSession::Stop()
{
    const int32_t link = m_link.load();
    if (link >= 0) {
        StopLinkInConnection(link);
    }
    if (m_thread != nullptr) {
        XRT_SemPost(&m_exitSem);
        XRT_Thread_Wait(m_thread);
        m_thread = nullptr;
    }
    CloseFile();
    CloseDeviceJobLink(&m_link, m_index);
    if (m_moduleLinkAdded) {
        GetUserCtrl()->DecModuleSession(ModuleParams::AudioUploadDownload.id, m_user);
        m_moduleLinkAdded = false;
    }
    return 0;
}

// The share already moved, rounded down, so 100 appears only when nothing remains. With a total of
// 2500 and 452 remaining, 2048 * 100 / 2500 gives 81. The product is taken in 64 bits because 32
// would overflow beyond about 42.9 million bytes. Remaining is capped at the total since the two
// atomics are read separately and the difference must not wrap.
int32_t CAudioUploadDownloadSession::GetProgress() const
{
    const uint32_t total = m_total.load();
    if (total == 0) {
        return 0;
    }
    const uint32_t remaining = std::min(m_remaining.load(), total);
    return static_cast<int32_t>(static_cast<uint64_t>(total - remaining) * 100 / total);
}

// fetch_add returns the old count, so one is added to include the present time-out. With a limit
// of 6, five are borne and the sixth returns true. Each received message sets the count back to
// zero, so only time-outs in a row add up.
bool CAudioUploadDownloadSession::CountTimeout()
{
    return m_ticks.fetch_add(1) + 1 >= m_tickLimit;
}

int32_t CAudioUploadDownloadSession::AudioUploadRecvCallBack(void* self, void* data, uint32_t length, uint32_t code)
{
    return static_cast<CAudioUploadDownloadSession*>(self)->OnUpload(static_cast<const uint8_t*>(data), length, code);
}

int32_t CAudioUploadDownloadSession::OnUpload(const uint8_t* m, uint32_t length, uint32_t code)
{
    // Once the transfer has ended, late events are turned away here, so they cannot overwrite the
    // final state.
    if (m_ended.load() != 0) {
        return -1;
    }
    if (code == 0) {
        m_ticks = 0;
        const uint32_t type = DeviceJobWord(m, length, 4);
        if (type == kUploadChunkWanted) {
            // One post per request keeps the send thread in step with the device; a second post
            // here would let a chunk out unasked.
            XRT_SemPost(&m_sendSem);
            m_state.exchange(AUDIO_RUNNING);
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Uploading...", m_index);
            return 0;
        }
        if (type == kUploadFailed) {
            m_state.exchange(AUDIO_FAILED);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upload failed!", m_index);
        } else if (type == kTransferFinished) {
            m_state.exchange(AUDIO_FINISHED);
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Upload finished!", m_index);
        } else {
            // The job ends here without its end: a state of 2 would never change.
            m_state.exchange(AUDIO_FAILED);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upload ended by type %u", m_index, type);
        }
        return EndByMessage();
    }
    return EndByLinkEvent(code, "Upload");
}

// The callers store the final state first. The post releases an upload's send thread from
// whichever wait it is in; a download has no such thread and the post goes unused.
int32_t CAudioUploadDownloadSession::EndByMessage()
{
    m_ended = 1;
    EnableCallBackInConnection(m_link.load(), 0);
    XRT_SemPost(&m_exitSem);
    return 0;
}

int32_t CAudioUploadDownloadSession::EndByLinkEvent(uint32_t code, const char* what)
{
    if (code == 10) {
        if (!CountTimeout()) {
            return 0;
        }
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] %s timeout!", m_index, what);
    } else {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] %s recv error[%d]!", m_index, what, static_cast<int>(code));
    }
    // A link failure and a run of time-outs end alike: the state becomes failed and the send
    // thread is released. The last error number is not set here.
    m_ended = 1;
    m_state.exchange(AUDIO_FAILED);
    XRT_SemPost(&m_exitSem);
    return -1;
}

int32_t CAudioUploadDownloadSession::AudioDownloadRecvCallBack(void* self, void* data, uint32_t length, uint32_t code)
{
    return static_cast<CAudioUploadDownloadSession*>(self)->OnDownload(static_cast<const uint8_t*>(data), length,
                                                                       code);
}

int32_t CAudioUploadDownloadSession::OnDownload(const uint8_t* m, uint32_t length, uint32_t code)
{
    if (m_ended.load() != 0) {
        return -1;
    }
    if (code == 0) {
        m_ticks = 0;
        uint32_t type = DeviceJobWord(m, length, 4);
        if (type == kDownloadData && length >= kPacketHead) {
            // A message of 1032 bytes carries 1024 of payload after its 8-byte head. The length
            // test above keeps this unsigned subtraction from wrapping.
            const uint32_t n = length - kPacketHead;
            const uint32_t count = m_packets.fetch_add(1) + 1;
            m_state.exchange(AUDIO_RUNNING);
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Downloading...[%d][%d]", m_index,
                        static_cast<int>(m_remaining.load()), static_cast<int>(count));
            bool written = true;
            if (m_file != XRT_INVALID_FILE) {
                uint32_t put = 0;
                if (XRT_WriteFile(m_file, m + kPacketHead, n, &put) != 0 || put != n) {
                    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Write file failed! [syserr:%d]", m_index,
                                errno);
                    SetLastErrorNumber(FLK_ERR_OPEN_FILE);
                    written = false;
                    // Zero is neither the data type nor the finished type, so a failed write falls
                    // through to the failure branch below and ends the transfer like a device
                    // message would.
                    type = 0;
                }
            }
            if (written) {
                // Called within the receive callback, with a pointer into the received message and
                // not a copy. The remaining count drops only after it returns.
                if (m_dataCallBack != nullptr) {
                    m_dataCallBack(m_user, 0, reinterpret_cast<char*>(const_cast<uint8_t*>(m + kPacketHead)), n,
                                   m_dataUser);
                }
                const uint32_t left = m_remaining.load();
                // Held at zero if the device sends more than it announced: with 100 left, a
                // payload of 1024 gives 0 and not a huge unsigned number.
                m_remaining = left > n ? left - n : 0;
                return 0;
            }
        } else if (type == kDownloadData) {
            return 0;  // shorter than its head: nothing to write
        }
        // Success rests on the device's closing message, not on the remaining count reaching zero.
        if (type == kTransferFinished) {
            m_state.exchange(AUDIO_FINISHED);
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Download finished!", m_index);
        } else {
            m_state.exchange(AUDIO_FAILED);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Download ended by type %u", m_index, type);
        }
        return EndByMessage();
    }
    return EndByLinkEvent(code, "Download");
}
