// The process-wide control over Stitcher's one Cliplib handle: made on first
// use, it turns every Cliplib result into yes or no (0 is yes). All members
// run on the GUI thread except MergeFileInList, which the merge worker calls.
#pragma once
#include <atomic>
#include <cstdint>

#include "Cliplib.h"

class CCliplibCtrl {
public:
    // The control; the first call makes it and asks Cliplib for the handle.
    // Null only when it cannot be allocated (the next call tries again).
    static CCliplibCtrl* GetInstance();
    static void ReleaseInstance();

    void CreateHandle();
    void DestroyHandle();
    bool AddToMergeList(char* szPath, int32_t nStartMs, int32_t nEndMs);
    bool MergeFileInList(char* szOutputPath);
    bool ClearMergeList();
    bool Stop();
    bool GetPercent(uint32_t* pPercent);
    char* GetLastErrorText();
    // The result of the last list or merge call, for the reason of a refusal.
    int32_t LastResult() const { return m_nLastResult; }

private:
    CCliplibCtrl() = default;
    ~CCliplibCtrl();
    CCliplibCtrl(const CCliplibCtrl&) = delete;
    CCliplibCtrl& operator=(const CCliplibCtrl&) = delete;

    CLIPLIB_HANDLE m_hCliplib = nullptr;
    char m_szErrorText[128] = {};
    // Written by the GUI thread and the worker; read by nobody.
    std::atomic<int32_t> m_nLastResult{0};

    static CCliplibCtrl* s_pInstance;
};
