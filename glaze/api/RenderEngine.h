// The back-end interface. An operation a back-end does not need answers 1 and
// does nothing.
#pragma once
#include "Glaze.h"

class IRenderEngine {
public:
    virtual ~IRenderEngine() = default;
    virtual int Init(int format) = 0;
    virtual int UpdateFrame(const uint8_t* frame, int width, int height, int reserved) = 0;
    virtual int Present(GLZ_HWND window) = 0;
    virtual int RefreshWindow(GLZ_HWND, int) { return 1; }
    virtual int SetCallBack(int, GLZ_DrawCallBack, void*) { return 1; }
    virtual void* GetDC() { return nullptr; }
    virtual int ReleaseDC() { return 1; }
    virtual int SetVerticalSyncPeriod(int) { return 1; }
    virtual int SetDeviceWindow(GLZ_HWND) { return 1; }
    virtual int DrawLines(GLZ_POINT**, int, int, const GLZ_COLOR*, float) { return 1; }
    virtual int DrawRect(const GLZ_RECT*, const GLZ_COLOR*, float) { return 1; }
    virtual int DrawPolygon(GLZ_POINT**, int, int, const GLZ_COLOR*, float) { return 1; }
    virtual int DrawFont(const GLZ_RECT*, const char*, int, int, const GLZ_COLOR*, int) { return 1; }
    virtual int DrawPixels(const uint8_t*, int, int, int, int) { return 1; }
    virtual int GetCapability(GLZ_CAPABILITY*) { return 1; }
    virtual int GetDevice(void** device)
    {
        if (device)
            *device = nullptr;
        return 1;
    }
    virtual int DrawFrame() { return 1; }
    virtual int BeginFrame() { return 1; }
    virtual int EndFrame() { return 1; }
    virtual int Release() { return 1; }
    // which: 1 source, 0 destination; null clears.
    virtual int SetRect(const GLZ_RECT*, int) { return 1; }
};

// Makes the back-end of a type (1 accelerated, 2 software), or null.
typedef IRenderEngine* (*RenderEngineFactory)(int type);
// The accelerated back-end's availability for the probe; replaceable for tests.
typedef bool (*RenderSystemCheck)();

IRenderEngine* CreateRenderEngine(int type);
void SetRenderEngineFactory(RenderEngineFactory factory, RenderSystemCheck check);
void ResetBackEndProbe();
