// The resolve-server lookups against the simulated resolve server: the query form
// chosen by the server port, the name cut of the private form, the reply kinds,
// and the argument checks that come before any traffic.
#include <cstdlib>

#include "ExportTestSupport.h"
#include "Resolve.h"

using namespace exporttest;

namespace {

// Set while statics are initialized, so the variable is in the environment before a test body
// runs. The last argument 1 overwrites a value inherited from the shell, and setenv returns 0 on
// success.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

// An address of its own on loopback, so that ports 80 and 7071 are ours to take.
const char* const kServer = "127.0.108.2";

// The callback runs last, on an answer that already holds the defaults, so a test states only what
// differs, such as kind or cutBodyTo. Tests that pass port 0 read the real port back with
// TcpPort().
simdev::DeviceOptions Server(uint16_t port, const std::function<void(simdev::ResolveAnswer&)>& change = nullptr)
{
    simdev::DeviceOptions o = ProfileOptions("old");
    o.resolve = true;
    o.ipv4 = kServer;
    o.port = port;
    o.tcp6 = false;
    o.resolveAnswer.address = "10.20.30.40";
    o.resolveAnswer.port = 8123;
    o.resolveAnswer.text = "front-door-camera";
    if (change) {
        change(o.resolveAnswer);
    }
    return o;
}

// Keeps the recorded order, so comparing the whole vector checks which forms were sent, their
// order and that no further request followed.
std::vector<std::string> Forms(simdev::Device& d)
{
    std::vector<std::string> out;
    for (const simdev::Request& r : d.GetRecorder().Requests()) {
        out.push_back(r.note);
    }
    return out;
}

const std::vector<std::string> kPrivate = {"resolve private"};
const std::vector<std::string> kHttp = {"resolve http"};
// 40 characters: more than the 32 the private form carries, fewer than the 64 a caller may pass.
// Cut to 32 it reads camera-at-the-north-gate-of-the- and so differs from the whole name.
const std::string kName40 = "camera-at-the-north-gate-of-the-yard-040";

struct Lookup {
    int32_t result = -2;
    uint32_t error = 0;
    std::string address;
    uint32_t port = 0;
};

// Name and serial go in as pointer and length, so an empty string is passed as length 0. The
// address is copied out only on TRUE; after a failure it stays empty.
Lookup ByName(const char* server, uint16_t port, const std::string& name, const std::string& serial)
{
    Lookup l;
    char address[16];
    std::memset(address, 0x5A, sizeof address);
    // Differs from the 8123 the server answers, so a port that was not written is noticed.
    l.port = 77;
    l.result = FLK_GetDVRIPByResolveSvr_EX(server, port, reinterpret_cast<const uint8_t*>(name.data()),
                                           static_cast<uint16_t>(name.size()),
                                           reinterpret_cast<const uint8_t*>(serial.data()),
                                           static_cast<uint16_t>(serial.size()), address, &l.port);
    // Read directly after the lookup, before another library call can replace it.
    l.error = FLK_GetLastError();
    if (l.result == TRUE) {
        l.address.assign(address, strnlen(address, sizeof address));
    }
    return l;
}

class ResolveExport : public Started {};

TEST_F(ResolveExport, Port80GoesStraightToHttp)
{
    simdev::Device d(Server(80));
    Lookup l = ByName(kServer, 80, kName40, "");
    EXPECT_EQ(TRUE, l.result) << l.error;
    EXPECT_EQ(0u, l.error);
    EXPECT_EQ("10.20.30.40", l.address);
    EXPECT_EQ(8123u, l.port);
    EXPECT_EQ(kHttp, Forms(d));
}

TEST_F(ResolveExport, Port7071AsksPrivatelyOnly)
{
    {
        // Kind 3 is the reply that the name lookup at the end accepts; an address lookup must
        // refuse it.
        simdev::Device d(Server(7071, [](simdev::ResolveAnswer& a) { a.kind = 3; }));
        Lookup l = ByName(kServer, 7071, "cam", "");
        EXPECT_EQ(FALSE, l.result);
        EXPECT_EQ(9u, l.error) << "another kind than asked";
        EXPECT_EQ(kPrivate, Forms(d));
    }
    {
        // The same cut reply makes other ports go on to the http form, so this case shows that
        // 7071 has no second attempt.
        simdev::Device d(Server(7071, [](simdev::ResolveAnswer& a) { a.cutBodyTo = 2; }));
        Lookup l = ByName(kServer, 7071, "cam", "");
        EXPECT_EQ(FALSE, l.result);
        EXPECT_EQ(9u, l.error) << "a failed private query ends there";
        EXPECT_EQ(kPrivate, Forms(d));
    }
    {
        simdev::Device d(Server(7071));
        Lookup l = ByName(kServer, 7071, "cam", "");
        EXPECT_EQ(TRUE, l.result);
        EXPECT_EQ("10.20.30.40", l.address);
        EXPECT_EQ(8123u, l.port);
    }
}

TEST_F(ResolveExport, OtherPortsAskPrivatelyWithTheNameCutTo32)
{
    simdev::Device d(Server(0));
    Lookup l = ByName(kServer, d.TcpPort(), kName40, "SN0001");
    EXPECT_EQ(TRUE, l.result) << l.error;
    EXPECT_EQ("10.20.30.40", l.address);
    EXPECT_EQ(8123u, l.port);
    ASSERT_EQ(kPrivate, Forms(d));
    // Index 0 exists because the ASSERT above ends the test unless exactly one request was
    // recorded.
    const simdev::Bytes raw = d.GetRecorder().Requests()[0].raw;
    simdev::ResolveRequest rr;
    ASSERT_GT(simdev::ReadResolveRequest(raw.data(), raw.size(), rr), 0);
    EXPECT_EQ(1, rr.type);
    EXPECT_EQ(kName40.substr(0, 32), rr.nickName);
    EXPECT_EQ("SN0001", rr.serial);

    // A reply of the other kind is final: no second form.
    simdev::Device other(Server(0, [](simdev::ResolveAnswer& a) { a.kind = 3; }));
    l = ByName(kServer, other.TcpPort(), "cam", "");
    EXPECT_EQ(FALSE, l.result);
    EXPECT_EQ(9u, l.error);
    EXPECT_EQ(kPrivate, Forms(other));
}

TEST_F(ResolveExport, OtherPortsFallBackToHttpWithTheWholeName)
{
    simdev::Device d(Server(0, [](simdev::ResolveAnswer& a) { a.cutBodyTo = 2; }));
    Lookup l = ByName(kServer, d.TcpPort(), kName40, "");
    EXPECT_EQ(TRUE, l.result) << l.error;
    EXPECT_EQ("10.20.30.40", l.address);
    EXPECT_EQ(8123u, l.port);
    std::vector<std::string> both = {"resolve private", "resolve http"};
    ASSERT_EQ(both, Forms(d));
    // The second request is the http one. Its name is searched for with both quotes, so a name cut
    // to 32 characters would not match.
    const simdev::Bytes raw = d.GetRecorder().Requests()[1].raw;
    simdev::ResolveRequest rr;
    ASSERT_GT(simdev::ReadResolveHttp(raw.data(), raw.size(), rr), 0);
    EXPECT_NE(std::string::npos, rr.xml.find("\"" + kName40 + "\""));
}

TEST_F(ResolveExport, OverlongNamesAndSerialsGive17WithoutTraffic)
{
    simdev::Device d(Server(0));
    // Each refused length is one past its bound: 65 for the name, 49 for the serial, 129 for the
    // server text.
    Lookup l = ByName(kServer, d.TcpPort(), std::string(65, 'n'), "");
    EXPECT_EQ(FALSE, l.result);
    EXPECT_EQ(17u, l.error);
    l = ByName(kServer, d.TcpPort(), "", std::string(49, 's'));
    EXPECT_EQ(FALSE, l.result);
    EXPECT_EQ(17u, l.error);
    l = ByName(std::string(129, '1').c_str(), d.TcpPort(), "cam", "");
    EXPECT_EQ(17u, l.error);
    l = ByName("0.0.0.0", d.TcpPort(), "cam", "");
    EXPECT_EQ(17u, l.error);
    // Must stand before the lookup at the bounds, which does connect.
    EXPECT_EQ(0u, Connections(d));
    // The bounds themselves are sent.
    l = ByName(kServer, d.TcpPort(), std::string(64, 'n'), std::string(48, 's'));
    EXPECT_EQ(TRUE, l.result) << l.error;
}

TEST_F(ResolveExport, TheServerMayBeAHostName)
{
    simdev::DeviceOptions o = Server(0);
    // The lookup can only succeed if the host name leads to the address the device listens on, so
    // kServer is not used here.
    o.ipv4 = "127.0.0.2";
    simdev::Device d(o);
    Lookup l = ByName(kTwoAnswers, d.TcpPort(), "cam", "");
    EXPECT_EQ(TRUE, l.result) << l.error;
    EXPECT_EQ(kPrivate, Forms(d));
}

TEST_F(ResolveExport, TheNameLookupWantsANameReply)
{
    char name[64];
    {
        simdev::Device d(Server(0, [](simdev::ResolveAnswer& a) { a.kind = 3; }));
        std::memset(name, 0x5A, sizeof name);
        EXPECT_EQ(TRUE, FLK_GetDVRNAMEByResolveSvr(kServer, d.TcpPort(), "10.0.0.1", name));
        EXPECT_EQ(0u, FLK_GetLastError());
        EXPECT_STREQ("front-door-camera", name);
        ASSERT_EQ(kPrivate, Forms(d));
        const simdev::Bytes raw = d.GetRecorder().Requests()[0].raw;
        simdev::ResolveRequest rr;
        ASSERT_GT(simdev::ReadResolveRequest(raw.data(), raw.size(), rr), 0);
        EXPECT_EQ(2, rr.type);
        EXPECT_EQ(0x0A000001u, rr.ipv4);
    }
    {
        // The default answer is an address reply. The name lookup reports that mismatch as 29,
        // where the address lookup reports 9.
        simdev::Device d(Server(0));
        EXPECT_EQ(FALSE, FLK_GetDVRNAMEByResolveSvr(kServer, d.TcpPort(), "10.0.0.1", name));
        EXPECT_EQ(29u, FLK_GetLastError());
        EXPECT_EQ(FALSE, FLK_GetDVRNAMEByResolveSvr(kServer, d.TcpPort(), "0.0.0.0", name));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(1u, Connections(d));
    }
}

}  // namespace
