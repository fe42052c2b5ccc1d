/*
 * Runs one callback on a thread of its own once a semaphore is posted. The calls go Init, Start,
 * Post as often as needed, PostAndJoin, Fini; the destructor makes the last two, in that order
 * because the thread waits on the semaphore.
 */
#include "base/baseengine/JobCloseThread.h"

#include <cerrno>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

namespace {

const uint32_t kCloseThreadStack = 0x40000;

} // namespace

CJobCloseThread::~CJobCloseThread()
{
    PostAndJoin();
    Fini();
}

int CJobCloseThread::Init()
{
    if (m_sem == nullptr && XRT_SemCreate(&m_sem, 0) != 0) {
        m_sem = nullptr;
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

void CJobCloseThread::Fini()
{
    if (m_sem != nullptr) {
        XRT_SemDestroy(&m_sem);
        m_sem = nullptr;
    }
}

int CJobCloseThread::Start(const char* name, std::function<void()> closeLink)
{
    // A thread that has run to its end still counts until PostAndJoin clears m_thread; a Start
    // before that fails with 12.
    if (m_sem == nullptr || m_thread != nullptr) {
        SetLastErrorNumber(m_sem == nullptr ? 41 : 12);
        return -1;
    }
    // Set before the thread exists, as Entry reads both. The name is not copied and must outlive
    // the thread.
    m_name = name;
    m_close = std::move(closeLink);
    m_thread = XRT_Thread_Create(&CJobCloseThread::Entry, this, kCloseThreadStack, 0);
    if (m_thread == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s create failed[syserr: %d]", m_name, errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

void CJobCloseThread::Post()
{
    if (m_sem != nullptr) {
        XRT_SemPost(&m_sem);
    }
}

bool CJobCloseThread::PostAndJoin()
{
    if (m_thread == nullptr) {
        return false;
    }
    Post();
    // The callback must not get here: the thread would wait for itself.
    XRT_Thread_Wait(m_thread);
    m_thread = nullptr;
    return true;
}

uint32_t CJobCloseThread::Entry(void* self)
{
    CJobCloseThread* t = static_cast<CJobCloseThread*>(self);
    // There is one wait, so the callback runs at most once per Start, however many posts come.
    if (XRT_SemWait(&t->m_sem) == 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "%s LinkClose", t->m_name);
        if (t->m_close) {
            t->m_close();
        }
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "%s Exit", t->m_name);
    return 0;
}
