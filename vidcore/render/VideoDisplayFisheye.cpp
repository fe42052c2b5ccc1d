// The video display's fisheye and enhancement operations: thin hand-overs to
// its fisheye ports and image enhancement.
#include <new>

#include "graph/ErrorCodes.h"
#include "os/AutoLock.h"
#include "render/VideoDisplay.h"
#include "render/picture/PictureConvert.h"

uint32_t CVideoDisplay::FEC_Enable()
{
    int32_t engine;
    {
        CAutoLock lock(&m_cs);
        engine = m_nEngine;
    }
    return m_Fec.Enable(engine);
}

uint32_t CVideoDisplay::FEC_Disable() { return m_Fec.Disable(); }
uint32_t CVideoDisplay::FEC_GetPort(int32_t place, int32_t correct, int32_t* port) { return m_Fec.GetPort(place, correct, port); }
uint32_t CVideoDisplay::FEC_DelPort(int32_t port) { return m_Fec.DelPort(port); }
uint32_t CVideoDisplay::FEC_SetParam(int32_t port, tagFECParam* param) { return m_Fec.SetParam(port, param); }
uint32_t CVideoDisplay::FEC_GetParam(int32_t port, tagFECParam* param) { return m_Fec.GetParam(port, param); }
uint32_t CVideoDisplay::FEC_SetWnd(int32_t port, HWND window) { return m_Fec.SetWnd(port, window); }
uint32_t CVideoDisplay::FEC_SetCallBack(int32_t port, QD_CALLBACK cb, void* user) { return m_Fec.SetCallBack(port, cb, user); }
uint32_t CVideoDisplay::FEC_ViewToFisheye(int32_t port, float x, float y, float* fx, float* fy)
{
    return m_Fec.ViewToFisheye(port, x, y, fx, fy);
}
uint32_t CVideoDisplay::FEC_GetPTZPortAt(float x, float y, int32_t* port) { return m_Fec.GetPTZPortAt(x, y, port); }
uint32_t CVideoDisplay::FEC_SetCurrentPTZPort(int32_t port) { return m_Fec.SetCurrentPTZPort(port); }
uint32_t CVideoDisplay::FEC_SetOutlineMode(int32_t mode) { return m_Fec.SetOutlineMode(mode); }

uint32_t CVideoDisplay::FEC_Capture(int32_t port, int32_t format, const char* path)
{
    // Captures come from the caller's thread; they get a converter of their own.
    if (!m_pFecConvert)
        m_pFecConvert = new (std::nothrow) CPictureConvert;
    return m_Fec.Capture(port, format, path, m_pFecConvert);
}

uint32_t CVideoDisplay::VIE_SetModuConfig(int32_t bits, int32_t enable) { return m_Vie.SetModuConfig(bits, enable); }
uint32_t CVideoDisplay::VIE_SetRegion(int32_t flag, const QD_RECT* rect) { return m_Vie.SetRegion(flag, rect); }
uint32_t CVideoDisplay::VIE_GetModuConfig(int32_t* bits) { return m_Vie.GetModuConfig(bits); }
uint32_t CVideoDisplay::VIE_SetParaConfig(_VCX_VIE_DYNPARAM_* param) { return m_Vie.SetParaConfig(param); }
uint32_t CVideoDisplay::VIE_GetParaConfig(_VCX_VIE_DYNPARAM_* param) { return m_Vie.GetParaConfig(param); }
