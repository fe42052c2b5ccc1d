// Port fisheye correction and image enhancement: each a single engine call.
#include <cstring>

#include "QdApi.h"
#include "port/PortCall.h"
#include "VcxApi.h"

// Forwards fisheye and image enhancement requests for a port to the engine. Each function wraps
// its arguments in a lambda and gives it to PortSimpleCall, which supplies the engine handle and
// turns the outcome into the int returned. The lambdas capture the arguments by reference, so they
// must run before the exported function returns. Nothing is stored or checked here: sub-port
// numbers, modes and pointers reach the engine as given, and only the region rectangle is
// converted on the way.
VCX_API int Vcx_FEC_Enable(int nPort) { return PortSimpleCall(nPort, [&](void* h) { return QD_FEC_Enable(h); }); }
VCX_API int Vcx_FEC_Disable(int nPort) { return PortSimpleCall(nPort, [&](void* h) { return QD_FEC_Disable(h); }); }

// The engine takes the output pointer last, after place and correct, while the public call has it
// second. A null pSubPort is passed on as it is.
VCX_API int Vcx_FEC_GetPort(int nPort, int* pSubPort, tagFECPlaceType place, tagFECCorrectType correct)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_FEC_GetPort(h, place, correct, pSubPort); });
}

VCX_API int Vcx_FEC_DelPort(int nPort, int nSubPort)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_FEC_DelPort(h, nSubPort); });
}

VCX_API int Vcx_FEC_SetParam(int nPort, int nSubPort, tagFECParam* pParam)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_FEC_SetParam(h, nSubPort, pParam); });
}

VCX_API int Vcx_FEC_GetParam(int nPort, int nSubPort, tagFECParam* pParam)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_FEC_GetParam(h, nSubPort, pParam); });
}

VCX_API int Vcx_FEC_SetWnd(int nPort, int nSubPort, HWND hWnd)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_FEC_SetWnd(h, nSubPort, hWnd); });
}

VCX_API int Vcx_FEC_SetCallBack(int nPort, int nSubPort, VCX_FECDrawCallBack fn, void* pUser)
{
    // The cast only fits the public callback type to the engine's parameter; fn and pUser are
    // handed over unchanged, null included.
    return PortSimpleCall(nPort, [&](void* h) {
        return QD_FEC_SetCallBack(h, nSubPort, reinterpret_cast<QD_CALLBACK>(fn), pUser);
    });
}

VCX_API int Vcx_FEC_PTZ2Window(int nPort, int nSubPort, tagPTZParam start, tagPTZParam from, tagPTZParam to,
                               float* pX, float* pY)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_FEC_PTZ2Window(h, nSubPort, start, from, to, pX, pY); });
}

VCX_API int Vcx_FEC_Scan(int nPort, int nSubPort, float fStep, float* pX, float* pY, tagFECPlaceType place)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_FEC_Scan(h, nSubPort, fStep, pX, pY, place); });
}

// Same as Vcx_FEC_PTZ2Window but with a second sub-port, which must stay directly behind the first
// in the engine call.
VCX_API int Vcx_FEC_PTZ2WindowEx(int nPort, int nSubPort, int nWindowSubPort, tagPTZParam start, tagPTZParam from,
                                 tagPTZParam to, float* pX, float* pY)
{
    return PortSimpleCall(nPort, [&](void* h) {
        return QD_FEC_PTZ2WindowEx(h, nSubPort, nWindowSubPort, start, from, to, pX, pY);
    });
}

VCX_API int Vcx_FEC_GetCurrentPTZPort(int nPort, float fX, float fY, int* pSubPort)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_FEC_GetCurrentPTZPort(h, fX, fY, pSubPort); });
}

VCX_API int Vcx_FEC_SetCurrentPTZPort(int nPort, int nSubPort)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_FEC_SetCurrentPTZPort(h, nSubPort); });
}

VCX_API int Vcx_FEC_SetPTZOutLineShowMode(int nPort, int nMode)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_FEC_SetPTZOutLineShowMode(h, nMode); });
}

VCX_API int Vcx_FEC_Capture(int nPort, int nSubPort, int nFormat, const char* pFile)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_FEC_Capture(h, nSubPort, nFormat, pFile); });
}

VCX_API int Vcx_VIE_SetModuConfig(int nPort, int nModules, int bEnable)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_VIE_SetModuConfig(h, nModules, bEnable); });
}

VCX_API int Vcx_VIE_GetModuConfig(int nPort, int* pModules)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_VIE_GetModuConfig(h, pModules); });
}

VCX_API int Vcx_VIE_SetRegion(int nPort, int nRegion, VCX_RECT* pRect)
{
    // The lambda names no return type, so both of its returns must yield the same type; that is
    // why rc is a uint32_t.
    return PortSimpleCall(nPort, [&](void* h) {
        if (!pRect)
            return QD_VIE_SetRegion(h, nRegion, nullptr);
        // The rounded rectangle goes back to the caller.
        QD_RECT r{pRect->left, pRect->top, pRect->right, pRect->bottom};
        // r carries the rectangle in and out. It is copied back even when the call fails, so the
        // caller's rectangle then holds whatever the engine left in r.
        const uint32_t rc = QD_VIE_SetRegion(h, nRegion, &r);
        *pRect = VCX_RECT{r.left, r.top, r.right, r.bottom};
        return rc;
    });
}

VCX_API int Vcx_VIE_SetParaConfig(int nPort, _VCX_VIE_DYNPARAM_* pParam)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_VIE_SetParaConfig(h, pParam); });
}

VCX_API int Vcx_VIE_GetParaConfig(int nPort, _VCX_VIE_DYNPARAM_* pParam)
{
    return PortSimpleCall(nPort, [&](void* h) { return QD_VIE_GetParaConfig(h, pParam); });
}
