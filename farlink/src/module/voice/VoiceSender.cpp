/*
 * Runs the send loop over one voice link and settles how it ends. StopSending raises m_stopping
 * before it touches the link, while a failed send clears m_linkAlive, which ReportLostLink turns
 * into a close and an exception message. m_linkLock keeps a close from running in the middle of a
 * send.
 */
#include "module/voice/VoiceSender.h"

#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

constexpr uint32_t kSendTimeoutMs = 5000;
constexpr uint32_t kExceptionVoiceLink = 0x8001;
constexpr int32_t kQueueWaitMs = 40;

} // namespace

int CVoiceSender::CreateSems()
{
    if (XRT_SemCreate(&m_dataQueued, 0) != 0 || XRT_SemCreate(&m_stopSem, 0) != 0) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

void CVoiceSender::DestroySems()
{
    if (m_dataQueued != nullptr) {
        XRT_SemDestroy(&m_dataQueued);
        m_dataQueued = nullptr;
    }
    if (m_stopSem != nullptr) {
        XRT_SemDestroy(&m_stopSem);
        m_stopSem = nullptr;
    }
}

void CVoiceSender::StopSending(XRT_THREAD_T* thread)
{
    // Set before the link is stopped, so a send that fails because of the stop is not logged or
    // reported as a lost link.
    m_stopping.store(1);
    {
        std::lock_guard<std::mutex> g(m_linkLock);
        if (m_link >= 0) {
            StopLinkInConnection(m_link);
        }
    }
    if (*thread != nullptr) {
        XRT_SemPost(&m_stopSem);
        XRT_Thread_Wait(*thread);
        *thread = nullptr;
    }
    CloseLink();
}

void CVoiceSender::CloseLink()
{
    std::lock_guard<std::mutex> g(m_linkLock);
    // The exchange hands the link to one caller, so a later CloseLink finds -1 and does nothing.
    const int32_t link = m_link.exchange(-1);
    if (link >= 0) {
        CloseCommandConnection(link);
    }
}

int CVoiceSender::SendOnLink(uint8_t* frame, uint32_t length)
{
    std::lock_guard<std::mutex> g(m_linkLock);
    SEND_BUF send{frame, length, 0};
    return SendContentWithoutRecvInConnection(m_link, &send, kSendTimeoutMs) == 0 ? 0 : -1;
}

void CVoiceSender::SendUntilStopped(const std::function<int()>& sendOne, const char* errorFormat)
{
    while (XRT_SemTimedWait(&m_stopSem, 0) != 0) {
        // The wait is bounded so that a stop posted while no frame is queued is noticed within
        // about 40 ms.
        if (XRT_SemTimedWait(&m_dataQueued, kQueueWaitMs) != 0) {
            continue;
        }
        if (sendOne() != 0) {
            if (m_stopping.load() == 0) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, errorFormat, m_index);
                m_linkAlive.exchange(0);
            }
            break;
        }
    }
}

void CVoiceSender::ReportLostLink()
{
    if (m_linkAlive.load() == 0) {
        CloseLink();
        MsgCallBack_ExceptionMessage(kExceptionVoiceLink, m_userId, m_index, 0);
    }
}
