#include "FileConvertTask.h"

#include <QDir>
#include <cstring>

#include "ConvertHelpers.h"
#include "ConvertSession.h"

CFileConvertTask::CFileConvertTask()
{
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
    if (!m_pSession || !m_pSession->CreateHandle())
        return false;
    const MEDIA_PARA& dst = item.stDstPara;
    m_pSession->SetTargetContainerIndex(dst.nContainerIndex);
    m_pSession->SetTargetVideoIndex(dst.nVideoIndex);
    m_pSession->SetTargetAudioIndex(dst.nAudioIndex);

    RCL_MEDIA_INFO info;
    std::memset(&info, 0, sizeof info);
    info.nSystemFormat = m_pSession->GetTargetContainerCode();
    info.bHasVideo = 1;
    info.bHasAudio = m_pSession->GetTargetAudioCode() == 0 ? 0 : 1;
    info.nVideoFormat = m_pSession->GetTargetVideoCode();
    info.nAudioFormat = m_pSession->GetTargetAudioCode();
    info.nVideoBitrate = dst.nVideoBitrate;
    info.fFrameRate = dst.fFrameRate;
    info.nSampleRate = dst.nSampleRate;
    info.nAudioBitrate = dst.nAudioBitrate;
    info.wWidth = static_cast<uint16_t>(dst.nWidth);
    info.wHeight = static_cast<uint16_t>(dst.nHeight);
    info.wChannels = static_cast<uint16_t>(dst.nChannels);
    info.wBitsPerSample = 16;
    if (!m_pSession->SetTargetMediaInfo(&info))
        return false;

    const QString dir = GetDirOfPath(QString::fromLocal8Bit(item.szDstPath));
    if (!dir.isEmpty() && !QDir(dir).exists())
        QDir().mkpath(dir);  // a folder that cannot be made fails the start instead

    return m_pSession->Start(item.szSrcPath, item.szDstPath);
}

bool CFileConvertTask::GetProgress(float* pProgress)
{
    return m_pSession && pProgress && m_pSession->GetProgress(pProgress);
}

bool CFileConvertTask::Pause(bool bPause) { return m_pSession && m_pSession->Pause(bPause); }

bool CFileConvertTask::Stop()
{
    if (!m_pSession)
        return false;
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
