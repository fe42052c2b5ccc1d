// The configuration exports by command number against the simulated device on
// 127.0.0.2: the compression (1040/1041) and picture (1002/1003) records on
// devices on both sides of their version thresholds, with the request bodies
// and records against the record descriptions' vectors, and the exports' own
// refusals, length checks and re-login.
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "ExportTestSupport.h"
#include "FlkTools.h"
#include "FlkVcaCfg.h"
#include "../config/VectorFile.h"

using namespace exporttest;

namespace {

// Calls the configuration exports against a simulated device that answers by scripted rules and
// records what it is sent, then compares the returned records, status words and last errors, and
// the recorded request bodies, with stored vectors. A fixture test opens a device of a chosen
// version, which also logs in, adds a rule for a device command, makes the call and looks up the
// recorded requests. The fixture holds the device and the user handle, and a logout has to come
// before that device is replaced or destroyed. The environment variable below is set during static
// initialisation, before main runs a test.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

// Versions are compared as plain unsigned numbers, both in VersionProfile and where a test picks
// the older command. In ascending order they are kVerOldest, kVerOld, kVerCipherLogin,
// kVerNew1040, kVerMain, so moving one past a neighbour changes the login form or the commands
// expected.
const uint32_t kVerMain = 0x0300209C;
const uint32_t kVerOld = 0x01061A0D;
const uint32_t kVerNew1040 = 0x020224D1;
const uint32_t kVerCipherLogin = 0x02011A0E;

// These are the numbers that travel to the device, as opposed to the caller's numbers such as
// 1040. Rules and recorded requests are matched on these.
const uint32_t kDevGet1040 = 0x110040, kDevSet1041 = 0x110041;
const uint32_t kDevGet1002 = 0x110010, kDevSet1003 = 0x110011;
const uint32_t kDevGet106 = 0x20210, kDevGet200 = 0x20232;
const uint32_t kDevGet132 = 0x20212, kDevGet104 = 0x20200;
// The upper end of the range asked with 104: the tests compare with "greater than", so 0x0104155D
// itself still takes 104 and 0x0104155E is the first to take 200.
const uint32_t kVerOldest = 0x0104155D;

// One case of the vector file, its values kept as text under their keys. The accessors look keys
// up with at(), so a key the case lacks throws std::out_of_range instead of comparing against an
// empty value.
struct Vec {
    std::string name;
    std::map<std::string, std::string> v;
    // Turns two hex digits into one byte, in the order written: "0000008c" gives 00 00 00 8C. An
    // empty value gives an empty vector, and an odd last digit is dropped by the division.
    simdev::Bytes Bytes(const std::string& k) const
    {
        const std::string& h = v.at(k);
        simdev::Bytes out(h.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = uint8_t(std::strtoul(h.substr(2 * i, 2).c_str(), nullptr, 16));
        }
        return out;
    }
    // The channel is written in decimal, unlike the byte values, and is read as signed.
    int32_t Channel() const { return int32_t(std::strtol(v.at("channel").c_str(), nullptr, 10)); }
};

// Reads the whole file on each call and returns, in file order, the cases whose name starts with
// the prefix. SUITE_FIXTURE_DIR has to be set, because a std::string cannot be built from a null
// getenv result. A prefix that is too short also picks up longer names, which is why some callers
// end theirs with an underscore.
std::vector<Vec> LoadVectors(const std::string& prefix)
{
    std::vector<Vec> out;
    std::ifstream in(std::string(std::getenv("SUITE_FIXTURE_DIR")) + "/config_export.vec");
    Vec cur;
    for (std::string line; std::getline(in, line);) {
        // The key ends at the first space and the value keeps any later ones. A line without a
        // space is all key with an empty value, which is how a bare "end" is recognised.
        size_t sp = line.find(' ');
        std::string key = line.substr(0, sp);
        std::string val = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "case") {
            // Starting a case replaces the whole of cur, so no key of the previous case leaks into
            // this one. Within a case a repeated key keeps its last value.
            cur = Vec{val, {}};
        } else if (key == "end") {
            // compare clamps the length to the name, so a name shorter than the prefix is simply
            // unequal and does not throw. A case counts only once its "end" line is reached; an
            // unterminated last case is not returned.
            if (cur.name.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(cur);
            }
        } else {
            cur.v[key] = val;
        }
    }
    // Without this check a loop over an empty result would pass having tested nothing. It is
    // EXPECT because ASSERT returns without a value and so cannot be used in a function that
    // returns one.
    EXPECT_FALSE(out.empty()) << "no vectors for " << prefix;
    return out;
}

// Builds the profile text for a device of the given version: the login form first, then the
// version line, then the account. 0x0300209C gives the challenge form, 0x020224D1 the cipher form
// and 0x01061A0D the old one.
std::string VersionProfile(uint32_t version)
{
    char line[64];
    // Eight padded digits keep the leading zero, as in "version 0x01061A0D". With the newline that
    // is 19 characters, well inside the buffer.
    std::snprintf(line, sizeof line, "version 0x%08X\n", version);
    // The challenge login came with the main version; the versions from 0x02011A0E
    // up to it log in with the cipher command and still give the old session
    // numbers; older devices log in the old way.
    std::string form = version >= kVerMain         ? "base challenge\n"
                       : version >= kVerCipherLogin ? "base cipher\nsession-mode old\nsession-first 0x10005\n"
                                                    : "base old\n";
    return form + line + kAccount;
}

// Holds one device and one logged-in user at a time. A test that opens several devices in turn
// logs out itself and sets m_user back to -1, so that TearDown neither logs out twice nor uses a
// handle that belonged to an earlier device.
class ConfigExport : public Started {
protected:
    // Replaces the device and logs in to the new one. A new device starts with no added rules and
    // no recorded requests, so a test may then expect exact request counts. The previous user must
    // be logged out first, since reset destroys the device that user belongs to. A failed login
    // leaves m_user negative, which TearDown takes as nothing to log out.
    void Open(uint32_t version)
    {
        m_device.reset(new simdev::Device(Options(VersionProfile(version))));
        FLK_DEVICE_INFO info;
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, &info);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    // The order matters: the logout comes while the device is still there to be talked to, then
    // the device goes, and the base class's own tear-down runs last.
    void TearDown() override
    {
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_device.reset();
        Started::TearDown();
    }
    // Rules add up on the current device until the script is cleared or Open brings a new device.
    // Tests that answer the same command differently clear the script in between.
    void Rule(const std::string& text) { m_device->GetScript().Add(MakeRule(text)); }
    // Returns what has been recorded so far for one device command. Clearing the script does not
    // clear this record, so tests on a shared device count before a call and expect one more after
    // it.
    std::vector<simdev::Request> Sent(uint32_t command) { return RequestsFor(*m_device, command); }
    // Every connection the device saw is closed again.
    bool AllClosed()
    {
        // The device sees a close in its own time, possibly after the export has returned, so the
        // count is polled instead of read once.
        return WaitUntil([&] { return m_device->OpenConnections() == 0; });
    }

    std::unique_ptr<simdev::Device> m_device;
    int32_t m_user = -1;
};

// For each command pair and version, a get is answered with the vector's wire record and must
// yield its caller's record, and a set of the caller's record must send the vector's body. One
// device serves all the vectors of a round, hence the counts taken before each call.
TEST_F(ConfigExport, CurrentRecordsTravelAsTheDescriptionsSayOnDevicesThatTakeThem)
{
    // get and set are the caller's command numbers, devGet and devSet the ones expected on the
    // wire, and size is the length of the caller's record in bytes.
    struct Kind {
        uint32_t get, set, devGet, devSet, size;
        std::vector<uint32_t> versions;
    };
    // The picture record is tried on the main version only, because kVerNew1040 takes the current
    // 1040 but is still asked for pictures with the older 200, as the next test checks.
    const Kind kinds[] = {
        {1040, 1041, kDevGet1040, kDevSet1041, 116, {kVerMain, kVerNew1040}},
        {1002, 1003, kDevGet1002, kDevSet1003, 7752, {kVerMain}},
    };
    for (const Kind& k : kinds) {
        for (uint32_t version : k.versions) {
            SCOPED_TRACE(testing::Message() << k.get << " on " << std::hex << version);
            Open(version);
            for (const Vec& g : LoadVectors("get_" + std::to_string(k.get))) {
                SCOPED_TRACE(g.name);
                // Drops the previous vector's answer, so that this get can only be answered with
                // this vector's wire record.
                m_device->GetScript().Clear();
                char rule[64];
                std::snprintf(rule, sizeof rule, "cmd=0x%x status=1 body=", k.devGet);
                Rule(rule + Hex(g.Bytes("wire").data(), g.Bytes("wire").size()));
                size_t before = Sent(k.devGet).size();
                // Eight bytes more than the record, filled with a marker. The export must accept
                // the larger buffer, report the record's own size (116, not 124) and leave the
                // byte right behind the record alone.
                std::vector<uint8_t> out(k.size + 8, 0xEE);
                uint32_t returned = 0;
                ASSERT_EQ(TRUE, FLK_GetDVRConfig(m_user, k.get, g.Channel(), out.data(), uint32_t(out.size()), &returned))
                    << FLK_GetLastError();
                EXPECT_EQ(0u, FLK_GetLastError());
                EXPECT_EQ(k.size, returned);
                EXPECT_EQ(Hex(g.Bytes("api").data(), k.size), Hex(out.data(), k.size));
                EXPECT_EQ(0xEE, out[k.size]) << "written past the record";
                std::vector<simdev::Request> sent = Sent(k.devGet);
                ASSERT_EQ(before + 1, sent.size());
                // The vector gives the four bytes expected, while the sent body is printed at its
                // full length, so a request with anything after the channel fails here too.
                EXPECT_EQ(Hex(g.Bytes("body").data(), 4), Hex(sent.back().body.data(), sent.back().body.size()));
            }
            for (const Vec& s : LoadVectors("set_" + std::to_string(k.set))) {
                SCOPED_TRACE(s.name);
                char rule[64];
                // A set is answered with a status alone, so the rule has no body.
                std::snprintf(rule, sizeof rule, "cmd=0x%x status=1", k.devSet);
                Rule(rule);
                simdev::Bytes api = s.Bytes("api");
                size_t before = Sent(k.devSet).size();
                ASSERT_EQ(TRUE, FLK_SetDVRConfig(m_user, k.set, s.Channel(), api.data(), uint32_t(api.size())))
                    << FLK_GetLastError();
                EXPECT_EQ(0u, FLK_GetLastError());
                std::vector<simdev::Request> sent = Sent(k.devSet);
                ASSERT_EQ(before + 1, sent.size());
                simdev::Bytes body = s.Bytes("body");
                EXPECT_EQ(Hex(body.data(), body.size()), Hex(sent.back().body.data(), sent.back().body.size()));
            }
            // Checked while the user is still logged in: neither the exchanges nor the login
            // itself may keep a connection open.
            EXPECT_TRUE(AllClosed());
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
            // The handle is spent. With -1 here, TearDown will not log it out again if a later
            // step of the test fails.
            m_user = -1;
        }
    }
}

// Older devices take the older commands through the exports themselves, and
// their records come back in the caller's form; an older record whose size
// word is wrong fails with 6 and leaves the caller's buffer as it was.
TEST_F(ConfigExport, OlderDevicesAreAskedTheOlderCommands)
{
    // version is the device's version, and older is the device command its get must start with in
    // place of the current one.
    struct Road {
        uint32_t get, size, version, older;
    };
    // 1040: the oldest devices take 106 and then 132; 1002: 200 from
    // 0x0104155E on (also on the one version that takes the current 1040), 104 below.
    const Road roads[] = {
        {1040, 116, kVerOld, kDevGet106},
        {1002, 7752, kVerOld, kDevGet200},
        {1002, 7752, kVerNew1040, kDevGet200},
        {1002, 7752, kVerOldest, kDevGet104},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(testing::Message() << r.get << " on " << std::hex << r.version);
        Open(r.version);
        char rule[64];
        std::snprintf(rule, sizeof rule, "cmd=0x%x status=1 body=", r.older);
        // The older record: its size word, then zeros.
        const size_t older = r.older == kDevGet106 ? 28 : r.older == kDevGet104 ? 532 : 556;
        char word[9];
        // The size word in network order as hex text. For 28 it is "0000001c", followed by 2 * (28
        // - 4) = 48 zero digits, 56 digits or 28 bytes in all.
        std::snprintf(word, sizeof word, "%08zx", older);
        Rule(rule + std::string(word) + std::string(2 * (older - 4), '0'));
        std::vector<uint8_t> out(r.size, 0xEE);
        uint32_t returned = 77;
        // For 1040 only the first older command has a rule here; 132 has none, and the call must
        // succeed all the same.
        EXPECT_EQ(TRUE, FLK_GetDVRConfig(m_user, r.get, 5, out.data(), r.size, &returned)) << FLK_GetLastError();
        EXPECT_EQ(0u, FLK_GetLastError());
        EXPECT_EQ(r.size, returned);
        // The caller's size word is little-endian and must hold the size of the caller's record,
        // not of the older one: 116 reads as 74 00 00 00.
        EXPECT_EQ(r.size, uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24);
        m_device->GetScript().Clear();
        // The same length again but all zeros, so the size word says 0 instead of, say, 28. Only
        // that word makes the difference between this failing get and the good one before it.
        Rule(rule + std::string(2 * older, '0'));
        std::vector<uint8_t> untouched(r.size, 0xEE);
        // A value no record has as its size, so that a write to the count on the failing path
        // would show.
        returned = 77;
        EXPECT_EQ(FALSE, FLK_GetDVRConfig(m_user, r.get, 5, untouched.data(), r.size, &returned));
        EXPECT_EQ(6u, FLK_GetLastError());
        EXPECT_EQ(77u, returned);
        EXPECT_EQ(std::vector<uint8_t>(r.size, 0xEE), untouched);
        std::vector<simdev::Request> sent = Sent(r.older);
        // One request for the good get and one for the refused one: the wrong size word must not
        // cause a repeat.
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ("00000005", Hex(sent[0].body.data(), sent[0].body.size()));
        if (r.get == 1040) {
            // The event part follows the first older command, for the same channel.
            std::vector<simdev::Request> all = m_device->GetRecorder().Requests();
            // all.size() stands for "not found". Each index is set only while it still has that
            // value, so both end up at the first occurrence in the order the device received the
            // requests.
            size_t first = all.size(), event = all.size();
            for (size_t i = 0; i < all.size(); ++i) {
                if (all[i].head.command == r.older && first == all.size()) {
                    first = i;
                }
                if (all[i].head.command == kDevGet132 && event == all.size()) {
                    event = i;
                }
            }
            ASSERT_LT(event, all.size()) << "132 was not asked";
            EXPECT_LT(first, event);
            EXPECT_EQ("00000005", Hex(all[event].body.data(), all[event].body.size()));
        }
        // Neither current command may be tried first and then given up; the choice has to come
        // from the version known at login.
        EXPECT_TRUE(Sent(kDevGet1040).empty());
        EXPECT_TRUE(Sent(kDevGet1002).empty());
        EXPECT_EQ(TRUE, FLK_Logout(m_user));
        m_user = -1;
    }
}

// The same two records on the older devices with the description's records:
// the older records the device answers come back in the caller's form field
// by field, and a set sends the older records the description makes of the
// caller's record, each with the channel.
TEST_F(ConfigExport, OlderDevicesRecordsAreTheDescriptionsOnes)
{
    const uint32_t kDevSet107 = 0x20211, kDevSet133 = 0x20213, kDevSet201 = 0x20233, kDevSet105 = 0x20201;
    // The vector file writes the version in decimal, so it does not look like the hex constants
    // above.
    auto Version = [](const Vec& v) { return uint32_t(std::strtoul(v.v.at("version").c_str(), nullptr, 10)); };
    // Lets the device answer the command with status 1 and this body; Bare below does the same
    // without a body, which is what a set needs.
    auto Answer = [&](uint32_t command, const simdev::Bytes& body) {
        char rule[48];
        std::snprintf(rule, sizeof rule, "cmd=0x%x status=1 body=", command);
        Rule(rule + Hex(body.data(), body.size()));
    };
    auto Bare = [&](uint32_t command) {
        char rule[48];
        std::snprintf(rule, sizeof rule, "cmd=0x%x status=1", command);
        Rule(rule);
    };
    auto Body = [](const simdev::Request& r) { return Hex(r.body.data(), r.body.size()); };
    // The channel as the eight hex digits of a four-byte word in network order, which is the whole
    // body of a get: channel 5 becomes "00000005".
    auto Channel = [](const Vec& v) {
        char word[9];
        std::snprintf(word, sizeof word, "%08x", uint32_t(v.Channel()));
        return std::string(word);
    };
    for (const Vec& g : LoadVectors("older_1040_")) {
        SCOPED_TRACE(g.name);
        // A new device for each vector, since the version may differ from case to case. It also
        // makes the exact counts of one request below possible.
        Open(Version(g));
        // One caller's record is put together from two device records, so both commands need an
        // answer before the call.
        Answer(kDevGet106, g.Bytes("w106"));
        Answer(kDevGet132, g.Bytes("w132"));
        std::vector<uint8_t> out(116, 0xEE);
        uint32_t returned = 0;
        ASSERT_EQ(TRUE, FLK_GetDVRConfig(m_user, 1040, g.Channel(), out.data(), 116, &returned)) << FLK_GetLastError();
        EXPECT_EQ(116u, returned);
        EXPECT_EQ(Hex(g.Bytes("api").data(), 116), Hex(out.data(), 116));
        ASSERT_EQ(1u, Sent(kDevGet106).size());
        ASSERT_EQ(1u, Sent(kDevGet132).size());
        EXPECT_EQ(Channel(g), Body(Sent(kDevGet106)[0]));
        EXPECT_EQ(Channel(g), Body(Sent(kDevGet132)[0]));
        EXPECT_EQ(TRUE, FLK_Logout(m_user));
        m_user = -1;
    }
    for (const Vec& st : LoadVectors("older_1041_")) {
        SCOPED_TRACE(st.name);
        Open(Version(st));
        // A set of the one caller's record goes out as two older sets, each acknowledged on its
        // own.
        Bare(kDevSet107);
        Bare(kDevSet133);
        simdev::Bytes api = st.Bytes("api");
        ASSERT_EQ(TRUE, FLK_SetDVRConfig(m_user, 1041, st.Channel(), api.data(), uint32_t(api.size())))
            << FLK_GetLastError();
        ASSERT_EQ(1u, Sent(kDevSet107).size());
        ASSERT_EQ(1u, Sent(kDevSet133).size());
        EXPECT_EQ(st.v.at("body107"), Body(Sent(kDevSet107)[0]));
        EXPECT_EQ(st.v.at("body133"), Body(Sent(kDevSet133)[0]));
        EXPECT_TRUE(Sent(kDevSet1041).empty());
        EXPECT_EQ(TRUE, FLK_Logout(m_user));
        m_user = -1;
    }
    for (const Vec& g : LoadVectors("older_1002_")) {
        SCOPED_TRACE(g.name);
        const uint32_t version = Version(g);
        // Strictly greater, so a vector made for 0x0104155D itself expects 104.
        const uint32_t older = version > kVerOldest ? kDevGet200 : kDevGet104;
        Open(version);
        Answer(older, g.Bytes("wire"));
        std::vector<uint8_t> out(7752, 0xEE);
        uint32_t returned = 0;
        ASSERT_EQ(TRUE, FLK_GetDVRConfig(m_user, 1002, g.Channel(), out.data(), 7752, &returned))
            << FLK_GetLastError();
        EXPECT_EQ(7752u, returned);
        const simdev::Bytes want = g.Bytes("api");
        // Stops at the first differing byte and names its offset; printing two records of 7752
        // bytes as hex would bury the difference.
        for (size_t i = 0; i < want.size(); ++i) {
            if (want[i] != out[i]) {
                ADD_FAILURE() << "byte " << i << ": " << int(out[i]) << ", the description " << int(want[i]);
                break;
            }
        }
        ASSERT_EQ(1u, Sent(older).size());
        EXPECT_EQ(Channel(g), Body(Sent(older)[0]));
        EXPECT_TRUE(Sent(kDevGet1002).empty());
        EXPECT_EQ(TRUE, FLK_Logout(m_user));
        m_user = -1;
    }
    for (const Vec& st : LoadVectors("older_1003_")) {
        SCOPED_TRACE(st.name);
        const uint32_t version = Version(st);
        const uint32_t older = version > kVerOldest ? kDevSet201 : kDevSet105;
        Open(version);
        Bare(older);
        simdev::Bytes api = st.Bytes("api");
        ASSERT_EQ(TRUE, FLK_SetDVRConfig(m_user, 1003, st.Channel(), api.data(), uint32_t(api.size())))
            << FLK_GetLastError();
        ASSERT_EQ(1u, Sent(older).size());
        const std::string want = st.v.at("body"), got = Body(Sent(older)[0]);
        EXPECT_EQ(want.size(), got.size());
        // Walks two hex digits at a time, so k / 2 is the byte offset: digits 6 and 7 are byte 3.
        // The lengths are compared separately above, and this loop stays within the shorter
        // string.
        for (size_t k = 0; k + 1 < std::min(want.size(), got.size()); k += 2) {
            if (want.compare(k, 2, got, k, 2) != 0) {
                ADD_FAILURE() << "body byte " << k / 2 << ": " << got.substr(k, 2) << ", the description "
                              << want.substr(k, 2);
                break;
            }
        }
        EXPECT_TRUE(Sent(kDevSet1003).empty());
        EXPECT_EQ(TRUE, FLK_Logout(m_user));
        m_user = -1;
    }
}

// Counted commands that a device without them is served through other
// exports: 6021/6022 through the single records once the device refuses the
// probe as unknown, 1018 through the cruise query with the condition's
// channel and route.
TEST_F(ConfigExport, CountedCommandsServedThroughOtherExports)
{
    Open(kVerMain);
    const Vec get = LoadVectors("road_6021").at(0);
    // Status 13 is the refusal as unknown that must send the export on to the single-record
    // command 0x116013. Both rules are in place before the call because both exchanges happen
    // inside it.
    Rule("cmd=0x116021 status=13");
    Rule("cmd=0x116013 status=1 body=" + Hex(get.Bytes("wire").data(), get.Bytes("wire").size()));
    simdev::Bytes cond = get.Bytes("cond");
    std::vector<uint8_t> item(20, 0xEE), status(4, 0xEE);
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, 6021, 1, cond.data(), 72, status.data(), item.data(), 20))
        << FLK_GetLastError();
    EXPECT_EQ(get.Bytes("item"), item);
    // The single record's reply has no status word of its own, yet the caller's status must be
    // written: the marker bytes have to become 0.
    EXPECT_EQ(std::vector<uint8_t>(4, 0), status);
    EXPECT_EQ(1u, Sent(0x116021).size());
    ASSERT_EQ(1u, Sent(0x116013).size());
    EXPECT_EQ(get.Bytes("body"), Sent(0x116013)[0].body);

    const Vec set = LoadVectors("road_6022").at(0);
    // The same road for the set: the probe is refused, then the record goes out with 0x116014. The
    // status is filled with the marker again so that a value left from the get cannot pass.
    Rule("cmd=0x116022 status=13");
    Rule("cmd=0x116014 status=1");
    cond = set.Bytes("cond");
    simdev::Bytes in = set.Bytes("item");
    status.assign(4, 0xEE);
    ASSERT_EQ(TRUE, FLK_SetDeviceConfig(m_user, 6022, 1, cond.data(), 72, status.data(), in.data(), 20))
        << FLK_GetLastError();
    EXPECT_EQ(std::vector<uint8_t>(4, 0), status);
    ASSERT_EQ(1u, Sent(0x116014).size());
    EXPECT_EQ(set.Bytes("body"), Sent(0x116014)[0].body);

    const Vec cruise = LoadVectors("road_1018").at(0);
    // The caller asks for a 1604-byte record, but the device is asked the cruise query and answers
    // with 128 bytes. The last check of the test makes sure the counted command 0x113310 was not
    // even tried.
    Rule("cmd=0x30210 status=1 body=" + Hex(cruise.Bytes("cruise").data(), 128));
    cond = cruise.Bytes("cond");
    std::vector<uint8_t> out(1604, 0xEE);
    status.assign(4, 0xEE);
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, 1018, 1, cond.data(), 40, status.data(), out.data(), 1604))
        << FLK_GetLastError();
    EXPECT_EQ(cruise.Bytes("record"), out);
    EXPECT_EQ(std::vector<uint8_t>(4, 0), status);
    ASSERT_EQ(1u, Sent(0x30210).size());
    EXPECT_EQ(cruise.Bytes("body"), Sent(0x30210)[0].body);
    EXPECT_TRUE(Sent(0x113310).empty());
}

// A plain counted get and set of two items: the body carries the count in
// network order and the converted conditions (and the records); the reply's
// status words become the caller's error numbers, one per item.
TEST_F(ConfigExport, CountedItemsTravelWithTheirConditionsAndStatusWords)
{
    Open(kVerMain);
    const Vec get = LoadVectors("counted_6019").at(0);
    const simdev::Bytes reply = get.Bytes("reply");
    Rule("cmd=0x116019 status=1 body=" + Hex(reply.data(), reply.size()));
    simdev::Bytes cond = get.Bytes("cond");
    // Sizes for two items: 2 * 512 bytes of records and 2 * 4 bytes of status words, with 2 * 72 =
    // 144 bytes of conditions. The exports are given the total sizes, not the size of one item.
    std::vector<uint8_t> out(1024, 0xEE), status(8, 0xEE);
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, 6019, 2, cond.data(), 144, status.data(), out.data(), 1024))
        << FLK_GetLastError();
    EXPECT_EQ(0u, FLK_GetLastError());
    EXPECT_EQ(get.Bytes("api"), out);
    EXPECT_EQ(get.Bytes("status"), status);
    ASSERT_EQ(1u, Sent(0x116019).size());
    EXPECT_EQ(get.Bytes("body"), Sent(0x116019)[0].body);

    const Vec set = LoadVectors("counted_6020").at(0);
    const simdev::Bytes words = set.Bytes("reply");
    Rule("cmd=0x116020 status=1 body=" + Hex(words.data(), words.size()));
    // The copy shows afterwards that the set converted the records elsewhere and left the caller's
    // buffer unchanged.
    simdev::Bytes in = set.Bytes("api"), keep = in;
    status.assign(8, 0xEE);
    ASSERT_EQ(TRUE, FLK_SetDeviceConfig(m_user, 6020, 2, cond.data(), 144, status.data(), in.data(), 1024))
        << FLK_GetLastError();
    EXPECT_EQ(0u, FLK_GetLastError());
    EXPECT_EQ(set.Bytes("status"), status);
    EXPECT_EQ(keep, in);
    ASSERT_EQ(1u, Sent(0x116020).size());
    EXPECT_EQ(set.Bytes("body"), Sent(0x116020)[0].body);

    // A second stream identifier of size 71: the call fails with 17 and nothing is sent.
    {
        simdev::Bytes bad = cond;
        // Conditions are 72 bytes each, so byte 72 is the low byte of the second one's size word,
        // which turns from 72 into 71. The first condition stays right, so the check has to look
        // at each item and not just at the first.
        bad[72] = 71;
        const size_t gets = Sent(0x116019).size(), sets = Sent(0x116020).size();
        std::vector<uint8_t> rec(1024, 0), words(8, 0xEE);
        for (size_t i = 0; i < 2; ++i) {
            rec[512 * i + 2] = 0x02;   // each caller's record says 512
        }
        EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, 6019, 2, bad.data(), 144, words.data(), rec.data(), 1024));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(FALSE, FLK_SetDeviceConfig(m_user, 6020, 2, bad.data(), 144, words.data(), rec.data(), 1024));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(gets, Sent(0x116019).size());
        EXPECT_EQ(sets, Sent(0x116020).size());
    }

    // 256 items at most: the same command with 257 well-formed items is 17
    // before any traffic, with 256 it goes out.
    for (uint32_t count : {257u, 256u}) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> conds;
        for (uint32_t i = 0; i < count; ++i) {
            // Repeats the first, well-formed condition for each item, so that nothing but the
            // count can cause the refusal.
            conds.insert(conds.end(), cond.begin(), cond.begin() + 72);
        }
        std::vector<uint8_t> many(size_t(count) * 512, 0), words(size_t(count) * 4, 0xEE);
        for (uint32_t i = 0; i < count; ++i) {
            // Little-endian, so 0x02 in the second byte is 0x0200, which is 512.
            many[512 * i] = 0x00, many[512 * i + 1] = 0x02;  // each record's size word, 512
        }
        const size_t gets = Sent(0x116019).size(), sets = Sent(0x116020).size();
        // With 256 items the return values are not checked: the rules still answer with the
        // replies for two items, so only the fact that both requests went out says anything here.
        const int32_t got = FLK_GetDeviceConfig(m_user, 6019, count, conds.data(), uint32_t(conds.size()),
                                                words.data(), many.data(), uint32_t(many.size()));
        const int32_t put = FLK_SetDeviceConfig(m_user, 6020, count, conds.data(), uint32_t(conds.size()),
                                                words.data(), many.data(), uint32_t(many.size()));
        if (count == 257) {
            EXPECT_EQ(FALSE, got);
            EXPECT_EQ(FALSE, put);
            EXPECT_EQ(17u, FLK_GetLastError());
            EXPECT_EQ(gets, Sent(0x116019).size());
            EXPECT_EQ(sets, Sent(0x116020).size());
        } else {
            EXPECT_EQ(gets + 1, Sent(0x116019).size());
            EXPECT_EQ(sets + 1, Sent(0x116020).size());
        }
    }
}

// An analysis batch of three region records: the count and the 60-byte bodies
// in the request, the records back to back and a status word each in the reply.
TEST_F(ConfigExport, TheAnalysisRegionBatchTravelsWithItsBodies)
{
    Open(kVerMain);
    const cfgtest::VectorCase block = cfgtest::CachedVectors("count.vec", "vbatch_5203_3").at(0);
    // Supplies the conditions and the request body of the batch. The three region records come
    // from another vector file and are joined into the reply below.
    std::vector<uint8_t> reply, want;
    for (int i = 0; i < 3; ++i) {
        const cfgtest::VectorCase r = cfgtest::CachedVectors("vca.vec", "rr8224_get_" + std::to_string(i)).at(0);
        const std::vector<uint8_t> w = r.Bytes("wire"), a = r.Bytes("api");
        reply.insert(reply.end(), w.begin(), w.end());
        want.insert(want.end(), a.begin(), a.end());
    }
    // The status words follow all the records, in network order. The device's 1, 13, 1 must reach
    // the caller as 0, 23, 0, so one failed item neither fails the call nor shifts the others.
    for (uint32_t word : {1u, 13u, 1u}) {
        const uint8_t be[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
        reply.insert(reply.end(), be, be + 4);
    }
    Rule("cmd=0x115203 status=1 body=" + Hex(reply.data(), reply.size()));
    std::vector<uint8_t> cond = block.Bytes("cond"), out(3 * 700, 0xEE), status(12, 0xEE);
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, 5203, 3, cond.data(), uint32_t(cond.size()), status.data(),
                                        out.data(), uint32_t(out.size())))
        << FLK_GetLastError();
    EXPECT_EQ(want, out);
    // The caller's status words are in the host's order, so they are compared as an array of
    // uint32_t.
    const uint32_t words[3] = {0, 23, 0};
    EXPECT_EQ(0, std::memcmp(words, status.data(), 12));
    ASSERT_EQ(1u, Sent(0x115203).size());
    EXPECT_EQ(block.Text("body"), Hex(Sent(0x115203)[0].body.data(), Sent(0x115203)[0].body.size()));
}

// The test batches of two items each: the count and the channel items in the
// body (and the records after them on a set), the records at the stride of the
// row's record version and then the status words in a get's reply.
TEST_F(ConfigExport, TestBatchesTravelAtTheStrideOfTheirRecordVersion)
{
    Open(kVerMain);
    // size is the length of one record, which grows with the record version: 40, 76 or 112 bytes.
    // Three gets share device command 0xFFFFFF5 and three sets share 0xFFFFFF6, so the stride must
    // follow from the caller's command.
    struct Row {
        uint32_t command, device, size;
        bool get;
    } rows[] = {
        {0x0FFFFFFB, 0xFFFFFF5, 40, true},  {0x0FFFFFFC, 0xFFFFFF6, 40, false}, {0x0FFFFFFD, 0xFFFFFF5, 76, true},
        {0x0FFFFFFE, 0xFFFFFF6, 76, false}, {0x0FFFFFFF, 0xFFFFFF5, 112, true}, {0x10000000, 0xFFFFFF6, 112, false},
        {0x10000001, 0xFFFFFF7, 40, true},  {0x10000002, 0xFFFFFF8, 40, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.command);
        char name[32];
        std::snprintf(name, sizeof name, "testbatch_%x", r.command);
        const Vec v = LoadVectors(name).at(0);
        const simdev::Bytes reply = v.Bytes("reply");
        // Rows share device commands, so the previous row's reply, made for another stride, has to
        // go first. The recorded requests stay, which is why the count is taken below.
        m_device->GetScript().Clear();
        char rule[48];
        std::snprintf(rule, sizeof rule, "cmd=0x%x status=1 body=", r.device);
        Rule(rule + Hex(reply.data(), reply.size()));
        simdev::Bytes cond = v.Bytes("cond");
        std::vector<uint8_t> status(8, 0xEE);
        const size_t before = Sent(r.device).size();
        if (r.get) {
            std::vector<uint8_t> out(2 * r.size, 0xEE);
            ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, r.command, 2, cond.data(), 80, status.data(), out.data(),
                                                uint32_t(out.size())))
                << FLK_GetLastError();
            EXPECT_EQ(v.Bytes("api"), out);
        } else {
            simdev::Bytes in = v.Bytes("api"), keep = in;
            ASSERT_EQ(TRUE, FLK_SetDeviceConfig(m_user, r.command, 2, cond.data(), 80, status.data(), in.data(),
                                                uint32_t(in.size())))
                << FLK_GetLastError();
            EXPECT_EQ(keep, in);
        }
        EXPECT_EQ(v.Bytes("status"), simdev::Bytes(status.begin(), status.end()));
        ASSERT_EQ(before + 1, Sent(r.device).size());
        EXPECT_EQ(v.Bytes("body"), Sent(r.device).back().body);
        // A record buffer of another size than two items: 17, nothing sent.
        std::vector<uint8_t> more(2 * r.size + 1);
        EXPECT_EQ(FALSE, r.get ? FLK_GetDeviceConfig(m_user, r.command, 2, cond.data(), 80, status.data(), more.data(),
                                                     uint32_t(more.size()))
                               : FLK_SetDeviceConfig(m_user, r.command, 2, cond.data(), 80, status.data(), more.data(),
                                                     uint32_t(more.size())));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(before + 1, Sent(r.device).size());
    }
}

// Counted rows of one record: 5104 with no condition and 6405 with its one
// 28-byte condition, each reply a record and a status word; rows whose record
// is not converted yet answer 23 and send nothing.
TEST_F(ConfigExport, OneRecordCountedRowsAndTheRowsStillWaiting)
{
    Open(kVerMain);
    const cfgtest::VectorCase loop = cfgtest::CachedVectors("count.vec", "vloop_5104_get_ok").at(0);
    // The reply is the 76-byte record followed by a status word of 1, which the caller must see as
    // 0.
    Rule("cmd=0x115100 status=1 body=" + Hex(loop.Bytes("src").data(), 76) + "00000001");
    std::vector<uint8_t> out(76, 0xEE), status(4, 0xEE);
    // This row takes no condition, so a null pointer with size 0 is valid here. The request body
    // is then just four zero bytes.
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, 5104, 1, nullptr, 0, status.data(), out.data(), 76))
        << FLK_GetLastError();
    EXPECT_EQ(loop.Bytes("out"), out);
    EXPECT_EQ(std::vector<uint8_t>(4, 0), status);
    ASSERT_EQ(1u, Sent(0x115100).size());
    EXPECT_EQ("00000000", Hex(Sent(0x115100)[0].body.data(), Sent(0x115100)[0].body.size()));

    const cfgtest::VectorCase cond = cfgtest::CachedVectors("count.vec", "ext_6405").at(0);
    const cfgtest::VectorCase rec = cfgtest::CachedVectors("plain.vec", "plain_ConvertCfg6405_get_0").at(0);
    Rule("cmd=0x116055 status=1 body=" + Hex(rec.Bytes("in").data(), 40) + "00000001");
    simdev::Bytes c = cond.Bytes("cond");
    out.assign(40, 0xEE);
    status.assign(4, 0xEE);
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, 6405, 1, c.data(), 28, status.data(), out.data(), 40))
        << FLK_GetLastError();
    // The record's size, its word at 4 and the bytes at 8 and 9; nothing else is carried.
    std::vector<uint8_t> want = rec.Bytes("out");
    std::fill(want.begin() + 10, want.end(), 0);
    EXPECT_EQ(want, out);
    EXPECT_EQ(std::vector<uint8_t>(4, 0), status);
    ASSERT_EQ(1u, Sent(0x116055).size());
    EXPECT_EQ(cond.Bytes("body"), Sent(0x116055)[0].body);
    // Exactly 40 bytes, one condition of 28.
    EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, 6405, 1, c.data(), 28, status.data(), out.data(), 44));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, 6405, 1, c.data(), 24, status.data(), out.data(), 40));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(1u, Sent(0x116055).size());

    // The number of requests so far is used as an index, so that the check at the end looks only
    // at what the two refused calls may have caused.
    const size_t before = m_device->GetRecorder().Requests().size();
    // The 9105 row is called with 0x200000 bytes; the buffer has that full size, so that the
    // refusal cannot come from a wrong size.
    std::vector<uint8_t> big(0x200000), c112(300);
    struct Waiting {
        uint32_t command, condSize, size;
        bool get;
    };
    for (const Waiting& w : {Waiting{9105, 0, 0x200000, true}, Waiting{1745, 0, 4, true}}) {
        SCOPED_TRACE(w.command);
        const int32_t ok = w.get ? FLK_GetDeviceConfig(m_user, w.command, 1, w.condSize ? c112.data() : nullptr,
                                                       w.condSize, status.data(), big.data(), w.size)
                                 : FLK_SetDeviceConfig(m_user, w.command, 1, c112.data(), w.condSize, status.data(),
                                                       big.data(), w.size);
        EXPECT_EQ(FALSE, ok);
        EXPECT_EQ(23u, FLK_GetLastError());
    }
    // Command 0x10200 may turn up in between and is let pass, as are requests that are not
    // commands. Any other command means a refused row reached the device.
    for (const simdev::Request& r : m_device->GetRecorder().RequestsFrom(before)) {
        EXPECT_FALSE(r.head.kind == simdev::HeadKind::Command && r.head.command != 0x10200) << std::hex
                                                                                             << r.head.command;
    }
}

// The recorder's one-record calls: one condition without a count word, the
// record as the whole reply (no status word), the set's record behind its
// condition; and the PTZ lists, one condition for the channel's whole list.
TEST_F(ConfigExport, OneConditionCallsAndThePtzListsTravelWhole)
{
    Open(kVerMain);
    struct Get {
        uint32_t command, device;
    };
    // Each get runs a good call, then two refusals that send nothing, then a reply of another
    // version. That last one does reach the device, so the final count is 2.
    for (const Get& g : {Get{6164, 0x116284}, Get{6165, 0x116285}, Get{6166, 0x116286}}) {
        SCOPED_TRACE(g.command);
        const cfgtest::VectorCase v =
            cfgtest::CachedVectors("count.vec", "exchange_" + std::to_string(g.command)).at(0);
        const simdev::Bytes reply = v.Bytes("reply");
        char rule[48];
        std::snprintf(rule, sizeof rule, "cmd=0x%x status=1 body=", g.device);
        Rule(rule + Hex(reply.data(), reply.size()));
        simdev::Bytes cond = v.Bytes("cond");
        // Room for the status words of the count-2 call below.
        std::vector<uint8_t> out(reply.size(), 0xEE), status(8, 0xEE);
        ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, g.command, 1, cond.data(), uint32_t(cond.size()), status.data(),
                                            out.data(), uint32_t(out.size())))
            << FLK_GetLastError();
        EXPECT_EQ(v.Bytes("api"), out);
        // The reply holds no status word, yet the caller's first one must be set to 0. The second
        // word still has its marker, so exactly one was written.
        EXPECT_EQ(std::vector<uint8_t>(4, 0), std::vector<uint8_t>(status.begin(), status.begin() + 4))
            << "no status word is read";
        EXPECT_EQ(std::vector<uint8_t>(4, 0xEE), std::vector<uint8_t>(status.begin() + 4, status.end()));
        ASSERT_EQ(1u, Sent(g.device).size());
        EXPECT_EQ(v.Bytes("body"), Sent(g.device)[0].body);
        // One record only, behind exactly its one condition.
        EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, g.command, 2, cond.data(), uint32_t(cond.size()), status.data(),
                                             out.data(), uint32_t(out.size())));
        EXPECT_EQ(17u, FLK_GetLastError());
        // One byte short of the single condition. The size has to match exactly, not just be large
        // enough.
        EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, g.command, 1, cond.data(), uint32_t(cond.size() - 1),
                                             status.data(), out.data(), uint32_t(out.size())));
        EXPECT_EQ(17u, FLK_GetLastError());
        // A record of another version is refused.
        m_device->GetScript().Clear();
        simdev::Bytes versioned = reply;
        // Changes one byte in the record's head while the length stays right, so the refusal with
        // 6 must come from the head and not from a length check.
        versioned[2] = 1;
        Rule(rule + Hex(versioned.data(), versioned.size()));
        EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, g.command, 1, cond.data(), uint32_t(cond.size()),
                                             status.data(), out.data(), uint32_t(out.size())));
        EXPECT_EQ(6u, FLK_GetLastError());
        EXPECT_EQ(2u, Sent(g.device).size());
    }
    const cfgtest::VectorCase set = cfgtest::CachedVectors("count.vec", "exchange_6167").at(0);
    Rule("cmd=0x116287 status=1");
    simdev::Bytes cond = set.Bytes("cond"), rec = set.Bytes("api");
    std::vector<uint8_t> status(4, 0xEE);
    // One 8-byte condition and a 168-byte record, which travel together in one body. The record
    // must come back unchanged in the caller's buffer.
    ASSERT_EQ(TRUE, FLK_SetDeviceConfig(m_user, 6167, 1, cond.data(), 8, status.data(), rec.data(), 168))
        << FLK_GetLastError();
    ASSERT_EQ(1u, Sent(0x116287).size());
    EXPECT_EQ(set.Bytes("body"), Sent(0x116287)[0].body);
    EXPECT_EQ(set.Bytes("api"), rec);

    // apiItem is the size of one list entry in the caller's form. The number of entries comes from
    // the vector, so the record and status buffers are sized from it, while the condition is not.
    struct List {
        uint32_t command, device, apiItem;
    };
    for (const List& l : {List{3224, 0x11301B, 48}, List{3225, 0x11301C, 1576}}) {
        SCOPED_TRACE(l.command);
        const cfgtest::VectorCase v =
            cfgtest::CachedVectors("count.vec", "exchange_" + std::to_string(l.command)).at(0);
        const simdev::Bytes reply = v.Bytes("reply");
        char rule[48];
        std::snprintf(rule, sizeof rule, "cmd=0x%x status=1 body=", l.device);
        Rule(rule + Hex(reply.data(), reply.size()));
        const uint32_t n = uint32_t(std::stoul(v.Text("count")));
        simdev::Bytes c = v.Bytes("cond");
        std::vector<uint8_t> out(n * l.apiItem, 0xEE), words(4 * n, 0xEE);
        ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, l.command, n, c.data(), 20, words.data(), out.data(),
                                            uint32_t(out.size())))
            << FLK_GetLastError();
        EXPECT_EQ(v.Bytes("api"), out);
        EXPECT_EQ(v.Bytes("status"), words);
        ASSERT_EQ(1u, Sent(l.device).size());
        EXPECT_EQ(v.Bytes("body"), Sent(l.device)[0].body);
        // The one condition is 20 bytes whatever the count.
        EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, l.command, n, c.data(), 40, words.data(), out.data(),
                                             uint32_t(out.size())));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(1u, Sent(l.device).size());
    }
}

// The analysis unit's 16-bit-head record 5029/5030 through the channel
// exports (a later version's longer reply read as the known record), and the
// sixteen-item counted records 5033 and 5201 with their status words.
TEST_F(ConfigExport, TheAnalysisHeadRecordsAndItemRecordsTravelWhole)
{
    Open(kVerMain);
    auto one = [](const std::string& name) { return cfgtest::CachedVectors("vca.vec", name).at(0); };
    // The second reply is the longer one of a later version. Both must fill exactly 1796 bytes, so
    // what the export does not know is left out and the size reported stays the same.
    for (const char* name : {"h16_5029_get_0", "h16_5029_get_later"}) {
        SCOPED_TRACE(name);
        const cfgtest::VectorCase g = one(name);
        m_device->GetScript().Clear();
        simdev::Bytes reply = g.Bytes("wire");
        Rule("cmd=0x115089 status=1 body=" + Hex(reply.data(), reply.size()));
        std::vector<uint8_t> out(1796, 0xEE);
        uint32_t returned = 0;
        ASSERT_EQ(TRUE, FLK_GetDVRConfig(m_user, 5029, 3, out.data(), 1796, &returned)) << FLK_GetLastError();
        EXPECT_EQ(1796u, returned);
        EXPECT_EQ(g.Bytes("api"), out);
        EXPECT_EQ("00000003", Hex(Sent(0x115089).back().body.data(), Sent(0x115089).back().body.size()));
    }
    const cfgtest::VectorCase s = one("h16_5029_set_0");
    Rule("cmd=0x11508a status=1");
    simdev::Bytes rec = s.Bytes("api");
    ASSERT_EQ(TRUE, FLK_SetDVRConfig(m_user, 5030, 3, rec.data(), uint32_t(rec.size()))) << FLK_GetLastError();
    ASSERT_EQ(1u, Sent(0x11508A).size());
    const simdev::Bytes body = Sent(0x11508A)[0].body;
    // The four-byte channel stands before the 1156-byte wire record, so the comparison with the
    // vector skips four bytes.
    ASSERT_EQ(4u + 1156u, body.size());
    EXPECT_EQ(s.Bytes("wire"), simdev::Bytes(body.begin() + 4, body.end()));
    // A caller's record whose size word is not 1796 is refused before it is sent.
    rec[0] ^= 1;
    EXPECT_EQ(FALSE, FLK_SetDVRConfig(m_user, 5030, 3, rec.data(), uint32_t(rec.size())));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(1u, Sent(0x11508A).size());

    struct Counted {
        uint32_t command, device, size;
    };
    for (const Counted& c : {Counted{5033, 0x11508D, 3588}, Counted{5201, 0x115201, 1260}}) {
        SCOPED_TRACE(c.command);
        const cfgtest::VectorCase g = one("vi" + std::to_string(c.command) + "_get_3");
        simdev::Bytes reply = g.Bytes("wire");
        // Three status words behind the three records, in network order: 1, 1 and 13, which must
        // arrive as 0, 0 and 23.
        reply.insert(reply.end(), {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 13});
        char rule[48];
        std::snprintf(rule, sizeof rule, "cmd=0x%x status=1 body=", c.device);
        Rule(rule + Hex(reply.data(), reply.size()));
        std::vector<uint8_t> cond(12, 0), out(3 * c.size, 0xEE);
        // The condition here is only a channel for each item, as a little-endian word: channels 1,
        // 2 and 3. On the wire they follow the count 3 in network order, 16 bytes in all.
        cond[0] = 1;
        cond[4] = 2;
        cond[8] = 3;
        std::vector<uint32_t> status(3, 0xFFFF);
        ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, c.command, 3, cond.data(), 12, status.data(), out.data(),
                                            uint32_t(out.size())))
            << FLK_GetLastError();
        EXPECT_EQ(g.Bytes("api"), out);
        EXPECT_EQ((std::vector<uint32_t>{0, 0, 23}), status);
        ASSERT_EQ(1u, Sent(c.device).size());
        EXPECT_EQ("00000003000000010000000200000003",
                  Hex(Sent(c.device)[0].body.data(), Sent(c.device)[0].body.size()));
    }
    // 5022: one control-information record behind its 140-byte condition.
    const cfgtest::VectorCase ctrl = one("vc5022_get_1");
    const cfgtest::VectorCase cond = cfgtest::CachedVectors("count.vec", "vbatch_5022_1").at(0);
    simdev::Bytes reply = ctrl.Bytes("src");
    // The vector holds the bare record; the device's status word has to be added for the reply to
    // be complete.
    reply.insert(reply.end(), {0, 0, 0, 1});
    Rule("cmd=0x11503e status=1 body=" + Hex(reply.data(), reply.size()));
    simdev::Bytes c140 = cond.Bytes("cond");
    std::vector<uint8_t> out(92, 0xEE);
    uint32_t status = 0xFFFF;
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, 5022, 1, c140.data(), uint32_t(c140.size()), &status, out.data(), 92))
        << FLK_GetLastError();
    EXPECT_EQ(ctrl.Bytes("dst"), out);
    EXPECT_EQ(0u, status);
    ASSERT_EQ(1u, Sent(0x11503E).size());
    EXPECT_EQ(cond.Bytes("body"), Sent(0x11503E)[0].body);
}

// Makes calls that must fail on their arguments or their user handle alone, and checks at the end
// that the device received no request since the login. It also turns on logging to a directory of
// its own, to find the message about a buffer that is too short.
TEST_F(ConfigExport, RefusalsBeforeAnyTraffic)
{
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char dir[] = "/tmp/flkconfig-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    ASSERT_EQ(TRUE, FLK_SetLogToFile(3, dir, FALSE));
    Open(kVerMain);
    // Taken after Open, so that the requests of the login do not count.
    size_t before = m_device->GetRecorder().Requests().size();
    std::vector<uint8_t> out(200, 0);
    uint32_t returned = 0;
    struct Case {
        uint32_t command;
        uint32_t size;
        bool nullReturned;
    };
    // An unknown command, a record one byte short, a missing out pointer.
    for (Case c : {Case{0x7FFF0001, 200, false}, Case{1040, 115, false}, Case{1040, 116, true}}) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(FALSE, FLK_GetDVRConfig(m_user, c.command, 1, out.data(), c.size, c.nullReturned ? nullptr : &returned));
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    EXPECT_EQ(FALSE, FLK_SetDVRConfig(m_user, 0x7FFF0001, 1, out.data(), 116));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_SetDVRConfig(m_user, 1041, 1, out.data(), 115));
    EXPECT_EQ(17u, FLK_GetLastError());
    // One word for each of the 257 items asked for below, so the buffer is large enough whatever
    // the export checks first.
    uint32_t status[257];
    EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, 0x7FFF0001, 257, out.data(), 4, status, out.data(), 200));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_SetDeviceConfig(m_user, 0x7FFF0001, 257, out.data(), 4, status, out.data(), 200));
    EXPECT_EQ(17u, FLK_GetLastError());
    // The same unknown command with a count inside the limit: it is 17 here as well, so that
    // answer does not depend on the count of 257.
    EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, 0x7FFF0001, 2, out.data(), 4, status, out.data(), 200));
    EXPECT_EQ(17u, FLK_GetLastError());
    FLK_IN_PARAM in = {out.data(), 4, out.data(), 116, 0};
    FLK_OUT_PARAM o = {out.data(), 200, status};
    EXPECT_EQ(FALSE, FLK_SetDeviceConfigEx(m_user, 0x7FFF0001, 1, &in, &o));
    EXPECT_EQ(17u, FLK_GetLastError());
    // A user that is not logged in: the user check's own error, 17 for the get form.
    EXPECT_EQ(FALSE, FLK_GetDVRConfig(m_user + 1, 1040, 1, out.data(), 116, &returned));
    EXPECT_EQ(102u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user + 1, 1040, 1, out.data(), 4, status, out.data(), 116));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetDeviceStatus(m_user + 1, 1040, 1, out.data(), 4, status, out.data(), 116));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(before, m_device->GetRecorder().Requests().size());
    // The short caller's record is named in the log with both sizes.
    int rc = -1;
    const std::string line = "dwOutBufferSize[115]< sdk outbuffersize[116]";
    // The log is read again and again until the line is there, since the call may return before it
    // is written. The two sizes, 115 and 116, are the short buffer and the record of the 1040 call
    // above.
    EXPECT_TRUE(WaitUntil([&] { return RunCapture(std::string("cat ") + dir + "/* 2>/dev/null", "", &rc).find(line) !=
                                       std::string::npos; }));
    // Logging is turned off before the directory is removed, so that the log is not still in use
    // when its files go.
    EXPECT_EQ(TRUE, FLK_SetLogToFile(0, nullptr, FALSE));
    EXPECT_EQ(0, std::system((std::string("rm -rf ") + dir).c_str()));
}

// The reply is one byte short of the 116-byte record. The call must fail with 6 without asking
// again, leave the caller's buffer and count as they were, and close the connection on which the
// reply came.
TEST_F(ConfigExport, AShortReplyIsRefusedAndItsConnectionClosed)
{
    Open(kVerMain);
    Rule("cmd=0x110040 status=1 body=" + std::string(2 * 115, '0'));
    std::vector<uint8_t> out(116, 0xEE);
    uint32_t returned = 77;
    EXPECT_EQ(FALSE, FLK_GetDVRConfig(m_user, 1040, 1, out.data(), 116, &returned));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_EQ(77u, returned);
    EXPECT_EQ(std::vector<uint8_t>(116, 0xEE), out);
    EXPECT_EQ(1u, Sent(kDevGet1040).size());
    EXPECT_TRUE(AllClosed());
}

// After a reboot the device no longer knows the session, so the export must log in again and
// repeat the exchange without the caller noticing. The session number in each recorded request
// shows which attempt was made under which login.
TEST_F(ConfigExport, AForgottenSessionIsLoggedInOnceAndTheExchangeRepeated)
{
    Open(kVerMain);
    const Vec g = LoadVectors("get_1040").front();
    Rule("cmd=0x110040 status=1 body=" + Hex(g.Bytes("wire").data(), 116));
    uint32_t oldSession = 0;
    {
        std::vector<uint8_t> out(116);
        uint32_t returned = 0;
        ASSERT_EQ(TRUE, FLK_GetDVRConfig(m_user, 1040, 1, out.data(), 116, &returned));
        // The session number before the reboot, kept to tell the rejected attempt from the
        // repeated one.
        oldSession = Sent(kDevGet1040).back().head.userId;
    }
    m_device->Reboot();
    std::vector<uint8_t> out(116);
    uint32_t returned = 0;
    ASSERT_EQ(TRUE, FLK_GetDVRConfig(m_user, 1040, g.Channel(), out.data(), 116, &returned)) << FLK_GetLastError();
    EXPECT_EQ(Hex(g.Bytes("api").data(), 116), Hex(out.data(), 116));
    std::vector<simdev::Request> sent = Sent(kDevGet1040);
    // One get before the reboot, then the attempt still made with the old session, then the repeat
    // with the new one.
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(oldSession, sent[1].head.userId);
    EXPECT_NE(oldSession, sent[2].head.userId);

    // A device that answers 30 every time: one re-login, then the call fails.
    m_device->GetScript().Clear();
    // The rule applies whatever the session, so the new login does not help either.
    Rule("cmd=0x110040 any-session status=30");
    EXPECT_EQ(FALSE, FLK_GetDVRConfig(m_user, 1040, 1, out.data(), 116, &returned));
    EXPECT_EQ(47u, FLK_GetLastError());
    // Two more than the three above: the first attempt and a single repeat. A sixth request would
    // mean the export keeps logging in as long as the device answers 30.
    EXPECT_EQ(5u, Sent(kDevGet1040).size());
    EXPECT_TRUE(AllClosed());
}

// The compression ability request carries the caller's compression record in
// its wire form, as the record description gives it.
TEST_F(ConfigExport, TheCompressionAbilityRequestCarriesTheWireRecord)
{
    Open(kVerMain);
    Rule("cmd=0x111164 status=1 body=" + std::string(2 * 4, '0'));
    for (const Vec& s : LoadVectors("set_1041")) {
        SCOPED_TRACE(s.name);
        simdev::Bytes api = s.Bytes("api");
        simdev::Bytes wire = s.Bytes("body");
        std::vector<uint8_t> in(24 + 116, 0);
        // Written in the host's order and expected on the wire as "11223344", so this value shows
        // whether the word is converted.
        const uint32_t second = 0x11223344;
        std::memcpy(in.data() + 4, &second, 4);
        in[8] = 0x5A;
        std::memcpy(in.data() + 24, api.data(), 116);
        std::vector<char> out(160232);
        FLK_GetDeviceAbility(m_user, 1025, reinterpret_cast<char*>(in.data()), uint32_t(in.size()), out.data(),
                             uint32_t(out.size()));
        std::vector<simdev::Request> sent = Sent(0x111164);
        ASSERT_FALSE(sent.empty());
        // The first word is 0x8c = 140 = 24 + 116, although the caller left it 0, so the export
        // fills in the length itself. Then come the converted word, the 5A byte and 15 zero bytes,
        // which complete the 24-byte head. The vector's body is a set request, so its first four
        // bytes, the channel, are skipped.
        EXPECT_EQ("0000008c" "11223344" "5a" + std::string(2 * 15, '0') + Hex(wire.data() + 4, 116),
                  Hex(sent.back().body.data(), sent.back().body.size()));
    }
}

// The analysis unit's counted record and remote control, with the records of
// the analysis description's vectors.
TEST_F(ConfigExport, TheAnalysisCountedRecordAndRemoteControlTravelWhole)
{
    Open(kVerMain);
    auto one = [](const std::string& name) { return cfgtest::CachedVectors("vca.vec", name).at(0); };
    // 5041: one channel item asks for one record; the status word follows it.
    const cfgtest::VectorCase g = one("c5040_get_1");
    simdev::Bytes reply = g.Bytes("wire");
    reply.insert(reply.end(), {0, 0, 0, 1});
    Rule("cmd=0x116311 status=1 body=" + Hex(reply.data(), reply.size()));
    std::vector<uint8_t> cond(76, 0);
    // The condition's own size, 76, as a little-endian word whose other bytes are 0.
    cond[0] = 76;
    cond[4] = 9;   // the channel
    std::vector<uint8_t> out(1468, 0xEE);
    uint32_t status = 0xFFFF;
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, 5041, 1, cond.data(), uint32_t(cond.size()), &status, out.data(),
                                        uint32_t(out.size())))
        << FLK_GetLastError();
    EXPECT_EQ(g.Bytes("api"), out);
    EXPECT_EQ(0u, status);
    ASSERT_EQ(1u, Sent(0x116311).size());
    const simdev::Bytes body = Sent(0x116311)[0].body;
    // Four bytes of count and the 76-byte condition. In the converted head the size is a 16-bit
    // word, 004c, followed by two zero bytes, and the channel 9 is a full word behind it.
    ASSERT_EQ(80u, body.size());
    EXPECT_EQ("00000001004c000000000009", Hex(body.data(), 12));

    // 5024: the caller's record goes out as its 72-byte wire record.
    const cfgtest::VectorCase c = one("ctrl5024_set_0");
    Rule("cmd=0x115040 status=1");
    simdev::Bytes rec = c.Bytes("api");
    // The body is compared with the wire record alone: unlike a set by channel, this request has
    // no channel word in front.
    ASSERT_EQ(TRUE, FLK_RemoteControl(m_user, 5024, rec.data(), uint32_t(rec.size()))) << FLK_GetLastError();
    ASSERT_EQ(1u, Sent(0x115040).size());
    EXPECT_EQ(c.Bytes("wire"), Sent(0x115040)[0].body);
    // A record whose size word is not 72 is refused before it is sent.
    rec[0] = 73;
    EXPECT_EQ(FALSE, FLK_RemoteControl(m_user, 5024, rec.data(), uint32_t(rec.size())));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(1u, Sent(0x115040).size());
}

// 5027: the record with its data into the caller's own buffer, the status word
// behind the data; data that did not arrive, or too much of it, is refused.
TEST_F(ConfigExport, TheAnalysisDataRecordBringsItsDataIntoTheCallersBuffer)
{
    Open(kVerMain);
    auto one = [](const std::string& name) { return cfgtest::CachedVectors("vca.vec", name).at(0); };
    const cfgtest::VectorCase g = one("data_get_kind2");
    simdev::Bytes reply = g.Bytes("wire");
    reply.insert(reply.end(), {0, 0, 0, 1});
    Rule("cmd=0x115087 status=1 body=" + Hex(reply.data(), reply.size()));
    std::vector<uint8_t> cond(72, 0);
    cond[0] = 0x48;
    cond[4] = 3;
    std::vector<uint8_t> data(64, 0xEE);
    FLK_VCA_DATA_CFG rec;
    std::memset(&rec, 0, sizeof rec);
    rec.dwSize = sizeof rec;
    // The caller says how large its own buffer is and where it lies. The export must write the
    // data there and leave the pointer in the record as it was.
    rec.dwBufSize = uint32_t(data.size());
    rec.pBuffer = data.data();
    uint32_t status = 0xFFFF;
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, 5027, 1, cond.data(), uint32_t(cond.size()), &status, &rec, sizeof rec))
        << FLK_GetLastError();
    EXPECT_EQ(0u, status);
    EXPECT_EQ(2, rec.byKind);
    // 40 of the 64 bytes offered are used. The length tells the caller how much of its buffer is
    // valid, so the comparison below stops there too.
    EXPECT_EQ(40u, rec.dwDataLen);
    EXPECT_EQ(data.data(), rec.pBuffer);
    EXPECT_EQ(g.Bytes("data"), simdev::Bytes(data.begin(), data.begin() + 40));
    ASSERT_EQ(1u, Sent(0x115087).size());
    const simdev::Bytes body = Sent(0x115087)[0].body;
    // Four bytes of count and the 72-byte condition, whose size (0x48) and second word (3) are
    // sent as full words in network order.
    ASSERT_EQ(76u, body.size());
    EXPECT_EQ("000000010000004800000003", Hex(body.data(), 12));
    struct Refused {
        const char* vector;
        uint32_t error;
    } refused[] = {{"data_get_big", 63}, {"data_get_past_reply", 6}, {"data_get_over_buffer", 43}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.vector);
        m_device->GetScript().Clear();
        const simdev::Bytes w = one(r.vector).Bytes("wire");
        Rule("cmd=0x115087 status=1 body=" + Hex(w.data(), w.size()));
        // Each vector brings the buffer size that belongs to its case, and the buffer is allocated
        // with just that size. What the record promises and what the buffer holds therefore agree,
        // and the refusal has to come from the reply.
        rec.dwBufSize = uint32_t(std::stoul(one(r.vector).Text("bufsize")));
        std::vector<uint8_t> big(rec.dwBufSize);
        rec.pBuffer = big.data();
        EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, 5027, 1, cond.data(), uint32_t(cond.size()), &status, &rec,
                                             sizeof rec));
        EXPECT_EQ(r.error, FLK_GetLastError());
    }
}

// Uses no fixture, so nothing has started the SDK here. The buffers are far too small and user 0
// is not logged in, yet each call must answer 3: the check for the start comes before any check of
// the arguments.
TEST(ConfigExportStart, BeforeTheStartEveryFormAnswersThree)
{
    uint8_t buf[8];
    uint32_t n = 0;
    EXPECT_EQ(FALSE, FLK_GetDVRConfig(0, 1040, 1, buf, 8, &n));
    EXPECT_EQ(3u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_SetDVRConfig(0, 1041, 1, buf, 8));
    EXPECT_EQ(3u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetDeviceConfig(0, 1040, 1, buf, 8, buf, buf, 8));
    EXPECT_EQ(3u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_SetDeviceConfig(0, 1040, 1, buf, 8, buf, buf, 8));
    EXPECT_EQ(3u, FLK_GetLastError());
}

// The remote-control records through the export against their description:
// 3402 in both device forms (supportE bit 0x04), 20001's mask, 9032's newer
// road (supportC bit 0x20) and mode 1 without it; what the description refuses
// fails with its error and reaches the device not at all.
TEST_F(ConfigExport, RemoteControlBodiesTravelAsTheDescriptionSays)
{
    // Counts the vectors that really ran, so that the test cannot pass because the prefixes
    // matched next to nothing.
    size_t ran = 0;
    for (const char* prefix : {"rc_3402", "rc_20001", "rc_9032_new", "rc_9032_old_1", "rc_6138", "rc_6144"}) {
        for (const cfgtest::VectorCase& v : cfgtest::CachedVectors("count.vec", prefix)) {
            SCOPED_TRACE(v.name);
            const uint32_t supc = v.Has("supc") ? uint32_t(std::stoul(v.Text("supc"))) : 0;
            const uint32_t supe = v.Has("supe") ? uint32_t(std::stoul(v.Text("supe"))) : 0;
            // The long login reply carries supportC at byte 68 and supportE at 73.
            m_device.reset(new simdev::Device(Options(VersionProfile(kVerMain) + "\nbody-length 84\nbyte 68 " +
                                                      std::to_string(supc) + "\nbyte 73 " + std::to_string(supe))));
            m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
            ASSERT_GE(m_user, 0) << FLK_GetLastError();
            // A vector that expects a refusal need not name a device command; 0 then only makes a
            // rule that nothing asks for.
            const uint32_t dev = v.Has("dev") ? uint32_t(std::stoul(v.Text("dev"))) : 0;
            char rule[48];
            std::snprintf(rule, sizeof rule, "cmd=0x%x status=1", dev);
            Rule(rule);
            std::vector<uint8_t> api = v.Bytes("api");
            const std::vector<uint8_t> before = api;
            const int32_t ok = FLK_RemoteControl(m_user, uint32_t(std::stoul(v.Text("cmd"))), api.data(),
                                                 uint32_t(api.size()));
            const uint32_t error = FLK_GetLastError();
            EXPECT_EQ(before, api);
            ++ran;
            // A result other than 0 marks a vector the export must refuse. The whole record of
            // this new device is then searched, and a command other than 0x10200 fails the test.
            if (std::stoi(v.Text("result")) != 0) {
                EXPECT_EQ(FALSE, ok);
                EXPECT_EQ(std::stoul(v.Text("error")), error);
                for (const simdev::Request& r : m_device->GetRecorder().Requests()) {
                    EXPECT_FALSE(r.head.kind == simdev::HeadKind::Command && r.head.command != 0x10200)
                        << std::hex << r.head.command;
                }
            } else {
                EXPECT_EQ(TRUE, ok) << error;
                // Fatal, because the next line reads the first entry. Exactly one request also
                // shows that no other form of the same command was tried with this number.
                ASSERT_EQ(1u, Sent(dev).size());
                EXPECT_EQ(v.Bytes("body"), Sent(dev)[0].body);
            }
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
            m_user = -1;
        }
    }
    EXPECT_GT(ran, 10u);

    // 3313 on the main version: code and value as the caller gave them.
    Open(kVerMain);
    Rule("cmd=0x30200 status=1");
    const std::vector<cfgtest::VectorCase> main3313 = cfgtest::CachedVectors("count.vec", "rc_3313_300209c");
    // The loop below would run zero times on an empty list and the test would still pass.
    ASSERT_FALSE(main3313.empty());
    for (const cfgtest::VectorCase& v : main3313) {
        SCOPED_TRACE(v.name);
        std::vector<uint8_t> api = v.Bytes("api");
        // These vectors share one device, so the expected count is relative to what the earlier
        // ones sent.
        const size_t before = Sent(0x30200).size();
        ASSERT_EQ(TRUE, FLK_RemoteControl(m_user, 3313, api.data(), uint32_t(api.size()))) << FLK_GetLastError();
        ASSERT_EQ(before + 1, Sent(0x30200).size());
        EXPECT_EQ(v.Bytes("body"), Sent(0x30200).back().body);
    }
}

}  // namespace
