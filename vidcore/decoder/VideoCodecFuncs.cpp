#include "decoder/VideoCodecFuncs.h"

const H264DEC_FUNCS kH264DecFuncs = {
    H264DEC_GetMemSize,      H264DEC_Create,         H264DEC_SetPostProcess0,     H264DEC_SetPostProcess1,
    H264DEC_EnableUserData,  H264DEC_GetUserData,    H264DEC_ParseSequenceHeader, H264DEC_Decode,
};

namespace {
uint32_t ProcessDeinterlace(void* instance, VDEC_DEINTERLACE_FRAME* frame) { return DEINTERLACE_Process(instance, frame); }
}  // namespace

const VDEC_DEINTERLACER kDeinterlacer = {DEINTERLACE_GetMemSize, DEINTERLACE_Create, ProcessDeinterlace};
