// The elementary-stream frame classifier of the program and transport stream
// file sources: kind, picture size, interlacing and frame rate from the
// first bytes of one frame.
#pragma once
#include <cstdint>

enum : uint16_t { ES_KIND_BIDIRECTIONAL = 1, ES_KIND_PREDICTED = 2, ES_KIND_KEY = 3 };

struct ES_FRAME_INFO {
    uint16_t wWidth;
    uint16_t wHeight;
    uint16_t wKind;        // ES_KIND_*
    uint16_t wInterlace;
    float fFrameRate;
};

// Stream types 0x02 MPEG-2 video, 0x10 MPEG-4 Part 2, 0x1B H.264, 0xB0 the maker's codec, 0xB1
// motion JPEG. 0; 0x80000002 for null or empty data or a frame that does not
// start as its syntax requires; 0x80000006 for no frame kind found or an
// unsupported stream type. Fields not found keep their values.
uint32_t ParseEsFrameInfo(uint32_t streamType, const uint8_t* data, uint32_t length, ES_FRAME_INFO* info);
