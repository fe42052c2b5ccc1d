// ORV264 decoder (video codec type 1): one compressed frame of an anchor
// picture and up to two B pictures into up to three YV12 output pictures,
// over work memory that the caller owns. Results: 1 for success, else a code below.
#pragma once
#include <cstdint>

constexpr int32_t ORV264DEC_OK = 1;
constexpr int32_t ORV264DEC_ERR_ARG = static_cast<int32_t>(0x80000001);       // null handle, record or pointer
constexpr int32_t ORV264DEC_ERR_MEMORY = static_cast<int32_t>(0x80000002);    // memory, planes or data missing
constexpr int32_t ORV264DEC_ERR_SIZE = static_cast<int32_t>(0x80000003);      // picture size not taken
constexpr int32_t ORV264DEC_ERR_PICTURE = static_cast<int32_t>(0x80000005);   // a picture failed to decode
constexpr int32_t ORV264DEC_ERR_FRAMETYPE = static_cast<int32_t>(0x80000006); // unsupported frame type

// Frame types of the frame info record.
constexpr uint32_t ORV264_FRAME_I = 0x1001;
constexpr uint32_t ORV264_FRAME_P = 0x1003;
constexpr uint32_t ORV264_FRAME_PB = 0x1004;
constexpr uint32_t ORV264_FRAME_PBB = 0x1005;

struct ORV264DEC_PARAM {
    void* memory;            // work memory, any alignment
    uint32_t memSize;        // bytes: GetMemSize's output, Create's input
    int32_t width;           // display width
    int32_t height;          // display height of the whole frame
    const int32_t* interlace;  // nonzero: every frame is two fields, top first
};

struct ORV264DEC_FRAME_INFO {
    uint32_t frameType;      // in: 0x1001, 0x1003, 0x1004, 0x1005
    int32_t pictureCount;    // out: pictures filled (1 + decoded B pictures)
    int32_t interlaced;      // out: the interlace flag given at creation
};

struct ORV264DEC_IO {
    uint8_t* planes[3][3];   // output pictures 0..2: Y, U, V
    int32_t width;           // out: display width
    int32_t height;          // out: display height
    const uint8_t* data;     // in: the frame, from its first picture header
    int32_t dataLength;      // in: bytes of the frame
    ORV264DEC_FRAME_INFO* frameInfo;
};

int32_t ORV264DEC_GetMemSize(ORV264DEC_PARAM* param);
int32_t ORV264DEC_Create(ORV264DEC_PARAM* param, void** handle);
int32_t ORV264DEC_SetPostProcess0(void* handle, int32_t value);  // temporal noise filter
int32_t ORV264DEC_SetPostProcess1(void* handle, int32_t value);  // deblock B pictures too
int32_t ORV264DEC_SetSkipLevel(void* handle, int32_t level);
int32_t ORV264DEC_EnableUserData(void* handle, int32_t value);
// Watermark block of the last frame: its length with *data at its first byte, or 0.
int32_t ORV264DEC_GetUserData(void* handle, const uint8_t** data);
int32_t ORV264DEC_Decode(void* handle, ORV264DEC_IO* io);
