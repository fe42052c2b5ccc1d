// The request heads a kind-0 link writes, byte for byte as the simulated device
// recorded them, against bytes laid out here from the head tables; and the reply
// statuses the link reports.
#include <sys/socket.h>
#include <unistd.h>

#include "../base/LogCapture.h"
#include "LinkTestSupport.h"

using namespace linktest;
using simdev::Bytes;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

// The four bytes all differ (00 01 23 45), so a user id written in the wrong byte order or at the
// wrong offset shows in the hex comparison.
const uint32_t kUser = 0x00012345;

// The peer address simdev saw for its connection (the link's own local address).
std::string PeerHost(simdev::Device& d, uint64_t conn)
{
    // The event text is "open " and then host:port. Cutting at the last colon removes just the
    // port, so an IPv6 host keeps its own colons: "open ::1:40000" gives "::1".
    for (const simdev::ConnEvent& e : d.GetRecorder().Events()) {
        if (e.conn == conn && e.what.rfind("open ", 0) == 0) {
            std::string peer = e.what.substr(5);
            return peer.substr(0, peer.rfind(':'));
        }
    }
    // With an empty host inet_pton fails and the client field of the expected head stays zero, so
    // a missing event surfaces as a byte mismatch.
    return "";
}

Bytes Mac()
{
    // Asked of the SDK itself, so the expected heads follow whatever address it reports on the
    // machine running the test.
    uint8_t mac[6];
    GetGlobalCtrl()->GetLocalMAC(mac);
    return Bytes(mac, mac + 6);
}

// The vector must already reach at + 4 bytes; operator[] neither grows nor checks it.
void Put32(Bytes& b, size_t at, uint32_t v)
{
    simdev::PutBe32(&b[at], v);
}

// The IPv4 client field: d, c, b, a.
void PutClientV4(Bytes& b, size_t at, const std::string& host)
{
    in_addr a{};
    inet_pton(AF_INET, host.c_str(), &a);
    const uint8_t* q = reinterpret_cast<const uint8_t*>(&a.s_addr);
    b[at] = q[3];
    b[at + 1] = q[2];
    b[at + 2] = q[1];
    b[at + 3] = q[0];
}

// Unlike the IPv4 field, the sixteen bytes go in network order, unreversed: ::1 is fifteen zero
// bytes and then 01.
void PutClientV6(Bytes& b, size_t at, const std::string& host)
{
    in6_addr a{};
    inet_pton(AF_INET6, host.c_str(), &a);
    std::memcpy(&b[at], &a, 16);
}

// The peer travels with the bytes because the head carries the link's own address, which is known
// only once the device has seen the connection.
struct Sent {
    Bytes raw;
    std::string peer;
};

// Opens a link for `command`, sends it once with `body`, and returns what the
// device read and the address it saw.
Sent SendOnce(simdev::Device& d, LINK_PARAM p, uint32_t command, const Bytes& body, bool whole = true)
{
    int32_t index = -1;
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
    // returning void.
    EXPECT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &index), 0) << LastError();
    // Taken before sending, so all[before] is this call's request even on a device that has served
    // others, as in the IPv6 test with its two links.
    size_t before = d.GetRecorder().Requests().size();
    SEND_BUF send{body.empty() ? nullptr : const_cast<uint8_t*>(body.data()), static_cast<uint32_t>(body.size()), 0};
    RECV_BUF recv{};
    // A head whose total announces more than is sent gets no answer.
    recv.dwTimeout = whole ? 2000 : 100;
    uint8_t reply[256];
    recv.pBuf = reply;
    recv.len = sizeof reply;
    // The result goes unchecked: an unanswered head makes the call fail, yet its bytes are still
    // what the caller compares.
    SendCommandWithRecv(index, command, &send, &recv);
    Sent s;
    if (whole) {
        EXPECT_TRUE(d.GetRecorder().WaitRequests(before + 1, 3000));
        std::vector<simdev::Request> all = d.GetRecorder().Requests();
        if (all.size() > before) {
            s.raw = all[before].raw;
            s.peer = PeerHost(d, all[before].conn);
        }
    } else {
        // An incomplete request is looked up by connection instead of in Requests(). The newest
        // event names this link's connection, because the cases that come here use a fresh device
        // and open a single link on it.
        std::vector<simdev::ConnEvent> events = d.GetRecorder().Events();
        uint64_t conn = events.empty() ? 0 : events.back().conn;
        s.raw = d.GetRecorder().ReceivedBytes(conn);
        s.peer = PeerHost(d, conn);
    }
    EXPECT_EQ(CloseCommandConnection(index), 0);
    return s;
}

struct CommandCase {
    const char* name;
    uint32_t command;
    uint32_t devVersion;
    uint8_t linkFlag;
    size_t bodyLength;
    uint32_t total;  // as the head must carry it
    // Expected in byte 4 of the head. It follows devVersion: 0x0300209B still gives 90, 0x0300209C
    // gives 99.
    uint8_t version;
};

class CommandHeadV4 : public ::testing::TestWithParam<CommandCase> {};

// Builds the expected 32-byte head field by field, appends the body and compares the whole with
// what arrived, so a missing or surplus byte fails as well as a wrong one. Each row gets its own
// device.
TEST_P(CommandHeadV4, BytesAsTheDeviceReadThem)
{
    const CommandCase& c = GetParam();
    simdev::Device d(DeviceOptions());
    d.GetScript().Add(Answer(c.command, simdev::ReplySpec::Status(1)));
    LINK_PARAM p = Param(0x20000, d.TcpPort());
    p.dwUserID = kUser;
    p.dwDevVersion = c.devVersion;
    p.byLinkFlag = c.linkFlag;
    Bytes body(c.bodyLength);
    for (size_t i = 0; i < body.size(); ++i) {
        // Seven and 256 have no common factor, so the pattern 1, 8, 15, ... repeats only after 256
        // bytes, and a smaller shift inside the 5000-byte body is noticed.
        body[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    // The last argument is false for the rows whose total is fixed: Fixed184 announces 184 bytes
    // while only 32 + 0 are sent, so the device would wait for the rest.
    Sent s = SendOnce(d, p, c.command, body, c.total == 32 + c.bodyLength);

    // Starting from zero also checks the bytes not set below: 7 to 11, 30 and 31 must arrive as
    // zero.
    Bytes want(32, 0);
    Put32(want, 0, c.total);
    want[4] = c.version;
    want[5] = 0;
    want[6] = c.linkFlag;
    Put32(want, 12, c.command);
    PutClientV4(want, 16, s.peer);
    Put32(want, 20, kUser);
    Bytes mac = Mac();
    std::copy(mac.begin(), mac.end(), want.begin() + 24);
    want.insert(want.end(), body.begin(), body.end());
    EXPECT_EQ(simdev::ToHex(s.raw), simdev::ToHex(want));
}

// In the ordinary rows the total is 32 plus the body, such as 32 + 20 = 52 or 32 + 5000 = 5032.
// The two Fixed rows announce 184 and 56 with no body at all. The names become part of the gtest
// test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Heads, CommandHeadV4,
    ::testing::Values(CommandCase{"EmptyBody", 0x20000, 0x02011A0D, 0, 0, 32, 90},
                      CommandCase{"Body", 0x20000, 0x02011A0D, 5, 20, 52, 90},
                      CommandCase{"VersionJustBelow", 0x20000, 0x0300209B, 0, 4, 36, 90},
                      CommandCase{"VersionAtSwitch", 0x20000, 0x0300209C, 0, 4, 36, 99},
                      // Head and body beyond the link's 1024-byte head area.
                      CommandCase{"LargeBody", 0x20000, 0x0300209C, 2, 5000, 5032, 99},
                      CommandCase{"Fixed184", 0x111095, 0x0300209C, 0, 0, 184, 99},
                      CommandCase{"Fixed56", 0x20501, 0x02011A0D, 0, 0, 56, 90}),
    [](const ::testing::TestParamInfo<CommandCase>& i) { return std::string(i.param.name); });

// The login head is 36 bytes long. The login word takes offset 16, where the command head has the
// client address; the address moves to 24 and the MAC to 28, which leaves 34 for the three. Byte 6
// stays zero although the link has a flag.
TEST(LoginHead, IPv4BytesWithTheThreeAt34)
{
    simdev::Device d(DeviceOptions());
    LINK_PARAM p = Param(0x10000, d.TcpPort());
    p.dwDevVersion = 0x0300209C;
    p.dwLoginWord = 0xA1B2C3D4;
    p.byLinkFlag = 9;  // the login head has no flag byte
    Bytes body(48, 0x5A);
    Sent s = SendOnce(d, p, 0x10000, body);

    Bytes want(36, 0);
    Put32(want, 0, 36 + 48);
    want[4] = 99;
    Put32(want, 12, 0x10000);
    Put32(want, 16, 0xA1B2C3D4);
    PutClientV4(want, 24, s.peer);
    Bytes mac = Mac();
    std::copy(mac.begin(), mac.end(), want.begin() + 28);
    want[34] = 3;
    want.insert(want.end(), body.begin(), body.end());
    EXPECT_EQ(simdev::ToHex(s.raw), simdev::ToHex(want));
}

// Both IPv6 forms set byte 5 to 1 and put the 16-byte address at the end, which makes 32 + 16 = 48
// for a command and 36 + 16 = 52 for a login. The four bytes that hold the IPv4 address in the
// short forms stay zero.
TEST(CommandHead, IPv6FormsOfCommandAndLogin)
{
    simdev::Device d(DeviceOptions());
    d.GetScript().Add(Answer(0x20000, simdev::ReplySpec::Status(1)));
    LINK_PARAM p = Param(0x20000, d.Tcp6Port(), "::1");
    p.dwUserID = kUser;
    p.dwDevVersion = 0x02011A0D;
    p.byLinkFlag = 4;  // not carried by the IPv6 form
    Bytes body = {1, 2, 3};
    Sent s = SendOnce(d, p, 0x20000, body);
    Bytes want(48, 0);
    Put32(want, 0, 48 + 3);
    want[4] = 90;
    want[5] = 1;
    Put32(want, 12, 0x20000);
    Put32(want, 20, kUser);
    Bytes mac = Mac();
    std::copy(mac.begin(), mac.end(), want.begin() + 24);
    PutClientV6(want, 32, s.peer);
    want.insert(want.end(), body.begin(), body.end());
    EXPECT_EQ(simdev::ToHex(s.raw), simdev::ToHex(want));

    LINK_PARAM l = Param(0x10010, d.Tcp6Port(), "::1");
    l.dwDevVersion = 0x0300209C;
    l.dwLoginWord = 0x01020304;
    Bytes loginBody(16, 0x33);
    // A second link on the same device; SendOnce counts the recorded requests first and so returns
    // this one, not the command above.
    Sent login = SendOnce(d, l, 0x10010, loginBody);
    Bytes lw(52, 0);
    Put32(lw, 0, 52 + 16);
    lw[4] = 99;
    lw[5] = 1;
    Put32(lw, 12, 0x10010);
    Put32(lw, 16, 0x01020304);
    std::copy(mac.begin(), mac.end(), lw.begin() + 28);
    PutClientV6(lw, 36, login.peer);
    lw.insert(lw.end(), loginBody.begin(), loginBody.end());
    EXPECT_EQ(simdev::ToHex(login.raw), simdev::ToHex(lw));
}

TEST(PushHead, OnAnAdoptedSocket)
{
    simdev::Device d(DeviceOptions());
    // A listen socket of the test stands for the listen server the device pushes to.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at zero, so the kernel picks a free one at bind and getsockname reads it
    // back for the device to connect to.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    // The kernel completes the handshake from the listen backlog, so the device can connect before
    // accept4 is called.
    uint64_t conn = d.Connect("127.0.0.1", ntohs(a.sin_port), Bytes{}, false, true);
    ASSERT_NE(conn, 0u);
    int sock = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(sock, 0);
    close(listener);

    LINK_PARAM p = Param(0x20000, 0);
    p.byPushLink = 1;
    // Together with iSocket this makes the link use the accepted connection instead of dialling,
    // which is why Param gets port 0.
    p.iSocket = sock;
    p.dwUserID = kUser;
    int32_t index = -1;
    ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &index), 0) << LastError();
    Bytes body = {9, 8, 7, 6, 5};
    SEND_BUF send{body.data(), 5, 0};
    ASSERT_EQ(SendHeaderWithoutRecvInConnection(index, 0x111021, &send), 0) << LastError();
    // No reply is awaited on this path, so the test waits for the device's record before it closes
    // the link.
    ASSERT_TRUE(d.GetRecorder().WaitRequests(1, 3000));
    EXPECT_EQ(CloseCommandConnection(index), 0);

    // This head has its own layout: the command stands at 8, and the word at 28 is the body length
    // alone, 5, not a total with the head. The user id given to the link appears nowhere in it.
    Bytes want(32, 0);
    want[0] = 0xD7;
    want[1] = 0xC9;
    want[2] = 0xCE;
    want[3] = 0xC4;
    want[4] = 3;
    want[5] = 32;
    want[6] = 1;
    want[7] = 0x80;
    Put32(want, 8, 0x111021);
    Put32(want, 16, 1);
    Put32(want, 28, 5);
    want.insert(want.end(), body.begin(), body.end());
    simdev::Request r = d.GetRecorder().Requests().at(0);
    EXPECT_EQ(r.kind, simdev::HeadKind::Push);
    EXPECT_EQ(simdev::ToHex(r.raw), simdev::ToHex(want));
}

// One reply status and its effects. A failing result does not imply an error number: 39 and 100
// give -1 with error 0 and no log line, while 30 becomes 47 and 13 becomes 23.
struct StatusCase {
    uint32_t status;
    int result;
    uint32_t lastError;
    bool logged;  // "private DoReplyRecv status[...]"
};

TEST(ReplyStatus, ResultLastErrorAndLogLine)
{
    const StatusCase cases[] = {
        {1, 0, 0, false},  {39, -1, 0, false}, {100, -1, 0, false}, {30, -1, 47, true},
        {2, -1, 2, true},  {405, -1, 405, true}, {13, -1, 23, true},
    };
    simdev::Device d(DeviceOptions());
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.status);
        // The previous status is removed first, so the rule added next is the only one that can
        // answer.
        d.GetScript().Clear();
        d.GetScript().Add(Answer(0x20000, simdev::ReplySpec::Status(c.status, Bytes{1, 2, 3, 4})));
        flktest::LogCapture log;
        LINK_PARAM p = Param(0x20000, d.TcpPort());
        int32_t index = -1;
        ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &index), 0);
        RECV_BUF recv{};
        uint8_t body[16];
        recv.pBuf = body;
        recv.len = sizeof body;
        EXPECT_EQ(SendCommandWithRecv(index, 0x20000, nullptr, &recv), c.result);
        EXPECT_EQ(LastError(), c.lastError);
        // Status and body length are filled in for the refused replies too: the raw status before
        // any mapping, and the four body bytes.
        EXPECT_EQ(recv.nDvrStatus, c.status);
        EXPECT_EQ(recv.dwRecvLen, 4u);
        EXPECT_EQ(CloseCommandConnection(index), 0);
        std::string lines = log.Finish();
        // Compares two booleans, so a line logged for a silent status fails just as a missing one
        // does.
        EXPECT_EQ(lines.find("private DoReplyRecv status[") != std::string::npos, c.logged) << lines;
    }
}

class UdpLink : public ::testing::TestWithParam<uint32_t> {};

TEST_P(UdpLink, ExchangesWithTheDevice)
{
    simdev::Device d(DeviceOptions());
    d.GetScript().Add(Answer(0x20000, simdev::ReplySpec::Status(1)));
    LINK_PARAM p = Param(0x20000, d.UdpPort(), "127.0.0.2", GetParam());
    p.dwUserID = kUser;
    int32_t index = -1;
    ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &index), 0) << LastError();
    Bytes body = {0x11, 0x22};
    SEND_BUF send{body.data(), 2, 0};
    RECV_BUF recv{};
    recv.dwTimeout = 3000;
    EXPECT_EQ(SendCommandWithRecv(index, 0x20000, &send, &recv), 0) << LastError();
    EXPECT_EQ(recv.nDvrStatus, 1u);
    // The reply has no body and recv no buffer, yet 16 is reported here, whereas the TCP cases
    // above count just the body bytes.
    EXPECT_EQ(recv.dwRecvLen, 16u);
    ASSERT_TRUE(d.GetRecorder().WaitRequests(1, 3000));
    simdev::Request r = d.GetRecorder().Requests().at(0);
    EXPECT_EQ(r.kind, simdev::HeadKind::Command);
    Bytes want(32, 0);
    Put32(want, 0, 34);
    want[4] = 90;
    Put32(want, 12, 0x20000);
    // The connected datagram socket's own address is the client address.
    std::string peer;
    for (const simdev::ConnEvent& e : d.GetRecorder().Events()) {
        if (e.what.rfind("udp ", 0) == 0) {
            peer = e.what.substr(4, e.what.rfind(':') - 4);
        }
    }
    PutClientV4(want, 16, peer);
    Put32(want, 20, kUser);
    Bytes mac = Mac();
    std::copy(mac.begin(), mac.end(), want.begin() + 24);
    want.insert(want.end(), body.begin(), body.end());
    EXPECT_EQ(simdev::ToHex(r.raw), simdev::ToHex(want));
    EXPECT_EQ(CloseCommandConnection(index), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, UdpLink, ::testing::Values(1u, 3u));

}  // namespace
