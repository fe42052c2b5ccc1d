// Port functions this engine does not support: each reports "not supported"
// (public error 16) and returns its failure value; the arguments are not read.
#include "graph/ErrorCodes.h"
#include "port/PortCall.h"
#include "port/PortUnsupported.h"

VCX_API int Vcx_OpenStreamEx(int nPort, char*, unsigned, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_CloseStreamEx(int nPort) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_InputVideoData(int nPort, char*, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_InputAudioData(int nPort, char*, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_InputFileHead(int nPort, char*, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetFileSpecialAttr(int nPort, unsigned*, unsigned*, unsigned*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetSpecialDataEx(int nPort, char*, unsigned, unsigned*) { return PortNotSupportedUnlocked(nPort, 0); }
VCX_API int Vcx_SyncToAudio(int nPort, int) { return PortNotSupportedUnlocked(nPort, 0); }
VCX_API int Vcx_SetOverlayMode(int nPort, int, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetOverlayMode(int nPort) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetOverlayFlipMode(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetColorKey(int nPort) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_ResetSourceBufFlag(int nPort) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetPlayMode(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_CheckDiscontinuousFrameNum(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetFileEndMsg(int nPort, HWND, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetEncChangeMsg(int nPort, HWND, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetVerifyCallBack(int nPort, unsigned, unsigned, void*, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetGetUserDataCallBack(int nPort, void*, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetSourceBufCallBack(int nPort, unsigned, void*, void*, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_EnableIVS(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetVideoSyncBuf(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetIVSSyncBuf(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_InitLastKeyBuf(int nPort, unsigned) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_ReleaseLastKeyBuf(int nPort) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetLastKeyDataSize(int nPort) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_LockLastKeyBuf(int nPort, char**) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_UnlockLastKeyBuf(int nPort) { return PortNotSupported(nPort, -1); }
VCX_API int Vcx_PauseDecoder(int nPort, int) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetOriginalFrameCallBack(int nPort, int, int, int, int, int, void*, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetIFrameCallBack(int nPort, void*, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_GetThrowBFrameCallBack(int nPort, void*, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetAudioCallBack(int nPort, void*, void*) { return PortNotSupported(nPort, 0); }
VCX_API int Vcx_SetDisplayBufAddtionalLen(int nPort, unsigned) { return PortNotSupported(nPort, 0); }

int PortNotSupported(int port, int failure) {
    CPortCall call(port);
    if (call.Ok()) call.Result(QD_ERR_NOT_SUPPORTED);
    return failure;
}

float PortNotSupported(int port, float failure) {
    CPortCall call(port);
    if (call.Ok()) call.Result(QD_ERR_NOT_SUPPORTED);
    return failure;
}

int PortNotSupportedUnlocked(int port, int failure) {
    if (PortTable::IsValidPort(port) && PortTable::GetHandle(port))
        PortTable::SetLastError(port, QD_ERR_NOT_SUPPORTED);
    return failure;
}
