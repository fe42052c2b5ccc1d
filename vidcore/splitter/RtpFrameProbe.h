// What kind of picture an RTP-carried frame holds, and its size where the
// frame says: H.264 slices and sequence sets, MPEG-4 planes and layers, JPEG.
// Readers stop at the end of the frame.
#pragma once
#include <cstdint>

struct RTP_FRAME_PROBE {
    uint16_t nWidth;
    uint16_t nHeight;
    uint16_t nFrameType;   // 0x1001 I, 0x1003 P, 0x1008 B
    uint16_t nInterlaced;  // H.264: fields coded, height already doubled
};

// 0; 0x80000008 for no data or a short or bad header; 0x80000004 for an
// unknown codec or no picture found. Fields not found stay as they were.
uint32_t RtpProbeFrame(uint32_t codec, const uint8_t* data, uint32_t length, RTP_FRAME_PROBE* out);
