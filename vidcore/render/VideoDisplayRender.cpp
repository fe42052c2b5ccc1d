// The video display's render step: when the next picture is due, showing it
// on the regions, the callers' callbacks and the frame information they get.
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "graph/ErrorCodes.h"
#include "graph/Renderer.h"
#include "os/AutoLock.h"
#include "os/OsMemory.h"
#include "render/TextOverlay.h"
#include "render/VideoDisplay.h"

namespace {
int32_t FramePeriod(float rate)
{
    if (!(rate >= 0.0001f))
        return 40;
    const float p = 1000.0f / rate;
    return p > 2147483647.0f ? 2147483647 : static_cast<int32_t>(p);
}

// A gap (ms) that still continues the shown sequence: up to 700 ms, or close
// to a whole number of seconds of a slow stream.
bool GapContinues(uint32_t g)
{
    const int64_t v = g;
    return v <= 700 || std::llabs(v - 1000) < 300 || std::llabs(v - 2000) < 500 || std::llabs(v - 4000) < 500 ||
           std::llabs(v - 8000) < 500 || std::llabs(v - 16000) < 800;
}

double SpeedFactor(int32_t speed)
{
    switch (speed) {
    case -2: return 0.5;
    case -4: return 0.25;
    case -8: return 0.125;
    case -16: return 0.0625;
    default: return speed;
    }
}
} // namespace

void CVideoDisplay::FillFrameInfo(const DATA_NODE& node, QD_FRAME_INFO* info, int form) const
{
    OS_MemZero(info, sizeof *info);
    const VIDEO_PARA& v = node.stPara.stVideo;
    if (form == 1) {
        // Watermark: only the frame's own private block.
        if (v.nWatermarkFlag == 1) {
            info->nFrameNum = static_cast<int32_t>(v.nFrameNum);
            info->nExtraLen = static_cast<int32_t>(node.nExtraLen);
            info->pExtraData = node.pExtra;
        }
        info->nExtraFlag = v.nWatermarkFlag;
        return;
    }
    info->nType = v.nFrameType;
    info->nKeyFlag = form == 2 ? v.nKeyFrame : 0;
    info->nLength = static_cast<int32_t>(node.nDataLen);
    info->nFrameNum = static_cast<int32_t>(v.nFrameNum);
    info->nSequence = form == 2 ? static_cast<int32_t>(v.nFrameCounter) : 0;
    info->nTimeStamp = static_cast<int32_t>(v.nTimeStamp);
    info->nFramePeriod = FramePeriod(v.fFrameRate);
    info->nWidth = v.nWidth;
    info->nHeight = v.nHeight;
    info->pData = node.pData;
    info->stAbsTime = v.stAbsTime;
}

void CVideoDisplay::DrawPosText(DATA_NODE* picture)
{
    const uint32_t* h = m_stPosText.header;
    if (!m_nPosFlag || !h[3] || !h[2] || !h[4])
        return;
    const int w = picture->stPara.stVideo.nWidth, ht = picture->stPara.stVideo.nHeight;
    if (w <= 0 || ht <= 0 || static_cast<uint64_t>(w) * ht > picture->nDataLen)
        return;
    if (!m_hPosOverlay)
        m_hPosOverlay = TextOverlay_Create();
    if (!m_hPosOverlay)
        return;
    TEXT_OVERLAY_PARAM req;
    OS_MemZero(&req, sizeof req);
    req.value1 = h[2];
    req.value2 = h[3];
    req.refWidth = h[7];
    req.refHeight = h[8];
    req.count = h[4];
    for (int i = 0; i < TEXT_OVERLAY_MAX_TEXTS; ++i) {
        const POS_TEXT_ENTRY& e = m_stPosText.entries[i];
        req.entries[i].x = static_cast<uint32_t>(e.x);
        req.entries[i].y = static_cast<uint32_t>(e.y);
        OS_MemCopy(req.entries[i].text, e.text, sizeof e.text);
    }
    TextOverlay_Render(m_hPosOverlay, picture->pData, w, ht, &req);
}

bool CVideoDisplay::NeedsRenderLocked() const
{
    for (const Region& r : m_Region)
        if (r.nShow != 0 || r.pfnDisplay)
            return true;
    return const_cast<CFisheyePorts&>(m_Fec).HasHandle();
}

int CVideoDisplay::NeedsRender()
{
    CAutoLock lock(&m_cs);
    return NeedsRenderLocked() ? 1 : 0;
}

// The regions a step draws on, with their settings as they stand now. Each
// display is lent to the step until ReturnJobs.
int CVideoDisplay::GatherJobs(RegionJob* jobs)
{
    m_nDrawnChanges = m_nChanges;
    int n = 0;
    for (uint32_t i = 0; i < REGIONS; ++i) {
        Region& r = m_Region[i];
        if (!r.pDisplay || r.nShow == 0 || !r.bReady || r.pLent)
            continue;
        RegionJob& j = jobs[n++];
        j.pDisplay = r.pDisplay;
        j.nRegion = i;
        j.stRect = r.stRect;
        j.fBrightness = r.fBrightness;
        j.fContrast = r.fContrast;
        j.fHue = r.fHue;
        j.fSaturation = r.fSaturation;
        j.nSharpen = r.nSharpen;
        j.nFilter = r.nFilter;
        r.pLent = r.pDisplay;
        if (NeedsColour(j))
            Converter();
    }
    return n;
}

void CVideoDisplay::DrawJobs(const RegionJob* jobs, int count, const DATA_NODE& picture, bool refresh)
{
    for (int k = 0; k < count; ++k) {
        const RegionJob& j = jobs[k];
        DATA_NODE shown = picture;
        if (NeedsColour(j))
            ProcessColour(j, picture, &shown);
        if (refresh)
            j.pDisplay->Refresh();
        j.pDisplay->Display(&shown, &j.stRect);
    }
}

void CVideoDisplay::ReturnJobs(const RegionJob* jobs, int count)
{
    for (int k = 0; k < count; ++k) {
        Region& r = m_Region[jobs[k].nRegion];
        r.pLent = nullptr;
        if (r.pRetired == jobs[k].pDisplay) {
            delete r.pRetired;
            r.pRetired = nullptr;
        }
        ApplyPending(jobs[k].nRegion);
    }
}

uint32_t CVideoDisplay::RenderData(uint32_t index)
{
    OS_Lock(&m_cs);
    if (!m_pDisplayQueue || index >= REGIONS) {
        OS_Unlock(&m_cs);
        return QD_ERR_NO_OBJECT;
    }
    // A draw on another thread (a refresh of the kept picture, or the render
    // timer's step) is waited for: a step asked for must show its picture.
    // The drawing thread itself (a callback rendering) shows nothing more.
    while (m_bRendering && m_tRenderer != std::this_thread::get_id()) {
        OS_Unlock(&m_cs);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        OS_Lock(&m_cs);
        if (!m_pDisplayQueue) {
            OS_Unlock(&m_cs);
            return QD_ERR_NO_OBJECT;
        }
    }
    DATA_NODE* n = m_bRendering ? nullptr : m_pDisplayQueue->GetReadNode();
    if (!n) {
        OS_Unlock(&m_cs);
        return QD_OK;
    }
    if (n->nType == FRAME_NO_PICTURE) {
        m_pDisplayQueue->CommitRead();
        OS_Unlock(&m_cs);
        RefreshPlay(index);
        return QD_OK;
    }
    if (!NeedsRenderLocked()) {
        m_pDisplayQueue->CommitRead();
        OS_Unlock(&m_cs);
        return QD_OK;
    }
    // The picture leaves the queue now, so that nothing the queue does while
    // the callbacks run can touch it; the node keeps a buffer for reuse.
    if (!m_stShowing.pData) {
        m_stShowing.pData = static_cast<uint8_t*>(OS_AlignedMalloc(64, 64));
        if (!m_stShowing.pData) {
            OS_Unlock(&m_cs);
            return QD_ERR_NO_MEMORY;
        }
        m_stShowing.nDataCap = 64;
    }
    SwapDataNode(n, &m_stShowing);
    n->nDataLen = n->nParamLen = n->nExtraLen = 0;
    m_pDisplayQueue->CommitRead();
    const DATA_NODE& pic = m_stShowing;
    const VIDEO_PARA& v = pic.stPara.stVideo;

    // Burnt-in text (and enhancement) work on the picture itself, so that
    // snapshots have them too.
    DrawPosText(&m_stShowing);
    m_Vie.Process(m_stShowing.pData, m_stShowing.nDataLen, v.nWidth, v.nHeight);

    FRAME_INTERVAL_CB intervalCb = nullptr;
    void* intervalUser = m_pIntervalUser;
    const uint32_t intervalIndex = m_nIntervalIndex;
    const int32_t interval = FramePeriod(v.fFrameRate);
    if (m_pfnInterval && std::llabs(static_cast<int64_t>(interval) - m_nLastInterval) > 5) {
        m_nLastInterval = interval;
        intervalCb = m_pfnInterval;
    }
    void* handle = m_pOwner ? m_pOwner->GetPlayer() : nullptr;
    const VD_DISPLAY_CB displayCb = m_Region[index].pfnDisplay;
    void* displayUser = m_Region[index].pDisplayUser;
    const VD_WATERMARK_CB watermarkCb = m_pfnWatermark;
    void* watermarkUser = m_pWatermarkUser;
    QD_FRAME_INFO displayInfo, watermarkInfo;
    FillFrameInfo(pic, &displayInfo, 0);
    FillFrameInfo(pic, &watermarkInfo, 1);
    RegionJob jobs[REGIONS];
    const int count = GatherJobs(jobs);
    m_bRendering = true;
    m_tRenderer = std::this_thread::get_id();
    OS_Unlock(&m_cs);

    if (intervalCb)
        intervalCb(intervalUser, static_cast<uint32_t>(interval), intervalIndex);
    if (displayCb)
        displayCb(handle, &displayInfo, displayUser, static_cast<int32_t>(index), 0);
    if (watermarkCb)
        watermarkCb(handle, &watermarkInfo, watermarkUser, 0);
    m_Fec.Present(pic.pData, v.nWidth, v.nHeight);
    DrawJobs(jobs, count, pic, false);

    OS_Lock(&m_cs);
    m_nLastTime = v.nTimeStamp;
    m_nLastFrameNum = v.nFrameNum;
    if (v.nKeyFrame == 1)
        m_nKeyFrameTime = v.nTimeStamp;
    const int32_t w = v.nWidth, h = v.nHeight;
    // The shown picture becomes the kept one; the old kept buffers are reused.
    const DATA_NODE old = m_stHold;
    m_stHold = m_stShowing;
    m_stShowing = old;
    VD_DIMENSION_CB dimensionCb = nullptr;
    void* dimensionUser = m_pDimensionUser;
    const int32_t dimensionIndex = static_cast<int32_t>(m_nDimensionIndex);
    if (w != m_nShownWidth || h != m_nShownHeight) {
        m_nShownWidth = w;
        m_nShownHeight = h;
        dimensionCb = m_pfnDimension;
    }
    m_bRendering = false;
    ReturnJobs(jobs, count);
    OS_Unlock(&m_cs);

    if (dimensionCb)
        dimensionCb(handle, dimensionUser, w, h, dimensionIndex);
    return QD_OK;
}

uint32_t CVideoDisplay::RefreshPlay(uint32_t region)
{
    if (region >= REGIONS)
        return QD_ERR_PARAM;
    OS_Lock(&m_cs);
    uint32_t r = QD_OK;
    if (!m_Region[region].pDisplay || !m_pDisplayQueue)
        r = QD_ERR_STATE;
    else if (m_stHold.nDataLen == 0)
        r = QD_ERR_NO_OBJECT;
    if (r != QD_OK || m_bRendering) {
        // A step drawing now shows a picture anyway.
        OS_Unlock(&m_cs);
        return r;
    }
    // Only the render step swaps the kept buffers, and it waits for this one.
    const DATA_NODE pic = m_stHold;
    RegionJob jobs[REGIONS];
    const int count = GatherJobs(jobs);
    m_bRendering = true;
    m_tRenderer = std::this_thread::get_id();
    OS_Unlock(&m_cs);

    DrawJobs(jobs, count, pic, true);
    m_Fec.Redraw(pic.pData, pic.stPara.stVideo.nWidth, pic.stPara.stVideo.nHeight);

    OS_Lock(&m_cs);
    m_bRendering = false;
    ReturnJobs(jobs, count);
    OS_Unlock(&m_cs);
    return QD_OK;
}

uint32_t CVideoDisplay::RefreshIfChanged(uint32_t region)
{
    if (region >= REGIONS)
        return QD_ERR_PARAM;
    {
        CAutoLock lock(&m_cs);
        if (m_bRendering || m_stHold.nDataLen == 0)
            return QD_OK;
        // Every window is asked, so that each one's news is taken in.
        // Fisheye views are redrawn as before: their settings are not counted.
        bool changed = m_nChanges != m_nDrawnChanges || m_Fec.HasHandle();
        for (uint32_t i = 0; i < REGIONS; ++i) {
            Region& r = m_Region[i];
            if (r.pDisplay && r.bReady && DisplayFree(i) && r.pDisplay->WindowChanged())
                changed = true;
        }
        if (!changed)
            return QD_OK;
        ++m_nChanges;  // a refresh that finds the display busy tries again
    }
    return RefreshPlay(region);
}

int CVideoDisplay::CheckRenderTime(uint64_t* ticks, uint32_t period, int32_t speed)
{
    CAutoLock lock(&m_cs);
    if (!m_pDisplayQueue || !ticks)
        return 0;
    const DATA_NODE* n = m_pDisplayQueue->GetReadNode();
    if (!n)
        return 0;
    const uint32_t ts = n->stPara.stVideo.nTimeStamp;
    const uint32_t fn = n->stPara.stVideo.nFrameNum;
    if (m_nResync) {
        *ticks = 0;
        m_nTimeBase = ts;
        m_nResync = 0;
        return 1;
    }
    const bool reverse = m_nReverse == 1;
    const bool continues = reverse ? (m_nLastFrameNum == fn + 1 && m_nLastTime >= ts && GapContinues(m_nLastTime - ts))
                                   : (fn == m_nLastFrameNum + 1 && ts >= m_nLastTime && GapContinues(ts - m_nLastTime));
    if (!continues) {
        *ticks = 0;
        m_nTimeBase = ts;
        return 1;
    }
    const double elapsed = static_cast<double>(static_cast<int64_t>(*ticks * period));
    const int64_t played = static_cast<int64_t>(elapsed * SpeedFactor(speed));
    const int64_t d = reverse ? static_cast<int64_t>(m_nTimeBase) - ts - played
                              : static_cast<int64_t>(ts) - m_nTimeBase - played;
    const int64_t half = period / 2;
    if (d >= 0 && d > half)
        return 0;
    if (d < -half)
        return -1;
    return 1;
}

uint32_t CVideoDisplay::SetResync(int32_t flag)
{
    CAutoLock lock(&m_cs);
    m_nResync = flag;
    return QD_OK;
}

uint32_t CVideoDisplay::GetKeyFrameTime(uint32_t* time)
{
    if (!time)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    *time = m_nKeyFrameTime;
    return QD_OK;
}

uint32_t CVideoDisplay::GetCurrentFrameInfo(QD_FRAME_INFO* info)
{
    CAutoLock lock(&m_cs);
    if (!m_pDisplayQueue || m_stHold.nDataLen == 0)
        return QD_ERR_STATE;
    if (!info)
        return QD_ERR_PARAM;
    FillFrameInfo(m_stHold, info, 2);
    return QD_OK;
}

uint32_t CVideoDisplay::RegisterDisplayCB(QD_CALLBACK cb, void* user, int32_t region)
{
    if (region < 0 || region >= static_cast<int32_t>(REGIONS))
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    m_Region[region].pfnDisplay = reinterpret_cast<VD_DISPLAY_CB>(cb);
    m_Region[region].pDisplayUser = user;
    return QD_OK;
}

uint32_t CVideoDisplay::RegisterWatermarkCB(QD_CALLBACK cb, void* user)
{
    CAutoLock lock(&m_cs);
    m_pfnWatermark = reinterpret_cast<VD_WATERMARK_CB>(cb);
    m_pWatermarkUser = user;
    return QD_OK;
}

uint32_t CVideoDisplay::RegisterFrameIntervalCB(FRAME_INTERVAL_CB cb, void* user, uint32_t index)
{
    CAutoLock lock(&m_cs);
    m_pfnInterval = cb;
    m_pIntervalUser = user;
    m_nIntervalIndex = index;
    return QD_OK;
}

uint32_t CVideoDisplay::RegisterVideoDimensionCB(QD_CALLBACK cb, void* user, uint32_t index)
{
    CAutoLock lock(&m_cs);
    m_pfnDimension = reinterpret_cast<VD_DIMENSION_CB>(cb);
    m_pDimensionUser = user;
    m_nDimensionIndex = index;
    return QD_OK;
}
