// The network and user account records against the vectors of their own
// description: both directions byte for byte, the record checks (with the
// duplicate-name refusal first), the upgrade of the 16-user record, the
// current-device rows through the selector and family tables, and a bounded
// mutation fuzz of every wire-to-API converter.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/crypto/ConfigScramble.h"
#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigSelectors.h"
#include "module/config/device/NetworkCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/device/UserCfg.h"
#include "module/config/device/VersionedSmallCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// The spans only borrow the vector's storage: the vector must outlive them and must not be resized
// while they are in use.
WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

// The last argument is the direction: 1 reads the wire record into the API record, 0 writes it
// back.
typedef int (*Conv)(WireSpan, ApiSpan, int);

// One fixed-size record: its vectors, its converter and both sizes. The sizes are also the values
// the records' own leading size words must hold, which the wrong-head test relies on.
struct Kind {
    uint32_t cfg;
    const char* file;
    Conv conv;
    size_t wireSize;
    size_t apiSize;
};
const Kind kKinds[] = {
    {4174, "base_network.vec", ConvertNetCfg, 492, 1956},
    {4224, "base_network.vec", ConvertNetCfgEx, 852, 3848},
    {4108, "base_users.vec", ConvertUserCfg, 1028, 5252},
    {4120, "base_users.vec", ConvertUserCfgEx, 1220, 5444},
    {4177, "base_users.vec", ConvertUserCfgV30, 7812, 25348},
};

// Builds the start of a vector name, such as "net4174_" or "user4108_". Wrapping the literal in
// std::string makes this compare text, not pointers.
std::string Prefix(const Kind& k)
{
    return std::string(k.file == std::string("base_network.vec") ? "net" : "user") + std::to_string(k.cfg) + "_";
}

// Returns the index of the first differing byte, or -1 when the buffers are equal, so a failure
// prints one offset instead of thousands of bytes. With unequal sizes it returns the shorter
// length without looking at the contents: 1956 against 1955 bytes gives 1955.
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

} // namespace

TEST(BaseRecords, BothDirectionsMatchTheVectors)
{
    for (const Kind& k : kKinds) {
        auto cases = LoadVectors(k.file, Prefix(k));
        ASSERT_GE(cases.size(), 8u) << k.cfg;
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Vectors with an error are refusals. The duplicate-name test below runs those and
            // checks the code.
            if (c.Has("error")) {
                continue;
            }
            Bytes wire = c.Bytes("wire"), api = c.Bytes("api");
            if (c.name.find("_get_") != std::string::npos) {
                // The 0xA5 fill exposes bytes the converter fails to write: every byte of the
                // record, reserved ones included, is compared with the vector. The set below does
                // the same for the wire record.
                Bytes out(k.apiSize, 0xA5);
                ASSERT_EQ(0, k.conv(W(wire), A(out), CONV_WIRE_TO_API));
                EXPECT_EQ(-1, FirstDiff(api, out));
            } else {
                Bytes in = api, out(k.wireSize, 0xA5);
                ASSERT_EQ(0, k.conv(W(out), A(in), CONV_API_TO_WIRE));
                EXPECT_EQ(-1, FirstDiff(wire, out));
                EXPECT_EQ(api, in);   // the caller's record is only read
            }
        }
    }
}

// Pins a few fields to offsets and values written out by hand, so a mistake shared by the
// converter and the vectors' description would still show here.
TEST(BaseRecords, KnownFieldValues)
{
    // 1, 1, 168, 192 on the wire is 192.168.1.1, and back to the same bytes.
    auto c = LoadVectors("base_network.vec", "net4174_get_dotted").at(0);
    Bytes wire = c.Bytes("wire"), api(1956);
    ASSERT_EQ(0, ConvertNetCfg(W(wire), A(api), 1));
    EXPECT_STREQ("192.168.1.1", reinterpret_cast<const char*>(&api[4]));
    // The block that holds the hardware address starts at 296 in the API record and at 56 on the
    // wire, with the address 4 bytes in on both sides. That is why the write-back check below
    // looks at wire offset 60.
    EXPECT_EQ(0, std::memcmp(&api[296 + 4], &wire[56 + 4], 6));   // hardware address passed
    Bytes back(492);
    ASSERT_EQ(0, ConvertNetCfg(W(back), A(api), 0));
    // The bytes 01 01 a8 c0 are 1, 1, 168, 192, the address in reverse order.
    EXPECT_EQ(0, std::memcmp(&back[4], "\x01\x01\xa8\xc0", 4));
    EXPECT_EQ(0, std::memcmp(&back[60], &wire[60], 6));

    // Rights word 0x00001001: flag 0 of each run.
    auto r = LoadVectors("base_users.vec", "user4108_get_rights").at(0);
    Bytes rw = r.Bytes("wire"), ra(5252);
    ASSERT_EQ(0, ConvertUserCfg(W(rw), A(ra), 1));
    // 0x00001001 has bits 0 and 12 set. The first account starts at offset 4 and each flag takes 4
    // bytes. The runs start at +48 and +176, which leaves room for 32 flags in the first. The zero
    // at +52 shows that the neighbouring flag stays clear.
    uint32_t f0, f1, g0;
    std::memcpy(&f0, &ra[4 + 48], 4);
    std::memcpy(&f1, &ra[4 + 52], 4);
    std::memcpy(&g0, &ra[4 + 176], 4);
    EXPECT_EQ(1u, f0);
    EXPECT_EQ(0u, f1);
    EXPECT_EQ(1u, g0);

    // A scrambled 4177 name reads as its text and writes the same wire bytes.
    auto s = LoadVectors("base_users.vec", "user4177_get_scrambled").at(0);
    Bytes sw = s.Bytes("wire"), sa(25348);
    ASSERT_EQ(0, ConvertUserCfgV30(W(sw), A(sa), 1));
    EXPECT_STREQ("operator", reinterpret_cast<const char*>(&sa[4]));
    EXPECT_STREQ("secret", reinterpret_cast<const char*>(&sa[36]));
    // Writing the plain text back must scramble it to the same 48 bytes that were received, so the
    // scrambling has to give the same result each time for the same text.
    Bytes sb(7812);
    ASSERT_EQ(0, ConvertUserCfgV30(W(sb), A(sa), 0));
    EXPECT_EQ(0, std::memcmp(&sb[4], &sw[4], 48));
}

// The duplicate check must finish before the first byte is written: the wire buffer has to keep
// its whole 0xCC fill when the set is refused.
TEST(BaseRecords, DuplicateNamesAreRefusedFirstAndNothingIsWritten)
{
    const struct {
        Conv conv;
        const char* prefix;
        size_t wireSize;
    } rows[] = {
        {ConvertUserCfg, "user4108_dup", 1028},
        {ConvertUserCfgEx, "user4120_dup", 1220},
        {ConvertUserCfgV30, "user4177_dup", 7812},
    };
    for (auto& r : rows) {
        auto cases = LoadVectors("base_users.vec", r.prefix);
        ASSERT_EQ(3u, cases.size());
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            Bytes api = c.Bytes("api"), wire(r.wireSize, 0xCC);
            SetLastErrorNumber(0);
            EXPECT_EQ(-1, r.conv(W(wire), A(api), 0));
            EXPECT_EQ(uint32_t(std::stoul(c.Text("error"))), GetLastErrorNumber());
            EXPECT_EQ(Bytes(r.wireSize, 0xCC), wire);
        }
    }
}

// Each case takes a good vector and breaks one thing. A bad length word or a short reply gives 6;
// a bad size word or a short caller record gives 17, in either direction.
TEST(BaseRecords, WrongHeadsAndShortBuffers)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.cfg);
        auto g = LoadVectors(k.file, Prefix(k) + "get_0").at(0);
        auto s = LoadVectors(k.file, Prefix(k) + "set_0").at(0);
        struct Case {
            const char* what;
            int direction;
            long wireLen;   // -1: full size
            long apiLen;
            int patchWire;  // add to the wire length word
            int patchApi;   // add to the API size word
            uint32_t error;
        } cases[] = {
            {"length word one less", 1, -1, -1, -1, 0, 6},
            {"length word one more", 1, -1, -1, 1, 0, 6},
            {"reply one byte short", 1, long(k.wireSize) - 1, -1, 0, 0, 6},
            {"reply of one byte", 1, 1, -1, 0, 0, 6},
            {"caller record short (get)", 1, -1, long(k.apiSize) - 1, 0, 0, 17},
            {"size word one less", 0, -1, -1, 0, -1, 17},
            {"caller record short (set)", 0, -1, long(k.apiSize) - 1, 0, 0, 17},
        };
        for (auto& c : cases) {
            SCOPED_TRACE(c.what);
            // The source is the good vector record and the target a 0xCC fill, so a refused call
            // that wrote anything would show.
            Bytes wire = c.direction ? g.Bytes("wire") : Bytes(k.wireSize, 0xCC);
            Bytes api = c.direction ? Bytes(k.apiSize, 0xCC) : s.Bytes("api");
            // Zero leaves the word as it is. The wire word is big-endian and the API word is in
            // host order. For 4174, a patch of -1 puts 491 in place of 492; the unsigned sum wraps
            // to the right value.
            if (c.patchWire) {
                PutBe32(wire.data(), uint32_t(k.wireSize + c.patchWire));
            }
            if (c.patchApi) {
                PutHost<uint32_t>(api.data(), uint32_t(k.apiSize + c.patchApi));
            }
            // Exact-size heap copies so that any read or write past them is caught.
            Bytes w(wire.begin(), wire.begin() + (c.wireLen < 0 ? long(wire.size()) : c.wireLen));
            Bytes a(api.begin(), api.begin() + (c.apiLen < 0 ? long(api.size()) : c.apiLen));
            // A copy of the side the call would write, taken beforehand for the comparison after
            // it.
            Bytes target = c.direction ? a : w;
            SetLastErrorNumber(0);
            EXPECT_EQ(-1, k.conv(W(w), A(a), c.direction));
            EXPECT_EQ(c.error, GetLastErrorNumber());
            EXPECT_EQ(target, c.direction ? a : w);   // the target is untouched
        }
    }
}

// Empty names equal one another as text, so the duplicate check has to skip them. Otherwise a
// record with two unnamed accounts could not be set.
TEST(BaseRecords, EmptyNamesAreNotDuplicates)
{
    const struct {
        Conv conv;
        const char* name;
        size_t wireSize;
    } rows[] = {
        {ConvertUserCfg, "user4108_set_empty", 1028},
        {ConvertUserCfgEx, "user4120_set_empty", 1220},
        {ConvertUserCfgV30, "user4177_set_empty", 7812},
    };
    for (auto& r : rows) {
        auto c = LoadVectors("base_users.vec", r.name).at(0);
        Bytes api = c.Bytes("api"), wire(r.wireSize);
        ASSERT_EQ(0, r.conv(W(wire), A(api), 0)) << r.name;
        EXPECT_EQ(c.Bytes("wire"), wire);
    }
}

// One function serves both ways. The old record is the first argument and the new one the second
// in either case, and the flag decides which is written. No lengths are passed, so both vectors
// must hold full records.
TEST(BaseRecords, SixteenUserUpgradeBothWays)
{
    for (auto& c : LoadVectors("base_users.vec", "upgrade_")) {
        SCOPED_TRACE(c.name);
        Bytes old = c.Bytes("old"), neu = c.Bytes("new");
        bool up = c.name.find("_up_") != std::string::npos;
        ASSERT_EQ(0, ConvertUserCfgUpgrade(old.data(), neu.data(), up ? 1 : 0));
        EXPECT_EQ(-1, FirstDiff(c.Bytes("after"), up ? neu : old));
    }
}

// Round trips: a reply read and written back gives the reply with the bytes no
// field names cleared; checked here on the bytes every field names.
TEST(BaseRecords, RoundTripsKeepEveryNamedByte)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.cfg);
        auto g = LoadVectors(k.file, Prefix(k) + "get_1").at(0);
        Bytes wire = g.Bytes("wire"), api(k.apiSize), back(k.wireSize);
        ASSERT_EQ(0, k.conv(W(wire), A(api), 1));
        ASSERT_EQ(0, k.conv(W(back), A(api), 0));
        // Compares the two API records instead of the wire bytes: bytes that no field names are
        // cleared on the way out, so the written record may differ from the reply.
        Bytes again(k.apiSize);
        ASSERT_EQ(0, k.conv(W(back), A(again), 1));
        EXPECT_EQ(api, again);
    }
}

namespace {

// The first version at which these tests expect 1161 and 1006 to be sent as commands of their own;
// 0x0300209B still takes the older road.
constexpr uint32_t kNew = 0x0300209C;

} // namespace

// Follows a request through both stages: the selector fills in the device command and the buffer
// sizes, then the family converts between the buffers hung on the same context.
TEST(BaseRecords, CurrentDevicesThroughTheTables)
{
    const struct {
        uint32_t get, set, devGet, devSet;
        const char* file;
        const char* getCase;
        const char* setCase;
        // Only 1161/1162 need a capability bit here. Without 0x08 they would be served through the
        // older two-interface record.
        uint8_t supportA;
    } rows[] = {
        {1000, 1001, 0x110000, 0x110001, "base_network.vec", "net4174_get_2", "net4174_set_2", 0},
        {1161, 1162, 0x111082, 0x111083, "base_network.vec", "net4224_get_2", "net4224_set_2", 0x08},
        {124, 125, 0x20800, 0x20801, "base_users.vec", "user4108_get_2", "user4108_set_2", 0},
        {202, 203, 0x20802, 0x20803, "base_users.vec", "user4120_get_2", "user4120_set_2", 0},
        {1006, 1007, 0x110030, 0x110031, "base_users.vec", "user4177_get_2", "user4177_set_2", 0},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.get);
        // A new recorder for each row, so that the check for no calls at the end covers this row's
        // get and set only.
        cfgtest::RecordingExports exports;
        auto g = LoadVectors(r.file, r.getCase).at(0);
        Bytes out(g.Bytes("api").size());
        CONFIG_PARAM c = cfgtest::GetContext(r.get, kNew, 0, out.data(), uint32_t(out.size()));
        SetConfigSupport(&c, SUPPORT_A, r.supportA);
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
        EXPECT_EQ(r.devGet, c.dwCommToDVR);
        Bytes reply = g.Bytes("wire");
        // The selector's wire size must equal the real reply size, since the caller allocates the
        // receive buffer from it.
        ASSERT_EQ(reply.size(), c.dwTempBufSize);
        // The family writes into this staging buffer, sized by the selector, and not into the
        // caller's `out`. The result is therefore checked here.
        Bytes staging(c.dwSdkBufSize, 0);
        c.lpSdkBuffer = staging.data();
        c.lpWireBuffer = reply.data();
        // The number of bytes received, which goes in separately from the buffer size chosen by
        // the selector.
        c.dwDVRReturn = uint32_t(reply.size());
        ASSERT_EQ(1, cfgtest::RunFamilies(&c));
        EXPECT_EQ(g.Bytes("api"), staging);

        auto s = LoadVectors(r.file, r.setCase).at(0);
        Bytes in = s.Bytes("api");
        CONFIG_PARAM d = cfgtest::SetContext(r.set, kNew, 0, in.data(), uint32_t(in.size()));
        SetConfigSupport(&d, SUPPORT_A, r.supportA);
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&d));
        EXPECT_EQ(r.devSet, d.dwCommToDVR);
        // On a set the wire buffer is allocated from the size the selector chose, so a wrong size
        // there shows up in the comparison below.
        Bytes wire(d.dwTempBufSize, 0);
        d.lpWireBuffer = wire.data();
        ASSERT_EQ(1, cfgtest::RunFamilies(&d));
        EXPECT_EQ(s.Bytes("wire"), wire);
        EXPECT_TRUE(exports.calls.empty());
    }
}

TEST(BaseRecords, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(90);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (const Kind& k : kKinds) {
        Bytes seed = LoadVectors(k.file, Prefix(k) + "get_3").at(0).Bytes("wire");
        Bytes api(k.apiSize);
        // The deadline is shared by all the record kinds, so on a slow machine the later ones may
        // get fewer rounds or none.
        for (int i = 0; i < 300 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            int edits = 1 + int(rng() % 8);
            for (int e = 0; e < edits; ++e) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 8));   // shorter or longer than the record
            }
            // Most edits to the length word would end in an early refusal. Restoring it in one
            // round out of three lets the other edits reach the field conversion.
            if (rng() % 3 == 0 && w.size() >= 4) {
                PutBe32(w.data(), uint32_t(k.wireSize));   // a head that passes
            }
            Bytes exact(w);   // exact-size heap copy
            int r = k.conv(W(exact), A(api), 1);
            EXPECT_TRUE(r == 0 || r == -1);
            if (r == 0) {
                // Success is allowed only if the whole record was received; a cut reply with a
                // correct length word must still be refused.
                EXPECT_GE(exact.size(), k.wireSize);
            }
        }
    }
}

namespace {

constexpr size_t kV40Api = 536584;

// Goes through a signed number, so a vector may write -1 for 0xFFFFFFFF.
uint32_t Num(const cfgtest::VectorCase& c, const char* k) { return uint32_t(std::stol(c.Text(k))); }

} // namespace

TEST(UserRecordV40, ReadsAndRefusalsMatchTheVectors)
{
    auto cases = LoadVectors("base_v40.vec", "v40_get_");
    auto bad = LoadVectors("base_v40.vec", "v40_bad_");
    ASSERT_EQ(6u, cases.size());
    ASSERT_EQ(6u, bad.size());
    // Good and bad records share one loop because each vector states its own result. The error
    // number is compared only when that result is not zero.
    cases.insert(cases.end(), bad.begin(), bad.end());
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), api(kV40Api, 0);
        SetLastErrorNumber(0);
        int r = ConvertUserCfgV40(W(wire), A(api), 1, uint8_t(Num(c, "cv")));
        EXPECT_EQ(int(std::stol(c.Text("result"))), r);
        if (r != 0) {
            EXPECT_EQ(Num(c, "error"), GetLastErrorNumber());
        }
        // A refused record, and one left to a newer caller, leave the record untouched.
        EXPECT_EQ(-1, FirstDiff(c.Has("api") ? c.Bytes("api") : Bytes(kV40Api, 0), api));
    }
}

TEST(UserRecordV40, WritesMatchTheVectors)
{
    auto cases = LoadVectors("base_v40.vec", "v40_set_");
    ASSERT_EQ(5u, cases.size());
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This record varies in length, so the vector gives the wire size. The copy in `keep`
        // proves that the set does not change the caller's record.
        Bytes api = c.Bytes("api"), keep = api, wire(Num(c, "wirelen"), 0);
        SetLastErrorNumber(0);
        int r = ConvertUserCfgV40(W(wire), A(api), 0, uint8_t(Num(c, "cv")));
        EXPECT_EQ(int(std::stol(c.Text("result"))), r);
        if (r != 0) {
            EXPECT_EQ(Num(c, "error"), GetLastErrorNumber());
        }
        EXPECT_EQ(-1, FirstDiff(c.Bytes("wire"), wire));
        EXPECT_EQ(keep, api);
    }
    // 70000 bytes in all: 4465 in the 16-bit length and 1 in the high byte.
    auto big = LoadVectors("base_v40.vec", "v40_set_70000").at(0);
    Bytes api = big.Bytes("api"), wire(70000);
    ASSERT_EQ(0, ConvertUserCfgV40(W(wire), A(api), 0, 0));
    // The high byte counts steps of 65535, not 65536: 1 * 65535 + 4465 = 70000. A plain 16-bit
    // split would leave 4464.
    EXPECT_EQ(4465, GetBe16(wire.data()));
    EXPECT_EQ(1, wire[3]);
    // The list 1, 2, end mark stores the count 2.
    auto one = LoadVectors("base_v40.vec", "v40_set_onetwo").at(0);
    Bytes a2 = one.Bytes("api"), w2(24200);
    ASSERT_EQ(0, ConvertUserCfgV40(W(w2), A(a2), 0, 0));
    // The first account block starts after the 8-byte head and this count lies 52 bytes into it.
    // The end mark itself is not counted.
    EXPECT_EQ(2u, GetBe32(&w2[8 + 52]));
}

TEST(UserRecordV40, RoundTripAndTheTables)
{
    // Through the tables on a current device: 6187 reads a variable reply, 6188
    // sizes its wire record from the lists.
    auto g = LoadVectors("base_v40.vec", "v40_get_plain").at(0);
    Bytes out(kV40Api);
    CONFIG_PARAM c = cfgtest::GetContext(6187, 0x040028C1, 0, out.data(), uint32_t(out.size()));
    SetConfigSupport(&c, SUPPORT_C, 0x04);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(0x110032u, c.dwCommToDVR);
    // The reply may be shorter or longer from one device to the next, so the selector has to flag
    // that its length is not fixed.
    EXPECT_EQ(1, c.byVarLenReply);
    Bytes reply = g.Bytes("wire"), staging(c.dwSdkBufSize, 0);
    c.lpSdkBuffer = staging.data();
    c.lpWireBuffer = reply.data();
    c.dwDVRReturn = uint32_t(reply.size());
    ASSERT_EQ(1, cfgtest::RunFamilies(&c));
    EXPECT_EQ(g.Bytes("api"), staging);

    // The record just read is the input of the set, so the wire size worked out from its lists
    // must come back to the length of the original reply.
    CONFIG_PARAM d = cfgtest::SetContext(6188, 0x040028C1, 0, staging.data(), uint32_t(staging.size()));
    SetConfigSupport(&d, SUPPORT_C, 0x04);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&d));
    EXPECT_EQ(0x110033u, d.dwCommToDVR);
    EXPECT_EQ(reply.size(), d.dwTempBufSize);
    Bytes wire(d.dwTempBufSize, 0);
    d.lpWireBuffer = wire.data();
    ASSERT_EQ(1, cfgtest::RunFamilies(&d));
    // The reserved bytes 7560-7815 and the unread gaps go out as zero.
    Bytes again(kV40Api, 0);
    // The written record is read again and compared on the API side, where the cleared gaps do not
    // matter.
    ASSERT_EQ(0, ConvertUserCfgV40(W(wire), A(again), 1, 0));
    EXPECT_EQ(staging, again);
}

TEST(UserRecordV40, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(4266);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Bytes seed = LoadVectors("base_v40.vec", "v40_get_plain").at(0).Bytes("wire");
    Bytes api(kV40Api);
    for (int i = 0; i < 200 && std::chrono::steady_clock::now() < deadline; ++i) {
        Bytes w = seed;
        // Half of the edits hit the 8-byte head. The rest hit one of 32 account blocks, 236 bytes
        // apart from offset 8, in the 32 bytes from +52 on. The furthest is 8 + 31 * 236 + 52 + 31
        // = 7407.
        for (int e = 1 + int(rng() % 6); e > 0; --e) {
            // Most edits land on the head and the counts, where the bounds are.
            size_t at = rng() % 2 ? rng() % 8 : 8 + (rng() % 32) * 236 + 52 + rng() % 32;
            // The modulo keeps the position inside the seed even if the seed is shorter than the
            // whole account table.
            w[at % w.size()] = uint8_t(rng());
        }
        if (rng() % 4 == 0) {
            w.resize(rng() % (w.size() + 16));
        }
        Bytes exact(w);
        int r = ConvertUserCfgV40(W(exact), A(api), 1, uint8_t(rng() % 2));
        EXPECT_TRUE(r == 0 || r == -1);
    }
}

TEST(BaseRecords, SixteenUserRoadOnOlderDevices)
{
    // 202/203 at or below 0x0104155D go through 124/125 and the upgrade.
    auto up = LoadVectors("base_users.vec", "upgrade_up_0").at(0);
    cfgtest::RecordingExports exports;
    // The answer the recorder gives when the selector asks for command 124 on its own.
    exports.answers[124] = up.Bytes("old");
    Bytes out = up.Bytes("new");
    CONFIG_PARAM c = cfgtest::GetContext(202, 0x0104155D, 0, out.data(), uint32_t(out.size()));
    // SEL_SERVED means the selector has completed the request itself, so no family runs and the
    // result is already in the caller's buffer.
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_FALSE(exports.calls[0].set);
    EXPECT_EQ(124u, exports.calls[0].command);
    EXPECT_EQ(-1, FirstDiff(up.Bytes("after"), out));

    auto down = LoadVectors("base_users.vec", "road_upgrade_set").at(0);
    exports.calls.clear();
    Bytes in = down.Bytes("new"), keep = in;
    CONFIG_PARAM d = cfgtest::SetContext(203, 0x0104155D, 0, in.data(), uint32_t(in.size()));
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_TRUE(exports.calls[0].set);
    EXPECT_EQ(125u, exports.calls[0].command);
    // The body handed to the inner 125 set must be the reduced 16-user record, while the caller's
    // own record stays as it was.
    EXPECT_EQ(-1, FirstDiff(down.Bytes("after"), exports.calls[0].body));
    EXPECT_EQ(keep, in);

    // One version higher the current command is used and nothing older is asked.
    exports.calls.clear();
    CONFIG_PARAM e = cfgtest::GetContext(202, 0x0104155E, 0, out.data(), uint32_t(out.size()));
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&e));
    EXPECT_EQ(0x20802u, e.dwCommToDVR);
    EXPECT_TRUE(exports.calls.empty());
}

namespace {

// Like Conv, with the record version as an extra argument.
typedef int (*SmallConv)(WireSpan, ApiSpan, int, uint8_t);
struct SmallKind {
    uint32_t cmd;
    SmallConv conv;
};
// Each row is named by one command number, which also picks its vectors: 9036 reads those starting
// with "small9036_".
const SmallKind kSmall[] = {
    {9050, ConvertCfg9050}, {9036, ConvertCfg9036}, {9040, ConvertCfg9040}, {9038, ConvertCfg9038},
    {9045, ConvertCfg9045}, {9048, ConvertCfg9048}, {9060, ConvertCfg9060}, {1332, ConvertCfg1332},
    {1335, ConvertCfg1335}, {20004, ConvertCfg20004}, {1334, ConvertCfg1334},
};

} // namespace

// Both length rules, the record-version stop, when the caller's record is cleared
// and sized, and the set's version byte, from the vectors' head table.
TEST(VersionedSmallRecords, HeadsAndBothDirectionsMatchTheVectors)
{
    for (const SmallKind& k : kSmall) {
        auto cases = LoadVectors("base_small.vec", "small" + std::to_string(k.cmd) + "_");
        ASSERT_GE(cases.size(), 12u) << k.cmd;
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            const uint8_t rv = uint8_t(Num(c, "rv"));
            SetLastErrorNumber(0);
            if (c.name.find("_get_") != std::string::npos) {
                // The caller's record starts from the vector's "before" bytes. Some refusals clear
                // it and others leave it alone, and only known earlier contents can tell the two
                // apart.
                Bytes wire = c.Bytes("wire"), api = c.Bytes("before");
                EXPECT_EQ(int(std::stol(c.Text("result"))), k.conv(W(wire), A(api), 1, rv));
                EXPECT_EQ(Num(c, "error"), GetLastErrorNumber());
                EXPECT_EQ(-1, FirstDiff(c.Bytes("api"), api));
            } else {
                // These records have the same size on both sides, so the wire buffer takes its
                // length from the API record.
                Bytes api = c.Bytes("api"), keep = api, wire(api.size(), 0xCC);
                EXPECT_EQ(int(std::stol(c.Text("result"))), k.conv(W(wire), A(api), 0, rv));
                EXPECT_EQ(Num(c, "error"), GetLastErrorNumber());
                // A vector without "wire" is a refused set, which must leave the 0xCC fill
                // untouched.
                EXPECT_EQ(c.Has("wire") ? c.Bytes("wire") : Bytes(api.size(), 0xCC), wire);
                EXPECT_EQ(keep, api);
            }
        }
    }
}

TEST(VersionedSmallRecords, ThroughTheFirstFamily)
{
    // 9036/9037 select id 20609 with record version 0; the family converts it.
    auto g = LoadVectors("base_small.vec", "small9036_get_0").at(0);
    Bytes out(20);
    CONFIG_PARAM c = cfgtest::GetContext(9036, 0x040028C1, 0, out.data(), 20);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(0x119012u, c.dwCommToDVR);
    Bytes reply = g.Bytes("wire"), staging(c.dwSdkBufSize, 0);
    c.lpSdkBuffer = staging.data();
    c.lpWireBuffer = reply.data();
    c.dwDVRReturn = uint32_t(reply.size());
    ASSERT_EQ(1, cfgtest::RunFamilies(&c));
    EXPECT_EQ(g.Bytes("api"), staging);
}

TEST(VersionedSmallRecords, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(9036);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const SmallKind& k : kSmall) {
        const Bytes seed = LoadVectors("base_small.vec", "small" + std::to_string(k.cmd) + "_get_0").at(0).Bytes("wire");
        // One buffer is reused for all rounds of a kind; its contents are not checked, only the
        // return values are.
        Bytes api(seed.size());
        for (int i = 0; i < 200 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int e = 1 + int(rng() % 4); e > 0; --e) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 8));
            }
            // An exact-size copy: a read past the bytes received is the sanitizer's to see.
            int r = k.conv(W(w), A(api), 1, uint8_t(rng() % 2));
            EXPECT_TRUE(r == 0 || r == -1);
        }
    }
}

// A 1161 get is answered by asking for 1000 and expanding the result; a 1162 set is reduced and
// sent as 1001. Both the version and the capability bit must be present for the direct command, so
// each is removed in turn.
TEST(BaseRecords, FourInterfaceRoadThroughTheTwoInterfaceRecord)
{
    const struct {
        uint32_t version;
        uint8_t supportA;
        bool road;
    } rows[] = {
        {0x0300209B, 0x08, true},   // below the version
        {0x0300209C, 0x00, true},   // without the capability bit
        {0x0300209C, 0x08, false},
    };
    auto up = LoadVectors("base_network.vec", "road4224_up_0").at(0);
    auto down = LoadVectors("base_network.vec", "road4224_down_0").at(0);
    for (auto& r : rows) {
        // Puts both values in one trace number: the last decimal digit is the capability byte, 0
        // or 8.
        SCOPED_TRACE(r.version * 10 + r.supportA);
        cfgtest::RecordingExports exports;
        exports.answers[1000] = up.Bytes("older");
        // The fill shows any byte of the larger record that the expansion forgets to set.
        Bytes out(3848, 0xA5);
        CONFIG_PARAM c = cfgtest::GetContext(1161, r.version, 0, out.data(), 3848);
        SetConfigSupport(&c, SUPPORT_A, r.supportA);
        int res = cfgtest::RunSelectors(&c);
        if (!r.road) {
            EXPECT_EQ(SEL_FILLED, res);
            EXPECT_EQ(0x111082u, c.dwCommToDVR);
            EXPECT_TRUE(exports.calls.empty());
            continue;
        }
        ASSERT_EQ(SEL_SERVED, res);
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(1000u, exports.calls[0].command);
        EXPECT_EQ(-1, FirstDiff(up.Bytes("newer"), out));

        exports.calls.clear();
        Bytes in = down.Bytes("newer"), keep = in;
        CONFIG_PARAM d = cfgtest::SetContext(1162, r.version, 0, in.data(), 3848);
        SetConfigSupport(&d, SUPPORT_A, r.supportA);
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(1001u, exports.calls[0].command);
        EXPECT_EQ(-1, FirstDiff(down.Bytes("older"), exports.calls[0].body));
        EXPECT_EQ(keep, in);
    }
    // A source record with another size word: 17, nothing written.
    Bytes older = up.Bytes("older"), newer(3848, 0xA5);
    // The correct size word is 1956. This call has raw pointers and no lengths, so that word is
    // its only check on the source record.
    PutHost<uint32_t>(older.data(), 1955);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertCfg4224Legacy(older.data(), newer.data(), 1));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(Bytes(3848, 0xA5), newer);
}

// The older form depends on the version: up to 0x0104155D the 5252-byte record through 124/125,
// above that the 5444-byte one through 202/203.
TEST(BaseRecords, ThirtyTwoUserRoadThroughBothSixteenUserForms)
{
    const struct {
        uint32_t version;
        // The size of the older API record, which is also the end of the vector's name, as in
        // "road4177_up_5252".
        uint32_t form;
        uint32_t get, set;
    } rows[] = {
        {0x0300209B, 5444, 202, 203},
        {0x0104155E, 5444, 202, 203},
        {0x0104155D, 5252, 124, 125},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.version);
        auto up = LoadVectors("base_users.vec", "road4177_up_" + std::to_string(r.form)).at(0);
        auto down = LoadVectors("base_users.vec", "road4177_down_" + std::to_string(r.form)).at(0);
        cfgtest::RecordingExports exports;
        exports.answers[r.get] = up.Bytes("older");
        Bytes out(25348, 0xA5);
        CONFIG_PARAM c = cfgtest::GetContext(1006, r.version, 0, out.data(), 25348);
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
        // Exactly one inner call: the selector goes straight to the right older command and does
        // not pass through 202 to reach 124.
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(r.get, exports.calls[0].command);
        EXPECT_EQ(-1, FirstDiff(up.Bytes("newer"), out));

        exports.calls.clear();
        Bytes in = down.Bytes("newer"), keep = in;
        CONFIG_PARAM d = cfgtest::SetContext(1007, r.version, 0, in.data(), 25348);
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(r.set, exports.calls[0].command);
        EXPECT_EQ(-1, FirstDiff(down.Bytes("older"), exports.calls[0].body));
        EXPECT_EQ(keep, in);
    }
    // On current devices 1006 is its own command.
    cfgtest::RecordingExports exports;
    Bytes out(25348);
    CONFIG_PARAM c = cfgtest::GetContext(1006, 0x0300209C, 0, out.data(), 25348);
    EXPECT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
    EXPECT_TRUE(exports.calls.empty());
}

// Version 0x0300209C is new enough for 1006 to be a command of its own, yet 6187 still falls back
// to it because the context has no capability bit.
TEST(UserRecordV40, OlderDevicesThroughTheThirtyTwoUserRecord)
{
    auto up = LoadVectors("base_v40.vec", "old6187_expand").at(0);
    auto down = LoadVectors("base_v40.vec", "old6187_reduce").at(0);
    cfgtest::RecordingExports exports;
    exports.answers[1006] = up.Bytes("older");
    Bytes out(kV40Api, 0xA5);
    CONFIG_PARAM c = cfgtest::GetContext(6187, 0x0300209C, 0, out.data(), uint32_t(out.size()));
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));   // no capability bit: the older road
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_EQ(1006u, exports.calls[0].command);
    EXPECT_EQ(-1, FirstDiff(up.Bytes("newer"), out));

    exports.calls.clear();
    Bytes in = down.Bytes("newer"), keep = in;
    CONFIG_PARAM d = cfgtest::SetContext(6188, 0x0300209C, 0, in.data(), uint32_t(in.size()));
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_EQ(1007u, exports.calls[0].command);
    EXPECT_EQ(-1, FirstDiff(down.Bytes("older"), exports.calls[0].body));
    EXPECT_EQ(keep, in);

    // A list {0, 65, 3, -1} sets only flag 2.
    Bytes list(512 * 4, 0xFF), flags(64, 9);
    // Entries count from 1. 0 lies below the range and 65 above the 64 flags, so both are skipped
    // without ending the list; 3 then sets index 2.
    const int32_t l[] = {0, 65, 3};
    std::memcpy(list.data(), l, sizeof l);
    ASSERT_EQ(0, ConvertIndexFlags(list.data(), flags.data(), 512, 64, 1));
    Bytes want(64, 0);
    want[2] = 1;
    EXPECT_EQ(want, flags);
}

TEST(UserRecordV40, ShortCallerRecordOnASetIsRefused)
{
    // The row takes its size over on a set; a caller record one byte short must
    // be refused before anything reads it, on both paths.
    for (uint8_t support : {uint8_t(0x04), uint8_t(0x00)}) {
        // 0x04 selects the direct command and 0x00 the road through the 32-user record. Both need
        // the size check.
        SCOPED_TRACE(int(support));
        cfgtest::RecordingExports exports;
        Bytes in(kV40Api - 1, 0);
        CONFIG_PARAM d = cfgtest::SetContext(6188, 0x040028C1, 0, in.data(), uint32_t(in.size()));
        SetConfigSupport(&d, SUPPORT_C, support);
        SetLastErrorNumber(0);
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&d));
        EXPECT_EQ(17u, GetLastErrorNumber());
        // The refusal must come before the reduction to the older record, so no inner set may have
        // been sent.
        EXPECT_TRUE(exports.calls.empty());
    }
}
