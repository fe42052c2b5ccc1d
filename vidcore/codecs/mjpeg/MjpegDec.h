// Motion-JPEG decoder (video codec type 4): one JPEG picture (Huffman-coded,
// 8-bit, sequential or progressive) into three planes in 4:2:0 layout, over
// work memory that the caller owns. Results: 1 for success, else a code below.
#pragma once
#include <cstdint>

constexpr int32_t MJPGDEC_OK = 1;
constexpr int32_t MJPGDEC_ERR_ARG = static_cast<int32_t>(0x80000001);      // null or empty argument
constexpr int32_t MJPGDEC_ERR_POINTER = static_cast<int32_t>(0x80000002);  // null data, memory or plane
constexpr int32_t MJPGDEC_ERR_SIZE = static_cast<int32_t>(0x80000003);     // layout or padded size
constexpr int32_t MJPGDEC_ERR_CORRUPT = static_cast<int32_t>(0x80000005);  // corrupt or incomplete
constexpr int32_t MJPGDEC_ERR_UNSUPPORTED = static_cast<int32_t>(0x80000006);

struct MJPGDEC_IMAGE_INFO {
    uint32_t samplingCode;
    int32_t componentCount;
    int32_t progressive;
};

struct MJPGDEC_HEADER_PARAM {
    int32_t width;
    int32_t height;
    MJPGDEC_IMAGE_INFO* imageInfo;
    int32_t reserved[8];
};

struct MJPGDEC_PARAM {
    void* workMemory;
    uint32_t memSize;
    int32_t width;
    int32_t height;
    MJPGDEC_IMAGE_INFO* imageInfo;
    int32_t reserved[8];
};

// Decode record: the caller clears it, then fills the planes and the bitstream.
struct MJPGDEC_FRAME {
    uint8_t* planeY;
    uint8_t* planeCb;
    uint8_t* planeCr;
    intptr_t reserved1[6];
    int32_t outWidth;
    int32_t outHeight;
    const uint8_t* bitstream;
    int32_t bitstreamLen;
    int32_t reserved2[9];
};

int32_t MJPGDEC_ParseHeader(const uint8_t* data, int32_t length, MJPGDEC_HEADER_PARAM* header);
int32_t MJPGDEC_GetMemSize(MJPGDEC_PARAM* param);
int32_t MJPGDEC_Create(MJPGDEC_PARAM* param, void** handle);
int32_t MJPGDEC_Decode(void* handle, MJPGDEC_FRAME* frame);
int32_t MJPGDEC_EnableUserData(void* handle, int32_t value);
// Watermark block of the last picture (tag, 16-bit little-endian length,
// payload); its length, or 0 for none.
int32_t MJPGDEC_GetUserData(void* handle, const uint8_t** block);

// Loads the T.81 Annex K tables into DC and AC slots 0 and 1 of an instance.
void MJPGDEC_SetDefaultHuffman(void* instance);
// Copies an instance's internal picture out to the caller's planes, packed.
void MJPGDEC_CopyPicture(void* instance, MJPGDEC_FRAME* io);
