/*
 * Opens a command link to a user's device, sends one command with its body and takes the reply
 * status as the verdict. OpenDeviceJobLink hands LinkRequestLoop a single try, which may run again
 * after a re-login, so each try builds its parameters and its link afresh. The caller's atomic
 * holds the link number, -1 when there is none, and is shared with whoever closes the link. The
 * other functions are steps of that try, or small helpers for time-outs and message words.
 */
#include "base/baseengine/DeviceJobLink.h"

#include <cstring>

#include "base/baseengine/LinkRequestLoop.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"

namespace {

const uint32_t kClientVersionWord = 0x4013049;
// The reply of a job's command carries at most a short body; more is dropped.
const uint32_t kReplyRoom = 512;

} // namespace

// Only the pointers are kept: the body must stay valid until OpenDeviceJobLink returns, since a
// repeated try sends it again.
DEVICE_JOB_LINK DeviceJob(int32_t user, int32_t index, uint32_t command, const void* body, uint32_t bodyLength,
                          LINK_RECV_CALLBACK callback, void* owner)
{
    DEVICE_JOB_LINK job;
    job.user = user;
    job.index = index;
    job.command = command;
    job.body = body;
    job.bodyLength = bodyLength;
    job.callback = callback;
    job.owner = owner;
    return job;
}

int OpenDeviceJobLink(const DEVICE_JOB_LINK& job, std::atomic<int32_t>* link)
{
    if (link->load() >= 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    return LinkRequestLoop(
        job.user,
        [&](uint32_t* status) -> int {
            *status = 0;
            LINK_PARAM p;
            // Looked up on every try, so a try after a re-login uses the user id held then.
            FillDeviceJobParam(&p, job.user, job.command);
            p.iSocket = job.attach != 0 ? job.pushSocket : -1;
            p.byPushLink = job.attach;
            p.dwConnectTimeout = job.connectTimeout;
            int32_t opened = -1;
            if (OpenCommandConnection(&p, job.callback, job.owner, &opened) != 0) {
                if (job.quietOpen == 0 && job.openFailLog != nullptr) {
                    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] %s", job.index, job.openFailLog);
                } else if (job.quietOpen == 0) {
                    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] open link of command %#x failed[%u]",
                                job.index, job.command, GetLastErrorNumber());
                }
                // Replaced only after the log line, which can thus show the link's own error.
                if (job.openError != 0) {
                    SetLastErrorNumber(job.openError);
                }
                return -1;
            }
            // Stored before the command goes, so that CloseDeviceJobLink finds the number when the
            // device refuses.
            link->store(opened);
            if (job.attach != 0) {
                return 0;
            }
            if (job.commandRecvTimeout != 0) {
                SetRecvTimeoutInConnection(opened, job.commandRecvTimeout);
            }
            uint8_t reply[kReplyRoom] = {};
            // A caller's reply buffer takes the body as it is, however long.
            void* into = job.replyBody != nullptr ? job.replyBody : reply;
            const uint32_t room = job.replyBody != nullptr ? job.replyRoom : sizeof reply;
            if (job.replyBody != nullptr && job.clearReply != 0) {
                std::memset(job.replyBody, 0, job.replyRoom);
            }
            const int rc = SendDeviceJobCommand(opened, job.command, job.body, job.bodyLength, into, room, status,
                                                [&] {
                                                    if (job.closeLink) {
                                                        job.closeLink();
                                                    } else {
                                                        CloseDeviceJobLink(link, job.index);
                                                    }
                                                });
            // Written by failed tries only. After a refusal, a re-login and an accepted second try
            // it still holds the first status, so read it only when the open returned -1.
            if (rc != 0 && job.lastStatus != nullptr) {
                *job.lastStatus = *status;
            }
            return rc;
        },
        nullptr);
}

void FillDeviceJobParam(LINK_PARAM* p, int32_t user, uint32_t command)
{
    UserCtrl* users = GetUserCtrl();
    std::memset(p, 0, sizeof *p);
    p->dwCommand = command;
    p->dwUserID = users->GetDevUserIDByIndex(user);
    p->dwDevVersion = users->GetDevVersionByIndex(user);
    p->dwLoginWord = kClientVersionWord;
    // Zeroing left 0 here, which is a valid descriptor number.
    p->iSocket = -1;
    users->GetDevAddrByIndex(user, &p->struDevAddr);
}

int SendDeviceJobCommand(int32_t link, uint32_t command, const void* body, uint32_t bodyLength, void* reply,
                         uint32_t room, uint32_t* status, const std::function<void()>& close, RECV_BUF* answer)
{
    // The link sends from a buffer of its own; the body is only read.
    SEND_BUF send{const_cast<void*>(body), bodyLength, 0};
    RECV_BUF recv;
    std::memset(&recv, 0, sizeof recv);
    recv.pBuf = reply;
    recv.len = room;
    recv.bCutToBuffer = 1;
    const int rc = SendCommandWithRecv(link, command, &send, &recv);
    // Filled for accepted and refused commands alike.
    if (answer != nullptr) {
        *answer = recv;
    }
    if (rc != 0) {
        *status = recv.nDvrStatus;
        // Closing can change the last error, so it is saved first and put back for the caller.
        const uint32_t error = GetLastErrorNumber();
        close();
        SetLastErrorNumber(error);
        return -1;
    }
    return 0;
}

void CloseDeviceJobLink(std::atomic<int32_t>* link, int32_t index, const char* name)
{
    // The exchange lets one caller alone take the number: of two closers of link 7, the first gets
    // 7 and closes it, the second gets -1 and does nothing.
    const int32_t old = link->exchange(-1);
    if (old >= 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Close %s: %d!", index, name, old);
        CloseCommandConnection(old);
    }
}

uint32_t DeviceJobReceiveTimeout(uint32_t longModeMs, uint32_t normalModeMs)
{
    uint32_t mode = 0;
    GetGlobalCtrl()->GetNetworkEnvironment(&mode);
    return mode != 0 ? longModeMs : normalModeMs;
}

uint32_t DeviceJobTimeoutLimit(uint32_t perReceiveMs)
{
    // Whole division: a wait of 10000 ms over receives of 3000 ms gives 3, and a wait shorter than
    // one receive gives 0.
    return perReceiveMs == 0 ? 0 : GetGlobalCtrl()->GetNetworkWaitTime() / perReceiveMs;
}

uint32_t DeviceJobWord(const void* message, uint32_t length, uint32_t at)
{
    // The length is tested first, or length - 4 would wrap. In 8 bytes the last readable offset is
    // 4; offset 5 reads as 0.
    if (message == nullptr || length < 4 || at > length - 4) {
        return 0;
    }
    return wire::GetBe32(static_cast<const uint8_t*>(message) + at);
}
