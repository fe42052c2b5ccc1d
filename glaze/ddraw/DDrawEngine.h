// The software back-end: converts each YV12 frame to RGB, stretches the shown
// region to the window, lets the draw callback paint on a surface that is
// blended over it, and puts the result into the X window (shared memory when
// the server is local).
#pragma once
#include "api/RenderEngine.h"
#include "ddraw/MonitorManager.h"
#include "ddraw/TextRenderer.h"

#include <memory>
#include <mutex>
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
    int PresentLocked(uint32_t window);

    std::mutex m_lock;
    bool m_bSetUp = false;
    int m_nDisplayKind = KIND_NONE;
    int m_nFrameW = 0, m_nFrameH = 0;
    bool m_bHaveFrame = false;
    std::vector<uint8_t> m_frame;    // RGB32 of the last frame
    std::vector<uint8_t> m_compose;  // RGB32, window-sized
    std::vector<uint8_t> m_surface;  // premultiplied ARGB32, window-sized
    std::vector<uint8_t> m_out16;    // RGB565 for 16-bit windows
    MonitorRect m_desktop = {0, 0, 0, 0};
    // Source rectangle in frame pixels (left, top, right, bottom); width 0 means the whole frame.
    int m_src[4] = {0, 0, 0, 0};
    GLZ_DrawCallBack m_pCallBack = nullptr;
    void* m_pUser = nullptr;
    GLZ_DRAW_SURFACE* m_pDC = nullptr;  // set while the callback runs
    int m_nClientW = 0, m_nClientH = 0;
    std::unique_ptr<CTextRenderer> m_pFont;
};

IRenderEngine* CreateSoftRenderEngine();
