// The end or close thread of a device job: it waits on the job's end
// semaphore and, once that is posted (the device ended the job, the link was
// lost, or the session stops), closes the job's link. The link is thus never
// closed on its own receive thread.
#pragma once

#include <cstdint>
#include <functional>

#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

class CJobCloseThread {
public:
    CJobCloseThread() = default;
    ~CJobCloseThread();
    CJobCloseThread(const CJobCloseThread&) = delete;
    CJobCloseThread& operator=(const CJobCloseThread&) = delete;

    // The semaphore, count 0. 0, or -1 with last error 41.
    int Init();
    // Destroys the semaphore; the thread must have been joined.
    void Fini();
    // Starts the thread (256 KB stack); `name` begins its log lines. 0, or -1 with 41.
    int Start(const char* name, std::function<void()> closeLink);
    // The job has ended: the thread closes the link. Any thread may post.
    void Post();
    // Posts, joins the thread and forgets it; false when there was none.
    bool PostAndJoin();
    bool Exists() const { return m_thread != nullptr; }

private:
    static uint32_t Entry(void* self);

    XRT_SEM_T m_sem = nullptr;
    XRT_THREAD_T m_thread = nullptr;
    const char* m_name = "";
    std::function<void()> m_close;
};
