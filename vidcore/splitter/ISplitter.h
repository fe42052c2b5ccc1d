// A splitter turns the byte stream of one input into frames with their
// parameter records and hands them to the splitter module's outputs
// (0 video, 1 audio, 2 private data).
#pragma once
#include <cstdint>

#include "graph/ErrorCodes.h"
#include "graph/GraphTypes.h"
#include "source/StreamInfo.h"

// One frame cut synchronously out of a caller's bytes.
struct SPLIT_INPUT {
    const uint8_t* pData;
    uint32_t nLength;
    uint32_t* pConsumed;    // out: bytes used
};
struct SPLIT_OUTPUT {
    uint8_t* pData;         // out: the frame
    uint32_t nLength;
    void* pPara;            // out: its parameter record
};

// Flag types of SetFlag.
enum : uint32_t {
    SPLIT_FLAG_ALL = 0,
    SPLIT_FLAG_SKIP_VIDEO = 1,
    SPLIT_FLAG_SKIP_AUDIO = 2,
    SPLIT_FLAG_SKIP_PRIVATE = 3,
    SPLIT_FLAG_RESYNC_KEY = 5,
};

// Frame queue of a splitter: nodes and their data size.
enum : uint32_t { SPLITTER_QUEUE_NODES = 35, SPLITTER_NODE_SIZE = 65536 };

class ISplitter {
public:
    virtual ~ISplitter() = default;
    virtual uint32_t SplitFrame(SPLIT_INPUT* in, SPLIT_OUTPUT* out) = 0;
    // Parses up to the end of the next complete frame or group; *left gets
    // the bytes not consumed.
    virtual uint32_t InputData(const uint8_t* data, uint32_t length, uint32_t* left) = 0;
    virtual uint32_t SetFlag(uint32_t type, uint32_t on) = 0;
    virtual uint32_t Reset() = 0;
    // type 1 sets the stream key (128 bits only), 0 clears it.
    virtual uint32_t SetDecryptKey(uint32_t type, uint32_t bits, const uint8_t* key) = 0;
    virtual uint32_t Release() = 0;
    virtual uint32_t RestartTimeBase() = 0;
    virtual uint32_t ProcessStream() = 0;
    virtual uint32_t RegisterWatermarkCB(QD_CALLBACK cb, void* user) = 0;
    virtual uint32_t RegisterEncryptTypeCB(uint32_t mode, QD_ENCRYPT_TYPE_CB cb, void* user) = 0;
    virtual uint32_t FlushFrame() = 0;
    virtual uint32_t Split() = 0;
    virtual uint32_t OutputFrame() = 0;
    // Either pointer may be null; nothing is written without a queue.
    virtual uint32_t GetDataNodeCount(int32_t* filled, int32_t* free) = 0;
    virtual uint32_t SetPreRecord(uint32_t on, const STREAM_INFO* info) = 0;
    virtual uint32_t RegisterPreRecordCB(QD_CALLBACK cb, void* user, uint32_t keyFrameTime) = 0;
    // The number the next video frame gets, for a splitter that counts frames
    // itself because the stream numbers none (the file index knows where a
    // repositioned source starts).
    virtual uint32_t SetNextFrameNumber(uint32_t /*number*/) { return QD_ERR_NOT_SUPPORTED; }
};
