// The last module of a player's chain: one renderer per input index (the video
// display for media type 3, the sound output for 1), and every setting the
// handle API gives, replayed into each renderer it creates.
#pragma once
#include <atomic>
#include <cstdint>

#include "graph/BaseModule.h"
#include "graph/GraphTypes.h"
#include "render/IRenderer.h"

// Receives the data of several streams and passes it to one renderer object per stream, for
// picture or sound. Data enters through a CRendererInput, which carries its index and a pointer
// back to the CRenderer that holds the renderers. Settings are stored in the module, by stream and
// often by region too, so a value given before a renderer exists has a place to wait and a
// replacement renderer can be given the same values. The renderer slots are atomic because more
// than one thread reads them.
class CRenderer;

// A pin adds just the owner pointer; the index is kept by the base class. The pointer is borrowed,
// so a pin must not be used after its CRenderer is gone.
class CRendererInput : public CBaseInput {
public:
    CRendererInput(CRenderer* owner, uint32_t index) : CBaseInput(index), m_pOwner(owner) {}
    uint32_t InputData(const uint8_t* data, uint32_t length, void* frameInfo) override;

private:
    CRenderer* m_pOwner; // not owned
};

class CRenderer : public CBaseModule {
public:
    // These size the setting arrays below, so a region must be 0 to 3 and an effect kind 0 to 7
    // before it serves as a subscript.
    enum : uint32_t { REGION_COUNT = 4, EFFECT_KINDS = 8 };
    // The base type has the same 16 bits as the mediaType argument of GetRenderer and the
    // m_wMediaType slots, so a value is stored without loss.
    enum : uint16_t { MEDIA_PCM = 1, MEDIA_VIDEO = 3 };

    CRenderer(IModuleOwner* owner, int32_t port);
    ~CRenderer() override;

    CBaseInput* GetInput(uint32_t index) override;
    CBaseOutput* GetOutput(uint32_t index) override;

    // The renderer of an index for a media type, made or replaced as needed.
    IRenderer* GetRenderer(uint16_t mediaType, uint32_t index);
    void ReleaseRenderers();
    void* GetPlayer();
    uint32_t InstallFrameIntervalCB(uint32_t streamCount);
    void RemoveFrameIntervalCB();

    // Settings kept and replayed.
    uint32_t SetVideoWindow(HWND window, uint32_t region, uint32_t index);
    uint32_t SetDisplayRegion(const QD_RECT* rect, uint32_t region, uint32_t index);
    uint32_t SetVideoEffect(uint32_t kind, int32_t value, uint32_t region, uint32_t index);
    // The value comes back through the pointer because the return value is taken up by the status
    // code; the other getters of settings work the same way.
    uint32_t GetVideoEffect(uint32_t kind, int32_t* value, uint32_t region, uint32_t index);
    uint32_t EnableRegion(uint32_t region, int32_t flag, uint32_t index);
    uint32_t SetBufferValue(uint32_t kind, uint32_t value, uint32_t index);
    uint32_t GetBufferValue(uint32_t kind, uint32_t* value, uint32_t index);
    // Takes no index because m_wVolume is a single field, unlike the video settings above, which
    // are kept by stream.
    uint32_t SetVolume(uint16_t volume);
    uint32_t GetVolume(uint16_t* volume);
    uint32_t AdjustWaveAudio(int32_t value);
    uint32_t SetVideoEngine(int32_t engine);
    uint32_t GetVideoEngine(int32_t* engine);
    uint32_t SetAudioEngine(int32_t engine);
    uint32_t GetAudioEngine(int32_t* engine);
    uint32_t SetDisplayMode(int32_t mode, uint32_t index);
    uint32_t SetStreamMode(int32_t mode);
    uint32_t RegisterDisplayCB(QD_CALLBACK cb, void* user, int32_t extra, uint32_t index);
    uint32_t RegisterWatermarkCB(QD_CALLBACK cb, void* user, uint32_t index);
    uint32_t RegisterDrawCB(QD_CALLBACK cb, void* user, int32_t region, uint32_t index);
    uint32_t RegisterIVSDrawCB(QD_CALLBACK cb, void* user, int32_t region, uint32_t index);
    uint32_t RegisterVideoDimensionCB(QD_CALLBACK cb, void* user, uint32_t index);

    // Forwards.
    uint32_t ResetBuffer(uint32_t kind, uint32_t index);
    uint32_t GetCurrentFrameInfo(QD_FRAME_INFO* info, uint32_t index);
    uint32_t GetPictureData(void* request, intptr_t value, uint32_t index);
    uint32_t GetPictureFile(void* request, intptr_t value, uint32_t index);
    uint32_t RenderData(uint32_t value, uint32_t index);
    uint32_t RefreshPlay(uint32_t region, uint32_t index);
    uint32_t RefreshIfChanged(uint32_t region, uint32_t index);
    uint32_t InputDataEx(const uint8_t* data, uint32_t length, const uint8_t* priv, int32_t privLength,
                         void* para, uint32_t index);
    uint32_t InputDataWithPrivate(const uint8_t* data, uint32_t length, const uint8_t* priv, int32_t privLength,
                                  void* para, uint32_t index);
    uint32_t PauseSound(int32_t flag);
    uint32_t ResetHoldFrame(uint32_t index);
    uint32_t Reset(uint32_t index);
    int HasFrame();
    int CheckRenderTime(uint32_t index, uint64_t* ticks, uint32_t period, int32_t speed);
    uint32_t SetResync(int32_t flag);
    uint32_t SetReversePlay(int32_t flag);
    uint32_t Flush(uint32_t index);
    void DropFrame(uint32_t index);
    uint32_t GetQueueCounts(int32_t* queued, int32_t* free, uint32_t index);
    uint32_t GetKeyFrameTime(uint32_t* time, uint32_t index);
    int NeedsRender(uint32_t index);
    uint32_t SetRotateAngle(uint32_t region, int32_t angle);
    uint32_t FEC_Enable();
    uint32_t FEC_Disable();
    uint32_t FEC_GetPort(int32_t placeType, int32_t correctType, int32_t* port);
    uint32_t FEC_DelPort(int32_t port);
    uint32_t FEC_SetParam(int32_t port, tagFECParam* param);
    uint32_t FEC_GetParam(int32_t port, tagFECParam* param);
    uint32_t FEC_SetWnd(int32_t port, HWND window);
    uint32_t FEC_SetCallBack(int32_t port, QD_CALLBACK cb, void* user);
    uint32_t FEC_ViewToFisheye(int32_t port, float x, float y, float* fx, float* fy);
    uint32_t FEC_GetPTZPortAt(float x, float y, int32_t* port);
    uint32_t FEC_SetCurrentPTZPort(int32_t port);
    uint32_t FEC_SetOutlineMode(int32_t mode);
    uint32_t FEC_Capture(int32_t port, int32_t format, const char* path);
    uint32_t VIE_SetModuConfig(int32_t bits, int32_t enable);
    uint32_t VIE_SetRegion(int32_t flag, const QD_RECT* rect);
    uint32_t VIE_GetModuConfig(int32_t* bits);
    uint32_t VIE_SetParaConfig(_VCX_VIE_DYNPARAM_* param);
    uint32_t VIE_GetParaConfig(_VCX_VIE_DYNPARAM_* param);
    uint32_t GetNextFrameTime(uint32_t* time, uint32_t index);
    uint32_t GetNextFrameAbsTime(QD_SYSTEM_TIME* time, uint32_t index);
    uint32_t SetMotionFlow(int32_t mode);
    uint32_t SetPlayerLock();
    uint32_t GetMotionFlowQueue(CDataNodeList** queue);
    uint32_t GetDisplayQueue(CDataNodeList** queue);
    uint32_t GetCropPictureData(int32_t kind, int32_t quality, QD_CROP_PIC_INFO* info);
    uint32_t RestartSound(uint32_t index);
    uint32_t RenderPrivateData(int32_t kind, int32_t flag);

    int32_t GetPort() const { return m_nPort; }
    // Reads the slot without making a renderer, unlike GetRenderer. An index of MODULE_PIN_COUNT
    // or more gives null, the same answer as an empty slot. The atomic load covers the pointer and
    // does not keep the object alive, so the result must not be used once that renderer has been
    // released.
    IRenderer* GetRendererObject(uint32_t index) const { return index < MODULE_PIN_COUNT ? m_pRenderers[index].load() : nullptr; }

protected:
    // The renderers this module makes; null when they cannot be had.
    virtual IRenderer* NewAudioPlay(uint32_t index, HWND window);
    // Virtual, like NewAudioPlay, so a derived class can supply its own renderers. A call made
    // while the CRenderer constructor or destructor runs reaches the version of this class, not
    // the derived one.
    virtual IRenderer* NewVideoDisplay(uint32_t index, HWND window);

private:
    // Being static it has no this, so the module has to be reached through user.
    static uint32_t OnFrameInterval(void* user, uint32_t interval, uint32_t index);
    // Takes the kind alone and no object, so a default cannot differ between streams or regions.
    static int32_t DefaultEffect(uint32_t kind);
    uint32_t CreateVideoDisplay(uint32_t index);
    IRenderer* EnsureVideoDisplay();
    void ResetFields();

    // The plain fields from here on mostly have no initialiser and hold indeterminate values until
    // the constructor's code sets them. A new field needs an initialiser or a line in that code.
    uint16_t m_wVolume;
    int32_t m_nPort;
    // The kind comes first, then the stream, then the region, while the arrays kept by stream and
    // region put the stream first. Effect 2 of stream 0 in region 3 is m_nEffect[2][0][3]; swapped
    // subscripts would still compile.
    int32_t m_nEffect[EFFECT_KINDS][MODULE_PIN_COUNT][REGION_COUNT];
    int32_t m_nDisplayExtra[MODULE_PIN_COUNT];
    // Indexed by region alone, so the streams share one mark per region.
    int32_t m_nRegionMark[REGION_COUNT];
    int32_t m_nWaveAdjust;
    // Paired with m_nBufferKind: there is room for one kind and its value per stream, so storing a
    // second kind replaces the first.
    uint32_t m_nBufferValue[MODULE_PIN_COUNT];
    uint16_t m_wMediaType[MODULE_PIN_COUNT];
    int32_t m_nVideoEngine;
    int32_t m_nAudioEngine;
    uint32_t m_nBufferKind[MODULE_PIN_COUNT];
    int32_t m_nShowFlag[MODULE_PIN_COUNT][REGION_COUNT];
    int32_t m_nAudioDisplayMode[MODULE_PIN_COUNT];
    IModuleOwner* m_pOwner;
    CPinSlots<CRendererInput, CRenderer> m_Inputs;
    // Made on the decode thread, used by the render clock and the caller.
    std::atomic<IRenderer*> m_pRenderers[MODULE_PIN_COUNT] = {};
    FRAME_INTERVAL_CB m_pfnFrameInterval;
    // Draw callbacks by stream and region: the regions of one picture may draw
    // differently, and all are kept until the display exists.
    QD_CALLBACK m_pfnDraw[MODULE_PIN_COUNT][REGION_COUNT];
    QD_CALLBACK m_pfnDimension[MODULE_PIN_COUNT];
    QD_CALLBACK m_pfnDisplay[MODULE_PIN_COUNT];
    QD_CALLBACK m_pfnWatermark[MODULE_PIN_COUNT];
    void* m_pDisplayUser[MODULE_PIN_COUNT];
    void* m_pWatermarkUser[MODULE_PIN_COUNT];
    // Uses the same subscripts as m_pfnDraw. The two must be written together, or a callback would
    // receive the pointer of another registration.
    void* m_pDrawUser[MODULE_PIN_COUNT][REGION_COUNT];
    bool m_bDrawSet[MODULE_PIN_COUNT][REGION_COUNT];
    void* m_pDimensionUser[MODULE_PIN_COUNT];
    // Starts out null, so an empty slot can stand for a region without a rectangle of its own; a
    // QD_RECT held by value would need a separate flag.
    QD_RECT* m_pRect[MODULE_PIN_COUNT][REGION_COUNT] = {};
    HWND m_hWindow[MODULE_PIN_COUNT][REGION_COUNT];
    // One callback per stream with its region beside it in m_nIVSRegion, so two regions of a
    // stream cannot keep different ones, as they can in m_pfnDraw.
    QD_CALLBACK m_pfnIVSDraw[MODULE_PIN_COUNT];
    void* m_pIVSUser[MODULE_PIN_COUNT];
    int32_t m_nIVSRegion[MODULE_PIN_COUNT];
    int32_t m_nStreamMode;
};
