// The later device parameter records against the vectors of their own
// description, the device-type name of 4219 from the core's table, the date
// modes of 4242, the rows through the selector and family tables, the 1100 road
// through 100 on older devices, and a bounded mutation fuzz.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigSelectors.h"
#include "module/config/device/LaterDeviceCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

const char kFile[] = "base_later.vec";
// Two different values, so that a converter which swapped the two support bytes would fail the
// checks at 133 and 137.
constexpr uint8_t kSupportA = 0x5A, kSupportB = 0xA5;

WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

// Binds the two support bytes so that 4219 fits the three-argument Conv shape that the table
// needs.
int Conv4219(WireSpan w, ApiSpan a, int d) { return ConvertCfg4219(w, a, d, kSupportA, kSupportB); }

typedef int (*Conv)(WireSpan, ApiSpan, int);
// One row per record: the converter with its two sizes, the commands the caller uses, and the
// device commands the selector must put in dwCommToDVR. A set of 0 marks a record without a set
// command, as for 4246 and 4258.
struct Rec {
    uint32_t cfg;
    Conv conv;
    size_t wireSize, apiSize;
    uint32_t get, set, devGet, devSet;
};
const Rec kRecs[] = {
    {4219, Conv4219, 180, 180, 1100, 1101, 0x1110C2, 0x1110C3},
    {4220, ConvertCfg4220, 244, 244, 1112, 1113, 0x1110D5, 0x1110D6},
    {4241, ConvertCfg4241, 164, 284, 11070, 11071, 0x20122, 0x20123},
    {4242, ConvertCfg4242, 2340, 2340, 1240, 1241, 0x111130, 0x111131},
    {4243, ConvertCfg4243, 136, 276, 1244, 1245, 0x111134, 0x111135},
    {4244, ConvertCfg4244, 92, 92, 1252, 1253, 0x111142, 0x111143},
    {4245, ConvertCfg4245, 280, 1000, 1254, 1255, 0x111159, 0x111160},
    {4246, ConvertCfg4246, 7720, 23080, 1256, 0, 0x111144, 0},
    {4247, ConvertCfg4247, 160, 160, 1278, 1279, 0x111161, 0x111162},
    {4248, ConvertCfg4248, 880, 1840, 1280, 1281, 0x111150, 0x111151},
    {4249, ConvertCfg4249, 596, 596, 1282, 1283, 0x111146, 0x111147},
    {4250, ConvertCfg4250, 248, 248, 1286, 1287, 0x111166, 0x111167},
    {4256, ConvertCfg4256, 68, 68, 6109, 6110, 0x116109, 0x11611E},
    {4257, ConvertCfg4257, 240, 360, 6111, 6112, 0x11610B, 0x11610C},
    {4258, ConvertCfg4258, 80, 80, 6113, 0, 0x11610E, 0},
    {4260, ConvertCfg4260, 152, 272, 6114, 6115, 0x116110, 0x116111},
    {4261, ConvertCfg4261, 812, 812, 6116, 6117, 0x116112, 0x116113},
};

std::string P(const Rec& r) { return "lat" + std::to_string(r.cfg) + "_"; }

// Gives the offset of the first differing byte, or -1 when the two are equal, so a failure prints
// a position and not a dump of thousands of bytes. Records of unequal length give the shorter
// length without being compared.
long FirstDiff(const Bytes& a, const Bytes& b)
{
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

// The expected record with the device-type name the core's table gives.
Bytes WithTypeName(Bytes api, uint32_t type)
{
    // Clears all 24 bytes and copies at most 23, so the name stays terminated and the tail behind
    // a short name is zero, as the byte comparison needs.
    std::memset(&api[140], 0, 24);
    std::strncpy(reinterpret_cast<char*>(&api[140]), GetGlobalCtrl()->GetDeviceTypeName(type), 23);
    return api;
}

// The name depends on the core's table and not on the vector file, so a case marked with nametable
// 1 gets its name filled in here, from the type the case gives.
Bytes ExpectedApi(const cfgtest::VectorCase& c)
{
    Bytes api = c.Bytes("api");
    if (c.Has("nametable") && c.Text("nametable") == "1") {
        api = WithTypeName(api, std::stoul(c.Text("type")));
    }
    return api;
}

} // namespace

// The name and keys of a case choose its path: an "error" key means a refusal, "_get_" in the name
// a read, and what remains is a write.
TEST(LaterRecords, BothDirectionsMatchTheVectors)
{
    for (const Rec& r : kRecs) {
        auto cases = CachedVectors(kFile, P(r));
        ASSERT_GE(cases.size(), 6u) << r.cfg;
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.Has("error")) {
                SetLastErrorNumber(0);
                // A refusal case carries the input of one side, and that decides the direction:
                // wire bytes are read, otherwise the API record is written.
                if (c.Has("wire")) {
                    Bytes wire = c.Bytes("wire"), out(r.apiSize, 0xA5);
                    EXPECT_EQ(-1, r.conv(W(wire), A(out), 1));
                    // A refused conversion must not have touched its output, so the whole fill has
                    // to be there still.
                    EXPECT_EQ(Bytes(r.apiSize, 0xA5), out);
                } else {
                    Bytes in = c.Bytes("api"), out(r.wireSize, 0xA5);
                    EXPECT_EQ(-1, r.conv(W(out), A(in), 0));
                    EXPECT_EQ(Bytes(r.wireSize, 0xA5), out);
                }
                EXPECT_EQ(std::stoul(c.Text("error")), GetLastErrorNumber());
            } else if (c.name.find("_get_") != std::string::npos) {
                Bytes wire = c.Bytes("wire"), out(r.apiSize, 0xA5);
                ASSERT_EQ(0, r.conv(W(wire), A(out), 1));
                EXPECT_EQ(-1, FirstDiff(ExpectedApi(c), out));
            } else {
                // The API span is writable even when it is the input, so a copy is kept to prove
                // that writing leaves the caller's record as it was.
                Bytes in = c.Bytes("api"), keep = in, out(r.wireSize, 0xA5);
                ASSERT_EQ(0, r.conv(W(out), A(in), 0));
                EXPECT_EQ(-1, FirstDiff(c.Bytes("wire"), out));
                EXPECT_EQ(keep, in);
            }
        }
    }
}

TEST(LaterRecords, TypeNameAndDateModes)
{
    // Type 30 with an empty name: the table's name (a type it lacks: "UNKNOWN TYPE").
    auto c = CachedVectors(kFile, "lat4219_get_1").at(0);
    Bytes w = c.Bytes("wire"), a(180);
    ASSERT_EQ(0, Conv4219(W(w), A(a), 1));
    EXPECT_STREQ(GetGlobalCtrl()->GetDeviceTypeName(30), reinterpret_cast<const char*>(&a[140]));
    // The type arrives in wire byte 123 and, when it is not 0, is also what the 16-bit word at 138
    // holds.
    EXPECT_EQ(30, GetHost<uint16_t>(&a[138]));
    EXPECT_EQ(kSupportA, a[133]);
    EXPECT_EQ(kSupportB, a[137]);
    // A name present stays; type 100 is in the table.
    std::memcpy(&w[140], "OWN NAME", 9);
    // The type changes while a name is present, so a converter that looked the name up regardless
    // would overwrite OWN NAME.
    w[123] = 100;
    ASSERT_EQ(0, Conv4219(W(w), A(a), 1));
    EXPECT_STREQ("OWN NAME", reinterpret_cast<const char*>(&a[140]));
    // With the name emptied again the table decides, now for type 100.
    std::memset(&w[140], 0, 24);
    ASSERT_EQ(0, Conv4219(W(w), A(a), 1));
    EXPECT_STREQ(GetGlobalCtrl()->GetDeviceTypeName(100), reinterpret_cast<const char*>(&a[140]));
    // Without this check the comparison above would also pass if the table lacked type 100,
    // because both sides would read UNKNOWN TYPE.
    EXPECT_STRNE("UNKNOWN TYPE", reinterpret_cast<const char*>(&a[140]));
    // Type 0: the u16 at 138 is the device's, swapped.
    w[123] = 0;
    w[138] = 0x12;
    w[139] = 0x34;
    ASSERT_EQ(0, Conv4219(W(w), A(a), 1));
    EXPECT_EQ(0x1234, GetHost<uint16_t>(&a[138]));

    // 4242 in each date mode; mode 5 leaves the field and does not fail.
    for (int mode : {0, 1, 2, 5}) {
        // The mode is part of the case name, so each of the four modes has a vector of its own.
        auto m = CachedVectors(kFile, "lat4242_get_mode" + std::to_string(mode)).at(0);
        Bytes mw = m.Bytes("wire"), ma(2340);
        ASSERT_EQ(0, ConvertCfg4242(W(mw), A(ma), 1)) << mode;
        EXPECT_EQ(m.Bytes("api"), ma) << mode;
        if (mode == 2) {
            // In mode 2 a 16-bit value at 8 changes byte order and the single byte at 10 is copied
            // as it is.
            EXPECT_EQ(GetBe16(&mw[8]), GetHost<uint16_t>(&ma[8]));
            EXPECT_EQ(mw[10], ma[10]);
        }
        if (mode == 5) {
            // The buffer started as zeros, so zeros at 8 to 15 show that no date was stored there.
            EXPECT_EQ(Bytes(8, 0), Bytes(ma.begin() + 8, ma.begin() + 16));
        }
    }
}

// Plays the device's part: the selector fills the context, the test supplies the reply or the wire
// buffer, and the family tables convert. The order matters, because the buffer sizes come from the
// selector.
TEST(LaterRecords, CurrentDevicesThroughTheTables)
{
    for (const Rec& r : kRecs) {
        SCOPED_TRACE(r.get);
        cfgtest::RecordingExports exports;
        auto g = CachedVectors(kFile, P(r) + "get_2").at(0);
        Bytes out(r.apiSize);
        CONFIG_PARAM c = cfgtest::GetContext(r.get, 0x040028C1, 1, out.data(), uint32_t(out.size()));
        // The same values that Conv4219 binds, since the vectors of 4219 expect them in the
        // record.
        SetConfigSupport(&c, SUPPORT_A, kSupportA);
        SetConfigSupport(&c, SUPPORT_B, kSupportB);
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
        EXPECT_EQ(r.devGet, c.dwCommToDVR);
        Bytes reply = g.Bytes("wire");
        // The selector's buffer size must equal the record's wire length, or a true reply would
        // not fit or would seem short.
        ASSERT_EQ(reply.size(), c.dwTempBufSize);
        // Conversion goes to a buffer of the size the selector chose, in place of the caller's
        // own.
        Bytes staging(c.dwSdkBufSize, 0);
        c.lpSdkBuffer = staging.data();
        c.lpWireBuffer = reply.data();
        c.dwDVRReturn = uint32_t(reply.size());
        ASSERT_EQ(1, cfgtest::RunFamilies(&c));
        EXPECT_EQ(-1, FirstDiff(ExpectedApi(g), staging));
        if (r.set == 0) {
            continue;
        }
        auto s = CachedVectors(kFile, P(r) + "set_2").at(0);
        Bytes in = s.Bytes("api");
        CONFIG_PARAM d = cfgtest::SetContext(r.set, 0x040028C1, 1, in.data(), uint32_t(in.size()));
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&d));
        EXPECT_EQ(r.devSet, d.dwCommToDVR);
        Bytes wire(d.dwTempBufSize, 0);
        d.lpWireBuffer = wire.data();
        ASSERT_EQ(1, cfgtest::RunFamilies(&d));
        EXPECT_EQ(s.Bytes("wire"), wire);
        // The direct road must not issue a nested command, on the get or on the set.
        EXPECT_TRUE(exports.calls.empty());
    }
}

TEST(LaterRecords, Road1100Through100OnOlderDevices)
{
    for (auto& up : CachedVectors(kFile, "legacy4219_up_")) {
        SCOPED_TRACE(up.name);
        Bytes want = WithTypeName(up.Bytes("newer"), std::stoul(up.Text("type")));
        cfgtest::RecordingExports exports;
        // What the recorded export answers when the selector asks for the older command 100.
        exports.answers[100] = up.Bytes("older");
        Bytes out(180, 0xA5);
        CONFIG_PARAM c = cfgtest::GetContext(1100, 0x040028C0, 0, out.data(), 180);
        // SEL_SERVED means the selector did the whole job itself: it sent 100, widened the answer
        // to 180 bytes and filled the caller's record, so no family runs afterwards.
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(100u, exports.calls[0].command);
        EXPECT_EQ(-1, FirstDiff(want, out));
        EXPECT_EQ(255, out[134]);
        EXPECT_EQ(255, out[135]);
    }
    auto down = CachedVectors(kFile, "legacy4219_down_0").at(0);
    cfgtest::RecordingExports exports;
    Bytes in = down.Bytes("newer");
    CONFIG_PARAM d = cfgtest::SetContext(1101, 0x040028C0, 0, in.data(), 180);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
    // One nested command and no more: 1101 is turned into 101, whose body must be the older form
    // of the record.
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_EQ(101u, exports.calls[0].command);
    EXPECT_EQ(down.Bytes("older"), exports.calls[0].body);
    // A record of another size: 17, nothing sent.
    exports.calls.clear();
    // The buffer handed over is still 180 bytes long; just the size word inside the record is
    // wrong.
    PutHost<uint32_t>(in.data(), 179);
    CONFIG_PARAM e = cfgtest::SetContext(1101, 0x040028C0, 0, in.data(), 180);
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&e));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_TRUE(exports.calls.empty());
}

TEST(LaterRecords, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(4219);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const Rec& r : kRecs) {
        Bytes seed = CachedVectors(kFile, P(r) + "get_0").at(0).Bytes("wire");
        Bytes api(r.apiSize);
        for (int i = 0; i < 200 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            int edits = 1 + int(rng() % 8);
            for (int e = 0; e < edits; ++e) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 4 == 0) {
                // The new length runs from 0 to seven bytes above the original, so replies that
                // are too long are tried as well as cut ones.
                w.resize(rng() % (w.size() + 8));
            }
            if (rng() % 3 == 0 && w.size() >= 4) {
                // Puts a valid size word back on some inputs, so they get past the head and a cut
                // buffer has to be caught by its length.
                PutBe32(w.data(), uint32_t(r.wireSize));
            }
            Bytes exact(w);
            int res = r.conv(W(exact), A(api), 1);
            EXPECT_TRUE(res == 0 || res == -1);
            if (res == 0) {
                // Success on a buffer shorter than the record would mean the reader took bytes
                // from beyond its end.
                EXPECT_GE(exact.size(), r.wireSize);
            }
        }
    }
}
