// The fixed ring of DATA_NODE records behind a frame queue. Not locked by
// itself: CDataNodeList guards it.
#pragma once
#include <cstdint>

#include "splitter/FrameRecords.h"

class CDataNodeRing {
public:
    explicit CDataNodeRing(int mode);
    ~CDataNodeRing();
    CDataNodeRing(const CDataNodeRing&) = delete;
    CDataNodeRing& operator=(const CDataNodeRing&) = delete;

    // (Re)allocates count + 1 slots (count 1..400, else 10) and one hold node,
    // each with a data buffer of nodeSize and, when privSize is not 0, a
    // private buffer of privSize. 0, 0x80000008 for node size 0, 0x80000003
    // when memory fails (the ring is then empty with 10 slots).
    uint32_t Init(int count, uint32_t nodeSize, uint32_t privSize);
    // Frees every buffer and the node array; back to 10 slots, no mark.
    void Free();

    // Moves b's buffers into a and a's into b; b's parameters are copied over a's.
    static uint32_t SwapNodeBuffers(DATA_NODE* a, DATA_NODE* b);

    bool HasNodes() const { return m_pNodes != nullptr; }
    int Wrap(int i) const;
    DATA_NODE* Node(int i) const { return &m_pNodes[i]; }
    DATA_NODE* HoldNode() const { return &m_pNodes[m_nSlots]; }

    int m_nWrite = 0;
    int m_nRead = 0;
    int m_nSlots = 10;
    int m_nCursor = 0;
    int m_nMark = -1;
    int m_nHoldPending = 1;
    int m_nMode = 0;
    DATA_NODE* m_pNodes = nullptr;
};
