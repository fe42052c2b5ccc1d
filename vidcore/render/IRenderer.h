// A renderer on one stream index of the renderer module: the video display or
// the sound output. Each answers what does not concern it with "not supported"
// (the defaults here) or a fixed value.
#pragma once
#include <cstdint>

#include "graph/ErrorCodes.h"
#include "graph/GraphTypes.h"

class CDataNodeList;
struct tagFECParam;
struct _VCX_VIE_DYNPARAM_;
struct QD_CROP_PIC_INFO;

class IRenderer {
public:
    virtual ~IRenderer() = default;
    virtual uint32_t RegisterDisplayCB(QD_CALLBACK, void*, int32_t /*region*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t RegisterWatermarkCB(QD_CALLBACK, void*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t RegisterDrawCB(QD_CALLBACK, void*, int32_t /*region*/, uint32_t /*index*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t RegisterIVSDrawCB(QD_CALLBACK, void*, int32_t /*region*/, uint32_t /*index*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t RegisterFrameIntervalCB(FRAME_INTERVAL_CB, void*, uint32_t /*index*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetVideoWindow(HWND, uint32_t /*region*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetDisplayRegion(const QD_RECT*, uint32_t /*region*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetBufferValue(uint32_t /*kind*/, uint32_t /*value*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetBufferValue(uint32_t /*kind*/, uint32_t* /*value*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t ResetBuffer(uint32_t /*kind*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetCurrentFrameInfo(QD_FRAME_INFO*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetPictureData(void* /*request*/, intptr_t /*unused*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetPictureFile(void* /*request*/, intptr_t /*unused*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t RenderData(uint32_t /*index*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t InputData(const uint8_t*, uint32_t, void* /*para*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t InputPrivateData(const uint8_t*, uint32_t, void* /*info*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t RefreshPlay(uint32_t /*region*/) { return QD_ERR_NOT_SUPPORTED; }
    // RefreshPlay only when something visible changed since the last draw.
    virtual uint32_t RefreshIfChanged(uint32_t /*region*/) { return QD_ERR_NOT_SUPPORTED; }
    // privLength -1: no private data.
    virtual uint32_t InputDataEx(const uint8_t*, uint32_t, const uint8_t* /*priv*/, int32_t /*privLength*/, void* /*para*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetVolume(uint16_t) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t AdjustWaveAudio(int32_t) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetVolume(uint16_t*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t PauseSound(int32_t) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t ResetHoldFrame() { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t Reset() { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t DisplayControl(int32_t, int32_t, uint32_t /*region*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetVideoEffect(uint32_t /*kind*/, int32_t /*value*/, uint32_t /*region*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual int HasFrame() { return 0; }
    // 1 show now, 0 not yet, -1 late.
    virtual int CheckRenderTime(uint64_t* /*ticks*/, uint32_t /*period*/, int32_t /*speed*/) { return (int)QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetResync(int32_t) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t RegisterVideoDimensionCB(QD_CALLBACK, void*, uint32_t /*index*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetReversePlay(int32_t) { return 0; }
    virtual uint32_t Flush() { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t DropFrame() { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetQueueCounts(int32_t* /*queued*/, int32_t* /*free*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t ReleaseDisplay(uint32_t /*region*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetKeyFrameTime(uint32_t*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t EnableRegion(uint32_t /*region*/, int32_t /*flag*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual int NeedsRender() { return 1; }
    virtual uint32_t SetRotateAngle(uint32_t /*region*/, int32_t /*angle*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t FEC_Enable() { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t FEC_Disable() { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t FEC_GetPort(int32_t /*placeType*/, int32_t /*correctType*/, int32_t* /*port*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t FEC_DelPort(int32_t) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t FEC_SetParam(int32_t, tagFECParam*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t FEC_GetParam(int32_t, tagFECParam*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t FEC_SetWnd(int32_t, HWND) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t FEC_SetCallBack(int32_t, QD_CALLBACK, void*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t FEC_ViewToFisheye(int32_t, float, float, float*, float*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t FEC_GetPTZPortAt(float, float, int32_t*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t FEC_SetCurrentPTZPort(int32_t) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t FEC_SetOutlineMode(int32_t) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t FEC_Capture(int32_t, int32_t /*format*/, const char*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t VIE_SetModuConfig(int32_t /*bits*/, int32_t /*enable*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t VIE_SetRegion(int32_t /*flag*/, const QD_RECT*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t VIE_GetModuConfig(int32_t*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t VIE_SetParaConfig(_VCX_VIE_DYNPARAM_*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t VIE_GetParaConfig(_VCX_VIE_DYNPARAM_*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetNextFrameTime(uint32_t*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetNextFrameAbsTime(QD_SYSTEM_TIME*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetDisplayMode(int32_t) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetMotionFlow(int32_t) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetPlayerLock(OS_CRITICAL_SECTION*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetMotionFlowQueue(CDataNodeList**) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetDisplayQueue(CDataNodeList**) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetCropPictureData(int32_t /*kind*/, int32_t /*quality*/, QD_CROP_PIC_INFO*) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetVideoEngine(int32_t) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetAudioEngine(int32_t) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t RestartSound() { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t RenderPrivateData(int32_t /*kind*/, int32_t /*flag*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetStreamMode(int32_t) { return QD_ERR_NOT_SUPPORTED; }
};
