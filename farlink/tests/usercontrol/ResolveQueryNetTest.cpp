// The resolve queries against the simulated device acting as a resolve server, in the
// private and the HTTP form, with the replies it may get wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "Device.h"
#include "Resolve.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/ResolveQuery.h"

using simdev::Bytes;
using simdev::ToHex;

namespace {

// Starts the SDK once before the tests of this program and shuts it down after the last one.
class SdkEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(GetGlobalCtrl()->InitSDK(), 0); }
    void TearDown() override { GetGlobalCtrl()->FiniSDK(); }
};

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

// Builds on the "old" profile and turns the device into a resolve server that gives the passed
// answer. UDP stays off, as the queries here go over TCP.
simdev::DeviceOptions Server(const simdev::ResolveAnswer& a)
{
    simdev::DeviceOptions o;
    std::string error;
    EXPECT_TRUE(simdev::LoadNamedProfile("old", o.profile, error)) << error;
    o.resolve = true;
    o.resolveAnswer = a;
    o.udp = false;
    return o;
}

// Fills a by-name query for the server at 127.0.0.2. Names longer than their field are cut, and
// one that fills it exactly has no closing zero, which is the case NickOfAWholeField tests.
RESOLVE_QUERY ByName(uint16_t port, const std::string& nick, const std::string& serial)
{
    RESOLVE_QUERY q;
    // The clearing supplies the zeros after short names and the empty device address.
    std::memset(&q, 0, sizeof q);
    q.dwQueryType = kResolveByName;
    XRT_MakeAddrByString(XRT_AF_INET, "127.0.0.2", port, &q.struServerAddr);
    std::memcpy(q.sNickName, nick.data(), std::min(nick.size(), sizeof q.sNickName));
    std::memcpy(q.sSerialNumber, serial.data(), std::min(serial.size(), sizeof q.sSerialNumber));
    return q;
}

struct PrivateCase {
    const char* name;
    // Takes the port as an argument because the server, and with it the port, exists only once the
    // test body runs.
    std::function<RESOLVE_QUERY(uint16_t)> query;
    simdev::ResolveAnswer answer;
    Bytes request;  // what the server must have read
    int result;
    // Compared for failing rows alone; successful ones leave it at 0 without a check.
    uint32_t error;
    // May be null, in which case a successful row checks no reply fields.
    std::function<void(const RESOLVE_RESULT&)> check;
};

// Fills the fields of both reply kinds whatever the kind, so a row can ask for either. A cut of 0
// leaves the body whole, and another value shortens it to that many bytes.
simdev::ResolveAnswer Kind(uint8_t kind, size_t cut = 0)
{
    simdev::ResolveAnswer a;
    a.kind = kind;
    a.wordA = 0x11223344;
    a.wordB = 0x55667788;
    a.address = "10.20.30.40";
    a.port = 8123;
    a.text = "front-door-camera";
    a.cutBodyTo = cut;
    return a;
}

std::vector<PrivateCase> PrivateCases()
{
    auto nameQuery = [](const std::string& nick, const std::string& serial) {
        // Captures by value: the strings passed in may be temporaries that are gone long before
        // the test calls this.
        return [=](uint16_t port) { return ByName(port, nick, serial); };
    };
    // Starts from an empty by-name query and switches its type. The text is kept as a bare
    // pointer, which holds because the rows pass string literals.
    auto addrQuery = [](int family, const char* text) {
        return [=](uint16_t port) {
            RESOLVE_QUERY q = ByName(port, "", "");
            q.dwQueryType = kResolveByAddress;
            XRT_MakeAddrByString(family, text, 0, &q.struDevAddr);
            return q;
        };
    };
    auto address = [](const char* text, uint16_t port) {
        return [=](const RESOLVE_RESULT& r) {
            // The two words are the ones Kind puts in the answer, so a swap or a wrong byte order
            // shows.
            EXPECT_EQ(1, r.byReplyKind);
            EXPECT_EQ(0x11223344u, r.dwWordA);
            EXPECT_EQ(0x55667788u, r.dwWordB);
            EXPECT_STREQ(text, r.struAddress.sAddress);
            EXPECT_EQ(port, r.struAddress.wPort);
        };
    };
    const std::string nick32(32, 'n');
    return {
        {"NickAbSerial123", nameQuery("ab", "123"), Kind(1), simdev::WriteResolveRequest(1, "ab", "123", 0), 0, 0,
         address("10.20.30.40", 8123)},
        {"NickOfAWholeField", nameQuery(nick32, std::string(48, 's')), Kind(1),
         simdev::WriteResolveRequest(1, nick32, std::string(48, 's'), 0), 0, 0, address("10.20.30.40", 8123)},
        {"ByAddress10001", addrQuery(XRT_AF_INET, "10.0.0.1"), Kind(3), simdev::WriteResolveRequest(2, "", "", 0x0A000001),
         0, 0,
         [](const RESOLVE_RESULT& r) {
             EXPECT_EQ(3, r.byReplyKind);
             // The length is bounded because a name may fill its 32 bytes with no closing zero;
             // the text here has 17.
             EXPECT_EQ(std::string("front-door-camera"), std::string(r.sName, strnlen(r.sName, 32)));
         }},
        {"ByAnIPv6Address", addrQuery(XRT_AF_INET6, "::1"), Kind(3), simdev::WriteResolveRequest(2, "", "", 0), 0, 0,
         nullptr},
        {"Kind1Of15Bytes", nameQuery("ab", "1"), Kind(1, 15), simdev::WriteResolveRequest(1, "ab", "1", 0), 0, 0,
         address("10.20.30.40", 8123)},
        {"Kind1Of14Bytes", nameQuery("ab", "1"), Kind(1, 14), simdev::WriteResolveRequest(1, "ab", "1", 0), -1, 97,
         nullptr},
        {"Kind3Of40Bytes", addrQuery(XRT_AF_INET, "10.0.0.1"), Kind(3, 40),
         simdev::WriteResolveRequest(2, "", "", 0x0A000001), -1, 97, nullptr},
        {"HeadOnly", nameQuery("ab", "1"), Kind(1, 8), simdev::WriteResolveRequest(1, "ab", "1", 0), -1, 97, nullptr},
        {"OtherKindForTheQuery", nameQuery("ab", "1"), Kind(3), simdev::WriteResolveRequest(1, "ab", "1", 0), 0, 0,
         [](const RESOLVE_RESULT& r) {
             // A kind other than the one asked for is still a success. The kind and the words are
             // filled, while the address stays empty because the test cleared the result
             // beforehand.
             EXPECT_EQ(3, r.byReplyKind);
             EXPECT_EQ(0x55667788u, r.dwWordB);
             EXPECT_STREQ("", r.struAddress.sAddress) << "only the kind asked for is filled";
         }},
    };
}

class PrivateResolve : public ::testing::TestWithParam<PrivateCase> {};

// Each row gets a fresh server, so the recorder holds that row's traffic alone. The checks after
// the result apply to failed queries as well: the request must have gone out whole, and no link
// may remain registered.
TEST_P(PrivateResolve, AgainstTheServer)
{
    const PrivateCase& c = GetParam();
    simdev::Device d(Server(c.answer));
    RESOLVE_QUERY q = c.query(d.TcpPort());
    RESOLVE_RESULT r;
    // Needed by the checks that expect an unfilled field to be empty.
    std::memset(&r, 0, sizeof r);
    // If a failing query set no error number, this value would stay and the comparison below would
    // fail.
    SetLastErrorNumber(12345);
    EXPECT_EQ(c.result, QueryDeviceIPByPrivate(&q, &r));
    if (c.result != 0) {
        EXPECT_EQ(c.error, GetLastErrorNumber());
    } else if (c.check) {
        c.check(r);
    }
    std::vector<simdev::Request> reqs = d.GetRecorder().Requests();
    // Exactly one request also shows that a bad reply is not followed by a second try. It is fatal
    // because the next line indexes the first entry.
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(ToHex(c.request), ToHex(reqs[0].raw));
    EXPECT_EQ(0u, RegisteredLinkCount());
}

INSTANTIATE_TEST_SUITE_P(Cases, PrivateResolve, ::testing::ValuesIn(PrivateCases()),
                         [](const ::testing::TestParamInfo<PrivateCase>& i) { return std::string(i.param.name); });

// Pins the layout to fixed bytes, since the table compares the client only with this same writer.
// The leading length is little-endian and counts the whole request, 1e000000 for 30 bytes; the
// address closes the 21-byte form at offset 17, high byte first.
TEST(PrivateResolveRequest, TheExamplesByteForByte)
{
    Bytes a = simdev::WriteResolveRequest(1, "ab", "123", 0);
    ASSERT_EQ(30u, a.size());
    EXPECT_EQ("1e000000", ToHex(Bytes(a.begin(), a.begin() + 4)));
    Bytes b = simdev::WriteResolveRequest(2, "", "", 0x0A000001);
    ASSERT_EQ(21u, b.size());
    EXPECT_EQ("0a000001", ToHex(Bytes(b.begin() + 17, b.end())));
    // The server's reader agrees with the client that wrote them (checked in the table).
}

TEST(PrivateResolveRefusals, BadQueriesAndNoServer)
{
    simdev::Device d(Server(Kind(1)));
    RESOLVE_QUERY q = ByName(d.TcpPort(), "ab", "1");
    RESOLVE_RESULT r;
    // A type that is neither by name nor by address. Like the null query below, it must be refused
    // with 17 before a connection is opened, which the empty recorder shows.
    q.dwQueryType = 5;
    EXPECT_EQ(-1, QueryDeviceIPByPrivate(&q, &r));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(-1, QueryDeviceIPByPrivate(nullptr, &r));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(0u, d.GetRecorder().Requests().size());
    EXPECT_EQ(0u, d.GetRecorder().Events().size()) << "nothing connected";

    simdev::DeviceOptions refusing = Server(Kind(1));
    // This device has a port but turns connections away, so the query fails with 7 instead of 17.
    refusing.refuse = true;
    simdev::Device none(refusing);
    // Built anew, because the first query still carries the bad type and the other device's port.
    q = ByName(none.TcpPort(), "ab", "1");
    EXPECT_EQ(-1, QueryDeviceIPByPrivate(&q, &r));
    EXPECT_EQ(7u, GetLastErrorNumber());
    EXPECT_EQ(0u, RegisteredLinkCount());
}

// The expected bytes in full, header order included. The port parameter has no name because the
// Host line carries the address alone.
std::string HttpRequest(const char* path, const std::string& body, uint16_t)
{
    return std::string("POST /deviceService/") + path +
           ".do HTTP/1.1\r\nHost: 127.0.0.2\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct HttpCase {
    const char* name;
    // Changes one thing in an otherwise good answer, so a row's outcome can be laid to that
    // change.
    std::function<void(simdev::ResolveAnswer&)> answer;
    int result;
    uint32_t error;
    const char* address;
    int port;
};

class HttpResolve : public ::testing::TestWithParam<HttpCase> {};

TEST_P(HttpResolve, RepliesAgainstTheServer)
{
    const HttpCase& c = GetParam();
    simdev::ResolveAnswer a = Kind(1);
    c.answer(a);
    simdev::Device d(Server(a));
    // Eight bytes more than the callee may use, filled with a marker character, so a write past
    // the area becomes visible.
    char address[kResolveAddressText + 8];
    std::memset(address, '#', sizeof address);
    // A value no good reply can give; failing rows require it to be still there afterwards.
    int port = -5;
    SetLastErrorNumber(12345);
    // Both a nick name and a serial are passed, each with its length, and the expected body shows
    // that the serial is the one used.
    EXPECT_EQ(c.result, QueryDeviceIPByHttp("127.0.0.2", d.TcpPort(), "nick", 4, "SN0001", 6, address, &port));
    if (c.result == 0) {
        EXPECT_STREQ(c.address, address);
        EXPECT_EQ(c.port, port);
    } else {
        EXPECT_EQ(c.error, GetLastErrorNumber());
        EXPECT_EQ(-5, port);
    }
    EXPECT_EQ('#', address[kResolveAddressText]) << "nothing past the caller's area";
    std::vector<simdev::Request> reqs = d.GetRecorder().Requests();
    ASSERT_EQ(1u, reqs.size());
    // The space before the equals sign belongs to the expected bytes; the nick-name form has none
    // there.
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><request serial =\"SN0001\" version=\"1.0\"></request>";
    EXPECT_EQ(HttpRequest("queryDeviceInfoBySerial", body, d.TcpPort()),
              std::string(reqs[0].raw.begin(), reqs[0].raw.end()));
    EXPECT_EQ(0u, RegisteredLinkCount());
}

// Error 96 is the server's own refusal, 97 a reply that lacks a usable address, port or length,
// and 11 one too large to take. The limits are tested from both sides: addresses of 15 and 16
// characters, and ports 65535 and 65536, with 0 refused as well.
INSTANTIATE_TEST_SUITE_P(
    Replies, HttpResolve,
    ::testing::Values(HttpCase{"AddressAndPort", [](simdev::ResolveAnswer&) {}, 0, 0, "10.20.30.40", 8123},
                      HttpCase{"Refused", [](simdev::ResolveAnswer& a) { a.ret = 1; }, -1, 96, "", 0},
                      HttpCase{"NoCommport", [](simdev::ResolveAnswer& a) { a.omitCommport = true; }, -1, 97, "", 0},
                      HttpCase{"NoIp", [](simdev::ResolveAnswer& a) { a.omitIp = true; }, -1, 97, "", 0},
                      HttpCase{"AddressOf15Fits", [](simdev::ResolveAnswer& a) { a.address = "123.123.123.123"; }, 0,
                               0, "123.123.123.123", 8123},
                      HttpCase{"AddressOf16TooLong", [](simdev::ResolveAnswer& a) { a.address = "123.123.123.1234"; },
                               -1, 97, "", 0},
                      HttpCase{"Port65535", [](simdev::ResolveAnswer& a) { a.commport = "65535"; }, 0, 0,
                               "10.20.30.40", 65535},
                      HttpCase{"Port0", [](simdev::ResolveAnswer& a) { a.commport = "0"; }, -1, 97, "", 0},
                      HttpCase{"Port65536", [](simdev::ResolveAnswer& a) { a.commport = "65536"; }, -1, 97, "", 0},
                      HttpCase{"PortNotANumber", [](simdev::ResolveAnswer& a) { a.commport = "80a"; }, -1, 97, "", 0},
                      HttpCase{"PortEmpty", [](simdev::ResolveAnswer& a) { a.commport = " "; }, -1, 97, "", 0},
                      HttpCase{"NoContentLength", [](simdev::ResolveAnswer& a) { a.omitContentLength = true; }, -1,
                               97, "", 0},
                      HttpCase{"ReplyOver2048", [](simdev::ResolveAnswer& a) { a.padTo = 3000; }, -1, 11, "", 0}),
    [](const ::testing::TestParamInfo<HttpCase>& i) { return std::string(i.param.name); });

// The first call is the one that should reach the server. The later ones must fail with 17 before
// sending, so the recorder still holds one request at the end.
TEST(HttpResolveRequest, NickNameFormAndRefusals)
{
    simdev::Device d(Server(Kind(1)));
    char address[kResolveAddressText];
    int port = 0;
    // A serial with a zero flag falls to the nick-name form.
    EXPECT_EQ(0, QueryDeviceIPByHttp("127.0.0.2", d.TcpPort(), "frontcam", 8, "SN0001", 0, address, &port));
    std::vector<simdev::Request> reqs = d.GetRecorder().Requests();
    ASSERT_EQ(1u, reqs.size());
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><request nickname=\"frontcam\" version=\"1.0\"></request>";
    EXPECT_EQ(HttpRequest("queryDeviceInfoByNickName", body, d.TcpPort()),
              std::string(reqs[0].raw.begin(), reqs[0].raw.end()));
    // With both lengths 0 neither name counts as given, although both pointers are valid.
    EXPECT_EQ(-1, QueryDeviceIPByHttp("127.0.0.2", d.TcpPort(), "frontcam", 0, "SN0001", 0, address, &port));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // The reverse case: lengths without text behind them are refused too.
    EXPECT_EQ(-1, QueryDeviceIPByHttp("127.0.0.2", d.TcpPort(), nullptr, 3, nullptr, 3, address, &port));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // A body that would not fit its 200-byte area.
    const std::string huge(180, 's');
    // The fixed text of the serial form takes 82 characters, so with 180 more the body would need
    // 262.
    EXPECT_EQ(-1, QueryDeviceIPByHttp("127.0.0.2", d.TcpPort(), nullptr, 0, huge.c_str(), 180, address, &port));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(1u, d.GetRecorder().Requests().size());
    EXPECT_EQ(0u, RegisteredLinkCount());
}

}  // namespace
