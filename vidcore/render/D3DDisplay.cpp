#include "render/D3DDisplay.h"

#include "Glaze.h"
#include "graph/ErrorCodes.h"
#include "os/OsMemory.h"
#include "render/picture/PictureConvert.h"
#include "render/picture/RotateYV12.h"
#include "X11Window.h"

#include <cstring>
#include <new>

namespace {
constexpr int kMinClient = 10;
constexpr int kMinRegion = 16;
// Exposures and resizes come in bursts; the picture is drawn again once they stop.
constexpr int kWindowSettleMs = 30;
} // namespace

CD3DDisplay::CD3DDisplay(int port) : m_nPort(port) {}

CD3DDisplay::~CD3DDisplay() { Release(); }

uint32_t CD3DDisplay::Init(void* window, int)
{
    if (!window || m_bInit)
        return QD_OK;
    m_hWnd = window;
    if (!m_hGlaze) {
        m_hGlaze = GLZ_CreateHandle();
        if (!m_hGlaze)
            return QD_ERR_NO_DISPLAY;
    }
    GLZ_Init(m_hGlaze, GLZ_FORMAT_YV12, GLZ_ENGINE_PROBE, 1);
    GLZ_AddSubPort(m_hGlaze, 0, 0);
    GLZ_SetCallBack(m_hGlaze, 0, 0, &CD3DDisplay::DrawCallBack, this);
    // The window is attached by the first Display, on the render thread: the
    // caller of Init may hold the engine's locks, which a presentation (and the
    // draw callback inside it) must never run under.
    m_bAttached = false;
    X11_WatchWindow(m_hWnd, true);
    m_nWindowChanges = X11_WindowChanges(m_hWnd, kWindowSettleMs);
    m_bInit = true;
    m_bInternalOverlay = true;
    return QD_OK;
}

uint32_t CD3DDisplay::Release()
{
    if (m_hGlaze) {
        GLZ_DelSubPort(m_hGlaze, 0);
        GLZ_DestroyHandle(m_hGlaze);
        m_hGlaze = nullptr;
    }
    if (m_bInit)
        X11_WatchWindow(m_hWnd, false);
    m_bInit = false;
    m_bAttached = false;
    OS_AlignedFree(m_pRotateBuf);
    m_pRotateBuf = nullptr;
    m_nRotateSize = 0;
    OS_AlignedFree(m_pHalfBuf);
    m_pHalfBuf = nullptr;
    m_nHalfSize = 0;
    delete m_pConvert;
    m_pConvert = nullptr;
    m_Overlay.Release();
    m_bInternalOverlay = false;
    return QD_OK;
}

bool CD3DDisplay::EnsureBuffer(uint8_t*& buf, size_t& size, size_t need)
{
    if (buf && size == need)
        return true;
    OS_AlignedFree(buf);
    buf = static_cast<uint8_t*>(OS_AlignedMalloc(need, 32));
    size = buf ? need : 0;
    return buf != nullptr;
}

uint32_t CD3DDisplay::Display(const DATA_NODE* node, const DISPLAY_RECT* rect)
{
    if (!node || !rect)
        return QD_ERR_PARAM;
    int w = node->stPara.stVideo.nWidth;
    int h = node->stPara.stVideo.nHeight;
    m_nWidth = w;
    m_nHeight = h;
    int cw = 0, ch = 0;
    if (!X11_GetClientSize(m_hWnd, &cw, &ch) || cw < kMinClient || ch < kMinClient)
        return QD_ERR_STATE;
    m_nClientW = cw;
    m_nClientH = ch;

    const uint8_t* picture = node->pData;
    if (m_nScale > 1) {
        if (!m_pConvert) {
            m_pConvert = new (std::nothrow) CPictureConvert;
            if (!m_pConvert)
                return QD_ERR_NO_MEMORY;
        }
        const int hw = w / 2, hh = h / 2;
        if (!EnsureBuffer(m_pHalfBuf, m_nHalfSize, static_cast<size_t>(hw) * hh * 3 / 2))
            return QD_ERR_NO_MEMORY;
        if (m_pConvert->HalfScaleYV12(picture, m_pHalfBuf, w, h) == 0) {
            picture = m_pHalfBuf;
            w = hw;
            h = hh;
        }
    }
    if (m_nRotate != -1) {
        if (!EnsureBuffer(m_pRotateBuf, m_nRotateSize, static_cast<size_t>(w) * h * 3 / 2))
            return QD_ERR_NO_MEMORY;
        RotateYV12(m_pRotateBuf, picture, w, h, m_nRotate);
        picture = m_pRotateBuf;
        if (m_nRotate == 0 || m_nRotate == 1) {
            const int t = w;
            w = h;
            h = t;
        }
    }
    m_nWidth = w;
    m_nHeight = h;
    if (!m_hGlaze)
        return QD_ERR_STATE;

    if (!m_bAttached) {
        GLZ_Display(m_hGlaze, 0, m_hWnd);
        m_bAttached = true;
    }
    m_stNode = *node;
    GLZ_UpdateFrameData(m_hGlaze, picture, w, h, 0);

    int left = rect->left, top = rect->top;
    const uint32_t rw = static_cast<uint32_t>(rect->right - rect->left);
    const uint32_t rh = static_cast<uint32_t>(rect->bottom - rect->top);
    int width = static_cast<int>(rw), height = static_cast<int>(rh);
    if (rw == 0 || rh == 0 || rw < kMinRegion || rh < kMinRegion || rw > static_cast<uint32_t>(w) ||
        rh > static_cast<uint32_t>(h) || left > w || top > h || left < 0 || top < 0 || left + width > w ||
        top + height > h) {
        left = top = 0;
        width = w;
        height = h;
    }
    if (width != m_nLastW || height != m_nLastH || left != m_nLastL || top != m_nLastT) {
        m_nLastW = width;
        m_nLastH = height;
        m_nLastL = left;
        m_nLastT = top;
        const GLZ_RECT src = {static_cast<float>(top) / h, static_cast<float>(top + height) / h,
                              static_cast<float>(left) / w, static_cast<float>(left + width) / w};
        GLZ_SetDisplayRect(m_hGlaze, 0, &src, nullptr);
    }
    GLZ_Display(m_hGlaze, 0, m_hWnd);
    return QD_OK;
}

uint32_t CD3DDisplay::SetDisplayParam(int kind, int value)
{
    if (!m_hGlaze)
        return QD_ERR_STATE;
    if (kind == 7)
        GLZ_SetVerticalSyncPeriod(m_hGlaze, 0, value);
    else if (kind == 5)
        m_nScale = value;
    return QD_OK;
}

uint32_t CD3DDisplay::RegisterDrawFun(DISPLAY_DRAW_FUN fun, void* user, int, int)
{
    GLZ_SetCallBack(m_hGlaze, 0, fun ? 1 : 0, &CD3DDisplay::DrawCallBack, this);
    m_pDrawFun = fun;
    m_pDrawUser = user;
    return QD_OK;
}

uint32_t CD3DDisplay::RegisterIVSDrawFun(DISPLAY_IVS_DRAW_FUN fun, void* user, int, int)
{
    GLZ_SetCallBack(m_hGlaze, 0, fun ? 1 : 0, &CD3DDisplay::DrawCallBack, this);
    m_pIvsFun = fun;
    m_pIvsUser = user;
    m_bInternalOverlay = fun == nullptr;
    return QD_OK;
}

uint32_t CD3DDisplay::SetRotateAngle(int angle)
{
    if (angle > 2 || angle < -1)
        return QD_ERR_NOT_SUPPORTED;
    m_nRotate = angle;
    return QD_OK;
}

uint32_t CD3DDisplay::SetIVSShowFlags(uint32_t kindBits, int value)
{
    if (kindBits & 1)
        m_bShowRules = value != 0;
    if (kindBits & 2)
        m_bShowMotion = value != 0;
    return QD_OK;
}

bool CD3DDisplay::WindowChanged()
{
    if (!m_bInit)
        return false;
    const uint64_t n = X11_WindowChanges(m_hWnd, kWindowSettleMs);
    if (n == m_nWindowChanges)
        return false;
    m_nWindowChanges = n;
    return true;
}

void CD3DDisplay::AppliedRegion(int* left, int* top, int* width, int* height) const
{
    *left = m_nLastL;
    *top = m_nLastT;
    *width = m_nLastW;
    *height = m_nLastH;
}

int CD3DDisplay::DrawCallBack(void* user, int, int, void* dc, int, int)
{
    static_cast<CD3DDisplay*>(user)->OnDraw(dc);
    return 0;
}

void CD3DDisplay::Stroke(void* user, const GLZ_POINT& from, const GLZ_POINT& to, const GLZ_COLOR& colour)
{
    GLZ_POINT a = from, b = to;
    GLZ_POINT* pts[2] = {&a, &b};
    GLZ_DrawLines(static_cast<CD3DDisplay*>(user)->m_hGlaze, pts, 2, 0, &colour, 2.0f);
}

void CD3DDisplay::DrawOverlays()
{
    const IVS_VIEW view = {m_nClientW, m_nClientH, m_nWidth, m_nHeight, m_nLastL, m_nLastT, m_nLastW, m_nLastH};
    const uint8_t* block = m_stNode.nParamLen ? m_stNode.pParam : nullptr;
    m_Overlay.Draw(block, m_stNode.nParamLen, m_stNode.stPara.stVideo.nTimeStamp, view, m_bShowRules, m_bShowMotion,
                   &CD3DDisplay::Stroke, this);
}

void CD3DDisplay::OnDraw(void* dc)
{
    if (m_bInternalOverlay && m_hGlaze)
        DrawOverlays();
    if (m_pDrawFun)
        m_pDrawFun(m_pDrawUser, dc, m_pDrawUser, 0, 0);
    if (m_pIvsFun) {
        QD_FRAME_INFO info;
        std::memset(&info, 0, sizeof info);
        const VIDEO_PARA& v = m_stNode.stPara.stVideo;
        info.nType = v.nFrameType;
        info.nLength = static_cast<int32_t>(m_stNode.nDataLen);
        info.nFrameNum = static_cast<int32_t>(v.nFrameNum);
        info.nTimeStamp = static_cast<int32_t>(v.nTimeStamp);
        info.nFramePeriod = v.fFrameRate < 0.0001f ? 40 : static_cast<int32_t>(1000 / v.fFrameRate);
        info.nWidth = v.nWidth;
        info.nHeight = v.nHeight;
        info.nExtraLen = 2;
        info.nExtraFlag = static_cast<int32_t>(m_stNode.nParamLen);
        info.pExtraData = m_stNode.pParam;
        m_pIvsFun(m_pIvsUser, dc, &info, m_pIvsUser, 0, 0);
    }
}
