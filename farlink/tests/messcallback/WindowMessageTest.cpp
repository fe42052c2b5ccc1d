// Exceptions posted to a real window on the X server: the test's own XCB
// connection makes the window and reads the ClientMessage events it gets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <xcb/xcb.h>

#include "../base/LogCapture.h"
#include "base/globalcontrol/LastError.h"
#include "module/messcallback/MsgCallBack.h"
#include "xrt/XrtBase.h"

namespace {

// Posts exceptions to a real X window and reads them back as ClientMessage events on the test's
// own connection. SetUp makes the window, interns the message's atom and creates the callback
// object; NextMessage then fetches one event at a time. The tests check the fields of the message,
// that the callback stays silent while a window is set, and that a destroyed window costs only a
// log line.
class WindowMessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display != nullptr && display[0] != '\0') << "the test needs an X display (Xvfb)";
        m_conn = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(0, xcb_connection_has_error(m_conn));
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_window = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 32, 32, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_flush(m_conn);
        static const char kName[] = "SUITE_WINDOW_MESSAGE";
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, sizeof(kName) - 1, kName), nullptr);
        ASSERT_NE(nullptr, r);
        m_atom = r->atom;
        free(r);
        static int xrt = XRT_Init();  // the pools' table
        (void)xrt;
        LastErrorSlotCreate();
        ASSERT_EQ(0, CreateMsgCallBackInstance());
    }
    void TearDown() override
    {
        // The object goes before the connection, because disconnecting also destroys the window.
        // TearDown runs even after a failed SetUp, hence the null check on the connection.
        DestroyMsgCallBackInstance();
        if (m_conn != nullptr) {
            xcb_disconnect(m_conn);
        }
    }

    // The next ClientMessage for the window, waiting at most five seconds.
    bool NextMessage(xcb_client_message_event_t* out)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            // Queued events are drained before polling: XCB may already have read them from the
            // socket, and poll would then not wake for them.
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
                bool match = (e->response_type & 0x7f) == XCB_CLIENT_MESSAGE;
                if (match) {
                    std::memcpy(out, e, sizeof(*out));
                }
                free(e);
                if (match) {
                    return true;
                }
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd p{xcb_get_file_descriptor(m_conn), POLLIN, 0};
            // Only the time left is waited, so unrelated events cannot stretch the five seconds.
            poll(&p, 1, static_cast<int>(left.count()));
        }
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_atom = 0;
};

std::atomic<int> g_callbackCalls{0};
int32_t CountCall(uint32_t, int32_t, int32_t, void*)
{
    g_callbackCalls.fetch_add(1);
    return 0;
}

TEST_F(WindowMessageTest, OnlyTheWindowGetsTheException)
{
    ASSERT_EQ(0, MsgCallBack_SetExceptionCallBack_V30(0x0400 + 77, m_window, &CountCall, nullptr));
    SetLastErrorNumber(0);
    EXPECT_EQ(0, MsgCallBack_ExceptionMessage(0x8003, 5, 12, 41));
    EXPECT_EQ(41u, GetLastErrorNumber());
    xcb_client_message_event_t m;
    ASSERT_TRUE(NextMessage(&m));
    EXPECT_EQ(m_window, m.window);
    EXPECT_EQ(m_atom, m.type);
    EXPECT_EQ(32, m.format);
    EXPECT_EQ(0x0400u + 77, m.data.data32[0]);
    EXPECT_EQ(0x8003u, m.data.data32[1]);
    // The third word is the handle, 12, and not the user index, 5.
    EXPECT_EQ(12u, m.data.data32[2]);
    // SetDVRMessage replaces the window and the message; the callback stays stored.
    MsgCallBack_SetDVRMessage(0x0500, m_window);
    EXPECT_EQ(0, MsgCallBack_ExceptionMessage(0x8040, 5, -1, 0));
    ASSERT_TRUE(NextMessage(&m));
    EXPECT_EQ(0x0500u, m.data.data32[0]);
    EXPECT_EQ(0x8040u, m.data.data32[1]);
    EXPECT_EQ(0xFFFFFFFFu, m.data.data32[2]);
    // Destroying first waits for pool deliveries, so a callback still on its way would be counted.
    DestroyMsgCallBackInstance();
    EXPECT_EQ(0, g_callbackCalls.load());
    ASSERT_EQ(0, CreateMsgCallBackInstance());
}

TEST_F(WindowMessageTest, WindowThatIsGoneDropsWithALogLine)
{
    xcb_window_t gone = m_window;
    xcb_destroy_window(m_conn, m_window);
    xcb_flush(m_conn);
    // A flush only sends the request. The reply to this later one shows that the server has
    // already handled the destroy, so the window is gone before the exception is posted.
    xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr);
    free(sync);
    flktest::LogCapture log;
    ASSERT_EQ(0, MsgCallBack_SetDVRMessage(0x0400, gone));
    // The reporter still gets 0; the drop shows only in the log.
    EXPECT_EQ(0, MsgCallBack_ExceptionMessage(0x8003, 1, 1, 0));
    std::string text = log.Finish();
    EXPECT_NE(std::string::npos, text.find("dropped: X error")) << text;
}

}  // namespace
