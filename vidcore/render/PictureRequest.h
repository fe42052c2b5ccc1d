// What callers hand the video display for snapshots: the buffer request (the
// converter's PICTURE_OUTPUT), the file request and the crop request.
#pragma once
#include <cstdint>

#include "render/picture/PictureConvert.h"

// Snapshot into a file.
struct PICTURE_FILE_REQUEST {
    int32_t kind;          // 0 BMP, 1 JPEG
    int32_t quality;       // JPEG quality
    const char* fileName;  // zero-terminated path
};

// Snapshot of a part of the picture into a caller buffer.
struct QD_CROP_PIC_INFO {
    uint8_t* pBuffer;
    uint32_t nEncodedSize;  // out
    uint32_t nBufferSize;   // in: capacity; out: bytes written
    uint32_t nCropWidth;    // out
    uint32_t nCropHeight;   // out
    uint32_t nReserved;
    int32_t* pRect;         // left, top, right, bottom, adjusted in place; null: the whole picture
};
