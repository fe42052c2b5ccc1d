// The codec entry points the video adapter calls, gathered in tables so that
// one adapter serves the built-in codecs and, in tests, stand-ins that keep
// the same contracts.
#pragma once
#include <cstdint>

#include "h264/H264Dec.h"
#include "render/picture/Deinterlacer.h"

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
typedef DEINTERLACE_PARAM VDEC_DEINTERLACE_PARAM;
typedef DEINTERLACE_FRAME VDEC_DEINTERLACE_FRAME;

struct VDEC_DEINTERLACER {
    uint32_t (*GetMemSize)(VDEC_DEINTERLACE_PARAM* param);
    uint32_t (*Create)(VDEC_DEINTERLACE_PARAM* param, void** instance);
    uint32_t (*Process)(void* instance, VDEC_DEINTERLACE_FRAME* frame);
};

// The engine's own deinterlacer.
extern const VDEC_DEINTERLACER kDeinterlacer;
