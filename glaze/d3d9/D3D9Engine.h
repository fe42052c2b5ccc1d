// The accelerated back-end: EGL with OpenGL ES 2 on the X window. All engines
// share one device (a share group of contexts, one per drawing thread); each
// has its own window surface (its swap chain). On the software rasteriser the
// back buffer is a texture of the drawing thread's own context, put into the
// window through the engine's shared-memory image, and the engine's objects
// follow the thread that presents. The engine's own lock guards its state; the
// device's lock is taken only for the device's own state, so engines on
// different threads upload, draw and present side by side.
#pragma once
#include "api/RenderEngine.h"
#include "ddraw/XConnection.h"

#include <EGL/egl.h>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CTextRenderer;

class CD3D9Engine : public IRenderEngine {
public:
    CD3D9Engine();
    ~CD3D9Engine() override;
    CD3D9Engine(const CD3D9Engine&) = delete;
    CD3D9Engine& operator=(const CD3D9Engine&) = delete;

    int Init(int format) override;
    int UpdateFrame(const uint8_t* frame, int width, int height, int reserved) override;
    int Present(GLZ_HWND window) override;
    int RefreshWindow(GLZ_HWND window, int reserved) override;
    void* GetDC() override;
    int ReleaseDC() override;
    int SetVerticalSyncPeriod(int value) override;
    int SetDeviceWindow(GLZ_HWND window) override;
    int DrawLines(GLZ_POINT** points, int count, int closed, const GLZ_COLOR* colour, float width) override;
    int DrawRect(const GLZ_RECT* rect, const GLZ_COLOR* colour, float width) override;
    int DrawPolygon(GLZ_POINT** points, int count, int fill, const GLZ_COLOR* colour, float width) override;
    int DrawFont(const GLZ_RECT* rect, const char* text, int reserved, int height, const GLZ_COLOR* colour,
                 int alignment) override;
    int DrawPixels(const uint8_t* pixels, int reserved1, int reserved2, int width, int height) override;
    int GetCapability(GLZ_CAPABILITY* capability) override;
    int GetDevice(void** device) override;
    int DrawFrame() override;
    int BeginFrame() override;
    int EndFrame() override;
    int Release() override;
    int SetRect(const GLZ_RECT* rect, int which) override;

    // For tests: the vertical-sync flag, the stored source rectangle, the mode
    // (1 surface, 0 texture), the DrawPixels texture and its size.
    int VerticalSync() const { return m_bVSync; }
    GLZ_RECT SourceRect() const { return m_srcRect; }
    int SurfaceMode() const { return m_bSurfaceMode; }
    unsigned PixelsTexture() const { return m_pixelsTex; }
    int PixelsWidth() const { return m_nPixelsW; }
    int PixelsHeight() const { return m_nPixelsH; }

    // Vertices the overlay staging buffer holds.
    static constexpr int kMaxPolygonPoints = 512;

private:
    int InitLocked(int format);
    bool WindowCheck();
    bool MakeResources();
    bool Reset();
    void ReleaseDeviceObjects();
    void ReleaseAll();
    void ReleaseSwapChain();
    bool MakeBackBuffer(unsigned generation);
    // The texture drawing goes into instead of the window surface's buffer, or 0.
    unsigned Target() const;
    void ReleaseTextures();
    void ReleaseSurface();
    bool DeviceUsable() const;
    // With the context current on the window surface: the back buffer into the window.
    bool PutBackBuffer();
    bool ClearImage();
    // On the software rasteriser: the engine's objects are another thread's.
    bool OwnedElsewhere() const;
    bool TakeOver();
    bool ShowBackBuffer();
    bool UploadTextures(const uint8_t* frame, int w, int h);
    bool UploadSurface(const uint8_t* frame, int w, int h);
    bool UploadPlane(int slot, const uint8_t* data, int w, int h, unsigned glFormat);
    int FillPolygon(GLZ_POINT** points, const GLZ_COLOR* colour, int count);
    bool DrawSolid(const float* xy, int vertices, unsigned mode, const GLZ_COLOR& c);
    bool DrawTexturedQuad(unsigned texture, const float* pos, const float* uv, bool surfaceProgram, bool blend);
    // Pixel to clip coordinates of the window client area.
    float ClipX(float x) const { return m_nClientW ? 2.0f * x / static_cast<float>(m_nClientW) - 1.0f : 0.0f; }
    // The back buffer texture is drawn upside down, so that it reads back top
    // row first, as the image holds it.
    float ClipY(float y) const
    {
        return m_nClientH ? UpY() * (1.0f - 2.0f * y / static_cast<float>(m_nClientH)) : 0.0f;
    }
    float UpY() const { return m_bImage ? -1.0f : 1.0f; }

    std::recursive_mutex m_lock;
    int m_nTextures = 0;
    GLZ_RECT m_srcRect{0, 1, 0, 1};
    GLZ_RECT m_dstRect{-1, 1, -1, 1};
    int m_nFormat = 0;
    int m_nFrameW = 0, m_nFrameH = 0;
    unsigned m_textures[3] = {};
    unsigned m_nTexGeneration = 0;
    int m_nLumaFilter = 0;  // the filter the first frame texture samples with now
    unsigned m_surfaceTex = 0;  // the offscreen surface: the frame converted to RGBA
    unsigned m_nSurfaceGeneration = 0;
    std::vector<uint8_t> m_staging;
    unsigned m_pixelsTex = 0;  // DrawPixels
    unsigned m_nPixelsGeneration = 0;
    int m_nPixelsW = 0, m_nPixelsH = 0;
    int m_bSurfaceMode = 0;
    int m_bVSync = 0;
    int m_bRenew = 0;
    uint32_t m_window = 0;
    EGLSurface m_surface = EGL_NO_SURFACE;
    int m_nClientW = 0, m_nClientH = 0;
    uint32_t m_deviceWindow = 0;
    bool m_inFrame = false;
    std::vector<uint8_t> m_dcPixels;  // the device context: a surface blended over the frame
    GLZ_DRAW_SURFACE m_dc{};
    bool m_hasDC = false;
    std::unique_ptr<CTextRenderer> m_pFont;
    int m_nFontHeight = 0;
    bool m_bImage = false;  // the back buffer is m_backTex, shown through m_target
    std::vector<uint8_t> m_pending;  // the last frame, for a thread that takes the objects over
    bool m_bPending = false;         // it is not in the drawing thread's textures yet
    bool m_bFrameLost = false;       // its upload failed
    unsigned m_backTex = 0;
    unsigned m_nBackGeneration = 0;
    int m_nBackW = 0, m_nBackH = 0;
    std::vector<uint8_t> m_readBack;  // the back buffer as read, where it is not in the image's byte order
    XImageTarget m_target;
};
