// Frame information that travels with private data from the decoder module to
// the renderer. Its first word is never 3, which tells it from a picture.
#pragma once
#include <cstdint>

struct PRIVATE_DATA_INFO {
    uint32_t nReserved;   // 0
    uint32_t nKind;       // 20 block, 30 motion grid, 40 raw private data, 50 text overlay
    uint32_t nTimeStamp;  // ms
};

enum : uint32_t { PRIVATE_OUT_BLOCK = 20, PRIVATE_OUT_GRID = 30, PRIVATE_OUT_RAW = 40, PRIVATE_OUT_TEXT = 50 };
