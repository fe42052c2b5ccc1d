// The reading side of an opened recording file: owns the file, describes its
// streams, indexes its key frames on a thread of its own and positions the
// file for its demultiplexer.
#pragma once
#include <cstdint>

#include "demux/KeyFrameList.h"
#include "source/StreamInfo.h"

class IFileDemux;

// Results of the demultiplexer sources and demultiplexers.
enum : uint32_t {
    DEMUX_OK = 0,
    DEMUX_ERR_NONE = 0x80000000,      // no frame, node or data
    DEMUX_ERR_PARAM = 0x80000002,
    DEMUX_ERR_OPEN = 0x80000003,      // cannot open, or no file
    DEMUX_ERR_NO_MEMORY = 0x80000004,
    DEMUX_ERR_FULL = 0x80000005,      // demultiplexer buffer full
    DEMUX_ERR_NOT_OFFERED = 0x80000006,
};

// Called on the index thread with "Index revise!!" or "Index createdone!!".
typedef int (*DEMUX_SOURCE_CB)(void* owner, const char* text, void* user);

extern const char* const INDEX_TEXT_REVISE;  // "Index revise!!"
extern const char* const INDEX_TEXT_DONE;    // "Index createdone!!"

class IDemuxSource {
public:
    virtual ~IDemuxSource() = default;
    virtual uint32_t Create() = 0;
    virtual uint32_t Release() = 0;
    virtual uint32_t SetMediaHeader(const uint8_t* header) = 0;
    virtual uint32_t SetDemux(IFileDemux* demux) = 0;
    virtual uint32_t Open(const char* path, STREAM_INFO* info) = 0;
    virtual uint32_t Close() = 0;
    // 0x80000000 until the index is done.
    virtual uint32_t GetKeyFrameList(KEY_FRAME_NODE* first, uint32_t* count) = 0;
    virtual uint32_t SetIndexCallback(void* owner, DEMUX_SOURCE_CB cb, void* user) = 0;
    virtual uint32_t SetExtraCallback(void* owner, DEMUX_SOURCE_CB cb, void* user) = 0;
    // kind 0 frame number, 1 time, 2 date.
    virtual uint32_t Locate(uint32_t kind, const QD_SYSTEM_TIME* date, uint32_t frameHigh, uint32_t frameLow,
                            uint32_t timeHigh, uint32_t timeLow, KEY_FRAME_NODE* out) = 0;
    virtual uint32_t ReadData() = 0;
    virtual uint32_t SeekByTime(uint32_t time, KEY_FRAME_NODE* out) = 0;
    virtual uint32_t GetIndexProgress(float* percent) = 0;
    virtual uint32_t GetIndexRatio(float* percent) = 0;
    virtual int64_t Seek(uint32_t offsetLow, uint32_t offsetHigh, int origin) = 0;
    virtual uint32_t GetFrameRange(uint32_t* firstLow, uint32_t* firstHigh, uint32_t* lastLow,
                                   uint32_t* lastHigh) = 0;
};
