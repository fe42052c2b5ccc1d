// One Cliplib handle: the merge list queued on it and the state of the one
// call that may run on it, which progress and stop requests from other
// threads look at.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "MediaShape.h"

class CCopyWriter;

class CClipSession {
public:
    // Null when no memory can be had.
    static CClipSession* Create();
    CClipSession(const CClipSession&) = delete;
    CClipSession& operator=(const CClipSession&) = delete;

    int32_t ClearMergeList();
    int32_t AddToMergeList(const char* path, int32_t startMs, int32_t endMs);
    int32_t MergeFileInList(const char* target);
    int32_t Clip(const char* source, uint32_t startMs, uint32_t endMs, const char* target);
    int32_t GetPercent(uint32_t* percent);
    int32_t Stop();

private:
    CClipSession() = default;
    bool BeginRun();
    // The result of the call, from what was asked and what came of it.
    int32_t EndRun(int32_t result);
    // Raises the progress (never lowers it); below 100 while the call runs.
    void Advance(double share);
    // Ends the written file and checks it against what was written.
    static int32_t FinishAndCheck(CCopyWriter& writer, const std::string& path);

    std::vector<std::string> m_vQueued; // paths in list order
    MediaShape m_queuedShape;           // of the first queued file

    std::mutex m_mx;
    bool m_bRunning = false; // a merge or clip call is under way; under m_mx
    std::atomic<bool> m_bStopRun{false};
    std::atomic<uint32_t> m_nPercent{0};
};
