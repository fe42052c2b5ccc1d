// The one EGL display and GLES 2 context that every accelerated back-end of the
// process shares. The context is made current only for the length of one
// scope, under the module lock, so any thread may use it in turn.
#pragma once
#include <EGL/egl.h>
#include <cstdint>

struct GlesDevice {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface pbuffer = EGL_NO_SURFACE;  // for work without a window surface
    int swapChains = 0;                   // engines holding a window surface
    uint32_t visual = 0;                  // X visual of the config
    bool lost = false;
    unsigned generation = 0;              // counts contexts made, so objects of an old one are known
};

// The EGL display, initialised on first call and kept for the process; null
// when EGL does not come up on the X display. Call under GlazeModuleLock().
GlesDevice* GlesShared();
// The context, made on first need; null on failure. Under the module lock.
GlesDevice* GlesDeviceCreate();
// Drops the context when no window surface is counted. Under the module lock.
void GlesDeviceReleaseIfUnused();
// The shared device when it exists, else null. Under the module lock.
GlesDevice* GlesCurrentDevice();
// True when EGL initialises on the X display (the probe's system check).
bool GlesAvailable();

// Makes the context current on `surface` (the pbuffer for EGL_NO_SURFACE)
// for the scope's life; the module lock is held throughout.
class GlesScope {
public:
    explicit GlesScope(EGLSurface surface = EGL_NO_SURFACE, bool takeLock = true);
    ~GlesScope();
    bool ok() const { return m_ok; }
    GlesDevice* device() const { return m_dev; }

private:
    GlesDevice* m_dev = nullptr;
    bool m_ok = false;
    bool m_locked = false;
};

// Waits until the X server has taken what the last present sent. Under the module lock.
void GlesSyncX();
