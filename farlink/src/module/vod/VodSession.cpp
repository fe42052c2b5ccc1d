// The wire side of a remote playback: the start and its link, the command
// thread, the stream messages, the control commands, progress and stop.
#include "module/vod/VodSession.h"

#include <cerrno>
#include <cstring>

#include "base/baseengine/DeviceJobLink.h"
#include "base/baseengine/LinkRequestLoop.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/StatusToError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/inquest/ConvertTime.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/vod/VodProgress.h"
#include "module/vod/VodRequest.h"
#include "xrt/XrtTimeScale.h"

namespace {

const uint32_t kCommandThreadStack = 256 * 1024;
// Longest wait for a control request in one pass of the command loop, and so roughly the delay
// before a posted stop is noticed.
const uint32_t kWakeMs = 5;
const uint32_t kKeepAliveMs = 5000;
const uint32_t kVodRecvTimeoutMs = 10000;
// Tries of 1 ms each, so the wait for a transcoding answer lasts about 3 seconds or somewhat
// longer.
const uint32_t kConvertWaitTries = 3000;

} // namespace

CNetVODSession::CNetVODSession()
{
    // The same idle state that SessionStop restores: a cleared request and user -1.
    std::memset(&m_request, 0, sizeof m_request);
    m_request.lUserID = -1;
}

// Frees the semaphores only. SessionStop must have run before, because a command thread that is
// still alive waits on them.
CNetVODSession::~CNetVODSession()
{
    FiniSync();
}

// Has to succeed before a start, since the command thread waits on both semaphores from its first
// pass. A repeated call does nothing.
int CNetVODSession::InitSync()
{
    if (m_syncMade) {
        return 0;
    }
    if (XRT_SemCreate(&m_stopSem, 0) != 0 || XRT_SemCreate(&m_controlSem, 0) != 0) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    m_syncMade = true;
    return 0;
}

int CNetVODSession::FiniSync()
{
    if (m_syncMade) {
        XRT_SemDestroy(&m_stopSem);
        XRT_SemDestroy(&m_controlSem);
        m_syncMade = false;
    }
    return 0;
}

// Keeps at most 100 bytes. The lock is shared with CopyHeader, so a reader never sees the bytes of
// one header with the length of another.
void CNetVODSession::SetHeader(const uint8_t* header, uint32_t length)
{
    std::lock_guard<std::mutex> g(m_headerLock);
    m_headerLen = length > kVodHeaderRoom ? kVodHeaderRoom : length;
    std::memcpy(m_header, header, m_headerLen);
}

// The caller's buffer needs room for kVodHeaderRoom bytes, as no size is passed in.
uint32_t CNetVODSession::CopyHeader(uint8_t* out) const
{
    std::lock_guard<std::mutex> g(m_headerLock);
    std::memcpy(out, m_header, m_headerLen);
    return m_headerLen;
}

// Runs in the order link, player, command thread, and undoes the earlier steps when a later one
// fails. A failed start keeps its index, so a new start on this object is refused until
// SessionStop has cleared it.
int CNetVODSession::VODStart(int32_t index, const VOD_REQUEST* request)
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[CNetVODSession::VODStart] VODStart, session_id=%d", index);
    if (request == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // An index other than -1 means that the object is in use or has not been stopped since its
    // last start.
    if (m_index.load() != -1) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    m_index = index;
    m_request = *request;
    // These two commands begin in reverse, which mirrors the percentages in PlaySetPos, DoJump and
    // ComputeVodPlayPos.
    if (m_request.dwCommand == kVodOpenReverseByName || m_request.dwCommand == kVodOpenReverseByTime) {
        m_direction = 2;
    }
    if (LinkToDvr() != 0) {
        return -1;
    }
    // Only a playback by name gets its media header with the open answer, so its player can be
    // made now. The other play types make theirs when message 19 arrives.
    if (m_request.dwType == VOD_PLAY_BY_NAME && CreatePlayer() != 0) {
        // Saved around the close so that the caller sees the player's error, whatever CloseLink
        // leaves behind.
        const uint32_t error = GetLastErrorNumber();
        CloseLink();
        SetLastErrorNumber(error);
        return -1;
    }
    m_commandThread = XRT_Thread_Create(&CNetVODSession::CommandThread, this, kCommandThreadStack, 0);
    if (m_commandThread == nullptr) {
        CloseLink();
        ClosePlayer();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod create CommandThread failed[syserr: %d]", index, errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    GetUserCtrl()->IncModuleSession(ModuleParams::VOD.id, m_request.lUserID);
    // Remembered so that SessionStop takes back the module count once, and only if it was added.
    m_moduleLinkAdded = true;
    return 0;
}

// Starts from a connection that already exists. The request supplies the header, size and info
// words that VODStart reads from the open answer, so LinkToDvr attaches the socket and sends no
// open body.
int CNetVODSession::VODStart_V40(int32_t index, const VOD_PASSIVE_REQUEST* request)
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] VODStart", index);
    if (request == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (m_index.load() != -1) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    m_index = index;
    std::memset(&m_request, 0, sizeof m_request);
    m_request.dwType = request->dwType;
    m_request.dwCommand = request->dwCommand;
    m_request.lUserID = request->lUserID;
    // The 100 target bytes overlay the union: a file name, or channel, start time, stop time and
    // the words behind them. The memset above leaves the rest of the union zero.
    std::memcpy(m_request.struTarget.byRaw, request->byTarget, sizeof request->byTarget);
    if (request->dwType == VOD_PLAY_BY_TIME) {
        // The word after the stop time is extra word B as well.
        std::memcpy(&m_request.struTarget.struTime.dwWordB, request->byTarget + 52, 4);
    }
    // SetHeader limits the length to 100, which is also the size of byHeader, so a larger
    // dwHeaderLen cannot read past the array.
    SetHeader(request->byHeader, request->dwHeaderLen);
    m_sizeLow = request->dwFileSize;
    m_infoA = request->dwInfoA;
    m_infoB = request->dwInfoB;
    m_attachedSocket = request->iSocket;
    m_attached = 1;
    if (LinkToDvr() != 0) {
        return -1;
    }
    if (m_request.dwType == VOD_PLAY_BY_NAME && CreatePlayer() != 0) {
        const uint32_t error = GetLastErrorNumber();
        CloseLink();
        SetLastErrorNumber(error);
        return -1;
    }
    m_commandThread = XRT_Thread_Create(&CNetVODSession::CommandThread, this, kCommandThreadStack, 0);
    if (m_commandThread == nullptr) {
        CloseLink();
        ClosePlayer();
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    GetUserCtrl()->IncModuleSession(ModuleParams::VOD.id, m_request.lUserID);
    m_moduleLinkAdded = true;
    return 0;
}

// Opens the connection, sends the open body and stores what the device answers. The lambda is one
// attempt, and LinkRequestLoop may run it again after a new login, so a failing attempt has to
// close its own link before it returns.
int CNetVODSession::LinkToDvr()
{
    if (m_link.load() >= 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    const int32_t user = m_request.lUserID;
    uint32_t connectMs = 0;
    uint32_t tries = 0;
    GetGlobalCtrl()->GetConnectTime(&connectMs, &tries);
    // The bounded re-login helper: a device that keeps answering 30 cannot hold the start.
    return LinkRequestLoop(
        user,
        [&](uint32_t* status) -> int {
            *status = 0;
            LINK_PARAM p;
            FillDeviceJobParam(&p, user, m_request.dwCommand);
            p.dwLinkMode = m_request.dwLinkMode;
            // The playback link carries no login word.
            p.dwLoginWord = 0;
            p.iSocket = m_attached ? m_attachedSocket : -1;
            p.byPushLink = m_attached;
            p.dwConnectTimeout = connectMs;
            int32_t link = -1;
            if (OpenCommandConnection(&p, &CNetVODSession::RecvDataCallBack, this, &link) != 0) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod OpenCommandConnection failed", m_index.load());
                return -1;
            }
            // Stored before the exchange so that CloseLink can find the link on each failure path
            // below.
            m_link = link;
            ResizeSocketBufferInConnection(link, 1, 4);
            // An attached session has its header and sizes from VODStart_V40 already, so there is
            // nothing to ask the device.
            if (m_attached) {
                return 0;
            }
            uint8_t body[kVodRequestRoom];
            const int n = BuildPlayBackRequest(m_request, body, sizeof body);
            if (n < 0) {
                CloseLink();
                return -1;
            }
            uint8_t reply[kVodReplyRoom] = {};
            RECV_BUF recv;
            if (SendDeviceJobCommand(link, m_request.dwCommand, body, static_cast<uint32_t>(n), reply, sizeof reply,
                                     status,
                                     [&] {
                                         CloseLink();
                                         char text[64] = "";
                                         XRT_GetAddrString(&p.struDevAddr, text, sizeof text);
                                         WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                                                     "[%d] vod link dvr[%s:%d] failed status[%u]", m_index.load(),
                                                     text, XRT_GetAddrPort(&p.struDevAddr), *status);
                                     },
                                     &recv) != 0) {
                return -1;
            }
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__,
                        "[CNetVODSession::LinkToDvr] vod SendCommandWithRecv succ, session_id=%d", m_index.load());
            // The link reports the announced body length; it read at most the buffer.
            const uint32_t got = recv.dwRecvLen < sizeof reply ? recv.dwRecvLen : static_cast<uint32_t>(sizeof reply);
            VOD_OPEN_ANSWER answer;
            if (ParsePlayBackReply(m_request.dwType, reply, got, &answer) != 0) {
                CloseLink();
                // Set again after the close so that the parse error is the one the caller reads.
                SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
                return -1;
            }
            m_sizeLow = answer.dwSizeLow;
            m_sizeHigh = answer.dwSizeHigh;
            m_sizeFlag = answer.dwSizeFlag;
            // By name the answer holds a file size, which drives progress through m_sizeLow; the
            // time total is left alone.
            if (!VodIsByName(m_request.dwType)) {
                m_timeTotalLen = answer.qwTotalLen;
            }
            m_infoA = answer.dwInfoA;
            m_infoB = answer.dwInfoB;
            m_drawFrameCapable = answer.dwDrawFrame;
            // By time and by stream the length is 0 here, and the header follows as message 19.
            if (answer.dwHeaderLen > 0) {
                SetHeader(answer.byHeader, answer.dwHeaderLen);
            }
            return 0;
        },
        nullptr);
}

// The exchange hands the link number to a single caller, so the command thread and SessionStop can
// both come here and the connection is closed once.
void CNetVODSession::CloseLink()
{
    const int32_t link = m_link.exchange(-1);
    if (link >= 0) {
        CloseCommandConnection(link);
    }
}

int CNetVODSession::SendControl(uint32_t command, uint32_t value)
{
    uint8_t body[4];
    wire::PutBe32(body, value);
    return SendControlData(command, body, sizeof body);
}

// Sends a control body and waits for no answer; a result of 0 does not tell whether the device
// carried out the command. An answer, where there is one, arrives as a stream message.
int CNetVODSession::SendControlData(uint32_t command, const uint8_t* body, uint32_t length)
{
    const int32_t link = m_link.load();
    if (link < 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    uint8_t copy[128];
    // The limit is the local copy of 128 bytes; the 28-byte transcoding body fits.
    if (length > sizeof copy) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::memcpy(copy, body, length);
    SEND_BUF send{copy, length, 0};
    return SendHeaderWithoutRecvInConnection(link, command, &send);
}

uint32_t CNetVODSession::CommandThread(void* self)
{
    static_cast<CNetVODSession*>(self)->CommandLoop();
    return 0;
}

// Carries out a jump on the command thread. Receiving is suspended and the device paused while old
// data is dropped, and receiving resumes only after the counters and the player are reset;
// otherwise blocks from the old position would be counted and shown as new ones.
int CNetVODSession::DoJump(uint32_t state)
{
    const int32_t link = m_link.load();
    SuspendRecvInConnection(link, 0);
    SendControl(VOD_CMD_PAUSE, 0);
    // On failure receiving is switched on again before the return, and CommandLoop then ends the
    // session as abnormal.
    if (AbandonDataInConnection(link) != 0) {
        SuspendRecvInConnection(link, 1);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] CommandAbandonDataInSocketBuffer failed", m_index.load());
        return -1;
    }
    if (state == VOD_CTRL_SETPOS) {
        const uint32_t base = m_basePercent.load();
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] vod set new pos[%d]", m_index.load(), static_cast<int>(base));
        // PlaySetPos stored the mirrored value for reverse play, so it is mirrored back here: a
        // request for 30 in reverse is kept as 70 and sent as 30.
        SendControl(VOD_CMD_SETPOS, m_direction.load() == 1 ? base : 100 - base);
        SendControl(VOD_CMD_RESUME, 0);
        // The base percent now stands for the new position, so bytes counted from the old one must
        // not be added to it.
        m_bytesSinceBase = 0;
        ResetPlayerBuffers();
    } else if (state == VOD_CTRL_DRAW_START) {
        SendControlData(VOD_CMD_DRAW_START, m_drawFrameTime, 8);
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] vod start Draw Frame", m_index.load());
        ResetPlayerBuffers();
        // The player is closed and made anew around the change of mode. Receiving is still
        // suspended when the device resumes, so the new player exists before the first new block
        // is handled.
        ClosePlayer();
        SendControl(VOD_CMD_RESUME, 0);
        CreatePlayer();
        m_bytesSinceBase = 0;
    } else {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] vod Stop Draw Frame", m_index.load());
        ResetPlayerBuffers();
        ClosePlayer();
        SendControlData(VOD_CMD_DRAW_STOP, m_drawFrameTime, 8);
        SendControl(VOD_CMD_RESUME, 0);
        CreatePlayer();
        // The rebuilt player has no sound running, so it is started again in the share mode that
        // is set globally.
        if (GetGlobalCtrl()->CheckAudioShareMode() == 2) {
            PlaySoundShare();
        } else {
            PlaySound();
        }
        m_bytesSinceBase = 0;
    }
    if (m_direction.load() == 2 && state != VOD_CTRL_DRAW_STOP) {
        ResetPlayedTime();
    }
    SuspendRecvInConnection(link, 1);
    return 0;
}

// Body of the command thread: it sets the timeout limit, lets the stream flow, then serves jumps
// and keep-alives until a stop is posted. It closes the link itself at the end, after any
// exception has been reported.
void CNetVODSession::CommandLoop()
{
    GlobalCtrl* g = GetGlobalCtrl();
    uint32_t limit = 0;
    if (g->GetCommandTimeout(kVodOpenByNameEx) != 0) {
        limit = g->GetNetworkWaitFactor();
    } else {
        SetRecvTimeoutInConnection(m_link.load(), kVodRecvTimeoutMs);
        // The limit counts receive timeouts of 10 seconds: a network wait time of 30000 ms gives
        // 3, and the by-time-ex type below raises that to 15.
        limit = g->GetNetworkWaitTime() / kVodRecvTimeoutMs;
    }
    if (m_request.dwType == VOD_PLAY_BY_TIME_EX) {
        limit *= 5;
    }
    m_timeoutLimit = limit;
    // The stream is let through only now, when m_timeoutLimit holds its value for
    // RecvDataCallBack.
    SuspendRecvInConnection(m_link.load(), 1);
    uint32_t tick = XRT_GetTickCount();
    bool stop = XRT_SemTimedWait(&m_stopSem, 0) == 0;
    while (!stop) {
        if (XRT_SemTimedWait(&m_controlSem, kWakeMs) == 0) {
            // The semaphore only says that something was requested; m_state says what. It holds
            // the latest state alone, so a jump whose state has been replaced before this read is
            // not carried out.
            const uint32_t state = m_state.load();
            if ((state == VOD_CTRL_SETPOS || state == VOD_CTRL_DRAW_START || state == VOD_CTRL_DRAW_STOP) &&
                DoJump(state) != 0) {
                m_normalExit = 0;
                break;
            }
        }
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x00000100 it gives 512 ms.
        if (XRT_GetTickCount() - tick >= kKeepAliveMs) {
            SendControl(VOD_CMD_KEEPALIVE, 0);
            tick = XRT_GetTickCount();
        }
        stop = XRT_SemTimedWait(&m_stopSem, 0) == 0;
    }
    if (m_normalExit.load() == 0) {
        if (m_finished.load() != 0) {
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] CommandThread vod finish uid[%d]", m_index.load(),
                        m_request.lUserID);
        } else if (m_running.load() != 0) {
            MsgCallBack_ExceptionMessage(kVodExceptionPlayback, m_request.lUserID, m_index.load(),
                                         m_errorToReport.load());
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod EXCEPTION_PLAYBACK uid[%d]", m_index.load(),
                        m_request.lUserID);
        }
    }
    CloseLink();
}

// Handles the 40-byte media header. A return of -1 makes RecvDataCallBack end the session, so
// m_errorToReport is set first for the exception message.
int CNetVODSession::HandleHeaderMessage(const uint8_t* payload, uint32_t length)
{
    uint32_t infoA = 0;
    uint32_t infoB = 0;
    uint32_t announced = 0;
    uint8_t header[kVodMediaHeaderLength];
    if (ParseVodStreamHeader(payload, length, &infoA, &infoB, header, &announced) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod header errlen[%d]", m_index.load(),
                    static_cast<int>(announced));
        m_errorToReport = 11;
        return -1;
    }
    m_infoA = infoA;
    m_infoB = infoB;
    SetHeader(header, kVodMediaHeaderLength);
    // Header bytes count towards progress just as data bytes do.
    m_bytesSinceBase += kVodMediaHeaderLength;
    if (VodIsPlay(m_request.dwType)) {
        // A header can come again during a session; an existing player is fed the new one instead
        // of being replaced.
        if (m_playerReady.load() != 0) {
            InputToPlayer(header, kVodMediaHeaderLength);
        } else if (CreatePlayer() != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod EXCEPTION_PLAYBACK Load Library Failed uid[%d]",
                        m_index.load(), m_request.lUserID);
            m_errorToReport = GetLastErrorNumber();
            return -1;
        }
    }
    // While transcoding, the file and the callback must not get the device's own header, because
    // the data that follows it is converted.
    if (m_convertType.load() != 0) {
        CreateConvertHeader();
        return 0;
    }
    WriteSaveFile(header, kVodMediaHeaderLength);
    Deliver(1, header, kVodMediaHeaderLength);
    return 0;
}

// The player gets the bytes as received. The save file and the callback get them only when
// ConvertData returns false and so has not taken them over.
void CNetVODSession::HandleData(const uint8_t* payload, uint32_t length)
{
    InputToPlayer(payload, length);
    if (!ConvertData(payload, length)) {
        WriteSaveFile(payload, length);
        Deliver(2, payload, length);
    }
    m_bytesSinceBase += length;
    // For the by-time types this adds the block length to the position that message 92 last set,
    // so progress moves on between two such messages.
    m_timePlayLen += length;
}

// A message has its type at byte 4 and its payload from byte 8. Malformed or unknown messages are
// logged and passed over with 0; only a failed header message returns -1 and ends the session.
int CNetVODSession::HandleMessage(const uint8_t* message, uint32_t length)
{
    const int32_t index = m_index.load();
    if (length < 8) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod unknown status[%d]", index, -1);
        return 0;
    }
    const uint32_t type = wire::GetBe32(message + 4);
    const uint8_t* payload = message + 8;
    const uint32_t n = length - 8;
    switch (type) {
    case VOD_MSG_HEADER:
        return HandleHeaderMessage(payload, n);
    case VOD_MSG_DATA:
    case VOD_MSG_DATA_B:
    case VOD_MSG_DATA_C:
        HandleData(payload, n);
        return 0;
    case VOD_MSG_ALL_FILES_END:
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] PLAYBACK_ALLFILEEND", index);
        // Set before the wait, so that receive timeouts after the last data are no longer counted
        // as errors.
        m_allFilesEnded = 1;
        // The stop is posted after the player has drained, since the command thread closes the
        // link once it wakes. m_normalExit is left as it is, so this ending raises no exception.
        WaitPlayerDrain();
        XRT_SemPost(&m_stopSem);
        return 0;
    case VOD_MSG_NO_RESOURCE:
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] PLAYBACK DVR NO RESOURCE ", index);
        // Set before the stop is posted, because the command thread reads it for the exception
        // message as soon as it leaves its loop.
        m_errorToReport = 28;
        m_normalExit = 0;
        XRT_SemPost(&m_stopSem);
        return 0;
    case VOD_MSG_POSITION: {
        uint64_t position = 0;
        const bool byTime = m_request.dwType == VOD_PLAY_BY_TIME || m_request.dwType == VOD_DOWN_BY_TIME;
        // The remaining two types, by-time-ex and by-stream, make no use of this message.
        if (!VodIsByName(m_request.dwType) && !byTime) {
            return 0;
        }
        if (ParseVodPosition(payload, n, byTime, &position) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod position message of %u bytes dropped", index, n);
            return 0;
        }
        if (byTime) {
            m_timePlayLen = position;
        } else {
            // With a size of 10,000,000 the step is 100,000, so position 5,000,000 sets the base
            // to 50 percent. The byte count then restarts from 0, or the same bytes would be
            // counted twice.
            const uint32_t step = m_sizeLow.load() / 100;
            // A size below 100 leaves the base as it is: there is no percent to divide by.
            if (step != 0) {
                m_basePercent = static_cast<uint32_t>(position / step);
            }
            m_bytesSinceBase = 0;
        }
        return 0;
    }
    case VOD_MSG_TOTAL_LENGTH: {
        uint32_t low = 0;
        uint32_t high = 0;
        uint32_t flag = 0;
        uint64_t total = 0;
        if (ParseVodTotalLength(payload, n, &low, &high, &flag, &total) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod length message of %u bytes dropped", index, n);
            return 0;
        }
        m_sizeLow = low;
        m_sizeFlag = flag;
        m_sizeHigh = high;
        m_timeTotalLen = total;
        return 0;
    }
    case VOD_MSG_CONVERT_ANSWER: {
        uint32_t status = 0;
        if (ParseVodConvertAnswer(payload, n, &status) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod convert answer of %u bytes dropped", index, n);
            return 0;
        }
        // The status is stored before the flag, because VODCtrlPlayConvert reads it as soon as it
        // sees the flag set.
        m_convertStatus = status;
        m_convertAnswered = 1;
        return 0;
    }
    default:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod unknown status[%d]", index, static_cast<int>(type));
        return 0;
    }
}

// Entry point for the link's messages and errors. Returning 0 keeps the link going; the paths that
// reach the end mark the session abnormal, wake the command thread to report it, and return -1.
int32_t CNetVODSession::RecvDataCallBack(void* user, void* data, uint32_t length, uint32_t status)
{
    auto* s = static_cast<CNetVODSession*>(user);
    if (status == 0) {
        const int rc = s->HandleMessage(static_cast<const uint8_t*>(data), length);
        // Any message clears the count, so only timeouts in an unbroken row add up to the limit.
        s->m_timeouts = 0;
        if (rc == 0) {
            return 0;
        }
    } else if (status == 10) {
        const uint32_t state = s->m_state.load();
        // Silence is expected while paused, while stepping by frame and after the last file, so
        // these timeouts are not counted.
        if (state == VOD_CTRL_PAUSE || state == VOD_CTRL_FRAME || s->m_allFilesEnded.load() != 0) {
            return 0;
        }
        const uint32_t count = s->m_timeouts.load();
        const uint32_t limit = s->m_timeoutLimit.load();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "vod receive data timeout timeout = [%d], limitTime = [%d]",
                    static_cast<int>(count), static_cast<int>(limit));
        // With a limit of 3 the first three timeouts in a row are tolerated and the fourth ends
        // the session.
        if (count < limit) {
            s->m_timeouts = count + 1;
            return 0;
        }
        s->m_errorToReport = 10;
    } else if (s->m_errorToReport.load() == 0) {
        s->m_errorToReport = status;
    }
    s->m_normalExit = 0;
    XRT_SemPost(&s->m_stopSem);
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                "[CNetVODSession::RecvDataCallBack] session_id=%d, vod error occurred in callback, status=%d",
                s->m_index.load(), static_cast<int>(status));
    return -1;
}

int CNetVODSession::GetPlayPos(uint32_t* percent)
{
    if (percent == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Each value is loaded on its own, so a block that arrives meanwhile may be in one counter and
    // not yet in another; the result is a momentary estimate.
    VOD_PROGRESS_STATE s{};
    s.dwType = m_request.dwType;
    s.dwDirection = m_direction.load();
    s.bNormalExit = m_normalExit.load() != 0;
    s.bFinished = m_finished.load() != 0;
    s.bWriteError = m_writeError.load() != 0;
    s.dwBasePercent = m_basePercent.load();
    s.dwBytesSinceBase = m_bytesSinceBase.load();
    s.dwSizeLow = m_sizeLow.load();
    s.qwTimePlayLen = m_timePlayLen.load();
    s.qwTimeTotalLen = m_timeTotalLen.load();
    if (!s.bNormalExit) {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] not NormalExit finish %d", m_index.load(),
                    static_cast<int>(s.bFinished));
    }
    return ComputeVodPlayPos(s, percent);
}

int CNetVODSession::PlayStart(uint32_t offset, uint32_t* fileSize)
{
    // Starting from the beginning works with any device version; only a non-zero offset needs the
    // version check.
    if (offset != 0 && GetUserCtrl()->GetDevVersionByIndex(m_request.lUserID) < kVodVersionOffsetStart) {
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return -1;
    }
    m_state = VOD_CTRL_START;
    // The skipped bytes count as played: offset 250,000 in a file of 1,000,000 bytes starts at 25
    // percent when the base is 0.
    m_bytesSinceBase = offset;
    m_allFilesEnded = 0;
    if (fileSize != nullptr) {
        *fileSize = m_sizeLow.load();
    }
    return SendControl(VOD_CMD_START, offset);
}

int CNetVODSession::PlayStop()
{
    m_state = VOD_CTRL_STOP;
    return SendControl(VOD_CMD_STOP, 0);
}

// Only records the request and wakes the command thread, which does the jump in DoJump. A return
// of 0 therefore means accepted, and a later failure shows as an abnormal end of the session.
int CNetVODSession::PlaySetPos(uint32_t percent)
{
    if (percent > 100) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    m_state = VOD_CTRL_SETPOS;
    // Kept in forward terms, because ComputeVodPlayPos mirrors the result again: 30 in reverse is
    // stored as 70 and reported as 30.
    m_basePercent = m_direction.load() == 1 ? percent : 100 - percent;
    XRT_SemPost(&m_controlSem);
    return 0;
}

// Follows the same suspend, pause, discard, command, resume order as DoJump, but on the caller's
// thread, so the call returns after the commands have been sent.
int CNetVODSession::SetPlayTime(const FLK_TIME* time)
{
    if (time == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (GetUserCtrl()->GetDevVersionByIndex(m_request.lUserID) < kVodVersionTimeJump) {
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return -1;
    }
    const int32_t link = m_link.load();
    // Without a link there is nothing to move, and the call counts as done.
    if (link < 0) {
        return 0;
    }
    SuspendRecvInConnection(link, 0);
    SendControl(VOD_CMD_PAUSE, 0);
    if (AbandonDataInConnection(link) != 0) {
        SuspendRecvInConnection(link, 1);
        m_normalExit = 0;
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod set time release buffer failed", m_index.load());
        return -1;
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] vod set Time: %4d-%2d-%2d %2d:%2d:%2d", m_index.load(),
                time->dwYear, time->dwMonth, time->dwDay, time->dwHour, time->dwMinute, time->dwSecond);
    uint8_t body[24];
    PutVodTime(body, *time);
    SendControlData(VOD_CMD_SETTIME, body, sizeof body);
    // Cleared while receiving is still suspended, so no block of the new position can be counted
    // and then lost.
    m_bytesSinceBase = 0;
    SendControl(VOD_CMD_RESUME, 0);
    SuspendRecvInConnection(link, 1);
    ResetPlayedTime();
    return 0;
}

int CNetVODSession::SetPlayControlValue(uint32_t value) { return SendControl(VOD_CMD_CONTROL_VALUE, value); }

// Sends the transcoding body and blocks until message 95 brings the status. A timeout or a refusal
// does not just fail the call: it ends the whole session as abnormal. If the send itself fails,
// the session goes on.
int CNetVODSession::VODCtrlPlayConvert(const uint8_t* record)
{
    if (record == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    uint8_t body[kVodConvertRecordLength];
    BuildVodConvertBody(record, body);
    if (SendControlData(VOD_CMD_CONVERT, body, sizeof body) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod set Convert CFG failed", m_index.load());
        return -1;
    }
    for (uint32_t i = 0; i < kConvertWaitTries && m_convertAnswered.load() == 0; ++i) {
        XRT_Sleep(1);
    }
    if (m_convertAnswered.load() == 0) {
        SetLastErrorNumber(FLK_ERR_NETWORK_RECV_TIMEOUT);
        m_normalExit = 0;
        XRT_SemPost(&m_stopSem);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[VODCtrlPlayConvert] session_id=%d, vod error , status=%d",
                    m_index.load(), 10);
        return -1;
    }
    const uint32_t status = m_convertStatus.load();
    if (status == 1) {
        // Taken back after success so that the next request waits for its own answer.
        m_convertAnswered = 0;
        return 0;
    }
    SetLastErrorNumber(ConvertCommandStatusToErrorCode(status));
    m_normalExit = 0;
    XRT_SemPost(&m_stopSem);
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[VODCtrlPlayConvert] session_id=%d, vod error , status=%d",
                m_index.load(), static_cast<int>(status));
    return -1;
}

int CNetVODSession::StartDrawFrame(const uint8_t* timeEx8)
{
    if (timeEx8 == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The capability comes from bit 0 of a byte in the open answer; a short answer counts as not
    // capable.
    if (m_drawFrameCapable == 0) {
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return -1;
    }
    uint8_t api[8];
    std::memcpy(api, timeEx8, 8);
    // The converted time is in place before the state is set and the semaphore posted, because
    // DoJump sends it from the command thread.
    ConvertTimeEx(m_drawFrameTime, api, 0);
    m_state = VOD_CTRL_DRAW_START;
    XRT_SemPost(&m_controlSem);
    return 0;
}

// The counterpart of StartDrawFrame: DoJump sends the given time with the stop command, rebuilds
// the player and turns the sound on again.
int CNetVODSession::StopDrawFrame(const uint8_t* timeEx8)
{
    if (timeEx8 == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (m_drawFrameCapable == 0) {
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return -1;
    }
    uint8_t api[8];
    std::memcpy(api, timeEx8, 8);
    ConvertTimeEx(m_drawFrameTime, api, 0);
    m_state = VOD_CTRL_DRAW_STOP;
    XRT_SemPost(&m_controlSem);
    return 0;
}

// The word comes from the open answer or the passive request and is replaced when message 19
// arrives, so it may change during a session.
int CNetVODSession::GetStreamInfoA(uint32_t* out)
{
    if (out == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    *out = m_infoA.load();
    return 0;
}

int CNetVODSession::GetStreamInfoB(uint32_t* out)
{
    if (out == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    *out = m_infoB.load();
    return 0;
}

// Gives the low word only. For sessions not opened by name that is the low half of the total
// length, and GetTotalLen gives the whole.
int CNetVODSession::GetFileSize(uint32_t* out)
{
    if (out == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    *out = m_sizeLow.load();
    return 0;
}

// Needs room for two words, low one first: a total of 0x100000005 gives 5 and then 1.
int CNetVODSession::GetTotalLen(uint32_t* out2)
{
    if (out2 == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const uint64_t total = m_timeTotalLen.load();
    out2[0] = static_cast<uint32_t>(total);
    out2[1] = static_cast<uint32_t>(total >> 32);
    return 0;
}

// Ends the session from outside and returns the object to its idle state. It must not run on the
// command thread, because it waits for that thread to finish. A second call finds the link,
// thread, file and index already cleared.
int CNetVODSession::SessionStop()
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] vod SessionStop in", m_index.load());
    // Comes first, so that the command thread does not report the coming end of the link as an
    // exception.
    m_running = 0;
    const int32_t link = m_link.load();
    if (link >= 0) {
        StopLinkInConnection(link);
    }
    if (m_commandThread != nullptr) {
        // The post wakes the loop, and the wait makes sure that nothing on that thread still uses
        // the player or the file when they are released below.
        XRT_SemPost(&m_stopSem);
        XRT_Thread_Wait(m_commandThread);
        m_commandThread = nullptr;
    }
    CloseLink();
    ClosePlayer();
    DeleteStreamConvert();
    {
        // The file is closed under its lock and marked invalid in the same step, so another holder
        // of the lock finds either an open file or none.
        std::lock_guard<std::mutex> g(m_fileLock);
        if (m_saveFile != XRT_INVALID_FILE) {
            XRT_CloseFile(m_saveFile);
            m_saveFile = XRT_INVALID_FILE;
        }
    }
    if (m_moduleLinkAdded) {
        // Must come before the request is cleared, as it still needs the user ID.
        GetUserCtrl()->DecModuleSession(ModuleParams::VOD.id, m_request.lUserID);
        m_moduleLinkAdded = false;
    }
    if (m_index.load() != -1) {
        std::memset(&m_request, 0, sizeof m_request);
        m_request.lUserID = -1;
        // Cleared last: from here on a new start is accepted, and by then the old request and
        // resources are gone.
        m_index = -1;
    }
    return 0;
}
