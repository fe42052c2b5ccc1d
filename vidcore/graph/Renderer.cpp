#include "graph/Renderer.h"

#include <new>

#include "decoder/PrivateDataInfo.h"
#include "graph/ErrorCodes.h"
#include "render/AudioPlay.h"
#include "render/VideoDisplay.h"
#include "splitter/FrameRecords.h"

namespace {
// Effect kinds in the order a new window receives them.
const uint32_t kEffectReplayOrder[] = {0, 1, 2, 3, 4, 7, 5, 6};

uint32_t Combine(uint32_t a, uint32_t b) { return a != QD_OK ? a : b; }
} // namespace

uint32_t CRendererInput::InputData(const uint8_t* data, uint32_t length, void* frameInfo)
{
    IRenderer* r = m_pOwner->GetRenderer(m_wMediaType, m_nIndex);
    if (!r)
        return QD_ERR_STATE;
    if (m_wMediaType == CRenderer::MEDIA_VIDEO) {
        if (!frameInfo)
            return QD_ERR_PARAM;
        // The first word tells a decoded picture (3) from private data.
        if (*static_cast<const int32_t*>(frameInfo) == FRAME_TYPE_YV12)
            return r->InputData(data, length, frameInfo);
        return r->InputPrivateData(data, length, frameInfo);
    }
    if (m_wMediaType == CRenderer::MEDIA_PCM)
        return r->InputData(data, length, frameInfo);
    return QD_ERR_PARAM;
}

CRenderer::CRenderer(IModuleOwner* owner, int32_t port) : m_nPort(port), m_pOwner(owner) { ResetFields(); }

CRenderer::~CRenderer() { ReleaseRenderers(); }

int32_t CRenderer::DefaultEffect(uint32_t kind)
{
    if (kind <= 4)
        return 64;
    return kind == 5 ? 1 : 0;
}

void CRenderer::ResetFields()
{
    m_wVolume = 0x7FFF;
    for (uint32_t k = 0; k < EFFECT_KINDS; ++k)
        for (uint32_t i = 0; i < MODULE_PIN_COUNT; ++i)
            for (uint32_t r = 0; r < REGION_COUNT; ++r)
                m_nEffect[k][i][r] = DefaultEffect(k);
    for (int32_t& m : m_nRegionMark)
        m = -1;
    m_nWaveAdjust = 0;
    m_nVideoEngine = 2;
    m_nAudioEngine = 1;
    m_pfnFrameInterval = nullptr;
    m_nStreamMode = -1;
    for (uint32_t i = 0; i < MODULE_PIN_COUNT; ++i) {
        m_nDisplayExtra[i] = 0;
        m_nBufferValue[i] = 6;
        m_wMediaType[i] = 0;
        m_nBufferKind[i] = 0xFFFFFFFFu;
        m_nAudioDisplayMode[i] = 0;
        m_pfnDimension[i] = m_pfnDisplay[i] = m_pfnWatermark[i] = nullptr;
        m_pDisplayUser[i] = m_pWatermarkUser[i] = m_pDimensionUser[i] = nullptr;
        for (uint32_t g = 0; g < REGION_COUNT; ++g) {
            m_pfnDraw[i][g] = nullptr;
            m_pDrawUser[i][g] = nullptr;
            m_bDrawSet[i][g] = false;
        }
        m_pfnIVSDraw[i] = nullptr;
        m_pIVSUser[i] = nullptr;
        m_nIVSRegion[i] = 0;
        for (uint32_t r = 0; r < REGION_COUNT; ++r) {
            m_nShowFlag[i][r] = 0;
            m_hWindow[i][r] = 0;
        }
    }
}

CBaseInput* CRenderer::GetInput(uint32_t index) { return m_Inputs.Get(this, index); }

CBaseOutput* CRenderer::GetOutput(uint32_t) { return nullptr; }

IRenderer* CRenderer::NewAudioPlay(uint32_t index, HWND window)
{
    return new (std::nothrow) CAudioPlay(this, index, window, m_nPort);
}
IRenderer* CRenderer::NewVideoDisplay(uint32_t, HWND) { return new (std::nothrow) CVideoDisplay(this, m_nPort); }

void* CRenderer::GetPlayer() { return m_pOwner ? m_pOwner->GetEngineHandle() : nullptr; }

uint32_t CRenderer::OnFrameInterval(void* user, uint32_t interval, uint32_t index)
{
    CRenderer* self = static_cast<CRenderer*>(user);
    if (!self || !self->m_pOwner)
        return QD_ERR_PARAM;
    return self->m_pOwner->SetFrameInterval(interval, index);
}

uint32_t CRenderer::InstallFrameIntervalCB(uint32_t streamCount)
{
    m_pfnFrameInterval = &CRenderer::OnFrameInterval;
    uint32_t index = streamCount - 1;
    if (streamCount == 0 || index >= MODULE_PIN_COUNT || !m_pRenderers[index])
        return QD_OK;
    return m_pRenderers[index].load()->RegisterFrameIntervalCB(m_pfnFrameInterval, this, index);
}

void CRenderer::RemoveFrameIntervalCB() { m_pfnFrameInterval = nullptr; }

IRenderer* CRenderer::GetRenderer(uint16_t mediaType, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return nullptr;
    if (m_pRenderers[index] && m_wMediaType[index] != mediaType) {
        delete m_pRenderers[index];
        m_pRenderers[index] = nullptr;
        m_wMediaType[index] = 0;
    }
    if (mediaType == MEDIA_PCM) {
        if (!m_pRenderers[index]) {
            HWND window = 0;
            if (m_nRegionMark[0] >= 0 && m_nRegionMark[0] < (int32_t)REGION_COUNT)
                window = m_hWindow[0][m_nRegionMark[0]];
            IRenderer* r = NewAudioPlay(index, window);
            if (!r)
                return nullptr;
            m_pRenderers[index] = r;
            if (m_nBufferValue[index])
                r->SetBufferValue(m_nBufferKind[index], m_nBufferValue[index]);
            r->SetDisplayMode(m_nAudioDisplayMode[index]);
            r->SetAudioEngine(m_nAudioEngine);
            r->SetVolume(m_wVolume);
            r->AdjustWaveAudio(m_nWaveAdjust);
            m_wMediaType[index] = MEDIA_PCM;
        }
        return m_pRenderers[index];
    }
    if (mediaType == MEDIA_VIDEO) {
        if (!m_pRenderers[index] && CreateVideoDisplay(index) != QD_OK)
            return nullptr;
        return m_pRenderers[index];
    }
    return nullptr;
}

uint32_t CRenderer::CreateVideoDisplay(uint32_t index)
{
    IRenderer* r = nullptr;
    for (uint32_t region = 0; region < REGION_COUNT; ++region) {
        if (m_nRegionMark[region] < 0 || m_nRegionMark[region] > 3)
            continue;
        r = NewVideoDisplay(index, m_hWindow[index][region]);
        break;
    }
    if (!r)
        return QD_ERR_NO_MEMORY;
    m_pRenderers[index] = r;
    m_wMediaType[index] = MEDIA_VIDEO;

    r->RegisterDisplayCB(m_pfnDisplay[index], m_pDisplayUser[index], m_nDisplayExtra[index]);
    r->RegisterWatermarkCB(m_pfnWatermark[index], m_pWatermarkUser[index]);
    for (uint32_t g = 0; g < REGION_COUNT; ++g)
        if (m_bDrawSet[index][g])
            r->RegisterDrawCB(m_pfnDraw[index][g], m_pDrawUser[index][g], (int32_t)g, 0);
    r->RegisterIVSDrawCB(m_pfnIVSDraw[index], m_pIVSUser[index], m_nIVSRegion[index], 0);
    if (m_pfnFrameInterval)
        r->RegisterFrameIntervalCB(m_pfnFrameInterval, this, index);
    r->RegisterVideoDimensionCB(m_pfnDimension[index], m_pDimensionUser[index], index);
    InstallFrameIntervalCB(index + 1);
    if (m_nBufferValue[index])
        r->SetBufferValue(m_nBufferKind[index], m_nBufferValue[index]);
    SetPlayerLock();
    r->SetVideoEngine(m_nVideoEngine);
    r->SetStreamMode(m_nStreamMode);
    return QD_OK;
}

IRenderer* CRenderer::EnsureVideoDisplay()
{
    if (!m_pRenderers[0])
        SetVideoWindow(0, 0, 0);
    return m_pRenderers[0];
}

void CRenderer::ReleaseRenderers()
{
    m_Inputs.Clear();
    for (uint32_t i = 0; i < MODULE_PIN_COUNT; ++i) {
        delete m_pRenderers[i];
        m_pRenderers[i] = nullptr;
        for (uint32_t r = 0; r < REGION_COUNT; ++r) {
            delete m_pRect[i][r];
            m_pRect[i][r] = nullptr;
        }
    }
    ResetFields();
}

uint32_t CRenderer::SetVideoWindow(HWND window, uint32_t region, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || region >= REGION_COUNT)
        return QD_ERR_PARAM;
    m_hWindow[index][region] = window;
    m_nRegionMark[region] = (int32_t)region;
    if (!m_pRenderers[index]) {
        uint32_t r = CreateVideoDisplay(index);
        if (r != QD_OK)
            return r;
    }
    IRenderer* r = m_pRenderers[index];
    if (!r)
        return QD_OK;
    r->SetVideoWindow(window, region);
    r->EnableRegion(region, m_nShowFlag[index][region]);
    if (m_pRect[index][region])
        r->SetDisplayRegion(m_pRect[index][region], region);
    for (uint32_t kind : kEffectReplayOrder)
        if (m_nEffect[kind][index][region] != DefaultEffect(kind))
            r->SetVideoEffect(kind, m_nEffect[kind][index][region], region);
    return r->SetVideoWindow(window, region);
}

uint32_t CRenderer::SetDisplayRegion(const QD_RECT* rect, uint32_t region, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || region >= REGION_COUNT)
        return QD_ERR_PARAM;
    if (rect) {
        if (!m_pRect[index][region]) {
            m_pRect[index][region] = new (std::nothrow) QD_RECT;
            if (!m_pRect[index][region])
                return QD_ERR_NO_MEMORY;
        }
        *m_pRect[index][region] = *rect;
    } else {
        delete m_pRect[index][region];
        m_pRect[index][region] = nullptr;
    }
    return m_pRenderers[index] ? m_pRenderers[index].load()->SetDisplayRegion(rect, region) : QD_OK;
}

uint32_t CRenderer::SetVideoEffect(uint32_t kind, int32_t value, uint32_t region, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || region >= REGION_COUNT)
        return QD_ERR_PARAM;
    if (kind >= EFFECT_KINDS)
        return QD_ERR_NOT_SUPPORTED;
    IRenderer* r = m_pRenderers[index];
    if (!r && !m_hWindow[index][region])
        return QD_ERR_STATE;
    if (kind <= 3) {
        m_nEffect[kind][index][region] = (value < 0 || value > 128) ? 64 : value;
    } else if (kind == 4) {
        for (uint32_t g = 0; g < REGION_COUNT; ++g)
            m_nEffect[4][index][g] = value;
    } else {
        m_nEffect[kind][index][region] = value;
    }
    if (!r)
        return QD_OK;
    if (kind == 4) {
        uint32_t res = QD_OK;
        for (uint32_t g = 0; g < REGION_COUNT; ++g)
            res = Combine(res, r->SetVideoEffect(kind, value, g));
        return res;
    }
    return r->SetVideoEffect(kind, value, region);
}

uint32_t CRenderer::GetVideoEffect(uint32_t kind, int32_t* value, uint32_t region, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || region >= REGION_COUNT || !value)
        return QD_ERR_PARAM;
    if (!m_pRenderers[index] && !m_hWindow[index][region])
        return QD_ERR_STATE;
    if (kind > 4)
        return QD_ERR_NOT_SUPPORTED;
    *value = m_nEffect[kind][index][region];
    return QD_OK;
}

uint32_t CRenderer::EnableRegion(uint32_t region, int32_t flag, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || region >= REGION_COUNT)
        return QD_ERR_PARAM;
    m_nShowFlag[index][region] = flag;
    return m_pRenderers[index] ? m_pRenderers[index].load()->EnableRegion(region, flag) : QD_ERR_STATE;
}

uint32_t CRenderer::SetBufferValue(uint32_t kind, uint32_t value, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    if (!m_pRenderers[index]) {
        if (kind == 2 && (value > 50 || value == 0))
            value = 6;
        else if (kind == 4 && (value > 25 || value == 0))
            value = 15;
    }
    m_nBufferKind[index] = kind;
    m_nBufferValue[index] = value;
    return m_pRenderers[index] ? m_pRenderers[index].load()->SetBufferValue(kind, value) : QD_OK;
}

uint32_t CRenderer::GetBufferValue(uint32_t kind, uint32_t* value, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !value)
        return QD_ERR_PARAM;
    if (m_pRenderers[index] && m_pRenderers[index].load()->GetBufferValue(kind, value) == QD_OK)
        return QD_OK;
    switch (kind) {
    case 3:
    case 5:
        *value = 0;
        return QD_OK;
    case 2:
    case 4:
        *value = m_nBufferValue[index];
        return QD_OK;
    default:
        return QD_ERR_NOT_SUPPORTED;
    }
}

uint32_t CRenderer::SetVolume(uint16_t volume)
{
    m_wVolume = volume;
    return m_pRenderers[1] ? m_pRenderers[1].load()->SetVolume(volume) : QD_OK;
}

uint32_t CRenderer::GetVolume(uint16_t* volume)
{
    if (!volume)
        return QD_ERR_PARAM;
    if (m_pRenderers[1]) {
        uint16_t v = m_wVolume;
        uint32_t r = m_pRenderers[1].load()->GetVolume(&v);
        if (r != QD_OK)
            return r;
        m_wVolume = v;
    }
    *volume = m_wVolume;
    return QD_OK;
}

uint32_t CRenderer::AdjustWaveAudio(int32_t value)
{
    if (value < -100 || value > 100)
        return QD_ERR_PARAM;
    m_nWaveAdjust = value;
    return m_pRenderers[1] ? m_pRenderers[1].load()->AdjustWaveAudio(value) : QD_OK;
}

uint32_t CRenderer::SetVideoEngine(int32_t engine)
{
    if (m_pRenderers[0])
        return QD_ERR_STATE;
    m_nVideoEngine = engine;
    return QD_OK;
}

uint32_t CRenderer::GetVideoEngine(int32_t* engine)
{
    if (!engine)
        return QD_ERR_PARAM;
    *engine = m_nVideoEngine;
    return QD_OK;
}

uint32_t CRenderer::SetAudioEngine(int32_t engine)
{
    if (m_pRenderers[1])
        return QD_ERR_STATE;
    m_nAudioEngine = engine;
    return QD_OK;
}

uint32_t CRenderer::GetAudioEngine(int32_t* engine)
{
    if (!engine)
        return QD_ERR_PARAM;
    *engine = m_nAudioEngine;
    return QD_OK;
}

uint32_t CRenderer::SetDisplayMode(int32_t mode, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    if (!m_pRenderers[index]) {
        m_nAudioDisplayMode[index] = mode;
        return QD_OK;
    }
    return m_pRenderers[index].load()->SetDisplayMode(mode);
}

uint32_t CRenderer::SetStreamMode(int32_t mode)
{
    if (!m_pRenderers[0]) {
        m_nStreamMode = mode;
        return QD_OK;
    }
    return m_pRenderers[0].load()->SetStreamMode(mode);
}

uint32_t CRenderer::RegisterDisplayCB(QD_CALLBACK cb, void* user, int32_t extra, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    m_pfnDisplay[index] = cb;
    m_pDisplayUser[index] = user;
    m_nDisplayExtra[index] = extra;
    return m_pRenderers[index] ? m_pRenderers[index].load()->RegisterDisplayCB(cb, user, extra) : QD_OK;
}

uint32_t CRenderer::RegisterWatermarkCB(QD_CALLBACK cb, void* user, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    m_pfnWatermark[index] = cb;
    m_pWatermarkUser[index] = user;
    return m_pRenderers[index] ? m_pRenderers[index].load()->RegisterWatermarkCB(cb, user) : QD_OK;
}

uint32_t CRenderer::RegisterDrawCB(QD_CALLBACK cb, void* user, int32_t region, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || region < 0 || region >= (int32_t)REGION_COUNT)
        return QD_ERR_PARAM;
    m_pfnDraw[index][region] = cb;
    m_pDrawUser[index][region] = user;
    m_bDrawSet[index][region] = true;
    return m_pRenderers[index] ? m_pRenderers[index].load()->RegisterDrawCB(cb, user, region, index) : QD_OK;
}

uint32_t CRenderer::RegisterIVSDrawCB(QD_CALLBACK cb, void* user, int32_t region, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    m_pfnIVSDraw[index] = cb;
    m_pIVSUser[index] = user;
    m_nIVSRegion[index] = region;
    return m_pRenderers[index] ? m_pRenderers[index].load()->RegisterIVSDrawCB(cb, user, region, index) : QD_OK;
}

uint32_t CRenderer::RegisterVideoDimensionCB(QD_CALLBACK cb, void* user, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    m_pfnDimension[index] = cb;
    m_pDimensionUser[index] = user;
    return m_pRenderers[index] ? m_pRenderers[index].load()->RegisterVideoDimensionCB(cb, user, index) : QD_OK;
}

#define RENDERER_OF(index, missing)                \
    if ((index) >= MODULE_PIN_COUNT)               \
        return QD_ERR_PARAM;                       \
    IRenderer* r = m_pRenderers[index];            \
    if (!r)                                        \
        return missing

uint32_t CRenderer::ResetBuffer(uint32_t kind, uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    return r->ResetBuffer(kind);
}

uint32_t CRenderer::GetCurrentFrameInfo(QD_FRAME_INFO* info, uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    return r->GetCurrentFrameInfo(info);
}

uint32_t CRenderer::GetPictureData(void* request, intptr_t value, uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    return r->GetPictureData(request, value);
}

uint32_t CRenderer::GetPictureFile(void* request, intptr_t value, uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    return r->GetPictureFile(request, value);
}

uint32_t CRenderer::RenderData(uint32_t value, uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    return r->RenderData(value);
}

uint32_t CRenderer::RefreshPlay(uint32_t region, uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    return r->RefreshPlay(region);
}

uint32_t CRenderer::RefreshIfChanged(uint32_t region, uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    return r->RefreshIfChanged(region);
}

uint32_t CRenderer::InputDataEx(const uint8_t* data, uint32_t length, const uint8_t* priv, int32_t privLength,
                                void* para, uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    return r->InputDataEx(data, length, priv, privLength, para);
}

uint32_t CRenderer::InputDataWithPrivate(const uint8_t* data, uint32_t length, const uint8_t* priv,
                                         int32_t privLength, void* para, uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    uint32_t res = QD_OK;
    if (priv && privLength != 0 && privLength != -1) {
        // The display attaches the block to the picture nearest its time.
        PRIVATE_DATA_INFO info{0, PRIVATE_OUT_BLOCK, para ? static_cast<VIDEO_PARA*>(para)->nTimeStamp : 0};
        res = r->InputPrivateData(priv, (uint32_t)privLength, &info);
    }
    return Combine(res, r->InputData(data, length, para));
}

uint32_t CRenderer::PauseSound(int32_t flag)
{
    RENDERER_OF(1, QD_ERR_STATE);
    return r->PauseSound(flag);
}

uint32_t CRenderer::ResetHoldFrame(uint32_t index)
{
    RENDERER_OF(index, QD_ERR_PARAM);
    return r->ResetHoldFrame() == 0 ? QD_ERR_NO_OBJECT : QD_OK;
}

uint32_t CRenderer::Reset(uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    return r->Reset();
}

int CRenderer::HasFrame() { return m_pRenderers[0] ? m_pRenderers[0].load()->HasFrame() : 0; }

int CRenderer::CheckRenderTime(uint32_t index, uint64_t* ticks, uint32_t period, int32_t speed)
{
    if (index >= MODULE_PIN_COUNT)
        return (int)QD_ERR_PARAM;
    IRenderer* r = m_pRenderers[index];
    if (!r)
        return (int)QD_ERR_STATE;
    return r->CheckRenderTime(ticks, period, speed);
}

uint32_t CRenderer::SetResync(int32_t flag)
{
    RENDERER_OF(0, QD_ERR_STATE);
    return r->SetResync(flag);
}

uint32_t CRenderer::SetReversePlay(int32_t flag)
{
    RENDERER_OF(0, QD_OK);
    return r->SetReversePlay(flag);
}

uint32_t CRenderer::Flush(uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    return r->Flush();
}

void CRenderer::DropFrame(uint32_t index)
{
    if (index < MODULE_PIN_COUNT && m_pRenderers[index])
        m_pRenderers[index].load()->DropFrame();
}

uint32_t CRenderer::GetQueueCounts(int32_t* queued, int32_t* free, uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    return r->GetQueueCounts(queued, free);
}

uint32_t CRenderer::GetKeyFrameTime(uint32_t* time, uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    return r->GetKeyFrameTime(time);
}

int CRenderer::NeedsRender(uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !m_pRenderers[index])
        return 0;
    return m_pRenderers[index].load()->NeedsRender();
}

uint32_t CRenderer::SetRotateAngle(uint32_t region, int32_t angle)
{
    IRenderer* r = EnsureVideoDisplay();
    return r ? r->SetRotateAngle(region, angle) : QD_ERR_STATE;
}

uint32_t CRenderer::FEC_Enable()
{
    IRenderer* r = EnsureVideoDisplay();
    return r ? r->FEC_Enable() : QD_FEC_ERR_NOT_ENABLED;
}

uint32_t CRenderer::FEC_Disable()
{
    RENDERER_OF(0, QD_FEC_ERR_NOT_ENABLED);
    return r->FEC_Disable();
}

uint32_t CRenderer::FEC_GetPort(int32_t placeType, int32_t correctType, int32_t* port)
{
    RENDERER_OF(0, QD_FEC_ERR_NOT_ENABLED);
    return r->FEC_GetPort(placeType, correctType, port);
}

uint32_t CRenderer::FEC_DelPort(int32_t port)
{
    RENDERER_OF(0, QD_FEC_ERR_NOT_ENABLED);
    return r->FEC_DelPort(port);
}

uint32_t CRenderer::FEC_SetParam(int32_t port, tagFECParam* param)
{
    RENDERER_OF(0, QD_FEC_ERR_NOT_ENABLED);
    return r->FEC_SetParam(port, param);
}

uint32_t CRenderer::FEC_GetParam(int32_t port, tagFECParam* param)
{
    RENDERER_OF(0, QD_FEC_ERR_NOT_ENABLED);
    return r->FEC_GetParam(port, param);
}

uint32_t CRenderer::FEC_SetWnd(int32_t port, HWND window)
{
    RENDERER_OF(0, QD_FEC_ERR_NOT_ENABLED);
    return r->FEC_SetWnd(port, window);
}

uint32_t CRenderer::FEC_SetCallBack(int32_t port, QD_CALLBACK cb, void* user)
{
    RENDERER_OF(0, QD_FEC_ERR_NOT_ENABLED);
    return r->FEC_SetCallBack(port, cb, user);
}

uint32_t CRenderer::FEC_ViewToFisheye(int32_t port, float x, float y, float* fx, float* fy)
{
    RENDERER_OF(0, QD_FEC_ERR_NOT_ENABLED);
    return r->FEC_ViewToFisheye(port, x, y, fx, fy);
}

uint32_t CRenderer::FEC_GetPTZPortAt(float x, float y, int32_t* port)
{
    RENDERER_OF(0, QD_FEC_ERR_NOT_ENABLED);
    return r->FEC_GetPTZPortAt(x, y, port);
}

uint32_t CRenderer::FEC_SetCurrentPTZPort(int32_t port)
{
    RENDERER_OF(0, QD_FEC_ERR_NOT_ENABLED);
    return r->FEC_SetCurrentPTZPort(port);
}

uint32_t CRenderer::FEC_SetOutlineMode(int32_t mode)
{
    RENDERER_OF(0, QD_FEC_ERR_NOT_ENABLED);
    return r->FEC_SetOutlineMode(mode);
}

uint32_t CRenderer::FEC_Capture(int32_t port, int32_t format, const char* path)
{
    RENDERER_OF(0, QD_FEC_ERR_NOT_ENABLED);
    return r->FEC_Capture(port, format, path);
}

uint32_t CRenderer::VIE_SetModuConfig(int32_t bits, int32_t enable)
{
    IRenderer* r = EnsureVideoDisplay();
    return r ? r->VIE_SetModuConfig(bits, enable) : QD_ERR_STATE;
}

uint32_t CRenderer::VIE_SetRegion(int32_t flag, const QD_RECT* rect)
{
    RENDERER_OF(0, QD_ERR_STATE);
    return r->VIE_SetRegion(flag, rect);
}

uint32_t CRenderer::VIE_GetModuConfig(int32_t* bits)
{
    RENDERER_OF(0, QD_ERR_STATE);
    return r->VIE_GetModuConfig(bits);
}

uint32_t CRenderer::VIE_SetParaConfig(_VCX_VIE_DYNPARAM_* param)
{
    RENDERER_OF(0, QD_ERR_STATE);
    return r->VIE_SetParaConfig(param);
}

uint32_t CRenderer::VIE_GetParaConfig(_VCX_VIE_DYNPARAM_* param)
{
    RENDERER_OF(0, QD_ERR_STATE);
    return r->VIE_GetParaConfig(param);
}

uint32_t CRenderer::GetNextFrameTime(uint32_t* time, uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    return r->GetNextFrameTime(time);
}

uint32_t CRenderer::GetNextFrameAbsTime(QD_SYSTEM_TIME* time, uint32_t index)
{
    RENDERER_OF(index, QD_ERR_STATE);
    return r->GetNextFrameAbsTime(time);
}

uint32_t CRenderer::SetMotionFlow(int32_t mode)
{
    RENDERER_OF(0, QD_ERR_STATE);
    return r->SetMotionFlow(mode);
}

uint32_t CRenderer::SetPlayerLock()
{
    RENDERER_OF(0, QD_ERR_STATE);
    if (!m_pOwner)
        return QD_ERR_NO_OBJECT;
    return r->SetPlayerLock(m_pOwner->GetGraphLock());
}

uint32_t CRenderer::GetMotionFlowQueue(CDataNodeList** queue)
{
    RENDERER_OF(0, QD_ERR_STATE);
    return r->GetMotionFlowQueue(queue);
}

uint32_t CRenderer::GetDisplayQueue(CDataNodeList** queue)
{
    RENDERER_OF(0, QD_ERR_STATE);
    return r->GetDisplayQueue(queue);
}

uint32_t CRenderer::GetCropPictureData(int32_t kind, int32_t quality, QD_CROP_PIC_INFO* info)
{
    RENDERER_OF(0, QD_ERR_STATE);
    return r->GetCropPictureData(kind, quality, info);
}

uint32_t CRenderer::RestartSound(uint32_t index)
{
    RENDERER_OF(index, QD_OK);
    return r->RestartSound();
}

uint32_t CRenderer::RenderPrivateData(int32_t kind, int32_t flag)
{
    IRenderer* r = EnsureVideoDisplay();
    return r ? r->RenderPrivateData(kind, flag) : QD_ERR_STATE;
}
