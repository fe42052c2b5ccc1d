/*
 * Asks the receive thread to park or run through shared flags, then polls until the thread has
 * answered.
 */
#include "base/protocol/RecvSuspend.h"

#include "xrt/XrtBase.h"

int SuspendRecvThread(const RECV_SUSPEND& s, uint32_t resume)
{
    if (s.enabled->load() == 0) {
        return 0;
    }
    if (resume != 0) {
        XRT_MutexLock(s.lock);
        s.request->store(0);
        // The thread sets its flag under this lock, so it is either parked already or will find
        // the request gone.
        bool parked = s.suspended->load() != 0;
        XRT_MutexUnlock(s.lock);
        if (parked) {
            while (s.suspended->load() != 0) {
                XRT_Sleep(s.pollMs);
            }
        }
        return 0;
    }
    XRT_MutexLock(s.lock);
    if (s.request->load() != 0 || s.suspended->load() != 0) {
        XRT_MutexUnlock(s.lock);
        return 0;
    }
    s.request->store(1);
    XRT_MutexUnlock(s.lock);
    // Parking can be switched off during the wait, so that ends it too.
    while (s.suspended->load() == 0 && s.enabled->load() != 0) {
        XRT_Sleep(s.pollMs);
    }
    return 0;
}
