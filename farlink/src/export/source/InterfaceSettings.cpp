// The SDK's settings: time-outs, reconnection, component paths and the local
// configuration records.
#include "ExportFrame.h"

using namespace flkexport;

extern "C" {

// The values are handed over without a range test, and the setter's result is not looked at, so
// after the start this call reports success.
int32_t FLK_SetConnectTime(uint32_t dwWaitTime, uint32_t dwTryTimes)
{
    if (!Started()) {
        return FALSE;
    }
    GetGlobalCtrl()->SetConnectTime(dwWaitTime, dwTryTimes);
    return Succeed(TRUE);
}

int32_t FLK_SetReconnect(uint32_t dwInterval, int32_t bEnableRecon)
{
    if (!Started()) {
        return FALSE;
    }
    // The core takes these in the opposite order, the switch first and the interval second. Both
    // are 32-bit numbers, so swapping them by mistake would compile without an error.
    GetGlobalCtrl()->SetReconnect(static_cast<uint32_t>(bEnableRecon), dwInterval);
    return Succeed(TRUE);
}

int32_t FLK_SetRecvTimeOut(uint32_t nRecvTimeOut)
{
    if (!Started()) {
        return FALSE;
    }
    GetGlobalCtrl()->SetRecvTimeOut(nRecvTimeOut);
    return Succeed(TRUE);
}

// Only the path is set: each component is loaded when it is first needed.
int32_t FLK_LoadAdditionalLib(uint32_t dwType, const char* sLibPath)
{
    if (!Started()) {
        return FALSE;
    }
    if (sLibPath == nullptr || BoundedLength(sLibPath, 256) > 256) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    GlobalCtrl* g = GetGlobalCtrl();
    int r = -1;
    // One setter for each component type. An unknown type is a parameter error and changes no
    // path.
    switch (dwType) {
    case COMPONENT_VIDCORE: r = g->SetVidcorePath(sLibPath); break;
    case COMPONENT_BOXLINK: r = g->SetBoxlinkPath(sLibPath); break;
    case COMPONENT_REMUXLIB: r = g->SetRemuxlibPath(sLibPath); break;
    case COMPONENT_RELAYTAP: r = g->SetRelaytapPath(sLibPath); break;
    case COMPONENT_FLOWGUARD: r = g->SetFlowguardPath(sLibPath); break;
    default: return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // A setter's refusal gives FALSE with no error set here, so the number it left is what the
    // caller will read.
    return r == 0 ? Succeed(TRUE) : FALSE;
}

// A refused login key record leaves the copied record in place (error 17).
int32_t FLK_SetSDKLocalConfig(SDK_LOCAL_CONFIG* pSDKLocalConfig)
{
    if (!Started()) {
        return FALSE;
    }
    if (pSDKLocalConfig == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return GetGlobalCtrl()->SetSDKLocalConfig(pSDKLocalConfig) == 0 ? Succeed(TRUE) : FALSE;
}

int32_t FLK_GetSDKLocalConfig(SDK_LOCAL_CONFIG* pSDKLocalConfig)
{
    if (!Started()) {
        return FALSE;
    }
    if (pSDKLocalConfig == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    GetGlobalCtrl()->GetSDKLocalConfig(pSDKLocalConfig);
    return Succeed(TRUE);
}

// The type decides how the buffer is read, yet no size is passed. The caller must supply the full
// record that belongs to enumType; a null pointer is the one buffer mistake caught here.
int32_t FLK_SetSDKLocalCfg(uint32_t enumType, void* lpInBuff)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpInBuff == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return GetGlobalCtrl()->SetSDKLocalCfg(enumType, lpInBuff) == 0 ? Succeed(TRUE) : FALSE;
}

// As with the setter, no size is given: the buffer must have room for the whole record of this
// type, or the copy could run past its end.
int32_t FLK_GetSDKLocalCfg(uint32_t enumType, void* lpOutBuff)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpOutBuff == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return GetGlobalCtrl()->GetSDKLocalCfg(enumType, lpOutBuff) == 0 ? Succeed(TRUE) : FALSE;
}

}  // extern "C"
