/*
 * Reads an exact number of bytes by alternating non-blocking reads with polls that share a single
 * time budget. The loop starts with a read, or with a poll when waitFirst is set, and goes round
 * until the count is full or an error, a time-out or the peer's close ends it. A closing flag
 * owned by the caller keeps a deliberate shutdown from overwriting the last error.
 */
#include "base/protocol/RealRecv.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtTimeScale.h"

namespace {

bool Closing(const std::atomic<uint32_t>* closing)
{
    return closing != nullptr && closing->load() != 0;
}

}  // namespace

int DoRealRecvEx(XRT_SOCKET_T sock, void* buffer, uint32_t wanted, uint32_t* got, uint32_t timeoutMs,
                 const std::atomic<uint32_t>* closing, const void* owner, bool waitFirst)
{
    // Elapsed time is an unsigned difference, which stays right when the tick counter wraps: from
    // 0xFFFFFFF0 to 0x10 gives 32.
    uint32_t start = XRT_GetTickCount();
    if (got != nullptr) {
        *got = 0;
    }
    uint32_t have = 0;
    uint8_t* p = static_cast<uint8_t*>(buffer);
    const unsigned self = static_cast<unsigned>(reinterpret_cast<uintptr_t>(owner));
    // Bytes already waiting are read without a wait; the wait comes when none are.
    bool wait = waitFirst;
    while (have < wanted) {
        if (wait) {
            uint32_t elapsed = XRT_GetTickCount() - start;
            // The budget covers the whole call: with 3000 given and 1200 gone the poll gets 1800,
            // and once it is used up it gets 0.
            uint32_t left = elapsed < timeoutMs ? timeoutMs - elapsed : 0;
            pollfd pfd{sock, POLLIN, 0};
            int rc = poll(&pfd, 1, xrt::ScaledPollMs(left));
            // A signal is no failure; the next turn works out the remaining time again, so
            // interruptions do not lengthen the call.
            if (rc < 0 && errno == EINTR) {
                continue;
            }
            if (rc < 0) {
                // errno is kept at once, since the calls below may change it.
                int sysErr = errno;
                if (!Closing(closing)) {
                    SetLastErrorNumber(FLK_ERR_NETWORK_RECV);
                }
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                            "[DoRealRecvEx] select return %d, this=%#x, socket=%d, bCloseSocket=%d, sys_err=%d", rc, self,
                            sock, Closing(closing) ? 1 : 0, sysErr);
                return 9;
            }
            if (rc == 0) {
                if (!Closing(closing)) {
                    SetLastErrorNumber(FLK_ERR_NETWORK_RECV_TIMEOUT);
                }
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                            "[DoRealRecvEx] select time out, timeout=%d, this=%#x, socket=%d, bCloseSocket=%d, sys_err=%d",
                            static_cast<int>(XRT_GetTickCount() - start), self, sock, Closing(closing) ? 1 : 0, errno);
                return 10;
            }
        }
        ssize_t n = recv(sock, p + have, wanted - have, MSG_DONTWAIT);
        // The loop runs only while bytes are missing, so the requested length is above zero and 0
        // means the peer has closed.
        if (n == 0) {
            if (!Closing(closing)) {
                SetLastErrorNumber(FLK_ERR_SOCKET_CLOSED);
            }
            return 73;
        }
        if (n > 0) {
            have += static_cast<uint32_t>(n);
            if (got != nullptr) {
                *got += static_cast<uint32_t>(n);
            }
            // A short read took what was there: the rest needs a wait.
            wait = true;
            continue;
        }
        int sysErr = errno;
        if (sysErr != EAGAIN && sysErr != EWOULDBLOCK && sysErr != EINTR) {
            if (Closing(closing)) {
                return 9;
            }
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                        "[DoRealRecvEx] recv return %d, Socket=%d,  this=%#x, sys_err=%d, nBytesWanted=%d",
                        static_cast<int>(n), sock, self, sysErr, static_cast<int>(wanted - have));
            SetLastErrorNumber(FLK_ERR_NETWORK_RECV);
            return 9;
        }
        // Without waitFirst, a time-out of 0 ends the call here after one empty read, before any
        // poll.
        if (XRT_GetTickCount() - start >= timeoutMs) {
            if (!Closing(closing)) {
                SetLastErrorNumber(FLK_ERR_NETWORK_RECV_TIMEOUT);
            }
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "[DoRealRecvEx] recv timeout, time[%d]>=%d, this=%#x, socket=%d, bCloseSocket=%d, sys_err=%d",
                        static_cast<int>(XRT_GetTickCount() - start), static_cast<int>(timeoutMs), self, sock,
                        Closing(closing) ? 1 : 0, sysErr);
            return 10;
        }
        wait = true;
    }
    return 0;
}
