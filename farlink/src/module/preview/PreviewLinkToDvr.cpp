/*
 * Opens a session's main link, asks the device for the stream and leaves the parsed stream head in
 * the state. PreviewLinkToDvr hands two steps to LinkRequestLoop: one makes a complete attempt,
 * from choosing the mode to reading the head, and the other switches the next attempt to a
 * redirect target. The state carries the link, the mode, the RTSP port and the redirect between
 * attempts, so InitPreviewLinkState must have run before the first call. An attempt that fails
 * closes its own link, which lets the next one start afresh.
 */
#include "module/preview/PreviewLinkToDvr.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/baseengine/DeviceJobLink.h"
#include "base/baseengine/LinkRequestLoop.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "module/preview/PreviewRequest.h"
#include "module/preview/RtspPortQuery.h"
#include "xrt/XrtSocket.h"

namespace {

const size_t kRequestRoom = 1024;
const size_t kReplyRoom = 2048;

// The link reports the announced body length (16, the head's, when there was
// none) and reads at most the buffer; the buffer is zeroed before, so a head
// without a body reads as zeros.
uint32_t BodyLength(const RECV_BUF& recv, size_t room)
{
    // With the 2048-byte reply buffer, a reported length of 3000 becomes 2048 and one of 16 stays
    // 16, so the parsers are told only of bytes the buffer holds.
    return recv.dwRecvLen < room ? recv.dwRecvLen : static_cast<uint32_t>(room);
}

// Resetting the index to -1 lets several error paths call this in turn without closing the same
// index twice.
void CloseMainLink(PREVIEW_LINK_STATE* s)
{
    if (s->mainLink >= 0) {
        CloseCommandConnection(s->mainLink);
        s->mainLink = -1;
    }
}

// The device address, or the redirect's while one is active.
XRT_ADDR_T TargetAddress(const PREVIEW_LINK_INPUT& in, const PREVIEW_LINK_STATE& s)
{
    if (!s.redirectActive) {
        return in.deviceAddr;
    }
    XRT_ADDR_T a;
    std::memset(&a, 0, sizeof a);
    // A redirect host that does not convert to an address is not an error: the attempt goes to the
    // device's own address instead.
    if (XRT_MakeAddrByString(XRT_AF_INET, s.redirect.host, s.redirect.port, &a) != 0) {
        return in.deviceAddr;
    }
    return a;
}

// The RTSP port by the 0x20C04 query. The query goes over its own short
// connection; this step only reads its answer.
int32_t RtspPort(const PREVIEW_LINK_INPUT& in, PREVIEW_LINK_STATE* s, const char* address)
{
    uint8_t request[kRtspPortRequestLength];
    BuildRtspPortRequest(request);
    uint8_t reply[kRtspPortReplyLength] = {};
    LINK_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.dwCommand = kRtspPortCommand;
    p.dwUserID = in.deviceUserId;
    p.dwDevVersion = in.deviceVersion;
    p.iSocket = -1;
    p.struDevAddr = in.deviceAddr;
    p.dwConnectTimeout = in.connectTimeoutMs;
    int32_t link = -1;
    bool ok = false;
    uint32_t length = 0;
    // A failed open does not end the step. It leaves ok false and length 0, and ChooseRtspPort
    // still decides, with the last error and the remembered port at hand.
    if (OpenCommandConnection(&p, nullptr, nullptr, &link) == 0) {
        uint32_t status = 0;
        RECV_BUF recv;
        // The link is closed below whatever the answer.
        ok = SendDeviceJobCommand(link, kRtspPortCommand, request, sizeof request, reply, sizeof reply, &status, [] {},
                                  &recv) == 0;
        length = recv.dwRecvLen < sizeof reply ? recv.dwRecvLen : static_cast<uint32_t>(sizeof reply);
        CloseCommandConnection(link);
    }
    const uint32_t error = ok ? 0 : GetLastErrorNumber();
    int32_t port = ChooseRtspPort(ok, error, reply, length, s->mode.nEffectiveMode, address, s->rtspPort);
    // Only a positive port is remembered for the next query. Zero is returned without being
    // stored, and the caller gives up only on a negative value.
    if (port > 0) {
        s->rtspPort = static_cast<uint16_t>(port);
    }
    return port;
}

} // namespace

void InitPreviewLinkState(PREVIEW_LINK_STATE* state)
{
    std::memset(state, 0, sizeof *state);
    // Link indexes count from 0, so a state that was merely zeroed would look as if link 0 were
    // open, and PreviewLinkToDvr would refuse it.
    state->mainLink = -1;
}

int PreviewLinkToDvr(const PREVIEW_LINK_INPUT& in, PREVIEW_LINK_STATE* s)
{
    const PREVIEW_PARA& para = *in.para;
    // Opening over an existing link would overwrite its index and leave nobody able to close it,
    // so the caller has to close the old link and set -1 first.
    if (s->mainLink >= 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]LinkToDvr cmd[%d] err[%d]", in.handle,
                    static_cast<int>(s->command), 12);
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    char address[64] = "";
    XRT_GetAddrString(&in.deviceAddr, address, sizeof address);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d][%s:%d]preview LinkToDvr", in.handle, address,
                XRT_GetAddrPort(&in.deviceAddr));
    std::vector<uint8_t> request(kRequestRoom), reply(kReplyRoom);
    // Each call starts at the device's own address again. An old target may remain in s->redirect,
    // but TargetAddress ignores it while this flag is 0.
    s->redirectActive = 0;

    // One complete attempt. It returns 0 with the link open and the head read, or -1 with the last
    // error set for the caller.
    auto openAndSend = [&](uint32_t* status) -> int {
        *status = 0;
        // Tested at the start of each attempt, before a link is opened, so a session being stopped
        // does not go on through the remaining retries.
        if (in.stopping != nullptr && in.stopping->load() != 0) {
            SetLastErrorNumber(FLK_ERR_ORDER);
            return -1;
        }
        if (CheckPreviewMode(in.handle, para, in.caps, &s->mode) != 0) {
            return -1;
        }
        s->command = ChoosePreviewCommand(para, in.caps, s->mode);
        LINK_PARAM p;
        std::memset(&p, 0, sizeof p);
        p.dwLinkMode = PreviewMainLinkKind(s->mode);
        p.dwCommand = s->command;
        p.dwUserID = in.deviceUserId;
        p.dwDevVersion = in.deviceVersion;
        p.dwUserWord = in.caps.dwStreamProtocol;
        p.iSocket = -1;
        p.struDevAddr = TargetAddress(in, *s);
        p.dwConnectTimeout = in.connectTimeoutMs;
        // Only private TCP and the RTSP road deliver on the main link.
        const bool delivers = s->mode.bStandardPath || s->mode.nEffectiveMode == 0;
        if (OpenCommandConnection(&p, delivers ? in.callback : nullptr, delivers ? in.callbackUser : nullptr,
                                  &s->mainLink) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Preview Session=%d link proto=%u", in.handle,
                        p.dwLinkMode);
            s->mainLink = -1;
            return -1;
        }
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Preview Session=%d CmdConnIndex=%d", in.handle, s->mainLink);
        uint32_t sendLength = 0;
        std::memset(reply.data(), 0, reply.size());
        if (s->mode.bStandardPath) {
            if (s->redirectActive) {
                std::snprintf(reinterpret_cast<char*>(request.data()), request.size(), "%s", s->redirect.url);
            }
            int32_t port = RtspPort(in, s, address);
            // The main link is already open at this point, so a failure to get a port or build the
            // URL must close it before returning.
            if (port < 0) {
                CloseMainLink(s);
                return -1;
            }
            int n = BuildRtspUrl(para, in.caps, address, static_cast<uint16_t>(port),
                                 reinterpret_cast<char*>(request.data()), request.size());
            if (n < 0) {
                CloseMainLink(s);
                return -1;
            }
            sendLength = static_cast<uint32_t>(n);
            // On the RTSP road the reply buffer is also an input: it carries "user:password" into
            // the send and receives the answer afterwards. Null names count as empty, so two nulls
            // give ":". This must stay after the zeroing above, which would wipe it.
            std::snprintf(reinterpret_cast<char*>(reply.data()), reply.size(), "%s:%s",
                          in.userName != nullptr ? in.userName : "", in.password != nullptr ? in.password : "");
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Preview session=%d LongCmd=%d url:%s", in.handle,
                        static_cast<int>(s->command), reinterpret_cast<char*>(request.data()));
        } else {
            sendLength = BuildPrivateRequestBody(para, in.caps, s->mode, request.data(), request.size());
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Preview Session=%d LongCmd=%d", in.handle,
                        static_cast<int>(s->command));
        }
        RECV_BUF recv;
        if (SendDeviceJobCommand(s->mainLink, s->command, request.data(), sendLength, reply.data(),
                                 static_cast<uint32_t>(reply.size()), status,
                                 [&] {
                                     // The status and the received length are captured by
                                     // reference, so this sees what the send has just filled in.
                                     // The target must be stored here, because followRedirect only
                                     // raises a flag.
                                     if (*status == kLinkReplyRedirect) {
                                         const uint32_t body = BodyLength(recv, reply.size());
                                         if (s->mode.bStandardPath) {
                                             ParseStandardRedirect(reinterpret_cast<const char*>(reply.data()), body,
                                                                   &s->redirect);
                                         } else {
                                             ParsePrivateRedirect(reply.data(), body, &s->redirect);
                                         }
                                     }
                                     CloseMainLink(s);
                                 },
                                 &recv) != 0) {
            // No close here: the callback passed to the send has that task.
            return -1;
        }
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]preview [0x%x]SendCommandWithRecv out", in.handle,
                    s->command);
        const uint32_t body = BodyLength(recv, reply.size());
        const int rc = s->mode.bStandardPath
                           ? ParseStandardStreamHead(in.handle, reply.data(), body, &s->head)
                           : ParsePrivateStreamHead(in.handle, reply.data(), body, s->mode.nEffectiveMode,
                                                    para.nPreviewMode, &s->head);
        // The send succeeded, so its callback has not closed the link; an unusable head must do it
        // here.
        if (rc != 0) {
            CloseMainLink(s);
            return -1;
        }
        return 0;
    };
    auto followRedirect = [&]() -> int {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]preview need reconnect", in.handle);
        // The next attempt picks up the stored target through TargetAddress.
        s->redirectActive = 1;
        return 0;
    };
    // The loop gets the request's lUserID, while the link records carry the id the device gave at
    // login; the two must not be exchanged.
    if (LinkRequestLoop(para.lUserID, openAndSend, followRedirect) != 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]preview LinkToDvr failed with status[%u]", in.handle,
                    GetLastErrorNumber());
        return -1;
    }
    return 0;
}
