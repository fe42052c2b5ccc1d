// What callers hand the video display for snapshots: the buffer request (the
// converter's PICTURE_OUTPUT), the file request; the crop request is QD_CROP_PIC_INFO.
#pragma once
#include <cstdint>

#include "QdRecords.h"
#include "render/picture/PictureConvert.h"

// Snapshot into a file.
struct PICTURE_FILE_REQUEST {
    int32_t kind;          // 0 BMP, 1 JPEG
    int32_t quality;       // JPEG quality
    const char* fileName;  // zero-terminated path
};
