// Filling one node of a splitter's output queue.
#pragma once
#include <cstdint>

#include "splitter/FrameRecords.h"

// What a splitter writes into the PARA_TAIL of the nodes it queues.
struct SPLITTER_TAIL_STATE {
    uint32_t nVideoCodec;
    uint32_t nAudioCodec;
    uint32_t nSkipFlags;
    uint32_t nThird; // maker's stream: block count; PS/TS: key-frame-seen flag
};

// Copies the frame into the node's data buffer and the parameter record
// (VIDEO_FRAME_INFO, AUDIO_PARA or PRIVATE_PARA by node type) followed by a
// PARA_TAIL into its parameter buffer. Another node type stores only the
// type. 0x80000008 for a null node or record or a zero length; 0x80000003
// when a buffer cannot be had (the node must not be committed then).
uint32_t FillupDataNode(DATA_NODE* node, const void* para, const uint8_t* data, uint32_t length,
                        int32_t nodeType, const SPLITTER_TAIL_STATE& state);
