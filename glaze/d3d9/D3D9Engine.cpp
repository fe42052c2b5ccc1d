#include "d3d9/D3D9Engine.h"

#include "d3d9/GlesDevice.h"
#include "d3d9/PixelShader.h"
#include "ddraw/TextRenderer.h"
#include "ddraw/XConnection.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

// Client areas this large present in step with the vertical retrace.
constexpr long kVSyncPixels = 86400;

const char kSolidVertex[] = "attribute vec4 aPosition;\n"
                            "void main() { gl_Position = aPosition; }\n";
const char kSolidFragment[] = "precision mediump float;\n"
                              "uniform vec4 uColour;\n"
                              "void main() { gl_FragColor = uColour; }\n";

const char kTextVertex[] = "attribute vec4 aPosition;\n"
                           "attribute vec2 aTexCoord;\n"
                           "varying vec2 vTex;\n"
                           "void main() { vTex = aTexCoord; gl_Position = aPosition; }\n";
// Premultiplied glyph pixels, blended with one and one minus their alpha.
const char kTextFragment[] = "precision mediump float;\n"
                             "uniform sampler2D uText;\n"
                             "varying vec2 vTex;\n"
                             "void main() { gl_FragColor = texture2D(uText, vTex); }\n";

const char kFontFace[] = "Arial";

unsigned CompileStage(GLenum type, const char* text)
{
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(s);
        return 0;
    }
    return s;
}

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

} // namespace

CD3D9Engine::CD3D9Engine() = default;
CD3D9Engine::~CD3D9Engine() { Release(); }

int CD3D9Engine::Init(int format)
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    m_nFormat = format;
    if (!GlesShared())
        return 0;
    // No offscreen surface takes video formats here: the planes go into
    // luminance textures and the pixel program converts them.
    m_bSurfaceMode = 0;
    return 2;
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
    if (m_surface == EGL_NO_SURFACE)
        return;
    GlesDevice* dev = GlesShared();
    if (dev) {
        eglDestroySurface(dev->display, m_surface);
        --dev->swapChains;
    }
    m_surface = EGL_NO_SURFACE;
}

void CD3D9Engine::ReleaseTextures()
{
    GlesDevice* dev = GlesCurrentDevice();
    if (m_textures[0] && dev && dev->generation == m_nTexGeneration) {
        GlesScope scope(EGL_NO_SURFACE, false);
        if (scope.ok())
            glDeleteTextures(3, m_textures);
    }
    std::fill(m_textures, m_textures + 3, 0u);
    m_nTextures = 0;
}

// Under the module lock, with a device.
bool CD3D9Engine::MakeResources()
{
    GlesDevice* dev = GlesCurrentDevice();
    if (!dev)
        return false;
    if (m_surface == EGL_NO_SURFACE && m_window) {
        m_surface = eglCreateWindowSurface(dev->display, dev->config, static_cast<EGLNativeWindowType>(m_window),
                                           nullptr);
        if (m_surface == EGL_NO_SURFACE)
            return false;
        ++dev->swapChains;
    }
    if (m_textures[0] && m_nTexGeneration != dev->generation)
        std::fill(m_textures, m_textures + 3, 0u);
    int planes = 0;
    switch (m_nFormat) {
    case 1:
    case 4:
    case 256:
        planes = 3;
        break;
    case 8192:
        planes = 1;
        break;
    case 16:
        return false;
    default:
        break;  // kept, not drawn
    }
    if (planes && !m_textures[0]) {
        GlesScope scope(EGL_NO_SURFACE, false);
        if (!scope.ok())
            return false;
        glGenTextures(planes, m_textures);
        for (int i = 0; i < planes; ++i) {
            glBindTexture(GL_TEXTURE_2D, m_textures[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            const int w = i ? m_nFrameW / 2 : m_nFrameW, h = i ? m_nFrameH / 2 : m_nFrameH;
            const GLenum f = planes == 1 ? GL_RGBA : GL_LUMINANCE;
            glTexImage2D(GL_TEXTURE_2D, 0, f, w, h, 0, f, GL_UNSIGNED_BYTE, nullptr);
        }
        m_nTexGeneration = dev->generation;
        m_nTextures = planes;
    }
    return true;
}

bool CD3D9Engine::UploadPlane(int slot, const uint8_t* data, int w, int h, unsigned glFormat, int bpp)
{
    glBindTexture(GL_TEXTURE_2D, m_textures[slot]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    (void)bpp;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, glFormat, GL_UNSIGNED_BYTE, data);
    return glGetError() == GL_NO_ERROR;
}

int CD3D9Engine::UpdateFrame(const uint8_t* frame, int width, int height, int)
{
    if (!frame || width <= 0 || height <= 0)
        return 0;
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    GlesDevice* dev = GlesDeviceCreate();
    if (!dev)
        return 0;
    if (dev->lost) {
        // The context is gone: drop what lived in it; the last engine to let go
        // of its surface lets the next frame start from a new context.
        ReleaseSwapChain();
        std::fill(m_textures, m_textures + 3, 0u);
        m_nTextures = 0;
        GlesDeviceReleaseIfUnused();
        return 0;
    }
    if (width != m_nFrameW || height != m_nFrameH) {
        ReleaseTextures();
        m_nFrameW = width;
        m_nFrameH = height;
    }
    if (WindowCheck())
        ReleaseSwapChain();
    if (m_bRenew) {
        ReleaseSwapChain();
        m_bRenew = 0;
    }
    if (!MakeResources()) {
        ReleaseTextures();
        ReleaseSwapChain();
        GlesDeviceReleaseIfUnused();
        return 0;
    }
    if (!m_nTextures)
        return 1;
    GlesScope scope(EGL_NO_SURFACE, false);
    if (!scope.ok())
        return 0;
    const int w = width, h = height;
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
        return UploadPlane(0, rgba.data(), w, h, GL_RGBA, 4) ? 1 : 0;
    }
    if (m_nFormat == 256)
        return 1;
    // Format 1 is Y, V, U; format 4 is Y, U, V. Textures hold Y, U, V.
    const uint8_t* u = m_nFormat == 1 ? frame + ySize + cSize : frame + ySize;
    const uint8_t* v = m_nFormat == 1 ? frame + ySize : frame + ySize + cSize;
    const bool ok = UploadPlane(0, frame, w, h, GL_LUMINANCE, 1) && UploadPlane(1, u, w / 2, h / 2, GL_LUMINANCE, 1) &&
                    UploadPlane(2, v, w / 2, h / 2, GL_LUMINANCE, 1);
    return ok ? 1 : 0;
}

int CD3D9Engine::Present(GLZ_HWND window)
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    const uint32_t w = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    if (w != m_window) {
        // The surface belongs to the old window; the next frame makes one for this one.
        ReleaseSwapChain();
        m_nClientW = m_nClientH = 0;
    }
    m_window = w;
    GlesDevice* dev = GlesCurrentDevice();
    if (!dev || m_surface == EGL_NO_SURFACE || dev->lost)
        return 0;
    GlesScope scope(m_surface, false);
    if (!scope.ok())
        return 0;
    eglSwapInterval(dev->display, m_bVSync ? 1 : 0);
    const EGLBoolean ok = eglSwapBuffers(dev->display, m_surface);
    if (!ok && eglGetError() == EGL_CONTEXT_LOST)
        dev->lost = true;
    GlesSyncX();
    return ok ? 1 : 0;
}

int CD3D9Engine::RefreshWindow(GLZ_HWND window, int)
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    GlesDevice* dev = GlesCurrentDevice();
    if (!window || !dev || m_surface == EGL_NO_SURFACE || dev->lost)
        return 0;
    GlesScope scope(m_surface, false);
    if (!scope.ok())
        return 0;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const EGLBoolean ok = eglSwapBuffers(dev->display, m_surface);
    GlesSyncX();
    return ok ? 1 : 0;
}

int CD3D9Engine::SetVerticalSyncPeriod(int value)
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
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
        std::lock_guard<std::mutex> m(GlazeModuleLock());
        ReleaseSwapChain();
    }
    m_deviceWindow = w;
    return 1;
}

int CD3D9Engine::GetDevice(void** device)
{
    if (!device)
        return 0;
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    GlesDevice* dev = GlesCurrentDevice();
    *device = dev;
    return dev ? 1 : 0;
}

int CD3D9Engine::BeginFrame()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    GlesDevice* dev = GlesCurrentDevice();
    if (!dev || m_surface == EGL_NO_SURFACE || dev->lost)
        return 0;
    GlesScope scope(m_surface, false);
    if (!scope.ok())
        return 0;
    glViewport(0, 0, m_nClientW, m_nClientH);
    glDisable(GL_BLEND);
    m_inFrame = true;
    return 1;
}

int CD3D9Engine::DrawFrame()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    GlesDevice* dev = GlesCurrentDevice();
    if (!dev || dev->lost)
        return 0;
    if (!m_nTextures || m_surface == EGL_NO_SURFACE || !m_nFrameW || !m_nFrameH)
        return 1;
    GlesScope scope(m_surface, false);
    if (!scope.ok())
        return 0;
    // The source rectangle in even frame pixels, as texture coordinates.
    const float fw = static_cast<float>(m_nFrameW), fh = static_cast<float>(m_nFrameH);
    const float l = 2.0f * std::trunc(fw * m_srcRect.left / 2), r = 2.0f * std::trunc(fw * m_srcRect.right / 2);
    const float t = 2.0f * std::trunc(fh * m_srcRect.top / 2), b = 2.0f * std::trunc(fh * m_srcRect.bottom / 2);
    const float u0 = l / fw, u1 = r / fw, v0 = t / fh, v1 = b / fh;
    const GLfloat pos[] = {-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1};
    const GLfloat tex[] = {u0, v0, u1, v0, u0, v1, u1, v1};
    for (int i = 0; i < m_nTextures; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, m_textures[i]);
    }
    glActiveTexture(GL_TEXTURE0);
    glVertexAttribPointer(CPixelShader::kPositionAttrib, 4, GL_FLOAT, GL_FALSE, 0, pos);
    glVertexAttribPointer(CPixelShader::kTexCoordAttrib, 2, GL_FLOAT, GL_FALSE, 0, tex);
    glEnableVertexAttribArray(CPixelShader::kPositionAttrib);
    glEnableVertexAttribArray(CPixelShader::kTexCoordAttrib);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(CPixelShader::kTexCoordAttrib);
    return glGetError() == GL_NO_ERROR ? 1 : 0;
}

int CD3D9Engine::EndFrame()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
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

// Under a current context.
bool CD3D9Engine::EnsureSolidProgram()
{
    GlesDevice* dev = GlesCurrentDevice();
    if (m_solidProgram && m_nSolidGeneration == dev->generation)
        return true;
    const unsigned vs = CompileStage(GL_VERTEX_SHADER, kSolidVertex);
    const unsigned fs = CompileStage(GL_FRAGMENT_SHADER, kSolidFragment);
    if (!vs || !fs)
        return false;
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glBindAttribLocation(p, CPixelShader::kPositionAttrib, "aPosition");
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return false;
    }
    m_solidProgram = p;
    m_solidColour = glGetUniformLocation(p, "uColour");
    m_nSolidGeneration = dev->generation;
    return true;
}

// Under a current context.
bool CD3D9Engine::EnsureTextProgram()
{
    GlesDevice* dev = GlesCurrentDevice();
    if (m_textProgram && m_nTextGeneration == dev->generation)
        return true;
    const unsigned vs = CompileStage(GL_VERTEX_SHADER, kTextVertex);
    const unsigned fs = CompileStage(GL_FRAGMENT_SHADER, kTextFragment);
    if (!vs || !fs)
        return false;
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glBindAttribLocation(p, CPixelShader::kPositionAttrib, "aPosition");
    glBindAttribLocation(p, CPixelShader::kTexCoordAttrib, "aTexCoord");
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return false;
    }
    m_textProgram = p;
    m_nTextGeneration = dev->generation;
    return true;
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
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            std::swap(p[0], p[2]);  // blue, green, red, alpha to red, green, blue, alpha
            if (p[3]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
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
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    if (m_surface == EGL_NO_SURFACE)
        return 0;
    GlesScope scope(m_surface, false);
    if (!scope.ok() || !EnsureTextProgram())
        return 0;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const float l = ClipX(static_cast<float>(left + dx)), r = ClipX(static_cast<float>(right + dx));
    const float t = ClipY(static_cast<float>(top + dy)), b = ClipY(static_cast<float>(bottom + dy));
    const GLfloat pos[] = {l, t, r, t, l, b, r, b};
    const GLfloat uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
    GLint prev = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
    glUseProgram(m_textProgram);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glVertexAttribPointer(CPixelShader::kPositionAttrib, 2, GL_FLOAT, GL_FALSE, 0, pos);
    glVertexAttribPointer(CPixelShader::kTexCoordAttrib, 2, GL_FLOAT, GL_FALSE, 0, uv);
    glEnableVertexAttribArray(CPixelShader::kPositionAttrib);
    glEnableVertexAttribArray(CPixelShader::kTexCoordAttrib);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(CPixelShader::kTexCoordAttrib);
    glDisable(GL_BLEND);
    glUseProgram(static_cast<GLuint>(prev));
    glDeleteTextures(1, &tex);
    return 1;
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
    if (count < 2)
        return 1;
    std::vector<GLfloat> v;
    v.reserve(static_cast<size_t>(count + 1) * 2);
    for (int i = 0; i < count; ++i) {
        if (!points[i])
            return 0;
        v.push_back(ClipX(points[i]->x));
        v.push_back(ClipY(points[i]->y));
    }
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    if (m_surface == EGL_NO_SURFACE)
        return 0;
    GlesScope scope(m_surface, false);
    if (!scope.ok() || !EnsureSolidProgram())
        return 0;
    GLint prev = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
    glUseProgram(m_solidProgram);
    glUniform4f(m_solidColour, c.red, c.green, c.blue, c.alpha);
    glLineWidth(width);
    if (c.alpha < 1) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glVertexAttribPointer(CPixelShader::kPositionAttrib, 2, GL_FLOAT, GL_FALSE, 0, v.data());
    glEnableVertexAttribArray(CPixelShader::kPositionAttrib);
    glDrawArrays(closed == 1 && count > 2 ? GL_LINE_LOOP : GL_LINE_STRIP, 0, count);
    glUseProgram(static_cast<GLuint>(prev));
    return 1;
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
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    if (m_surface == EGL_NO_SURFACE)
        return 0;
    GlesScope scope(m_surface, false);
    if (!scope.ok() || !EnsureSolidProgram())
        return 0;
    GLint prev = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
    glUseProgram(m_solidProgram);
    glUniform4f(m_solidColour, c.red, c.green, c.blue, c.alpha);
    if (c.alpha < 1) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glVertexAttribPointer(CPixelShader::kPositionAttrib, 2, GL_FLOAT, GL_FALSE, 0, v);
    glEnableVertexAttribArray(CPixelShader::kPositionAttrib);
    glDrawArrays(GL_TRIANGLE_FAN, 0, count);
    glUseProgram(static_cast<GLuint>(prev));
    return 1;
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
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    ReleaseTextures();
    GlesDevice* dev = GlesCurrentDevice();
    if (m_solidProgram && dev && dev->generation == m_nSolidGeneration) {
        GlesScope scope(EGL_NO_SURFACE, false);
        if (scope.ok())
            glDeleteProgram(m_solidProgram);
    }
    m_solidProgram = 0;
    if (m_textProgram && dev && dev->generation == m_nTextGeneration) {
        GlesScope scope(EGL_NO_SURFACE, false);
        if (scope.ok())
            glDeleteProgram(m_textProgram);
    }
    m_textProgram = 0;
    m_pFont.reset();
    ReleaseSwapChain();
    m_nClientW = m_nClientH = 0;
    GlesDeviceReleaseIfUnused();
    return 1;
}
