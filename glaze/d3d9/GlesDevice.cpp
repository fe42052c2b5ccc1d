#include "d3d9/GlesDevice.h"

#include "ddraw/XConnection.h"

#include <EGL/eglext.h>
#include <X11/Xlib.h>
#include <GLES2/gl2.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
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

// Set when the device is Mesa's software rasteriser. Its one rasteriser per
// EGL display draws every context's pictures one after another, and a share
// group's contexts wait for one another's texture uploads, so there each
// drawing thread has an EGL display (over an X connection) and a context of
// its own, sharing nothing; a back-end's objects then belong to the thread
// that made them.
bool g_software = false;
unsigned g_nextSerial = 0;  // under the module lock

struct ThreadContext;
// The threads' contexts by serial, and what other threads asked them to delete.
std::mutex g_registryLock;
std::vector<ThreadContext*> g_registry;

// This thread's context (in the device's share group, or with a display of
// its own on the software rasteriser), with a pbuffer for work without a
// window and the programs it linked; remade when the device's generation changes.
struct ThreadContext {
    Display* x = nullptr;  // its own connection, on the software rasteriser
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface pbuffer = EGL_NO_SURFACE;
    unsigned generation = 0;
    unsigned serial = 0;  // names the context's objects on the software rasteriser
    std::vector<std::pair<const GlesProgramText*, GLuint>> programs;
    // What the context is current on (EGL_NO_SURFACE: nothing); the pbuffer
    // stays current between calls, since every make-current holds EGL's
    // display lock across the flush of all drawing so far.
    EGLSurface bound = EGL_NO_SURFACE;
    GLuint framebuffer = 0;  // draws into a back-end's texture
    GLuint framebufferTexture = 0;
    std::vector<GLuint> doomed;      // textures other threads let go of; under g_registryLock
    std::atomic<bool> hasDoomed{false};
    ~ThreadContext() { Drop(); }
    void Drop()
    {
        {
            std::lock_guard<std::mutex> r(g_registryLock);
            g_registry.erase(std::remove(g_registry.begin(), g_registry.end(), this), g_registry.end());
            doomed.clear();
            hasDoomed = false;
        }
        if (context != EGL_NO_CONTEXT) {
            // The programs go with their own context current, never another's.
            if ((!programs.empty() || framebuffer) && eglMakeCurrent(display, pbuffer, pbuffer, context) == EGL_TRUE) {
                for (const auto& p : programs)
                    glDeleteProgram(p.second);
                if (framebuffer)
                    glDeleteFramebuffers(1, &framebuffer);
            }
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (pbuffer != EGL_NO_SURFACE)
                eglDestroySurface(display, pbuffer);
            eglDestroyContext(display, context);
        }
        programs.clear();
        framebuffer = 0;
        framebufferTexture = 0;
        bound = EGL_NO_SURFACE;
        context = EGL_NO_CONTEXT;
        pbuffer = EGL_NO_SURFACE;
        generation = 0;
        serial = 0;
        if (x) {
            if (display != EGL_NO_DISPLAY)
                eglTerminate(display);
            XCloseDisplay(x);
            x = nullptr;
        }
        display = EGL_NO_DISPLAY;
    }
    // With the context current: what other threads let go of.
    void DeleteDoomed()
    {
        if (!hasDoomed.load())
            return;
        std::vector<GLuint> names;
        {
            std::lock_guard<std::mutex> r(g_registryLock);
            names.swap(doomed);
            hasDoomed = false;
        }
        if (!names.empty())
            glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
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

// Under the module lock, before any context of ours exists: asks the
// renderer's name through a context made for the question.
bool IsSoftwareRasteriser(EGLDisplay dpy, EGLConfig config)
{
    const EGLint attr[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const EGLint pbAttr[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    const EGLContext c = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attr);
    if (c == EGL_NO_CONTEXT)
        return false;
    const EGLSurface pb = eglCreatePbufferSurface(dpy, config, pbAttr);
    bool software = false;
    if (pb != EGL_NO_SURFACE && eglMakeCurrent(dpy, pb, pb, c) == EGL_TRUE) {
        const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        software = r && (std::strstr(r, "llvmpipe") || std::strstr(r, "softpipe"));
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (pb != EGL_NO_SURFACE)
        eglDestroySurface(dpy, pb);
    eglDestroyContext(dpy, c);
    return software;
}

void NoteRasteriserThreads();
void HideRasteriserThreads();

// Under the module lock.
bool InitDisplay()
{
    if (g_state != 0)
        return g_state == 1;
    g_state = -1;
    NoteRasteriserThreads();
    // Back-ends on several threads use this connection at once.
    XInitThreads();
    g_x = XOpenDisplay(nullptr);
    if (!g_x) {
        HideRasteriserThreads();
        return false;
    }
    EGLDisplay dpy = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, g_x, nullptr);
    const bool up = dpy != EGL_NO_DISPLAY && eglInitialize(dpy, nullptr, nullptr);
    HideRasteriserThreads();
    if (!up)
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
    g_software = IsSoftwareRasteriser(dpy, chosen);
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

// The software rasteriser's own setting of how many threads each of its
// displays draws with (0: in the thread that flushes), taken from the
// environment when the display is made.
const char kRasteriserThreads[] = "LP_NUM_THREADS";
bool g_threadsGiven = false;  // the process's own setting stands
const size_t kThreadsSettingSize = sizeof kRasteriserThreads + 8;
char* g_threadsSetting = nullptr;

// Under the module lock, for the display about to be made. The entry stays
// in the environment and is written in place, so the environment itself
// changes only once; between displays it goes by another name, so that no
// other user of the rasteriser and no child process takes it. Its buffer is
// the environment's from then on, on the heap, not in this library's image.
void SetRasteriserThreads(int threads)
{
    if (g_threadsGiven)
        return;
    const bool first = g_threadsSetting == nullptr;
    if (first)
        g_threadsSetting = static_cast<char*>(std::calloc(1, kThreadsSettingSize));
    if (!g_threadsSetting)
        return;
    std::snprintf(g_threadsSetting, kThreadsSettingSize, "%s=%d", kRasteriserThreads, threads);
    if (first && putenv(g_threadsSetting) != 0) {
        std::free(g_threadsSetting);
        g_threadsSetting = nullptr;
    }
}

// Under the module lock, once the display is made.
void HideRasteriserThreads()
{
    static const char kHidden[] = "GLZ_LP_THREADS";
    static_assert(sizeof kHidden == sizeof kRasteriserThreads, "renamed in place");
    if (!g_threadsGiven && g_threadsSetting)
        std::memcpy(g_threadsSetting, kHidden, sizeof kHidden - 1);
}

// Under the module lock, before the first display is made. That display
// never draws on the software rasteriser (each drawing thread has its own),
// so it starts no threads.
void NoteRasteriserThreads()
{
    g_threadsGiven = std::getenv(kRasteriserThreads) != nullptr;
    SetRasteriserThreads(0);
}

// Under the module lock, before a drawing thread's display is made: every
// display has its rasteriser, and each would otherwise start a thread per
// core. A scene is done only when all of them have finished it, so with many
// displays on a busy machine every picture waits for a thread that got no
// processor. The cores are shared out among the displays drawing now: the
// first gets them all, the later ones fewer, and a display that would get
// one draws in the thread that flushes.
void ShareOutRasteriserThreads()
{
    if (g_threadsGiven)
        return;
    cpu_set_t set;
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    size_t drawing;
    {
        std::lock_guard<std::mutex> r(g_registryLock);
        drawing = g_registry.size();
    }
    const int threads = cores / static_cast<int>(drawing + 1);
    SetRasteriserThreads(threads < 2 ? 0 : std::min(threads, 64));
}

// Under the module lock: an EGL display of this thread's own and a config of it.
bool OpenThreadDisplay(EGLConfig* config)
{
    ShareOutRasteriserThreads();
    t_context.x = XOpenDisplay(nullptr);
    if (!t_context.x) {
        HideRasteriserThreads();
        return false;
    }
    const EGLDisplay dpy = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, t_context.x, nullptr);
    const bool up = dpy != EGL_NO_DISPLAY && eglInitialize(dpy, nullptr, nullptr);
    HideRasteriserThreads();
    if (!up) {
        XCloseDisplay(t_context.x);
        t_context.x = nullptr;
        return false;
    }
    t_context.display = dpy;
    const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                           EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLint n = 0;
    return eglBindAPI(EGL_OPENGL_ES_API) && eglChooseConfig(dpy, want, config, 1, &n) && n == 1;
}

// Under the module lock: this thread's context of the device's generation.
bool EnsureThreadContext()
{
    if (t_context.context != EGL_NO_CONTEXT && t_context.generation == g_dev.generation)
        return true;
    t_context.Drop();
    EGLConfig config = g_dev.config;
    EGLContext share = g_dev.context;
    t_context.display = g_dev.display;
    if (g_software) {
        if (!OpenThreadDisplay(&config)) {
            t_context.Drop();
            return false;
        }
        share = EGL_NO_CONTEXT;
    }
    const EGLDisplay dpy = t_context.display;
    const EGLContext c = eglCreateContext(dpy, config, share, kContextAttr);
    const EGLint pbAttr[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    const EGLSurface pb = c != EGL_NO_CONTEXT ? eglCreatePbufferSurface(dpy, config, pbAttr) : EGL_NO_SURFACE;
    if (pb == EGL_NO_SURFACE) {
        if (c != EGL_NO_CONTEXT)
            eglDestroyContext(dpy, c);
        t_context.Drop();
        return false;
    }
    t_context.context = c;
    t_context.pbuffer = pb;
    t_context.generation = g_dev.generation;
    t_context.serial = ++g_nextSerial;
    if (g_nextSerial == 0)
        t_context.serial = ++g_nextSerial;  // 0 names nothing
    std::lock_guard<std::mutex> r(g_registryLock);
    g_registry.push_back(&t_context);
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
        // On the software rasteriser a window surface (of the device's
        // display) is never drawn on: the back-ends draw into textures.
        if (g_software && surface != EGL_NO_SURFACE)
            return false;
        context = t_context.context;
        s = surface == EGL_NO_SURFACE ? t_context.pbuffer : surface;
    }
    if (t_context.bound == s) {
        t_context.DeleteDoomed();
        return true;
    }
    if (eglMakeCurrent(t_context.display, s, s, context) == EGL_TRUE) {
        t_context.bound = s;
        t_context.DeleteDoomed();
        return true;
    }
    t_context.bound = EGL_NO_SURFACE;
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    NoteEglFailure();
    return false;
}

namespace {

// With this thread's context current: draws go into `texture` through the
// thread's own framebuffer object (framebuffer objects are not shared).
bool BindThreadFramebuffer(GLuint texture)
{
    if (!t_context.framebuffer) {
        glGenFramebuffers(1, &t_context.framebuffer);
        t_context.framebufferTexture = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, t_context.framebuffer);
    // Attached every time: a name deleted by another thread may have been
    // given to a new texture since.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (t_context.framebufferTexture != texture &&
        glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        t_context.framebufferTexture = 0;
        return false;
    }
    t_context.framebufferTexture = texture;
    return true;
}

} // namespace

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

GlesScope::GlesScope(EGLSurface surface, unsigned target)
{
    m_dev = GlesCurrentDevice();
    if (!m_dev)
        return;
    m_prev = t_context.context != EGL_NO_CONTEXT ? t_context.bound : EGL_NO_SURFACE;
    m_window = !target && surface != EGL_NO_SURFACE;
    m_ok = GlesMakeCurrent(target ? EGL_NO_SURFACE : surface);
    if (!m_ok)
        return;
    if (target)
        m_ok = BindThreadFramebuffer(target);
    else if (m_window)
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

GlesScope::~GlesScope()
{
    // The pbuffer stays current; a window surface is let go (its window may
    // be destroyed by its owner at any time), back to the pbuffer when that
    // was current before.
    if (!m_ok || !m_window || t_context.bound == EGL_NO_SURFACE)
        return;
    if (m_prev == t_context.pbuffer && m_prev != EGL_NO_SURFACE &&
        eglMakeCurrent(t_context.display, m_prev, m_prev, t_context.context) == EGL_TRUE) {
        t_context.bound = m_prev;
        return;
    }
    eglMakeCurrent(t_context.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    t_context.bound = EGL_NO_SURFACE;
}

bool GlesPresentThroughImage()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    return g_state == 1 && g_software;
}

unsigned GlesObjectTag()
{
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    if (!Usable())
        return 0;
    if (!g_software)
        return g_dev.generation;
    return EnsureThreadContext() ? t_context.serial : 0;
}

void GlesDeleteTextures(unsigned tag, int count, const unsigned* names)
{
    if (!tag || count <= 0)
        return;
    bool software;
    {
        std::lock_guard<std::mutex> m(GlazeModuleLock());
        software = g_software;
    }
    if (software && tag != t_context.serial) {
        // Another thread's: deleted by that thread when it next draws, or
        // gone with its context when it ends.
        std::lock_guard<std::mutex> r(g_registryLock);
        for (ThreadContext* t : g_registry)
            if (t->serial == tag) {
                t->doomed.insert(t->doomed.end(), names, names + count);
                t->hasDoomed = true;
                break;
            }
        return;
    }
    if (GlesObjectTag() != tag)
        return;  // gone with a lost context
    GlesScope scope(EGL_NO_SURFACE);
    if (!scope.ok())
        return;
    for (int i = 0; i < count; ++i)
        if (names[i] && names[i] == t_context.framebufferTexture)
            t_context.framebufferTexture = 0;
    glDeleteTextures(count, names);
}

bool GlesReadsBgra()
{
    static std::atomic<int> s_answer{0};  // 0 not asked, 1 yes, 2 no
    int a = s_answer.load();
    if (a == 0) {
        const char* e = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        if (!e)
            return false;
        a = std::strstr(e, "GL_EXT_read_format_bgra") && std::strstr(e, "GL_EXT_texture_format_BGRA8888") ? 1 : 2;
        s_answer.store(a);
    }
    return a == 1;
}

void GlesSyncX()
{
    if (g_x)
        XSync(g_x, False);
}
