// A frame queue: the locked front of one CDataNodeRing. One producer and one
// consumer thread share it; every call is atomic under the list's lock.
#pragma once
#include <cstdint>

#include "os/OsLock.h"
#include "splitter/FrameRecords.h"

class CDataNodeRing;

// Exchanges two node records whole; 1, or 0 when a node or its data buffer is null.
int SwapDataNode(DATA_NODE* a, DATA_NODE* b);

class CDataNodeList {
public:
    enum { PRIVATE_BUFFER_SIZE = 70880 };
    enum { MODE_PLAIN = 0, MODE_BACKWARD = 1 };

    CDataNodeList(int nodeCount, uint32_t nodeSize, int mode);
    ~CDataNodeList();
    CDataNodeList(const CDataNodeList&) = delete;
    CDataNodeList& operator=(const CDataNodeList&) = delete;

    // A new ring from the stored count, node size and mode.
    uint32_t Create();
    // Frees the nodes; the ring stays with 10 empty slots. 0x8000000d without ring.
    uint32_t Destroy();

    // Copies one frame into the write node and commits it. para is an
    // AUDIO_PARA for node type 2, else a VIDEO_PARA (or null).
    uint32_t InputData(const uint8_t* data, uint32_t length, const uint8_t* priv, uint32_t privLength,
                       int32_t nodeType, const void* para);

    DATA_NODE* GetWriteNode();
    int CommitWrite();
    DATA_NODE* GetReadNode();
    int CommitRead();
    DATA_NODE* GetHoldNode();
    uint32_t ResetHoldNode();
    uint32_t Reset();

    // Backward queues only: reverse, or keep every second of, the nodes
    // written since the mark.
    int Reverse();
    int Thin();

    int GetNodeCount();
    int GetFreeCount();
    int GetDataCount();
    // The splitters' node-count report: both counts of queue, when there is
    // one, into whichever pointers are given; always 0.
    static uint32_t ReportCounts(CDataNodeList* queue, int32_t* filled, int32_t* free);

    DATA_NODE* GetFirstNode();
    DATA_NODE* GetNextNode();
    DATA_NODE* PeekWriteNode();
    DATA_NODE* PeekNextWriteNode();

    // The queued node nearest to a time (ms); 0x80000012 when none.
    uint32_t FindNodeByTime(uint32_t time, DATA_NODE** node);
    static uint32_t TimeDiff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

private:
    bool Ready() const;
    bool Readable(bool ignoreMark) const;
    int FilledCount() const;
    DATA_NODE* HoldNodeLocked();
    DATA_NODE* FirstNodeLocked();
    DATA_NODE* NextNodeLocked();
    int CommitWriteLocked();

    CDataNodeRing* m_pRing = nullptr;
    OS_CRITICAL_SECTION m_cs;
    int m_nNodeCount;
    uint32_t m_nNodeSize;
    int m_nMode;
};
