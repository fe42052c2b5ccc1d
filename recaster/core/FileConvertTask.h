// Runs one file conversion through a conversion session and, on the same
// object, plays or probes a file through one engine port (taken at
// construction, freed at destruction; -1 when none was free).
#pragma once
#include <QString>
#include <cstdint>

#include "TaskRecords.h"
#include "VcxApi.h"

class CConvertSession;

class CFileConvertTask {
public:
    CFileConvertTask();
    ~CFileConvertTask();
    CFileConvertTask(const CFileConvertTask&) = delete;
    CFileConvertTask& operator=(const CFileConvertTask&) = delete;

    // Conversion.
    bool Start(const ITEM_INFO& item);
    bool GetProgress(float* pProgress);
    bool Pause(bool bPause);
    bool Stop();
    // The conversion library's last failed result of the task (0 none).
    int32_t LastResult() const;
    QString GetContainerExt(int nIndex) const;
    QString GetTargetContainerName(int nIndex) const;
    QString GetTargetVideoName(int nIndex) const;
    QString GetTargetAudioName(int nIndex) const;

    // Preview and duration probe over the port.
    bool OpenFile(const char* pPath);
    bool Play(HWND hWnd);
    bool StopPlay();
    bool CloseFile();
    bool OpenAndPlay(const char* pPath, HWND hWnd);
    bool PlaySound();
    bool PausePlay(bool bPause);
    int GetFileTime();
    int GetPlayedTime();
    void SetPlayedTime(int nSeconds);

    int Port() const { return m_nPort; }
    CConvertSession* Session() const { return m_pSession; }

private:
    int32_t m_nPort = -1;
    int32_t m_nFileTime = 0;
    int32_t m_nPlayedTime = 0;
    CConvertSession* m_pSession = nullptr;
};
