/*
 * Fetches one object from a device into a local file. DownloadStart builds the request, opens the
 * file, opens the link and then lets messages flow; from there RecvDataCallBack drives the
 * session, and ProcessMessage writes data or ends the download. State, total and written count are
 * atomics, because readers poll them while the callback updates them, and the file handle is
 * guarded by m_fileLock. After a download ends by itself, Stop is still needed to close the link
 * and give back the user's session count.
 */
#include "module/download/DownloadSession.h"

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

const uint32_t kDownloadLoginWord = 0x4013049;
const uint32_t kDownloadReplyRoom = 512;
const uint32_t kMsgData = 20;
const uint32_t kMsgFinished = 21;
const uint32_t kMsgFailed = 22;

} // namespace

// With total 200, written 50 gives 25 and written 300 gives 150, cut to 100. The product is
// 64-bit, since written * 100 would overflow 32 bits beyond about 42 MB.
uint32_t DownloadPercent(uint32_t total, uint64_t written)
{
    if (total == 0) {
        return 0;
    }
    const uint64_t percent = written * 100 / total;
    return percent > 100 ? 100u : static_cast<uint32_t>(percent);
}

CDownloadSession::~CDownloadSession()
{
    CloseLink();
    CloseFile();
}

// Each step undoes the earlier ones on failure. The order matters: condition, file, link,
// truncation, time-outs, state, and only last the release of incoming messages.
int CDownloadSession::DownloadStart(int32_t index, int32_t user, uint32_t type, const void* condition,
                                    uint32_t conditionLength, const char* path)
{
    m_index = index;
    m_user = user;
    m_type = type;
    // A null path becomes an empty one, and a path longer than 259 characters is cut to fit.
    std::snprintf(m_path, sizeof m_path, "%s", path != nullptr ? path : "");
    m_command = DownloadCommand(type);
    // The condition is checked before anything is made: a bad one leaves no
    // file and no link behind.
    uint8_t body[kDownloadBodyRoom];
    const int bodyLength = BuildDownloadRequest(type, condition, conditionLength, body);
    if (bodyLength < 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] download condition refused, type[%u] len[%u]", m_index,
                    type, conditionLength);
        return -1;
    }
    // Opened without truncation: an existing file is cut only once the
    // device accepted the request, and deleted on failure only when this
    // start created it.
    m_file = XRT_OpenFile(m_path, XRT_FILE_WRITE | XRT_FILE_CREATE | XRT_FILE_EXCL, 0);
    m_fileCreated = m_file != XRT_INVALID_FILE;
    // Only an existing file earns the second try; other failures, such as a missing directory, go
    // straight to the error.
    if (m_file == XRT_INVALID_FILE && errno == EEXIST) {
        m_file = XRT_OpenFile(m_path, XRT_FILE_WRITE, 0);
    }
    if (m_file == XRT_INVALID_FILE) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] download open file failed[syserr: %d]", m_index, errno);
        SetLastErrorNumber(FLK_ERR_OPEN_FILE);
        return -1;
    }
    if (LinkToDvr(body, static_cast<uint32_t>(bodyLength)) != 0) {
        // Saved first, because closing and deleting may change the last error that the caller
        // should see.
        const uint32_t error = GetLastErrorNumber();
        CloseFile();
        if (m_fileCreated) {
            XRT_DeleteFile(m_path);
        }
        SetLastErrorNumber(error);
        return -1;
    }
    if (XRT_FileTruncate(m_file, 0) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] download truncate file failed[syserr: %d]", m_index, errno);
        CloseLink();
        CloseFile();
        SetLastErrorNumber(FLK_ERR_OPEN_FILE);
        return -1;
    }
    uint32_t environment = 0;
    GetGlobalCtrl()->GetNetworkEnvironment(&environment);
    const uint32_t perReceive = environment != 0 ? 15000 : 5000;
    SetRecvTimeoutInConnection(m_link, perReceive);
    // Turns the total wait into a count of receive time-outs, rounded down: a wait of 30000 allows
    // 6 at 5000 each, or 2 at 15000.
    m_timeoutLimit = GetGlobalCtrl()->GetNetworkWaitTime() / perReceive;
    GetUserCtrl()->IncModuleSession(ModuleParams::Download.id, m_user);
    // Remembers the increment so that Stop takes it back exactly once, and not at all for a start
    // that failed earlier.
    m_moduleLinkAdded = true;
    uint32_t expected = DOWNLOAD_NOT_STARTED;
    // Moves to running only from not started; a state that is already something else is kept.
    m_state.compare_exchange_strong(expected, DOWNLOAD_RUNNING);
    // The link delivers only from here, so that the time-out limit and the
    // state are in place before the first message.
    SuspendRecvInConnection(m_link, 1);
    return 0;
}

int CDownloadSession::LinkToDvr(const uint8_t* body, uint32_t bodyLength)
{
    uint8_t reply[kDownloadReplyRoom] = {};
    DEVICE_JOB_LINK job =
        DeviceJob(m_user, m_index, m_command, body, bodyLength, &CDownloadSession::RecvDataCallBack, this);
    job.openError = 7;
    job.openFailLog = "download open link failed";
    job.replyBody = reply;
    job.replyRoom = sizeof reply;
    // A reply without a body announces nothing: the buffer is zeroed for each try.
    job.clearReply = 1;
    job.closeLink = [this] { CloseLink(); };
    if (OpenDeviceJobLink(job, &m_link) != 0) {
        return -1;
    }
    // The first four reply bytes, big-endian, are the announced length. An empty reply leaves 0
    // here, and progress then stays at 0.
    m_total = wire::GetBe32(reply);
    m_written = 0;
    m_timeouts = 0;
    return 0;
}

void CDownloadSession::CloseLink() { CloseDeviceJobLink(&m_link, m_index, "upload link"); }

// May be called repeatedly and from different threads: the lock and the invalid mark make sure
// that the handle is closed once and that a late data message finds no file to write to.
void CDownloadSession::CloseFile()
{
    std::lock_guard<std::mutex> g(m_fileLock);
    if (m_file != XRT_INVALID_FILE) {
        XRT_CloseFile(m_file);
        m_file = XRT_INVALID_FILE;
    }
}

// Ends the download from inside the callback: it closes the file and switches the callback off,
// but leaves the link for Stop. Call it without m_fileLock held, since CloseFile takes that lock
// and it is not recursive.
int CDownloadSession::End()
{
    CloseFile();
    const int32_t link = m_link.load();
    if (link >= 0) {
        EnableCallBackInConnection(link, 0);
    }
    return -1;
}

// A message is a length word, a big-endian type word at offset 4, and the content from offset 8.
// Returns 0 to go on, or End's -1 once the download is over.
int CDownloadSession::ProcessMessage(const uint8_t* message, uint32_t length)
{
    // Shorter than its length and type words: a message of no known kind.
    const uint32_t type = length >= 8 ? wire::GetBe32(message + 4) : 0;
    switch (type) {
    case kMsgData: {
        // Cannot wrap: a message shorter than 8 bytes was given type 0 and never reaches this
        // case.
        const uint32_t n = length - 8;
        bool ok = false;
        {
            // The inner block releases the lock before End, which would otherwise lock it a second
            // time.
            std::lock_guard<std::mutex> g(m_fileLock);
            uint32_t written = 0;
            ok = m_file != XRT_INVALID_FILE && XRT_WriteFile(m_file, message + 8, n, &written) == 0 && written == n;
        }
        if (!ok) {
            SetLastErrorNumber(FLK_ERR_WRITE_FILE);
            m_state.exchange(DOWNLOAD_FAILED);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Write file failed! [syserr:%d]", m_index, errno);
            return End();
        }
        m_state.exchange(DOWNLOAD_RUNNING);
        // fetch_add returns the count before the addition, so n is added again to get the new one.
        const uint64_t done = m_written.fetch_add(n) + n;
        const uint32_t total = m_total.load();
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Downloading...[%d]", m_index,
                    done < total ? static_cast<int>(total - done) : 0);
        return 0;
    }
    case kMsgFinished:
        m_state.exchange(DOWNLOAD_FINISHED);
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Download finished!", m_index);
        return End();
    case kMsgFailed:
        m_state.exchange(DOWNLOAD_FAILED);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Download FAIED!", m_index);
        return End();
    default:
        m_state.exchange(DOWNLOAD_UNKNOWN_MESSAGE);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Download UNKOWN STATE!", m_index);
        return End();
    }
}

// The link's entry point; user is the session that LinkToDvr passed with the job. Status 0 brings
// a message, 10 is a receive time-out, and any other value ends the download as failed.
int32_t CDownloadSession::RecvDataCallBack(void* user, void* data, uint32_t length, uint32_t status)
{
    auto* s = static_cast<CDownloadSession*>(user);
    if (status == 0) {
        // Any message restarts the count, so only time-outs in a row add up to a failure.
        s->m_timeouts = 0;
        return s->ProcessMessage(static_cast<const uint8_t*>(data), length);
    }
    if (status == 10) {
        ++s->m_timeouts;
        // With a limit of 6, five time-outs in a row are passed over and the sixth fails the
        // download.
        if (s->m_timeouts < s->m_timeoutLimit) {
            return 0;
        }
        s->m_state.exchange(DOWNLOAD_FAILED);
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] DOWNLOAD timeout!", s->m_index);
        // No later message may turn the failed download back into a running one.
        return s->End();
    }
    s->m_state.exchange(DOWNLOAD_FAILED);
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Download recv error[%d]!", s->m_index,
                static_cast<int>(status));
    return s->End();
}

int CDownloadSession::GetProgress(uint32_t* percent) const
{
    if (percent == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    *percent = DownloadPercent(m_total.load(), m_written.load());
    return 0;
}

int CDownloadSession::GetState(uint32_t* state) const
{
    if (state == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    *state = m_state.load();
    return 0;
}

// Stops the link before closing the file and the link itself. It leaves m_state as it is, and a
// second call does not lower the session count again.
int CDownloadSession::Stop()
{
    const int32_t link = m_link.load();
    if (link >= 0) {
        StopLinkInConnection(link);
    }
    CloseFile();
    CloseLink();
    if (m_moduleLinkAdded) {
        GetUserCtrl()->DecModuleSession(ModuleParams::Download.id, m_user);
        m_moduleLinkAdded = false;
    }
    return 0;
}
