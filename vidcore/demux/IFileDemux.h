// A file demultiplexer: cuts the bytes its demultiplexer source pushes in
// into whole frames, as they stand in the file, one frame per call.
#pragma once
#include <cstdint>

// Frame kinds.
enum : uint32_t {
    DEMUX_KIND_HEADER = 0,
    DEMUX_KIND_KEY = 0x1000,
    DEMUX_KIND_VIDEO_B = 0x1001,
    DEMUX_KIND_VIDEO_P = 0x1002,
    DEMUX_KIND_AUDIO = 0x2000,
    DEMUX_KIND_PRIVATE = 0x3000,
};

struct DEMUX_FRAME_INFO {
    uint32_t nKind;
    const uint8_t* pData;  // valid until the next call
    uint32_t nLength;
    uint32_t nYear, nMonth, nDay, nHour, nMinute, nSecond;
    uint32_t nTimeLow;     // ms
    uint32_t nFrameNum;    // 0xFFFFFFFF where a frame has none
    float fFrameRate;      // -1 for private data
    uint16_t wWidth, wHeight;
    uint32_t nTimeHigh;
};

class IFileDemux {
public:
    virtual ~IFileDemux() = default;
    virtual uint32_t Create() = 0;
    virtual uint32_t Release() = 0;
    virtual uint32_t SetMediaHeader(const uint8_t* header) = 0;
    virtual uint32_t InputData(const uint8_t* data, uint32_t count) = 0;
    virtual uint32_t GetFrame(DEMUX_FRAME_INFO* frame) = 0;
    virtual uint32_t Reset() = 0;
    // The bytes fed so far are all there is: a frame kept open for what
    // might follow it is complete, and the next GetFrame hands it out. 0 when
    // there is such a frame, else 0x80000000 (DEMUX_ERR_NONE).
    virtual uint32_t EndOfData() { return 0x80000000u; }
};
