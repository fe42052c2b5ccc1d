// Port fisheye correction and image enhancement.
// Not built yet: each reports "not supported" and returns its failure value.
#include "port/PortCall.h"
#include "port/PortUnsupported.h"

VCX_API int Vcx_FEC_Enable(int nPort) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_FEC_Disable(int nPort) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_FEC_GetPort(int nPort, int*, tagFECPlaceType, tagFECCorrectType) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_FEC_DelPort(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_FEC_SetParam(int nPort, int, tagFECParam*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_FEC_GetParam(int nPort, int, tagFECParam*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_FEC_SetWnd(int nPort, int, HWND) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_FEC_SetCallBack(int nPort, int, VCX_FECDrawCallBack, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_FEC_PTZ2Window(int nPort, int, tagPTZParam, tagPTZParam, tagPTZParam, float*, float*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_FEC_Scan(int nPort, int, float, float*, float*, tagFECPlaceType) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_FEC_PTZ2WindowEx(int nPort, int, int, tagPTZParam, tagPTZParam, tagPTZParam, float*, float*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_FEC_GetCurrentPTZPort(int nPort, float, float, int*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_FEC_SetCurrentPTZPort(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_FEC_SetPTZOutLineShowMode(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_FEC_Capture(int nPort, int, int, const char*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_VIE_SetModuConfig(int nPort, int, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_VIE_GetModuConfig(int nPort, int*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_VIE_SetRegion(int nPort, int, VCX_RECT*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_VIE_SetParaConfig(int nPort, _VCX_VIE_DYNPARAM_*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_VIE_GetParaConfig(int nPort, _VCX_VIE_DYNPARAM_*) { return PortNotSupported(nPort, 0); }
