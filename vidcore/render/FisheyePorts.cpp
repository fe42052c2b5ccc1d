#include "render/FisheyePorts.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "graph/ErrorCodes.h"
#include "os/AutoLock.h"
#include "render/picture/PictureConvert.h"
#include "render/picture/SnapshotPicture.h"

namespace {
// The plain fisheye view of any placement.
constexpr int32_t kFisheyeMode = 9;

bool InUnit(float v) { return v >= 0.0f && v <= 1.0f; }
} // namespace

CFisheyePorts::CFisheyePorts() { OS_InitLock(&m_cs); }

CFisheyePorts::~CFisheyePorts()
{
    Disable();
    OS_DeleteLock(&m_cs);
}

int32_t CFisheyePorts::ModeOf(int32_t place, int32_t correct)
{
    static const int32_t table[3][3] = {{3, 0, 8}, {2, 7, 6}, {1, 5, 4}};
    if (place < 1 || place > 3)
        return 0;
    if (correct == FEC_CORRECT_FISHEYE)
        return kFisheyeMode;
    if (correct != 256 && correct != 512 && correct != 768)
        return 0;
    return table[place - 1][correct / 256 - 1];
}

uint32_t CFisheyePorts::Enable(int32_t engine)
{
    CAutoLock lock(&m_cs);
    if (m_bEnabled)
        return QD_FEC_ERR_ALREADY;
    QD_RENDER_FUNCS fn{};
    const uint32_t r = FisheyeLibraryAcquire(&fn);
    if (r != QD_OK)
        return r;
    if (!m_hFec)
        m_hFec = fn.CreateHandle();
    const int mode = engine == 1 || engine == 2 ? 1 : engine == 3 ? 3 : 0;
    if (!m_hFec || !fn.Init(m_hFec, 1, mode)) {
        // The handle (if any) goes now: the library may be unloaded before
        // a later attempt.
        if (m_hFec)
            fn.DestroyHandle(m_hFec);
        m_hFec = nullptr;
        FisheyeLibraryRelease(&fn);
        return QD_FEC_ERR_NOT_ENABLED;
    }
    m_fn = fn;
    m_bEnabled = 1;
    return QD_OK;
}

void CFisheyePorts::DisableLocked()
{
    if (m_hFec && m_fn.DestroyHandle)
        m_fn.DestroyHandle(m_hFec);
    m_hFec = nullptr;
    FisheyeLibraryRelease(&m_fn);
    std::memset(m_Port, 0, sizeof m_Port);
    std::memset(m_Param, 0, sizeof m_Param);
    std::memset(m_fCircle, 0, sizeof m_fCircle);
    m_bEnabled = 0;
    m_bFramed = false;
    m_nPorts = 0;
}

uint32_t CFisheyePorts::Disable()
{
    CAutoLock lock(&m_cs);
    if (!m_bEnabled)
        return QD_FEC_ERR_NOT_ENABLED;
    DisableLocked();
    return QD_OK;
}

uint32_t CFisheyePorts::CheckPort(int32_t port) const
{
    if (!m_bEnabled)
        return QD_FEC_ERR_NOT_ENABLED;
    if (port < 1 || port >= PORTS)
        return QD_FEC_ERR_BAD_PORT;
    return QD_OK;
}

uint32_t CFisheyePorts::GetPort(int32_t place, int32_t correct, int32_t* port)
{
    if (!port)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    if (!m_bEnabled)
        return QD_FEC_ERR_NOT_ENABLED;
    int32_t i = 1;
    while (i < PORTS && (m_Port[i].nId != 0 || m_Port[i].nInUse != 0))
        ++i;
    if (i == PORTS)
        return QD_FEC_ERR_NO_FREE_PORT;
    Port& p = m_Port[i];
    p.nId = i;
    p.nInUse = 1;
    p.nPlace = place;
    p.nCorrect = correct;
    const int32_t mode = ModeOf(place, correct);
    if (mode == 0) {
        p = Port{};
        return QD_FEC_ERR_NO_MODE;
    }
    if (!p.nAdded) {
        if (!m_fn.AddSubPort) {
            p = Port{};
            return QD_FEC_ERR_NOT_ENABLED;
        }
        if (!m_fn.AddSubPort(m_hFec, i, mode)) {
            p = Port{};
            return QD_FEC_ERR_BAD_PORT;
        }
        p.nAdded = 1;
        m_Param[i] = Param{0.5f, 0.5f, 0.005f, 0.0f};
    }
    ++m_nPorts;
    *port = i;
    return QD_OK;
}

uint32_t CFisheyePorts::DelPort(int32_t port)
{
    CAutoLock lock(&m_cs);
    const uint32_t r = CheckPort(port);
    if (r != QD_OK)
        return r;
    Port& p = m_Port[port];
    if (!p.nAdded)
        return QD_FEC_ERR_NOT_IN_USE;
    p.nId = 0;
    p.hWnd = 0;
    p.nInUse = p.nAdded = 0;
    if (m_fn.DelSubPort)
        m_fn.DelSubPort(m_hFec, port);
    if (m_nPorts > 0)
        --m_nPorts;
    return QD_OK;
}

uint32_t CFisheyePorts::SetParam(int32_t port, tagFECParam* param)
{
    CAutoLock lock(&m_cs);
    uint32_t r = CheckPort(port);
    if (r != QD_OK)
        return r;
    if (!param)
        return QD_FEC_ERR_NULL_PARAM;
    Port& p = m_Port[port];
    Param& v = m_Param[port];
    if (!p.nAdded)
        return QD_FEC_ERR_NOT_IN_USE;
    const uint32_t bits = param->nUpDateType;
    const float x = param->stPTZParam.fValue1, y = param->stPTZParam.fValue2;
    if ((bits & FEC_UPDATE_PTZ) && (bits & FEC_UPDATE_ZOOM)) {
        if (p.nCorrect != FEC_CORRECT_PTZ)
            return QD_FEC_ERR_WRONG_TYPE;
        if (!m_fn.UpDatePTZandRangeParam)
            return QD_FEC_ERR_NOT_ENABLED;
        if (!m_fn.UpDatePTZandRangeParam(m_hFec, port, x, y, param->fZoom))
            return QD_FEC_ERR_REFUSED;
        v.fX = x;
        v.fY = y;
        v.fZoom = param->fZoom;
    }
    if ((bits & FEC_UPDATE_PTZ) && !(bits & FEC_UPDATE_ZOOM)) {
        if (p.nCorrect != FEC_CORRECT_PTZ)
            return QD_FEC_ERR_WRONG_TYPE;
        if (!m_fn.UpDatePTZPosition)
            return QD_FEC_ERR_NOT_ENABLED;
        if (!m_fn.UpDatePTZPosition(m_hFec, port, x, y))
            return QD_FEC_ERR_REFUSED;
        v.fX = x;
        v.fY = y;
    }
    if (bits & FEC_UPDATE_CIRCLE) {
        const tagCycleParam& c = param->stCycleParam;
        if (!InUnit(c.fLeft) || !InUnit(c.fRight) || !InUnit(c.fTop) || !InUnit(c.fBottom) || !(c.fLeft < c.fRight) ||
            !(c.fTop < c.fBottom))
            return QD_FEC_ERR_BAD_CIRCLE;
        m_fCircle[0] = c.fLeft;
        m_fCircle[1] = c.fRight;
        m_fCircle[2] = c.fTop;
        m_fCircle[3] = c.fBottom;
        if (!m_fn.UpDateCircyeParam)
            return QD_FEC_ERR_NOT_ENABLED;
        if (!m_fn.UpDateCircyeParam(m_hFec, c.fLeft, c.fRight, c.fTop, c.fBottom))
            return QD_FEC_ERR_BAD_CIRCLE;
    }
    if (bits & FEC_UPDATE_WIDESCAN) {
        if ((p.nCorrect != FEC_CORRECT_180 && p.nCorrect != FEC_CORRECT_360) || p.nPlace == FEC_PLACE_WALL)
            return QD_FEC_ERR_WRONG_TYPE;
        if (!m_fn.UpDateWideScanAngle)
            return QD_FEC_ERR_NOT_ENABLED;
        if (!m_fn.UpDateWideScanAngle(m_hFec, port, param->fWideScanOffset))
            return QD_FEC_ERR_REFUSED;
        v.fWide = param->fWideScanOffset;
    }
    if ((bits & FEC_UPDATE_ZOOM) && !(bits & FEC_UPDATE_PTZ)) {
        if (p.nCorrect != FEC_CORRECT_PTZ)
            return QD_FEC_ERR_WRONG_TYPE;
        if (!(param->fZoom >= 0.0f && param->fZoom <= 1.0f))
            return QD_FEC_ERR_BAD_ZOOM;
        if (!m_fn.UpDateRangeParam)
            return QD_FEC_ERR_NOT_ENABLED;
        if (!m_fn.UpDateRangeParam(m_hFec, port, param->fZoom))
            return QD_FEC_ERR_BAD_ZOOM;
        v.fZoom = param->fZoom;
    }
    if (bits & FEC_UPDATE_OUTLINE_COLOUR) {
        if (p.nCorrect != FEC_CORRECT_PTZ)
            return QD_FEC_ERR_WRONG_TYPE;
        if (!m_fn.SetOutlineColour)
            return QD_FEC_ERR_NOT_ENABLED;
        if (!m_fn.SetOutlineColour(m_hFec, port, param->nOutlineColour))
            return QD_FEC_ERR_REFUSED;
    }
    if (p.nId && p.hWnd && p.nAdded && m_fn.Display)
        m_fn.Display(m_hFec, port, reinterpret_cast<void*>(p.hWnd), 0, 0);
    return QD_OK;
}

uint32_t CFisheyePorts::GetParam(int32_t port, tagFECParam* param)
{
    CAutoLock lock(&m_cs);
    if (!m_bEnabled)
        return QD_FEC_ERR_NOT_ENABLED;
    if (!param)
        return QD_FEC_ERR_NULL_PARAM;
    if (port < 1 || port >= PORTS)
        return QD_FEC_ERR_BAD_PORT;
    const Port& p = m_Port[port];
    if (!p.nInUse)
        return QD_FEC_ERR_NOT_IN_USE;
    uint32_t bits = p.nCorrect == FEC_CORRECT_PTZ ? 11u : 1u;
    if ((p.nCorrect == FEC_CORRECT_180 || p.nCorrect == FEC_CORRECT_360) && p.nPlace != FEC_PLACE_WALL)
        bits |= FEC_UPDATE_WIDESCAN;
    param->nUpDateType = bits;
    param->fWideScanOffset = m_Param[port].fWide;
    param->fZoom = m_Param[port].fZoom;
    param->stPTZParam.fValue1 = m_Param[port].fX;
    param->stPTZParam.fValue2 = m_Param[port].fY;
    param->stCycleParam = tagCycleParam{m_fCircle[0], m_fCircle[1], m_fCircle[2], m_fCircle[3]};
    param->nPlaceAndCorrect = static_cast<uint32_t>(p.nPlace + p.nCorrect);
    return QD_OK;
}

uint32_t CFisheyePorts::SetWnd(int32_t port, HWND window)
{
    CAutoLock lock(&m_cs);
    const uint32_t r = CheckPort(port);
    if (r != QD_OK)
        return r;
    Port& p = m_Port[port];
    if (!p.nInUse || !p.nId)
        return QD_FEC_ERR_NOT_IN_USE;
    p.hWnd = window;
    if (!window && m_fn.SetDisplayRect) {
        const int32_t empty[4] = {0, 0, 0, 255};
        m_fn.SetDisplayRect(m_hFec, port, empty, 0);
    }
    return QD_OK;
}

uint32_t CFisheyePorts::SetCallBack(int32_t port, QD_CALLBACK cb, void* user)
{
    CAutoLock lock(&m_cs);
    const uint32_t r = CheckPort(port);
    if (r != QD_OK)
        return r;
    m_pfnCb[port] = cb;
    m_pUser[port] = user;
    if (m_Port[port].nId && m_fn.SetCallBack && m_Port[port].nInUse) {
        m_fn.SetCallBack(m_hFec, port, 0, reinterpret_cast<TR_DRAW_CB>(cb), user);
        return QD_OK;
    }
    return QD_FEC_ERR_NOT_IN_USE;
}

uint32_t CFisheyePorts::ViewToFisheye(int32_t port, float x, float y, float* fx, float* fy)
{
    CAutoLock lock(&m_cs);
    const uint32_t r = CheckPort(port);
    if (r != QD_OK)
        return r;
    if (!m_Port[port].nAdded)
        return QD_FEC_ERR_NOT_IN_USE;
    if (!m_fn.ViewToFisheye)
        return QD_FEC_ERR_NOT_ENABLED;
    return m_fn.ViewToFisheye(m_hFec, port, x, y, fx, fy) ? uint32_t(QD_OK) : uint32_t(QD_ERR_PARAM);
}

uint32_t CFisheyePorts::GetPTZPortAt(float x, float y, int32_t* port)
{
    if (!port)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    if (!m_bEnabled || !m_fn.GetPTZPortAtPoint)
        return QD_FEC_ERR_NOT_ENABLED;
    if (!(InUnit(x) && InUnit(y)))
        return QD_ERR_PARAM;
    // The point is in the picture of a view that shows outlines: the first
    // panorama or fisheye view in use.
    for (int32_t i = 1; i < PORTS; ++i) {
        if (!m_Port[i].nAdded || m_Port[i].nCorrect == FEC_CORRECT_PTZ)
            continue;
        int found = 0;
        if (m_fn.GetPTZPortAtPoint(m_hFec, i, x, y, &found)) {
            *port = found;
            return QD_OK;
        }
        return QD_FEC_ERR_NOT_IN_USE;
    }
    return QD_FEC_ERR_NOT_IN_USE;
}

uint32_t CFisheyePorts::SetCurrentPTZPort(int32_t port)
{
    CAutoLock lock(&m_cs);
    const uint32_t r = CheckPort(port);
    if (r != QD_OK)
        return r;
    if (!m_Port[port].nAdded || m_Port[port].nCorrect != FEC_CORRECT_PTZ)
        return QD_FEC_ERR_NOT_IN_USE;
    if (!m_fn.SetCurrentPTZPort)
        return QD_FEC_ERR_NOT_ENABLED;
    return m_fn.SetCurrentPTZPort(m_hFec, port) ? uint32_t(QD_OK) : uint32_t(QD_FEC_ERR_REFUSED);
}

uint32_t CFisheyePorts::SetOutlineMode(int32_t mode)
{
    CAutoLock lock(&m_cs);
    if (!m_bEnabled || !m_fn.SetOutlineMode)
        return QD_FEC_ERR_NOT_ENABLED;
    if (mode < 0 || mode > 2)
        return QD_ERR_PARAM;
    return m_fn.SetOutlineMode(m_hFec, mode) ? uint32_t(QD_OK) : uint32_t(QD_FEC_ERR_REFUSED);
}

uint32_t CFisheyePorts::Capture(int32_t port, int32_t format, const char* path, CPictureConvert* convert)
{
    if (!path || !*path || (format != 0 && format != 1))
        return QD_ERR_PARAM;
    std::vector<uint8_t> picture;
    int w = 0, h = 0;
    {
        CAutoLock lock(&m_cs);
        const uint32_t r = CheckPort(port);
        if (r != QD_OK)
            return r;
        if (!m_Port[port].nAdded)
            return QD_FEC_ERR_NOT_IN_USE;
        if (!m_fn.GetViewPicture)
            return QD_FEC_ERR_NOT_ENABLED;
        uint32_t length = 0;
        // No picture shown yet: nothing to capture.
        if (!m_fn.GetViewPicture(m_hFec, port, nullptr, 0, &length, &w, &h) || length == 0)
            return QD_ERR_STATE;
        picture.resize(length);
        if (!m_fn.GetViewPicture(m_hFec, port, picture.data(), length, &length, &w, &h))
            return QD_ERR_STATE;
    }
    if (!convert)
        return QD_ERR_NO_MEMORY;
    return format == 1 ? convert->SaveBmpFile(PICTURE_FORMAT_YV12, picture.data(), picture.size(), w, h, path)
                       : convert->SaveJpegFile(PICTURE_FORMAT_YV12, picture.data(), picture.size(), w, h, path);
}

void CFisheyePorts::Present(const uint8_t* picture, int32_t width, int32_t height)
{
    CAutoLock lock(&m_cs);
    PresentLocked(picture, width, height);
}

void CFisheyePorts::Redraw(const uint8_t* picture, int32_t width, int32_t height)
{
    CAutoLock lock(&m_cs);
    PresentLocked(m_bFramed ? nullptr : picture, width, height);
}

void CFisheyePorts::PresentLocked(const uint8_t* picture, int32_t width, int32_t height)
{
    if (!m_hFec || m_nPorts <= 0 || !m_fn.UpdateFrameData || !m_fn.Display)
        return;
    if (picture && m_fn.UpdateFrameData(m_hFec, picture, width, height))
        m_bFramed = true;
    for (int32_t i = 1; i < PORTS; ++i)
        if (m_Port[i].nId && m_Port[i].hWnd && m_Port[i].nAdded)
            m_fn.Display(m_hFec, i, reinterpret_cast<void*>(m_Port[i].hWnd), 0, 0);
}

bool CFisheyePorts::HasHandle()
{
    CAutoLock lock(&m_cs);
    return m_hFec != nullptr;
}
