// Deinterlacer: writes one progressive YV12 picture from the two fields of an
// interlaced one, judging motion against the previous frame's second field.
// It lives in caller memory: size query, creation, one call per frame.
#pragma once
#include <cstdint>

enum : uint32_t {
    DEINTERLACE_OK = 1,
    DEINTERLACE_ERR_NULL = 0x80000001u,
    DEINTERLACE_ERR_SIZE = 0x80000002u,
    DEINTERLACE_ERR_PARAM = 0x80000003u,
    DEINTERLACE_ERR_MODE = 0x80000004u,
};

enum : int32_t { DEINTERLACE_MOTION_ADAPTIVE = 0, DEINTERLACE_INTRA = 1 };

struct DEINTERLACE_PARAM {
    int32_t nWidth;
    int32_t nHeight;
    void* pWork;
    uint32_t nWorkSize;  // written by the size query
};

// Planes in the order Y, then the two chroma planes (paired the same way in
// source and output).
struct DEINTERLACE_FRAME {
    const uint8_t* pField1[3];
    const uint8_t* pField2[3];
    uint8_t* pOutput[3];
    int32_t nSrcLumaStride;
    int32_t nSrcChromaStride;
    int32_t nDstLumaStride;
    int32_t nDstChromaStride;
    int32_t nMode;
    int32_t nLevel;  // 2..6, mode 0 only
};

uint32_t DEINTERLACE_GetMemSize(DEINTERLACE_PARAM* param);
uint32_t DEINTERLACE_Create(DEINTERLACE_PARAM* param, void** instance);
uint32_t DEINTERLACE_Process(void* instance, const DEINTERLACE_FRAME* frame);
