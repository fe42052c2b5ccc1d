// One Cliplib handle: a file manager of the engine, the merge list queued on
// it, and the state of the one call that may run on it, which progress and
// stop requests from other threads look at.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "source/FileManager.h"

class CClipSession {
public:
    // Null when no file manager can be had.
    static CClipSession* Create();
    ~CClipSession();
    CClipSession(const CClipSession&) = delete;
    CClipSession& operator=(const CClipSession&) = delete;

    int32_t ClearMergeList();
    int32_t AddToMergeList(const char* path, int32_t startMs, int32_t endMs);
    int32_t MergeFileInList(const char* target);
    int32_t Clip(const char* source, uint32_t startMs, uint32_t endMs, const char* target);
    int32_t GetPercent(uint32_t* percent);
    int32_t Stop();

private:
    explicit CClipSession(FM_HANDLE fm) : m_fm(fm), m_runFm(fm) {}
    bool BeginRun();
    // The result of the call, from what was asked and what came of it.
    int32_t EndRun(int32_t result);
    static int OnMergeEnd(void* fm, const char* text, void* user);
    static int32_t CheckSource(const char* path);
    // Opens the file on the manager: 0 when it is a recording whose frames
    // the engine reads, with its system format.
    int32_t OpenRecording(const char* path, uint32_t* systemFormat);

    FM_HANDLE m_fm;
    // The manager whose progress the running call reports: a clip's own
    // while it runs, else the session's. Under m_mx.
    FM_HANDLE m_runFm;
    std::vector<std::string> m_vQueued; // paths in the file manager's list

    std::mutex m_mx;
    std::condition_variable m_cv;
    bool m_bRunning = false;   // a merge or clip call is under way
    bool m_bStopRun = false;   // the running call is to stop
    bool m_bMergeEnded = false, m_bMergeDone = false;
    bool m_bClipEnded = false;
    std::atomic<bool> m_bFmRunning{false}; // the file manager's progress is this call's
    std::atomic<uint32_t> m_nPercent{0};
};
