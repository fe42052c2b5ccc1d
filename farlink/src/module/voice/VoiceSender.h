// What a voice talk and a broadcast member share: the voice link, the send
// thread's use of it against its close, and the send loop that ends on a stop
// or a failed send.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

class CVoiceSender {
protected:
    // The stop and queue semaphores; 0, or -1 with 41.
    int CreateSems();
    void DestroySems();
    // Stops the link's delivery, ends the send thread (when there is one) and closes the link.
    void StopSending(XRT_THREAD_T* thread);
    // Closes the link; waits while the send thread uses it.
    void CloseLink();
    // One frame on the link, under the link lock; 0 or -1.
    int SendOnLink(uint8_t* frame, uint32_t length);
    // Sends each queued frame by sendOne until the stop semaphore is posted or a
    // send fails; a failure while not stopping is logged (errorFormat takes the
    // index) and loses the link.
    void SendUntilStopped(const std::function<int()>& sendOne, const char* errorFormat);
    // After the loop: a lost link is closed and reported to the user's exception callback.
    void ReportLostLink();

    int32_t m_index = -1;
    int32_t m_userId = -1;
    // The send thread's use of the link against its close.
    std::mutex m_linkLock;
    std::atomic<int32_t> m_link{-1};
    XRT_SEM_T m_stopSem = nullptr;
    XRT_SEM_T m_dataQueued = nullptr;
    std::atomic<int32_t> m_linkAlive{1};
    std::atomic<int32_t> m_stopping{0};
};
