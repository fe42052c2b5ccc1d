// One-shot commands for a user ID, over a one-shot link for a direct user and over
// the heart link for a push-mode user.
#include "base/usercontrol/CommandWithUser.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/PendingServices.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/ShellExecuteCommand.h"
#include "base/protocol/StatusToError.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"

namespace {

const uint32_t kStatusSessionUnknown = 30;
const uint32_t kCmdSplitHead = 0x1111ED;
const uint32_t kCmdLongContent = 0x20A01;

// Commands listed here wait 12 times the SDK receive time-out when the caller gives none; the two
// tables below do the same for 6 and 3 times.
const uint32_t kFactor12[] = {0x30009,  0x110150, 0x110151, 0x110152, 0x110153, 0x110160, 0x110161,
                              0x110170, 0x110171, 0x20140,  0x111102, 0x110154, 0x110155, 0x110020,
                              0x110021, 0x110011, 0x110010, 0x110013, 0x110012};
const uint32_t kFactor6[] = {0x20211,  0x20210,  0x111205, 0x111206, 0x110041, 0x110040, 0x20219,  0x1110AA,
                             0x30700,  0x20A01,  0x100032, 0x40550,  0x40551,  0x1110E7, 0x100080, 0x110141,
                             0x110140, 0x116131, 0x113012, 0x113013, 0x1119AA, 0x1119AB, 0x110001, 0x111909,
                             0x111913, 0x116013, 0x116014, 0x116129, 0x110060, 0x110061};
const uint32_t kFactor3[] = {0x2011A,  0x111096, 0x111095, 0x4053D,  0x1119AE, 0x111314, 0x111529, 0x111277,
                             0x111278, 0x111254, 0x111255, 0x111232, 0x111233, 0xFF2222, 0xFF1111, 0x111051,
                             0x11611A, 0x116285, 0x113042, 0x113041, 0x111946, 0x111955, 0x111950};

// The table's length comes from its type, so a command can be added to a table without changing a
// count.
template <size_t N>
bool Listed(const uint32_t (&table)[N], uint32_t command)
{
    for (uint32_t c : table) {
        if (c == command) {
            return true;
        }
    }
    return false;
}

uint32_t ConnectTimeout()
{
    uint32_t ms = 0;
    // GetConnectTime fills both values, and only the time-out is wanted here.
    uint32_t tries = 0;
    GetGlobalCtrl()->GetConnectTime(&ms, &tries);
    return ms;
}

// The sender is atomic because it may be set while other threads send; SendCommandWithUser loads
// it once, so its null test and its call see the same pointer.
std::atomic<HEART_LINK_SENDER> g_heartLinkSender{nullptr};

}  // namespace

void SetHeartLinkSender(HEART_LINK_SENDER sender)
{
    g_heartLinkSender.store(sender);
}

uint32_t GetCommandRecvTimeout(uint32_t command, uint32_t timeoutMs)
{
    if (timeoutMs != 0) {
        return timeoutMs;
    }
    // The first table that lists the command decides, and an unlisted command gets factor 1. With
    // a receive time-out of 5000, command 0x30009 waits 60000, 0x20211 waits 30000 and 0x2011A
    // waits 15000.
    uint32_t factor = Listed(kFactor12, command) ? 12 : Listed(kFactor6, command) ? 6 : Listed(kFactor3, command) ? 3 : 1;
    return GetGlobalCtrl()->GetRecvTimeOut() * factor;
}

int SendCommandWithUser(int32_t userId, uint32_t command, const void* sendBuf, uint32_t sendLen, uint32_t timeoutMs,
                        void** recvBuf, uint32_t* recvLen, uint8_t linkFlag, uint32_t cutToBuffer)
{
    UserCtrl* users = GetUserCtrl();
    if (users->CheckUserIndex(userId) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CheckUserIndex failed[%d]!", userId);
        return -1;
    }
    SHORT_CMD_REQ req;
    std::memset(&req, 0, sizeof req);
    req.dwSize = sizeof req;
    LINK_PARAM& p = req.struLinkParam;
    p.dwCommand = command;
    p.byLinkFlag = linkFlag;
    // Zero is a valid descriptor, so the cleared record needs -1 to say that it has no socket yet.
    p.iSocket = -1;
    p.dwConnectTimeout = ConnectTimeout();
    USER_LOGIN_DATA data;
    if (users->GetUserDataByIndex(userId, &data) != 0) {
        return -1;
    }
    // The summary holds this word and the heart-link handle as arrays, so they are copied out
    // rather than read directly.
    std::memcpy(&p.dwUserWord, data.struSummary.dwUserWord, 4);
    p.byPushLink = data.struSummary.byPushMode;
    uint8_t pushMode = data.struSummary.byPushMode;
    int32_t cmsHandle;
    std::memcpy(&cmsHandle, data.struSummary.lCmsHandle, 4);
    // The record holds the user's password, so it is wiped as soon as the needed fields are out;
    // nothing below may read data.
    explicit_bzero(&data, sizeof data);
    users->GetDevAddrByIndex(userId, &p.struDevAddr);
    req.struSendBuf.pBuf = const_cast<void*>(sendBuf);
    req.struSendBuf.len = sendLen;
    req.struRecvBuf.dwTimeout = GetCommandRecvTimeout(command, timeoutMs);
    // The caller's pointer and length are kept because the link may replace both in the request. A
    // null pointer here asks the link to allocate the buffer.
    void* const callerBuf = recvBuf != nullptr ? *recvBuf : nullptr;
    const uint32_t callerLen = recvLen != nullptr ? *recvLen : 0;
    req.struRecvBuf.pBuf = callerBuf;
    req.struRecvBuf.len = callerLen;
    req.struRecvBuf.bCutToBuffer = cutToBuffer;
    // A failed exchange can still have read a body into a buffer of the link's (a
    // refusal that carries one): it is freed, and a repeat starts from the
    // caller's buffer again.
    auto dropLinkBuffer = [&req, callerBuf, callerLen] {
        // A pointer that differs from the caller's belongs to the link, and only such a buffer is
        // freed. If both are null there is nothing to free or restore.
        if (req.struRecvBuf.pBuf != callerBuf) {
            std::free(req.struRecvBuf.pBuf);
            req.struRecvBuf.pBuf = callerBuf;
            req.struRecvBuf.len = callerLen;
        }
    };

    // A push-mode command is sent once over the heart link; the re-login after status 30 belongs
    // to the direct branch alone.
    if (pushMode != 0) {
        p.dwUserID = users->GetDevUserIDByIndex(userId);
        p.dwDevVersion = users->GetDevVersionByIndex(userId);
        const HEART_LINK_SENDER sender = g_heartLinkSender.load();
        int sent = -1;
        req.struRecvBuf.dwRecvLen = 0;
        if (sender == nullptr) {
            // With no sender set, sent stays -1 and the failure path below runs, so the caller
            // gets a received length of 0.
            SetLastErrorNumber(FLK_ERR_ORDER);
        } else {
            sent = sender(userId, cmsHandle, &req);
        }
        const uint32_t received = req.struRecvBuf.dwRecvLen;
        if (sent != 0) {
            dropLinkBuffer();
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "SendCommandUseHeartLink failed[%d], nCommand[%x]!", cmsHandle,
                        command);
            if (recvLen != nullptr) {
                *recvLen = received;
            }
            return -1;
        }
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "SendCommandUseHeartLink success, RecvBuf.len[%d], nActualRecvBytes[%d]!",
                    req.struRecvBuf.len, received);
        req.struRecvBuf.dwRecvLen = received;
    } else {
        bool relogged = false;
        // The loop ends on success or on a failure that is final, and goes round a second time
        // only after a successful re-login.
        for (;;) {
            // The session number and version are read in each round, because the re-login may have
            // replaced them and the old session would be refused again.
            p.dwUserID = users->GetDevUserIDByIndex(userId);
            p.dwDevVersion = users->GetDevVersionByIndex(userId);
            // The status is cleared so that a second round failing before any reply is not
            // mistaken for another status 30.
            req.struRecvBuf.nDvrStatus = 0;
            if (ShellExecuteCommand::CreateCommandInstance(&req) == 0) {
                break;
            }
            dropLinkBuffer();
            if (req.struRecvBuf.nDvrStatus == kStatusSessionUnknown) {
                if (relogged) {
                    // One re-login per call: a device that forgets every new session
                    // would otherwise keep this call going for ever.
                    SetLastErrorNumber(FLK_ERR_USER_NOT_EXIST);
                } else {
                    relogged = true;
                    // If the re-login fails, control falls through to the common failure exit,
                    // which still reports the received length.
                    if (ReLogonDevice(userId) == 0) {
                        continue;
                    }
                }
            }
            if (recvLen != nullptr) {
                *recvLen = req.struRecvBuf.dwRecvLen;
            }
            return -1;
        }
    }
    // A buffer the link allocated passes to the caller here, who releases it with free, as
    // SimpleCommandToDvr does.
    if (recvBuf != nullptr) {
        *recvBuf = req.struRecvBuf.pBuf;
    }
    if (recvLen != nullptr) {
        *recvLen = req.struRecvBuf.dwRecvLen;
    }
    return 0;
}

int SimpleCommandToDvr(int32_t userId, uint32_t command, const void* sendBuf, uint32_t sendLen, uint32_t timeoutMs,
                       void* recvBuf, uint32_t recvLen, uint32_t* actualLen, uint8_t linkFlag, uint32_t cutToBuffer)
{
    // The call gets local copies, so the caller's pointer stays as it is; len goes in as the
    // capacity and comes back as the bytes received.
    void* buf = recvBuf;
    uint32_t len = recvLen;
    int r = SendCommandWithUser(userId, command, sendBuf, sendLen, timeoutMs, &buf, &len, linkFlag, cutToBuffer);
    // After a failed call buf is still null, since SendCommandWithUser replaces it only on
    // success, and freeing null does nothing.
    if (recvBuf == nullptr) {
        // No buffer given: a body the link read went into one of its own, which
        // nobody takes.
        std::free(buf);
    }
    if (actualLen != nullptr) {
        *actualLen = len;
    }
    return r;
}

int SendContentWithUser(int32_t userId, uint32_t command, const void* content, uint32_t contentLen)
{
    UserCtrl* users = GetUserCtrl();
    if (users->CheckUserIndex(userId) != 0) {
        return -1;
    }
    // A split-head command takes its head from the first 16 bytes of the content, so anything
    // shorter cannot be sent.
    if (content == nullptr || contentLen == 0 || (command == kCmdSplitHead && contentLen < 16)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(content);
    bool relogged = false;
    for (;;) {
        // Each round builds the parameters and opens a link anew, so the round after a re-login
        // uses the current session number.
        LINK_PARAM p;
        std::memset(&p, 0, sizeof p);
        p.dwCommand = command;
        p.dwUserID = users->GetDevUserIDByIndex(userId);
        p.dwDevVersion = users->GetDevVersionByIndex(userId);
        p.dwLoginWord = 0x04013049;
        p.iSocket = -1;
        users->GetDevAddrByIndex(userId, &p.struDevAddr);
        int32_t link = -1;
        if (OpenCommandConnection(&p, nullptr, nullptr, &link) != 0) {
            return -1;
        }
        uint8_t head[16];
        SEND_BUF headBuf = {head, 4, 0};
        // The split-head command brings its own 16-byte head. The others get a 4-byte head with
        // the content length, high byte first: 300 bytes give 00 00 01 2C.
        if (command == kCmdSplitHead) {
            std::memcpy(head, bytes, 16);
            headBuf.len = 16;
        } else {
            head[0] = static_cast<uint8_t>(contentLen >> 24);
            head[1] = static_cast<uint8_t>(contentLen >> 16);
            head[2] = static_cast<uint8_t>(contentLen >> 8);
            head[3] = static_cast<uint8_t>(contentLen);
        }
        if (SendHeaderWithoutRecvInConnection(link, command, &headBuf) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "SendCommandWithoutRecv head failed nCommand[%x]!", command);
            CloseCommandConnection(link);
            return -1;
        }
        SEND_BUF body = {const_cast<uint8_t*>(bytes), contentLen, 0};
        if (command == kCmdSplitHead) {
            // The 16 bytes already sent as the head are left out of the body: 100 bytes of content
            // leave 84, and exactly 16 leave an empty body.
            body.pBuf = const_cast<uint8_t*>(bytes + 16);
            body.len = contentLen - 16;
        }
        // The reply is received from offset 4 on, so the indexes keep counting from the length
        // word and the status lies in bytes 4 to 7. The zero fill makes a missing status read as
        // 0, which is not taken for success.
        uint8_t reply[12] = {0};
        RECV_BUF recv;
        std::memset(&recv, 0, sizeof recv);
        recv.dwTimeout = command == kCmdSplitHead || command == kCmdLongContent ? 30000 : 0;
        // The link keeps the reply's length word to itself and hands over the rest.
        recv.pBuf = reply + 4;
        recv.len = sizeof reply - 4;
        if (SendContentWithRecvInConnection(link, &body, &recv) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "SendContentWithRecv data failed nCommand[%x]!", command);
            CloseCommandConnection(link);
            return -1;
        }
        uint32_t status = (uint32_t(reply[4]) << 24) | (uint32_t(reply[5]) << 16) | (uint32_t(reply[6]) << 8) | reply[7];
        // The link is closed before the status is judged, so none of the exits below, nor the
        // repeat, leaves it open.
        CloseCommandConnection(link);
        if (status == 1) {
            return 0;
        }
        if (status == kStatusSessionUnknown) {
            // One re-login is allowed per call; a second status 30 ends it with an error instead
            // of looping.
            if (relogged) {
                SetLastErrorNumber(FLK_ERR_USER_NOT_EXIST);
                return -1;
            }
            relogged = true;
            // The repeat sends the whole content again from the caller's buffer, which this
            // function never changes.
            if (ReLogonDevice(userId) == 0) {
                continue;
            }
            return -1;
        }
        // Any other status is turned into the last error, and the caller sees just -1.
        ConvertCommandStatusToErrorCode(status);
        return -1;
    }
}
