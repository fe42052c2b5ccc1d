// The receive helper of the links and the listen server: exactly `wanted` bytes
// within a time-out, over poll().
#pragma once

#include <atomic>
#include <cstdint>

#include "xrt/XrtSocket.h"

// 0 when every byte arrived, else 9 (socket error), 10 (time-out) or 73 (peer
// closed); the last error is set to the same number unless *closing is non-zero.
// *got (when given) counts the bytes read, also on failure. Every read is
// non-blocking (MSG_DONTWAIT), whatever the socket's mode. owner only names the
// caller in log lines. waitFirst: the bytes are not expected to be there yet (a
// reply to a request just sent), so the first read comes after a wait instead of
// before it.
int DoRealRecvEx(XRT_SOCKET_T sock, void* buffer, uint32_t wanted, uint32_t* got, uint32_t timeoutMs,
                 const std::atomic<uint32_t>* closing, const void* owner, bool waitFirst = false);
