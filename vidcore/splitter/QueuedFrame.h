// The hand-out side of a splitter's output queue: reading back what
// FillupDataNode stored behind a node's record, and where the node goes.
#pragma once
#include <cstdint>

#include "splitter/FrameRecords.h"
#include "splitter/SplitFlags.h"

class CDataNodeList;

// The PARA_TAIL behind a node's record; all zero when the node has none.
PARA_TAIL ReadParaTail(const DATA_NODE* node);

// Where a PS/TS or RTP queue's node goes.
struct QUEUED_FRAME {
    bool bSend;      // false: the node is dropped unseen
    uint32_t nPin;   // 0 video, 1 audio, 2 private
    uint32_t nCodec; // as the node's tail names it
};

// The queue's next node, or null when there is none. It is sent when it is
// of a frame type, its type is not skipped by the flags it was queued under
// (in `skip`'s bit layout) and it was queued after the key frame.
DATA_NODE* NextQueuedFrame(CDataNodeList* queue, const SPLIT_FLAG_BITS& skip, QUEUED_FRAME* out);
