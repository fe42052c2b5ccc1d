// The preview and duration-probe operations of CFileConvertTask: each is one
// or two engine calls on the task's port, in this order.
#include "FileConvertTask.h"

bool CFileConvertTask::OpenFile(const char* pPath) { return Vcx_OpenFile(m_nPort, pPath) != 0; }

bool CFileConvertTask::Play(HWND hWnd) { return m_nPort >= 0 && Vcx_Play(m_nPort, hWnd) != 0; }

// The file is closed only after a successful stop; if the stop fails, the close is not tried.
bool CFileConvertTask::StopPlay()
{
    if (m_nPort < 0 || !Vcx_Stop(m_nPort))
        return false;
    return Vcx_CloseFile(m_nPort) != 0;
}

bool CFileConvertTask::CloseFile() { return m_nPort >= 0 && Vcx_CloseFile(m_nPort) != 0; }

// The result of StopPlay is ignored because nothing may be playing yet. Play is tried only if the
// file opened, while the file time is refreshed in either case.
bool CFileConvertTask::OpenAndPlay(const char* pPath, HWND hWnd)
{
    StopPlay();
    const bool ok = OpenFile(pPath) && Play(hWnd);
    GetFileTime();
    return ok;
}

bool CFileConvertTask::PlaySound()
{
    if (m_nPort < 0 || !Vcx_PlaySoundShare(m_nPort))
        return false;
    // The volume call's result is not checked; success means only that the sound was switched on.
    Vcx_SetVolume(m_nPort, 0xFFFF);
    return true;
}

bool CFileConvertTask::PausePlay(bool bPause) { return m_nPort >= 0 && Vcx_Pause(m_nPort, bPause ? 1 : 0) != 0; }

// Without a port this returns 0 and leaves the stored m_nFileTime as it was.
int CFileConvertTask::GetFileTime()
{
    if (m_nPort < 0)
        return 0;
    m_nFileTime = Vcx_GetFileTime(m_nPort);
    return m_nFileTime;
}

int CFileConvertTask::GetPlayedTime()
{
    if (m_nPort < 0)
        return 0;
    m_nPlayedTime = Vcx_GetPlayedTime(m_nPort);
    return m_nPlayedTime;
}

void CFileConvertTask::SetPlayedTime(int nSeconds)
{
    // The engine call takes milliseconds, so 90 seconds are passed as 90000.
    if (m_nPort >= 0)
        Vcx_SetPlayedTimeEx(m_nPort, static_cast<unsigned>(nSeconds) * 1000u);
}
