// The video renderer of a player: decoded pictures wait in frame queues until
// the render clock shows them on up to four display regions, each drawn by its
// own display object; it also serves the callers' callbacks and snapshots.
//
// Locking: the display lock guards the queues, the callbacks and the regions
// and is never held while a caller's callback runs (display, watermark,
// frame-interval, picture-size and, inside a display object, draw callbacks),
// so a callback may call back into the engine on any thread. One render step
// (RenderData or RefreshPlay) runs at a time; a step asked for while another
// is drawing is skipped. The picture being shown is taken out of the queue
// first, and display objects lent to a step are changed only after it ends.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "decoder/DataNodeList.h"
#include "decoder/VideoCodecFuncs.h"
#include "os/OsLock.h"
#include "render/FisheyePorts.h"
#include "render/IDisplay.h"
#include "render/ImageEnhance.h"
#include "render/IRenderer.h"
#include "render/PictureRequest.h"

class CPictureConvert;
class CRenderer;

// The POS text lines of a private-data block, the block's last 1956 bytes.
struct POS_TEXT_ENTRY {
    int32_t x, y;
    uint32_t nLength;
    uint32_t nValue;
    char text[44];
};
struct POS_TEXT_AREA {
    uint32_t header[9];  // 2, 3: both set to draw; 4: line count; 7, 8: coordinate space
    POS_TEXT_ENTRY entries[32];
};
static_assert(sizeof(POS_TEXT_ENTRY) == 60, "60-byte text entry");
static_assert(sizeof(POS_TEXT_AREA) == 1956, "1956-byte text area");

// Callback forms, argument by argument.
typedef void (*VD_DISPLAY_CB)(void* handle, QD_FRAME_INFO* info, void* user, int32_t region, int32_t reserved);
typedef void (*VD_WATERMARK_CB)(void* handle, QD_FRAME_INFO* info, void* user, int32_t reserved);
typedef void (*VD_DIMENSION_CB)(void* handle, void* user, int32_t width, int32_t height, int32_t index);

class CVideoDisplay : public IRenderer {
public:
    enum : uint32_t { REGIONS = 4 };
    enum : uint32_t { DISPLAY_QUEUE_LEN = 6, PRIVATE_QUEUE_LEN = 6, MOTION_QUEUE_LEN = 3 };

    CVideoDisplay(CRenderer* owner, int32_t port);
    ~CVideoDisplay() override;
    CVideoDisplay(const CVideoDisplay&) = delete;
    CVideoDisplay& operator=(const CVideoDisplay&) = delete;

    // Frame queues and input.
    uint32_t InputData(const uint8_t* data, uint32_t length, void* para) override;
    uint32_t InputDataEx(const uint8_t* data, uint32_t length, const uint8_t* priv, int32_t privLength,
                         void* para) override;
    uint32_t InputPrivateData(const uint8_t* data, uint32_t length, void* info) override;
    uint32_t SetBufferValue(uint32_t kind, uint32_t value) override;
    uint32_t GetBufferValue(uint32_t kind, uint32_t* value) override;
    uint32_t ResetBuffer(uint32_t kind) override;
    uint32_t ResetHoldFrame() override;
    uint32_t Reset() override;
    int HasFrame() override;
    uint32_t DropFrame() override;
    uint32_t GetQueueCounts(int32_t* queued, int32_t* free) override;
    uint32_t GetNextFrameTime(uint32_t* time) override;
    uint32_t GetNextFrameAbsTime(QD_SYSTEM_TIME* time) override;
    uint32_t SetReversePlay(int32_t flag) override;
    uint32_t Flush() override;
    uint32_t SetMotionFlow(int32_t mode) override;
    uint32_t SetPlayerLock(OS_CRITICAL_SECTION* lock) override;
    uint32_t GetMotionFlowQueue(CDataNodeList** queue) override;
    uint32_t GetDisplayQueue(CDataNodeList** queue) override;
    uint32_t SetStreamMode(int32_t mode) override;

    // Render step, timing and callbacks.
    uint32_t RenderData(uint32_t index) override;
    uint32_t RefreshPlay(uint32_t region) override;
    uint32_t RefreshIfChanged(uint32_t region) override;
    int CheckRenderTime(uint64_t* ticks, uint32_t period, int32_t speed) override;
    uint32_t SetResync(int32_t flag) override;
    int NeedsRender() override;
    uint32_t GetKeyFrameTime(uint32_t* time) override;
    uint32_t GetCurrentFrameInfo(QD_FRAME_INFO* info) override;
    uint32_t RegisterDisplayCB(QD_CALLBACK cb, void* user, int32_t region) override;
    uint32_t RegisterWatermarkCB(QD_CALLBACK cb, void* user) override;
    uint32_t RegisterFrameIntervalCB(FRAME_INTERVAL_CB cb, void* user, uint32_t index) override;
    uint32_t RegisterVideoDimensionCB(QD_CALLBACK cb, void* user, uint32_t index) override;

    // Regions, picture settings and snapshots.
    uint32_t SetVideoWindow(HWND window, uint32_t region) override;
    uint32_t SetDisplayRegion(const QD_RECT* rect, uint32_t region) override;
    uint32_t EnableRegion(uint32_t region, int32_t flag) override;
    uint32_t RegisterDrawCB(QD_CALLBACK cb, void* user, int32_t region, uint32_t index) override;
    uint32_t RegisterIVSDrawCB(QD_CALLBACK cb, void* user, int32_t region, uint32_t index) override;
    uint32_t SetRotateAngle(uint32_t region, int32_t angle) override;
    uint32_t SetVideoEngine(int32_t engine) override;
    uint32_t SetVideoEffect(uint32_t kind, int32_t value, uint32_t region) override;
    uint32_t RenderPrivateData(int32_t kind, int32_t flag) override;
    uint32_t DisplayControl(int32_t a, int32_t b, uint32_t region) override;
    uint32_t ReleaseDisplay(uint32_t region) override;
    uint32_t GetPictureData(void* request, intptr_t unused) override;
    uint32_t GetPictureFile(void* request, intptr_t unused) override;
    uint32_t GetCropPictureData(int32_t kind, int32_t quality, QD_CROP_PIC_INFO* info) override;

    // Fisheye correction ports and image enhancement.
    uint32_t FEC_Enable() override;
    uint32_t FEC_Disable() override;
    uint32_t FEC_GetPort(int32_t placeType, int32_t correctType, int32_t* port) override;
    uint32_t FEC_DelPort(int32_t port) override;
    uint32_t FEC_SetParam(int32_t port, tagFECParam* param) override;
    uint32_t FEC_GetParam(int32_t port, tagFECParam* param) override;
    uint32_t FEC_SetWnd(int32_t port, HWND window) override;
    uint32_t FEC_SetCallBack(int32_t port, QD_CALLBACK cb, void* user) override;
    uint32_t FEC_ViewToFisheye(int32_t port, float x, float y, float* fx, float* fy) override;
    uint32_t FEC_GetPTZPortAt(float x, float y, int32_t* port) override;
    uint32_t FEC_SetCurrentPTZPort(int32_t port) override;
    uint32_t FEC_SetOutlineMode(int32_t mode) override;
    uint32_t FEC_Capture(int32_t port, int32_t format, const char* path) override;
    uint32_t VIE_SetModuConfig(int32_t bits, int32_t enable) override;
    uint32_t VIE_SetRegion(int32_t flag, const QD_RECT* rect) override;
    uint32_t VIE_GetModuConfig(int32_t* bits) override;
    uint32_t VIE_SetParaConfig(_VCX_VIE_DYNPARAM_* param) override;
    uint32_t VIE_GetParaConfig(_VCX_VIE_DYNPARAM_* param) override;

    // The deinterlacer used for interlaced input (the engine's own unless told);
    // null copies pictures as they come.
    void SetDeinterlacer(const VDEC_DEINTERLACER* deinterlacer);

    // Read-outs for tests and the engine's own checks.
    IDisplay* RegionDisplay(uint32_t region) const { return region < REGIONS ? m_Region[region].pDisplay : nullptr; }
    CDataNodeList* ReverseQueue() const { return m_pReverseQueue; }
    CDataNodeList* PrivateQueue() const { return m_pPrivateQueue; }
    int32_t ThinExponent() const { return m_nThin; }

protected:
    // The display object a region draws with; null when none can be made.
    virtual IDisplay* NewDisplay(int32_t port);

private:
    struct Region {
        IDisplay* pDisplay = nullptr;
        bool bReady = false;       // Init with a window succeeded
        IDisplay* pLent = nullptr; // the display a render step (or an Init) is using now
        HWND hWnd = 0;
        DISPLAY_RECT stRect{};
        int32_t nShow = 0;
        int32_t nRotate = -1;
        QD_CALLBACK pfnDraw = nullptr;
        void* pDrawUser = nullptr;
        uint32_t nDrawStream = 0;
        QD_CALLBACK pfnIvsDraw = nullptr;
        void* pIvsUser = nullptr;
        float fBrightness = 0.5f, fContrast = 0.5f, fHue = 0.5f, fSaturation = 0.5f;
        int32_t nSharpen = 0;
        int32_t nFilter = 0;
        VD_DISPLAY_CB pfnDisplay = nullptr;
        void* pDisplayUser = nullptr;
        // Changes waiting for the display to come back from a render step.
        uint32_t nPending = 0;
        int32_t nPendScale = 1, nPendVSync = 0;
        uint32_t nPendIvsBits = 0;
        int32_t nPendIvsRules = 1, nPendIvsMotion = 1;
        IDisplay* pRetired = nullptr;  // released while lent; deleted when it comes back
    };
    // What one render step draws on one region, copied under the lock.
    struct RegionJob {
        IDisplay* pDisplay;
        uint32_t nRegion;
        DISPLAY_RECT stRect;
        float fBrightness, fContrast, fHue, fSaturation;
        int32_t nSharpen, nFilter;
    };

    // Input helpers (display lock held).
    uint32_t EnsureQueues(uint32_t length);
    uint32_t GetInputNode(const VIDEO_PARA* para, CDataNodeList* target, DATA_NODE** node);
    void MoveReversed();
    void CopyPicture(DATA_NODE* node, const uint8_t* data, uint32_t length, const VIDEO_PARA* para);
    uint32_t AttachPrivate(DATA_NODE* node);
    void DeleteMotionQueue();
    void FreeDeinterlacer();

    // Render helpers.
    bool NeedsRenderLocked() const;
    int GatherJobs(RegionJob* jobs);
    void DrawJobs(const RegionJob* jobs, int count, const DATA_NODE& picture, bool refresh);
    void ReturnJobs(const RegionJob* jobs, int count);
    bool NeedsColour(const RegionJob& job) const;
    bool ProcessColour(const RegionJob& job, const DATA_NODE& picture, DATA_NODE* out);
    void FillFrameInfo(const DATA_NODE& node, QD_FRAME_INFO* info, int form) const;
    void DrawPosText(DATA_NODE* picture);

    // Region helpers (display lock held).
    bool DisplayFree(uint32_t region) const { return !m_Region[region].pLent || m_Region[region].pLent != m_Region[region].pDisplay; }
    void ApplyRegionSettings(uint32_t region);
    void ApplyPending(uint32_t region);
    void ForgetHold();
    void Changed() { ++m_nChanges; }
    CPictureConvert* Converter();
    uint32_t Encode(int32_t kind, int32_t quality, const uint8_t* data, uint32_t length, int width, int height,
                    PICTURE_OUTPUT* out);

    CRenderer* m_pOwner;  // not owned
    int32_t m_nPort;
    Region m_Region[REGIONS];

    CDataNodeList* m_pDisplayQueue = nullptr;
    CDataNodeList* m_pPrivateQueue = nullptr;
    CDataNodeList* m_pReverseQueue = nullptr;
    CDataNodeList* m_pMotionQueue = nullptr;
    uint32_t m_nDisplayQueueLen = DISPLAY_QUEUE_LEN;
    int32_t m_nReverse = 0;
    int32_t m_nThin = 0;
    int32_t m_nReverseWidth = 0, m_nReverseHeight = 0;
    int32_t m_nStreamMode = -1;
    int32_t m_nMotionFlow = 0;
    OS_CRITICAL_SECTION* m_pPlayerLock = nullptr;  // not owned

    const VDEC_DEINTERLACER* m_pDeinterlacer = &kDeinterlacer;
    VDEC_DEINTERLACE_PARAM m_stDeint{};
    void* m_hDeint = nullptr;
    uint32_t m_nLastInputLen = 0;
    POS_TEXT_AREA m_stPosText{};
    void* m_hPosOverlay = nullptr;

    // Timing state.
    uint32_t m_nLastTime = 0;
    uint32_t m_nLastFrameNum = 0;
    uint32_t m_nTimeBase = 0;
    int32_t m_nResync = 1;
    int32_t m_nLastInterval = 0;
    uint32_t m_nKeyFrameTime = 0xFFFFFFFFu;
    int32_t m_nShownWidth = 0, m_nShownHeight = 0;

    // Callbacks.
    VD_WATERMARK_CB m_pfnWatermark = nullptr;
    void* m_pWatermarkUser = nullptr;
    FRAME_INTERVAL_CB m_pfnInterval = nullptr;
    void* m_pIntervalUser = nullptr;
    uint32_t m_nIntervalIndex = 0;
    VD_DIMENSION_CB m_pfnDimension = nullptr;
    void* m_pDimensionUser = nullptr;
    uint32_t m_nDimensionIndex = 0;
    int32_t m_nPosFlag = 0;

    // The picture a render step is showing, and the last one shown (the kept
    // picture of refreshes and snapshots). Both own their buffers.
    DATA_NODE m_stShowing{};
    DATA_NODE m_stHold{};
    bool m_bRendering = false;
    // Changes of what the regions show (windows, regions, colours, overlays,
    // rotation) and the count the last draw took in.
    std::atomic<uint32_t> m_nChanges{0};
    uint32_t m_nDrawnChanges = 0;
    std::thread::id m_tRenderer;  // the thread of the draw under way

    int32_t m_nEngine = 2;
    CPictureConvert* m_pConvert = nullptr;
    uint8_t* m_pColourBuf = nullptr;  // used by the render step only
    uint32_t m_nColourSize = 0;
    uint8_t* m_pCropBuf = nullptr;
    uint32_t m_nCropSize = 0;

    CFisheyePorts m_Fec;
    CImageEnhance m_Vie;
    CPictureConvert* m_pFecConvert = nullptr;  // captures of the fisheye views

    OS_CRITICAL_SECTION m_cs;
};
