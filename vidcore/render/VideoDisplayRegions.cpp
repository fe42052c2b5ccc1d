// The video display's regions: their windows and display objects, picture
// settings and colour processing, and snapshots of the kept picture.
#include <cmath>
#include <new>

#include "graph/ErrorCodes.h"
#include "os/AutoLock.h"
#include "os/OsMemory.h"
#include "render/CropPicture.h"
#include "render/D3DDisplay.h"
#include "render/IvsOverlay.h"
#include "render/PictureRequest.h"
#include "render/VideoDisplay.h"
#include "render/picture/PictureConvert.h"

namespace {
enum : uint32_t {
    PEND_ROTATE = 1,
    PEND_DRAW = 2,
    PEND_IVS = 4,
    PEND_SCALE = 8,
    PEND_VSYNC = 16,
    PEND_IVS_FLAGS = 32,
};
// The kind bits of RenderPrivateData, as the port API numbers them.
constexpr uint32_t kIvsRules = 1;   // rules, targets and their marks
constexpr uint32_t kIvsMotion = 2;  // the motion grid
constexpr uint32_t kPosText = 4;    // the burnt-in POS text

bool Neutral(float v) { return std::fabs(v - 0.5f) < 0.00001f; }
} // namespace

IDisplay* CVideoDisplay::NewDisplay(int32_t port) { return new (std::nothrow) CD3DDisplay(port); }

CPictureConvert* CVideoDisplay::Converter()
{
    if (!m_pConvert)
        m_pConvert = new (std::nothrow) CPictureConvert;
    return m_pConvert;
}

// Hands a region's rotation and callbacks to its display.
void CVideoDisplay::ApplyRegionSettings(uint32_t region)
{
    Region& r = m_Region[region];
    if (!r.pDisplay)
        return;
    r.pDisplay->SetRotateAngle(r.nRotate);
    if (r.pfnDraw)
        r.pDisplay->RegisterDrawFun(reinterpret_cast<DISPLAY_DRAW_FUN>(r.pfnDraw), r.pDrawUser,
                                    static_cast<int>(region), static_cast<int>(r.nDrawStream));
    if (r.pfnIvsDraw)
        r.pDisplay->RegisterIVSDrawFun(reinterpret_cast<DISPLAY_IVS_DRAW_FUN>(r.pfnIvsDraw), r.pIvsUser,
                                       static_cast<int>(region), 0);
}

// Changes asked for while the display was lent to a render step.
void CVideoDisplay::ApplyPending(uint32_t region)
{
    Region& r = m_Region[region];
    IDisplay* d = r.pDisplay;
    const uint32_t p = r.nPending;
    r.nPending = 0;
    if (!d || !p)
        return;
    if (p & PEND_ROTATE)
        d->SetRotateAngle(r.nRotate);
    if (p & PEND_DRAW)
        d->RegisterDrawFun(reinterpret_cast<DISPLAY_DRAW_FUN>(r.pfnDraw), r.pDrawUser, static_cast<int>(region),
                           static_cast<int>(r.nDrawStream));
    if (p & PEND_IVS)
        d->RegisterIVSDrawFun(reinterpret_cast<DISPLAY_IVS_DRAW_FUN>(r.pfnIvsDraw), r.pIvsUser,
                              static_cast<int>(region), 0);
    if (p & PEND_SCALE)
        d->SetDisplayParam(5, r.nPendScale);
    if (p & PEND_VSYNC)
        d->SetDisplayParam(7, r.nPendVSync);
    if (p & PEND_IVS_FLAGS) {
        if (r.nPendIvsBits & kIvsRules)
            d->SetIVSShowFlags(kIvsRules, r.nPendIvsRules);
        if (r.nPendIvsBits & kIvsMotion)
            d->SetIVSShowFlags(kIvsMotion, r.nPendIvsMotion);
        r.nPendIvsBits = 0;
    }
}

uint32_t CVideoDisplay::SetVideoWindow(HWND window, uint32_t region)
{
    if (region >= REGIONS)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    Changed();
    Region& r = m_Region[region];
    r.hWnd = window;
    if (!window)
        r.nShow = 0;
    if (!r.pDisplay) {
        if (m_nEngine != 1 && m_nEngine != 2)
            return QD_ERR_NOT_SUPPORTED;
        r.pDisplay = NewDisplay(m_nPort);
        if (!r.pDisplay)
            return QD_ERR_NO_MEMORY;
    }
    if (!DisplayFree(region)) {
        // In use by a render step: it gets the region's settings when it comes back.
        r.nPending |= PEND_ROTATE;
        if (r.pfnDraw)
            r.nPending |= PEND_DRAW;
        if (r.pfnIvsDraw)
            r.nPending |= PEND_IVS;
        return QD_OK;
    }
    if (!r.bReady && window) {
        // Init presents once; no lock of ours is held while it does.
        IDisplay* d = r.pDisplay;
        r.pLent = d;
        const int engine = m_nEngine;
        OS_Unlock(&m_cs);
        const uint32_t res = d->Init(reinterpret_cast<void*>(window), engine);
        OS_Lock(&m_cs);
        r.pLent = nullptr;
        if (r.pRetired == d) {
            delete d;
            r.pRetired = nullptr;
            return res;
        }
        if (res != QD_OK)
            return res;
        r.bReady = true;
    }
    // The analysis rules and targets another region remembers go on here;
    // a display lent to a render step is not read.
    if (CIvsOverlay* mine = r.pDisplay->Overlay())
        for (uint32_t k = 0; k < REGIONS; ++k)
            if (k != region && m_Region[k].pDisplay && DisplayFree(k))
                if (const CIvsOverlay* other = m_Region[k].pDisplay->Overlay())
                    mine->CopyStateFrom(*other);
    ApplyRegionSettings(region);
    ApplyPending(region);
    return QD_OK;
}

uint32_t CVideoDisplay::SetDisplayRegion(const QD_RECT* rect, uint32_t region)
{
    if (region >= REGIONS)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    Changed();
    DISPLAY_RECT& d = m_Region[region].stRect;
    if (rect)
        d = DISPLAY_RECT{rect->left, rect->top, rect->right, rect->bottom};
    else
        d = DISPLAY_RECT{};
    return QD_OK;
}

uint32_t CVideoDisplay::EnableRegion(uint32_t region, int32_t flag)
{
    if (region >= REGIONS)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    Changed();
    m_Region[region].nShow = flag;
    return QD_OK;
}

uint32_t CVideoDisplay::RegisterDrawCB(QD_CALLBACK cb, void* user, int32_t region, uint32_t index)
{
    if (region < 0 || region >= static_cast<int32_t>(REGIONS))
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    Changed();
    Region& r = m_Region[region];
    r.pfnDraw = cb;
    r.pDrawUser = user;
    r.nDrawStream = index;
    if (!r.pDisplay)
        return QD_OK;
    if (!DisplayFree(static_cast<uint32_t>(region)))
        r.nPending |= PEND_DRAW;
    else
        r.pDisplay->RegisterDrawFun(reinterpret_cast<DISPLAY_DRAW_FUN>(cb), user, region, static_cast<int>(index));
    return QD_OK;
}

uint32_t CVideoDisplay::RegisterIVSDrawCB(QD_CALLBACK cb, void* user, int32_t region, uint32_t index)
{
    if (region < 0 || region >= static_cast<int32_t>(REGIONS))
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    Changed();
    Region& r = m_Region[region];
    r.pfnIvsDraw = cb;
    r.pIvsUser = user;
    if (!r.pDisplay)
        return QD_OK;
    if (!DisplayFree(static_cast<uint32_t>(region)))
        r.nPending |= PEND_IVS;
    else
        r.pDisplay->RegisterIVSDrawFun(reinterpret_cast<DISPLAY_IVS_DRAW_FUN>(cb), user, region,
                                       static_cast<int>(index));
    return QD_OK;
}

uint32_t CVideoDisplay::SetRotateAngle(uint32_t region, int32_t angle)
{
    if (region >= REGIONS || (static_cast<uint32_t>(angle) > 2 && angle != -1))
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    Changed();
    Region& r = m_Region[region];
    r.nRotate = angle;
    if (!r.pDisplay)
        return QD_OK;
    if (!DisplayFree(region)) {
        r.nPending |= PEND_ROTATE;
        return QD_OK;
    }
    return r.pDisplay->SetRotateAngle(angle);
}

uint32_t CVideoDisplay::SetVideoEngine(int32_t engine)
{
    CAutoLock lock(&m_cs);
    for (const Region& r : m_Region)
        if (r.pDisplay)
            return QD_ERR_STATE;
    m_nEngine = engine;
    return QD_OK;
}

uint32_t CVideoDisplay::SetVideoEffect(uint32_t kind, int32_t value, uint32_t region)
{
    if (region >= REGIONS)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    Changed();
    Region& r = m_Region[region];
    const float level = static_cast<float>(value) / 128.0f;
    switch (kind) {
    case 0: r.fBrightness = level; return QD_OK;
    case 1: r.fSaturation = level; return QD_OK;
    case 2: r.fContrast = level; return QD_OK;
    case 3: r.fHue = level; return QD_OK;
    case 4: r.nSharpen = static_cast<uint32_t>(value) > 6 ? 0 : value; return QD_OK;
    case 6: r.nFilter = value; return QD_OK;
    case 5:
    case 7:
        if (!r.pDisplay)
            return QD_ERR_STATE;
        if (!DisplayFree(region)) {
            if (kind == 5)
                r.nPendScale = value;
            else
                r.nPendVSync = value;
            r.nPending |= kind == 5 ? PEND_SCALE : PEND_VSYNC;
            return QD_OK;
        }
        return r.pDisplay->SetDisplayParam(static_cast<int>(kind), value);
    default:
        return QD_ERR_NOT_SUPPORTED;
    }
}

uint32_t CVideoDisplay::RenderPrivateData(int32_t kind, int32_t flag)
{
    CAutoLock lock(&m_cs);
    Changed();
    const uint32_t bits = static_cast<uint32_t>(kind);
    for (uint32_t i = 0; i < REGIONS; ++i) {
        Region& r = m_Region[i];
        if (!r.pDisplay)
            continue;
        if (DisplayFree(i)) {
            r.pDisplay->SetIVSShowFlags(bits, flag);
            continue;
        }
        if (bits & kIvsRules)
            r.nPendIvsRules = flag;
        if (bits & kIvsMotion)
            r.nPendIvsMotion = flag;
        r.nPendIvsBits |= bits & (kIvsRules | kIvsMotion);
        r.nPending |= PEND_IVS_FLAGS;
    }
    if (bits & kPosText)
        m_nPosFlag = flag;
    return QD_OK;
}

uint32_t CVideoDisplay::DisplayControl(int32_t a, int32_t b, uint32_t region)
{
    if (region >= REGIONS)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    IDisplay* d = m_Region[region].pDisplay;
    return d ? d->DisplayControl(a, b) : QD_ERR_PARAM;
}

uint32_t CVideoDisplay::ReleaseDisplay(uint32_t region)
{
    if (region >= REGIONS)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    Region& r = m_Region[region];
    if (!r.pDisplay)
        return QD_OK;
    if (r.pLent == r.pDisplay)
        r.pRetired = r.pDisplay;  // goes when the step gives it back
    else
        delete r.pDisplay;
    r.pDisplay = nullptr;
    r.bReady = false;
    r.nPending = 0;
    return QD_OK;
}

bool CVideoDisplay::NeedsColour(const RegionJob& job) const
{
    return !Neutral(job.fBrightness) || !Neutral(job.fContrast) || !Neutral(job.fHue) ||
           !Neutral(job.fSaturation) || job.nSharpen != 0 || job.nFilter != 0;
}

// A processed copy of the picture for one region; false leaves the picture as
// it is. The work buffer belongs to the one running render step.
bool CVideoDisplay::ProcessColour(const RegionJob& job, const DATA_NODE& picture, DATA_NODE* out)
{
    CPictureConvert* conv = m_pConvert;
    const int w = picture.stPara.stVideo.nWidth, h = picture.stPara.stVideo.nHeight;
    if (!conv || w <= 0 || h <= 0)
        return false;
    const uint64_t size = static_cast<uint64_t>(w) * h * 3 / 2;
    if (size > picture.nDataLen || size > 0xFFFFFFFFu)
        return false;
    if (!m_pColourBuf || m_nColourSize != size) {
        OS_AlignedFree(m_pColourBuf);
        m_pColourBuf = static_cast<uint8_t*>(OS_AlignedMalloc(size, 32));
        m_nColourSize = m_pColourBuf ? static_cast<uint32_t>(size) : 0;
        if (!m_pColourBuf)
            return false;
    }
    uint8_t* buf = m_pColourBuf;
    OS_MemCopy(buf, picture.pData, size);
    const size_t luma = static_cast<size_t>(w) * h;
    if (!Neutral(job.fBrightness) || !Neutral(job.fContrast) || !Neutral(job.fHue) || !Neutral(job.fSaturation))
        conv->AdjustColor(job.fBrightness, job.fContrast, job.fHue, job.fSaturation, static_cast<int>(luma), buf,
                          buf + luma * 5 / 4, buf + luma);
    if (job.nSharpen != 0)
        conv->Sharpen(buf, w, h, job.nSharpen);
    if (job.nFilter != 0)
        conv->Filter(buf, w, h);
    out->pData = buf;
    out->nDataLen = static_cast<uint32_t>(size);
    return true;
}

uint32_t CVideoDisplay::Encode(int32_t kind, int32_t quality, const uint8_t* data, uint32_t length, int width,
                               int height, PICTURE_OUTPUT* out)
{
    const int type = m_stHold.stPara.stVideo.nFrameType;
    if (kind == 1)
        return m_pConvert->SetJpegQuality(quality) | m_pConvert->EncodeJpeg(type, data, length, width, height, out);
    if (kind == 0)
        return m_pConvert->EncodeBmp(type, data, length, width, height, out);
    return QD_ERR_NOT_SUPPORTED;
}

uint32_t CVideoDisplay::GetPictureData(void* request, intptr_t)
{
    CAutoLock lock(&m_cs);
    if (!m_pDisplayQueue)
        return QD_ERR_STATE;
    if (!Converter())
        return QD_ERR_NO_MEMORY;
    if (m_stHold.nDataLen == 0)
        return QD_ERR_STATE;
    PICTURE_OUTPUT* req = static_cast<PICTURE_OUTPUT*>(request);
    if (!req)
        return QD_ERR_PARAM;
    const VIDEO_PARA& v = m_stHold.stPara.stVideo;
    return Encode(req->kind, req->quality, m_stHold.pData, m_stHold.nDataLen, v.nWidth, v.nHeight, req);
}

uint32_t CVideoDisplay::GetPictureFile(void* request, intptr_t)
{
    CAutoLock lock(&m_cs);
    const PICTURE_FILE_REQUEST* req = static_cast<const PICTURE_FILE_REQUEST*>(request);
    if (!m_pDisplayQueue || !req || !req->fileName)
        return QD_ERR_STATE;
    if (!Converter())
        return QD_ERR_NO_MEMORY;
    if (m_stHold.nDataLen == 0)
        return QD_ERR_STATE;
    const VIDEO_PARA& v = m_stHold.stPara.stVideo;
    const int type = v.nFrameType;
    if (req->kind == 1)
        return m_pConvert->SetJpegQuality(req->quality) |
               m_pConvert->SaveJpegFile(type, m_stHold.pData, m_stHold.nDataLen, v.nWidth, v.nHeight, req->fileName);
    if (req->kind == 0)
        return m_pConvert->SaveBmpFile(type, m_stHold.pData, m_stHold.nDataLen, v.nWidth, v.nHeight, req->fileName);
    return QD_ERR_NOT_SUPPORTED;
}

uint32_t CVideoDisplay::GetCropPictureData(int32_t kind, int32_t quality, QD_CROP_PIC_INFO* info)
{
    CAutoLock lock(&m_cs);
    if (!m_pDisplayQueue)
        return QD_ERR_STATE;
    if (!Converter())
        return QD_ERR_NO_MEMORY;
    if (m_stHold.nDataLen == 0)
        return QD_ERR_STATE;
    if (!info)
        return QD_ERR_PARAM;
    const VIDEO_PARA& v = m_stHold.stPara.stVideo;
    const uint64_t whole = static_cast<uint64_t>(v.nWidth) * v.nHeight * 3 / 2;
    if (v.nWidth <= 0 || v.nHeight <= 0 || whole > m_stHold.nDataLen)
        return QD_ERR_PARAM;
    if (m_nCropSize < m_stHold.nDataLen) {
        uint8_t* buf = static_cast<uint8_t*>(OS_AlignedMalloc(m_stHold.nDataLen, 16));
        if (!buf)
            return QD_ERR_NO_MEMORY;
        OS_AlignedFree(m_pCropBuf);
        m_pCropBuf = buf;
        m_nCropSize = m_stHold.nDataLen;
    }
    int cw = 0, ch = 0;
    uint32_t len = 0;
    if (!CropYV12(m_stHold.pData, v.nWidth, v.nHeight, info->pRect, m_pCropBuf, &cw, &ch, &len))
        return QD_ERR_PARAM;
    info->nCropWidth = static_cast<uint32_t>(cw);
    info->nCropHeight = static_cast<uint32_t>(ch);
    PICTURE_OUTPUT out{kind, quality, info->pBuffer, &info->nBufferSize};
    const uint32_t r = Encode(kind, quality, m_pCropBuf, len, cw, ch, &out);
    if (r == QD_OK)
        info->nEncodedSize = info->nBufferSize;
    return r;
}
