/*
 * Sends client messages to X windows over one connection that the whole process shares. A post
 * takes the lock, makes sure of a working connection, sends the event and waits for the server's
 * verdict before it lets the lock go, so posts run one at a time. A connection that has failed is
 * replaced by the next post.
 */
#include "module/messcallback/WindowMessage.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <xcb/xcb.h>

#include "base/sdklog/SdkLog.h"

namespace {

// Guards the connection and the atom, which belong together.
std::mutex g_lock;
xcb_connection_t* g_connection = nullptr;
// Valid only for the server behind g_connection, so it is fetched anew with each connection.
xcb_atom_t g_atom = XCB_ATOM_NONE;

// Under g_lock.
bool EnsureConnection()
{
    if (g_connection != nullptr) {
        // An xcb connection in error never recovers. It has to be disconnected, which also frees
        // it, before a new one is opened.
        if (xcb_connection_has_error(g_connection) == 0) {
            return true;
        }
        xcb_disconnect(g_connection);
        g_connection = nullptr;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        return false;
    }
    xcb_connection_t* c = xcb_connect(display, nullptr);
    // xcb_connect does not return null on failure but an object in the error state, which still
    // needs xcb_disconnect.
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return false;
    }
    static const char kName[] = "SUITE_WINDOW_MESSAGE";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(kName) - 1, kName), nullptr);
    if (reply == nullptr) {
        xcb_disconnect(c);
        return false;
    }
    // The globals are set only once everything has worked, so a failed attempt leaves g_connection
    // null and the next post tries again.
    g_atom = reply->atom;
    std::free(reply);
    g_connection = c;
    return true;
}

}  // namespace

int PostWindowMessage(uintptr_t window, uint32_t message, intptr_t param1, intptr_t param2)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!EnsureConnection()) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "post message[%u] to window[%#lx] dropped: no display", message,
                    static_cast<unsigned long>(window));
        return -1;
    }
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = g_atom;
    event.data.data32[0] = message;
    // Only the low 32 bits of each parameter travel: -1 arrives as 0xFFFFFFFF, and a 64-bit
    // pointer would lose its upper half.
    event.data.data32[1] = static_cast<uint32_t>(param1);
    event.data.data32[2] = static_cast<uint32_t>(param2);
    // With an empty event mask the X server sends the event to the client that created the window,
    // whatever events that client has selected.
    xcb_void_cookie_t cookie = xcb_send_event_checked(g_connection, 0, static_cast<xcb_window_t>(window),
                                                      XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // Waits for the server's answer, which is how a window that no longer exists is noticed. The
    // error is allocated by xcb and freed here.
    xcb_generic_error_t* error = xcb_request_check(g_connection, cookie);
    if (error != nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "post message[%u] to window[%#lx] dropped: X error %u", message,
                    static_cast<unsigned long>(window), error->error_code);
        std::free(error);
        return -1;
    }
    return 0;
}

void CloseWindowMessageConnection()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_connection != nullptr) {
        xcb_disconnect(g_connection);
        g_connection = nullptr;
    }
}
