// What produces the raw bytes of one input of a player: a pushed stream or a
// recording file. The defaults answer "not supported".
#pragma once
#include <cstdint>

#include "graph/ErrorCodes.h"
#include "graph/GraphTypes.h"
#include "source/StreamInfo.h"

// Command of AccessBuffer: 0 consume then peek, 1 consume only.
struct SOURCE_ACCESS_CMD {
    uint32_t nCommand;
    uint32_t nCount;
};
struct SOURCE_ACCESS {
    uint8_t* pData;          // out
    uint32_t nLength;        // out
    SOURCE_ACCESS_CMD* pCmd;
};

class ISource {
public:
    virtual ~ISource() = default;
    virtual uint32_t OpenFile(const char* /*path*/, uint32_t* /*streamCount*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t OpenStream(QD_STREAM_DATA* /*header*/, uint32_t* /*streamCount*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t Close() { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t ReadData() { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t InputData(QD_STREAM_DATA* /*data*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetStreamInfo(STREAM_INFO* /*info*/) { return QD_ERR_NOT_SUPPORTED; }
    // type 0: a float fraction in the value's bits; 1 ms; 2 frame number.
    virtual uint32_t SetPosition(uint32_t /*type*/, uint32_t /*value*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetPosition(uint32_t /*type*/, float* /*value*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetIndexCallback(QD_FILE_INDEX_CB /*cb*/, void* /*user*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetBufferValue(uint32_t /*kind*/, uint32_t /*size*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetBufferValue(uint32_t /*kind*/, uint32_t* /*value*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t ResetBuffer(uint32_t /*kind*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t AccessBuffer(SOURCE_ACCESS* /*access*/, uint32_t /*flag*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetPictureSize(uint32_t* /*width*/, uint32_t* /*height*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t Release() { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t ReadDataBackward() { return QD_ERR_NOT_SUPPORTED; }
    // Backward play: when the segment read last is done, moves to the one
    // before and gives its key frame's number as the index counts it (0);
    // ReadDataBackward then reads it. Else nothing (not 0).
    virtual uint32_t BeginBackwardSegment(uint32_t* /*keyFrame*/) { return QD_ERR_NOT_SUPPORTED; }
    // 1 found, 0 not.
    virtual int FindKeyFrame(uint32_t /*type*/, uint32_t /*value*/, QD_FRAME_POS* /*pos*/) { return 0; }
    virtual uint32_t GetKeyFramePos(uint32_t /*type*/, uint32_t /*value*/, QD_FRAME_POS* /*pos*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetNextKeyFramePos(uint32_t /*type*/, uint32_t /*value*/, QD_FRAME_POS* /*pos*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual int IsFileSource() { return 0; }
    virtual int HasIndex() { return 0; }
    virtual uint32_t SetReversePosition(uint32_t /*type*/, uint32_t /*value*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetRefValue(uint8_t* /*buffer*/, uint32_t* /*size*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetRefValue(const uint8_t* /*buffer*/, uint32_t /*size*/) { return QD_ERR_NOT_SUPPORTED; }
};
