// The codec entry points the video adapter calls, gathered in tables so that
// one adapter serves the built-in codecs and, in tests, stand-ins that keep
// the same contracts.
#pragma once
#include <cstdint>

#include "h264/H264Dec.h"

struct H264DEC_FUNCS {
    uint32_t (*GetMemSize)(H264DEC_PARAM* param);
    uint32_t (*Create)(H264DEC_PARAM* param, H264DEC_HANDLE* handle);
    uint32_t (*SetPostProcess0)(H264DEC_HANDLE handle, int value);
    uint32_t (*SetPostProcess1)(H264DEC_HANDLE handle, int value);
    uint32_t (*EnableUserData)(H264DEC_HANDLE handle, int value);
    uint32_t (*GetUserData)(H264DEC_HANDLE handle, uint8_t** block);
    uint32_t (*ParseSequenceHeader)(uint8_t* data, uint32_t length, H264DEC_SEQ_INFO* info);
    uint32_t (*Decode)(H264DEC_HANDLE handle, H264DEC_IO* io);
};

// The engine's own H.264 decoder.
extern const H264DEC_FUNCS kH264DecFuncs;

// A deinterlacer in caller memory: size query, creation, one call per picture.
struct VDEC_DEINTERLACE_PARAM {
    int32_t nWidth;
    int32_t nHeight;
    void* pWork;
    uint32_t nWorkSize;  // written by the size query
};

struct VDEC_DEINTERLACE_FRAME {
    const uint8_t* pField1[3];  // Y and the two chroma planes
    const uint8_t* pField2[3];
    uint8_t* pOutput[3];
    int32_t nSrcLumaStride;
    int32_t nSrcChromaStride;
    int32_t nDstLumaStride;
    int32_t nDstChromaStride;
    int32_t nMode;   // 0 motion adaptive
    int32_t nLevel;
};

struct VDEC_DEINTERLACER {
    uint32_t (*GetMemSize)(VDEC_DEINTERLACE_PARAM* param);
    uint32_t (*Create)(VDEC_DEINTERLACE_PARAM* param, void** instance);
    uint32_t (*Process)(void* instance, VDEC_DEINTERLACE_FRAME* frame);
};
