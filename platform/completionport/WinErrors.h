#pragma once
// Windows error numbers that the callers of the completion engine use and
// print, and their message texts.
#include <cstddef>
#include <cstdint>

namespace cport {

enum : uint32_t {
    kErrNetnameDeleted = 64,
    kErrWaitTimeout = 258,
    kErrOperationAborted = 995,
    kErrIoPending = 997,
    kWsaInvalid = 10022,
    kWsaTooManyFiles = 10024,
    kWsaWouldBlock = 10035,
    kWsaAddrInUse = 10048,
    kWsaConnAborted = 10053,
    kWsaConnReset = 10054,
    kWsaNoBufs = 10055,
    kWsaConnRefused = 10061,
};

// errno to a Windows number. forCompletion: a reset socket reports 64 in a
// completion and 10054 from a direct call. Unknown values stay as they are.
uint32_t ErrorFromErrno(int err, bool forCompletion = false);

// The message text of a number into buf (at most size - 1 characters).
// Numbers without an entry fall back to strerror of the value.
void ErrorText(uint32_t err, char* buf, size_t size);

// The error of the calling thread's last failed engine call.
uint32_t LastError();
void SetLastError(uint32_t err);

} // namespace cport
