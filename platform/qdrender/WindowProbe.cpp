// One connection of the library's own, opened on first use and kept; each
// question is a round trip on it, under one lock.
#include "WindowProbe.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_lock;
xcb_connection_t* g_conn = nullptr;
bool g_failed = false;

// The library is loaded and unloaded by name: its connection goes with it.
struct Closer {
    ~Closer()
    {
        if (g_conn)
            xcb_disconnect(g_conn);
        g_conn = nullptr;
    }
} g_closer;

xcb_connection_t* Connection()
{
    if (!g_conn && !g_failed) {
        g_conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(g_conn)) {
            xcb_disconnect(g_conn);
            g_conn = nullptr;
            g_failed = true;
        }
    }
    return g_conn;
}
} // namespace

Shown ShownSize(void* window, int* width, int* height)
{
    const uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    std::lock_guard<std::mutex> g(g_lock);
    xcb_connection_t* c = Connection();
    if (!c || !id)
        return Shown::Unknown;
    xcb_get_window_attributes_reply_t* attr =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    Shown r = Shown::Unknown;
    if (attr && geo) {
        r = attr->map_state == XCB_MAP_STATE_VIEWABLE && geo->width > 0 ? Shown::Viewable : Shown::Hidden;
        *width = geo->width;
        *height = geo->height;
    }
    std::free(attr);
    std::free(geo);
    return r;
}
