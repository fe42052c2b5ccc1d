/*
 * Keeps the newest frame and turns it into a window's picture on each present. UpdateFrame only
 * copies the frame; Present has Compose check the window and stretch the frame into the image of
 * m_target, then runs the draw callback, blends in what it drew and sends the image. DrawLines and
 * DrawFont paint on m_dc, which they reach only on the thread that is inside the callback. SetUp
 * must come before Compose: Init or UpdateFrame runs it, and again after Release.
 */
#include "ddraw/DDrawEngine.h"

#include "ddraw/SurfaceDraw.h"
#include "ddraw/XConnection.h"
#include "imagehelp/ImageHelpers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

std::atomic<int> g_liveEngines{0};

// The font the overlays ask for; fontconfig finds the nearest CJK face.
const char kFontFamily[] = "\xE5\xAE\x8B\xE4\xBD\x93";  // 宋体

constexpr int kMinClient = 10;
constexpr int kMinSource = 16;

uint32_t Opaque(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

} // namespace

IRenderEngine* CreateSoftRenderEngine() { return new (std::nothrow) CDDrawEngine; }

int CDDrawEngine::LiveEngines() { return g_liveEngines.load(); }

CDDrawEngine::CDDrawEngine() { ++g_liveEngines; }

CDDrawEngine::~CDDrawEngine()
{
    --g_liveEngines;
    Release();
}

// Under the engine's lock; takes the module lock for the monitor table.
bool CDDrawEngine::SetUp()
{
    if (m_bSetUp)
        return true;
    // The engine's lock is already held here, and Release takes the two in the same order; the
    // opposite order elsewhere could deadlock.
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    CMonitorManager* mm = CMonitorManager::GetInstance();
    XConnection* x = XConnection::Get();
    if (!mm || !x)
        return false;
    const int depth = x->RootDepth();
    // A green mask of 0x7E0 is six bits wide, so 5-6-5; other 16-bit screens count as 5-5-5, which
    // UpdateFrame turns down although SetUp succeeds.
    if (depth == 16)
        m_nDisplayKind = x->RootGreenMask() == 0x7E0 ? KIND_RGB565 : KIND_RGB555;
    else if (depth == 24 || depth == 32)
        m_nDisplayKind = KIND_RGB32;
    else
        m_nDisplayKind = KIND_NONE;
    // The box around all monitors, seeded from the first so that a desktop away from 0,0 is not
    // stretched to the origin. 1920x1080 at 0,0 beside 1280x1024 at 1920,0 gives 0,0,3200,1080.
    m_desktop = {0, 0, 0, 0};
    for (int i = 0; i < mm->Count(); ++i) {
        const MonitorRect& r = mm->Item(i)->rect;
        if (i == 0) {
            m_desktop = r;
            continue;
        }
        m_desktop.left = std::min(m_desktop.left, r.left);
        m_desktop.top = std::min(m_desktop.top, r.top);
        m_desktop.right = std::max(m_desktop.right, r.right);
        m_desktop.bottom = std::max(m_desktop.bottom, r.bottom);
    }
    // With a single entry the box also takes in the whole X screen, so a window beyond that
    // monitor's edge still passes the check in Compose.
    if (mm->Count() == 1) {
        m_desktop.right = std::max(m_desktop.right, x->ScreenWidth());
        m_desktop.bottom = std::max(m_desktop.bottom, x->ScreenHeight());
    }
    m_bSetUp = true;
    return true;
}

int CDDrawEngine::Init(int)
{
    std::lock_guard<std::mutex> g(m_lock);
    return SetUp() ? 1 : 0;
}

int CDDrawEngine::UpdateFrame(const uint8_t* frame, int width, int height, int)
{
    // Whole chroma rows and columns only.
    if (!frame || width < 2 || height < 2 || (width & 1) || (height & 1))
        return 0;
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_bSetUp && !SetUp())
        return 0x80000011;
    // Only 16-bit RGB565 and 32-bit screens have a conversion.
    if (m_nDisplayKind != KIND_RGB565 && m_nDisplayKind != KIND_RGB32)
        return 0;
    // The frame is kept as it came; the conversion happens once per present,
    // at the window's size, straight into its image.
    const size_t bytes = static_cast<size_t>(width) * height * 3 / 2;
    m_frame.resize(bytes);
    std::memcpy(m_frame.data(), frame, bytes);
    m_nFrameW = width;
    m_nFrameH = height;
    m_bHaveFrame = true;
    return 1;
}

GLZ_DRAW_SURFACE* CDDrawEngine::CallbackSurface() const
{
    // Outside the callback m_dcThread holds an empty id, which equals no running thread's id, so
    // the answer is null.
    return m_dcThread.load() == std::this_thread::get_id() ? const_cast<GLZ_DRAW_SURFACE*>(&m_dc) : nullptr;
}

int CDDrawEngine::Present(GLZ_HWND window)
{
    if (!window)
        return 0;
    const uint32_t win = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    int w = 0, h = 0, depth = 0, stride = 0;
    uint8_t* image = nullptr;
    GLZ_DrawCallBack cb;
    void* user;
    {
        // The callback and its argument are copied under the lock; a SetCallBack made meanwhile
        // counts from the next present. The image and m_compose are used after the lock is
        // dropped, so nothing may free or resize them until Put returns.
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_bHaveFrame || Compose(win, &w, &h, &depth, &image, &stride) != 1)
            return 0;
        cb = m_pCallBack;
        user = m_pUser;
        if (cb) {
            const size_t bytes = static_cast<size_t>(w) * h * 4;
            // Clearing is skipped while the buffer is still all zero. Comparing byte counts is
            // enough: an empty 640x480 surface serves equally as an empty 480x640 one.
            if (m_surface.size() != bytes || !m_bSurfaceClear) {
                m_surface.assign(bytes, 0);
                m_bSurfaceClear = true;
            }
            m_dc = GLZ_DRAW_SURFACE{m_surface.data(), w, h, w * 4};
        }
    }
    if (cb) {
        // No lock of ours is held while the caller draws.
        m_dcThread.store(std::this_thread::get_id());
        // The callback may call SetRect or SetCallBack, which take m_lock; were this non-recursive
        // mutex held here, they would deadlock.
        cb(user, 0, 0, &m_dc, 0, 0);
        m_dcThread.store(std::thread::id());
        // What the callback drew goes over the picture.
        uint8_t* pixels = depth == 16 ? m_compose.data() : image;
        const int pitch = depth == 16 ? w * 4 : stride;
        m_bSurfaceClear = !BlendSurfaceOver(m_dc, pixels, pitch);
    }
    // Must follow the blend: m_compose then holds picture and overlay, and both go to 16 bits
    // together.
    if (depth == 16)
        ConvertRGB32ToRGB565(image, stride, m_compose.data(), w * 4, w, h);
    return m_target.Put(win, depth, w, h, stride) ? 1 : 0;
}

// Under the engine's lock.
int CDDrawEngine::Compose(uint32_t window, int* outW, int* outH, int* outDepth, uint8_t** outImage, int* outStride)
{
    XConnection* x = XConnection::Get();
    if (!x || !m_bSetUp)
        return 0x80000011;
    WindowInfo wi;
    if (!x->QueryWindow(window, &wi) || !wi.viewable || wi.width < kMinClient || wi.height < kMinClient)
        return 0x80000002;
    // Right and bottom are exclusive. On a desktop from 0 to 1920, a window 100 wide is skipped at
    // x = 1920 or -100 and drawn at -99.
    if (wi.rootX >= m_desktop.right || wi.rootY >= m_desktop.bottom || wi.rootX + wi.width <= m_desktop.left ||
        wi.rootY + wi.height <= m_desktop.top)
        return 0x80000002;

    FrameRegion rg{0, 0, m_nFrameW, m_nFrameH};
    if (m_src[2] - m_src[0] > 0) {
        if (m_src[0] < 0 || m_src[1] < 0 || m_src[2] < 0 || m_src[3] < 0 || m_src[2] - m_src[0] < kMinSource ||
            m_src[3] - m_src[1] < kMinSource)
            return 0x80000003;
        rg.x = m_src[0];
        rg.y = m_src[1];
        rg.w = std::min(m_src[2], m_nFrameW) - rg.x;
        rg.h = std::min(m_src[3], m_nFrameH) - rg.y;
        // The rectangle was computed from an earlier frame and can miss a smaller one: 960 to 1920
        // on a frame 640 wide gives 640 - 960 = -320, and the whole frame is shown instead.
        if (rg.w < 1 || rg.h < 1)
            rg = FrameRegion{0, 0, m_nFrameW, m_nFrameH};
    }

    const int w = wi.width, h = wi.height;
    const int bpp = wi.depth == 16 ? 16 : x->BitsPerPixel(wi.depth);
    if (bpp != 16 && bpp != 32)
        return 0x80000011;
    m_nClientW = w;
    m_nClientH = h;
    const int stride = w * bpp / 8;
    uint8_t* image = m_target.Pixels(static_cast<size_t>(stride) * h);
    if (!image)
        return 0x80000011;
    uint8_t* rgb = image;
    if (bpp == 16) {
        m_compose.resize(static_cast<size_t>(w) * h * 4);
        rgb = m_compose.data();
    }
    StretchYV12ToRGB32(m_frame.data(), m_nFrameW, m_nFrameH, rg, rgb, bpp == 16 ? w * 4 : stride, w, h, &m_work);
    *outW = w;
    *outH = h;
    *outDepth = wi.depth;
    *outImage = image;
    *outStride = stride;
    return 1;
}

int CDDrawEngine::SetCallBack(int, GLZ_DrawCallBack callback, void* user)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_pCallBack = callback;
    m_pUser = user;
    return 1;
}

int CDDrawEngine::DrawLines(GLZ_POINT** points, int count, int, const GLZ_COLOR* colour, float)
{
    if (!points || !points[0] || !colour)
        return 0;
    // Outside the callback there is nothing to draw on; with fewer than two
    // points there is no segment.
    GLZ_DRAW_SURFACE* dc = CallbackSurface();
    if (!dc || count < 2 || !points[1])
        return 1;
    uint32_t pen;
    // The component is cut to an integer: 0.9 becomes 0 and does not count, and white (1, 1, 1)
    // gives red because red is tested first.
    if (static_cast<int>(colour->red) == 1)
        pen = Opaque(255, 0, 0);
    else if (static_cast<int>(colour->green) == 1)
        pen = Opaque(0, 255, 0);
    else
        pen = Opaque(0, 0, 255);
    SurfaceDrawLine(dc, static_cast<int>(points[0]->x), static_cast<int>(points[0]->y),
                    static_cast<int>(points[1]->x), static_cast<int>(points[1]->y), 2, pen);
    return 1;
}

int CDDrawEngine::DrawFont(const GLZ_RECT* rect, const char* text, int, int height, const GLZ_COLOR* colour, int)
{
    GLZ_DRAW_SURFACE* dc = CallbackSurface();
    if (!dc || !rect || !text || rect->left > rect->right || rect->top > rect->bottom)
        return 0;
    // The rectangle is in fractions of the window, whose size Compose stored earlier in this
    // present: 0.25 of a width of 800 is pixel 200.
    const int left = static_cast<int>(rect->left * m_nClientW);
    const int right = static_cast<int>(rect->right * m_nClientW);
    const int top = static_cast<int>(rect->top * m_nClientH);
    const int bottom = static_cast<int>(rect->bottom * m_nClientH);
    const uint32_t argb = colour ? Opaque(static_cast<unsigned>(colour->red * 255) & 0xFF,
                                          static_cast<unsigned>(colour->green * 255) & 0xFF,
                                          static_cast<unsigned>(colour->blue * 255) & 0xFF)
                                 : Opaque(255, 0, 0);
    // The face is made once, at the first height asked for.
    if (!m_pFont) {
        m_pFont.reset(new (std::nothrow) CTextRenderer);
        if (m_pFont)
            m_pFont->Open(kFontFamily, height);
    }
    // A face that failed to open stays in m_pFont, so later calls end here without another try
    // until Release drops it.
    if (!m_pFont || !m_pFont->IsOpen())
        return 0;
    m_pFont->Draw(dc, left, top, right, bottom, text, argb);
    return 1;
}

int CDDrawEngine::GetCapability(GLZ_CAPABILITY* capability)
{
    if (!capability)
        return 0;
    // No display device here reports a certification level.
    if (capability->words[0] & 1)
        return 0;
    return 1;
}

int CDDrawEngine::Release()
{
    // The frame, the source rectangle and the callback are kept, yet Present fails until Init or
    // UpdateFrame has set up again.
    std::lock_guard<std::mutex> g(m_lock);
    m_compose.clear();
    m_compose.shrink_to_fit();
    m_surface.clear();
    m_surface.shrink_to_fit();
    m_bSurfaceClear = false;
    m_target.Release();
    m_pFont.reset();
    const bool hadSetUp = m_bSetUp;
    m_bSetUp = false;
    if (hadSetUp)
        return 1;
    std::lock_guard<std::mutex> m(GlazeModuleLock());
    return CMonitorManager::GetInstance() ? 1 : 0;
}

int CDDrawEngine::SetRect(const GLZ_RECT* rect, int)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_bHaveFrame)
        return 1;
    if (!rect) {
        m_src[0] = m_src[1] = m_src[2] = m_src[3] = 0;
        return 1;
    }
    // The pixels are computed from the present frame size: 0.25 to 0.75 of 1920 is 480 to 1440.
    // Range and minimum size are checked by Compose, not here.
    m_src[0] = static_cast<int>(m_nFrameW * rect->left);
    m_src[1] = static_cast<int>(m_nFrameH * rect->top);
    m_src[2] = static_cast<int>(m_nFrameW * rect->right);
    m_src[3] = static_cast<int>(m_nFrameH * rect->bottom);
    return 1;
}
