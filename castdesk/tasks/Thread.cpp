#include "Thread.h"

#include <cstdlib>
#include <new>

#include "HtrlPublisher.h"
#include "PublishCheck.h"
#include "RtspPulisher.h"

CThread::CThread() : QThread(nullptr)
{
    RegisterTaskInfoType();
}

CThread::~CThread() = default;

int CThread::ScaledMs(int ms)
{
    const char* s = getenv("CASTDESK_TIME_SCALE");
    const double scale = s ? atof(s) : 1.0;
    if (!(scale > 0))
        return ms;
    const double v = ms * scale;
    return v < 1 ? 1 : v > 3600000 ? 3600000 : static_cast<int>(v);
}

CProtocol* CThread::CreatePublisher(int protocol)
{
    switch (protocol) {
    case PUBLISH_PROTOCOL_RTSP: return new (std::nothrow) CRtspPulisher;
    case PUBLISH_PROTOCOL_HLS: return new (std::nothrow) CHtrlPublisher;
    default: return nullptr;
    }
}

void CThread::StoreArgs(const QString& strTaskName, const QString& strFileName, const QString& strUrlTail,
                        int iProtocolType, int iTaskId)
{
    if (m_bStored)
        return;
    m_strTaskName = strTaskName;
    m_strFileName = strFileName;
    m_strUrlTail = strUrlTail;
    m_iProtocol = iProtocolType;
    m_iTaskId = iTaskId;
    m_bStored = true;
}

void CThread::ArmAndStart()
{
    m_bRunning.store(true);
    m_bFeeding.store(true);
    m_bFirstReport.store(true);
    m_bChange.store(false);
    m_bLoopActive.store(true);
    if (m_pProtocol)
        m_pProtocol->SetPaused(false);
    start();
}

bool CThread::RequestChange(int iTaskId, bool remove, bool clearFeeding)
{
    if (iTaskId != m_iTaskId)
        return false;
    m_bRemove.store(remove);
    m_bChange.store(true);
    if (clearFeeding)
        m_bFeeding.store(false);
    // The readers see the pause (or the end) now, not once the transform
    // has emptied; a feeder waiting on the transform's full queue is let go.
    if (m_pProtocol)
        m_pProtocol->SetPaused(true);
    // A loop that is just returning sees the removal in EndRun; one that has
    // returned is started again to send the last record.
    if (remove && !m_bLoopActive.exchange(true))
        start();
    return true;
}

bool CThread::EndRun()
{
    m_bLoopActive.store(false);
    return m_bRemove.load() && ClaimFinal();
}

void CThread::EndAndWait()
{
    if (isRunning() && !m_bRemove.load()) {
        m_bRemove.store(true);
        m_bChange.store(true);
        m_bFeeding.store(false);
        if (m_pProtocol)
            m_pProtocol->SetPaused(true);
    }
    wait();
}

STTASKINFO CThread::Info(int state, bool remove) const
{
    STTASKINFO info;
    info.iState = state;
    info.iTaskId = m_iTaskId;
    info.bRemove = remove;
    return info;
}
