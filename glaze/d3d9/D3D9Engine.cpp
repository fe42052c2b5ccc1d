#include "d3d9/D3D9Engine.h"

#include "d3d9/GlesDevice.h"
#include "d3d9/PixelShader.h"
#include "ddraw/TextRenderer.h"
#include "ddraw/XConnection.h"
#include "imagehelp/ImageHelpers.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

// Client areas this large present in step with the vertical retrace.
constexpr long kVSyncPixels = 86400;

// No driver on this platform carries a certification level.
constexpr uint32_t kWhqlLevel = 0;

const char kSolidVertex[] = "attribute vec4 aPosition;\n"
                            "void main() { gl_Position = aPosition; }\n";
const char kSolidFragment[] = "precision mediump float;\n"
                              "uniform vec4 uColour;\n"
                              "void main() { gl_FragColor = uColour; }\n";

const char kTexturedVertex[] = "attribute vec4 aPosition;\n"
                               "attribute vec2 aTexCoord;\n"
                               "varying vec2 vTex;\n"
                               "void main() { vTex = aTexCoord; gl_Position = aPosition; }\n";
// Premultiplied pixels (glyphs, the device context), blended with one and one
// minus their alpha.
const char kTextFragment[] = "precision mediump float;\n"
                             "uniform sampler2D uText;\n"
                             "varying vec2 vTex;\n"
                             "void main() { gl_FragColor = texture2D(uText, vTex); }\n";
// The offscreen surface holds blue, green, red, alpha bytes.
const char kSurfaceFragment[] = "precision mediump float;\n"
                                "uniform sampler2D uSurface;\n"
                                "varying vec2 vTex;\n"
                                "void main() { gl_FragColor = vec4(texture2D(uSurface, vTex).bgr, 1.0); }\n";

const GlesProgramText kSolidText = {kSolidVertex, kSolidFragment};
const GlesProgramText kTextText = {kTexturedVertex, kTextFragment};
const GlesProgramText kSurfaceText = {kTexturedVertex, kSurfaceFragment};

const char kFontFace[] = "Arial";

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t kD3DFmtA8R8G8B8 = 21, kD3DFmtR5G6B5 = 23;

// The surface format of a frame format; 0 for none.
uint32_t D3DFormatOf(int format)
{
    switch (format) {
    case 1:
    case 4:
    case 256:
        return FourCC('Y', 'V', '1', '2');
    case 2:
        return FourCC('N', 'V', '1', '2');
    case 8:
    case 0x4000:
    case 0x8000:
    case 0x20000:
        return FourCC('U', 'Y', 'V', 'Y');
    case 16:
        return FourCC('Y', 'V', '1', '6');
    case 32:
        return kD3DFmtR5G6B5;
    case 2048:
        return FourCC('Y', 'U', 'Y', '2');
    case 4096:
    case 8192:
        return kD3DFmtA8R8G8B8;
    default:
        return 0;
    }
}

// Bytes of a frame of a format, as the uploads read it.
size_t FrameBytes(int format, int w, int h)
{
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    switch (format) {
    case 1:
    case 4:
    case 256:
        return pixels + 2 * (static_cast<size_t>(w / 2) * static_cast<size_t>(h / 2));
    case 2:
        return pixels + static_cast<size_t>(w) * static_cast<size_t>(h / 2);
    case 4096:
        return pixels * 4;
    case 8192:
        return pixels * 3;
    default:
        return 0;  // nothing of it is taken
    }
}

// An object of the context now current (not lost, same generation).
bool Live(unsigned name, unsigned tag) { return name && GlesObjectTag() == tag; }

unsigned MakeTexture(int w, int h, GLenum format, GLenum type, GLint filter)
{
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, format, type, nullptr);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &t);
        return 0;
    }
    return t;
}

// Bytes blue, green, red, alpha to red, green, blue, alpha, in place.
void SwapRedBlue(uint8_t* p, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i)
        std::swap(p[i * 4], p[i * 4 + 2]);
}

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

} // namespace

CD3D9Engine::CD3D9Engine() = default;
CD3D9Engine::~CD3D9Engine() { Release(); }

int CD3D9Engine::Init(int format)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return InitLocked(format);
}

int CD3D9Engine::InitLocked(int format)
{
    m_nFormat = format;
    if (!GlesShared())
        return 0;
    m_bImage = GlesPresentThroughImage();
    // Surface mode where the device takes the frame's layout as an RGBA texture
    // after a conversion on the processor; else the planes go into luminance
    // textures and the pixel program converts them.
    const uint32_t d3d = D3DFormatOf(format);
    if (d3d && GlesSurfaceFormatSupported(d3d)) {
        m_bSurfaceMode = 1;
        return 1;
    }
    if (GlesLuminanceSupported()) {
        m_bSurfaceMode = 0;
        return 2;
    }
    return 0;
}

bool CD3D9Engine::DeviceUsable() const
{
    return GlesCurrentDevice() && GlesTestCooperativeLevel() == kGlesOk;
}

bool CD3D9Engine::WindowCheck()
{
    if (!m_window)
        return false;
    XConnection* x = XConnection::Get();
    WindowInfo info;
    if (!x || !x->QueryWindow(m_window, &info))
        return false;
    const int vsync = static_cast<long>(info.width) * info.height >= kVSyncPixels ? 1 : 0;
    if (vsync != m_bVSync) {
        m_bVSync = vsync;
        m_bRenew = 1;
    }
    if (info.width == m_nClientW && info.height == m_nClientH)
        return false;
    m_nClientW = info.width;
    m_nClientH = info.height;
    return true;
}

void CD3D9Engine::ReleaseSwapChain()
{
    GlesDestroyWindowSurface(m_surface);
    m_surface = EGL_NO_SURFACE;
    GlesDeleteTextures(m_nBackGeneration, 1, &m_backTex);
    m_backTex = 0;
    m_nBackW = m_nBackH = 0;
}

unsigned CD3D9Engine::Target() const
{
    return m_bImage && Live(m_backTex, m_nBackGeneration) ? m_backTex : 0;
}

// Under the engine's lock, with a device: on the software rasteriser the back
// buffer is a texture of the client area's size, read back into the window's
// shared-memory image; the window surface is never made current, so drawing
// and reading back wait for no other thread.
bool CD3D9Engine::MakeBackBuffer(unsigned generation)
{
    GlesScope scope(EGL_NO_SURFACE);
    if (!scope.ok())
        return false;
    m_bImage = GlesPresentThroughImage();
    if (!m_bImage)
        return true;
    if (m_backTex && m_nBackGeneration == generation && m_nBackW == m_nClientW && m_nBackH == m_nClientH)
        return true;
    GlesDeleteTextures(m_nBackGeneration, 1, &m_backTex);
    m_backTex = 0;
    if (m_nClientW <= 0 || m_nClientH <= 0)
        return false;
    // In the image's own byte order where the device has it, so that reading
    // it back is a plain copy.
    m_backTex = MakeTexture(m_nClientW, m_nClientH, GlesReadsBgra() ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE,
                            GL_NEAREST);
    if (!m_backTex)
        return false;
    m_nBackGeneration = generation;
    m_nBackW = m_nClientW;
    m_nBackH = m_nClientH;
    return true;
}

void CD3D9Engine::ReleaseTextures()
{
    GlesDeleteTextures(m_nTexGeneration, 3, m_textures);
    std::fill(m_textures, m_textures + 3, 0u);
    m_nTextures = 0;
}

void CD3D9Engine::ReleaseSurface()
{
    GlesDeleteTextures(m_nSurfaceGeneration, 1, &m_surfaceTex);
    m_surfaceTex = 0;
}

// What lives in device memory: gone with a lost context, made again after a reset.
void CD3D9Engine::ReleaseDeviceObjects()
{
    ReleaseSurface();
    ReleaseSwapChain();
    m_pFont.reset();
    m_nFontHeight = 0;
}

// Under the engine's lock.
void CD3D9Engine::ReleaseAll()
{
    ReleaseTextures();
    ReleaseSurface();
    m_target.Release();
    m_readBack.clear();
    m_readBack.shrink_to_fit();
    GlesDeleteTextures(m_nPixelsGeneration, 1, &m_pixelsTex);
    m_pixelsTex = 0;
    m_nPixelsW = m_nPixelsH = 0;
    m_pFont.reset();
    m_nFontHeight = 0;
    m_dcPixels.clear();
    m_dcPixels.shrink_to_fit();
    m_hasDC = false;
    m_staging.clear();
    m_staging.shrink_to_fit();
    ReleaseSwapChain();
    m_nClientW = m_nClientH = 0;
    m_inFrame = false;
    GlesDeviceReleaseIfUnused();
}

// Under the engine's lock, with a device.
bool CD3D9Engine::MakeResources()
{
    const unsigned generation = GlesObjectTag();
    if (!generation)
        return false;
    if (m_surface == EGL_NO_SURFACE) {
        if (!m_window)
            return false;  // nothing to present into yet
        m_surface = GlesCreateWindowSurface(m_window);
        if (m_surface == EGL_NO_SURFACE)
            return false;
    }
    if (!MakeBackBuffer(generation))
        return false;
    // Objects of a context that was replaced went with it; those of another
    // thread's context are let go and made again in this one.
    if (m_textures[0] && m_nTexGeneration != generation)
        ReleaseTextures();
    if (m_surfaceTex && m_nSurfaceGeneration != generation)
        ReleaseSurface();

    if (m_bSurfaceMode) {
        if (!D3DFormatOf(m_nFormat) || m_nFormat == 16)
            return false;
        if (!m_surfaceTex) {
            GlesScope scope(EGL_NO_SURFACE);
            if (!scope.ok())
                return false;
            m_surfaceTex = MakeTexture(m_nFrameW, m_nFrameH, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR);
            if (!m_surfaceTex)
                return false;
            // A format that copies nothing shows black, not stale memory.
            m_staging.assign(static_cast<size_t>(m_nFrameW) * m_nFrameH * 4, 0);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_nFrameW, m_nFrameH, GL_RGBA, GL_UNSIGNED_BYTE,
                            m_staging.data());
            m_nSurfaceGeneration = generation;
        }
        return true;
    }

    // Texture mode draws a quad over the client area, which needs its size.
    if (m_nClientW <= 0 || m_nClientH <= 0)
        return false;
    struct Plane {
        GLenum format, type;
        int div;
        GLint filter;
    };
    // Luma is filtered; the chroma planes are sampled as they are, each sample
    // covering its 2x2 block of pixels.
    const Plane y8{GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, GL_LINEAR}, c8{GL_LUMINANCE, GL_UNSIGNED_BYTE, 2, GL_NEAREST};
    const Plane c16{GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2, GL_NEAREST};
    const Plane rgba{GL_RGBA, GL_UNSIGNED_BYTE, 1, GL_LINEAR}, rgb565{GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 1, GL_LINEAR};
    Plane planes[3] = {};
    int count = 0;
    auto use = [&](std::initializer_list<Plane> list) {
        for (const Plane& p : list)
            planes[count++] = p;
    };
    switch (m_nFormat) {
    case 1:
    case 4:
    case 256:
        use({y8, c8, c8});
        break;
    case 2:
        use({y8, c16});
        break;
    case 4096:
    case 8192:
        use({rgba});
        break;
    case 32:
        use({rgb565});
        break;
    case 16:
        return false;
    default:
        break;  // kept, not drawn
    }
    if (count && !m_textures[0]) {
        GlesScope scope(EGL_NO_SURFACE);
        if (!scope.ok())
            return false;
        for (int i = 0; i < count; ++i) {
            const Plane& p = planes[i];
            m_textures[i] = MakeTexture(std::max(1, m_nFrameW / p.div), std::max(1, m_nFrameH / p.div), p.format,
                                        p.type, p.filter);
            if (!m_textures[i]) {
                glDeleteTextures(3, m_textures);
                std::fill(m_textures, m_textures + 3, 0u);
                return false;
            }
        }
        m_nTexGeneration = generation;
        m_nTextures = count;
        m_nLumaFilter = planes[0].filter;
    }
    return true;
}

// Under the engine's lock: the device is to be reset.
bool CD3D9Engine::Reset()
{
    ReleaseDeviceObjects();
    if (GlesDeviceReset())
        return true;
    if (!GlesShared() || GlesSwapChainCount() > 0)
        return false;
    // Start again from nothing: the device, the mode, the resources.
    ReleaseAll();
    InitLocked(m_nFormat);
    return GlesDeviceCreate() != nullptr;
}

// Under a current context.
bool CD3D9Engine::UploadPlane(int slot, const uint8_t* data, int w, int h, unsigned glFormat)
{
    glBindTexture(GL_TEXTURE_2D, m_textures[slot]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, glFormat, GL_UNSIGNED_BYTE, data);
    return glGetError() == GL_NO_ERROR;
}

// Under a current context.
bool CD3D9Engine::UploadTextures(const uint8_t* frame, int w, int h)
{
    const size_t ySize = static_cast<size_t>(w) * h, cSize = static_cast<size_t>(w / 2) * (h / 2);
    if (m_nFormat == 8192) {
        std::vector<uint8_t> rgba(ySize * 4);
        for (size_t i = 0; i < ySize; ++i) {
            // Bytes blue, green, red as the frame holds them.
            rgba[i * 4] = frame[i * 3 + 2];
            rgba[i * 4 + 1] = frame[i * 3 + 1];
            rgba[i * 4 + 2] = frame[i * 3];
            rgba[i * 4 + 3] = 255;
        }
        return UploadPlane(0, rgba.data(), w, h, GL_RGBA);
    }
    if (m_nFormat != 1 && m_nFormat != 4)
        return true;  // textures made, nothing taken
    // Format 1 is Y, V, U; format 4 is Y, U, V. Textures hold Y, U, V.
    const uint8_t* u = m_nFormat == 1 ? frame + ySize + cSize : frame + ySize;
    const uint8_t* v = m_nFormat == 1 ? frame + ySize : frame + ySize + cSize;
    return UploadPlane(0, frame, w, h, GL_LUMINANCE) && UploadPlane(1, u, w / 2, h / 2, GL_LUMINANCE) &&
           UploadPlane(2, v, w / 2, h / 2, GL_LUMINANCE);
}

// Under a current context: the frame converted into the offscreen surface.
bool CD3D9Engine::UploadSurface(const uint8_t* frame, int w, int h)
{
    const size_t ySize = static_cast<size_t>(w) * h, cSize = static_cast<size_t>(w / 2) * (h / 2);
    m_staging.resize(ySize * 4);
    uint8_t* dst = m_staging.data();
    switch (m_nFormat) {
    case 1:
        ConvertYV12ToRGB32(frame, frame + ySize + cSize, frame + ySize, dst, w * 4, w, h);
        break;
    case 4:
    case 256:
        ConvertYV12ToRGB32(frame, frame + ySize, frame + ySize + cSize, dst, w * 4, w, h);
        break;
    case 2: {
        // Interleaved U, V pairs split into planes first.
        std::vector<uint8_t> uv(cSize * 2);
        const uint8_t* pairs = frame + ySize;
        for (int r = 0; r < h / 2; ++r)
            for (int x = 0; x < w / 2; ++x) {
                uv[static_cast<size_t>(r) * (w / 2) + x] = pairs[static_cast<size_t>(r) * w + 2 * x];
                uv[cSize + static_cast<size_t>(r) * (w / 2) + x] = pairs[static_cast<size_t>(r) * w + 2 * x + 1];
            }
        ConvertYV12ToRGB32(frame, uv.data(), uv.data() + cSize, dst, w * 4, w, h);
        break;
    }
    case 4096:
        std::memcpy(dst, frame, ySize * 4);
        break;
    case 8192:
        for (size_t i = 0; i < ySize; ++i) {
            std::memcpy(dst + i * 4, frame + i * 3, 3);
            dst[i * 4 + 3] = 255;
        }
        break;
    default:
        return true;  // nothing copied
    }
    glBindTexture(GL_TEXTURE_2D, m_surfaceTex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, dst);
    return glGetError() == GL_NO_ERROR;
}

int CD3D9Engine::UpdateFrame(const uint8_t* frame, int width, int height, int)
{
    if (!frame || width <= 0 || height <= 0)
        return 0;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!GlesDeviceCreate())
        return 0;
    switch (GlesTestCooperativeLevel()) {
    case kGlesLost:
        // The frame is dropped; what lived in the lost context is let go.
        ReleaseDeviceObjects();
        GlesDropLostContext();
        return 0;
    case kGlesNotReset:
        if (!Reset())
            return 0;
        break;
    default:
        break;
    }
    if (width != m_nFrameW || height != m_nFrameH) {
        ReleaseSurface();
        ReleaseTextures();
        m_nFrameW = width;
        m_nFrameH = height;
    }
    if (WindowCheck()) {
        ReleaseSwapChain();
        m_pFont.reset();
        m_nFontHeight = 0;
    }
    if (m_bRenew) {
        ReleaseSwapChain();
        m_bRenew = 0;
    }
    if (m_bImage) {
        // Kept for a presentation on another thread, whose context cannot see
        // this one's textures; when the textures are another thread's, the
        // frame waits here for the next presentation, which takes them over.
        m_pending.assign(frame, frame + FrameBytes(m_nFormat, width, height));
        m_bPending = true;
        if (OwnedElsewhere())
            return 1;
    }
    if (!MakeResources()) {
        ReleaseAll();
        return 0;
    }
    GlesScope scope(EGL_NO_SURFACE);
    if (!scope.ok())
        return 0;
    const bool ok = m_bSurfaceMode ? UploadSurface(frame, width, height)
                                   : (!m_nTextures || UploadTextures(frame, width, height));
    m_bPending = false;
    m_bFrameLost = false;
    // The textures are in place before a context of another thread draws them
    // (the software rasteriser writes them before the upload returns).
    if (!m_bImage)
        glFlush();
    return ok ? 1 : 0;
}

int CD3D9Engine::Present(GLZ_HWND window)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    const uint32_t w = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    if (w != m_window) {
        // The surface belongs to the old window; the next frame makes one for this one.
        ReleaseSwapChain();
        m_nClientW = m_nClientH = 0;
    }
    m_window = w;
    if (m_surface == EGL_NO_SURFACE || !DeviceUsable())
        return 0;
    GlesScope scope(m_surface, Target());
    if (!scope.ok())
        return 0;
    return ShowBackBuffer() ? 1 : 0;
}

// Under the engine's lock, the context current on the window surface.
bool CD3D9Engine::ShowBackBuffer()
{
    if (m_bImage)
        return Target() && PutBackBuffer();
    const bool ok = GlesSwapBuffers(m_surface, m_bVSync ? 1 : 0);
    GlesSyncX();
    return ok;
}

// The software rasteriser's back buffer read and put through this engine's
// own shared-memory image: no copy through the X socket, and one window's
// picture does not wait for another's.
bool CD3D9Engine::PutBackBuffer()
{
    XConnection* x = XConnection::Get();
    const int w = m_nBackW, h = m_nBackH;
    if (!x || w <= 0 || h <= 0)
        return false;
    const int depth = x->RootDepth();
    if (x->BitsPerPixel(depth) != 32)
        return false;
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    uint8_t* image = m_target.Pixels(rowBytes * h);
    if (!image)
        return false;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (GlesReadsBgra()) {
        // Blue, green, red, x as the image holds them: read straight into it.
        glReadPixels(0, 0, w, h, GL_BGRA_EXT, GL_UNSIGNED_BYTE, image);
        if (glGetError() != GL_NO_ERROR)
            return false;
    } else {
        m_readBack.resize(rowBytes * h);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, m_readBack.data());
        if (glGetError() != GL_NO_ERROR)
            return false;
        // Red, green, blue, alpha to blue, green, red, x.
        const uint32_t* src = reinterpret_cast<const uint32_t*>(m_readBack.data());
        uint32_t* dst = reinterpret_cast<uint32_t*>(image);
        for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
            const uint32_t p = src[i];
            dst[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        }
    }
    return m_target.Put(m_window, depth, w, h, static_cast<int>(rowBytes));
}

// Under the engine's lock: the window cleared through its image, on whichever
// thread asks (the back buffer is the drawing thread's).
bool CD3D9Engine::ClearImage()
{
    XConnection* x = XConnection::Get();
    const int w = m_nBackW, h = m_nBackH;
    if (!x || w <= 0 || h <= 0)
        return false;
    const int depth = x->RootDepth();
    if (x->BitsPerPixel(depth) != 32)
        return false;
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    uint8_t* image = m_target.Pixels(rowBytes * h);
    if (!image)
        return false;
    std::memset(image, 0, rowBytes * h);
    return m_target.Put(m_window, depth, w, h, static_cast<int>(rowBytes));
}

int CD3D9Engine::RefreshWindow(GLZ_HWND window, int)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!window || m_surface == EGL_NO_SURFACE || !DeviceUsable())
        return 0;
    if (m_bImage)
        return ClearImage() ? 1 : 0;
    GlesScope scope(m_surface, Target());
    if (!scope.ok())
        return 0;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return ShowBackBuffer() ? 1 : 0;
}

void* CD3D9Engine::GetDC()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_hasDC = false;
    if (m_surface == EGL_NO_SURFACE || !DeviceUsable() || m_nClientW <= 0 || m_nClientH <= 0)
        return nullptr;
    m_dcPixels.assign(static_cast<size_t>(m_nClientW) * m_nClientH * 4, 0);
    m_dc = GLZ_DRAW_SURFACE{m_dcPixels.data(), m_nClientW, m_nClientH, m_nClientW * 4};
    m_hasDC = true;
    return &m_dc;
}

int CD3D9Engine::ReleaseDC()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!DeviceUsable()) {
        m_hasDC = false;
        return 0;
    }
    if (!m_hasDC)
        return 1;
    m_hasDC = false;
    if (m_surface == EGL_NO_SURFACE || m_dc.nWidth != m_nClientW || m_dc.nHeight != m_nClientH)
        return 0;
    // What was drawn on the context goes over the picture in the back buffer.
    GlesScope scope(m_surface, Target());
    if (!scope.ok())
        return 0;
    SwapRedBlue(m_dcPixels.data(), m_dcPixels.size() / 4);
    const unsigned tex = MakeTexture(m_dc.nWidth, m_dc.nHeight, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
    if (!tex)
        return 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_dc.nWidth, m_dc.nHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_dcPixels.data());
    const GLfloat up = UpY();
    const GLfloat pos[] = {-1, up, 1, up, -1, -up, 1, -up};
    const GLfloat uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
    const bool ok = DrawTexturedQuad(tex, pos, uv, false, true);
    glDeleteTextures(1, &tex);
    return ok ? 1 : 0;
}

int CD3D9Engine::SetVerticalSyncPeriod(int value)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (value != m_bVSync) {
        m_bVSync = value;
        m_bRenew = 1;
    }
    return 1;
}

int CD3D9Engine::SetDeviceWindow(GLZ_HWND window)
{
    const uint32_t w = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    if (w != m_deviceWindow) {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        ReleaseSwapChain();
    }
    m_deviceWindow = w;
    return 1;
}

int CD3D9Engine::GetCapability(GLZ_CAPABILITY* capability)
{
    if (!capability)
        return 0;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!GlesShared())
        return 0;  // no adapter to ask
    if (capability->words[0] & 1u)
        capability->words[6] = kWhqlLevel;
    return 1;
}

int CD3D9Engine::GetDevice(void** device)
{
    if (!device)
        return 0;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    GlesDevice* dev = GlesCurrentDevice();
    *device = dev;
    return dev ? 1 : 0;
}

// Under the engine's lock, on the software rasteriser: this thread presents,
// so the engine's objects are made in its context (those of the thread that
// had them are let go) and the last frame is uploaded again.
bool CD3D9Engine::TakeOver()
{
    if (OwnedElsewhere()) {
        ReleaseTextures();
        ReleaseSurface();
        GlesDeleteTextures(m_nBackGeneration, 1, &m_backTex);
        m_backTex = 0;
        m_nBackW = m_nBackH = 0;
        m_bPending = !m_pending.empty();  // the last frame, uploaded again here
    }
    if (!MakeResources())
        return false;
    if (!m_bPending)
        return true;
    m_bPending = false;
    GlesScope scope(EGL_NO_SURFACE);
    if (!scope.ok() || m_pending.size() < FrameBytes(m_nFormat, m_nFrameW, m_nFrameH))
        return false;
    const bool ok = m_bSurfaceMode ? UploadSurface(m_pending.data(), m_nFrameW, m_nFrameH)
                                   : (!m_nTextures || UploadTextures(m_pending.data(), m_nFrameW, m_nFrameH));
    m_bFrameLost = !ok;
    return ok;
}

bool CD3D9Engine::OwnedElsewhere() const
{
    return m_bImage && m_backTex && !Live(m_backTex, m_nBackGeneration);
}

int CD3D9Engine::BeginFrame()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_surface == EGL_NO_SURFACE || !DeviceUsable())
        return 0;
    if (m_bImage && (m_bPending || OwnedElsewhere()) && !TakeOver())
        return 0;
    GlesScope scope(m_surface, Target());
    if (!scope.ok())
        return 0;
    glViewport(0, 0, m_nClientW, m_nClientH);
    glDisable(GL_BLEND);
    m_inFrame = true;
    return 1;
}

int CD3D9Engine::DrawFrame()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!DeviceUsable() || m_surface == EGL_NO_SURFACE)
        return 0;
    if (!m_nFrameW || !m_nFrameH)
        return m_bSurfaceMode ? 0 : 1;
    if (m_bFrameLost)
        return 0;
    // The source rectangle in even frame pixels, as texture coordinates.
    const float fw = static_cast<float>(m_nFrameW), fh = static_cast<float>(m_nFrameH);
    const float l = 2.0f * std::trunc(fw * m_srcRect.left / 2), r = 2.0f * std::trunc(fw * m_srcRect.right / 2);
    const float t = 2.0f * std::trunc(fh * m_srcRect.top / 2), b = 2.0f * std::trunc(fh * m_srcRect.bottom / 2);
    const GLfloat up = UpY();
    const GLfloat pos[] = {-1, up, 1, up, -1, -up, 1, -up};
    const GLfloat tex[] = {l / fw, t / fh, r / fw, t / fh, l / fw, b / fh, r / fw, b / fh};
    if (m_bSurfaceMode) {
        // The device's stretch: the surface's source rectangle over the whole back buffer.
        if (!Live(m_surfaceTex, m_nSurfaceGeneration) || r <= l || b <= t)
            return 0;
        GlesScope scope(m_surface, Target());
        if (!scope.ok())
            return 0;
        return DrawTexturedQuad(m_surfaceTex, pos, tex, true, false) ? 1 : 0;
    }
    const int bound = m_nFormat == 1 || m_nFormat == 4 ? 3 : m_nFormat == 8192 ? 1 : 0;
    if (!bound || !m_nTextures)
        return 1;
    if (!Live(m_textures[0], m_nTexGeneration))
        return 0;  // the frame went with a lost context
    GlesScope scope(m_surface, Target());
    if (!scope.ok())
        return 0;
    for (int i = 0; i < bound; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, m_textures[i]);
    }
    glActiveTexture(GL_TEXTURE0);
    // Shown pixel for frame pixel, every sample falls on a texel's centre,
    // where filtering gives the texel itself: the software rasteriser then
    // skips the filter's work.
    const GLint filter = r - l == static_cast<float>(m_nClientW) && b - t == static_cast<float>(m_nClientH)
                             ? GL_NEAREST
                             : GL_LINEAR;
    if (filter != m_nLumaFilter) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        m_nLumaFilter = filter;
    }
    glVertexAttribPointer(CPixelShader::kPositionAttrib, 2, GL_FLOAT, GL_FALSE, 0, pos);
    glVertexAttribPointer(CPixelShader::kTexCoordAttrib, 2, GL_FLOAT, GL_FALSE, 0, tex);
    glEnableVertexAttribArray(CPixelShader::kPositionAttrib);
    glEnableVertexAttribArray(CPixelShader::kTexCoordAttrib);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(CPixelShader::kTexCoordAttrib);
    return glGetError() == GL_NO_ERROR ? 1 : 0;
}

int CD3D9Engine::EndFrame()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!m_inFrame)
        return 0;
    m_inFrame = false;
    return 1;
}

int CD3D9Engine::SetRect(const GLZ_RECT* rect, int which)
{
    GLZ_RECT& target = which ? m_srcRect : m_dstRect;
    if (!rect) {
        target = GLZ_RECT{0, 1, 0, 1};
        return 1;
    }
    // An inverted rectangle is refused and the one in use kept.
    if (rect->left > rect->right || rect->top > rect->bottom)
        return 0;
    target = GLZ_RECT{Clamp01(rect->top), Clamp01(rect->bottom), Clamp01(rect->left), Clamp01(rect->right)};
    return 1;
}

// Under a current context: a quad of clip positions (x, y four times, strip
// order) textured on unit 0.
bool CD3D9Engine::DrawTexturedQuad(unsigned texture, const float* pos, const float* uv, bool surfaceProgram,
                                   bool blend)
{
    const unsigned program = GlesThreadProgram(surfaceProgram ? kSurfaceText : kTextText);
    if (!program)
        return false;
    GLint prev = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glVertexAttribPointer(CPixelShader::kPositionAttrib, 2, GL_FLOAT, GL_FALSE, 0, pos);
    glVertexAttribPointer(CPixelShader::kTexCoordAttrib, 2, GL_FLOAT, GL_FALSE, 0, uv);
    glEnableVertexAttribArray(CPixelShader::kPositionAttrib);
    glEnableVertexAttribArray(CPixelShader::kTexCoordAttrib);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(CPixelShader::kTexCoordAttrib);
    glDisable(GL_BLEND);
    glUseProgram(static_cast<GLuint>(prev));
    return glGetError() == GL_NO_ERROR;
}

// Under a current context: triangles of clip positions in one colour.
bool CD3D9Engine::DrawSolid(const float* xy, int vertices, unsigned mode, const GLZ_COLOR& c)
{
    const unsigned program = GlesThreadProgram(kSolidText);
    if (!program)
        return false;
    GLint prev = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
    glUseProgram(program);
    // Colours travel as 8-bit alpha, red, green, blue.
    auto q = [](float v) { return std::round(Clamp01(v) * 255.0f) / 255.0f; };
    glUniform4f(glGetUniformLocation(program, "uColour"), q(c.red), q(c.green), q(c.blue), q(c.alpha));
    if (c.alpha < 1) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glVertexAttribPointer(CPixelShader::kPositionAttrib, 2, GL_FLOAT, GL_FALSE, 0, xy);
    glEnableVertexAttribArray(CPixelShader::kPositionAttrib);
    glDrawArrays(mode, 0, vertices);
    glDisable(GL_BLEND);
    glUseProgram(static_cast<GLuint>(prev));
    return glGetError() == GL_NO_ERROR;
}

int CD3D9Engine::DrawFont(const GLZ_RECT* rect, const char* text, int, int height, const GLZ_COLOR* colour,
                          int alignment)
{
    if (!rect || !text || rect->left >= rect->right || rect->top >= rect->bottom)
        return 0;
    const int left = static_cast<int>(rect->left * m_nClientW), right = static_cast<int>(rect->right * m_nClientW);
    const int top = static_cast<int>(rect->top * m_nClientH), bottom = static_cast<int>(rect->bottom * m_nClientH);
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0)
        return 0;
    const GLZ_COLOR c = colour ? *colour : GLZ_COLOR{1, 0, 0, 1};
    const uint32_t argb = 0xFF000000u | (static_cast<uint32_t>(c.red * 255) & 0xFF) << 16 |
                          (static_cast<uint32_t>(c.green * 255) & 0xFF) << 8 | (static_cast<uint32_t>(c.blue * 255) & 0xFF);
    if (!m_pFont || height != m_nFontHeight) {
        m_pFont.reset(new (std::nothrow) CTextRenderer);
        if (!m_pFont || !m_pFont->Open(kFontFace, height)) {
            m_pFont.reset();
            return 0;
        }
        m_nFontHeight = height;
    }
    // The text is laid out from the top left, then moved to its alignment by
    // the box its pixels cover.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0);
    GLZ_DRAW_SURFACE surface{pixels.data(), w, h, w * 4};
    m_pFont->Draw(&surface, 0, 0, w, h, text, argb);
    SwapRedBlue(pixels.data(), static_cast<size_t>(w) * h);
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pixels[(static_cast<size_t>(y) * w + x) * 4 + 3]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return 1;
    int dx = 0, dy = 0;
    if (alignment == 1 || alignment == 2 || alignment == 3)
        dx = (w - 1) - x1;
    if (alignment == 2 || alignment == 3)
        dy = (h - 1) - y1;
    if (alignment < 0 || alignment > 3) {
        dx = (w - (x1 - x0 + 1)) / 2 - x0;
        dy = (h - (y1 - y0 + 1)) / 2 - y0;
    }
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_surface == EGL_NO_SURFACE || !DeviceUsable())
        return 0;
    if (OwnedElsewhere())
        return 1;  // the picture is being composed on another thread
    GlesScope scope(m_surface, Target());
    if (!scope.ok())
        return 0;
    const unsigned tex = MakeTexture(w, h, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
    if (!tex)
        return 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const float l = ClipX(static_cast<float>(left + dx)), r = ClipX(static_cast<float>(right + dx));
    const float t = ClipY(static_cast<float>(top + dy)), b = ClipY(static_cast<float>(bottom + dy));
    const GLfloat pos[] = {l, t, r, t, l, b, r, b};
    const GLfloat uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
    DrawTexturedQuad(tex, pos, uv, false, true);
    glDeleteTextures(1, &tex);
    return 1;
}

int CD3D9Engine::DrawPixels(const uint8_t* pixels, int, int, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0)
        return 0;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!DeviceUsable())
        return 0;
    GlesScope scope(m_surface, Target());
    if (!scope.ok())
        return 0;
    // A texture of the first size given; a different size gets one of its own
    // rather than writing past the old one.
    if (!Live(m_pixelsTex, m_nPixelsGeneration) || width != m_nPixelsW || height != m_nPixelsH) {
        GlesDeleteTextures(m_nPixelsGeneration, 1, &m_pixelsTex);
        m_pixelsTex = MakeTexture(width, height, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR);
        m_nPixelsW = m_pixelsTex ? width : 0;
        m_nPixelsH = m_pixelsTex ? height : 0;
        if (!m_pixelsTex)
            return 0;
        m_nPixelsGeneration = GlesObjectTag();
    }
    glBindTexture(GL_TEXTURE_2D, m_pixelsTex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return glGetError() == GL_NO_ERROR ? 1 : 0;
}

int CD3D9Engine::DrawLines(GLZ_POINT** points, int count, int closed, const GLZ_COLOR* colour, float width)
{
    if (!points)
        return 0;
    const GLZ_COLOR c = colour ? *colour : GLZ_COLOR{1, 1, 1, 1};
    if (c.alpha == 0)
        return 0;
    if (width == 0)
        width = 2;
    // Each segment is a bar of the line's width with square ends, its edges
    // not smoothed.
    std::vector<GLfloat> v;
    auto segment = [&](const GLZ_POINT& a, const GLZ_POINT& b) {
        const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        if (len == 0)
            return;
        const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
        const float quad[4][2] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {a.x - nx, a.y - ny}, {b.x - nx, b.y - ny}};
        for (int k : {0, 1, 2, 1, 3, 2}) {
            v.push_back(ClipX(quad[k][0]));
            v.push_back(ClipY(quad[k][1]));
        }
    };
    bool ended = false;
    for (int i = 0; i + 1 < count; ++i) {
        if (!points[i] || !points[i + 1]) {
            ended = true;
            break;
        }
        segment(*points[i], *points[i + 1]);
    }
    if (!ended && closed == 1 && count > 2)
        segment(*points[count - 1], *points[0]);
    if (!v.empty()) {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (m_surface == EGL_NO_SURFACE || !DeviceUsable())
            return 0;
        if (OwnedElsewhere())
            return ended ? 0 : 1;  // the picture is being composed on another thread
        GlesScope scope(m_surface, Target());
        if (!scope.ok())
            return 0;
        if (!DrawSolid(v.data(), static_cast<int>(v.size() / 2), GL_TRIANGLES, c))
            return 0;
    }
    return ended ? 0 : 1;
}

int CD3D9Engine::FillPolygon(GLZ_POINT** points, const GLZ_COLOR* colour, int count)
{
    const GLZ_COLOR c = colour ? *colour : GLZ_COLOR{1, 0, 0, 1};
    // The staging buffer holds 512 vertices; more are refused, not overrun.
    if (count > kMaxPolygonPoints || count < 0)
        return 0;
    if (count < 3)
        return 1;
    GLfloat v[kMaxPolygonPoints * 2];
    for (int i = 0; i < count; ++i) {
        if (!points[i])
            return 0;
        v[i * 2] = ClipX(points[i]->x);
        v[i * 2 + 1] = ClipY(points[i]->y);
    }
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_surface == EGL_NO_SURFACE || !DeviceUsable())
        return 0;
    if (OwnedElsewhere())
        return 1;  // the picture is being composed on another thread
    GlesScope scope(m_surface, Target());
    if (!scope.ok())
        return 0;
    return DrawSolid(v, count, GL_TRIANGLE_FAN, c) ? 1 : 0;
}

int CD3D9Engine::DrawPolygon(GLZ_POINT** points, int count, int fill, const GLZ_COLOR* colour, float width)
{
    if (!points)
        return 0;
    if (fill == 1)
        return FillPolygon(points, colour, count);
    return DrawLines(points, count, 1, colour, width);
}

int CD3D9Engine::DrawRect(const GLZ_RECT* rect, const GLZ_COLOR* colour, float width)
{
    if (!rect || rect->left > rect->right || rect->top > rect->bottom)
        return 0;
    if (width == 0)
        width = 2;
    const float W = static_cast<float>(m_nClientW), H = static_cast<float>(m_nClientH);
    const float x0 = W * rect->left, x1 = W * rect->right, y0 = H * rect->top, y1 = H * rect->bottom;
    const float bars[4][4] = {{x0, y0, x1, y0 + width},
                              {x0, y1 - width, x1, y1},
                              {x0, y0 + width, x0 + width, y1 - width},
                              {x1 - width, y0 + width, x1, y1 - width}};
    for (const auto& b : bars) {
        GLZ_POINT p[4] = {{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}};
        GLZ_POINT* pp[4] = {&p[0], &p[1], &p[2], &p[3]};
        if (!FillPolygon(pp, colour, 4))
            return 0;
    }
    return 1;
}

int CD3D9Engine::Release()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    ReleaseAll();
    return 1;
}
