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

int OpenDeviceJobLink(const DEVICE_JOB_LINK& job, std::atomic<int32_t>* link)
{
    if (link->load() >= 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    UserCtrl* users = GetUserCtrl();
    return LinkRequestLoop(
        job.user,
        [&](uint32_t* status) -> int {
            *status = 0;
            LINK_PARAM p;
            std::memset(&p, 0, sizeof p);
            p.dwCommand = job.command;
            p.dwUserID = users->GetDevUserIDByIndex(job.user);
            p.dwDevVersion = users->GetDevVersionByIndex(job.user);
            p.dwLoginWord = kClientVersionWord;
            p.iSocket = job.attach != 0 ? job.pushSocket : -1;
            p.byPushLink = job.attach;
            users->GetDevAddrByIndex(job.user, &p.struDevAddr);
            int32_t opened = -1;
            if (OpenCommandConnection(&p, job.callback, job.owner, &opened) != 0) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] open link of command %#x failed[%u]", job.index,
                            job.command, GetLastErrorNumber());
                if (job.openError != 0) {
                    SetLastErrorNumber(job.openError);
                }
                return -1;
            }
            link->store(opened);
            if (job.attach != 0) {
                return 0;
            }
            // The link sends from a buffer of its own; the body is only read.
            SEND_BUF send{const_cast<void*>(job.body), job.bodyLength, 0};
            uint8_t reply[kReplyRoom] = {};
            RECV_BUF recv;
            std::memset(&recv, 0, sizeof recv);
            // A caller's reply buffer takes the body as it is, however long.
            recv.pBuf = job.replyBody != nullptr ? job.replyBody : reply;
            recv.len = job.replyBody != nullptr ? job.replyRoom : sizeof reply;
            recv.bCutToBuffer = 1;
            if (SendCommandWithRecv(opened, job.command, &send, &recv) != 0) {
                *status = recv.nDvrStatus;
                if (job.lastStatus != nullptr) {
                    *job.lastStatus = recv.nDvrStatus;
                }
                const uint32_t error = GetLastErrorNumber();
                CloseDeviceJobLink(link, job.index);
                SetLastErrorNumber(error);
                return -1;
            }
            return 0;
        },
        nullptr);
}

void CloseDeviceJobLink(std::atomic<int32_t>* link, int32_t index)
{
    const int32_t old = link->exchange(-1);
    if (old >= 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Close link: %d!", index, old);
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
    return perReceiveMs == 0 ? 0 : GetGlobalCtrl()->GetNetworkWaitTime() / perReceiveMs;
}

uint32_t DeviceJobWord(const void* message, uint32_t length, uint32_t at)
{
    if (message == nullptr || length < 4 || at > length - 4) {
        return 0;
    }
    return wire::GetBe32(static_cast<const uint8_t*>(message) + at);
}
