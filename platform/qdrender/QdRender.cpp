// QD_Render: one handle per fisheye picture source; each sub-port keeps its
// view parameters, the remap table of its view and a Glaze handle that shows
// the corrected picture in its window. One lock per handle serialises the
// render thread's frames and the caller's parameter changes.
#include "QdRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "FisheyeModel.h"
#include "Glaze.h"

namespace {
constexpr int kPorts = 32;
constexpr uint32_t kMagic = 0x51445452;  // "QDTR"

struct SubPort {
    bool used = false;
    ViewParams view{};
    uint8_t colour[4] = {255, 255, 0, 255};
    void* window = nullptr;
    GLZ_HANDLE glaze = nullptr;
    TR_DrawCallBack callback = nullptr;
    void* user = nullptr;
    int port = 0;
    // Remap table: source Y coordinates per view pixel, chroma per 2x2 block;
    // (-1, -1) marks a pixel the view leaves black.
    std::vector<float> lumaMap, chromaMap;
    uint64_t mapStamp = ~0ull;
    std::vector<uint8_t> picture;  // YV12 view
    uint64_t pictureStamp = ~0ull;
    int width = 0, height = 0;
};

struct Handle {
    uint32_t magic = kMagic;
    std::recursive_mutex lock;
    int engine = 0;
    bool ready = false;
    double left = 0, right = 1, top = 0, bottom = 1;
    std::vector<uint8_t> frame;
    int frameW = 0, frameH = 0;
    uint64_t geometry = 1;  // bumps on any change of circle, frame size or a view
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

void Rebuild(Handle& h, SubPort& s)
{
    double x0, y0, bw, bh;
    Circle(h, &x0, &y0, &bw, &bh);
    int w, ht;
    ViewSize(s.view.mode, static_cast<int>(std::min(bw, bh)), &w, &ht);
    s.width = w;
    s.height = ht;
    s.lumaMap.assign(static_cast<size_t>(w) * ht * 2, -1.0f);
    s.chromaMap.assign(static_cast<size_t>(w / 2) * (ht / 2) * 2, -1.0f);
    auto fill = [&](float* out, int cols, int rows, double scale) {
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                Vec3 ray;
                const double u = (i + 0.5) / cols, v = (j + 0.5) / rows;
                if (!ViewRay(s.view, u, v, &ray) || ray.z < -1e-9)
                    continue;
                double fx, fy;
                RayToFisheye(ray, &fx, &fy);
                float* o = out + (static_cast<size_t>(j) * cols + i) * 2;
                o[0] = static_cast<float>((x0 + fx * bw) * scale - 0.5);
                o[1] = static_cast<float>((y0 + fy * bh) * scale - 0.5);
            }
    };
    fill(s.lumaMap.data(), w, ht, 1.0);
    fill(s.chromaMap.data(), w / 2, ht / 2, 0.5);
    s.mapStamp = h.geometry;
}

uint8_t Sample(const uint8_t* plane, int pw, int ph, float x, float y, uint8_t outside)
{
    if (x < -0.5f || y < -0.5f || x > pw - 0.5f || y > ph - 0.5f)
        return outside;
    x = std::min(std::max(x, 0.0f), static_cast<float>(pw - 1));
    y = std::min(std::max(y, 0.0f), static_cast<float>(ph - 1));
    const int ix = std::min(static_cast<int>(x), pw - 2 < 0 ? 0 : pw - 2);
    const int iy = std::min(static_cast<int>(y), ph - 2 < 0 ? 0 : ph - 2);
    const float fx = x - ix, fy = y - iy;
    const int ix1 = std::min(ix + 1, pw - 1), iy1 = std::min(iy + 1, ph - 1);
    const uint8_t* r0 = plane + static_cast<size_t>(iy) * pw;
    const uint8_t* r1 = plane + static_cast<size_t>(iy1) * pw;
    const float top = r0[ix] + (r0[ix1] - r0[ix]) * fx;
    const float bot = r1[ix] + (r1[ix1] - r1[ix]) * fx;
    return static_cast<uint8_t>(std::lround(top + (bot - top) * fy));
}

void Remap(Handle& h, SubPort& s)
{
    const int W = h.frameW, Hh = h.frameH, w = s.width, ht = s.height;
    s.picture.resize(static_cast<size_t>(w) * ht * 3 / 2);
    const uint8_t* sy = h.frame.data();
    const uint8_t* sv = sy + static_cast<size_t>(W) * Hh;
    const uint8_t* su = sv + static_cast<size_t>(W / 2) * (Hh / 2);
    uint8_t* dy = s.picture.data();
    uint8_t* dv = dy + static_cast<size_t>(w) * ht;
    uint8_t* du = dv + static_cast<size_t>(w / 2) * (ht / 2);
    for (size_t k = 0; k < static_cast<size_t>(w) * ht; ++k) {
        const float* m = &s.lumaMap[k * 2];
        dy[k] = Sample(sy, W, Hh, m[0], m[1], 0);
    }
    for (size_t k = 0; k < static_cast<size_t>(w / 2) * (ht / 2); ++k) {
        const float* m = &s.chromaMap[k * 2];
        dv[k] = Sample(sv, W / 2, Hh / 2, m[0], m[1], 128);
        du[k] = Sample(su, W / 2, Hh / 2, m[0], m[1], 128);
    }
}

void PutDot(SubPort& s, int x, int y, int radius, uint8_t Y, uint8_t U, uint8_t V)
{
    const int w = s.width, ht = s.height;
    uint8_t* py = s.picture.data();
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

// The outline of PTZ view `p` as it lands in view `s`.
void DrawOutline(SubPort& s, const SubPort& p, int radius)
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
        const double t = static_cast<double>(k % kPerEdge) / kPerEdge;
        const double bu = edge == 0 ? t : edge == 1 ? 1 : edge == 2 ? 1 - t : 0;
        const double bv = edge == 0 ? 0 : edge == 1 ? t : edge == 2 ? 1 : 1 - t;
        Vec3 ray;
        double u, v;
        if (!ViewRay(p.view, bu, bv, &ray) || !RayToView(s.view, ray, &u, &v)) {
            have = false;
            continue;
        }
        if (have && std::fabs(u - lu) < 0.5) {
            const double x0 = lu * s.width, y0 = lv * s.height, x1 = u * s.width, y1 = v * s.height;
            const int steps = std::max(1, static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))));
            for (int i = 0; i <= steps; ++i) {
                const double a = static_cast<double>(i) / steps;
                PutDot(s, static_cast<int>(x0 + (x1 - x0) * a), static_cast<int>(y0 + (y1 - y0) * a), radius, Y, U, V);
            }
        }
        have = true;
        lu = u;
        lv = v;
    }
}

// Brings the sub-port's picture up to the last frame and parameters.
bool Render(Handle& h, SubPort& s)
{
    if (h.frame.empty())
        return false;
    const uint64_t stamp = h.geometry * 1000003ull + h.frames;
    if (s.pictureStamp == stamp && !s.picture.empty())
        return true;
    if (s.mapStamp != h.geometry)
        Rebuild(h, s);
    Remap(h, s);
    if (!IsPtzMode(s.view.mode) && h.outlineMode != 0)
        for (int i = 1; i < kPorts; ++i) {
            const SubPort& p = h.ports[i];
            if (!p.used || !IsPtzMode(p.view.mode))
                continue;
            if (h.outlineMode == 1 && i != h.current)
                continue;
            DrawOutline(s, p, h.outlineMode == 2 && i == h.current ? 2 : 1);
        }
    s.pictureStamp = stamp;
    return true;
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

void Changed(Handle& h) { ++h.geometry; }
} // namespace

TR_API void* TR_CreateHandle() { return new (std::nothrow) Handle; }

TR_API int TR_Init(void* handle, int format, int mode)
{
    Handle* h = H(handle);
    if (!h || format != 1)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    h->engine = mode == 3 ? GLZ_ENGINE_SOFT : 0;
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
        Changed(*h);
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
    Changed(*h);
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
    Changed(*h);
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
    if (!Render(*h, *s))
        return 0;
    if (!s->glaze) {
        s->glaze = GLZ_CreateHandle();
        if (!s->glaze)
            return 0;
        GLZ_Init(s->glaze, GLZ_FORMAT_YV12, h->engine, 1);
        GLZ_AddSubPort(s->glaze, 0, 0);
        GLZ_SetCallBack(s->glaze, 0, s->callback ? 1 : 0, s->callback ? Trampoline : nullptr, s);
    }
    GLZ_UpdateFrameData(s->glaze, s->picture.data(), s->width, s->height, 0);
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
template <typename F>
int WithPort(void* handle, int port, bool ptzOnly, F f)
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
    Changed(*h);
    return 1;
}

bool InCircle(float x, float y)
{
    return Finite(x) && Finite(y) && x >= 0 && x <= 1 && y >= 0 && y <= 1;
}
} // namespace

TR_API int TR_FEC_UpDatePTZPosition(void* handle, int port, float x, float y)
{
    return WithPort(handle, port, true, [&](SubPort& s) {
        if (!InCircle(x, y))
            return false;
        s.view.ptzX = x;
        s.view.ptzY = y;
        return true;
    });
}

TR_API int TR_FEC_UpDateRangeParam(void* handle, int port, float zoom)
{
    return WithPort(handle, port, true, [&](SubPort& s) {
        if (!Finite(zoom) || zoom < 0 || zoom > 1)
            return false;
        s.view.zoom = zoom;
        return true;
    });
}

TR_API int TR_FEC_UpDatePTZandRangeParam(void* handle, int port, float x, float y, float zoom)
{
    return WithPort(handle, port, true, [&](SubPort& s) {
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
    return WithPort(handle, port, false, [&](SubPort& s) {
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
    Changed(*h);
    return 1;
}

TR_API int TR_FEC_SetOutlineMode(void* handle, int mode)
{
    Handle* h = H(handle);
    if (!h || mode < 0 || mode > 2)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    h->outlineMode = mode;
    Changed(*h);
    return 1;
}

TR_API int TR_FEC_SetOutlineColour(void* handle, int port, const uint8_t* rgba)
{
    if (!rgba)
        return 0;
    return WithPort(handle, port, false, [&](SubPort& s) {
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
    Changed(*h);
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
    if (!s || !Render(*h, *s))
        return 0;
    *width = s->width;
    *height = s->height;
    *length = static_cast<uint32_t>(s->picture.size());
    if (!buffer || capacity < s->picture.size())
        return buffer ? 0 : 1;
    std::memcpy(buffer, s->picture.data(), s->picture.size());
    return 1;
}
