// Port pictures, conversions, display regions and image options.
// Not built yet: each reports "not supported" and returns its failure value.
#include "port/PortCall.h"
#include "port/PortUnsupported.h"

VCX_API int Vcx_GetBMP(int nPort, char*, unsigned, unsigned*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetJPEG(int nPort, char*, unsigned, unsigned*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetCropBMP(int nPort, QD_CROP_PIC_INFO*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetCropJPEG(int nPort, QD_CROP_PIC_INFO*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetDisplayRegion(int nPort, int, VCX_RECT*, HWND, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetVideoWindow(int nPort, int, HWND) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_RefreshPlay(int nPort) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_RefreshPlayEx(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetRotateAngle(int nPort, int, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetColor(int nPort, int, int, int, int, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetColor(int nPort, int, int*, int*, int*, int*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetImageSharpen(int nPort, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetDeflash(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetPicQuality(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetPictureQuality(int nPort, int*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetDisplayType(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetDisplayType(int nPort) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetDisplayEngine(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_MotionFlow(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_RenderPrivateData(int nPort, int, int) { return PortNotSupported(nPort, 0); }

VCX_API int Vcx_SetJpegQuality(int nQuality) {
    for (int port = 0; port < VCX_PORT_COUNT; ++port) PortTable::Info(port).SetJpegQuality(nQuality);
    return 1;
}

