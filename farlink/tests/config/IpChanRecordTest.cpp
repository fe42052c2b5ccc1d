// The IP channel records against the vectors of their own description: the three
// generations both ways with byte 3 of a channel entry for 255 and 256 channels,
// the stream-source union by type, the 8211 record, the refusals, the upgrades
// and the roads of older devices through the families and the older commands.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/config/ConfigSelectors.h"
#include "module/config/device/IpParaCfg.h"
#include "module/config/engine/ConvSpan.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

const char kFile[] = "base_ipchan.vec";

// A user whose device reports a channel value and the two login values the
// 1062 road reads.
class IpChanUser {
public:
    // Registers the user for the lifetime of the object, so converters and selectors can look up
    // its login data by id. The object must stay in scope while the id is in use.
    IpChanUser(uint16_t channels, uint8_t b257 = 0, uint16_t w288 = 0)
    {
        USER_LOGIN_DATA d;
        // Everything not set below has to be zero, so that no stray login value changes what a
        // converter does.
        std::memset(&d, 0, sizeof d);
        std::memcpy(d.struSummary.wInfo68And55, &channels, 2);
        uint8_t* raw = reinterpret_cast<uint8_t*>(&d);
        // These two values are placed by raw offset into USER_LOGIN_DATA. A change to the layout
        // of that structure would move them to other fields without a compile error.
        raw[257] = b257;
        std::memcpy(raw + 288, &w288, 2);
        // EXPECT is used because the ASSERT macros return from the function and cannot be used in
        // a constructor. After a failure here the test runs on with an id that may not be usable.
        EXPECT_EQ(0, GetUserCtrl()->AddUser(&d, &id, 0));
    }
    // Removing the user keeps the tests independent of each other. A copy of this object would
    // remove the same id a second time, so pass it by pointer or use its id.
    ~IpChanUser() { GetUserCtrl()->DelUser(id); }
    int32_t id = -1;
};

// Gives the three generations one signature. Only the 4216 and 4221 converters take the user,
// whose channel value they need for the channel entries; 4201 ignores it. Any other number is
// treated as 4221.
int Convert(uint32_t cfg, int32_t user, Bytes& wire, Bytes& api, int direction)
{
    WireSpan w{wire.data(), wire.size()};
    ApiSpan a{api.data(), api.size()};
    switch (cfg) {
    case 4201: return ConvertIpParaCfg(w, a, direction);
    case 4216: return ConvertIpParaCfgV31(user, w, a, direction);
    default: return ConvertIpParaCfgV40(user, w, a, direction);
    }
}

// Sizes of the full records by configuration number, with 4221 as the fallback as in Convert. From
// 4201 to 4216 both sides grow by the same 2048 bytes: 8612 to 10660 here, and 4744 to 6792 on the
// wire.
size_t ApiSize(uint32_t cfg) { return cfg == 4201 ? 8612 : cfg == 4216 ? 10660 : 50792; }
size_t WireSize(uint32_t cfg) { return cfg == 4201 ? 4744 : cfg == 4216 ? 6792 : 27696; }

// Returns the index of the first differing byte, or -1 if the buffers are equal. A failure then
// prints one offset to look up in the record layout instead of up to 50792 bytes.
long FirstDiff(const Bytes& a, const Bytes& b)
{
    // Different lengths count as a difference at the end of the shorter buffer, and the contents
    // are not looked at: 8612 against 10660 bytes gives 8612.
    if (a.size() != b.size()) {
        return long(std::min(a.size(), b.size()));
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return long(i);
        }
    }
    return -1;
}

} // namespace

TEST(IpChanRecords, BothWaysMatchTheVectors)
{
    // The two users sit on both sides of the limit at which byte 3 of a channel entry is taken
    // over: 255 channels do not get it, 256 do.
    IpChanUser few(255), many(256);
    auto cases = CachedVectors(kFile, "ip");
    // The exact count covers the vectors of 4201, 4216 and 4221 together. Adding or removing one
    // in the vector file means changing this number.
    ASSERT_EQ(27u, cases.size());
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t cfg = uint32_t(std::stoul(c.Text("cfg")));
        if (c.name.find("_get") != std::string::npos) {
            Bytes wire = c.Bytes("wire"), keep = wire;
            if (c.Has("error")) {
                Bytes api(ApiSize(cfg), 0xA5);
                SetLastErrorNumber(0);
                EXPECT_EQ(-1, Convert(cfg, few.id, wire, api, 1));
                EXPECT_EQ(std::stoul(c.Text("error")), GetLastErrorNumber());
                // A refused read must leave the caller's record wholly untouched, not partly
                // filled or cleared.
                EXPECT_EQ(Bytes(ApiSize(cfg), 0xA5), api);
                continue;
            }
            // Each wire record is read once for each user and checked against that user's own
            // expected record. The pairs hold pointers because a copied user would be deleted
            // twice.
            for (auto u : {std::make_pair(&few, "api255"), std::make_pair(&many, "api256")}) {
                Bytes api(ApiSize(cfg), 0xA5);
                ASSERT_EQ(0, Convert(cfg, u.first->id, wire, api, 1));
                EXPECT_EQ(-1, FirstDiff(c.Bytes(u.second), api)) << u.second;
            }
            EXPECT_EQ(keep, wire);
        } else {
            Bytes api = c.Bytes("api"), keep = api, wire(WireSize(cfg), 0xA5);
            SetLastErrorNumber(0);
            // One user is enough for writing, since byte 3 goes out as it stands whatever the
            // channel value.
            int r = Convert(cfg, many.id, wire, api, 0);
            if (c.Has("error")) {
                EXPECT_EQ(-1, r);
                EXPECT_EQ(std::stoul(c.Text("error")), GetLastErrorNumber());
            } else {
                ASSERT_EQ(0, r);
                EXPECT_EQ(-1, FirstDiff(c.Bytes("wire"), wire));
            }
            EXPECT_EQ(keep, api);
        }
    }
}

TEST(IpChanRecords, ChannelEntryByteThreeAndStreamTypes)
{
    IpChanUser few(255), many(256);
    // A channel entry whose byte 3 is 2: 0 for 255 channels, 2 for 256, 0 without a user.
    uint8_t wire[36], api[36];
    // Each byte gets its own value, 1 to 36, so a byte that lands in the wrong place cannot match
    // by chance. Byte 3 is then set apart for the rule under test.
    for (int i = 0; i < 36; ++i) {
        wire[i] = uint8_t(i + 1);
    }
    wire[3] = 2;
    // Each pair is a user id and the byte 3 expected for it. The id -1 stands for no user and
    // behaves like a device with few channels.
    for (auto c : {std::make_pair(few.id, 0), std::make_pair(many.id, 2), std::make_pair(-1, 0)}) {
        ConvertIpChanEntry(wire, api, 1, c.first);
        EXPECT_EQ(c.second, api[3]) << c.first;
        EXPECT_EQ(0, std::memcmp(wire + 4, api + 4, 32));
    }
    // The last read, without a user, left 0 here. Setting it back to 2 makes the two entries
    // equal, which the comparison of all 36 bytes after the write relies on.
    api[3] = 2;
    ConvertIpChanEntry(wire, api, 0, -1);   // written as it stands, whoever asks
    EXPECT_EQ(2, wire[3]);
    EXPECT_EQ(0, std::memcmp(wire, api, 36));

    // Enable flags 0 and 33 of the 64-device record survive a write and a read;
    // a stream entry of type 7 carries only its type word.
    Bytes a(50792, 0), w(27696, 0);
    // The record starts with its own size in host order, which the writer needs to see before it
    // accepts the record.
    PutHost<uint32_t>(a.data(), 50792);
    a[20 + 0] = a[20 + 33] = 1;
    for (int i = 0; i < 64; ++i) {
        PutHost<uint32_t>(a.data() + 19028 + 496 * i, 7);
        // The filler stands where other stream types keep their data. Type 7 has none that is
        // carried, so none of these bytes may reach the wire.
        std::memset(a.data() + 19028 + 496 * i + 4, 0x5C, 492);
    }
    ASSERT_EQ(0, ConvertIpParaCfgV40(many.id, WireSpan{w.data(), w.size()}, ApiSpan{a.data(), a.size()}, 0));
    EXPECT_EQ(0x01, w[20]);
    // Flags are packed eight to a byte with the lowest bit first: flag 33 falls in byte 20 + 33 /
    // 8 = 24, as bit 33 % 8 = 1, hence 0x02.
    EXPECT_EQ(0x02, w[24]);
    for (int i = 0; i < 64; ++i) {
        // The type word is in host order on the wire as well, unlike the big-endian length at the
        // head of the record. Stream entries take 256 bytes on the wire and 496 in the API record,
        // the type word included.
        EXPECT_EQ(7u, GetHost<uint32_t>(w.data() + 11292 + 256 * i));
        EXPECT_EQ(Bytes(252, 0), Bytes(w.begin() + 11292 + 256 * i + 4, w.begin() + 11292 + 256 * (i + 1)));
    }
    Bytes back(50792, 0xA5);
    ASSERT_EQ(0, ConvertIpParaCfgV40(many.id, WireSpan{w.data(), w.size()}, ApiSpan{back.data(), back.size()}, 1));
    for (int i = 0; i < 64; ++i) {
        // Reading spreads the bits again to one byte for each device, each exactly 0 or 1, and
        // overwrites the 0xA5 in the flags that are off.
        EXPECT_EQ(i == 0 || i == 33 ? 1 : 0, back[20 + i]) << i;
        EXPECT_EQ(Bytes(492, 0), Bytes(back.begin() + 19028 + 496 * i + 4, back.begin() + 19028 + 496 * (i + 1)));
    }
}

TEST(IpChanRecords, Record8211BothWays)
{
    for (auto& c : CachedVectors(kFile, "rec8211_")) {
        SCOPED_TRACE(c.name);
        const bool get = c.name.find("_get") != std::string::npos;
        // One body serves both directions: the side that is written starts as 0xA5 and the other
        // comes from the vector. The sizes, 252 and 492, are those of a stream entry of the 4221
        // record without its type word.
        Bytes wire = get ? c.Bytes("wire") : Bytes(252, 0xA5);
        Bytes api = get ? Bytes(492, 0xA5) : c.Bytes("api");
        ASSERT_EQ(0, ConvertCfg8211(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, get ? 1 : 0));
        EXPECT_EQ(-1, FirstDiff(c.Bytes(get ? "api" : "wire"), get ? api : wire));
    }
    // One byte less than the 252 of the full record must be refused with 6.
    Bytes wire(251), api(492);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertCfg8211(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 1));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

TEST(IpChanRecords, UpgradesMatchTheVectors)
{
    for (auto& c : CachedVectors(kFile, "up4216_")) {
        SCOPED_TRACE(c.name);
        Bytes o = c.Bytes("older"), n(10660, 0xA5);
        SetLastErrorNumber(0);
        // Both buffers are API records, the older first and the newer second. Direction 1 fills
        // the newer from the older and 0 the reverse, so the buffer written changes place with the
        // direction.
        int r = ConvertIpParaCfgUpgrade(o.data(), n.data(), 1);
        if (c.Has("error")) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(17u, GetLastErrorNumber());
            // The refusal has to come before the first byte of the newer record is written.
            EXPECT_EQ(Bytes(10660, 0xA5), n);
        } else {
            ASSERT_EQ(0, r);
            EXPECT_EQ(-1, FirstDiff(c.Bytes("newer"), n));
        }
    }
    for (auto& c : CachedVectors(kFile, "down4216_")) {
        SCOPED_TRACE(c.name);
        Bytes n = c.Bytes("newer"), o(8612, 0xA5);
        ASSERT_EQ(0, ConvertIpParaCfgUpgrade(o.data(), n.data(), 0));
        EXPECT_EQ(-1, FirstDiff(c.Bytes("older"), o));
    }
    for (auto& c : CachedVectors(kFile, "up4221_")) {
        SCOPED_TRACE(c.name);
        // The upgrade to 4221 depends on the two login values, so each vector brings its own and
        // gets its own user, removed at the end of the round.
        IpChanUser u(256, uint8_t(std::stoul(c.Text("b257"))), uint16_t(std::stoul(c.Text("w288"))));
        Bytes o = c.Bytes("older"), n(50792, 0xA5);
        ASSERT_EQ(0, ConvertIpParaCfgV40Upgrade(o.data(), n.data(), 1, u.id));
        EXPECT_EQ(-1, FirstDiff(c.Bytes("newer"), n));
    }
    for (auto& c : CachedVectors(kFile, "down4221_")) {
        SCOPED_TRACE(c.name);
        Bytes n = c.Bytes("newer"), o(10660, 0xA5);
        SetLastErrorNumber(0);
        // Going down needs nothing from the login, so it must work with no user at all.
        int r = ConvertIpParaCfgV40Upgrade(o.data(), n.data(), 0, -1);
        if (c.Has("error")) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(17u, GetLastErrorNumber());
            EXPECT_EQ(Bytes(10660, 0xA5), o);
        } else {
            ASSERT_EQ(0, r);
            EXPECT_EQ(-1, FirstDiff(c.Bytes("older"), o));
        }
    }
}

TEST(IpChanRecords, FamiliesAndRoadsOnBothSidesOfTheThresholds)
{
    IpChanUser many(256, 9, 0x1234);
    // The current forms through the families: 1060 only from 0x030125DE on.
    auto v31 = CachedVectors(kFile, "ip4216_get_0").at(0);
    Bytes wire = v31.Bytes("wire"), api(10660, 0xA5);
    // The version given here is the lowest at which the family takes 1060 itself. The user is set
    // afterwards, because the expected record is the one for 256 channels.
    CONFIG_PARAM c = cfgtest::GetContext(1060, 0x030125DE, 0, api.data(), uint32_t(api.size()));
    c.lUserID = many.id;
    c.dwInterCommand = 4216;
    c.lpWireBuffer = wire.data();
    c.dwDVRReturn = uint32_t(wire.size());
    c.lpSdkBuffer = api.data();
    c.dwSdkBufSize = uint32_t(api.size());
    EXPECT_EQ(1, cfgtest::RunFamilies(&c));
    EXPECT_EQ(-1, FirstDiff(v31.Bytes("api256"), api));
    // The same context one version lower: the family must now return 0, meaning that it does not
    // take the command, and leave it to the road through 1048 tested below.
    c.dwDevVersion = 0x030125DD;
    EXPECT_EQ(0, cfgtest::RunFamilies(&c));
    // 1048 and 1062 whatever the version.
    for (uint32_t cfg : {4201u, 4221u}) {
        SCOPED_TRACE(cfg);
        auto v = CachedVectors(kFile, "ip" + std::to_string(cfg) + "_get_1").at(0);
        Bytes w = v.Bytes("wire"), out(ApiSize(cfg), 0xA5);
        // Uses the version that 1060 was just turned away with, to show that these two commands
        // have no such limit.
        CONFIG_PARAM f = cfgtest::GetContext(cfg == 4201 ? 1048 : 1062, 0x030125DD, 1, out.data(), uint32_t(out.size()));
        f.lUserID = many.id;
        f.dwInterCommand = cfg;
        f.lpWireBuffer = w.data();
        f.dwDVRReturn = uint32_t(w.size());
        f.lpSdkBuffer = out.data();
        f.dwSdkBufSize = uint32_t(out.size());
        ASSERT_EQ(1, cfgtest::RunFamilies(&f));
        EXPECT_EQ(-1, FirstDiff(v.Bytes("api256"), out));
        // And back: the caller's record as the device's.
        Bytes back(WireSize(cfg), 0xA5);
        f.dwDirection = 0;
        f.lpWireBuffer = back.data();
        // On a write the size of the wire buffer is given in this field, not in dwDVRReturn, which
        // holds the length of a reply.
        f.dwTempBufSize = uint32_t(back.size());
        auto s = CachedVectors(kFile, "ip" + std::to_string(cfg) + "_set_1").at(0);
        Bytes in = s.Bytes("api");
        f.lpSdkBuffer = in.data();
        f.dwSdkBufSize = uint32_t(in.size());
        ASSERT_EQ(1, cfgtest::RunFamilies(&f));
        EXPECT_EQ(-1, FirstDiff(s.Bytes("wire"), back));
    }

    // 1060/1061 below 0x030125DE through 1048/1049.
    auto up = CachedVectors(kFile, "up4216_0").at(0);
    auto down = CachedVectors(kFile, "down4216_0").at(0);
    {
        cfgtest::RecordingExports exports;
        // The recorder stands in for the exported calls: it returns the bytes listed under a
        // command number and notes each call made. Here it plays a device that knows only the
        // older 1048.
        exports.answers[1048] = up.Bytes("older");
        Bytes out(10660, 0xA5);
        CONFIG_PARAM g = cfgtest::GetContext(1060, 0x030125DD, 0, out.data(), 10660);
        // SEL_SERVED means that the selector finished the job itself, through the older command
        // and the upgrade, so the caller's buffer is already filled.
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&g));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(1048u, exports.calls[0].command);
        EXPECT_EQ(-1, FirstDiff(up.Bytes("newer"), out));
        // The recorder keeps its list between calls, so it is emptied to let the counts below
        // speak for the next command alone.
        exports.calls.clear();
        Bytes in = down.Bytes("newer"), keep = in;
        CONFIG_PARAM s = cfgtest::SetContext(1061, 0x030125DD, 0, in.data(), 10660);
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&s));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(1049u, exports.calls[0].command);
        EXPECT_EQ(-1, FirstDiff(down.Bytes("older"), exports.calls[0].body));
        // The step down to the older form has to work in a buffer of its own, because the record
        // belongs to the caller and must come back unchanged.
        EXPECT_EQ(keep, in);
        // A caller record with a wrong size word: 17 and nothing sent.
        exports.calls.clear();
        // Only the size word inside the record is wrong. The buffer size passed to the context
        // stays 10660, so the refusal has to come from the record itself.
        PutHost<uint32_t>(in.data(), 10661);
        CONFIG_PARAM b = cfgtest::SetContext(1061, 0x030125DD, 0, in.data(), 10660);
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&b));
        EXPECT_EQ(17u, GetLastErrorNumber());
        EXPECT_TRUE(exports.calls.empty());
    }
    // From 0x030125DE on, 1060 is the device's own command.
    {
        cfgtest::RecordingExports exports;
        Bytes out(10660);
        CONFIG_PARAM g = cfgtest::GetContext(1060, 0x030125DE, 0, out.data(), 10660);
        // SEL_FILLED means that the selector has only put the device command into the context.
        // Nothing has been sent yet, so the recorder must have seen no call.
        EXPECT_EQ(SEL_FILLED, cfgtest::RunSelectors(&g));
        EXPECT_EQ(0x110152u, g.dwCommToDVR);
        EXPECT_TRUE(exports.calls.empty());
    }

    // 1062/1063 without the capability bit through 1060/1061 on channel 1, with
    // the user's two login values; with bit 0x80 of supportB the device's own.
    IpChanUser login(256, uint8_t(std::stoul(CachedVectors(kFile, "up4221_0").at(0).Text("b257"))),
                     uint16_t(std::stoul(CachedVectors(kFile, "up4221_0").at(0).Text("w288"))));
    auto up40 = CachedVectors(kFile, "up4221_0").at(0);
    auto down40 = CachedVectors(kFile, "down4221_0").at(0);
    {
        cfgtest::RecordingExports exports;
        exports.answers[1060] = up40.Bytes("older");
        Bytes out(50792, 0xA5);
        // The version is well above the 1060 limit. What sends 1062 down the older road is the
        // missing capability bit, not the version, and the caller's channel 1 must be passed on to
        // the older command.
        CONFIG_PARAM g = cfgtest::GetContext(1062, 0x04000000, 1, out.data(), 50792);
        // The upgrade reads its two values through this id. They were taken from the same vector
        // as the expected record, so another user could give a different result.
        g.lUserID = login.id;
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&g));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(1060u, exports.calls[0].command);
        EXPECT_EQ(1, exports.calls[0].channel);
        EXPECT_EQ(-1, FirstDiff(up40.Bytes("newer"), out));
        exports.calls.clear();
        Bytes in = down40.Bytes("newer"), keep = in;
        CONFIG_PARAM s = cfgtest::SetContext(1063, 0x04000000, 1, in.data(), 50792);
        s.lUserID = login.id;
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&s));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(1061u, exports.calls[0].command);
        EXPECT_EQ(-1, FirstDiff(down40.Bytes("older"), exports.calls[0].body));
        EXPECT_EQ(keep, in);
        // The older command failing: its error, and the caller's record untouched.
        exports.calls.clear();
        // The answer for 1060 is still set from above, so the failure has to win over it. The
        // error 23 must reach the caller as it is.
        exports.failures[1060] = 23;
        Bytes kept(50792, 0xA5);
        CONFIG_PARAM f = cfgtest::GetContext(1062, 0x04000000, 1, kept.data(), 50792);
        f.lUserID = login.id;
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&f));
        EXPECT_EQ(23u, GetLastErrorNumber());
        EXPECT_EQ(Bytes(50792, 0xA5), kept);
    }
    {
        cfgtest::RecordingExports exports;
        Bytes out(50792);
        CONFIG_PARAM g = cfgtest::GetContext(1062, 0x04000000, 1, out.data(), 50792);
        // With this bit the same command, version and channel end as the device's own command, and
        // the older 1060 is not called.
        SetConfigSupport(&g, SUPPORT_B, 0x80);
        EXPECT_EQ(SEL_FILLED, cfgtest::RunSelectors(&g));
        EXPECT_EQ(0x110154u, g.dwCommToDVR);
        EXPECT_TRUE(exports.calls.empty());
    }
}

TEST(IpChanRecords, MutationFuzzStaysInsideTheSpans)
{
    IpChanUser many(256);
    std::mt19937 rng(4221);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const char* seeds[] = {"ip4201_get_0", "ip4216_get_0", "ip4221_get_0", "rec8211_get_0"};
    for (const char* name : seeds) {
        SCOPED_TRACE(name);
        auto c = CachedVectors(kFile, name).at(0);
        // The 8211 vectors have no "cfg" entry, so its absence identifies them. Convert does not
        // know 8211, which is why it is called on its own below.
        const uint32_t cfg = c.Has("cfg") ? uint32_t(std::stoul(c.Text("cfg"))) : 8211;
        const Bytes seed = c.Bytes("wire");
        for (int i = 0; i < 150 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int e = 1 + int(rng() % 8); e > 0; --e) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            if (cfg == 4221) {   // stream types, known and unknown
                // Gives one of the 64 stream entries a type from 0 to 8, in host order as the wire
                // has it. This has to come before the resize, while the record still has its full
                // length.
                PutHost<uint32_t>(w.data() + 11292 + 256 * (rng() % 64), uint32_t(rng() % 9));
            }
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 8));
            }
            // Half the rounds get a correct length word again. Without this many records would be
            // refused at the head and the code behind it would be reached less often. At least
            // four bytes must be left to hold it.
            if (rng() % 2 == 0 && w.size() >= 4) {
                PutBe32(w.data(), uint32_t(cfg == 8211 ? 252 : WireSize(cfg)));
            }
            Bytes api(cfg == 8211 ? 492 : ApiSize(cfg));
            int res = cfg == 8211 ? ConvertCfg8211(WireSpan{w.data(), w.size()}, ApiSpan{api.data(), api.size()}, 1)
                                  : Convert(cfg, many.id, w, api, 1);
            EXPECT_TRUE(res == 0 || res == -1);
            if (res == 0) {
                EXPECT_GE(w.size(), cfg == 8211 ? 252u : WireSize(cfg));
            }
        }
    }
    // The adapters read records of fixed sizes; any bytes in them convert.
    Bytes o(10660), n(50792);
    for (int i = 0; i < 20; ++i) {
        for (auto& b : o) {
            b = uint8_t(rng());
        }
        // The contents are random, but the size word must be right for the upgrade to accept the
        // record.
        PutHost<uint32_t>(o.data(), 10660);
        EXPECT_EQ(0, ConvertIpParaCfgV40Upgrade(o.data(), n.data(), 1, many.id));
        // Reads the record the call above has just left in n and writes over o, so the two calls
        // cannot be swapped. In the next round o is filled with new random bytes.
        EXPECT_EQ(0, ConvertIpParaCfgV40Upgrade(o.data(), n.data(), 0, many.id));
    }
}
