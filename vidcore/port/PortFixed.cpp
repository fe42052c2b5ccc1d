// Port functions with a fixed result: no port, no lock, no effect. Callers
// bind to them by name, so each keeps its argument list.
#include "QdApi.h"
#include "VcxApi.h"

namespace {
// Nine capability bits.
constexpr int kCaps = 0x1FF;
// The media header's length.
constexpr int kFileHeadLength = 40;
}  // namespace

VCX_API int Vcx_InitDDraw(HWND) { return 0; }
VCX_API int Vcx_RealeseDDraw() { return 0; }
VCX_API int Vcx_InitDDrawDevice() { return 0; }
VCX_API void Vcx_ReleaseDDrawDevice() {}
VCX_API int Vcx_SetDDrawDevice(int, unsigned) { return 0; }
VCX_API int Vcx_SetDDrawDeviceEx(int, unsigned, unsigned) { return 0; }
VCX_API int Vcx_GetDDrawDeviceTotalNums() { return 1; }
VCX_API int Vcx_GetDDrawDeviceInfo(unsigned, char*, int, char*, int, void*) { return 1; }
VCX_API int Vcx_GetCaps() { return kCaps; }
VCX_API int Vcx_GetCapsEx(unsigned) { return kCaps; }
VCX_API int Vcx_GetFileHeadLength() { return kFileHeadLength; }
VCX_API int Vcx_GetSparePortNum() { return -1; }
VCX_API unsigned Vcx_GetSdkVersion() { return QD_GetSdkVersion(); }
