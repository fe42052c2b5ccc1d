// Watches the Cliplib calls this test program makes: each CLIPLIB_ function
// that Stitcher calls is defined here; it counts the call and passes it on to
// libCliplib.so, except that CLIPLIB_CreateHandle answers 0 while
// refuseHandles is set, and CLIPLIB_GetPercent reports shownPercent (after
// asking the real one) while that is not negative.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "Cliplib.h"

struct CliplibWatch {
    std::atomic<int> createHandle{0}, destroyHandle{0}, clearMergeList{0}, addToMergeList{0};
    std::atomic<int> mergeEntered{0}, mergeReturned{0}, getPercent{0}, stop{0};
    std::atomic<bool> refuseHandles{false};
    std::atomic<int> shownPercent{-1};
    std::atomic<CLIPLIB_HANDLE> lastMergeHandle{nullptr};
    // While set, a merge waits for `release` before it runs.
    std::atomic<bool> holdMerges{false};
    std::mutex mx;
    std::condition_variable cv;
    bool release = false;

    int Calls() const
    {
        return createHandle + destroyHandle + clearMergeList + addToMergeList + mergeEntered + getPercent + stop;
    }
    void Hold()
    {
        std::lock_guard<std::mutex> lock(mx);
        release = false;
        holdMerges = true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mx);
        release = true;
        cv.notify_all();
    }
};

CliplibWatch& Watch();
