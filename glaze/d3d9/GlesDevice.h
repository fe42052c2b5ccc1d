// The one EGL display and GLES 2 device that every accelerated back-end of the
// process shares. The device is a root context; each thread that draws gets a
// context of its own in the root's share group (textures are shared, programs
// are each context's own), so back-ends on different threads draw and swap
// side by side. On Mesa's software rasteriser each drawing thread has an EGL
// display and a context of its own instead, sharing nothing, since one
// display's rasteriser draws all its contexts' pictures one at a time. The
// module lock guards only the device's own state, never a drawing call.
#pragma once
#include <EGL/egl.h>
#include <cstdint>

struct GlesDevice {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;  // the root; none while a lost one awaits replacement
    int swapChains = 0;                   // window surfaces made for the device
    uint32_t visual = 0;                  // X visual of the config
    bool lost = false;                    // the context reported loss and is not yet replaced
    unsigned generation = 0;              // counts contexts made, so objects of an old one are known
};

// Results of GlesTestCooperativeLevel.
enum GlesLevel { kGlesOk = 0, kGlesLost = 1, kGlesNotReset = 2 };

// Every function here takes the module lock itself, for a short time.

// The EGL display, initialised on first call and kept for the process; null
// when EGL does not come up on the X display.
GlesDevice* GlesShared();
// The device, made on first need; null on failure.
GlesDevice* GlesDeviceCreate();
// Drops the device when no window surface is counted.
void GlesDeviceReleaseIfUnused();
// The shared device when it exists (lost or not), else null.
GlesDevice* GlesCurrentDevice();
// The generation of a usable device (not lost), else 0: objects made under
// another generation are gone.
unsigned GlesLiveGeneration();
// True when EGL initialises on the X display (the probe's system check).
bool GlesAvailable();

// A window surface made for the device (counted as a swap chain), or destroyed.
EGLSurface GlesCreateWindowSurface(uint32_t window);
void GlesDestroyWindowSurface(EGLSurface surface);
int GlesSwapChainCount();

// With a device: kGlesLost while the lost context still exists, kGlesNotReset
// once it was dropped and a new one may be made.
int GlesTestCooperativeLevel();
// EGL asks for a lost context to be destroyed; its objects die with it.
void GlesDropLostContext();
// Replaces a lost device by a new one (a new generation).
bool GlesDeviceReset();

// Whether the device takes frames of a D3D surface format (FourCC or code) as
// an offscreen surface: true for the RGB layouts that go into an RGBA texture
// as they are.
bool GlesSurfaceFormatSupported(uint32_t d3dFormat);
// True when one-byte luminance textures can be made.
bool GlesLuminanceSupported();

// Makes this thread's context current on `surface` (its own small pbuffer for
// EGL_NO_SURFACE), and swaps, noting a lost context.
bool GlesMakeCurrent(EGLSurface surface);
bool GlesSwapBuffers(EGLSurface surface, int interval);

// Test seams. A context marked lost fails every make-current and swap with
// EGL_CONTEXT_LOST until it is replaced, as a real loss does.
void GlesSimulateContextLoss();
// Overrides the surface-format answer (null restores the device's own).
typedef bool (*GlesSurfaceFormatCheck)(uint32_t d3dFormat);
void GlesSetSurfaceFormatCheck(GlesSurfaceFormatCheck check);

// True when the device is Mesa's software rasteriser, whose window swap sends
// each picture to the X server in plain requests; the back-ends then draw into
// a texture and put it through a shared-memory image of their own.
bool GlesPresentThroughImage();
// What names the objects a back-end makes now: the device's generation, or on
// the software rasteriser this thread's context; 0 without a usable device.
// An object made under another tag is not this thread's to draw with.
unsigned GlesObjectTag();
// Deletes textures made under `tag`: now when they are this thread's, else by
// their own thread when it next draws; nothing when they went with their context.
void GlesDeleteTextures(unsigned tag, int count, const unsigned* names);

// With a context current: true when textures can hold, and pixels be read
// as, blue, green, red, alpha.
bool GlesReadsBgra();

// Attribute locations of every program of the back-end.
constexpr unsigned kGlesPositionAttrib = 0;  // "aPosition"
constexpr unsigned kGlesTexCoordAttrib = 1;  // "aTexCoord"

// The texts of a program the back-end draws with, kept in the library for
// the life of the process (the record's address names the program).
struct GlesProgramText {
    const char* vertex;
    const char* fragment;
};

// With this thread's context current: this context's program of `text`,
// linked on first use with the attribute locations above and the samplers
// "Samp0" to "Samp2" on texture units 0 to 2; 0 when it does not build.
// Programs are never shared between contexts: each thread links its own and
// only that thread deletes them, when its context goes. The software
// rasteriser keeps per-context state of a program it has drawn with, which a
// delete from another thread's context frees while the drawing context
// still uses it.
unsigned GlesThreadProgram(const GlesProgramText& text);

// Makes this thread's context current on `surface` (its pbuffer for
// EGL_NO_SURFACE) for the scope's life; no lock is held meanwhile. With a
// `target` texture, draws go into that texture instead (through the thread's
// own framebuffer object, the context on its pbuffer). The pbuffer stays
// current after the scope: a make-current takes EGL's display lock, which
// every thread's make-current and swap wait for, across the flush of what the
// context drew, so threads that switched for every call would draw one at a time.
class GlesScope {
public:
    explicit GlesScope(EGLSurface surface = EGL_NO_SURFACE, unsigned target = 0);
    ~GlesScope();
    GlesScope(const GlesScope&) = delete;
    GlesScope& operator=(const GlesScope&) = delete;
    bool ok() const { return m_ok; }
    GlesDevice* device() const { return m_dev; }

private:
    GlesDevice* m_dev = nullptr;
    bool m_ok = false;
    bool m_window = false;  // current on a window surface
    EGLSurface m_prev = EGL_NO_SURFACE;
};

// Waits until the X server has taken what this thread's last present sent.
void GlesSyncX();
