// Port callback registrations.
// Not built yet: each reports "not supported" and returns its failure value.
#include "port/PortCall.h"
#include "port/PortUnsupported.h"

VCX_API int Vcx_SetDisplayCallBack(int nPort, VCX_DisplayCallBack) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetDisplayCallBackEx(int nPort, VCX_DisplayCallBackEx, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetDecCallBack(int nPort, VCX_DecCallBack) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetDecCallBackMend(int nPort, VCX_DecCallBack, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetDecCallBackEx(int nPort, VCX_DecCallBack, char*, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetDecCallBackExMend(int nPort, VCX_DecCallBack, char*, int, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetDecCBStream(int nPort, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_RegisterDrawFun(int nPort, VCX_DrawCallBack, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_RigisterDrawFun(int nPort, VCX_DrawCallBack, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_RegisterDrawFunEx(int nPort, int, VCX_DrawCallBack, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_RegisterIVSDrawFunCB(int nPort, VCX_IVSDrawCallBack, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetFileRefCallBack(int nPort, VCX_PortCallBack, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetFileEndCallback(int nPort, VCX_PortCallBack, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetEncTypeChangeCallBack(int nPort, VCX_PortCallBack, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetCheckWatermarkCallBack(int nPort, VCX_WatermarkCallBack, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetEncryptTypeCallBack(int nPort, int, VCX_EncryptTypeCallBack, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetPreRecordCallBack(int nPort, VCX_PreRecordCallBack, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetPreRecordFlag(int nPort, int) { return PortNotSupported(nPort, 0); }
