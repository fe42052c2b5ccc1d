#include "X11Window.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <xcb/xcb.h>

namespace {

std::mutex g_lock;
xcb_connection_t* g_conn = nullptr;
bool g_tried = false;

xcb_connection_t* Connection()
{
    if (!g_tried) {
        g_tried = true;
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (c && !xcb_connection_has_error(c))
            g_conn = c;
        else if (c)
            xcb_disconnect(c);
    }
    return g_conn;
}

// The connection goes with the library (an unload would lose it).
struct ConnectionEnd {
    ~ConnectionEnd()
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_conn)
            xcb_disconnect(g_conn);
        g_conn = nullptr;
    }
} g_connectionEnd;

} // namespace

bool X11_GetClientSize(void* window, int* width, int* height)
{
    const uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    if (!id)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    xcb_connection_t* c = Connection();
    if (!c)
        return false;
    xcb_get_window_attributes_reply_t* attr =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    const bool ok = attr && geo && attr->map_state == XCB_MAP_STATE_VIEWABLE;
    if (ok) {
        if (width)
            *width = geo->width;
        if (height)
            *height = geo->height;
    }
    std::free(attr);
    std::free(geo);
    return ok;
}
