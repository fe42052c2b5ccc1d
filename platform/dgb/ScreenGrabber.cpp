#include "ScreenGrabber.h"

#include "Dgb.h"
#include "DgbLog.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace dgb {

ScreenGrabber::~ScreenGrabber() { Close(); }

int ScreenGrabber::Open(const char* display)
{
    Close();
    const char* name = display ? display : getenv("DISPLAY");
    if (!name || !*name) {
        Log("no display");
        return int(DGB_ERR_DISPLAY);
    }
    int screenNo = 0;
    m_conn = xcb_connect(name, &screenNo);
    if (!m_conn || xcb_connection_has_error(m_conn)) {
        Log("cannot reach the X server");
        Close();
        return int(DGB_ERR_DISPLAY);
    }
    const xcb_setup_t* setup = xcb_get_setup(m_conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNo && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        Close();
        return int(DGB_ERR_DISPLAY);
    }
    xcb_screen_t* screen = it.data;
    m_root = screen->root;
    // The bits per pixel of the root's depth, and its visual's colour masks.
    const int depth = screen->root_depth;
    m_bpp = 0;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) {
            m_bpp = f.data->bits_per_pixel;
            m_pad = f.data->scanline_pad;
        }
    uint32_t red = 0, green = 0, blue = 0;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) {
                red = v.data->red_mask;
                green = v.data->green_mask;
                blue = v.data->blue_mask;
            }
    const bool lsb = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    if (lsb && (depth == 24 || depth == 32) && m_bpp == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF)
        m_layout = PixelLayout::Bgr0;
    else if (lsb && depth == 16 && m_bpp == 16 && red == 0xF800 && green == 0x7E0 && blue == 0x1F)
        m_layout = PixelLayout::Rgb565;
    else {
        Log("screen format not supported: depth " + std::to_string(depth) + ", " + std::to_string(m_bpp) +
            " bits per pixel");
        Close();
        return int(DGB_ERR_CAPTURE);
    }
    // A request of an absent extension would close the connection: ask first.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_conn, &xcb_shm_id);
    m_shmAvailable = false;
    if (ext && ext->present) {
        xcb_shm_query_version_reply_t* shm =
            xcb_shm_query_version_reply(m_conn, xcb_shm_query_version(m_conn), nullptr);
        m_shmAvailable = shm != nullptr;
        free(shm);
    }
    if (!Geometry(m_width, m_height)) {
        Close();
        return int(DGB_ERR_DISPLAY);
    }
    if (m_shmAvailable && !AttachShm(m_width, m_height)) {
        Log("shared memory refused, reading with GetImage");
        m_shmAvailable = false;
    }
    // A first read proves the path works before the caller relies on it.
    ScreenImage img;
    bool changed = false;
    if (!Grab(img, changed)) {
        Log("the first picture of the screen could not be read");
        Close();
        return int(DGB_ERR_CAPTURE);
    }
    return 0;
}

bool ScreenGrabber::Geometry(int& w, int& h)
{
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, m_root), nullptr);
    if (!g)
        return false;
    w = g->width;
    h = g->height;
    free(g);
    return w > 0 && h > 0;
}

bool ScreenGrabber::AttachShm(int w, int h)
{
    DetachShm();
    m_shmSize = size_t(Stride(w)) * size_t(h);
    m_shmId = shmget(IPC_PRIVATE, m_shmSize, IPC_CREAT | 0600);
    if (m_shmId < 0)
        return false;
    void* addr = shmat(m_shmId, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(m_shmId, IPC_RMID, nullptr);
        m_shmId = -1;
        return false;
    }
    m_shmAddr = static_cast<uint8_t*>(addr);
    m_shmSeg = xcb_generate_id(m_conn);
    xcb_generic_error_t* err = xcb_request_check(m_conn, xcb_shm_attach_checked(m_conn, m_shmSeg, uint32_t(m_shmId), 0));
    // Marked for removal at once: it goes when both sides have detached, even if we crash.
    shmctl(m_shmId, IPC_RMID, nullptr);
    if (err) {
        free(err);
        shmdt(m_shmAddr);
        m_shmAddr = nullptr;
        m_shmId = -1;
        return false;
    }
    return true;
}

void ScreenGrabber::DetachShm()
{
    if (m_shmId < 0)
        return;
    if (m_conn && !xcb_connection_has_error(m_conn)) {
        xcb_shm_detach(m_conn, m_shmSeg);
        xcb_flush(m_conn);
    }
    shmdt(m_shmAddr);
    m_shmAddr = nullptr;
    m_shmId = -1;
}

bool ScreenGrabber::Grab(ScreenImage& out, bool& sizeChanged)
{
    sizeChanged = false;
    if (!m_conn || xcb_connection_has_error(m_conn))
        return false;
    int w = 0, h = 0;
    if (!Geometry(w, h))
        return false;
    if (w != m_width || h != m_height) {
        m_width = w;
        m_height = h;
        sizeChanged = true;
        if (m_shmAvailable && !AttachShm(w, h)) {
            Log("shared memory refused after a size change, reading with GetImage");
            m_shmAvailable = false;
        }
    }
    out.width = m_width;
    out.height = m_height;
    out.stride = Stride(m_width);
    out.layout = m_layout;
    if (m_shmId >= 0) {
        xcb_shm_get_image_reply_t* r = xcb_shm_get_image_reply(
            m_conn,
            xcb_shm_get_image(m_conn, m_root, 0, 0, uint16_t(m_width), uint16_t(m_height), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, m_shmSeg, 0),
            nullptr);
        if (!r)
            return false;
        free(r);
        out.pixels = m_shmAddr;
        return true;
    }
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        m_conn,
        xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0, uint16_t(m_width), uint16_t(m_height), ~0u),
        nullptr);
    if (!r)
        return false;
    const size_t need = size_t(out.stride) * size_t(m_height);
    const int len = xcb_get_image_data_length(r);
    if (len < 0 || size_t(len) < need) {
        free(r);
        return false;
    }
    m_plain.assign(xcb_get_image_data(r), xcb_get_image_data(r) + need);
    free(r);
    out.pixels = m_plain.data();
    return true;
}

bool ScreenGrabber::Connected() const { return m_conn && !xcb_connection_has_error(m_conn); }

void ScreenGrabber::Close()
{
    DetachShm();
    if (m_conn)
        xcb_disconnect(m_conn);
    m_conn = nullptr;
    m_width = m_height = 0;
    m_plain.clear();
}

} // namespace dgb
