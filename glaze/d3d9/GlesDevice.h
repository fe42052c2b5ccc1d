// The one EGL display and GLES 2 context that every accelerated back-end of the
// process shares. The context is made current only for the length of one
// scope, under the module lock, so any thread may use it in turn.
#pragma once
#include <EGL/egl.h>
#include <cstdint>

struct GlesDevice {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;  // none while a lost one awaits replacement
    EGLSurface pbuffer = EGL_NO_SURFACE;  // for work without a window surface
    int swapChains = 0;                   // engines holding a window surface
    uint32_t visual = 0;                  // X visual of the config
    bool lost = false;                    // the context reported loss and is not yet replaced
    unsigned generation = 0;              // counts contexts made, so objects of an old one are known
};

// Results of GlesTestCooperativeLevel.
enum GlesLevel { kGlesOk = 0, kGlesLost = 1, kGlesNotReset = 2 };

// The EGL display, initialised on first call and kept for the process; null
// when EGL does not come up on the X display. Call under GlazeModuleLock().
GlesDevice* GlesShared();
// The context, made on first need; null on failure. Under the module lock.
GlesDevice* GlesDeviceCreate();
// Drops the context when no window surface is counted. Under the module lock.
void GlesDeviceReleaseIfUnused();
// The shared device when it exists (lost or not), else null. Under the module lock.
GlesDevice* GlesCurrentDevice();
// True when EGL initialises on the X display (the probe's system check).
bool GlesAvailable();

// Under the module lock, with a device: kGlesLost while the lost context still
// exists, kGlesNotReset once it was dropped and a new one may be made.
int GlesTestCooperativeLevel();
// EGL asks for a lost context to be destroyed; its objects die with it.
void GlesDropLostContext();
// Replaces a lost context by a new one (a new generation). Under the module lock.
bool GlesDeviceReset();

// Whether the device takes frames of a D3D surface format (FourCC or code) as
// an offscreen surface: true for the RGB layouts that go into an RGBA texture
// as they are. Under the module lock.
bool GlesSurfaceFormatSupported(uint32_t d3dFormat);
// True when one-byte luminance textures can be made.
bool GlesLuminanceSupported();

// Make current and swap, noting a lost context. Under the module lock.
bool GlesMakeCurrent(EGLSurface surface);
bool GlesSwapBuffers(EGLSurface surface);

// Test seams. A context marked lost fails every make-current and swap with
// EGL_CONTEXT_LOST until it is replaced, as a real loss does.
void GlesSimulateContextLoss();
// Overrides the surface-format answer (null restores the device's own).
typedef bool (*GlesSurfaceFormatCheck)(uint32_t d3dFormat);
void GlesSetSurfaceFormatCheck(GlesSurfaceFormatCheck check);

// Makes the context current on `surface` (the pbuffer for EGL_NO_SURFACE)
// for the scope's life; the module lock is held throughout.
class GlesScope {
public:
    explicit GlesScope(EGLSurface surface = EGL_NO_SURFACE, bool takeLock = true);
    ~GlesScope();
    GlesScope(const GlesScope&) = delete;
    GlesScope& operator=(const GlesScope&) = delete;
    bool ok() const { return m_ok; }
    GlesDevice* device() const { return m_dev; }

private:
    GlesDevice* m_dev = nullptr;
    bool m_ok = false;
    bool m_locked = false;
};

// Waits until the X server has taken what the last present sent. Under the module lock.
void GlesSyncX();
