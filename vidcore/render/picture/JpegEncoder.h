// Vidcore's own baseline JPEG encoder for 4:2:0 snapshots. It allocates nothing: the
// caller asks for the work memory size, supplies that memory and creates the encoder in it.
// There is no destroy call; the caller frees the memory.
#pragma once
#include <cstdint>

enum : uint32_t {
    JPGENC_OK = 1,
    JPGENC_ERR_NULL = 0x80000000u,      // null argument
    JPGENC_ERR_BUFFER = 0x80000001u,    // work memory or output buffer too small
    JPGENC_ERR_SIZE = 0x80000002u,      // bad picture size
    JPGENC_ERR_HEADER = 0,              // the file header did not fit
};

struct JPGENC_PARAM {
    int32_t width;
    int32_t height;
    void* memory;         // work memory
    int32_t memorySize;   // set by JPGENC_GetMemSize
    int32_t* quality;     // 0..100 in use
};

struct JPGENC_PLANES {
    const uint8_t* y;   // stride: width rounded up to 16
    const uint8_t* cb;  // stride: half of the luma stride, half the height
    const uint8_t* cr;
};

struct JPGENC_PICTURE {
    int32_t width;
    int32_t height;
    const uint8_t* payload;  // one byte hidden per macroblock; null for none
    int32_t payloadLength;
};

struct JPGENC_FRAME {
    const JPGENC_PLANES* planes;
    uint8_t* output;
    int32_t capacity;
    int32_t outputSize;  // set by JPGENC_Encode
    const JPGENC_PICTURE* picture;
};

uint32_t JPGENC_GetMemSize(JPGENC_PARAM* param);
uint32_t JPGENC_Create(JPGENC_PARAM* param, void** encoder);
uint32_t JPGENC_Encode(void* encoder, JPGENC_FRAME* frame);
