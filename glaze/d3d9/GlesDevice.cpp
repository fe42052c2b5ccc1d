#include "d3d9/GlesDevice.h"

#include "ddraw/XConnection.h"

#include <EGL/eglext.h>
#include <X11/Xlib.h>
#include <GLES2/gl2.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

Display* g_x = nullptr;
GlesDevice g_dev;
int g_state = 0;  // 0 not tried, 1 display ready, -1 no EGL
bool g_hasContext = false;
unsigned g_simLostGeneration = 0;  // a context the tests declared lost
GlesSurfaceFormatCheck g_surfaceCheck = nullptr;

// This thread's context in the device's share group, with a pbuffer for work
// without a window and the programs it linked; remade when the device's
// generation changes.
struct ThreadContext {
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface pbuffer = EGL_NO_SURFACE;
    unsigned generation = 0;
    std::vector<std::pair<const GlesProgramText*, GLuint>> programs;
    ~ThreadContext() { Drop(); }
    void Drop()
    {
        if (context == EGL_NO_CONTEXT)
            return;
        // The programs go with their own context current, never another's.
        if (!programs.empty() && eglMakeCurrent(g_dev.display, pbuffer, pbuffer, context) == EGL_TRUE)
            for (const auto& p : programs)
                glDeleteProgram(p.second);
        programs.clear();
        eglMakeCurrent(g_dev.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (pbuffer != EGL_NO_SURFACE)
            eglDestroySurface(g_dev.display, pbuffer);
        eglDestroyContext(g_dev.display, context);
        context = EGL_NO_CONTEXT;
        pbuffer = EGL_NO_SURFACE;
        generation = 0;
    }
};
thread_local ThreadContext t_context;

GLuint CompileStage(GLenum type, const char* text)
{
    const GLuint s = glCreateShader(type);
    if (!s)
        return 0;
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

// Under a current context; 0 on failure.
GLuint LinkProgram(const GlesProgramText& text)
{
    const GLuint vs = CompileStage(GL_VERTEX_SHADER, text.vertex);
    const GLuint fs = vs ? CompileStage(GL_FRAGMENT_SHADER, text.fragment) : 0;
    if (!fs) {
        if (vs)
            glDeleteShader(vs);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glBindAttribLocation(p, kGlesPositionAttrib, "aPosition");
    glBindAttribLocation(p, kGlesTexCoordAttrib, "aTexCoord");
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    GLint prev = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
    glUseProgram(p);
    static const char* const kSamplers[3] = {"Samp0", "Samp1", "Samp2"};
    for (int i = 0; i < 3; ++i) {
        const GLint at = glGetUniformLocation(p, kSamplers[i]);
        if (at >= 0)
            glUniform1i(at, i);
    }
    glUseProgram(static_cast<GLuint>(prev));
    return p;
}

// Under the module lock.
bool InitDisplay()
{
    if (g_state != 0)
        return g_state == 1;
    g_state = -1;
    // Back-ends on several threads use this connection at once.
    XInitThreads();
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

const EGLint kContextAttr[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};

// Under the module lock: a new root context, counted as a new generation.
bool MakeContext()
{
    g_dev.context = eglCreateContext(g_dev.display, g_dev.config, EGL_NO_CONTEXT, kContextAttr);
    if (g_dev.context == EGL_NO_CONTEXT)
        return false;
    g_dev.lost = false;
    ++g_dev.generation;
    return true;
}

// Under the module lock. Contexts of other threads in its share group go when
// their threads next draw (or end).
void DestroyContext()
{
    if (g_dev.context == EGL_NO_CONTEXT)
        return;
    if (t_context.generation == g_dev.generation)
        t_context.Drop();
    eglDestroyContext(g_dev.display, g_dev.context);
    g_dev.context = EGL_NO_CONTEXT;
}

// Under the module lock: true when the call may go on; false (and the device
// marked lost) for a context that the tests declared lost.
bool PassesSimulatedLoss()
{
    if (g_simLostGeneration == 0 || g_simLostGeneration != g_dev.generation)
        return true;
    g_dev.lost = true;
    return false;
}

// Under the module lock, right after the failing call on this thread.
void NoteEglFailure()
{
    if (eglGetError() == EGL_CONTEXT_LOST)
        g_dev.lost = true;
}

// Under the module lock: this thread's context of the device's generation.
bool EnsureThreadContext()
{
    if (t_context.context != EGL_NO_CONTEXT && t_context.generation == g_dev.generation)
        return true;
    t_context.Drop();
    const EGLContext c = eglCreateContext(g_dev.display, g_dev.config, g_dev.context, kContextAttr);
    if (c == EGL_NO_CONTEXT)
        return false;
    const EGLint pbAttr[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    const EGLSurface pb = eglCreatePbufferSurface(g_dev.display, g_dev.config, pbAttr);
    if (pb == EGL_NO_SURFACE) {
        eglDestroyContext(g_dev.display, c);
        return false;
    }
    t_context.context = c;
    t_context.pbuffer = pb;
    t_context.generation = g_dev.generation;
    return true;
}

// Under the module lock.
bool Usable() { return g_hasContext && !g_dev.lost && g_dev.context != EGL_NO_CONTEXT && PassesSimulatedLoss(); }

} // namespace

GlesDevice* GlesShared()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    return InitDisplay() ? &g_dev : nullptr;
}

GlesDevice* GlesDeviceCreate()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    if (!InitDisplay())
        return nullptr;
    if (g_hasContext)
        return &g_dev;
    if (!MakeContext())
        return nullptr;
    g_hasContext = true;
    return &g_dev;
}

GlesDevice* GlesCurrentDevice()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    return g_hasContext ? &g_dev : nullptr;
}

unsigned GlesLiveGeneration()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    return g_hasContext && !g_dev.lost ? g_dev.generation : 0;
}

void GlesDeviceReleaseIfUnused()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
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

EGLSurface GlesCreateWindowSurface(uint32_t window)
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    if (g_state != 1)
        return EGL_NO_SURFACE;
    const EGLSurface s =
        eglCreateWindowSurface(g_dev.display, g_dev.config, static_cast<EGLNativeWindowType>(window), nullptr);
    if (s != EGL_NO_SURFACE)
        ++g_dev.swapChains;
    return s;
}

void GlesDestroyWindowSurface(EGLSurface surface)
{
    if (surface == EGL_NO_SURFACE)
        return;
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    eglDestroySurface(g_dev.display, surface);
    --g_dev.swapChains;
}

int GlesSwapChainCount()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    return g_dev.swapChains;
}

int GlesTestCooperativeLevel()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    if (!g_dev.lost)
        return kGlesOk;
    return g_dev.context != EGL_NO_CONTEXT ? kGlesLost : kGlesNotReset;
}

void GlesDropLostContext()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    if (g_dev.lost)
        DestroyContext();
}

bool GlesDeviceReset()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    if (!g_hasContext)
        return false;
    if (!g_dev.lost)
        return true;  // another back-end reset it first
    DestroyContext();
    if (!MakeContext()) {
        g_dev.lost = true;
        return false;
    }
    return true;
}

bool GlesSurfaceFormatSupported(uint32_t d3dFormat)
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    if (g_surfaceCheck)
        return g_surfaceCheck(d3dFormat);
    // A8R8G8B8 and R5G6B5: pixels an RGBA texture takes as they are.
    return d3dFormat == 21 || d3dFormat == 23;
}

bool GlesLuminanceSupported()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    return g_state == 1;
}

bool GlesMakeCurrent(EGLSurface surface)
{
    EGLContext context;
    EGLSurface s;
    {
        std::lock_guard<std::mutex> m(GlazeModuleLock());
        if (!Usable() || !EnsureThreadContext())
            return false;
        context = t_context.context;
        s = surface == EGL_NO_SURFACE ? t_context.pbuffer : surface;
    }
    if (eglMakeCurrent(g_dev.display, s, s, context) == EGL_TRUE)
        return true;
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    NoteEglFailure();
    return false;
}

bool GlesSwapBuffers(EGLSurface surface, int interval)
{
    {
        std::lock_guard<std::mutex> m(GlazeModuleLock());
        if (!Usable())
            return false;
    }
    eglSwapInterval(g_dev.display, interval);
    if (eglSwapBuffers(g_dev.display, surface) == EGL_TRUE)
        return true;
    std::lock_guard<std::mutex> m(GlazeModuleLock());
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

unsigned GlesThreadProgram(const GlesProgramText& text)
{
    if (eglGetCurrentContext() != t_context.context || t_context.context == EGL_NO_CONTEXT)
        return 0;
    for (const auto& p : t_context.programs)
        if (p.first == &text)
            return p.second;
    const GLuint p = LinkProgram(text);
    if (p)
        t_context.programs.emplace_back(&text, p);
    return p;
}

GlesScope::GlesScope(EGLSurface surface)
{
    m_dev = GlesCurrentDevice();
    if (m_dev)
        m_ok = GlesMakeCurrent(surface);
}

GlesScope::~GlesScope()
{
    if (m_ok)
        eglMakeCurrent(m_dev->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool GlesPresentThroughImage()
{
    static std::atomic<int> s_answer{0};  // 0 not asked, 1 yes, 2 no
    int a = s_answer.load();
    if (a == 0) {
        const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (!r)
            return false;
        a = std::strstr(r, "llvmpipe") || std::strstr(r, "softpipe") ? 1 : 2;
        s_answer.store(a);
    }
    XConnection* x = XConnection::Get();
    return a == 1 && x && x->HasShm();
}

void GlesSyncX()
{
    if (g_x)
        XSync(g_x, False);
}
