// The H.264 decoder (video type 0x100): Annex B byte streams, one access unit
// per call, decoded into caller planes laid out as YV12. The decoder owns no
// memory: the caller sizes one work block, allocates it and hands it over;
// there is no destroy call (the caller frees the block).
#pragma once
#include <cstdint>

enum : uint32_t {
    H264DEC_OK = 1,
    H264DEC_NO_OUTPUT = 0,
    H264DEC_ERR_NULL = 0x80000001,
    H264DEC_ERR_PARAM = 0x80000002,    // bad input, misaligned plane, block too small
    H264DEC_ERR_REFS = 0x80000003,     // reference count out of range
    H264DEC_ERR_RESTART = 0x80000004,  // no free picture, or nothing to continue: make a new instance
    H264DEC_ERR_BROKEN = 0x80000005,   // broken, refused or incomplete picture: go on
    H264DEC_ERR_REFUSED = 0x80000006,  // sequence set refused by the probe
};

using H264DEC_HANDLE = void*;

struct H264DEC_PARAM {
    void* memory;             // work block, filled in before H264DEC_Create
    uint32_t memorySize;      // written by H264DEC_GetMemSize, read by H264DEC_Create
    int32_t width;            // luma width; a multiple of 16
    int32_t height;           // luma height; rounded up to 16 by the decoder
    const int32_t* refCount;  // max_num_ref_frames of the stream, 0..16
};

struct H264DEC_FRAME_INFO {
    int32_t fieldCoded;    // 1: planes hold the top field above the bottom field
    int32_t missingField;  // 0, or 1 no top field / 2 no bottom field
};

struct H264DEC_IO {
    uint8_t* y;               // 16-byte aligned output planes
    uint8_t* cb;
    uint8_t* cr;
    int32_t outWidth;         // out: luma bytes per output row
    int32_t outHeight;        // out: luma rows written
    uint8_t* input;           // access unit with start codes; rewritten in place
    uint32_t inputLength;
    H264DEC_FRAME_INFO* frameInfo;
};

struct H264DEC_SEQ_DETAIL {
    int32_t interlaced;       // 1 when frame_mbs_only_flag is 0
    int32_t profileIdc;
    int32_t levelIdc;
    int32_t log2MaxFrameNum;
    int32_t maxNumRefFrames;
    int32_t cropLeft;         // luma pixels
    int32_t cropRight;
    int32_t cropTop;          // luma rows
    int32_t cropBottom;
    int32_t videoFullRange;
};
static_assert(sizeof(H264DEC_SEQ_DETAIL) == 40, "ten words");

struct H264DEC_SEQ_INFO {
    int32_t width;            // coded width in pixels
    int32_t height;           // coded height, doubled for field coding
    H264DEC_SEQ_DETAIL* detail;
};

uint32_t H264DEC_GetMemSize(H264DEC_PARAM* param);
uint32_t H264DEC_Create(H264DEC_PARAM* param, H264DEC_HANDLE* handle);
uint32_t H264DEC_SetPostProcess0(H264DEC_HANDLE handle, int value);
uint32_t H264DEC_SetPostProcess1(H264DEC_HANDLE handle, int value);
uint32_t H264DEC_EnableUserData(H264DEC_HANDLE handle, int value);
// Length of the watermark block (0 none) and its address.
uint32_t H264DEC_GetUserData(H264DEC_HANDLE handle, uint8_t** block);
// One sequence parameter set NAL unit, header byte first, no start code.
// Rewrites the unit in place (emulation prevention is removed).
uint32_t H264DEC_ParseSequenceHeader(uint8_t* data, uint32_t length, H264DEC_SEQ_INFO* info);
uint32_t H264DEC_Decode(H264DEC_HANDLE handle, H264DEC_IO* io);
