// The key-frame index of one recording file: its key frames in file order,
// searched by frame number, time or absolute date.
#pragma once
#include <cstdint>

#include "QdRecords.h"

// One key frame. Offset, time and frame number are 64-bit values carried as a
// high word and a low word; the searches look at the low words only.
struct KEY_FRAME_NODE {
    KEY_FRAME_NODE* pPrev;
    KEY_FRAME_NODE* pNext;
    uint32_t nOffsetHigh;
    uint32_t nOffsetLow;     // first byte of the key frame in the file
    uint32_t nTimeHigh;
    uint32_t nTimeLow;       // ms after the first key frame of the file
    uint32_t nFrameHigh;
    uint32_t nFrameLow;
    uint32_t nSize;          // bytes of the key frame as the builder measures them
    QD_SYSTEM_TIME* pAbsTime; // owned by the node; day of week 0
    uint8_t byReserved[16];
};

inline uint64_t KeyFrameOffset(const KEY_FRAME_NODE& n)
{
    return ((uint64_t)n.nOffsetHigh << 32) | n.nOffsetLow;
}
inline void SetKeyFrameOffset(KEY_FRAME_NODE& n, uint64_t offset)
{
    n.nOffsetHigh = (uint32_t)(offset >> 32);
    n.nOffsetLow = (uint32_t)offset;
}

class CKeyFrameList {
public:
    CKeyFrameList() = default;
    virtual ~CKeyFrameList();
    CKeyFrameList(const CKeyFrameList&) = delete;
    CKeyFrameList& operator=(const CKeyFrameList&) = delete;

    // Takes ownership of a filled node (and its date record).
    void Append(KEY_FRAME_NODE* node);
    int32_t GetCount() const { return m_nCount; }
    KEY_FRAME_NODE* GetFirst() const { return m_pFirst; }
    void Clear();

    // Key frame at or before the frame number; null before the first or
    // after the last.
    KEY_FRAME_NODE* FindByFrameNum(uint32_t frameHigh, uint32_t frameLow) const;
    // Key frame at or before the time; the first before it, the last after.
    KEY_FRAME_NODE* FindByTime(uint32_t timeHigh, uint32_t timeLow) const;
    // First key frame whose date equals the one given to the second (day of
    // week and milliseconds not compared).
    KEY_FRAME_NODE* FindByAbsTime(const QD_SYSTEM_TIME* date) const;

    // A zeroed node with a zeroed date record, or null.
    static KEY_FRAME_NODE* NewNode();
    static void FreeNode(KEY_FRAME_NODE* node);

private:
    KEY_FRAME_NODE* m_pFirst = nullptr;
    KEY_FRAME_NODE* m_pLast = nullptr;
    int32_t m_nCount = 0;
};
