// The owner's side of parking a link's receive thread (SuspendRecv): the thread
// parks at its next turn once asked and runs again once the request is taken back.
#pragma once

#include <atomic>
#include <cstdint>

#include "xrt/XrtSync.h"

struct RECV_SUSPEND {
    XRT_MUTEX_T* lock;                     // guards the request against the thread's look
    std::atomic<uint32_t>* request;        // set by the owner: park
    std::atomic<uint32_t>* suspended;      // set by the thread while it is parked
    const std::atomic<uint32_t>* enabled;  // 0: the thread does not park (it has ended)
    uint32_t pollMs;
};

// resume 0: asks the thread to park and waits until it has (or parking ends);
// otherwise takes the request back and waits until the thread runs. Always 0.
int SuspendRecvThread(const RECV_SUSPEND& s, uint32_t resume);
