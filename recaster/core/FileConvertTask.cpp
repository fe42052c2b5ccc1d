/*
 * Converts one file through a session owned by this object, which also holds an engine port for
 * its whole life. Start creates the library handle, sets the target and begins; progress and pause
 * then act on that handle until Stop destroys it.
 */
#include "FileConvertTask.h"

#include <QDir>
#include <cstring>

#include "ConvertHelpers.h"
#include "ConvertSession.h"
#include "TargetMedia.h"

CFileConvertTask::CFileConvertTask()
{
    // A failed request leaves m_nPort at -1.
    int port = -1;
    if (Vcx_GetPort(&port))
        m_nPort = port;
    m_pSession = new CConvertSession;
}

CFileConvertTask::~CFileConvertTask()
{
    Vcx_FreePort(m_nPort);
    delete m_pSession;
}

bool CFileConvertTask::Start(const ITEM_INFO& item)
{
    // The handle has to exist before the target can be set on it. When a later step fails the
    // handle is kept, and Stop releases it.
    if (!m_pSession || !m_pSession->CreateHandle())
        return false;
    const RCL_MEDIA_INFO info = TargetMediaInfo(*m_pSession, item.stDstPara);
    if (!m_pSession->SetTargetMediaInfo(&info))
        return false;

    const QString dir = GetDirOfPath(QString::fromLocal8Bit(item.szDstPath));
    if (!dir.isEmpty() && !QDir(dir).exists())
        QDir().mkpath(dir);  // a folder that cannot be made fails the start instead

    return m_pSession->Start(item.szSrcPath, item.szDstPath);
}

int32_t CFileConvertTask::LastResult() const { return m_pSession ? m_pSession->GetLastResult() : 0; }

bool CFileConvertTask::GetProgress(float* pProgress)
{
    // A null pointer is answered with false before the library is asked.
    return m_pSession && pProgress && m_pSession->GetProgress(pProgress);
}

bool CFileConvertTask::Pause(bool bPause) { return m_pSession && m_pSession->Pause(bPause); }

bool CFileConvertTask::Stop()
{
    if (!m_pSession)
        return false;
    // The result is taken before the handle goes, and the handle is destroyed even if stopping
    // failed, so the next Start creates its own.
    const bool stopped = m_pSession->Stop();
    m_pSession->DestroyHandle();
    return stopped;
}

QString CFileConvertTask::GetContainerExt(int nIndex) const
{
    return m_pSession ? m_pSession->GetContainerExt(nIndex) : QString();
}

QString CFileConvertTask::GetTargetContainerName(int nIndex) const
{
    return m_pSession ? m_pSession->GetTargetContainerName(nIndex) : QString();
}

QString CFileConvertTask::GetTargetVideoName(int nIndex) const
{
    return m_pSession ? m_pSession->GetTargetVideoName(nIndex) : QString();
}

QString CFileConvertTask::GetTargetAudioName(int nIndex) const
{
    return m_pSession ? m_pSession->GetTargetAudioName(nIndex) : QString();
}
