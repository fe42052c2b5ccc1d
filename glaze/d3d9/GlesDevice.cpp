#include "d3d9/GlesDevice.h"

#include "ddraw/XConnection.h"

#include <EGL/eglext.h>
#include <X11/Xlib.h>
#include <mutex>

namespace {

Display* g_x = nullptr;
GlesDevice g_dev;
int g_state = 0;  // 0 not tried, 1 display ready, -1 no EGL
bool g_hasContext = false;
unsigned g_simLostGeneration = 0;  // a context the tests declared lost
GlesSurfaceFormatCheck g_surfaceCheck = nullptr;

bool InitDisplay()
{
    if (g_state != 0)
        return g_state == 1;
    g_state = -1;
    g_x = XOpenDisplay(nullptr);
    if (!g_x)
        return false;
    EGLDisplay dpy = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, g_x, nullptr);
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr))
        return false;
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return false;
    // A config of the root visual, so surfaces of ordinary windows match it.
    const uint32_t rootVisual =
        static_cast<uint32_t>(XVisualIDFromVisual(DefaultVisual(g_x, DefaultScreen(g_x))));
    const EGLint want[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT | EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_ES2_BIT, EGL_RED_SIZE, 1, EGL_GREEN_SIZE, 1, EGL_BLUE_SIZE, 1, EGL_NONE};
    EGLConfig configs[64];
    EGLint n = 0;
    if (!eglChooseConfig(dpy, want, configs, 64, &n) || n <= 0)
        return false;
    EGLConfig chosen = nullptr;
    for (EGLint i = 0; i < n && !chosen; ++i) {
        EGLint vid = 0;
        if (eglGetConfigAttrib(dpy, configs[i], EGL_NATIVE_VISUAL_ID, &vid) && static_cast<uint32_t>(vid) == rootVisual)
            chosen = configs[i];
    }
    if (!chosen)
        return false;
    g_dev.display = dpy;
    g_dev.config = chosen;
    g_dev.visual = rootVisual;
    g_state = 1;
    return true;
}

// A new context and its pbuffer, counted as a new generation.
bool MakeContext()
{
    const EGLint ctxAttr[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    g_dev.context = eglCreateContext(g_dev.display, g_dev.config, EGL_NO_CONTEXT, ctxAttr);
    if (g_dev.context == EGL_NO_CONTEXT)
        return false;
    const EGLint pbAttr[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    g_dev.pbuffer = eglCreatePbufferSurface(g_dev.display, g_dev.config, pbAttr);
    if (g_dev.pbuffer == EGL_NO_SURFACE) {
        eglDestroyContext(g_dev.display, g_dev.context);
        g_dev.context = EGL_NO_CONTEXT;
        return false;
    }
    g_dev.lost = false;
    ++g_dev.generation;
    return true;
}

void DestroyContext()
{
    if (g_dev.context == EGL_NO_CONTEXT)
        return;
    eglMakeCurrent(g_dev.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(g_dev.display, g_dev.pbuffer);
    eglDestroyContext(g_dev.display, g_dev.context);
    g_dev.pbuffer = EGL_NO_SURFACE;
    g_dev.context = EGL_NO_CONTEXT;
}

// True when the call may go on; false (and the device marked lost) for a
// context that the tests declared lost.
bool PassesSimulatedLoss()
{
    if (g_simLostGeneration == 0 || g_simLostGeneration != g_dev.generation)
        return true;
    g_dev.lost = true;
    return false;
}

void NoteEglFailure()
{
    if (eglGetError() == EGL_CONTEXT_LOST)
        g_dev.lost = true;
}

} // namespace

GlesDevice* GlesShared() { return InitDisplay() ? &g_dev : nullptr; }

GlesDevice* GlesDeviceCreate()
{
    if (!InitDisplay())
        return nullptr;
    if (g_hasContext)
        return &g_dev;
    if (!MakeContext())
        return nullptr;
    g_hasContext = true;
    return &g_dev;
}

GlesDevice* GlesCurrentDevice() { return g_hasContext ? &g_dev : nullptr; }

void GlesDeviceReleaseIfUnused()
{
    if (!g_hasContext || g_dev.swapChains > 0)
        return;
    DestroyContext();
    g_dev.lost = false;
    g_hasContext = false;
}

bool GlesAvailable()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    return InitDisplay();
}

int GlesTestCooperativeLevel()
{
    if (!g_dev.lost)
        return kGlesOk;
    return g_dev.context != EGL_NO_CONTEXT ? kGlesLost : kGlesNotReset;
}

void GlesDropLostContext()
{
    if (g_dev.lost)
        DestroyContext();
}

bool GlesDeviceReset()
{
    if (!g_hasContext)
        return false;
    if (!g_dev.lost)
        return true;
    DestroyContext();
    if (!MakeContext()) {
        g_dev.lost = true;
        return false;
    }
    return true;
}

bool GlesSurfaceFormatSupported(uint32_t d3dFormat)
{
    if (g_surfaceCheck)
        return g_surfaceCheck(d3dFormat);
    // A8R8G8B8 and R5G6B5: pixels an RGBA texture takes as they are.
    return d3dFormat == 21 || d3dFormat == 23;
}

bool GlesLuminanceSupported() { return g_state == 1; }

bool GlesMakeCurrent(EGLSurface surface)
{
    if (!g_hasContext || g_dev.lost || g_dev.context == EGL_NO_CONTEXT || !PassesSimulatedLoss())
        return false;
    const EGLSurface s = surface == EGL_NO_SURFACE ? g_dev.pbuffer : surface;
    if (eglMakeCurrent(g_dev.display, s, s, g_dev.context) == EGL_TRUE)
        return true;
    NoteEglFailure();
    return false;
}

bool GlesSwapBuffers(EGLSurface surface)
{
    if (!g_hasContext || g_dev.lost || !PassesSimulatedLoss())
        return false;
    if (eglSwapBuffers(g_dev.display, surface) == EGL_TRUE)
        return true;
    NoteEglFailure();
    return false;
}

void GlesSimulateContextLoss()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    if (g_hasContext && g_dev.context != EGL_NO_CONTEXT)
        g_simLostGeneration = g_dev.generation;
}

void GlesSetSurfaceFormatCheck(GlesSurfaceFormatCheck check)
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    g_surfaceCheck = check;
}

GlesScope::GlesScope(EGLSurface surface, bool takeLock) : m_locked(takeLock)
{
    if (m_locked)
        GlazeModuleLock().lock();
    m_dev = GlesCurrentDevice();
    if (m_dev)
        m_ok = GlesMakeCurrent(surface);
}

GlesScope::~GlesScope()
{
    if (m_ok)
        eglMakeCurrent(m_dev->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_locked)
        GlazeModuleLock().unlock();
}

void GlesSyncX()
{
    if (g_x)
        XSync(g_x, False);
}
