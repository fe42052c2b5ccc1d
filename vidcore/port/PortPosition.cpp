// Port positions, times, media information, buffers and decoding options.
// Not built yet: each reports "not supported" and returns its failure value.
#include "port/PortCall.h"
#include "port/PortUnsupported.h"

VCX_API int Vcx_SetPlayPos(int nPort, float) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetPlayedTimeEx(int nPort, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetCurrentFrameNum(int nPort, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API float Vcx_GetPlayPos(int nPort) { return PortNotSupported(nPort, 0.0f); }
VCX_API int Vcx_GetPlayedTime(int nPort) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_GetPlayedTimeEx(int nPort) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_GetCurrentFrameNum(int nPort) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_GetPlayedFrames(int nPort) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_GetFileTime(int nPort) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_GetFileTotalFrames(int nPort) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_GetFileTimeEx(int nPort, unsigned*, unsigned*, unsigned) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_GetCurrentFrameRate(int nPort) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_GetCurrentFrameRateEx(int nPort, float*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetPictureSize(int nPort, int*, int*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetSpecialData(int nPort) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_GetAbsFrameNum(int nPort) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_GetSystemTime(int nPort, VCX_SYSTEM_TIME*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetKeyFramePos(int nPort, unsigned, unsigned, VCX_FRAME_POS*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetNextKeyFramePos(int nPort, unsigned, unsigned, VCX_FRAME_POS*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetSycGroup(int nPort, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetSycStartTime(int nPort, VCX_SYSTEM_TIME*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetSourceBufferRemain(int nPort) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_ResetSourceBuffer(int nPort) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetDisplayBuf(int nPort, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetDisplayBuf(int nPort) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_ResetBuffer(int nPort, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetBufferValue(int nPort, unsigned) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_SetDecodeFrameType(int nPort, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_ThrowBFrameNum(int nPort, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SkipErrorData(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetTimerType(int nPort, unsigned, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetTimerType(int nPort, unsigned*, unsigned*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetDisplayMode(int nPort, unsigned) { return PortNotSupportedUnlocked(nPort, 0); }
VCX_API int Vcx_GetRefValue(int nPort, char*, unsigned*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetRefValue(int nPort, char*, unsigned) { return PortNotSupported(nPort, 0); }
