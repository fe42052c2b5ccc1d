// The core's exceptions, now that they reach the application: the keep-alive's
// loss and return and the re-login's two reports, against the simulated device
// on 127.0.0.2 with an exception callback registered, and once with a window.
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "../usercontrol/UserTableTestSupport.h"
#include "ExceptionReports.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/messcallback/MsgCallBack.h"

using namespace logintest;
using namespace usertest;

namespace {

// Logs users in to a simulated device and checks which exceptions the core reports, and with what
// user index and handle. The fixture registers a recording callback and turns re-login on; the
// tests then take the device down, reboot it or set a window. Take empties the record, so a later
// check sees only newer reports, and it waits because reports can arrive from another thread. The
// time scale is set during static initialisation, before any test runs.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new LoginEnvironment);

simdev::DeviceOptions DeviceOpts() { return Options("base old\n" + std::string(kAccount)); }
void AddRule(simdev::Device& d, const std::string& text) { d.GetScript().Add(MakeRule(text)); }

using Report = flktest::ExceptionReport;
using Reports = flktest::ExceptionReports;

class CoreExceptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0u, UserCount());
        ASSERT_EQ(0, MsgCallBack_SetExceptionCallBack_V30(0, 0, &Reports::OnException, &m_reports));
        GetGlobalCtrl()->EnableRelogon(1);
    }
    // Users left by a test are deleted while the callback is still registered. The callback must
    // be cleared before the fixture goes, because its user value points at m_reports.
    void TearDown() override
    {
        for (int32_t i = 0; i < kMaxUsers; ++i) {
            if (GetUserCtrl()->CheckUserIndexValid(i) == 0) {
                GetUserCtrl()->DelUser(i);
            }
        }
        MsgCallBack_SetExceptionCallBack_V30(0, 0, nullptr, nullptr);
        GetGlobalCtrl()->SetKeepAlive(120000, 1);
    }
    Reports m_reports;
};

// A device whose port can go away (connections refused) and come back.
class FlakyDevice {
public:
    FlakyDevice() { Up(); }
    // The first call passes port 0 and keeps the port the device then reports. Later calls ask for
    // that same port, so a logged-in user finds the device again at its old address. A device that
    // is already up is kept.
    void Up()
    {
        simdev::DeviceOptions o = DeviceOpts();
        o.port = m_port;
        o.tcp6 = false;
        for (int i = 0; i < 500 && !m_device; ++i) {
            try {
                m_device.reset(new simdev::Device(o));
            } catch (const std::runtime_error&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ASSERT_TRUE(m_device != nullptr);
        m_port = m_device->TcpPort();
        AddRule(*m_device, "cmd=0x10200 any-session status=1");
    }
    void Down() { m_device.reset(); }
    uint16_t Port() const { return m_port; }

private:
    uint16_t m_port = 0;
    std::unique_ptr<simdev::Device> m_device;
};

void Pass(int32_t id) { usertable::UserExchangeWorker(reinterpret_cast<void*>(static_cast<intptr_t>(id))); }

// The rows share one user, so the failure count carries on between passes. With a limit of 3, the
// third refusal of the first row gives L and the next answer B. In the second row two refusals, an
// answer and one more refusal make 3 again, so L comes on the fourth pass.
TEST_F(CoreExceptions, KeepAliveLossAfterTheFailureCountAndItsReturn)
{
    FlakyDevice dev;
    // Push-mode: the keep-alive thread leaves it alone, and the test runs the passes.
    int32_t id = LoginUser("127.0.0.2", dev.Port(), 1);
    ASSERT_GE(id, 0);
    GetGlobalCtrl()->SetKeepAlive(30000, 3);
    struct Row {
        const char* passes;  // 'd' refused, 'u' answered
        const char* reports; // after each pass: '-' none, 'L' 0x8000, 'B' 0x8017
    } rows[] = {
        {"dddu", "--LB"},
        {"ddud", "---L"},  // a plain success does not reset the count
        {"u", "B"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.passes);
        std::string seen;
        for (const char* p = r.passes; *p != 0; ++p) {
            if (*p == 'd') {
                dev.Down();
            } else {
                dev.Up();
            }
            Pass(id);
            // Take(0) returns at once with whatever is there; Take(1) waits up to five seconds for
            // the report.
            bool expectOne = r.reports[p - r.passes] != '-';
            std::vector<Report> got = m_reports.Take(expectOne ? 1 : 0);
            if (got.empty()) {
                seen += '-';
                continue;
            }
            ASSERT_EQ(1u, got.size());
            uint32_t type = std::get<0>(got[0]);
            seen += type == 0x8000 ? 'L' : type == 0x8017 ? 'B' : '?';
            EXPECT_EQ(id, std::get<1>(got[0])) << "the user index as user ID";
            EXPECT_EQ(id, std::get<2>(got[0])) << "and as handle";
        }
        EXPECT_EQ(r.reports, seen);
    }
}

TEST_F(CoreExceptions, ReLogonReportsItsBeginAndItsEnd)
{
    simdev::Device d(DeviceOpts());
    AddRule(d, "cmd=0x20000 status=1 body=0102030405060708");
    AddRule(d, "cmd=0x10200 status=1");
    int32_t id = LoginUser("127.0.0.2", d.TcpPort());
    ASSERT_GE(id, 0);
    // The two reports may be recorded in either order, so the lists are sorted, by type first,
    // before they are compared.
    const std::vector<Report> both = {Report{0x8040, id, -1, 0}, Report{0x8041, id, -1, 0}};
    auto sorted = [](std::vector<Report> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // A command answered 30: the device forgot the session.
    d.Reboot();
    uint8_t buf[32] = {0};
    uint32_t actual = 0;
    ASSERT_EQ(0, SimpleCommandToDvr(id, 0x20000, "ab", 2, 0, buf, sizeof buf, &actual, 0, 0));
    EXPECT_EQ(both, sorted(m_reports.Take(2)));
    // A re-login whose session still works reports both too.
    ASSERT_EQ(0, ReLogonDevice(id));
    EXPECT_EQ(both, sorted(m_reports.Take(2)));
}

TEST_F(CoreExceptions, ReLogonReportsGoToTheWindowOnly)
{
    ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "the test needs an X display (Xvfb)";
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(0, xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    // Without the flush the create request could still sit in this connection's buffer when the
    // exception is posted to the window.
    xcb_flush(c);
    simdev::Device d(DeviceOpts());
    AddRule(d, "cmd=0x10200 status=1");
    int32_t id = LoginUser("127.0.0.2", d.TcpPort());
    ASSERT_GE(id, 0);
    ASSERT_EQ(0, MsgCallBack_SetExceptionCallBack_V30(0x0555, w, &Reports::OnException, &m_reports));
    ASSERT_EQ(0, ReLogonDevice(id));
    std::vector<std::pair<uint32_t, uint32_t>> got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < 2 && std::chrono::steady_clock::now() < end) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            // The mask drops the top bit, which X sets on events that come from SendEvent.
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                EXPECT_EQ(0x0555u, m->data.data32[0]);
                got.emplace_back(m->data.data32[1], m->data.data32[2]);
            }
            free(e);
        }
        // The short wait of 50 ms lets the loop look at its deadline again even when the socket
        // stays silent.
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&p, 1, 50);
    }
    // The handle -1 arrives as 0xFFFFFFFF in the unsigned field. Unlike the callback's reports,
    // the two messages are expected in order, begin before end.
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0x8040, 0xFFFFFFFFu}, {0x8041, 0xFFFFFFFFu}}), got);
    EXPECT_TRUE(m_reports.Take(0).empty()) << "the callback gets nothing while a window is set";
    xcb_disconnect(c);
}

}  // namespace
