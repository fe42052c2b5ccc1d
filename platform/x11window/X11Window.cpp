#include "X11Window.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_lock;
xcb_connection_t* g_conn = nullptr;
bool g_tried = false;

struct Watch {
    int watchers = 0;
    uint64_t changes = 0;  // every change seen
    uint64_t settled = 0;  // the changes once none newer came for a while
    Clock::time_point last{};
    int width = -1, height = -1;
};
std::unordered_map<uint32_t, Watch> g_watched;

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

uint32_t IdOf(void* window) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)); }

void Changed(uint32_t id, int width, int height)
{
    auto it = g_watched.find(id);
    if (it == g_watched.end())
        return;
    Watch& w = it->second;
    if (width >= 0) {
        // A move alone leaves the picture as it is.
        if (w.width == width && w.height == height)
            return;
        w.width = width;
        w.height = height;
    }
    ++w.changes;
    w.last = Clock::now();
}

// Takes in what the server sent on our connection (lock held). Errors of a
// window that went away come in here too and are dropped.
void Drain(xcb_connection_t* c)
{
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        switch (e->response_type & 0x7f) {
        case XCB_EXPOSE: Changed(reinterpret_cast<xcb_expose_event_t*>(e)->window, -1, -1); break;
        case XCB_MAP_NOTIFY: Changed(reinterpret_cast<xcb_map_notify_event_t*>(e)->window, -1, -1); break;
        case XCB_CONFIGURE_NOTIFY: {
            auto* cfg = reinterpret_cast<xcb_configure_notify_event_t*>(e);
            Changed(cfg->window, cfg->width, cfg->height);
            break;
        }
        default: break;
        }
        std::free(e);
    }
}

} // namespace

bool X11_GetClientSize(void* window, int* width, int* height)
{
    const uint32_t id = IdOf(window);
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
    // Events of watched windows wait on the connection until someone reads them.
    Drain(c);
    return ok;
}

void X11_WatchWindow(void* window, bool on)
{
    const uint32_t id = IdOf(window);
    if (!id)
        return;
    std::lock_guard<std::mutex> g(g_lock);
    xcb_connection_t* c = Connection();
    if (!c)
        return;
    if (on) {
        Watch& w = g_watched[id];
        if (w.watchers++ > 0)
            return;
        // Each client has its own event mask on a window: the owner's stays as it is.
        const uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        return;
    }
    auto it = g_watched.find(id);
    if (it == g_watched.end() || --it->second.watchers > 0)
        return;
    g_watched.erase(it);
    const uint32_t none = 0;
    xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &none);
    xcb_flush(c);
}

uint64_t X11_WindowChanges(void* window, int settleMs)
{
    const uint32_t id = IdOf(window);
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_conn)
        return 0;
    Drain(g_conn);
    auto it = g_watched.find(id);
    if (it == g_watched.end())
        return 0;
    Watch& w = it->second;
    if (w.settled != w.changes && Clock::now() - w.last >= std::chrono::milliseconds(settleMs))
        w.settled = w.changes;
    return w.settled;
}
