// The display mode codes, the five display configuration forms and the scene
// parts against the vectors of their own description.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/decoder/DisplayCfg.h"
#include "module/config/engine/ConvSpan.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

const char kFile[] = "matrix_display.vec";

// The span only borrows the vector's storage, so the vector must outlive the call and must not be
// resized while the span is in use. The host-to-host conversions below pass A on both sides, since
// neither record is in wire form.
WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

// Gives the offset of the first differing byte, or -1 for equal buffers, so a failed check prints
// where the records part. Unequal sizes give the shorter length without comparing contents: 48
// bytes against 47 give 47, even if an earlier byte differs too.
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

// The minimum count keeps a prefix that matches nothing from passing silently, as the loops over
// the result would then run zero times. The check does not stop the test, so callers that need one
// case use at(0), which throws on an empty list.
std::vector<cfgtest::VectorCase> Cases(const std::string& prefix, size_t atLeast)
{
    auto c = CachedVectors(kFile, prefix);
    EXPECT_GE(c.size(), atLeast) << prefix;
    return c;
}

} // namespace

TEST(DisplayModes, EveryIndexAndCodeInEveryKind)
{
    // One case holds both tables. i2c has 256 host-order 32-bit words, one per index, with -1 for
    // an index that must be refused. c2i has 12-byte rows: the code, the kind and the expected
    // index.
    auto c = Cases("layout", 1).at(0);
    Bytes i2c = c.Bytes("i2c");
    ASSERT_EQ(256u * 4, i2c.size());
    for (int i = 0; i < 256; ++i) {
        int32_t want = GetHost<int32_t>(&i2c[4 * i]);
        uint8_t index = uint8_t(i);
        // The marker value shows that a refused index leaves the caller's code untouched.
        uint32_t code = 0xDEADBEEF;
        int r = ConvertWinLayout(&index, &code, 1, 0);
        if (want == -1) {
            EXPECT_EQ(-1, r) << i;
            EXPECT_EQ(0xDEADBEEFu, code) << i;
        } else {
            EXPECT_EQ(0, r) << i;
            EXPECT_EQ(uint32_t(want), code) << i;
        }
    }
    Bytes c2i = c.Bytes("c2i");
    ASSERT_EQ(0u, c2i.size() % 12);
    for (size_t at = 0; at < c2i.size(); at += 12) {
        uint32_t code = GetHost<uint32_t>(&c2i[at]);
        int kind = GetHost<int32_t>(&c2i[at + 4]);
        int want = GetHost<int32_t>(&c2i[at + 8]);
        // The expected value has three outcomes: -1 means the call fails, zero or more is the
        // index to be stored, and any other negative value means the call succeeds but stores
        // nothing. 0xEE is the marker that must survive in the last two of these.
        uint8_t index = 0xEE;
        int r = ConvertWinLayout(&index, &code, 0, kind);
        SCOPED_TRACE(testing::Message() << std::hex << code << " kind " << kind);
        EXPECT_EQ(want == -1 ? -1 : 0, r);
        EXPECT_EQ(want >= 0 ? want : 0xEE, index);   // a kind that converts nothing leaves the index
    }
    // The rows the older forms rely on.
    uint8_t index = 6;
    uint32_t code = 0;
    // Four indices share one code, so going from index to code loses information and the way back
    // cannot be a plain inverse of this table.
    for (uint8_t i : {6, 13, 25, 37}) {
        index = i;
        ASSERT_EQ(0, ConvertWinLayout(&index, &code, 1, 0));
        EXPECT_EQ(0x0501683Cu, code);
    }
    index = 38;
    ASSERT_EQ(0, ConvertWinLayout(&index, &code, 1, 0));
    EXPECT_EQ(0x17821C3Cu, code);
    index = 39;
    EXPECT_EQ(-1, ConvertWinLayout(&index, &code, 1, 0));
    code = 0x0501E03C;
    // The same code maps to a different index for each kind: 34 for kind 1, 12 for kind 2 and 24
    // for kind 3. Kind 4 is refused.
    const int want[] = {34, 12, 24};
    for (int kind = 1; kind <= 3; ++kind) {
        ASSERT_EQ(0, ConvertWinLayout(&index, &code, 0, kind));
        EXPECT_EQ(want[kind - 1], index);
    }
    EXPECT_EQ(-1, ConvertWinLayout(&index, &code, 0, 4));
    // A null pointer on the side being written or read must give -1 rather than a crash, in both
    // directions.
    EXPECT_EQ(-1, ConvertWinLayout(nullptr, &code, 0, 1));
    EXPECT_EQ(-1, ConvertWinLayout(&index, nullptr, 1, 0));
}

TEST(DisplayForms, OldestFormAndItsHostForm)
{
    for (auto& c : Cases("d48_get_", 5)) {
        SCOPED_TRACE(c.name);
        // The output starts as 0xA5 so that a byte the converter forgets to write differs from the
        // vector. With a zeroed buffer, a missed field whose expected value is zero would go
        // unnoticed.
        Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(48, 0xA5);
        ASSERT_EQ(0, ConvertDisplayCfg48(A(out), W(wire), 1));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    for (auto& c : Cases("d48_set_", 4)) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api"), want = c.Bytes("wire"), out(48, 0xA5);
        // The argument order stays API first, wire second in both directions; only the last
        // argument decides which is read. Here 0 reads the API record and fills the wire.
        ASSERT_EQ(0, ConvertDisplayCfg48(A(api), W(out), 0));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    auto bad = Cases("d48_badsize", 1).at(0);
    Bytes api = bad.Bytes("api"), out(48);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertDisplayCfg48(A(api), W(out), 0));
    EXPECT_EQ(17u, GetLastErrorNumber());

    // Bytes 2 and 5 at 46 and 47 reach the V40 record as 2 at 30 and 5 at 31, with
    // the 16 bytes behind them zero.
    auto sw = Cases("d48_get_switch5", 1).at(0);
    Bytes wire = sw.Bytes("wire"), inter(48), v40(312);
    ASSERT_EQ(0, ConvertDisplayCfg48(A(inter), W(wire), 1));
    // Two steps are chained here: the wire becomes the 48-byte host form, and that form then
    // becomes the 312-byte record. An error in either one shows in the bytes checked below.
    ASSERT_EQ(0, ConvertDisplayCfgV40(A(v40), A(inter), 1));
    EXPECT_EQ(2, v40[30]);
    EXPECT_EQ(5, v40[31]);
    EXPECT_EQ(Bytes(16, 0), Bytes(v40.begin() + 32, v40.begin() + 48));

    for (auto& c : Cases("v40_up_", 4)) {
        SCOPED_TRACE(c.name);
        Bytes in = c.Bytes("inter"), want = c.Bytes("v40"), o(312, 0xA5);
        ASSERT_EQ(0, ConvertDisplayCfgV40(A(o), A(in), 1));
        EXPECT_EQ(-1, FirstDiff(want, o));
    }
    for (auto& c : Cases("v40_down_", 4)) {
        SCOPED_TRACE(c.name);
        Bytes v = c.Bytes("v40"), want = c.Bytes("inter"), o(48, 0xA5);
        // With 0 the 312-byte record is the source and the 48-byte one the destination, although
        // the arguments keep the places they had on the way up.
        ASSERT_EQ(0, ConvertDisplayCfgV40(A(v), A(o), 0));
        EXPECT_EQ(-1, FirstDiff(want, o));
    }
}

TEST(DisplayForms, V40AndV41Forms)
{
    for (auto& c : Cases("v40ex_get_", 4)) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(312, 0xA5);
        ASSERT_EQ(0, ConvertDisplayCfgV40Ex(A(out), W(wire), 1));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    for (auto& c : Cases("v40ex_set_", 4)) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api"), want = c.Bytes("wire"), out(212, 0xA5);
        ASSERT_EQ(0, ConvertDisplayCfgV40Ex(A(api), W(out), 0));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    for (auto& c : Cases("v41_up_", 9)) {
        SCOPED_TRACE(c.name);
        Bytes v = c.Bytes("v40"), o(296, 0xA5);
        // A case without an expected record is one the converter must refuse. Only the return
        // value is checked, not the error number or what was left in the output.
        if (!c.Has("v41")) {
            EXPECT_EQ(-1, ConvertDisplayCfgV41(A(v), A(o), 1, 0));
            continue;
        }
        Bytes want = c.Bytes("v41");
        ASSERT_EQ(0, ConvertDisplayCfgV41(A(v), A(o), 1, 0));
        EXPECT_EQ(-1, FirstDiff(want, o));
    }
    // A count of 100 fills no more than the 36 bytes from 92.
    auto big = Cases("v41_up_count100", 1).at(0);
    Bytes v = big.Bytes("v40"), o(296);
    ASSERT_EQ(0, ConvertDisplayCfgV41(A(v), A(o), 1, 0));
    // The expected bytes all repeat the one at 48 of the source. The area ends at 92 + 36 = 128,
    // and the remaining 168 bytes up to 296 must be zero, so a count of 100 may not spill past it.
    EXPECT_EQ(Bytes(36, v[48]), Bytes(o.begin() + 92, o.begin() + 128));
    EXPECT_EQ(Bytes(168, 0), Bytes(o.begin() + 128, o.end()));
    for (auto& c : Cases("v41_down", 8)) {
        SCOPED_TRACE(c.name);
        Bytes s = c.Bytes("v41"), out(312, 0xA5);
        // Only the way down takes its kind from the vector; the way up above passes 0 each time.
        int kind = std::stoi(c.Text("kind"));
        if (!c.Has("v40")) {
            EXPECT_EQ(-1, ConvertDisplayCfgV41(A(out), A(s), 0, kind));
            continue;
        }
        Bytes want = c.Bytes("v40");
        ASSERT_EQ(0, ConvertDisplayCfgV41(A(out), A(s), 0, kind));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    for (auto& c : Cases("v41item_get_", 4)) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(296, 0xA5);
        ASSERT_EQ(0, ConvertDisplayCfgV41Item(A(out), W(wire), 1));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    for (auto& c : Cases("v41item_set_", 4)) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api"), want = c.Bytes("wire"), out(296, 0xA5);
        ASSERT_EQ(0, ConvertDisplayCfgV41Item(A(api), W(out), 0));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    // The fourth letter of the name picks the converter: 'e' in v40ex, 'i' in v41item. The
    // 312-byte output is large enough for both, so the refusal with 6 must come from the wire
    // side.
    for (const char* name : {"v40ex_badlen", "v41item_badlen"}) {
        auto c = Cases(name, 1).at(0);
        Bytes wire = c.Bytes("wire"), out(312);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, name[3] == 'e' ? ConvertDisplayCfgV40Ex(A(out), W(wire), 1)
                                     : ConvertDisplayCfgV41Item(A(out), W(wire), 1));
        EXPECT_EQ(6u, GetLastErrorNumber());
    }
}

TEST(SceneParts, HeadWallWindowAndTail)
{
    for (auto& c : Cases("head_get_", 3)) {
        SCOPED_TRACE(c.name);
        // The API head is longer than its 56 wire bytes. Only the first 56 are compared with the
        // vector, and the 24 behind them must still hold the fill.
        Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(kSceneHeadApi, 0xA5);
        ASSERT_EQ(0, ConvertSceneCfgHead(A(out), W(wire), 1));
        EXPECT_EQ(-1, FirstDiff(want, Bytes(out.begin(), out.begin() + 56)));
        EXPECT_EQ(Bytes(24, 0xA5), Bytes(out.begin() + 56, out.end()));   // the array pointers stay
    }
    for (auto& c : Cases("head_set_", 3)) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api"), want = c.Bytes("wire"), out(56, 0xA5);
        // Bytes added here are 0x77, so anything copied from behind the described fields into the
        // wire would show up as a difference.
        api.resize(kSceneHeadApi, 0x77);
        ASSERT_EQ(0, ConvertSceneCfgHead(A(api), W(out), 0));
        EXPECT_EQ(-1, FirstDiff(want, out));
        // The first host-order word is the caller's size. Overwriting it comes last in the round
        // because it spoils the record; the set must then fail with 17.
        PutHost<uint32_t>(api.data(), 68);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertSceneCfgHead(A(api), W(out), 0));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
    auto bad = Cases("head_badlen", 1).at(0);
    Bytes bw = bad.Bytes("wire"), ba(kSceneHeadApi);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertSceneCfgHead(A(ba), W(bw), 1));
    EXPECT_EQ(6u, GetLastErrorNumber());

    // Each row gives one direction of one part. The buffer sizes are exact and differ between the
    // two sides for the window part, which takes 2000 bytes on the wire and 5840 in the API.
    struct Part {
        const char* prefix;
        int (*conv)(ApiSpan, WireSpan, int);
        size_t wire, api, atLeast;
    };
    const Part kParts[] = {
        {"wall_get_", ConvertSceneCfgWall, 2516, 2516, 3}, {"wall_set_", ConvertSceneCfgWall, 2516, 2516, 3},
        {"win_get_", ConvertSceneCfgWin, 2000, 5840, 6},   {"win_set_", ConvertSceneCfgWin, 2000, 5840, 6},
        {"tail_get_", ConvertSceneCfgTail, 140, 140, 3},   {"tail_set_", ConvertSceneCfgTail, 140, 140, 3},
    };
    for (const Part& p : kParts) {
        const bool get = std::string(p.prefix).find("_get_") != std::string::npos;
        for (auto& c : Cases(p.prefix, p.atLeast)) {
            SCOPED_TRACE(c.name);
            Bytes wire = c.Bytes("wire"), api = c.Bytes("api");
            if (get) {
                Bytes out(p.api, 0xA5);
                ASSERT_EQ(0, p.conv(A(out), W(wire), 1));   // a wall part with bad records still succeeds
                EXPECT_EQ(-1, FirstDiff(api, out));
            } else {
                // The converter gets a copy, which is compared with the original afterwards:
                // sending must not modify the caller's record.
                Bytes out(p.wire, 0xA5), in = api;
                ASSERT_EQ(0, p.conv(A(in), W(out), 0));
                EXPECT_EQ(-1, FirstDiff(wire, out));
                EXPECT_EQ(api, in);
            }
        }
    }
    // The three 36-byte arrays of a tail survive the trip to the API and back.
    auto t = Cases("tail_get_0", 1).at(0);
    Bytes tw = t.Bytes("wire"), ta(140), back(140);
    ASSERT_EQ(0, ConvertSceneCfgTail(A(ta), W(tw), 1));
    ASSERT_EQ(0, ConvertSceneCfgTail(A(ta), W(back), 0));
    // Only bytes 16 to 123 are compared, which is 3 x 36 = 108 bytes. The rest of the tail is left
    // out of this round-trip check.
    EXPECT_EQ(Bytes(tw.begin() + 16, tw.begin() + 124), Bytes(back.begin() + 16, back.begin() + 124));
}

TEST(DisplayForms, MutationFuzzStaysInsideTheSpans)
{
    // The fixed seed repeats the same inputs from run to run, so a failure can be reproduced. The
    // deadline is shared by all converters; once it passes, the remaining rounds are skipped
    // without failing the test.
    std::mt19937 rng(2215);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    typedef int (*Conv)(ApiSpan, WireSpan, int);
    // A nonzero head is the length word to be placed in the first four bytes. Zero leaves those
    // bytes as random as the rest.
    const struct {
        Conv conv;
        uint32_t wire, api, head;
    } kConvs[] = {
        {ConvertDisplayCfg48, 48, 48, 0},           {ConvertDisplayCfgV40Ex, 212, 312, 212},
        {ConvertDisplayCfgV41Item, 296, 296, 296},  {ConvertSceneCfgHead, 56, kSceneHeadApi, 56},
        {ConvertSceneCfgWall, 2516, 2516, 0},       {ConvertSceneCfgWin, 2000, 5840, 0},
        {ConvertSceneCfgTail, 140, 140, 0},
    };
    for (const auto& k : kConvs) {
        Bytes api(k.api);
        for (int i = 0; i < 150 && std::chrono::steady_clock::now() < deadline; ++i) {
            // About one round in three gets a random length from 0 to seven bytes beyond the
            // record, for example 0 to 55 for a 48-byte one. This covers both short and overlong
            // input.
            Bytes w(rng() % 3 == 0 ? rng() % (k.wire + 8) : k.wire);
            for (auto& b : w) {
                b = uint8_t(rng() % 4 == 0 ? rng() : rng() % 3);   // small kinds and counts often
            }
            // Random bytes would almost never form the right length word, and the converter would
            // then stop at its head check. Writing it in about half the rounds lets the fuzz reach
            // the code behind that check.
            if (k.head != 0 && w.size() >= 4 && rng() % 2) {
                PutBe32(w.data(), k.head);
            }
            int r = k.conv(A(api), W(w), 1);
            EXPECT_TRUE(r == 0 || r == -1);
            // Success is only allowed when the whole record arrived. The reverse is not required,
            // since a full-sized record may still be refused for its contents.
            if (r == 0) {
                EXPECT_GE(w.size(), k.wire);
            }
        }
    }
}
