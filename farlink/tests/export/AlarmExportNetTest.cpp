// The callback setters and the alarm channels through the exports, against the
// simulated device on 127.0.0.2: the keep-alive's exceptions on a pool thread
// and on an X window, the alarm forms, the arming commands, the close errors,
// the state counts, the logout's close, and alarms from four devices while
// another thread keeps replacing the callbacks.
#include <poll.h>
#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <tuple>

#include "ExportTestSupport.h"
#include "FlkAlarm.h"

using namespace exporttest;
using simdev::Bytes;

namespace {

// A keep-alive period of 30 s is 300 ms of real time.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

// The exception types the keep-alive test waits for: 0x8000 after the device has gone down, 0x8017
// after it is up again on the same port.
const uint32_t kLost = 0x8000;
const uint32_t kBack = 0x8017;

// Builds the device's profile text. The version decides the session lines: 0x0300209B gets the two
// old-mode lines, 0x0300209C does not.
std::string Profile(uint32_t version)
{
    char text[200];
    std::snprintf(text, sizeof text, "base cipher\n%sversion 0x%08X\nbody-length 80\n", kAccount, version);
    // Devices before the new login version number their sessions the old way.
    return std::string(text) + (version < 0x0300209C ? "session-mode old\nsession-first 0x10005\n" : "");
}

// Starts a device that accepts both arming commands, so a test learns from the recorder which one
// was sent. With port 0 the caller must read the real port from TcpPort(); FlakyDevice passes that
// port back in to reopen the same one.
std::unique_ptr<simdev::Device> MakeDevice(uint32_t version = 0x0300209C, uint16_t port = 0)
{
    simdev::DeviceOptions o = Options(Profile(version));
    o.tcp6 = false;
    o.port = port;
    std::unique_ptr<simdev::Device> d(new simdev::Device(o));
    d->GetScript().Add(MakeRule("cmd=0x30400 status=1"));
    d->GetScript().Add(MakeRule("cmd=0x111020 status=1"));
    d->GetScript().Add(MakeRule("cmd=0x10200 any-session status=1"));
    return d;
}

// Returns the user ID, or a negative value on failure, with the reason then in FLK_GetLastError().
int32_t Login(simdev::Device& d) { return FLK_Login_V30("127.0.0.2", d.TcpPort(), kUser, kPassword, nullptr); }

// One alarm message: length word (counting the 8 head bytes), kind, body. Kind
// 20 with a 24-byte body is the device's plain alarm, command 0x1100.
Bytes AlarmMessage()
{
    // The whole message is 32 bytes: the length word holds 24 + 8 = 32, the kind follows at offset
    // 4 and the body at offset 8, both words big-endian.
    Bytes body(24, 0);
    simdev::PutBe32(&body[0], 3);
    Bytes m(8);
    simdev::PutBe32(&m[0], uint32_t(body.size() + 8));
    simdev::PutBe32(&m[4], 20);
    simdev::Append(m, body);
    return m;
}
const int32_t kAlarmCommand = 0x1100;
const uint32_t kAlarmLength = 216;  // the record it is converted into

// The arming requests of either command, in the order recorded. The tests push alarms over the
// conn of such a request, so they first assert that there is exactly one and arms[0] is the
// channel's.
std::vector<simdev::Request> Arms(simdev::Device& d)
{
    std::vector<simdev::Request> out;
    for (const simdev::Request& r : d.GetRecorder().Requests()) {
        if (r.head.command == 0x30400 || r.head.command == 0x111020) {
            out.push_back(r);
        }
    }
    return out;
}

// What a callback was given.
struct Call {
    // The defaults mean "this form does not pass it": after Form1 the address is still empty, the
    // port 0 and the value null, and the tests compare against that.
    int form = -1;
    int32_t command = 0;
    std::string address;
    int32_t user = -1;
    uint16_t port = 0;
    uint32_t length = 0;
    void* value = nullptr;
};

// Collects the calls of all five forms in one place. It is a singleton because Form0, Form1 and
// Form2 are given no user pointer through which a test could hand them its own collector.
class Calls {
public:
    static Calls& Get()
    {
        static Calls c;
        return c;
    }
    void Add(const Call& c)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_calls.push_back(c);
        m_cv.notify_all();
    }
    // Waits until at least n calls are in, then returns a copy of all of them. On a timeout it
    // returns what there is, so the caller must check the size. The list is not emptied: without a
    // Clear() before the next alarm, an old call would satisfy the wait.
    std::vector<Call> Wait(size_t n, int ms = 10000)
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_calls.size() >= n; });
        return m_calls;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_calls.clear();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Call> m_calls;
};

int32_t Form0(int32_t command, char* address, char*, uint32_t length)
{
    Call c;
    c.form = 0;
    c.command = command;
    // Copied into a std::string, since the record is read on the test's thread after the callback
    // has returned.
    c.address = address;
    c.length = length;
    Calls::Get().Add(c);
    return 0;
}
// The one form that is given the user ID in place of the device's address.
int32_t Form1(int32_t command, int32_t user, char*, uint32_t length)
{
    Call c;
    c.form = 1;
    c.command = command;
    c.user = user;
    c.length = length;
    Calls::Get().Add(c);
    return 0;
}
int32_t Form2(int32_t command, char* address, char*, uint32_t length, uint16_t port)
{
    Call c;
    c.form = 2;
    c.command = command;
    c.address = address;
    c.length = length;
    c.port = port;
    Calls::Get().Add(c);
    return 0;
}
int32_t Form3(int32_t command, char* address, char*, uint32_t length, void* value)
{
    Call c;
    c.form = 3;
    c.command = command;
    c.address = address;
    c.length = length;
    c.value = value;
    Calls::Get().Add(c);
    return 0;
}
// The alarmer record carries both the address and the user ID, so this is the only form for which
// the test can check the two together.
int32_t Form4(int32_t command, FLK_ALARMER* alarmer, char*, uint32_t length, void* value)
{
    Call c;
    c.form = 4;
    c.command = command;
    c.address = alarmer->sDeviceIP;
    c.user = alarmer->lUserID;
    c.length = length;
    c.value = value;
    Calls::Get().Add(c);
    return 0;
}

// Only the addresses matter: they are the values registered with Form3 and Form4, and being
// different they show that a call got the value of its own registration.
int g_value3 = 3;
int g_value4 = 4;

// Registers one form through its own setter; any number outside 0 to 3 means Form4. The function
// returns void because the ASSERT macros need that, and a failed one leaves only this function,
// not the test that called it.
void Register(int form)
{
    switch (form) {
    case 0: ASSERT_EQ(TRUE, FLK_SetDVRMessCallBack(&Form0)); break;
    case 1: ASSERT_EQ(TRUE, FLK_SetDVRMessCallBack_EX(&Form1)); break;
    case 2: ASSERT_EQ(TRUE, FLK_SetDVRMessCallBack_NEW(&Form2)); break;
    case 3: ASSERT_EQ(TRUE, FLK_SetDVRMessageCallBack(&Form3, &g_value3)); break;
    default: ASSERT_EQ(TRUE, FLK_SetDVRMessageCallBack_V30(&Form4, &g_value4)); break;
    }
    // A successful setter is expected to leave the last error at 0.
    EXPECT_EQ(0u, FLK_GetLastError());
}

class AlarmExport : public Started {
protected:
    void SetUp() override
    {
        Started::SetUp();
        // The collector outlives a single test, so calls left by the previous one are dropped
        // here.
        Calls::Get().Clear();
    }
};

TEST_F(AlarmExport, TheFormRegisteredLastGetsTheAlarmWithItsArguments)
{
    auto dev = MakeDevice();
    int32_t user = Login(*dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    int32_t handle = FLK_SetupAlarmChan_V30(user);
    ASSERT_GE(handle, 0) << FLK_GetLastError();
    EXPECT_EQ(0u, FLK_GetLastError());
    std::vector<simdev::Request> arms = Arms(*dev);
    // One channel means one arming request, and its connection is the one the alarms are sent over
    // for all the rows below.
    ASSERT_EQ(1u, arms.size());
    // Each row registers the forms in order; the last one must get the alarm.
    const std::vector<std::vector<int>> rows = {{0}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 2}, {4, 0}, {2, 4}};
    for (const std::vector<int>& order : rows) {
        // In the row {4, 2}, for example, Form4 is registered and then Form2, and the alarm must
        // come with form 2 and no value.
        const int last = order.back();
        SCOPED_TRACE(last);
        // Cleared before the alarm is sent; otherwise the call of the previous row would end the
        // wait at once.
        Calls::Get().Clear();
        for (int f : order) {
            Register(f);
        }
        ASSERT_TRUE(dev->Send(arms[0].conn, AlarmMessage()));
        std::vector<Call> got = Calls::Get().Wait(1);
        ASSERT_EQ(1u, got.size());
        const Call& c = got[0];
        EXPECT_EQ(last, c.form);
        EXPECT_EQ(kAlarmCommand, c.command);
        EXPECT_EQ(kAlarmLength, c.length);
        if (last != 1) {
            EXPECT_EQ("127.0.0.2", c.address);
        }
        if (last == 1 || last == 4) {
            EXPECT_EQ(user, c.user);
        }
        if (last == 2) {
            EXPECT_EQ(dev->TcpPort(), c.port);
        }
        // A value registered earlier must not leak into a form without one: the row {4, 0} expects
        // null although g_value4 was given just before.
        EXPECT_EQ(last == 3 ? &g_value3 : last == 4 ? &g_value4 : nullptr, c.value);
    }
    // A null function of the form in force switches the delivery off.
    ASSERT_EQ(TRUE, FLK_SetDVRMessCallBack_NEW(nullptr));
    Calls::Get().Clear();
    ASSERT_TRUE(dev->Send(arms[0].conn, AlarmMessage()));
    // The last row {2, 4} registered Form4 last, so the null given through the NEW setter is
    // expected to silence that one too. The empty list means that 500 ms passed without a call.
    EXPECT_TRUE(Calls::Get().Wait(1, 500).empty());
    EXPECT_EQ(TRUE, FLK_CloseAlarmChan_V30(handle));
    EXPECT_EQ(TRUE, FLK_Logout(user));
}

TEST_F(AlarmExport, TheArmingCommandByExportAndVersionAndTheCloseErrors)
{
    struct Case {
        uint32_t version;
        int which;  // 0 SetupAlarmChan, 1 _V30, 2 _V41 without record, 3 _V41 with one
        uint32_t command;
    };
    // The V30 and V41 exports arm with 0x111020 from version 0x0300209C on, while one version
    // lower V30 falls back to 0x30400. The plain export uses 0x30400 for both versions.
    const Case cases[] = {
        {0x0300209C, 0, 0x30400}, {0x0300209C, 1, 0x111020}, {0x0300209C, 2, 0x111020},
        {0x0300209C, 3, 0x111020}, {0x0300209B, 1, 0x30400},  {0x0300209B, 0, 0x30400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " export " << c.which);
        // A new device for each case starts with an empty recorder, so the single arming request
        // found below belongs to this case.
        auto dev = MakeDevice(c.version);
        int32_t user = Login(*dev);
        ASSERT_GE(user, 0) << FLK_GetLastError();
        FLK_SETUPALARM_PARAM setup;
        std::memset(&setup, 0, sizeof setup);
        setup.dwSize = sizeof setup;
        int32_t handle = c.which == 0   ? FLK_SetupAlarmChan(user)
                         : c.which == 1 ? FLK_SetupAlarmChan_V30(user)
                                        : FLK_SetupAlarmChan_V41(user, c.which == 3 ? &setup : nullptr);
        ASSERT_GE(handle, 0) << FLK_GetLastError();
        std::vector<simdev::Request> arms = Arms(*dev);
        ASSERT_EQ(1u, arms.size());
        EXPECT_EQ(c.command, arms[0].head.command);
        SDK_STATE s;
        ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
        EXPECT_EQ(1u, s.dwTotalAlarmChanNum);
        // Handles out of range and empty slots, while the engine is in use.
        const struct {
            int32_t handle;
            uint32_t error;
        } bad[] = {{1024, 17}, {-1, 17}, {handle == 5 ? 6 : 5, 12}};
        // 1024 and -1 lie outside the handle range and give 17. The third is in range but not
        // open, which gives 12; it is 5 unless the open handle is itself 5, then 6.
        for (const auto& b : bad) {
            SCOPED_TRACE(b.handle);
            EXPECT_EQ(FALSE, FLK_CloseAlarmChan(b.handle));
            EXPECT_EQ(b.error, FLK_GetLastError());
        }
        // Both close exports have the same signature, so the expression picks the function and
        // then calls it. Channels set up through V41 are closed through V30.
        EXPECT_EQ(TRUE, (c.which == 0 ? FLK_CloseAlarmChan : FLK_CloseAlarmChan_V30)(handle));
        EXPECT_EQ(0u, FLK_GetLastError());
        // The first close emptied the slot, so the same handle now gets the error of an empty
        // slot, and the count below drops to 0.
        EXPECT_EQ(FALSE, FLK_CloseAlarmChan_V30(handle));
        EXPECT_EQ(12u, FLK_GetLastError());
        ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
        EXPECT_EQ(0u, s.dwTotalAlarmChanNum);
        EXPECT_EQ(TRUE, FLK_Logout(user));
    }
    // The set-up checks the user first.
    EXPECT_EQ(-1, FLK_SetupAlarmChan_V30(2048));
    EXPECT_EQ(17u, FLK_GetLastError());
    // 2048 is out of range and gives 17; 7 is in range, but each user of the loop has logged out,
    // so it gives 102.
    EXPECT_EQ(-1, FLK_SetupAlarmChan(7));
    EXPECT_EQ(102u, FLK_GetLastError());
}

TEST_F(AlarmExport, TheLogoutClosesTheUsersAlarmChannels)
{
    auto dev = MakeDevice();
    int32_t user = Login(*dev);
    ASSERT_GE(user, 0);
    int32_t a = FLK_SetupAlarmChan_V30(user);
    // The two channels come from different set-up exports, so the logout has to close both kinds
    // for the count to go from 2 to 0.
    int32_t b = FLK_SetupAlarmChan(user);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    SDK_STATE s;
    ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
    EXPECT_EQ(2u, s.dwTotalAlarmChanNum);
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
    ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
    EXPECT_EQ(0u, s.dwTotalAlarmChanNum);
    EXPECT_EQ(FALSE, FLK_CloseAlarmChan_V30(a));
    EXPECT_EQ(12u, FLK_GetLastError());
}

// (type, user ID, handle, value, on the caller's thread)
using Report = std::tuple<uint32_t, int32_t, int32_t, void*, bool>;

// Collects exception reports for one test. The object's own address is registered as the
// callback's value, so no global is needed, and it must stay alive while it is registered.
struct Reports {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<Report> got;
    // Set when the object is constructed, so it names the test's thread; OnException compares its
    // own thread with it.
    std::thread::id caller = std::this_thread::get_id();

    static int32_t OnException(uint32_t type, int32_t user, int32_t handle, void* self)
    {
        Reports* r = static_cast<Reports*>(self);
        std::lock_guard<std::mutex> g(r->lock);
        r->got.emplace_back(type, user, handle, self, std::this_thread::get_id() == r->caller);
        r->cv.notify_all();
        return 0;
    }
    // Waits for n reports, then moves out everything collected, so each report is handed over
    // once. A timeout gives fewer than n or none; Take(0, 0) has its condition met already and
    // just empties the list.
    std::vector<Report> Take(size_t n, int ms = 10000)
    {
        std::unique_lock<std::mutex> g(lock);
        cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return got.size() >= n; });
        std::vector<Report> out;
        out.swap(got);
        return out;
    }
};

// A device whose port goes away (connections refused) and comes back.
class FlakyDevice {
public:
    FlakyDevice() { Up(); }
    // Opens the device, retrying when the constructor throws, as it may while the old port cannot
    // be bound yet. 500 tries 10 ms apart allow about 5 s. It is a method of its own because a
    // fatal assertion cannot be used directly in a constructor.
    void Up()
    {
        for (int i = 0; i < 500 && !m_device; ++i) {
            try {
                m_device = MakeDevice(0x0300209C, m_port);
            } catch (const std::runtime_error&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ASSERT_TRUE(m_device != nullptr);
        // The first Up() passes port 0 and keeps the port it got. Later ones ask for the same,
        // because the logged-in user knows only that port.
        m_port = m_device->TcpPort();
    }
    void Down() { m_device.reset(); }
    // Valid only while the device is up; after Down() there is no object behind the reference.
    simdev::Device& Device() { return *m_device; }

private:
    uint16_t m_port = 0;
    std::unique_ptr<simdev::Device> m_device;
};

// The window's client messages (message, type, handle) until one of the given
// type came or the wait ended; every message seen is returned.
std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> WindowMessagesUntil(xcb_connection_t* c, uint32_t type,
                                                                          int seconds = 10)
{
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> got;
    auto seen = [&] {
        for (const auto& m : got) {
            if (std::get<1>(m) == type) {
                return true;
            }
        }
        return false;
    };
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!seen() && std::chrono::steady_clock::now() < end) {
        // Drains every queued event before sleeping on the socket, because xcb may already have
        // read events into its own queue, where poll() would not see them.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            // The top bit marks an event that another client sent, so it is masked off before the
            // type is compared.
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                EXPECT_EQ(32, m->format);
                got.emplace_back(m->data.data32[0], m->data.data32[1], m->data.data32[2]);
            }
            free(e);
        }
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        // The short timeout brings the loop back to its deadline check even if nothing arrives.
        poll(&p, 1, 50);
    }
    return got;
}

TEST_F(AlarmExport, KeepAliveExceptionsGoToThePoolThenTheWindowThenThePoolAgain)
{
    ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "the test needs an X display (Xvfb)";
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(0, xcb_connection_has_error(x));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    xcb_window_t w = xcb_generate_id(x);
    // The event mask is left unset: under X, an event sent with an empty mask goes to the client
    // that created the window, which is this connection.
    xcb_create_window(x, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    // xcb buffers its requests; the flush makes the server create the window before its ID is
    // given to the library.
    xcb_flush(x);

    Reports reports;
    ASSERT_EQ(TRUE, FLK_SetExceptionCallBack_V30(0, 0, &Reports::OnException, &reports));
    LOCAL_CFG_KEEP_ALIVE keep = {30000, 3};
    ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_KEEP_ALIVE, &keep));
    FlakyDevice dev;
    int32_t user = Login(dev.Device());
    ASSERT_GE(user, 0) << FLK_GetLastError();

    // Waits for a report of the type on the pool; every report seen is the user's, off the caller's thread.
    auto expectCallback = [&](uint32_t type) {
        bool found = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!found && std::chrono::steady_clock::now() < end) {
            // Waits in slices of 500 ms so that the deadline is looked at between them. Reports of
            // other types may come first; they do not end the wait but must still carry this user
            // and value.
            for (const Report& r : reports.Take(1, 500)) {
                EXPECT_EQ(user, std::get<1>(r));
                EXPECT_EQ(&reports, std::get<3>(r));
                EXPECT_FALSE(std::get<4>(r)) << "on a pool thread";
                if (std::get<0>(r) == type) {
                    EXPECT_EQ(user, std::get<2>(r)) << "the user index as handle";
                    found = true;
                }
            }
        }
        EXPECT_TRUE(found) << std::hex << type;
    };
    auto expectWindow = [&](uint32_t message, uint32_t type) {
        bool found = false;
        for (const auto& m : WindowMessagesUntil(x, type)) {
            EXPECT_EQ(message, std::get<0>(m));
            if (std::get<1>(m) == type) {
                EXPECT_EQ(uint32_t(user), std::get<2>(m));
                found = true;
            }
        }
        EXPECT_TRUE(found) << std::hex << type;
    };
    dev.Down();
    expectCallback(kLost);
    dev.Up();
    expectCallback(kBack);

    // Reports still on their way to the pool (a re-login's) are not the window's concern.
    reports.Take(100, 500);
    const uint32_t message = 0x0465;
    // The callback is given together with the window, and the window is expected to win: the
    // messages go to it and the callback stays quiet until the window is cleared.
    ASSERT_EQ(TRUE, FLK_SetExceptionCallBack_V30(message, w, &Reports::OnException, &reports));
    dev.Down();
    expectWindow(message, kLost);
    dev.Up();
    expectWindow(message, kBack);
    // Does not wait: by now both window messages have come, so a report sent to the callback by
    // mistake would normally be in the list.
    for (const Report& r : reports.Take(0, 0)) {
        ADD_FAILURE() << "the callback got 0x" << std::hex << std::get<0>(r) << " while a window is set";
    }

    // Clearing the window puts the callback back in force.
    ASSERT_EQ(TRUE, FLK_SetDVRMessage(message, 0));
    dev.Down();
    expectCallback(kLost);
    dev.Up();
    expectCallback(kBack);

    EXPECT_EQ(TRUE, FLK_Logout(user));
    xcb_disconnect(x);
}

// Four devices push alarms while another thread replaces the callbacks.
TEST_F(AlarmExport, AlarmsFromFourDevicesWhileTheCallbacksAreReplaced)
{
    std::vector<std::unique_ptr<simdev::Device>> devs;
    std::vector<int32_t> users, handles;
    std::vector<uint64_t> conns;
    for (int i = 0; i < 4; ++i) {
        devs.push_back(MakeDevice());
        users.push_back(Login(*devs.back()));
        ASSERT_GE(users.back(), 0);
        handles.push_back(FLK_SetupAlarmChan_V30(users.back()));
        ASSERT_GE(handles.back(), 0);
        std::vector<simdev::Request> arms = Arms(*devs.back());
        ASSERT_EQ(1u, arms.size());
        conns.push_back(arms[0].conn);
    }
    // Some form has to be in force before the first alarm, as the changer thread may start late.
    Register(4);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int round = 0; !stop.load(); ++round) {
            // Goes through Form0 to Form4 and round again, so each alarm may arrive in a different
            // form. The exception callback is replaced in the same loop, though no report of it is
            // expected.
            Register(round % 5);
            FLK_SetExceptionCallBack_V30(0, 0, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const int kEach = 50;
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value, since the loop variable changes while the threads run.
        // Each sender has a device and a connection to itself.
        senders.emplace_back([&, i] {
            for (int n = 0; n < kEach; ++n) {
                EXPECT_TRUE(devs[i]->Send(conns[i], AlarmMessage()));
            }
        });
    }
    for (std::thread& t : senders) {
        t.join();
    }
    // Every alarm reaches some form: all five are registered in turn.
    std::vector<Call> got = Calls::Get().Wait(4 * kEach, 20000);
    // Stopped only after the wait, so the callbacks keep changing while alarms are still being
    // delivered.
    stop = true;
    changer.join();
    // 4 devices with 50 alarms each make 200: an alarm lost during a replacement leaves the list
    // short after the 20 s wait.
    EXPECT_EQ(size_t(4 * kEach), got.size());
    for (const Call& c : got) {
        EXPECT_EQ(kAlarmCommand, c.command);
    }
    for (size_t i = 0; i < devs.size(); ++i) {
        EXPECT_EQ(TRUE, FLK_CloseAlarmChan_V30(handles[i]));
        EXPECT_EQ(TRUE, FLK_Logout_V30(users[i]));
    }
}

}  // namespace
