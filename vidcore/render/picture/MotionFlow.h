// Motion flow: a picture interpolated halfway between two consecutive YV12
// pictures along their estimated motion, for playing video at twice its rate.
// It lives in caller memory: size query, creation, one call per picture pair,
// no destroy call. Needs SSE2.
#pragma once
#include <cstdint>

enum : uint32_t {
    MFLOW_OK = 1,
    MFLOW_ERR_NULL = 0x80000001u,
    MFLOW_ERR_SIZE = 0x80000002u,
    MFLOW_ERR_MODE = 0x80000003u,
    MFLOW_ERR_CPU = 0x80000004u,
};

enum : int32_t { MFLOW_MODE_PROCESSOR = 0 };

// Plane addresses of one YV12 picture: Y, then V (at width x height), then U
// (at width x height x 5 / 4).
struct MFLOW_PLANES {
    uint8_t* pY;
    uint8_t* pV;
    uint8_t* pU;
};

struct MFLOW_PARAM {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nFormat;  // must be 2
    int32_t nLayout;  // must be 1
    MFLOW_PLANES* pPrev;
    MFLOW_PLANES* pNext;
    void* pUnused[2];
    MFLOW_PLANES* pOut;
};

struct MFLOW_MEM {
    void* pMemory;
    uint32_t nSize;  // written by the size query
};

uint32_t MFLOW_GetMemSize(MFLOW_MEM* mem, const MFLOW_PARAM* param, int32_t mode);
uint32_t MFLOW_Create(MFLOW_MEM* mem, const MFLOW_PARAM* param, int32_t mode, void** engine);
uint32_t MFLOW_Process(void* engine, const MFLOW_PARAM* param);
uint32_t MFLOW_Reset(void* engine);

// Test hooks: a fixed seed for the random sampling of the global motion
// (otherwise seeded from the clock on each call), and the plain routines in
// place of the SSE2 ones. Both give MFLOW_ERR_NULL for a null engine.
uint32_t MFLOW_SetSeed(void* engine, uint32_t seed);
uint32_t MFLOW_UsePlainRoutines(void* engine, int32_t plain);
