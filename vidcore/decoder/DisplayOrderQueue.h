// Decoded pictures of a stream whose frames arrive in decoding order, held
// back and handed out in display order (by time stamp).
//
// Two release rules:
// - no announced count (foreign streams): when an anchor (I or P) arrives,
//   every held picture shown no later than the previous anchor is final,
//   since the pictures shown before an anchor are all coded before the next
//   anchor; this holds for any number of B pictures and for B pyramids;
// - an announced count (the maker's groups sent block by block): the anchor's
//   B pictures follow it at once, so the group is final with its last B.
#pragma once
#include <cstdint>
#include <vector>

#include "splitter/FrameRecords.h"

class CDisplayOrderQueue {
public:
    struct Picture {
        std::vector<uint8_t> data;
        uint32_t size = 0;
        VIDEO_PARA para{};
        int32_t period = 0;
        int32_t interlace = 0;  // the frame's interlace flag
        uint64_t order = 0;     // arrival, breaks ties of equal time stamps
        bool placeholder = false;  // a frame not shown: it only keeps its number's place
    };

    // A frame arrives: B (true) or anchor, with its time stamp and, for an
    // anchor, the B pictures announced behind it (-1 none announced). Makes
    // final what the frame shows to be.
    void Arrive(bool isB, uint32_t timeStamp, int32_t announcedB);
    // Its picture, when it decoded (copied).
    void Add(const uint8_t* picture, uint32_t size, const VIDEO_PARA& para, int32_t period, int32_t interlace);
    // A frame that is not shown (backward play drops it, or decodes it only
    // as a reference) still takes its place among the numbers, so that the
    // pictures beside it keep theirs; it never becomes ready.
    void AddPlaceholder(const VIDEO_PARA& para);
    // Everything held becomes final (end of the input, a key-only mode).
    void ReleaseAll();
    // Drops every picture (seek, reset).
    void Clear();

    bool HasReady() const { return !m_ready.empty(); }
    Picture& Front() { return *m_ready.front(); }
    void PopFront();
    uint32_t HeldCount() const { return (uint32_t)m_held.size(); }

private:
    void Release(bool all, uint32_t upTo);
    Picture* Take();

    std::vector<Picture*> m_held;   // decoding order
    std::vector<Picture*> m_ready;  // display order, oldest first
    std::vector<Picture*> m_free;
    bool m_bHaveAnchor = false;
    uint32_t m_nAnchorTime = 0;
    int32_t m_nAnnounced = -1;      // of the last anchor
    int32_t m_nBSince = 0;          // B frames since the last anchor
    bool m_bGroupDone = false;     // the announced group ends with the next picture added
    uint64_t m_nOrder = 0;

public:
    CDisplayOrderQueue() = default;
    ~CDisplayOrderQueue();
    CDisplayOrderQueue(const CDisplayOrderQueue&) = delete;
    CDisplayOrderQueue& operator=(const CDisplayOrderQueue&) = delete;
};
