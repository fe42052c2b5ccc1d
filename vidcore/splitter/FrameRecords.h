// Records that travel with every frame between the engine's modules, and the
// node a queued frame sits in. In-memory records: natural layout, real pointers.
#pragma once
#include <cstdint>

#include "QdRecords.h"

// Frame type codes (first field of VIDEO_PARA).
enum : int32_t {
    FRAME_TYPE_KEY = 0x1001,
    FRAME_TYPE_KEY2 = 0x1002,
    FRAME_TYPE_P = 0x1003,
    FRAME_TYPE_P_B1 = 0x1004,
    FRAME_TYPE_P_B2 = 0x1005,
    FRAME_TYPE_B = 0x1008,
    FRAME_TYPE_YV12 = 3,
};

// Node types of DATA_NODE.
enum : int32_t {
    FRAME_NORMAL_VIDEO = 0,
    FRAME_NO_PICTURE = 1,
    FRAME_AUDIO = 2,
    FRAME_PRIVATE = 3,
};

// Flag bits of VIDEO_PARA::nFlags.
enum : uint32_t {
    VIDEO_FLAG_INTERLACED = 0x1,
    VIDEO_FLAG_POSTPROCESS0 = 0x2,
    VIDEO_FLAG_DESCRIPTOR44 = 0x4,
    // Frames in decoding order from a stream that announces no B-picture
    // count: the video decoder puts the pictures in display order.
    VIDEO_FLAG_DECODING_ORDER = 0x8,
};

// Codec code of the private-data stream.
enum : uint32_t { CODEC_PRIVATE_DATA = 0xBDBF };

struct VIDEO_PARA {
    int32_t nFrameType;
    int32_t nWidth;
    int32_t nHeight;
    uint32_t nTimeStamp;      // ms since the stream's time base
    uint32_t nFrameNum;       // counted from the first key frame
    uint32_t nFlags;
    float fFrameRate;
    QD_SYSTEM_TIME stAbsTime; // day of week always 0
    int32_t nKeyFrame;        // picture comes from a 0x1001 frame
    int32_t nCodecInterlace;  // 1: fields interleaved line by line
    uint32_t nFrameCounter;   // the stream's own frame number
    uint8_t* pWatermark;
    uint32_t nWatermarkLen;
    int32_t nWatermarkFlag;   // 1: the two fields above are valid
};

// Sent by a splitter with each coded video frame.
struct VIDEO_FRAME_INFO {
    int32_t nFramePeriod;     // ms per frame
    int32_t nBCount;          // pictures behind the first one, 0..2
    int32_t nInterlace;
    uint32_t dwDescriptor[4];
    VIDEO_PARA stVideoPara;
};

struct AUDIO_PARA {
    int32_t nChannels;
    int32_t nBitsPerSample;
    int32_t nSampleRate;
    int32_t nBitRate;
    uint32_t nTimeStamp;
    int32_t nDuration;        // ms
};

struct PRIVATE_PARA {
    int32_t nKind;            // 2 raw/watermark, 3..5 analysis, 7 OEM text, 8 motion grid
    int32_t nSubType;
    int32_t nValue;           // -1 where the block has none
    uint32_t nTimeStamp;
};

// Appended behind the parameter record of a splitter's queued node.
struct PARA_TAIL {
    uint32_t nCodec;
    uint32_t nSkipFlags;
    uint32_t nThird;
};

// The frame parameters of a node: video, or audio in the same place.
union NODE_PARA {
    VIDEO_PARA stVideo;
    AUDIO_PARA stAudio;
};

// One frame of a queue. The node owns its three 64-byte aligned buffers;
// capacities only grow.
struct DATA_NODE {
    uint8_t* pData;
    uint8_t* pParam;          // splitter queues: record + PARA_TAIL; renderer: private block
    uint8_t* pExtra;          // renderer queues: the watermark block
    uint32_t nDataCap;
    uint32_t nDataLen;        // 0: the node is empty
    uint32_t nParamCap;
    uint32_t nParamLen;
    uint32_t nExtraCap;
    uint32_t nExtraLen;
    int32_t nType;
    NODE_PARA stPara;
};
