// The listening exports against the simulated device on loopback: an alarm
// pushed to the old-style listener and to a listener of its own reaches its
// callback, naked data reaches its callback, and the failed starts give their
// use count back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "ExportTestSupport.h"
#include "FlkListen.h"
#include "Push.h"

using namespace exporttest;
using simdev::Bytes;

namespace {

// Each test starts a listener on a port from FreePort, lets the simulated device connect and send
// one message, and waits on a Got object that the callback receives as its user pointer. Got turns
// every callback into a line of text under a lock, so the test can compare strings afterwards.
// ListenCount is read around starts and stops to follow the use count. The time scale is set while
// this constant is initialised, before main runs the tests.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

// Binding with port 0, left by the zeroed address, makes the system pick a free port, and
// getsockname then reads which one it was. The socket is closed before returning because the
// listener has to bind that port itself. The result is in host byte order.
uint16_t FreePort()
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), len);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// The older alarm in little-endian host order behind the device's address.
Bytes OldAlarm(const std::string& from)
{
    Bytes area = simdev::MakeListenerPrefix0(from);
    // The body is 24 bytes: 04 00 00 00, then 10 00 00 00, then sixteen zeros. It goes behind the
    // address prefix, and the tests expect the callback to report the whole message as command
    // 0x1100.
    Bytes r(24, 0);
    simdev::PutLe32(&r[0], 4);
    simdev::PutLe32(&r[4], 0x10);
    simdev::Append(area, r);
    return simdev::MakeListenerMessage(2, area, true);
}

// Shared between the test and the library's callbacks, so every access to the list goes through
// the lock. An object has to outlive the listener that was given its address.
struct Got {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> what;  // "command address value" or "kind peer bytes"

    void Add(const std::string& s)
    {
        std::lock_guard<std::mutex> g(lock);
        what.push_back(s);
        cv.notify_all();
    }
    // Returns a copy of the list once it holds n entries, or after ten seconds with whatever is
    // there, so callers check the size before indexing. The predicate also covers an entry added
    // before the wait began.
    std::vector<std::string> Wait(size_t n)
    {
        std::unique_lock<std::mutex> g(lock);
        cv.wait_for(g, std::chrono::seconds(10), [&] { return what.size() >= n; });
        return what;
    }
    // Static, so it can be passed as a plain function pointer; the object comes back through user.
    // Just the command and the device address are kept.
    static int32_t OnAlarm(int32_t command, FLK_ALARMER* alarmer, char*, uint32_t, void* user)
    {
        char text[200];
        std::snprintf(text, sizeof text, "0x%x %s", command, alarmer->sDeviceIP);
        static_cast<Got*>(user)->Add(text);
        return 0;
    }
    static int32_t OnData(int32_t kind, FLK_NAKED_DATA_INFO* info, char* data, uint32_t length, void* user)
    {
        static_cast<Got*>(user)->Add(std::to_string(kind) + " " + info->sSocketIP + " " + Hex(data, length));
        return 0;
    }
};

uint32_t ListenCount()
{
    SDK_STATE s;
    EXPECT_EQ(TRUE, FLK_GetSDKState(&s));
    return s.dwTotalListenNum;
}

class ListenExport : public Started {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so the device is created on top of its preparation.
        Started::SetUp();
        m_dev.reset(new simdev::Device(Options(std::string("base cipher\n") + kAccount)));
    }
    // One message on a fresh connection from the device.
    void Send(uint16_t port, const Bytes& message, const char* host = "127.0.0.1")
    {
        EXPECT_NE(0u, m_dev->Connect(host, port, message, false, false));
    }
    std::unique_ptr<simdev::Device> m_dev;
};

TEST_F(ListenExport, TheOldStyleListenerDeliversToTheFormAndExistsOnce)
{
    Got got;
    ASSERT_EQ(TRUE, FLK_SetDVRMessageCallBack_V30(&Got::OnAlarm, &got));
    uint16_t port = FreePort();
    ASSERT_EQ(TRUE, FLK_StartListen("127.0.0.1", port)) << FLK_GetLastError();
    EXPECT_EQ(0u, FLK_GetLastError());
    // Taken while the first listener runs, so it is the value the refused second start must leave
    // unchanged.
    const uint32_t count = ListenCount();
    // A different port is used, so the refusal with 12 comes from the listener that already exists
    // and not from a port in use.
    EXPECT_EQ(FALSE, FLK_StartListen("127.0.0.1", FreePort()));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(count, ListenCount()) << "a failed start gives its use count back";
    Send(port, OldAlarm("10.20.30.40"));
    std::vector<std::string> alarms = got.Wait(1);
    ASSERT_EQ(1u, alarms.size());
    // The address is the one carried inside the message; the connection itself came from this
    // machine.
    EXPECT_EQ("0x1100 10.20.30.40", alarms[0]);
    EXPECT_EQ(TRUE, FLK_StopListen());
    EXPECT_EQ(FALSE, FLK_StopListen());
    EXPECT_EQ(12u, FLK_GetLastError());
}

TEST_F(ListenExport, AListenerOfItsOwnUsesItsCallbackAndTheBadHandlesAndLinkTypesGive17)
{
    Got own;
    uint16_t port = FreePort();
    int32_t handle = FLK_StartListen_V30("127.0.0.1", port, &Got::OnAlarm, &own);
    ASSERT_GE(handle, 0) << FLK_GetLastError();
    EXPECT_EQ(1u, ListenCount());
    Send(port, OldAlarm("10.1.1.1"));
    std::vector<std::string> alarms = own.Wait(1);
    ASSERT_EQ(1u, alarms.size());
    EXPECT_EQ("0x1100 10.1.1.1", alarms[0]);

    EXPECT_EQ(-1, FLK_StartServer("127.0.0.1", FreePort(), 2));
    EXPECT_EQ(17u, FLK_GetLastError());
    // 0x102 & 0xFF is 2, the type refused just above, while 0x100 further down has a low byte of 0
    // and is accepted.
    EXPECT_EQ(-1, FLK_StartServer("127.0.0.1", FreePort(), 0x102)) << "only the low byte counts";
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(1u, ListenCount());
    for (int32_t bad : {10, -1}) {
        EXPECT_EQ(FALSE, FLK_StopListen_V30(bad));
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    EXPECT_EQ(-1, FLK_StartRecvNakedDataListen(1, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_StopListen_V30(handle));
    EXPECT_EQ(0u, ListenCount());
    // A handle is spent after its stop, so stopping it again fails.
    EXPECT_EQ(FALSE, FLK_StopListen_V30(handle));

    int32_t server = FLK_StartServer("127.0.0.1", FreePort(), 0x100);
    ASSERT_GE(server, 0) << FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_StopServer(server));
}

TEST_F(ListenExport, NakedDataOnTheChosenAddressReachesItsCallback)
{
    // The listener takes the chosen local address; the device connects to it
    // from this host, so the traffic stays on the machine.
    char ips[16][16];
    uint32_t count = 0;
    int32_t bind = 0;
    ASSERT_EQ(TRUE, FLK_GetLocalIP(ips, &count, &bind));
    // Without an address ips[0] would hold nothing to listen on or connect to.
    if (count == 0) {
        GTEST_SKIP() << "no local IPv4 address";
    }
    ASSERT_EQ(TRUE, FLK_SetValidIP(0, 1));
    const std::string chosen = ips[0];
    FLK_NAKED_DATA_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.wPort = FreePort();
    int32_t handle = FLK_StartRecvNakedDataListen(1, &param);
    ASSERT_GE(handle, 0) << FLK_GetLastError();
    const uint32_t held = ListenCount();
    Got got;
    ASSERT_EQ(TRUE, FLK_SetNakedDataRecvCallBack(handle, &Got::OnData, &got));
    EXPECT_EQ(held, ListenCount()) << "the callback setter takes no use count";
    Bytes m = simdev::MakeListenerMessage(9, Bytes{1, 2, 3}, true);
    Send(param.wPort, m, chosen.c_str());
    std::vector<std::string> data = got.Wait(1);
    ASSERT_EQ(1u, data.size());
    // The callback is expected to get the complete message with its framing, not just the three
    // payload bytes.
    EXPECT_EQ("1 " + chosen + " " + Hex(m.data(), m.size()), data[0]);
    EXPECT_EQ(FALSE, FLK_SetNakedDataRecvCallBack(10, &Got::OnData, &got));
    EXPECT_EQ(TRUE, FLK_StopRecvNakedDataListen(handle));
    EXPECT_EQ(0u, ListenCount());
}

}  // namespace
