/*
 * Opens one X connection for the process and puts composed images into windows through it. A
 * back-end asks XImageTarget::Pixels for memory, fills it and calls Put, which sends it with a
 * graphics context made for that window and waits in Sync. Pixels chooses between shared and local
 * memory and Put follows that choice, so Pixels has to come first with enough bytes for the image.
 */
#include "ddraw/XConnection.h"

#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

// The function-local static is built on the first call, so code that runs during static
// initialisation can already lock it.
std::mutex& GlazeModuleLock()
{
    static std::mutex m;
    return m;
}

// The first outcome stands for the life of the process: after a failure later calls return null
// without trying again. An opened connection is not deleted, so targets destroyed at exit can
// still use it.
XConnection* XConnection::Get()
{
    // Opened once, by whichever thread comes first.
    static XConnection* const s_conn = [] {
        XConnection* c = new XConnection;
        if (c->Open())
            return c;
        delete c;
        return static_cast<XConnection*>(nullptr);
    }();
    return s_conn;
}

bool XConnection::Open()
{
    int screenNo = 0;
    m_conn = xcb_connect(nullptr, &screenNo);
    // xcb_connect reports failure through an error state on a non-null object, which still has to
    // be released with xcb_disconnect.
    if (!m_conn || xcb_connection_has_error(m_conn)) {
        if (m_conn)
            xcb_disconnect(m_conn);
        m_conn = nullptr;
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
    for (int i = 0; i < screenNo && it.rem; ++i)
        xcb_screen_next(&it);
    m_screen = it.data;
    if (!m_screen)
        return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_conn, &xcb_shm_id);
    if (ext && ext->present) {
        xcb_shm_query_version_reply_t* v = xcb_shm_query_version_reply(m_conn, xcb_shm_query_version(m_conn), nullptr);
        m_hasShm = v != nullptr;
        std::free(v);
    }
    // Shared memory works only when the server runs on this machine.
    const char* disp = std::getenv("DISPLAY");
    // ":0" and "unix:0" keep shared memory, while a name with a host, such as "host:0", turns it
    // off even if the extension answered.
    if (disp && disp[0] != ':' && std::strncmp(disp, "unix:", 5) != 0)
        m_hasShm = false;
    return true;
}

// Any of the three replies can be null, for instance when the window has just been destroyed.
// `out` is written only when all three arrived.
bool XConnection::QueryWindow(uint32_t window, WindowInfo* out)
{
    xcb_get_window_attributes_reply_t* attr =
        xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, window), nullptr);
    xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, window), nullptr);
    xcb_translate_coordinates_reply_t* tr = xcb_translate_coordinates_reply(
        m_conn, xcb_translate_coordinates(m_conn, window, m_screen->root, 0, 0), nullptr);
    const bool ok = attr && geo && tr;
    if (ok) {
        out->viewable = attr->map_state == XCB_MAP_STATE_VIEWABLE;
        out->width = geo->width;
        out->height = geo->height;
        out->depth = geo->depth;
        out->rootX = tr->dst_x;
        out->rootY = tr->dst_y;
    }
    std::free(attr);
    std::free(geo);
    std::free(tr);
    return ok;
}

// Looks the root visual up by id through all depths. The mask tells 16-bit layouts apart: 0x7E0 is
// 5-6-5, 0x3E0 is 5-5-5. Gives 0 when the visual is not listed.
uint32_t XConnection::RootGreenMask() const
{
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(m_screen); d.rem; xcb_depth_next(&d)) {
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == m_screen->root_visual)
                return v.data->green_mask;
    }
    return 0;
}

// Depth and storage size can differ: depth 24 is commonly stored in 32 bits. 0 means the server
// lists no format for the depth, and Put then refuses the image.
int XConnection::BitsPerPixel(int depth) const
{
    const xcb_setup_t* setup = xcb_get_setup(m_conn);
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth)
            return f.data->bits_per_pixel;
    return 0;
}

// The focus answer itself is discarded; the server handles a connection's requests in order, so
// its arrival shows the earlier ones are done. The result reports only the connection's state, not
// errors of single requests.
bool XConnection::Sync()
{
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    return !xcb_connection_has_error(m_conn);
}

// A graphics context works only with drawables of the root and depth it was made for, so another
// window gets a new one. The checked creation waits for the server, turning a bad window id into
// false here.
bool XImageTarget::EnsureGc(XConnection* x, uint32_t window)
{
    if (m_gc && m_gcWindow == window)
        return true;
    xcb_connection_t* c = x->Conn();
    if (m_gc)
        xcb_free_gc(c, m_gc);
    m_gc = xcb_generate_id(c);
    xcb_void_cookie_t ck = xcb_create_gc_checked(c, m_gc, window, 0, nullptr);
    if (xcb_generic_error_t* e = xcb_request_check(c, ck)) {
        std::free(e);
        m_gc = 0;
        m_gcWindow = 0;
        return false;
    }
    m_gcWindow = window;
    return true;
}

void XImageTarget::DetachShm()
{
    if (!m_shmAddr)
        return;
    if (XConnection* x = XConnection::Get())
        xcb_shm_detach(x->Conn(), m_shmSeg);
    shmdt(m_shmAddr);
    m_shmAddr = nullptr;
    m_shmSize = 0;
}

// Drops the old segment first, so pointers from earlier Pixels calls become invalid and their
// contents are not carried over.
bool XImageTarget::AttachShm(XConnection* x, size_t bytes)
{
    DetachShm();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    xcb_connection_t* c = x->Conn();
    const uint32_t seg = xcb_generate_id(c);
    // The checked attach waits for the server, so the removal mark below cannot come before the
    // server has its own mapping.
    xcb_generic_error_t* e = xcb_request_check(c, xcb_shm_attach_checked(c, seg, static_cast<uint32_t>(id), 0));
    shmctl(id, IPC_RMID, nullptr);  // goes away with the last detach
    if (e) {
        std::free(e);
        shmdt(addr);
        return false;
    }
    m_shmSeg = seg;
    m_shmAddr = static_cast<uint8_t*>(addr);
    m_shmSize = bytes;
    return true;
}

// Memory only grows: after 1228800 bytes, a request for 307200 returns the same block. If
// attaching fails, the old segment is already gone and local memory takes over.
uint8_t* XImageTarget::Pixels(size_t bytes)
{
    XConnection* x = XConnection::Get();
    if (!x || bytes == 0)
        return nullptr;
    if (x->HasShm() && !m_noShm) {
        if (m_shmAddr && m_shmSize >= bytes)
            return m_shmAddr;
        if (AttachShm(x, bytes))
            return m_shmAddr;
        m_noShm = true;
    }
    if (m_local.size() < bytes)
        m_local.resize(bytes);
    return m_local.data();
}

bool XImageTarget::Put(uint32_t window, int depth, int width, int height, int stride)
{
    XConnection* x = XConnection::Get();
    if (!x || !EnsureGc(x, window))
        return false;
    xcb_connection_t* c = x->Conn();
    const int bpp = x->BitsPerPixel(depth);
    // Each row must hold the full width: 100 pixels at 32 bits need a stride of at least 400
    // bytes.
    if (bpp == 0 || stride * 8 < width * bpp)
        return false;
    // The server takes row length in pixels, so a 1440-byte stride at 16 bits is passed as 720.
    const uint16_t rowPixels = static_cast<uint16_t>(stride * 8 / bpp);
    if (m_shmAddr && !m_noShm) {
        if (static_cast<size_t>(stride) * height > m_shmSize)
            return false;
        xcb_shm_put_image(c, window, m_gc, rowPixels, static_cast<uint16_t>(height), 0, 0,
                          static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, 0,
                          static_cast<uint8_t>(depth), XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_shmSeg, 0);
    } else {
        if (static_cast<size_t>(stride) * height > m_local.size())
            return false;
        // Plain requests, in strips that fit the server's request limit.
        const size_t maxBytes = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4 - 64;
        // The limit counts 4-byte units, and 64 bytes are left for the request header. With 65535
        // units and a 2816-byte stride, 93 rows fit, so 576 rows go out as six full strips and one
        // of 18.
        const int rowsPer = static_cast<int>(maxBytes / static_cast<size_t>(stride));
        if (rowsPer < 1)
            return false;
        for (int y = 0; y < height; y += rowsPer) {
            const int rows = height - y < rowsPer ? height - y : rowsPer;
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, m_gc, rowPixels, static_cast<uint16_t>(rows), 0,
                          static_cast<int16_t>(y), 0, static_cast<uint8_t>(depth), static_cast<uint32_t>(stride) * rows,
                          m_local.data() + static_cast<size_t>(y) * stride);
        }
    }
    // A round trip of this thread's own: the server has read the image before
    // it is written again, and it is on the screen when the present returns.
    return x->Sync();
}

// The target can be used again afterwards, as Pixels and Put recreate what they need; m_noShm
// keeps its value.
void XImageTarget::Release()
{
    DetachShm();
    if (m_gc) {
        if (XConnection* x = XConnection::Get())
            xcb_free_gc(x->Conn(), m_gc);
        m_gc = 0;
        m_gcWindow = 0;
    }
    m_local.clear();
    m_local.shrink_to_fit();
}
