// The older roads whose adapters send commands of their own over the user's
// link: 1000/1001 through 102/103 with the records of 0x20110/0x20111 and
// 0x20100, and 1010/1011 through 274/275, 222/223 and 0x20100/0x20101, against the
// simulated device on 127.0.0.2 for a user logged in by the core's login
// exchange. The older configuration commands go to the recording stand-in.
#include <gtest/gtest.h>

#include "../usercontrol/UserTableTestSupport.h"
#include "ConfigDriver.h"
#include "VectorFile.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConfigSelectors.h"
#include "module/config/device/DeviceCfg.h"

using namespace logintest;
using namespace usertest;
using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// Namespace-scope objects in one source file are initialised in the order they are written, so the
// environment variable is set before the login environment below is created and before main runs.
// The bool only gives the setenv call a place to run, and the final 1 replaces a value already in
// the environment.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new LoginEnvironment);

const char kFile[] = "base_roads.vec";
// Get and Set below put this into dwDevVersion, so the contexts of these tests share one device
// version.
constexpr uint32_t kOld = 0x0300209B;

std::string Hex(const Bytes& b) { return simdev::ToHex(b.data(), b.size()); }

class ConfigRoads : public ::testing::Test {
protected:
    // The device must be listening before LoginUser can connect to its port. A failed ASSERT here
    // makes gtest skip the test body but still run TearDown, which is why m_id starts at -1 and is
    // checked there.
    void SetUp() override
    {
        m_device.reset(new simdev::Device(Options("base old\n" + std::string(kAccount))));
        AddRule("cmd=0x10200 status=1");
        m_id = LoginUser("127.0.0.2", m_device->TcpPort());
        ASSERT_GE(m_id, 0);
        // Taken after the login, so the login's own requests fall before the mark and Sent()
        // leaves them out.
        m_mark = m_device->GetRecorder().Requests().size();
    }
    // The user is removed while the simulated device still exists; m_device is destroyed only with
    // the fixture, after TearDown.
    void TearDown() override
    {
        if (m_id >= 0) {
            GetUserCtrl()->DelUser(m_id);
        }
    }
    void AddRule(const std::string& text) { m_device->GetScript().Add(MakeRule(text)); }
    // The device commands after the login, and their bodies.
    std::vector<simdev::Request> Sent() { return m_device->GetRecorder().RequestsFrom(m_mark); }
    // Skips 0x10200, which is not part of the roads under test, so exact list comparisons hold
    // whether or not one arrives. Sent() itself does not filter it.
    std::vector<uint32_t> SentCommands()
    {
        std::vector<uint32_t> out;
        for (const simdev::Request& r : Sent()) {
            if (r.head.command != 0x10200) {
                out.push_back(r.head.command);
            }
        }
        return out;
    }
    // Returns the body of the first matching request. An empty result means either that the
    // command was not sent or that it was sent without a body.
    Bytes BodyOf(uint32_t command)
    {
        for (const simdev::Request& r : Sent()) {
            if (r.head.command == command) {
                return Bytes(r.body.begin(), r.body.end());
            }
        }
        return {};
    }
    // The context points into the caller's vector, so that vector must outlive the context and
    // must not be resized. The driver's fixed user 3 is replaced by the logged-in user, because
    // these roads send commands over that user's link.
    CONFIG_PARAM Get(uint32_t command, Bytes& out)
    {
        CONFIG_PARAM c = cfgtest::GetContext(command, kOld, 0, out.data(), uint32_t(out.size()));
        c.lUserID = m_id;
        return c;
    }
    CONFIG_PARAM Set(uint32_t command, Bytes& in)
    {
        CONFIG_PARAM c = cfgtest::SetContext(command, kOld, 0, in.data(), uint32_t(in.size()));
        c.lUserID = m_id;
        return c;
    }

    std::unique_ptr<simdev::Device> m_device;
    int32_t m_id = -1;
    size_t m_mark = 0;
};

TEST_F(ConfigRoads, NetworkGetThrough102AndTheAddressRecord)
{
    auto v = CachedVectors(kFile, "road4174_up").at(0);
    AddRule("cmd=0x20110 status=1 body=" + Hex(v.Bytes("port")));
    cfgtest::RecordingExports exports;
    exports.answers[102] = v.Bytes("older");
    // Filled with a pattern, so a byte the road fails to write shows up in the full comparison
    // with the vector.
    Bytes out(1956, 0xA5);
    CONFIG_PARAM c = Get(1000, out);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_EQ(102u, exports.calls[0].command);
    EXPECT_EQ((std::vector<uint32_t>{0x20110}), SentCommands());
    EXPECT_EQ(v.Bytes("newer"), out);
    EXPECT_STREQ("10.1.2.3", reinterpret_cast<const char*>(&out[1052]));

    // A device that refuses 0x20110: the get still succeeds, with 0.0.0.0.
    m_device->GetScript().Clear();
    // Clear also dropped the 0x10200 rule from SetUp, so it has to be added again.
    AddRule("cmd=0x10200 status=1");
    AddRule("cmd=0x20110 status=12");
    CONFIG_PARAM d = Get(1000, out);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
    EXPECT_STREQ("0.0.0.0", reinterpret_cast<const char*>(&out[1052]));
}

TEST_F(ConfigRoads, NetworkSetStoresTheAddressThenSends103)
{
    auto v = CachedVectors(kFile, "road4174_down").at(0);
    AddRule("cmd=0x20110 status=1 body=" + Hex(v.Bytes("port")));
    AddRule("cmd=0x20111 status=1");
    AddRule("cmd=0x20100 status=1 body=" + Hex(v.Bytes("net")));
    cfgtest::RecordingExports exports;
    // The copy is compared at the end to show that the road leaves the caller's record unchanged.
    Bytes in = v.Bytes("newer"), keep = in;
    CONFIG_PARAM c = Set(1001, in);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
    // The address record is read, changed and written back before the network record is fetched.
    // Command 103 goes to the recording exports, so it appears in exports.calls and not in this
    // list.
    EXPECT_EQ((std::vector<uint32_t>{0x20110, 0x20111, 0x20100}), SentCommands());
    EXPECT_EQ(v.Bytes("stored"), BodyOf(0x20111));
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_EQ(103u, exports.calls[0].command);
    EXPECT_EQ(v.Bytes("older"), exports.calls[0].body);
    EXPECT_EQ(keep, in);
}

TEST_F(ConfigRoads, NetworkSetFailuresOfTheExtraExchanges)
{
    auto v = CachedVectors(kFile, "road4174_down").at(0);
    const struct {
        const char* store;     // the answer to 0x20111
        const char* network;   // the answer to 0x20100
        bool sent103;
        uint32_t error;
    } rows[] = {
        {"status=12", "status=1 body=", false, 19},   // a refused store fails the set before 103
        {"status=13", "status=1 body=", true, 0},     // a device without the command: as before
        {"status=1", "status=12", false, 19},         // no network record: -1 with its error
    };
    for (auto& r : rows) {
        SCOPED_TRACE(std::string(r.store) + " " + r.network);
        m_device->GetScript().Clear();
        AddRule("cmd=0x10200 status=1");
        AddRule("cmd=0x20110 status=1 body=" + Hex(v.Bytes("port")));
        AddRule(std::string("cmd=0x20111 ") + r.store);
        std::string net = r.network;
        // A row ending in '=' gets the network record appended as hex; "status=12" ends in '2' and
        // is used as it stands.
        AddRule("cmd=0x20100 " + (net.back() == '=' ? net + Hex(v.Bytes("net")) : net));
        cfgtest::RecordingExports exports;
        Bytes in = v.Bytes("newer");
        CONFIG_PARAM c = Set(1001, in);
        EXPECT_EQ(r.sent103 ? SEL_SERVED : SEL_FAILED, cfgtest::RunSelectors(&c));
        // In the 0x20111 status=13 row the error must be 0: the refusal is passed over and the
        // successful 103 leaves no error behind.
        EXPECT_EQ(r.error, GetLastErrorNumber());
        EXPECT_EQ(r.sent103 ? 1u : 0u, exports.calls.size());
        if (r.sent103) {
            EXPECT_EQ(v.Bytes("older"), exports.calls[0].body);
        }
    }
}

TEST_F(ConfigRoads, ServerListThrough274AndItsIndex)
{
    // The first, a middle and the last valid index of the ten entries.
    for (int e : {0, 3, 9}) {
        SCOPED_TRACE(e);
        auto up = CachedVectors(kFile, "road4208_up_" + std::to_string(e)).at(0);
        cfgtest::RecordingExports exports;
        exports.answers[274] = up.Bytes("older");
        Bytes out(1900, 0xA5);
        CONFIG_PARAM c = Get(1010, out);
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
        EXPECT_EQ(up.Bytes("rec"), out);
        auto down = CachedVectors(kFile, "road4208_down_" + std::to_string(e)).at(0);
        // Drops the 274 call recorded by the get, so that the set's 275 is calls[0].
        exports.calls.clear();
        Bytes in = down.Bytes("rec");
        CONFIG_PARAM d = Set(1011, in);
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(275u, exports.calls[0].command);
        EXPECT_EQ(down.Bytes("older"), exports.calls[0].body);
    }
    // Both directions went through the recording exports alone; the device saw no configuration
    // command.
    EXPECT_TRUE(SentCommands().empty());
    // An index of 10 or more names no entry: 6 on a get, 17 on a set, nothing written or sent.
    for (uint8_t e : {10, 255}) {
        cfgtest::RecordingExports exports;
        Bytes older(196, 0x11);
        // The index is byte 0 of the older record but byte 1 of the newer one, as the set below
        // uses it.
        older[0] = e;
        exports.answers[274] = older;
        Bytes out(1900, 0xA5);
        CONFIG_PARAM c = Get(1010, out);
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c));
        EXPECT_EQ(6u, GetLastErrorNumber());
        EXPECT_EQ(Bytes(1900, 0xA5), out);
        exports.calls.clear();
        Bytes in(1900, 0);
        in[1] = e;
        CONFIG_PARAM d = Set(1011, in);
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&d));
        EXPECT_EQ(17u, GetLastErrorNumber());
        EXPECT_TRUE(exports.calls.empty());
    }
}

TEST_F(ConfigRoads, ServerListOfDevicesWithout274)
{
    auto g = CachedVectors(kFile, "road4208_fallback_get").at(0);
    AddRule("cmd=0x20100 status=1 body=" + Hex(g.Bytes("net")));
    AddRule("cmd=0x20101 status=1");
    cfgtest::RecordingExports exports;
    // Error 23 on 274 and 275 is what turns the road to its fallback through 222/223 and the
    // network record.
    exports.failures[274] = 23;
    exports.failures[275] = 23;
    exports.answers[222] = g.Bytes("server");
    Bytes out(1900, 0xA5);
    CONFIG_PARAM c = Get(1010, out);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(g.Bytes("rec"), out);
    EXPECT_STREQ("172.16.5.4", reinterpret_cast<const char*>(&out[116]));
    EXPECT_EQ((std::vector<uint32_t>{0x20100}), SentCommands());

    // Set, byte 1 = 2: the 222 record with the caller's fields goes back with 223.
    auto s = CachedVectors(kFile, "road4208_server_set").at(0);
    exports.calls.clear();
    exports.answers[222] = s.Bytes("server");
    Bytes in = s.Bytes("rec");
    CONFIG_PARAM d = Set(1011, in);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
    ASSERT_EQ(3u, exports.calls.size());
    // 275 is still tried first; after its refusal the current 222 record is read, so fields the
    // caller does not supply can be kept in what 223 sends.
    EXPECT_EQ(275u, exports.calls[0].command);
    EXPECT_EQ(222u, exports.calls[1].command);
    EXPECT_EQ(223u, exports.calls[2].command);
    EXPECT_EQ(s.Bytes("sent"), exports.calls[2].body);

    // Byte 1 = 0: the address goes into the network record, written with 0x20101.
    auto a = CachedVectors(kFile, "road4208_address_set").at(0);
    // Counted from m_mark, so the two are added below to get the position in the recorder's full
    // list.
    size_t mark = Sent().size();
    Bytes ain = a.Bytes("rec");
    CONFIG_PARAM e = Set(1011, ain);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&e));
    std::vector<simdev::Request> after = m_device->GetRecorder().RequestsFrom(m_mark + mark);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(0x20100u, after[0].head.command);
    EXPECT_EQ(0x20101u, after[1].head.command);
    EXPECT_EQ(a.Bytes("sent"), Bytes(after[1].body.begin(), after[1].body.end()));

    // That write is the set itself: its failure is the set's, with the device's error.
    m_device->GetScript().Clear();
    AddRule("cmd=0x10200 status=1");
    AddRule("cmd=0x20100 status=1 body=" + Hex(g.Bytes("net")));
    AddRule("cmd=0x20101 status=12");
    CONFIG_PARAM f = Set(1011, ain);
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&f));
    EXPECT_EQ(19u, GetLastErrorNumber());

    // Another byte 1 names no older form: 17.
    Bytes other = a.Bytes("rec");
    // Values 2 and 0 were served above; 5 has no fallback once 275 is refused, so the set fails
    // with 17.
    other[1] = 5;
    CONFIG_PARAM h = Set(1011, other);
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&h));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

} // namespace
