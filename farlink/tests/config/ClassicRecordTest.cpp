// The classic device parameter records against the vectors of their own
// description: both directions byte for byte (with the clamped values a set
// writes back into the caller's record), the head and size refusals, the
// per-record rules, the rows through the selector and family tables on both
// sides of their version thresholds, and a bounded mutation fuzz.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigSelectors.h"
#include "module/config/device/DeviceCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

const char kFile[] = "base_classic.vec";

WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

typedef int (*Conv)(WireSpan, ApiSpan, int);
typedef int (*VConv)(WireSpan, ApiSpan, int, uint32_t);

// One row is one form of a record. Exactly one of conv and vconv is set, and version matters only
// with vconv. A converter whose behaviour turns on the version has two rows with neighbouring
// versions, such as 0x0104155E and 0x0104155D for 4101, so both sides of its limit run through the
// same tests.
struct Rec {
    const char* key;
    Conv conv;
    VConv vconv;
    uint32_t version;
    size_t wireSize;
    size_t apiSize;

    // The wire span comes first and the API span second in both directions, so dir alone decides
    // which one is read. The tests below pass 1 to read the wire and 0 to write it, either as a
    // number or through the CONV_ names.
    int Run(Bytes& w, Bytes& a, int dir) const
    {
        return conv != nullptr ? conv(W(w), A(a), dir) : vconv(W(w), A(a), dir, version);
    }
};
// The sizes are exact and feed the buffers of the tests below. They often differ between the two
// sides: 4200 grows from 112 wire bytes to 784, while 4180 shrinks from 660 to 564. The two forms
// of 4098 share an API size of 868 but take 532 or 196 bytes on the wire.
const Rec kRecs[] = {
    {"4096", ConvertCfg4096, nullptr, 0, 132, 132},
    {"4097", ConvertCfg4097, nullptr, 0, 264, 376},
    {"4099", ConvertCfg4099, nullptr, 0, 28, 28},
    {"4100", ConvertCfg4100, nullptr, 0, 268, 268},
    {"4101new", nullptr, ConvertCfg4101, 0x0104155E, 64, 400},
    {"4101old", nullptr, ConvertCfg4101, 0x0104155D, 64, 400},
    {"4102", ConvertCfg4102, nullptr, 0, 116, 152},
    {"4117", ConvertCfg4117, nullptr, 0, 212, 212},
    {"4153", ConvertCfg4153, nullptr, 0, 420, 420},
    {"4122", ConvertCfg4122, nullptr, 0, 92, 92},
    {"4192", ConvertCfg4192, nullptr, 0, 356, 356},
    {"4131", ConvertCfg4131, nullptr, 0, 680, 692},
    {"4132", ConvertCfg4132, nullptr, 0, 80, 80},
    {"4133", ConvertCfg4133, nullptr, 0, 128, 128},
    {"4134", ConvertCfg4134, nullptr, 0, 464, 464},
    {"4136", ConvertCfg4136, nullptr, 0, 1060, 1156},
    {"4138", ConvertCfg4138, nullptr, 0, 44, 68},
    {"4140", ConvertCfg4140, nullptr, 0, 196, 196},
    {"4162", ConvertCfg4162, nullptr, 0, 344, 344},
    {"4180", ConvertCfg4180, nullptr, 0, 660, 564},
    {"4184", ConvertCfg4184, nullptr, 0, 196, 148},
    {"4198", ConvertCfg4198, nullptr, 0, 3588, 5508},
    {"4200", ConvertCfg4200, nullptr, 0, 112, 784},
    {"4208", ConvertCfg4208, nullptr, 0, 1900, 1900},
    {"4215", ConvertCfg4215, nullptr, 0, 8, 8},
    {"12325", ConvertCfg12325, nullptr, 0, 8, 8},
    {"12330", ConvertCfg12330, nullptr, 0, 12, 12},
    {"4111", ConvertCfg4111, nullptr, 0, 556, 892},
    {"4098long", nullptr, ConvertCfg4098, 0x010214CF, 532, 868},
    {"4098short", nullptr, ConvertCfg4098, 0x010214CE, 196, 868},
};

// An unknown key throws, so a mistyped key in a row fails its test instead of silently testing
// nothing.
const Rec& RecOf(const std::string& key)
{
    for (const Rec& r : kRecs) {
        if (key == r.key) {
            return r;
        }
    }
    throw std::runtime_error("no record " + key);
}

// Gives the start of the case names that belong to one record, for example "cls4101new_". Callers
// append the rest, such as "get_0", to reach a single case.
std::string P(const Rec& r) { return std::string("cls") + r.key + "_"; }

// Returns -1 for equal buffers, otherwise the first differing offset. With unequal sizes it
// returns the shorter length without comparing bytes, so 28 against 30 bytes gives 28 even if byte
// 0 differs too.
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

// The case name chooses the direction: "_get_" reads the wire, and a name without it is run as a
// set. An ASSERT here leaves only this function, so the caller goes on with its next case.
void CheckCase(const Rec& r, const cfgtest::VectorCase& c)
{
    SCOPED_TRACE(c.name);
    if (c.name.find("_get_") != std::string::npos) {
        // The 0xA5 fill exposes bytes the converter does not write: they stay 0xA5 and differ from
        // the vector, where a zeroed buffer would hide them.
        Bytes wire = c.Bytes("wire"), out(r.apiSize, 0xA5);
        ASSERT_EQ(0, r.Run(wire, out, CONV_WIRE_TO_API));
        EXPECT_EQ(-1, FirstDiff(c.Bytes("api"), out));
    } else {
        Bytes in = c.Bytes("api"), out(r.wireSize, 0xA5);
        ASSERT_EQ(0, r.Run(out, in, CONV_API_TO_WIRE));
        EXPECT_EQ(-1, FirstDiff(c.Bytes("wire"), out));
        EXPECT_EQ(-1, FirstDiff(c.Bytes("after"), in));   // only clamped values change
    }
}

} // namespace

TEST(ClassicRecords, BothDirectionsMatchTheVectors)
{
    for (const Rec& r : kRecs) {
        auto cases = CachedVectors(kFile, P(r));
        // Without a minimum count, a missing or misnamed group of vectors would give an empty loop
        // and a passing test.
        ASSERT_GE(cases.size(), 6u) << r.key;
        for (auto& c : cases) {
            if (!c.Has("error")) {
                CheckCase(r, c);
            }
        }
    }
}

TEST(ClassicRecords, WrongSizeWordsLeaveTheTargetUntouched)
{
    for (const Rec& r : kRecs) {
        for (auto& c : CachedVectors(kFile, P(r))) {
            if (!c.Has("error")) {
                continue;
            }
            SCOPED_TRACE(c.name);
            // Cleared for each case so that the number compared below cannot be left over from an
            // earlier refusal.
            SetLastErrorNumber(0);
            // Here the field that is present decides the direction, not the name: an error case
            // carries only its input side and the expected error number.
            if (c.Has("wire")) {
                Bytes wire = c.Bytes("wire"), out(r.apiSize, 0xA5);
                EXPECT_EQ(-1, r.Run(wire, out, CONV_WIRE_TO_API));
                EXPECT_EQ(Bytes(r.apiSize, 0xA5), out);
            } else {
                // The input is compared afterwards as well, because a set writes clamped values
                // into it. A refused set must stop before that step.
                Bytes in = c.Bytes("api"), keep = in, out(r.wireSize, 0xA5);
                EXPECT_EQ(-1, r.Run(out, in, CONV_API_TO_WIRE));
                EXPECT_EQ(Bytes(r.wireSize, 0xA5), out);
                EXPECT_EQ(keep, in);
            }
            EXPECT_EQ(std::stoul(c.Text("error")), GetLastErrorNumber());
        }
        // A reply one byte short of the record.
        Bytes seed = CachedVectors(kFile, P(r) + "get_0").at(0).Bytes("wire");
        // Only the last byte is dropped and the head is kept as it was, so the refusal has to come
        // from the length of the span and not from the size word.
        Bytes shortWire(seed.begin(), seed.end() - 1), api(r.apiSize, 0xA5);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, r.Run(shortWire, api, CONV_WIRE_TO_API)) << r.key;
        EXPECT_EQ(6u, GetLastErrorNumber()) << r.key;
        EXPECT_EQ(Bytes(r.apiSize, 0xA5), api) << r.key;
    }
}

TEST(ClassicRecords, PerRecordRules)
{
    // 4099: API 0x81 goes out as 0x83 (bit 7 carried), 0 as 1; wire 1 reads as 0, 3 as 1.
    auto s = CachedVectors(kFile, "cls4099_set_flags").at(0);
    Bytes sa = s.Bytes("api"), sw(28);
    ASSERT_EQ(0, ConvertCfg4099(W(sw), A(sa), 0));
    EXPECT_EQ(0x83, sw[4]);
    EXPECT_EQ(1, sw[16]);
    auto g = CachedVectors(kFile, "cls4099_get_flags").at(0);
    Bytes gw = g.Bytes("wire"), ga(28);
    ASSERT_EQ(0, ConvertCfg4099(W(gw), A(ga), 1));
    EXPECT_EQ(0, ga[4]);
    EXPECT_EQ(1, ga[16]);
    // 4100: a segment type 6 goes out as 9.
    auto t = CachedVectors(kFile, "cls4100_set_type6").at(0);
    Bytes ta = t.Bytes("api"), tw(268);
    ASSERT_EQ(0, ConvertCfg4100(W(tw), A(ta), 0));
    EXPECT_EQ(9, tw[40]);
    // Ports: 0 from the device reads as 123, and 123 goes out as 123.
    const struct {
        // The same port field sits at different places on the two sides: in 4131 at 78 on the wire
        // and 90 in the API record, in 4132 at 70 in both.
        const char* name;
        Conv conv;
        size_t wireSize, apiSize, wireOff, apiOff;
    } ports[] = {{"cls4131_get_port0", ConvertCfg4131, 680, 692, 78, 90},
                 {"cls4132_get_port0", ConvertCfg4132, 80, 80, 70, 70}};
    for (auto& p : ports) {
        auto c = CachedVectors(kFile, p.name).at(0);
        Bytes w = c.Bytes("wire"), a(p.apiSize);
        ASSERT_EQ(0, p.conv(W(w), A(a), 1));
        EXPECT_EQ(c.Bytes("api"), a);
        EXPECT_EQ(123, GetHost<uint16_t>(&a[p.apiOff]));
        // The way back does not restore the original bytes: a wire 0 becomes 123 in the API record
        // and then goes out as 123.
        Bytes back(p.wireSize);
        ASSERT_EQ(0, p.conv(W(back), A(a), 0));
        EXPECT_EQ(123, GetBe16(&back[p.wireOff]));
    }
    // A rectangle at x = 700 with width 20 goes out with width 4 and keeps it.
    for (const char* key : {"4098long", "4098short", "4111"}) {
        const Rec& r = RecOf(key);
        auto c = CachedVectors(kFile, P(r) + "set_clamp").at(0);
        CheckCase(r, c);
        // CheckCase worked on its own copies, so the conversion is run again here to look at the
        // width left in the caller's record.
        Bytes in = c.Bytes("api"), out(r.wireSize);
        ASSERT_EQ(0, r.Run(out, in, 0));
        // This is where the rectangle starts in each API record, and the width lies 4 bytes
        // further on. With x = 700 and the width cut to 4, the right edge comes to 704.
        uint32_t off = std::string(key) == "4111" ? 848 : 716;
        EXPECT_EQ(4, GetHost<uint16_t>(&in[off + 4])) << key;
    }
    // 300.1.1.1 goes out as the address 0.
    auto d = CachedVectors(kFile, "cls4097_set_300").at(0);
    // Starting from 0xA5 makes the zero address at offset 52 proof of a write and not of an
    // untouched buffer.
    Bytes da = d.Bytes("api"), dw(264, 0xA5);
    ASSERT_EQ(0, ConvertCfg4097(W(dw), A(da), 0));
    EXPECT_EQ(Bytes(4, 0), Bytes(dw.begin() + 52, dw.begin() + 56));
    EXPECT_EQ(d.Bytes("wire"), dw);
}

TEST(ClassicRecords, CurrentDevicesThroughTheTables)
{
    // Each row ties a pair of API commands to its device commands, its config id and the record
    // form expected at that version. Two pairs may share a record: 106/107 and 132/133 both lead
    // to 4099 with different device commands.
    const struct {
        uint32_t get, set, devGet, devSet, cfg;
        const char* key;
        uint32_t version;
    } rows[] = {
        {100, 101, 0x20000, 0x20001, 4096, "4096", 0x0300209C},
        {102, 103, 0x20100, 0x20101, 4097, "4097", 0x0300209C},
        {104, 105, 0x20200, 0x20201, 4098, "4098long", 0x010214CF},
        {104, 105, 0x20200, 0x20201, 4098, "4098short", 0x010214CE},
        {106, 107, 0x20210, 0x20211, 4099, "4099", 0x0300209C},
        {132, 133, 0x20212, 0x20213, 4099, "4099", 0x0300209C},
        {108, 109, 0x20220, 0x20221, 4100, "4100", 0x0300209C},
        {110, 111, 0x20230, 0x20231, 4101, "4101new", 0x0104155E},
        {110, 111, 0x20230, 0x20231, 4101, "4101old", 0x0104155D},
        {112, 113, 0x20310, 0x20311, 4102, "4102", 0x0300209C},
        {130, 131, 0x20234, 0x20235, 4117, "4117", 0x0300209C},
        {238, 239, 0x20236, 0x20237, 4153, "4153", 0x0300209C},
        {140, 141, 0x20610, 0x20611, 4122, "4122", 0x0300209C},
        {1032, 1033, 0x11007C, 0x11007D, 4192, "4192", 0x0300209C},
        {222, 223, 0x20110, 0x20111, 4131, "4131", 0x0300209C},
        {224, 225, 0x20112, 0x20113, 4132, "4132", 0x0300209C},
        {226, 227, 0x20114, 0x20115, 4133, "4133", 0x0300209C},
        {228, 229, 0x20116, 0x20117, 4134, "4134", 0x0300209C},
        {230, 231, 0x20120, 0x20121, 4136, "4136", 0x0300209C},
        {244, 245, 0x20108, 0x20109, 4138, "4138", 0x0300209C},
        {274, 275, 0x2011A, 0x2011B, 4140, "4140", 0x0300209C},
        {250, 251, 0x90400, 0x90401, 4162, "4162", 0x0300209C},
        {1012, 1013, 0x1100B0, 0x1100B1, 4180, "4180", 0x0300209C},
        {1020, 1021, 0x1100E0, 0x1100E1, 4184, "4184", 0x0300209C},
        {1038, 1039, 0x110090, 0x110091, 4198, "4198", 0x030125DE},
        {1042, 1043, 0x110070, 0x110071, 4200, "4200", 0x0300209C},
        {1010, 1011, 0x110140, 0x110141, 4208, "4208", 0x0300209C},
        {1058, 1059, 0x110042, 0x110043, 4215, "4215", 0x0300209C},
        {3201, 3202, 0x113201, 0x113202, 12325, "12325", 0x0300209C},
        {3203, 3204, 0x113007, 0x113008, 12330, "12330", 0x0300209C},
        {200, 201, 0x20232, 0x20233, 4111, "4111", 0x0104155E},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.get) + " " + r.key);
        const Rec& rec = RecOf(r.key);
        cfgtest::RecordingExports exports;
        auto g = CachedVectors(kFile, P(rec) + "get_2").at(0);
        Bytes out(rec.apiSize);
        CONFIG_PARAM c = cfgtest::GetContext(r.get, r.version, 1, out.data(), uint32_t(out.size()));
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
        EXPECT_EQ(r.devGet, c.dwCommToDVR);
        EXPECT_EQ(r.cfg, c.dwInterCommand);
        Bytes reply = g.Bytes("wire");
        ASSERT_EQ(reply.size(), c.dwTempBufSize);   // the size the selector asks for fits the form
        // The families write into this staging record of the size the selector chose, so the
        // result is compared there and not in the caller's buffer.
        Bytes staging(c.dwSdkBufSize, 0);
        c.lpSdkBuffer = staging.data();
        c.lpWireBuffer = reply.data();
        c.dwDVRReturn = uint32_t(reply.size());
        ASSERT_EQ(1, cfgtest::RunFamilies(&c));
        EXPECT_EQ(g.Bytes("api"), staging);

        auto s = CachedVectors(kFile, P(rec) + "set_2").at(0);
        Bytes in = s.Bytes("api");
        CONFIG_PARAM d = cfgtest::SetContext(r.set, r.version, 1, in.data(), uint32_t(in.size()));
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&d));
        EXPECT_EQ(r.devSet, d.dwCommToDVR);
        Bytes wire(d.dwTempBufSize, 0);
        d.lpWireBuffer = wire.data();
        ASSERT_EQ(1, cfgtest::RunFamilies(&d));
        EXPECT_EQ(s.Bytes("wire"), wire);
        // At these versions the device has its own command for the record, so a call through the
        // exports would mean that an older road was taken.
        EXPECT_TRUE(exports.calls.empty());
    }
}

TEST(ClassicRecords, MutationFuzzStaysInsideTheSpans)
{
    // The fixed seed lets a failure be met again with the same build. The deadline bounds the
    // whole test, so on a slow machine the last records may get fewer than 200 rounds or none.
    std::mt19937 rng(4096);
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
                // The new length runs from 0 to 7 bytes above the old one; a 28-byte record
                // becomes 0 to 35 bytes long. Growth adds zero bytes.
                w.resize(rng() % (w.size() + 8));
            }
            // Restoring the size word in about a third of the rounds lets changed bodies get past
            // the head check and reach the field conversions. The length test keeps the four-byte
            // write inside a shortened buffer.
            if (rng() % 3 == 0 && w.size() >= 4) {
                PutBe32(w.data(), uint32_t(r.wireSize));
            }
            // Shrinking w keeps its old storage, so a read past its end could go unnoticed. The
            // copy gets storage of its own for the current length, which lets a memory checker
            // catch such a read.
            Bytes exact(w);
            int res = r.Run(exact, api, 1);
            EXPECT_TRUE(res == 0 || res == -1);
            if (res == 0) {
                EXPECT_GE(exact.size(), r.wireSize);
            }
        }
    }
}
