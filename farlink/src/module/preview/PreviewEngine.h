// The live-view module: its engine's operations in slot order, over the
// module's session table. The exports and the listen module reach it through
// GetNetPreviewEngineInstance.
#pragma once

#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/ModuleTable.h"
#include "module/preview/PreviewSession.h"
#include "module/preview/PushModeRouter.h"

// The user value is a uintptr_t, so an address fits in it; the surface is an untyped pointer, so
// the compiler cannot check what a handler casts it to.
typedef void (*PREVIEW_DRAW_CALLBACK)(int32_t handle, void* surface, uintptr_t user);

// A call through this class finds its operation by its place in the virtual table, so the order of
// declarations is part of the binary contract. Inserting, removing or swapping a line shifts the
// slots after it, and modules built against the old order would then call the wrong function; a
// new operation belongs at the end.
class CNetPreviewInterface {
public:
    // Virtual so that deleting an engine through this interface also runs the derived destructor.
    // Being declared first, it takes its room in the table ahead of Init.
    virtual ~CNetPreviewInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    // The new session's handle comes back through the pointer, which leaves the return value free
    // for the result.
    virtual int PreviewStart(const PREVIEW_PARA* para, int32_t* handle) = 0;
    virtual int Preview3GStart(const PREVIEW_PUSH_PARA* push, int32_t* handle) = 0;
    virtual int PreviewStop(int32_t handle) = 0;
    // The four outputs share one type and come in the same order as in SetVideoEffect, so a
    // swapped pair compiles without complaint.
    virtual int GetVideoEffect(int32_t handle, uint32_t* brightness, uint32_t* contrast, uint32_t* saturation,
                               uint32_t* hue) = 0;
    virtual int SetVideoEffect(int32_t handle, uint32_t brightness, uint32_t contrast, uint32_t saturation,
                               uint32_t hue) = 0;
    virtual int SetRealDataCallBack(int32_t handle, PREVIEW_DATA_CALLBACK fn, uintptr_t user) = 0;
    virtual int GetUserIDAndChannel(int32_t handle, int32_t* user, int32_t* channel) = 0;
    virtual int SendPTZCommand(int32_t handle, uint32_t command, const uint8_t* data, uint32_t length) = 0;
    virtual int SaveRealData(int32_t handle, const char* file, uint32_t type) = 0;
    virtual int StopSaveRealData(int32_t handle) = 0;
    // An array parameter is really a pointer, so the 6 is not enforced: the caller must provide
    // room for six values.
    virtual int GetRealPlayOsdTime(int32_t handle, uint32_t time[6]) = 0;
    virtual int RealPlayPause(int32_t handle) = 0;
    virtual int RealPlayRestart(int32_t handle, const PREVIEW_DISPLAY* display) = 0;
    virtual int SetPlayerBufNumber(int32_t handle, uint32_t n) = 0;
    virtual int ThrowBFrame(int32_t handle, uint32_t n) = 0;
    virtual int OpenSound(int32_t handle) = 0;
    virtual int OpenSoundShare(int32_t handle) = 0;
    virtual int CloseSound(int32_t handle) = 0;
    virtual int CloseSoundShare(int32_t handle) = 0;
    // The parameter holds 0 to 65535; a wider integer is cut to its low 16 bits on the way in, so
    // 65536 arrives as 0.
    virtual int Volume(int32_t handle, uint16_t volume) = 0;
    virtual int GetRealPlayerIndex(int32_t handle, int32_t* port) = 0;
    // Takes the same function type as SetRealDataCallBack, so the compiler cannot tell a handler
    // meant for one from a handler meant for the other.
    virtual int SetStandardDataCallBack(int32_t handle, PREVIEW_DATA_CALLBACK fn, uintptr_t user) = 0;
    virtual int CapturePicture(int32_t handle, const char* file) = 0;
    virtual int CapturePictureBlock(int32_t handle, const char* file) = 0;
    virtual int RigisterDrawFun(int32_t handle, PREVIEW_DRAW_CALLBACK fn, uintptr_t user) = 0;
    virtual int ResetPara_Card(int32_t handle, void* value) = 0;
    virtual int CapturePicture_Card(int32_t handle, const char* file) = 0;
    virtual int GetChanHandle_Card(int32_t handle, int32_t* channelHandle) = 0;
    virtual int AudioPreview_Card(int32_t handle, int32_t on) = 0;
    virtual int FEC_Enable(int32_t handle, int32_t enable) = 0;
    virtual int FEC_GetPort(int32_t handle, int32_t placement, int32_t correction, int32_t* subPort) = 0;
    virtual int FEC_DelPort(int32_t handle, int32_t subPort) = 0;
    // The compiler checks neither the type nor the size of the record behind param, here or in
    // FEC_SetParam.
    virtual int FEC_GetParam(int32_t handle, int32_t subPort, void* param) = 0;
    virtual int FEC_SetParam(int32_t handle, int32_t subPort, void* param) = 0;
    virtual int FEC_SetWnd(int32_t handle, int32_t subPort, uintptr_t window) = 0;
    virtual int FEC_SetCallBack(int32_t handle, int32_t subPort, PLAYER_FEC_CALLBACK fn, void* user) = 0;
};

using CNetPreviewModule =
    CBaseModule<CNetPreviewSession, ModuleParams::Preview.id, CNetPreviewSession, ModuleParams::Preview.cap>;

// Joins the interface that callers see with the module base that holds the sessions. The two bases
// may lie at different addresses within the object, so a pointer passed through void* must be cast
// back to the very type it came from. The override marks make the build fail if a signature drifts
// from the interface.
class CNetPreviewEngine : public CNetPreviewInterface, public CNetPreviewModule {
public:
    // EngineInit comes from the module base, and its result is passed on unchanged.
    int Init() override { return EngineInit(); }
    // Closes no session and leaves the router as it is; the result is a constant.
    int Fini() override { return 0; }
    int PreviewStart(const PREVIEW_PARA* para, int32_t* handle) override;
    int Preview3GStart(const PREVIEW_PUSH_PARA* push, int32_t* handle) override;
    int PreviewStop(int32_t handle) override;
    int GetVideoEffect(int32_t handle, uint32_t* brightness, uint32_t* contrast, uint32_t* saturation,
                       uint32_t* hue) override;
    int SetVideoEffect(int32_t handle, uint32_t brightness, uint32_t contrast, uint32_t saturation,
                       uint32_t hue) override;
    int SetRealDataCallBack(int32_t handle, PREVIEW_DATA_CALLBACK fn, uintptr_t user) override;
    int GetUserIDAndChannel(int32_t handle, int32_t* user, int32_t* channel) override;
    int SendPTZCommand(int32_t handle, uint32_t command, const uint8_t* data, uint32_t length) override;
    int SaveRealData(int32_t handle, const char* file, uint32_t type) override;
    int StopSaveRealData(int32_t handle) override;
    int GetRealPlayOsdTime(int32_t handle, uint32_t time[6]) override;
    int RealPlayPause(int32_t handle) override;
    int RealPlayRestart(int32_t handle, const PREVIEW_DISPLAY* display) override;
    int SetPlayerBufNumber(int32_t handle, uint32_t n) override;
    int ThrowBFrame(int32_t handle, uint32_t n) override;
    int OpenSound(int32_t handle) override;
    int OpenSoundShare(int32_t handle) override;
    int CloseSound(int32_t handle) override;
    int CloseSoundShare(int32_t handle) override;
    int Volume(int32_t handle, uint16_t volume) override;
    int GetRealPlayerIndex(int32_t handle, int32_t* port) override;
    int SetStandardDataCallBack(int32_t handle, PREVIEW_DATA_CALLBACK fn, uintptr_t user) override;
    int CapturePicture(int32_t handle, const char* file) override;
    int CapturePictureBlock(int32_t handle, const char* file) override;
    int RigisterDrawFun(int32_t handle, PREVIEW_DRAW_CALLBACK fn, uintptr_t user) override;
    int ResetPara_Card(int32_t handle, void* value) override;
    int CapturePicture_Card(int32_t handle, const char* file) override;
    int GetChanHandle_Card(int32_t handle, int32_t* channelHandle) override;
    int AudioPreview_Card(int32_t handle, int32_t on) override;
    int FEC_Enable(int32_t handle, int32_t enable) override;
    int FEC_GetPort(int32_t handle, int32_t placement, int32_t correction, int32_t* subPort) override;
    int FEC_DelPort(int32_t handle, int32_t subPort) override;
    int FEC_GetParam(int32_t handle, int32_t subPort, void* param) override;
    int FEC_SetParam(int32_t handle, int32_t subPort, void* param) override;
    int FEC_SetWnd(int32_t handle, int32_t subPort, uintptr_t window) override;
    int FEC_SetCallBack(int32_t handle, int32_t subPort, PLAYER_FEC_CALLBACK fn, void* user) override;

    // The push-mode router and the data router over it.
    static int32_t PushModeDataRouter(void* user, void* data, uint32_t length, uint32_t status);
    // Refers to the engine's own member, so it is valid only as long as the engine lives and must
    // not be deleted.
    CPushModeRouter& Router() { return m_router; }

private:
    // Held by value, so it is built after the module base and destroyed before it; code that runs
    // in the base's destructor can no longer use the router.
    CPushModeRouter m_router;
    bool m_routerFree = false;
};

// Returns the concrete class, which gives callers the module base and Router() besides the
// interface.
CNetPreviewEngine* GetNetPreviewEngineInstance();
// The module's close-by-user function.
int ForceClosePreviewSessions(int32_t user);
