// QD_Render: one handle per fisheye picture source; each sub-port keeps its
// view parameters, the remap table of its view and a Glaze handle that shows
// the corrected picture in its window. One lock per handle serialises the
// render thread's frames and the caller's parameter changes.
#include "QdRender.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "FisheyeModel.h"
#include "RemapKernel.h"
#include "WindowProbe.h"
#include "Glaze.h"

namespace {
constexpr int kPorts = 32;
constexpr uint32_t kMagic = 0x51445452;  // "QDTR"
// An unchanged view is sent to its window again after this long, which
// repairs a window that was covered; sooner would only repeat the picture.
constexpr std::chrono::milliseconds kReshowAfter{100};

// A corrected picture of a view at one size, with its remap tables, built
// only when the circle, the frame size, the view or the size changes: luma
// per pixel, chroma per 2x2 block (U and V alike).
struct Target {
    std::vector<Tap> luma, chroma;
    uint64_t mapGeometry = 0, mapView = 0;
    std::vector<uint8_t> picture;  // YV12
    uint64_t picGeometry = 0, picParams = 0, picFrames = 0;
    int width = 0, height = 0;
};

struct SubPort {
    bool used = false;
    ViewParams view{};
    uint8_t colour[4] = {255, 255, 0, 255};
    void* window = nullptr;
    GLZ_HANDLE glaze = nullptr;
    TR_DrawCallBack callback = nullptr;
    void* user = nullptr;
    int port = 0;
    uint64_t viewStamp = 1;  // bumps on each change of this view's parameters
    // The view at its own size (captures) and at its window's size (shown).
    Target full, shown;
    // What the window last got and when: an unchanged picture is sent again
    // only now and then, for a window that was covered and shown again.
    uint64_t shownFrames = 0, shownParams = 0, shownGeometry = 0;
    std::chrono::steady_clock::time_point shownAt{};
};

struct Handle {
    uint32_t magic = kMagic;
    std::recursive_mutex lock;
    int engine = 0;
    bool ready = false;
    double left = 0, right = 1, top = 0, bottom = 1;
    std::vector<uint8_t> frame;
    int frameW = 0, frameH = 0;
    uint64_t geometry = 1;  // bumps on any change of circle or frame size
    uint64_t params = 1;    // bumps on any view, outline or current-port change
    uint64_t frames = 1;    // bumps on each frame
    int outlineMode = 0;
    int current = 0;
    SubPort ports[kPorts];
};

Handle* H(void* h)
{
    Handle* p = static_cast<Handle*>(h);
    return p && p->magic == kMagic ? p : nullptr;
}

SubPort* Port(Handle* h, int port)
{
    if (!h || port < 1 || port >= kPorts || !h->ports[port].used)
        return nullptr;
    return &h->ports[port];
}

bool Finite(float v) { return std::isfinite(v); }

// The circle in source pixels.
void Circle(const Handle& h, double* x0, double* y0, double* bw, double* bh)
{
    *x0 = h.left * h.frameW;
    *y0 = h.top * h.frameH;
    *bw = (h.right - h.left) * h.frameW;
    *bh = (h.bottom - h.top) * h.frameH;
}

Tap MakeTap(double x, double y, int pw, int ph)
{
    Tap t{-1, 0, 0};
    if (pw < 2 || ph < 2 || x < -0.5 || y < -0.5 || x > pw - 0.5 || y > ph - 0.5)
        return t;
    x = std::min(std::max(x, 0.0), static_cast<double>(pw - 1));
    y = std::min(std::max(y, 0.0), static_cast<double>(ph - 1));
    const int ix = std::min(static_cast<int>(x), pw - 2), iy = std::min(static_cast<int>(y), ph - 2);
    t.at = iy * pw + ix;
    t.fx = static_cast<uint8_t>(std::min(255L, std::lround((x - ix) * 256)));
    t.fy = static_cast<uint8_t>(std::min(255L, std::lround((y - iy) * 256)));
    return t;
}

// The size of a view's own picture for the circle.
void FullSize(const Handle& h, const SubPort& s, int* w, int* ht)
{
    double x0, y0, bw, bh;
    Circle(h, &x0, &y0, &bw, &bh);
    ViewSize(s.view.mode, static_cast<int>(std::min(bw, bh)), w, ht);
}

void Rebuild(Handle& h, const SubPort& s, Target& t, int w, int ht)
{
    double x0, y0, bw, bh;
    Circle(h, &x0, &y0, &bw, &bh);
    t.width = w;
    t.height = ht;
    t.luma.assign(static_cast<size_t>(w) * ht, Tap{-1, 0, 0});
    t.chroma.assign(static_cast<size_t>(w / 2) * (ht / 2), Tap{-1, 0, 0});
    auto fill = [&](Tap* out, int cols, int rows, double scale, int pw, int ph) {
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                Vec3 ray;
                const double u = (i + 0.5) / cols, v = (j + 0.5) / rows;
                if (!ViewRay(s.view, u, v, &ray) || ray.z < -1e-9)
                    continue;
                double fx, fy;
                RayToFisheye(ray, &fx, &fy);
                out[static_cast<size_t>(j) * cols + i] =
                    MakeTap((x0 + fx * bw) * scale - 0.5, (y0 + fy * bh) * scale - 0.5, pw, ph);
            }
    };
    fill(t.luma.data(), w, ht, 1.0, h.frameW, h.frameH);
    fill(t.chroma.data(), w / 2, ht / 2, 0.5, h.frameW / 2, h.frameH / 2);
    t.mapGeometry = h.geometry;
    t.mapView = s.viewStamp;
}

void Remap(Handle& h, Target& t)
{
    const int W = h.frameW, Hh = h.frameH, w = t.width, ht = t.height;
    t.picture.resize(static_cast<size_t>(w) * ht * 3 / 2);
    const uint8_t* sy = h.frame.data();
    const uint8_t* sv = sy + static_cast<size_t>(W) * Hh;
    const uint8_t* su = sv + static_cast<size_t>(W / 2) * (Hh / 2);
    uint8_t* dy = t.picture.data();
    uint8_t* dv = dy + static_cast<size_t>(w) * ht;
    uint8_t* du = dv + static_cast<size_t>(w / 2) * (ht / 2);
    RemapPlane(sy, W, t.luma.data(), t.luma.size(), 0, dy);
    RemapPlanes(sv, su, W / 2, t.chroma.data(), t.chroma.size(), 128, dv, du);
}

void PutDot(Target& t, int x, int y, int radius, uint8_t Y, uint8_t U, uint8_t V)
{
    const int w = t.width, ht = t.height;
    uint8_t* py = t.picture.data();
    uint8_t* pv = py + static_cast<size_t>(w) * ht;
    uint8_t* pu = pv + static_cast<size_t>(w / 2) * (ht / 2);
    for (int j = y - radius; j <= y + radius; ++j)
        for (int i = x - radius; i <= x + radius; ++i) {
            if (i < 0 || j < 0 || i >= w || j >= ht)
                continue;
            py[static_cast<size_t>(j) * w + i] = Y;
            pv[static_cast<size_t>(j / 2) * (w / 2) + i / 2] = V;
            pu[static_cast<size_t>(j / 2) * (w / 2) + i / 2] = U;
        }
}

// The outline of PTZ view `p` as it lands in the picture `t` of view `s`.
void DrawOutline(Target& t, const SubPort& s, const SubPort& p, int radius)
{
    const double R = p.colour[0], G = p.colour[1], B = p.colour[2];
    const auto clip = [](double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::lround(v) * 1.0))); };
    const uint8_t Y = clip(16 + 0.257 * R + 0.504 * G + 0.098 * B);
    const uint8_t U = clip(128 - 0.148 * R - 0.291 * G + 0.439 * B);
    const uint8_t V = clip(128 + 0.439 * R - 0.368 * G - 0.071 * B);
    constexpr int kPerEdge = 48;
    bool have = false;
    double lu = 0, lv = 0;
    for (int k = 0; k <= kPerEdge * 4; ++k) {
        const int edge = (k / kPerEdge) % 4;
        const double f = static_cast<double>(k % kPerEdge) / kPerEdge;
        const double bu = edge == 0 ? f : edge == 1 ? 1 : edge == 2 ? 1 - f : 0;
        const double bv = edge == 0 ? 0 : edge == 1 ? f : edge == 2 ? 1 : 1 - f;
        Vec3 ray;
        double u, v;
        if (!ViewRay(p.view, bu, bv, &ray) || !RayToView(s.view, ray, &u, &v)) {
            have = false;
            continue;
        }
        if (have && std::fabs(u - lu) < 0.5) {
            const double x0 = lu * t.width, y0 = lv * t.height, x1 = u * t.width, y1 = v * t.height;
            const int steps = std::max(1, static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))));
            for (int i = 0; i <= steps; ++i) {
                const double a = static_cast<double>(i) / steps;
                PutDot(t, static_cast<int>(x0 + (x1 - x0) * a), static_cast<int>(y0 + (y1 - y0) * a), radius, Y, U, V);
            }
        }
        have = true;
        lu = u;
        lv = v;
    }
}

// Brings a picture of the sub-port's view up to the last frame and
// parameters at the size asked. The table is rebuilt only when the circle,
// the frame size, this view or the size changed; other views' changes only
// move the outlines drawn over it.
bool Render(Handle& h, SubPort& s, Target& t, int w, int ht)
{
    if (h.frame.empty())
        return false;
    const bool sized = t.width == w && t.height == ht;
    if (sized && t.picGeometry == h.geometry && t.picParams == h.params && t.picFrames == h.frames &&
        !t.picture.empty())
        return true;
    if (!sized || t.mapGeometry != h.geometry || t.mapView != s.viewStamp)
        Rebuild(h, s, t, w, ht);
    Remap(h, t);
    if (!IsPtzMode(s.view.mode) && h.outlineMode != 0)
        for (int i = 1; i < kPorts; ++i) {
            const SubPort& p = h.ports[i];
            if (!p.used || !IsPtzMode(p.view.mode))
                continue;
            if (h.outlineMode == 1 && i != h.current)
                continue;
            DrawOutline(t, s, p, h.outlineMode == 2 && i == h.current ? 2 : 1);
        }
    t.picGeometry = h.geometry;
    t.picParams = h.params;
    t.picFrames = h.frames;
    return true;
}

bool RenderFull(Handle& h, SubPort& s)
{
    int w, ht;
    FullSize(h, s, &w, &ht);
    return Render(h, s, s.full, w, ht);
}

int Trampoline(void* user, int, int, void* dc, int, int)
{
    SubPort* s = static_cast<SubPort*>(user);
    if (s && s->callback)
        s->callback(s->user, s->port, 0, dc, 0, 0);
    return 1;
}

void DropGlaze(SubPort& s)
{
    if (s.glaze) {
        GLZ_DelSubPort(s.glaze, 0);
        GLZ_DestroyHandle(s.glaze);
        s.glaze = nullptr;
    }
}

// The circle or the frame size: every table goes.
void GeometryChanged(Handle& h) { ++h.geometry; }
// One view's own parameters: its table goes, the others' outlines move.
void ViewChanged(Handle& h, SubPort& s)
{
    ++s.viewStamp;
    ++h.params;
}
// Outline mode, current port, colours, ports added or taken away.
void ParamsChanged(Handle& h) { ++h.params; }
} // namespace

TR_API void* TR_CreateHandle() { return new (std::nothrow) Handle; }

TR_API int TR_Init(void* handle, int format, int mode)
{
    Handle* h = H(handle);
    if (!h || format != 1)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    // Every view is made at its window's size and so shown as it is: the
    // software back-end does that with one conversion, whatever the mode.
    (void)mode;
    h->engine = GLZ_ENGINE_SOFT;
    h->ready = true;
    return 1;
}

TR_API int TR_UpdateFrameData(void* handle, const uint8_t* yv12, int width, int height)
{
    Handle* h = H(handle);
    if (!h || !yv12 || width < 2 || height < 2 || (width | height) & 1)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    const size_t n = static_cast<size_t>(width) * height * 3 / 2;
    h->frame.assign(yv12, yv12 + n);
    if (width != h->frameW || height != h->frameH) {
        h->frameW = width;
        h->frameH = height;
        GeometryChanged(*h);
    }
    ++h->frames;
    return 1;
}

TR_API int TR_AddSubPort(void* handle, int port, int mode)
{
    Handle* h = H(handle);
    if (!h || port < 1 || port >= kPorts || mode < TR_MODE_PTZ_CEILING || mode > TR_MODE_FISHEYE)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    SubPort& s = h->ports[port];
    if (s.used)
        return 0;
    s = SubPort{};
    s.used = true;
    s.port = port;
    s.view = ViewParams{mode, 0.5, 0.5, 0.005, 0.0};
    ParamsChanged(*h);
    return 1;
}

TR_API int TR_DelSubPort(void* handle, int port)
{
    Handle* h = H(handle);
    if (!h)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    SubPort* s = Port(h, port);
    if (!s)
        return 0;
    DropGlaze(*s);
    *s = SubPort{};
    if (h->current == port)
        h->current = 0;
    ParamsChanged(*h);
    return 1;
}

TR_API int TR_Display(void* handle, int port, void* window, int, int)
{
    Handle* h = H(handle);
    if (!h)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    SubPort* s = Port(h, port);
    if (!s || !window || !h->ready)
        return 0;
    if (s->window != window) {
        DropGlaze(*s);
        s->window = window;
    }
    const auto now = std::chrono::steady_clock::now();
    if (h->frame.empty())
        return 0;
    const bool same = s->glaze && s->shownFrames == h->frames && s->shownParams == h->params &&
                      s->shownGeometry == h->geometry;
    if (same && now - s->shownAt < kReshowAfter)
        return 1;
    // A window nobody sees gets nothing; one smaller than the view gets the
    // view made at its size, not made big and shrunk.
    int ww = 0, wh = 0;
    const Shown shown = ShownSize(window, &ww, &wh);
    if (shown == Shown::Hidden)
        return 0;
    int w, ht;
    FullSize(*h, *s, &w, &ht);
    if (shown == Shown::Viewable) {
        w = std::max(2, std::min(w, ww) & ~1);
        ht = std::max(2, std::min(ht, wh) & ~1);
    }
    if (!Render(*h, *s, s->shown, w, ht))
        return 0;
    if (!s->glaze) {
        s->glaze = GLZ_CreateHandle();
        if (!s->glaze)
            return 0;
        GLZ_Init(s->glaze, GLZ_FORMAT_YV12, h->engine, 1);
        GLZ_AddSubPort(s->glaze, 0, 0);
        GLZ_SetCallBack(s->glaze, 0, s->callback ? 1 : 0, s->callback ? Trampoline : nullptr, s);
    }
    // Glaze shows only what it was given since its last present, so the
    // picture goes with every present, the same one again included.
    GLZ_UpdateFrameData(s->glaze, s->shown.picture.data(), s->shown.width, s->shown.height, 0);
    s->shownFrames = h->frames;
    s->shownParams = h->params;
    s->shownGeometry = h->geometry;
    s->shownAt = now;
    return GLZ_Display(s->glaze, 0, window);
}

TR_API int TR_SetDisplayRect(void* handle, int port, const int32_t* rect, int)
{
    Handle* h = H(handle);
    if (!h)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    SubPort* s = Port(h, port);
    if (!s)
        return 0;
    // An empty rectangle takes the view off its window.
    if (rect && rect[0] == 0 && rect[1] == 0 && rect[2] == 0) {
        DropGlaze(*s);
        s->window = nullptr;
    }
    return 1;
}

TR_API int TR_SetCallBack(void* handle, int port, int, TR_DrawCallBack callback, void* user)
{
    Handle* h = H(handle);
    if (!h)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    SubPort* s = Port(h, port);
    if (!s)
        return 0;
    s->callback = callback;
    s->user = user;
    s->shownAt = {};  // the next display draws through the new callback
    if (s->glaze)
        GLZ_SetCallBack(s->glaze, 0, callback ? 1 : 0, callback ? Trampoline : nullptr, s);
    return 1;
}

TR_API int TR_DestroyHandle(void* handle)
{
    Handle* h = H(handle);
    if (!h)
        return 0;
    {
        std::lock_guard<std::recursive_mutex> g(h->lock);
        for (SubPort& s : h->ports)
            DropGlaze(s);
        h->magic = 0;
    }
    delete h;
    return 1;
}

TR_API int TR_Reset(void*) { return 1; }
TR_API int TR_DrawPixels(void*) { return 1; }
TR_API int TR_DrawLine(void*) { return 1; }
TR_API int TR_DrawRect(void*) { return 1; }

namespace {
// A change to one port; `ownView` when it changes what the view shows, not
// only how its outline is drawn on the others.
template <typename F>
int WithPort(void* handle, int port, bool ptzOnly, bool ownView, F f)
{
    Handle* h = H(handle);
    if (!h)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    SubPort* s = Port(h, port);
    if (!s || (ptzOnly && !IsPtzMode(s->view.mode)))
        return 0;
    if (!f(*s))
        return 0;
    if (ownView)
        ViewChanged(*h, *s);
    else
        ParamsChanged(*h);
    return 1;
}

bool InCircle(float x, float y)
{
    return Finite(x) && Finite(y) && x >= 0 && x <= 1 && y >= 0 && y <= 1;
}
} // namespace

TR_API int TR_FEC_UpDatePTZPosition(void* handle, int port, float x, float y)
{
    return WithPort(handle, port, true, true, [&](SubPort& s) {
        if (!InCircle(x, y))
            return false;
        s.view.ptzX = x;
        s.view.ptzY = y;
        return true;
    });
}

TR_API int TR_FEC_UpDateRangeParam(void* handle, int port, float zoom)
{
    return WithPort(handle, port, true, true, [&](SubPort& s) {
        if (!Finite(zoom) || zoom < 0 || zoom > 1)
            return false;
        s.view.zoom = zoom;
        return true;
    });
}

TR_API int TR_FEC_UpDatePTZandRangeParam(void* handle, int port, float x, float y, float zoom)
{
    return WithPort(handle, port, true, true, [&](SubPort& s) {
        if (!InCircle(x, y) || !Finite(zoom) || zoom < 0 || zoom > 1)
            return false;
        s.view.ptzX = x;
        s.view.ptzY = y;
        s.view.zoom = zoom;
        return true;
    });
}

TR_API int TR_FEC_UpDateWideScanAngle(void* handle, int port, float angle)
{
    return WithPort(handle, port, false, true, [&](SubPort& s) {
        const int m = s.view.mode;
        if (!Finite(angle) || IsPtzMode(m) || m == TR_MODE_FISHEYE || m == TR_MODE_PANORAMA_WALL)
            return false;
        s.view.wideScan = angle;
        return true;
    });
}

TR_API int TR_FEC_UpDateCircyeParam(void* handle, float left, float right, float top, float bottom)
{
    Handle* h = H(handle);
    if (!h)
        return 0;
    for (float v : {left, right, top, bottom})
        if (!Finite(v) || v < 0 || v > 1)
            return 0;
    if (!(left < right) || !(top < bottom))
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    h->left = left;
    h->right = right;
    h->top = top;
    h->bottom = bottom;
    GeometryChanged(*h);
    return 1;
}

TR_API int TR_FEC_SetOutlineMode(void* handle, int mode)
{
    Handle* h = H(handle);
    if (!h || mode < 0 || mode > 2)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    h->outlineMode = mode;
    ParamsChanged(*h);
    return 1;
}

TR_API int TR_FEC_SetOutlineColour(void* handle, int port, const uint8_t* rgba)
{
    if (!rgba)
        return 0;
    return WithPort(handle, port, false, false, [&](SubPort& s) {
        std::memcpy(s.colour, rgba, 4);
        return true;
    });
}

TR_API int TR_FEC_SetCurrentPTZPort(void* handle, int port)
{
    Handle* h = H(handle);
    if (!h)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    SubPort* s = Port(h, port);
    if (!s || !IsPtzMode(s->view.mode))
        return 0;
    h->current = port;
    ParamsChanged(*h);
    return 1;
}

TR_API int TR_FEC_GetPTZPortAtPoint(void* handle, int viewPort, float x, float y, int* ptzPort)
{
    Handle* h = H(handle);
    if (!h || !ptzPort || !Finite(x) || !Finite(y))
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    SubPort* view = Port(h, viewPort);
    Vec3 ray;
    if (!view || !ViewRay(view->view, x, y, &ray))
        return 0;
    int order[kPorts], n = 0;
    if (h->current)
        order[n++] = h->current;
    for (int i = 1; i < kPorts; ++i)
        if (i != h->current)
            order[n++] = i;
    for (int k = 0; k < n; ++k) {
        const SubPort& p = h->ports[order[k]];
        double u, v;
        if (p.used && order[k] != viewPort && IsPtzMode(p.view.mode) && RayToView(p.view, ray, &u, &v)) {
            *ptzPort = order[k];
            return 1;
        }
    }
    return 0;
}

TR_API int TR_FEC_ViewToFisheye(void* handle, int viewPort, float x, float y, float* fx, float* fy)
{
    Handle* h = H(handle);
    if (!h || !fx || !fy || !Finite(x) || !Finite(y))
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    SubPort* view = Port(h, viewPort);
    Vec3 ray;
    if (!view || !ViewRay(view->view, x, y, &ray))
        return 0;
    double a, b;
    RayToFisheye(ray, &a, &b);
    *fx = static_cast<float>(a);
    *fy = static_cast<float>(b);
    return 1;
}

TR_API int TR_FEC_GetViewPicture(void* handle, int port, uint8_t* buffer, uint32_t capacity, uint32_t* length,
                                 int* width, int* height)
{
    Handle* h = H(handle);
    if (!h || !length || !width || !height)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    SubPort* s = Port(h, port);
    if (!s || !RenderFull(*h, *s))
        return 0;
    const Target& t = s->full;
    *width = t.width;
    *height = t.height;
    *length = static_cast<uint32_t>(t.picture.size());
    if (!buffer || capacity < t.picture.size())
        return buffer ? 0 : 1;
    std::memcpy(buffer, t.picture.data(), t.picture.size());
    return 1;
}
