// The software back-end: keeps a copy of the last YV12 frame; each present
// converts and stretches the shown region into the window's image in one pass,
// lets the draw callback paint on a surface that is blended over it, and puts
// the image into the X window (shared memory when the server is local).
//
// Locking: the engine's own lock guards its state for short steps and is not
// held while the draw callback runs; the module lock only while the monitor
// table is read. Presents of one engine do not overlap (the render handle
// serialises them); presents of different engines run side by side.
#pragma once
#include "api/RenderEngine.h"
#include "ddraw/FrameStretch.h"
#include "ddraw/MonitorManager.h"
#include "ddraw/TextRenderer.h"
#include "ddraw/XConnection.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CDDrawEngine final : public IRenderEngine {
public:
    // Display kinds, from the screen's pixel format.
    enum { KIND_RGB555 = 0, KIND_RGB565 = 1, KIND_RGB32 = 6, KIND_RGB24 = 7, KIND_NONE = -1 };

    CDDrawEngine();
    ~CDDrawEngine() override;

    int Init(int format) override;
    int UpdateFrame(const uint8_t* frame, int width, int height, int reserved) override;
    int Present(GLZ_HWND window) override;
    int SetCallBack(int type, GLZ_DrawCallBack callback, void* user) override;
    int DrawLines(GLZ_POINT** points, int count, int closed, const GLZ_COLOR* colour, float width) override;
    int DrawFont(const GLZ_RECT* rect, const char* text, int reserved, int height, const GLZ_COLOR* colour,
                 int alignment) override;
    int GetCapability(GLZ_CAPABILITY* capability) override;
    int Release() override;
    int SetRect(const GLZ_RECT* rect, int which) override;

    static int LiveEngines();

private:
    bool SetUp();
    // The picture composed in the window's image; 1 or a failure code.
    int Compose(uint32_t window, int* w, int* h, int* depth, uint8_t** image, int* stride);
    // The drawing surface while this thread runs the callback, else null.
    GLZ_DRAW_SURFACE* CallbackSurface() const;

    std::mutex m_lock;
    bool m_bSetUp = false;
    int m_nDisplayKind = KIND_NONE;
    int m_nFrameW = 0, m_nFrameH = 0;
    bool m_bHaveFrame = false;
    std::vector<uint8_t> m_frame;    // YV12 copy of the last frame
    std::vector<uint8_t> m_compose;  // RGB32, window-sized, for 16-bit windows only
    std::vector<uint8_t> m_surface;  // premultiplied ARGB32, window-sized
    bool m_bSurfaceClear = false;    // nothing was drawn on it since it was cleared
    XImageTarget m_target;
    StretchWork m_work;
    MonitorRect m_desktop = {0, 0, 0, 0};
    // Source rectangle in frame pixels (left, top, right, bottom); width 0 means the whole frame.
    int m_src[4] = {0, 0, 0, 0};
    GLZ_DrawCallBack m_pCallBack = nullptr;
    void* m_pUser = nullptr;
    GLZ_DRAW_SURFACE m_dc{};                     // the surface while the callback runs
    std::atomic<std::thread::id> m_dcThread{};  // the thread running it
    int m_nClientW = 0, m_nClientH = 0;
    std::unique_ptr<CTextRenderer> m_pFont;
};

IRenderEngine* CreateSoftRenderEngine();
