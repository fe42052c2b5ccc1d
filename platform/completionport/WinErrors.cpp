/*
 * Translates errno values into Windows error numbers, keeps a last error per thread and turns
 * numbers into text. A failed call's errno goes through ErrorFromErrno and the result into
 * SetLastError; LastError reads it back on the same thread only. Nothing here resets the stored
 * number on success, so it has meaning only after a call that reported failure.
 */
#include "WinErrors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cport {

namespace {

thread_local uint32_t t_lastError = 0;

struct ErrorEntry {
    uint32_t code;
    const char* text;
};

const ErrorEntry kTexts[] = {
    {kErrNetnameDeleted, "The specified network name is no longer available."},
    {kErrWaitTimeout, "The wait operation timed out."},
    {kErrOperationAborted, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {kErrIoPending, "Overlapped I/O operation is in progress."},
    {kWsaInvalid, "An invalid argument was supplied."},
    {kWsaTooManyFiles, "Too many open sockets."},
    {kWsaWouldBlock, "A non-blocking socket operation could not be completed immediately."},
    {kWsaAddrInUse, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {kWsaConnAborted, "An established connection was aborted by the software in your host machine."},
    {kWsaConnReset, "An existing connection was forcibly closed by the remote host."},
    {kWsaNoBufs, "An operation on a socket could not be performed because the system lacked sufficient buffer space or because a queue was full."},
    {kWsaConnRefused, "No connection could be made because the target machine actively refused it."},
};

} // namespace

uint32_t ErrorFromErrno(int err, bool forCompletion)
{
    switch (err) {
    case 0: return 0;
    case EAGAIN: return kWsaWouldBlock;
    case ENOBUFS:
    case ENOMEM: return kWsaNoBufs;
    case EINPROGRESS: return kErrIoPending;
    case ECONNRESET:
    // With forCompletion set ECONNRESET becomes 64, without it 10054; EPIPE is treated the same
    // way.
    case EPIPE: return forCompletion ? kErrNetnameDeleted : kWsaConnReset;
    case EMFILE: return kWsaTooManyFiles;
    case EADDRINUSE: return kWsaAddrInUse;
    case EINVAL: return kWsaInvalid;
    case ECONNABORTED: return kWsaConnAborted;
    case ECONNREFUSED: return kWsaConnRefused;
    // An errno without a case keeps its value, so ETIMEDOUT stays 110 on Linux and ErrorText can
    // still look it up with strerror_r.
    default: return static_cast<uint32_t>(err);
    }
}

void ErrorText(uint32_t err, char* buf, size_t size)
{
    if (!buf || size == 0)
        return;
    for (const ErrorEntry& e : kTexts) {
        if (e.code == err) {
            snprintf(buf, size, "%s", e.text);
            return;
        }
    }
    char tmp[256];
    // The GNU strerror_r returns the text and may leave tmp untouched, so the message must be read
    // through s.
    const char* s = strerror_r(static_cast<int>(err), tmp, sizeof tmp);
    snprintf(buf, size, "%s", s);
}

uint32_t LastError() { return t_lastError; }
void SetLastError(uint32_t err) { t_lastError = err; }

} // namespace cport
