// The frame parameter probe: frame type (I, P, B) and, where the elementary
// stream carries it, the picture size of one frame of a container that does
// not say. Stateless; allocates nothing; reads nothing beyond the frame.
#pragma once
#include <cstdint>

struct FRAME_PROBE_INFO {
    uint16_t wWidth;
    uint16_t wHeight;
    uint16_t wFrameType;   // 0x1001 I, 0x1003 P, 0x1008 B
    uint16_t wInterlaced;  // H.264: fields coded, height already doubled
};

// Caller clears info; fields not found keep their values. 0; 0x80000008 for
// null data, length 0, a short or bad header; 0x80000004 for an unsupported
// codec or no frame type found.
uint32_t ProbeFrameInfo(uint32_t codec, const uint8_t* data, uint32_t length, FRAME_PROBE_INFO* info);

// H.264 NAL class of data behind a 4-byte start code: 0 bad; type 1: 2 with
// nal_ref_idc, else 1; 5: 3; 7: 5; 9: 6; others 4.
int ProbeH264NalClass(const uint8_t* data, uint32_t length);
// MPEG-4 start-code class of data behind a 3-byte start code: 0 bad; 0xB0:
// 5; other non-plane codes 4; a plane by its coding type: I 3, P 2, B 1, S 4.
int ProbeMpeg4StartCodeClass(const uint8_t* data, uint32_t length);
// Removes in place each 0x03 that follows two zero bytes; the count removed.
uint32_t RemoveEmulationBytes(uint8_t* buffer, uint32_t length);
// Picture size of a sequence parameter set, data from profile_idc on: 1, or
// 0 when it cannot be read or is not 8-bit 4:2:0 without scaling matrices.
int ProbeH264SequenceSize(const uint8_t* data, uint32_t length, uint32_t* width, uint32_t* height,
                          uint32_t* interlaced);

// Shared with the elementary-stream classifier of the stream parser.
// Profiles whose sequence parameter sets carry the chroma format fields.
bool H264HasChromaFields(uint32_t profile);
// Skips one scaling list by its delta_scale values.
class CProbeBitReader;
void H264SkipScalingList(CProbeBitReader& r, int size);
// Next 00 00 01 at or after from; the offset of its first byte, or -1.
int64_t FindStartCode3(const uint8_t* data, uint32_t length, uint32_t from);

// The leading fields of an MPEG-4 video object layer header (data after its
// start code): false when it cannot be read up to the picture size, or the
// layer is rectangular and smaller than 32 x 32 (or not rectangular).
struct MPEG4_VOL_BASICS {
    uint32_t width, height;
    uint32_t timeResolution;
    uint32_t fixedIncrement;  // 0 without a fixed rate
    bool fixedRate;
    bool interlaced;
    bool interlaceRead;  // the header reaches the interlace flag
};
bool ParseMpeg4VolBasics(const uint8_t* data, uint32_t length, MPEG4_VOL_BASICS* out);
