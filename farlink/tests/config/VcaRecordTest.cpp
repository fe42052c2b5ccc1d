// The analysis records against the vectors of the Python description: the
// geometry blocks, the event-type map, the event union by number and by bit
// value, the rule sets of 8193 and 8240 in both directions and on both kinds of
// device, refusals, bad replies and a bounded mutation fuzz.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/vca/VcaCfg.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// The wire side comes first, then the caller's side, then the direction: 1 reads the wire into the
// caller's block, 0 writes the wire. No lengths are passed, so both buffers must have the full
// block size.
typedef int (*BlockConv)(uint8_t*, uint8_t*, int);

// One geometry converter with the prefix that selects its vectors and the byte size of its block
// on each side.
struct Block {
    const char* prefix;
    BlockConv conv;
    size_t wire, api;
};
// Three converters share the line_ vectors and so must give identical results. Their 8 wire bytes
// are four 16-bit words in thousandths, which become four 4-byte floats, hence 16 bytes for the
// caller.
const Block kBlocks[] = {
    {"poly_", ConvertPolygon, 44, 84},
    {"line_", ConvertLine, 8, 16},
    {"line_", ConvertLineSegment, 8, 16},
    {"line_", ConvertPointPair, 8, 16},
    {"calib_", ConvertCalibPoint, 16, 24},
    {"sf_", ConvertSizeFilter, 20, 36},
};

// The direction of a case lies in its name alone; a case without "_get_" is run as a sending case.
bool IsGet(const cfgtest::VectorCase& c) { return c.name.find("_get_") != std::string::npos; }
// Reads hexadecimal with or without a 0x prefix. Text with no hex digits gives 0 and not a
// failure.
uint32_t Hex(const std::string& s) { return uint32_t(std::strtoul(s.c_str(), nullptr, 16)); }

// Passes its arguments straight on. The last one tells how the device keeps the event type: with 1
// the rules go out with the event number, with 0 with the bit value.
int V41(WireSpan w, ApiSpan a, int d, uint8_t sf) { return ConvertVcaRuleCfgV41(w, a, d, sf); }

// Converts one rule-set case either way and compares with the vectors.
void CheckRuleSetCase(const cfgtest::VectorCase& c, bool v41)
{
    SCOPED_TRACE(c.name);
    // The support value is decimal text in the vectors. The plain converter takes no such
    // argument, so the 0 goes nowhere.
    const uint8_t sf = v41 ? uint8_t(std::atoi(c.Text("support").c_str())) : 0;
    const size_t apiSize = v41 ? kVcaRuleCfgV41Api : kVcaRuleCfgApi;
    if (IsGet(c)) {
        Bytes wire = c.Bytes("wire");
        Bytes api(apiSize, 0xA5);
        int r = v41 ? V41({wire.data(), wire.size()}, {api.data(), api.size()}, 1, sf)
                    : ConvertVcaRuleCfg({wire.data(), wire.size()}, {api.data(), api.size()}, 1);
        // An ASSERT leaves just this helper, so the caller's loop still goes on to the next case
        // after a failure here.
        ASSERT_EQ(0, r);
        EXPECT_EQ(c.Bytes("api"), api);
    } else {
        Bytes api = c.Bytes("api");
        // The wire buffer takes its length from the expected image, so the converter is handed a
        // span of exactly that size.
        Bytes wire(c.Bytes("wire").size(), 0xA5);
        int r = v41 ? V41({wire.data(), wire.size()}, {api.data(), api.size()}, 0, sf)
                    : ConvertVcaRuleCfg({wire.data(), wire.size()}, {api.data(), api.size()}, 0);
        ASSERT_EQ(0, r);
        EXPECT_EQ(c.Bytes("wire"), wire);
        // Sending may also change the caller's record, as V41 does when it rewrites a rule's type
        // form, so the record is checked after the call as well as the wire.
        EXPECT_EQ(c.Bytes("api_after"), api);
    }
}

} // namespace

TEST(VcaRecords, BlocksMatchTheVectors)
{
    for (const Block& b : kBlocks) {
        auto cases = LoadVectors("vca.vec", b.prefix);
        // Without a lower bound, a prefix that matches no case would let the loop pass without
        // checking anything.
        ASSERT_GE(cases.size(), 8u) << b.prefix;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Refusals are sorted out before the direction is looked at, because such a case has
            // no converted result to compare with; it is run as a sending case.
            if (c.name.find("_refused_") != std::string::npos) {
                Bytes api = c.Bytes("api");
                Bytes wire(b.wire, 0);
                // Clearing the number first proves that the 17 was set by this very call.
                SetLastErrorNumber(0);
                EXPECT_EQ(-1, b.conv(wire.data(), api.data(), 0));
                EXPECT_EQ(17u, GetLastErrorNumber());
            } else if (IsGet(c)) {
                Bytes wire = c.Bytes("wire");
                Bytes api(b.api, 0);
                ASSERT_EQ(0, b.conv(wire.data(), api.data(), 1));
                EXPECT_EQ(c.Bytes("api"), api);
            } else {
                Bytes api = c.Bytes("api");
                Bytes wire(b.wire, 0);
                ASSERT_EQ(0, b.conv(wire.data(), api.data(), 0));
                EXPECT_EQ(c.Bytes("wire"), wire);
            }
        }
    }
    // The rounding digit: 0.0005 goes out as 1 thousandth, 0.0004 as 0.
    auto digits = LoadVectors("vca.vec", "line_set_digits");
    ASSERT_EQ(1u, digits.size());
    Bytes w = digits[0].Bytes("wire");
    // The words are big-endian: bytes 0 and 1 hold the first coordinate, 1, and bytes 2 and 3 the
    // second, 0.
    EXPECT_EQ(0, w[0]);
    EXPECT_EQ(1, w[1]);
    EXPECT_EQ(0, w[2]);
    EXPECT_EQ(0, w[3]);
}

TEST(VcaRecords, FlagSetBothWays)
{
    // Flags are numbered from the low bit of byte 0. 0x05 sets flags 0 and 2, and 0x80 in byte 7
    // sets flag 7 * 8 + 7 = 63. On the caller's side each flag has a byte of its own.
    uint8_t wire[8] = {0x05, 0, 0, 0, 0, 0, 0, 0x80};
    uint8_t api[64];
    ConvertVcaFlagSet(wire, api, 1);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(i == 0 || i == 2 || i == 63 ? 1 : 0, api[i]) << i;
    }
    // Flag 5 must still go out clear. A converter that tested the whole byte for non-zero would
    // turn wire byte 0 from 0x05 into 0x25.
    api[5] = 0xFE;   // only the low bit of a flag byte counts
    uint8_t back[8];
    // Starting from set bits shows that clear flags are written as 0 and not just skipped.
    std::memset(back, 0xFF, sizeof back);
    ConvertVcaFlagSet(back, api, 0);
    EXPECT_EQ(0, std::memcmp(wire, back, 8));
}

TEST(VcaRecords, EventTypeMapBothWays)
{
    auto get = LoadVectors("vca.vec", "evmap_get");
    auto set = LoadVectors("vca.vec", "evmap_set");
    ASSERT_EQ(1u, get.size());
    ASSERT_EQ(1u, set.size());
    // Direction 1 looks up a number by its bit value and direction 0 a bit value by its number.
    // Each has a row list of its own, so the two lookups need not be exact inverses.
    for (int dir = 0; dir < 2; ++dir) {
        std::stringstream rows(dir == 1 ? get[0].Text("rows") : set[0].Text("rows"));
        std::string row;
        int n = 0;
        while (std::getline(rows, row, ',')) {
            SCOPED_TRACE(row);
            // A row is "input:expected" with both sides in hexadecimal: 400:b would mean that bit
            // value 0x400 gives number 11.
            uint32_t in = Hex(row.substr(0, row.find(':')));
            uint32_t want = Hex(row.substr(row.find(':') + 1));
            if (dir == 1) {
                uint32_t bit = in;
                uint16_t number = 0xBEEF;   // a value with no row leaves it
                ConvertVcaEventTypeV41(&bit, &number, 1);
                EXPECT_EQ(want, number);
                // The source goes in by pointer too, so it is checked to be unchanged.
                EXPECT_EQ(in, bit);
            } else {
                uint32_t bit = 0xDEADBEEF;
                uint16_t number = uint16_t(in);
                ConvertVcaEventTypeV41(&bit, &number, 0);
                EXPECT_EQ(want, bit);
            }
            ++n;
        }
        // Guards against an empty or cut row list, which would otherwise pass with few or no
        // lookups made.
        EXPECT_GE(n, 34);
    }
}

TEST(VcaRecords, EventUnionByNumberAndByBit)
{
    // The same union is reached by two keys: ConvertVcaEventParam selects the member by bit value,
    // ConvertVcaEventParamV41 by event number.
    for (int byBit = 0; byBit < 2; ++byBit) {
        auto cases = LoadVectors("vca.vec", byBit ? "union_bit_" : "union_num_");
        ASSERT_GE(cases.size(), 30u);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            uint32_t key = Hex(c.Text("key"));
            Bytes wire = c.Bytes("wire");
            // A union takes 92 bytes in the caller's record and 60 on the wire. Both outputs start
            // as zero, so bytes that a member does not write compare as 0.
            Bytes api(92, 0);
            int r = byBit ? ConvertVcaEventParam(wire.data(), api.data(), 1, key)
                          : ConvertVcaEventParamV41(wire.data(), api.data(), 1, key);
            ASSERT_EQ(0, r);
            EXPECT_EQ(c.Bytes("api"), api);
            // Sending has an input and an expected image of its own and does not reuse the record
            // just read, so an error in reading cannot hide one in writing.
            Bytes apiIn = c.Bytes("api_in");
            Bytes out(60, 0);
            r = byBit ? ConvertVcaEventParam(out.data(), apiIn.data(), 0, key)
                      : ConvertVcaEventParamV41(out.data(), apiIn.data(), 0, key);
            ASSERT_EQ(0, r);
            EXPECT_EQ(c.Bytes("wire_out"), out);
        }
    }
    // The members that other converters (the record search among them) call by name.
    uint8_t w[60], a[92];
    std::memset(w, 0x11, sizeof w);
    std::memset(a, 0, sizeof a);
    ASSERT_EQ(0, ConvertVcaSizeParam(w, a, 1));
    // With 0x11 in the whole wire member, the value reaches byte 5 of the caller's member while
    // byte 6 stays 0.
    EXPECT_EQ(0x11, a[5]);
    EXPECT_EQ(0, a[6]);
    SetLastErrorNumber(0);
    // A null source is refused with 17 in either direction: here the wire side is null, in the
    // ConvertVcaAnswer call below the caller's side.
    EXPECT_EQ(-1, ConvertVcaLecture(nullptr, a, 1));
    EXPECT_EQ(17u, GetLastErrorNumber());
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertVcaAnswer(w, nullptr, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

TEST(VcaRecords, RuleSetsMatchTheVectors)
{
    // The underscore keeps the two families apart: "rulecfg_" does not match names that begin with
    // "rulecfgv41_".
    auto plain = LoadVectors("vca.vec", "rulecfg_");
    auto v41 = LoadVectors("vca.vec", "rulecfgv41_");
    ASSERT_GE(plain.size(), 8u);
    ASSERT_GE(v41.size(), 16u);
    for (const auto& c : plain) {
        // This case has to fail, so it has no image to compare with;
        // RefusedRectangleFailsTheRuleSet runs it.
        if (c.name != "rulecfg_refused") {
            CheckRuleSetCase(c, false);
        }
    }
    for (const auto& c : v41) {
        CheckRuleSetCase(c, true);
    }
}

// A size-filter rectangle the device cannot hold fails the whole set.
TEST(VcaRecords, RefusedRectangleFailsTheRuleSet)
{
    auto cases = LoadVectors("vca.vec", "rulecfg_refused");
    ASSERT_EQ(1u, cases.size());
    Bytes api = cases[0].Bytes("api");
    Bytes wire(kVcaRuleCfgWire);
    SetLastErrorNumber(0);
    // Both spans have their full length, so the refusal comes from the contents of the record.
    EXPECT_EQ(-1, ConvertVcaRuleCfg({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

// A form-0 rule sent to a device that keeps numbers goes out as the number and
// the caller's record says so; a form-1 rule to a device of bit values the other way.
TEST(VcaRecords, V41TypeFormFollowsTheDevice)
{
    Bytes api(kVcaRuleCfgV41Api, 0);
    PutHost<uint32_t>(api.data(), kVcaRuleCfgV41Api);
    // The rules follow a 12-byte head. Within a V41 rule, byte 5 is the type form, the 16-bit
    // number lies at offset 6 and the 32-bit bit value at offset 40, at the same offsets on both
    // sides.
    uint8_t* rule = api.data() + 12;
    rule[5] = 0;
    // For the two types used here the number is the bit position plus one: 0x400 is bit 10 and
    // number 11, 0x80000 is bit 19 and number 20. The map is still a table with gaps, as 0x40000
    // below shows.
    PutHost<uint32_t>(rule + 40, 0x400);   // number 11
    uint8_t* rule2 = api.data() + 12 + kVcaRuleV41Api;
    rule2[5] = 1;
    PutHost<uint16_t>(rule2 + 6, 20);      // bit 0x80000
    Bytes wire(kVcaRuleCfgV41Wire);
    ASSERT_EQ(0, V41({wire.data(), wire.size()}, {api.data(), api.size()}, 0, 1));
    EXPECT_EQ(1, rule[5]);
    EXPECT_EQ(11, GetHost<uint16_t>(rule + 6));
    EXPECT_EQ(1, wire[12 + 5]);
    EXPECT_EQ(11, GetBe16(wire.data() + 12 + 6));
    EXPECT_EQ(1, rule2[5]);   // already the device's form
    // This call works on the record that the first one rewrote. Both rules now have form 1, so
    // both must turn back to form 0 with their bit values filled in; the order of the two calls
    // matters.
    ASSERT_EQ(0, V41({wire.data(), wire.size()}, {api.data(), api.size()}, 0, 0));
    EXPECT_EQ(0, rule[5]);
    EXPECT_EQ(0x400u, GetHost<uint32_t>(rule + 40));
    EXPECT_EQ(0, rule2[5]);
    EXPECT_EQ(0x80000u, GetHost<uint32_t>(rule2 + 40));
    EXPECT_EQ(0x80000u, GetBe32(wire.data() + 12 + kVcaRuleV41Wire + 40));

    // A bit value without a row converts no member and leaves the number.
    Bytes w(kVcaRuleCfgV41Wire, 0x33);
    PutBe32(w.data() + 12 + 40, 0x40000);
    PutBe16(w.data() + 12 + 6, 77);
    Bytes a(kVcaRuleCfgV41Api);
    ASSERT_EQ(0, V41({w.data(), w.size()}, {a.data(), a.size()}, 1, 0));
    EXPECT_EQ(77, GetHost<uint16_t>(a.data() + 12 + 6));
    // The 92-byte union starts at offset 44, right behind the type word at 40, so this covers
    // bytes 44 to 135 of the first rule.
    for (int i = 44; i < 44 + 92; ++i) {
        ASSERT_EQ(0, a[12 + i]) << i;
    }
}

// API -> wire -> API: the caller's integers, texts and copied blocks come back as
// they went, and the size-filter coordinates within a thousandth (the sending
// rule truncates from 6.5536 on, so a second trip may move a coordinate by one).
TEST(VcaRecords, RuleSetRoundTrips)
{
    for (int v41 = 0; v41 < 2; ++v41) {
        auto cases = LoadVectors("vca.vec", v41 ? "rulecfgv41_set_" : "rulecfg_set_");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const uint8_t sf = v41 ? uint8_t(std::atoi(c.Text("support").c_str())) : 0;
            Bytes api0 = c.Bytes("api");
            Bytes w1(v41 ? kVcaRuleCfgV41Wire : kVcaRuleCfgWire);
            Bytes api1(api0.size());
            auto run = [&](Bytes& w, Bytes& a, int d) {
                return v41 ? V41({w.data(), w.size()}, {a.data(), a.size()}, d, sf)
                           : ConvertVcaRuleCfg({w.data(), w.size()}, {a.data(), a.size()}, d);
            };
            // Sending may rewrite api0, for example the V41 type form. The comparisons below
            // therefore use the record as it stands after this call, not as it was loaded.
            ASSERT_EQ(0, run(w1, api0, 0));
            ASSERT_EQ(0, run(w1, api1, 1));
            const size_t step = v41 ? kVcaRuleV41Api : kVcaRuleApi;
            for (size_t r = 0; r < 8; ++r) {
                const size_t at = 12 + r * step;
                // The V41 type is read back in the form the device keeps.
                EXPECT_EQ(0, std::memcmp(&api0[at + 8], &api1[at + 8], v41 ? 32 : 36)) << r;
                // Offset 172 is the first byte after the eight size-filter floats, which fill 140
                // to 171 and are compared with a tolerance below.
                EXPECT_EQ(0, std::memcmp(&api0[at + 172], &api1[at + 172], v41 ? 224 : 56)) << r;
                EXPECT_EQ(api0[at], api1[at]);
                for (size_t k = 0; k < 8; ++k) {
                    float x0 = GetHost<float>(&api0[at + 140 + 4 * k]), x1 = GetHost<float>(&api1[at + 140 + 4 * k]);
                    // The tolerance is one thousandth plus a little room for float rounding.
                    EXPECT_NEAR(x0, x1, 0.0011) << r << ' ' << k;
                }
                for (int f = 0; f < 64; ++f) {
                    // Sending keeps just the low bit of a flag byte and reading gives 0 or 1, so
                    // the mask belongs on the original side alone.
                    EXPECT_EQ(api0[at + (v41 ? 496 : 328) + f] & 1, api1[at + (v41 ? 496 : 328) + f]);
                }
            }
            // From the head, bytes 4 to 6 and 8 to 11 are compared. Byte 7 is left out, and the
            // size word at 0 is not part of this check.
            EXPECT_EQ(0, std::memcmp(&api0[4], &api1[4], 3));
            EXPECT_EQ(0, std::memcmp(&api0[8], &api1[8], 4));
        }
    }
}

TEST(VcaRecords, BadRepliesAndShortCallerRecords)
{
    for (int v41 = 0; v41 < 2; ++v41) {
        SCOPED_TRACE(v41);
        const size_t wn = v41 ? kVcaRuleCfgV41Wire : kVcaRuleCfgWire;
        const size_t an = v41 ? kVcaRuleCfgV41Api : kVcaRuleCfgApi;
        auto run = [&](uint8_t* w, size_t wl, uint8_t* a, size_t al, int d) {
            return v41 ? V41({w, wl}, {a, al}, d, 0) : ConvertVcaRuleCfg({w, wl}, {a, al}, d);
        };
        // The lengths cover no data, a size word alone, a head without rules, half a record and a
        // record one byte short.
        for (size_t len : {size_t(0), size_t(4), size_t(12), wn / 2, wn - 1}) {
            SCOPED_TRACE(len);
            // An empty vector may return a null pointer, and null is refused with 17, not 6. One
            // allocated byte with a span length of 0 gives an empty reply that is not null.
            std::vector<uint8_t> w(len == 0 ? 1 : len);   // exact-size heap buffers for ASan
            std::vector<uint8_t> a(an);
            SetLastErrorNumber(0);
            EXPECT_EQ(-1, run(w.data(), len, a.data(), a.size(), 1));
            EXPECT_EQ(6u, GetLastErrorNumber());
        }
        // A caller's record that is one byte short gives 17 in both directions, even though the
        // wire side has its full length.
        std::vector<uint8_t> w(wn), a(an - 1);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, run(w.data(), w.size(), a.data(), a.size(), 1));
        EXPECT_EQ(17u, GetLastErrorNumber());
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, run(w.data(), w.size(), a.data(), a.size(), 0));
        EXPECT_EQ(17u, GetLastErrorNumber());
        SetLastErrorNumber(0);
        // A null reply counts as a bad argument and gives 17, unlike the empty but non-null reply
        // in the loop above, which gives 6.
        EXPECT_EQ(-1, run(nullptr, 0, a.data(), a.size(), 1));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}

TEST(VcaRecords, MutationFuzzStaysInsideTheSpans)
{
    auto plain = LoadVectors("vca.vec", "rulecfg_get_1");
    auto v41 = LoadVectors("vca.vec", "rulecfgv41_get_1_1");
    ASSERT_EQ(1u, plain.size());
    ASSERT_EQ(1u, v41.size());
    // The fixed seed repeats the same mutations on each run; just the number of rounds can change,
    // when the deadline cuts them short.
    std::mt19937 rng(91);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Kind 0 is the plain rule set. Kinds 1 and 2 are V41 for a device of bit values and for one
    // of numbers: kind - 1 is passed as the support value.
    for (int kind = 0; kind < 3; ++kind) {
        const Bytes seed = kind == 0 ? plain[0].Bytes("wire") : v41[0].Bytes("wire");
        Bytes api(kind == 0 ? kVcaRuleCfgApi : kVcaRuleCfgV41Api);
        for (int i = 0; i < 300 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int f = 1 + int(rng() % 8); f > 0; --f) {
                size_t at = rng() % w.size();
                if (rng() % 3 == 0) {   // the type words and numbers pick the members
                    // Picks one of the four bytes of a random rule's type word: for rule 0 that is
                    // wire byte 52 to 55.
                    at = 12 + (rng() % 8) * (kind == 0 ? kVcaRuleWire : kVcaRuleV41Wire) + 40 + rng() % 4;
                    if (kind != 0 && rng() % 2) {
                        // Moves from offset 40 to 6 within the rule, so the bytes hit are 6 to 9:
                        // the number and the two bytes behind it.
                        at -= 34;       // the number at 6
                    }
                }
                w[at] = uint8_t(rng());
            }
            if (rng() % 4 == 0) {
                // One round in four cuts the reply to a random length from 0 up to its full size.
                w.resize(rng() % (w.size() + 1));
            }
            // Shrinking a vector keeps its old allocation, so a read past the cut could stay
            // inside w's memory. The copy gets a buffer for the cut length, which lets ASan see
            // such a read.
            Bytes exact(w);
            int r = kind == 0 ? ConvertVcaRuleCfg({exact.data(), exact.size()}, {api.data(), api.size()}, 1)
                              : V41({exact.data(), exact.size()}, {api.data(), api.size()}, 1, uint8_t(kind - 1));
            ASSERT_TRUE(r == 0 || r == -1);
            if (r != 0) {
                ASSERT_EQ(exact.data() == nullptr ? 17u : 6u, GetLastErrorNumber());   // an empty reply may be null
            }
        }
    }
    // Every key of the union over exact 60/92-byte buffers.
    for (int i = 0; i < 2000; ++i) {
        Bytes w(60), a(92);
        for (auto& b : w) {
            b = uint8_t(rng());
        }
        // About a third of the keys are a single bit and the rest are small numbers from 0 to 39.
        // Both converters get the same key, so each also meets keys of the other kind and must
        // still return 0.
        uint32_t key = rng() % 3 == 0 ? uint32_t(1) << (rng() % 32) : uint32_t(rng() % 40);
        ASSERT_EQ(0, ConvertVcaEventParam(w.data(), a.data(), 1, key));
        ASSERT_EQ(0, ConvertVcaEventParamV41(w.data(), a.data(), 1, key));
    }
}

namespace {

// One rule record: the prefix of its vectors, its converter, its exact size on the wire and for
// the caller, and the error number expected when the caller's size word is wrong on sending.
struct RuleRecord {
    const char* prefix;
    int (*conv)(WireSpan, ApiSpan, int);
    size_t wire, api;
    uint32_t setError = 17;   // a caller's size word refused
};
// The sizes must be exact, because the tests build their buffers and wrong-length cases from them.
// A row gives a fifth value just where the refusal differs from 17: 8233 answers with 6.
const RuleRecord kRuleRecords[] = {
    {"rr8225_", ConvertVcaCfg8225, 2508, 3596}, {"rr8245_", ConvertVcaCfg8245, 4780, 5868},
    {"rr8226_", ConvertVcaCfg8226, 1388, 2476}, {"rr8246_", ConvertVcaCfg8246, 3140, 4228},
    {"rr8228_", ConvertVcaCfg8228, 244, 428},   {"rr8241_", ConvertVcaCfg8241, 412, 596},
    {"rr8242_", ConvertVcaCfg8242, 420, 468},   {"rr8209_", ConvertVcaCfg8209, 80, 128},
    {"rr8224_", ConvertVcaCfg8224, 380, 700},   {"rr8232_", ConvertVcaCfg8232, 836, 836},
    {"rr8227_", ConvertVcaCfg8227, 812, 1196}, {"rr8233_", ConvertVcaCfg8233, 140, 260, 6}, {"rr8229_", ConvertVcaCfg8229, 660, 1108},  {"rr8243_", ConvertVcaCfg8243, 68, 68},     {"rr8244_", ConvertVcaCfg8244, 128, 128},
};

} // namespace

TEST(VcaRecords, RuleRecordsBothWaysAndRoundTrips)
{
    for (const RuleRecord& k : kRuleRecords) {
        auto cases = LoadVectors("vca.vec", k.prefix);
        ASSERT_EQ(6u, cases.size()) << k.prefix;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (IsGet(c)) {
                Bytes wire = c.Bytes("wire");
                Bytes api(k.api, 0xA5);
                ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 1));
                EXPECT_EQ(c.Bytes("api"), api);
                continue;
            }
            Bytes api = c.Bytes("api");
            Bytes wire(k.wire, 0xA5);
            ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
            EXPECT_EQ(c.Bytes("wire"), wire);
            // Back again: what the wire image carries decodes to the vectors' reading of it.
            Bytes back(k.api, 0x5A);
            ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {back.data(), back.size()}, 1));
            Bytes again(k.wire, 0);
            // The image is sent a second time and compared with the first, because the caller's
            // form may hold rounded floats while the wire holds whole thousandths.
            ASSERT_EQ(0, k.conv({again.data(), again.size()}, {back.data(), back.size()}, 0));
            // Text and copied blocks survive both trips byte for byte.
            for (size_t i = 0; i < k.wire; ++i) {
                if (wire[i] != again[i]) {
                    // Only a thousandths word may move by one (the sending rule truncates from 6.5536).
                    ASSERT_GT(i, 0u);
                    // Rounds down to the start of the 16-bit word and compares the two words as
                    // numbers. A step of one can change both bytes: 0x0100 against 0x00FF differs
                    // in each, yet the difference is 1.
                    size_t at = i & ~size_t(1);
                    int d = int(GetBe16(&wire[at])) - int(GetBe16(&again[at]));
                    ASSERT_TRUE(d == 1 || d == -1) << i;
                }
            }
        }
    }
}

TEST(VcaRecords, RuleRecordsRefuseWrongLengths)
{
    for (const RuleRecord& k : kRuleRecords) {
        SCOPED_TRACE(k.prefix);
        Bytes good = LoadVectors("vca.vec", std::string(k.prefix) + "get_0").at(0).Bytes("wire");
        // A reply of len bytes whose first word is set to head, and the error number it must
        // cause.
        struct Bad {
            size_t len;
            uint32_t head;
            uint32_t error;
        } bad[] = {
            {k.wire, uint32_t(k.wire - 1), 6}, {k.wire, uint32_t(k.wire + 1), 6}, {k.wire, 0, 6},
            {k.wire - 1, uint32_t(k.wire), 6}, {3, uint32_t(k.wire), 6},
        };
        for (const Bad& b : bad) {
            Bytes w(good.begin(), good.begin() + long(b.len));
            // A 3-byte reply cannot hold the size word, so it is not patched.
            if (b.len >= 4) {
                PutBe32(w.data(), b.head);
            }
            Bytes api(k.api, 0x77);
            SetLastErrorNumber(0);
            EXPECT_EQ(-1, k.conv({w.data(), w.size()}, {api.data(), api.size()}, 1)) << b.len << ' ' << b.head;
            EXPECT_EQ(b.error, GetLastErrorNumber());
        }
        Bytes api(k.api, 0);
        // The span keeps its full length and just the size word is four too small, so this refusal
        // comes from the word. Its number depends on the record, hence setError.
        PutHost<uint32_t>(api.data(), uint32_t(k.api - 4));
        Bytes w(k.wire);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, k.conv({w.data(), w.size()}, {api.data(), api.size()}, 0));
        EXPECT_EQ(k.setError, GetLastErrorNumber());
        // Here the reply is good and the caller's buffer is one byte short, which is 17 for each
        // of these records, 8233 included.
        Bytes shortApi(k.api - 1);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, k.conv({good.data(), good.size()}, {shortApi.data(), shortApi.size()}, 1));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}

TEST(VcaRecords, RuleRecordFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(9122);
    // The deadline is shared by the whole table, so on a slow machine the later records may get
    // fewer rounds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (const RuleRecord& k : kRuleRecords) {
        const Bytes seed = LoadVectors("vca.vec", std::string(k.prefix) + "get_1").at(0).Bytes("wire");
        Bytes api(k.api);
        for (int i = 0; i < 200 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int f = 1 + int(rng() % 6); f > 0; --f) {
                // About one change in three hits the first four bytes, the size word, so that the
                // head check is exercised often; the others fall anywhere in the reply.
                w[rng() % 3 == 0 ? rng() % 4 : rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 3 == 0) {
                w.resize(rng() % (w.size() + 1));
            }
            Bytes exact(w);
            int r = k.conv({exact.data(), exact.size()}, {api.data(), api.size()}, 1);
            ASSERT_TRUE(r == 0 || r == -1);
            if (r != 0) {
                ASSERT_EQ(exact.data() == nullptr ? 17u : 6u, GetLastErrorNumber());   // an empty reply may be null
            }
        }
    }
}

TEST(VcaRecords, SceneRuleSetsBothWays)
{
    auto cases = LoadVectors("vca.vec", "scene_");
    ASSERT_EQ(4u, cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (IsGet(c)) {
            Bytes wire = c.Bytes("wire");
            Bytes api(kVcaSceneRuleCfgApi, 0xA5);
            ASSERT_EQ(0, ConvertVcaSceneRuleCfg({wire.data(), wire.size()}, {api.data(), api.size()}, 1));
            EXPECT_EQ(c.Bytes("api"), api);
            // One byte less than the full wire record must already be refused, with 6 for a bad
            // reply.
            Bytes shortWire(wire.begin(), wire.end() - 1);
            SetLastErrorNumber(0);
            EXPECT_EQ(-1, ConvertVcaSceneRuleCfg({shortWire.data(), shortWire.size()}, {api.data(), api.size()}, 1));
            EXPECT_EQ(6u, GetLastErrorNumber());
        } else {
            Bytes api = c.Bytes("api");
            Bytes wire(kVcaSceneRuleCfgWire, 0xA5);
            ASSERT_EQ(0, ConvertVcaSceneRuleCfg({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
            EXPECT_EQ(c.Bytes("wire"), wire);
            // A rectangle the device cannot hold in the last scene rule fails the set.
            PutHost<float>(&api[12 + 223 * kVcaSceneRuleApi + 136 + 20 + 12], 65.536f);
            SetLastErrorNumber(0);
            EXPECT_EQ(-1, ConvertVcaSceneRuleCfg({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
            EXPECT_EQ(17u, GetLastErrorNumber());
        }
    }
}

TEST(VcaRecords, OlderRecordsWidenedAndNarrowed)
{
    // Both functions take the source first and the destination second: widen goes from the older
    // record to the newer, narrow back. The sizes match the caller's sizes in kRuleRecords, such
    // as 3596 and 5868 for 8225 and 8245 in row 405, so the two tables have to agree.
    struct Pair {
        int cmd;
        int (*widen)(ApiSpan, ApiSpan);
        int (*narrow)(ApiSpan, ApiSpan);
        size_t newSize, oldSize;
    } pairs[] = {
        {153, WidenVcaRuleCfg153, NarrowVcaRuleCfgTo153, 5004, 3148},
        {405, WidenVcaCfg405, NarrowVcaCfgTo405, 5868, 3596},
        {407, WidenVcaCfg407, NarrowVcaCfgTo407, 4228, 2476},
        {421, WidenVcaCfg421, NarrowVcaCfgTo421, 596, 428},
        {185, WidenVcaCfg185, NarrowVcaCfgTo185, 468, 128},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.cmd);
        auto widen = LoadVectors("vca.vec", "widen" + std::to_string(p.cmd) + "_");
        auto narrow = LoadVectors("vca.vec", "narrow" + std::to_string(p.cmd) + "_");
        ASSERT_EQ(2u, widen.size());
        ASSERT_EQ(2u, narrow.size());
        for (const auto& c : widen) {
            Bytes old = c.Bytes("old");
            // The fill shows that widening also writes the fields which the older record has no
            // value for.
            Bytes nw(p.newSize, 0xA5);
            ASSERT_EQ(0, p.widen({old.data(), old.size()}, {nw.data(), nw.size()}));
            EXPECT_EQ(c.Bytes("new"), nw) << c.name;
            // The size word of the newer record is always set.
            EXPECT_EQ(p.newSize, GetHost<uint32_t>(nw.data()));
        }
        for (const auto& c : narrow) {
            Bytes nw = c.Bytes("new");
            Bytes old(p.oldSize, 0xA5);
            ASSERT_EQ(0, p.narrow({nw.data(), nw.size()}, {old.data(), old.size()}));
            EXPECT_EQ(c.Bytes("old"), old) << c.name;
        }
        Bytes small(p.newSize - 1), old(p.oldSize);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, p.widen({old.data(), old.size()}, {small.data(), small.size()}));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}

// The PTZ group's small records and the size filter record: both ways against
// the vectors, into records that held other bytes (what a record leaves alone
// stays); only 8214 checks a head; a short side is refused.
TEST(VcaRecords, SmallRecordsBothWays)
{
    const struct {
        uint32_t cid;
        int (*conv)(WireSpan, ApiSpan, int);
        size_t wire, api;
    } recs[] = {{8212, ConvertVcaCfg8212, 96, 96},
                {8214, ConvertVcaCfg8214, 24, 24},
                {8216, ConvertVcaCfg8216, 20, 36},
                {8217, ConvertVcaCfg8217, 44, 44}};
    for (const auto& k : recs) {
        auto cases = LoadVectors("vca.vec", "sm" + std::to_string(k.cid) + "_");
        ASSERT_EQ(6u, cases.size()) << k.cid;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (IsGet(c)) {
                // The output starts from the case's own "before" bytes and not from one fill
                // value, so that the expected image can show which bytes the converter leaves
                // alone.
                Bytes wire = c.Bytes("wire"), api = c.Bytes("before");
                SetLastErrorNumber(0);
                if (c.Has("error")) {
                    EXPECT_EQ(-1, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 1));
                    EXPECT_EQ(6u, GetLastErrorNumber());
                    // A refused reply must leave the caller's record exactly as it was.
                    EXPECT_EQ(c.Bytes("before"), api);
                    continue;
                }
                ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 1));
                EXPECT_EQ(c.Bytes("api"), api);
                continue;
            }
            Bytes api = c.Bytes("api"), wire = c.Bytes("before");
            ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
            EXPECT_EQ(c.Bytes("wire"), wire);
            // Sending these records must not alter the caller's side, unlike the V41 rule set.
            EXPECT_EQ(c.Bytes("api"), api);
        }
        // Which side is short decides the number: a short reply gives 6, a short caller's record
        // gives 17.
        Bytes w(k.wire - 1), a(k.api);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, k.conv({w.data(), w.size()}, {a.data(), a.size()}, 1)) << k.cid;
        EXPECT_EQ(6u, GetLastErrorNumber());
        Bytes w2(k.wire), a2(k.api - 1);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, k.conv({w2.data(), w2.size()}, {a2.data(), a2.size()}, 0)) << k.cid;
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
    // 8212 takes any head; 8214 refuses one other than 24.
    Bytes w(96, 0), a(96);
    PutBe32(w.data(), 7);
    EXPECT_EQ(0, ConvertVcaCfg8212({w.data(), w.size()}, {a.data(), a.size()}, 1));
    // The caller's size word is the record's own size, 96, and not the 7 that came in the reply.
    EXPECT_EQ(96u, GetHost<uint32_t>(a.data()));
    // Zero and the two neighbours of 24 show that the comparison is for equality and not for a
    // minimum.
    for (uint32_t head : {0u, 23u, 25u}) {
        Bytes w24(24, 0), a24(24, 0x77);
        PutBe32(w24.data(), head);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertVcaCfg8214({w24.data(), w24.size()}, {a24.data(), a24.size()}, 1)) << head;
        EXPECT_EQ(6u, GetLastErrorNumber());
    }
}

// The records read without a head check: both ways against the vectors (any
// head is read, the output gets its own size), round trips, and a short side.
TEST(VcaRecords, UncheckedRecordsBothWaysAndRoundTrips)
{
    // The wire and caller sizes are exact. The loop derives the expected image lengths and the
    // one-byte-short refusals from them.
    const struct {
        uint32_t cid;
        int (*conv)(WireSpan, ApiSpan, int);
        size_t wire, api;
    } recs[] = {{8198, ConvertVcaCfg8198, 132, 156},  {8199, ConvertVcaCfg8199, 7172, 13892},
                {8200, ConvertVcaCfg8200, 148, 148},
                {8201, ConvertVcaCfg8201, 200, 360},  {8202, ConvertVcaCfg8202, 68, 108},
                {8204, ConvertVcaCfg8204, 5604, 10084}, {8205, ConvertVcaCfg8205, 1908, 3028}};
    for (const auto& k : recs) {
        auto cases = LoadVectors("vca.vec", "mk" + std::to_string(k.cid) + "_");
        ASSERT_EQ(4u, cases.size()) << k.cid;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (IsGet(c)) {
                Bytes wire = c.Bytes("wire"), api(k.api, 0xA5);
                ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 1));
                EXPECT_EQ(c.Bytes("api"), api);
                continue;
            }
            Bytes api = c.Bytes("api"), wire(k.wire, 0xA5);
            ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
            EXPECT_EQ(c.Bytes("wire"), wire);
            // Back and out again: only a thousandths word may move by one.
            Bytes back(k.api, 0x5A), again(k.wire, 0);
            ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {back.data(), back.size()}, 1));
            ASSERT_EQ(0, k.conv({again.data(), again.size()}, {back.data(), back.size()}, 0));
            for (size_t i = 0; i < k.wire; ++i) {
                if (wire[i] != again[i]) {
                    // A thousandths word starts at an even offset, so clearing the low bit of i
                    // finds it; the difference is then taken on the whole word and not on the
                    // byte.
                    const size_t at = i & ~size_t(1);
                    const int d = int(GetBe16(&wire[at])) - int(GetBe16(&again[at]));
                    ASSERT_TRUE(d == 1 || d == -1) << i;
                }
            }
        }
        Bytes w(k.wire - 1), a(k.api);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, k.conv({w.data(), w.size()}, {a.data(), a.size()}, 1)) << k.cid;
        EXPECT_EQ(6u, GetLastErrorNumber());
        Bytes w2(k.wire), a2(k.api - 1);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, k.conv({w2.data(), w2.size()}, {a2.data(), a2.size()}, 0)) << k.cid;
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}

// The small and unchecked records under mutated and cut replies: a result of 0
// or -1 with 6, nothing written past the caller's record (ASan).
TEST(VcaRecords, SmallAndUncheckedRecordFuzzStaysInsideTheSpans)
{
    // The seed is a full case name, and its wire image gives the reply length, so a row needs just
    // the caller's size.
    const struct {
        const char* seed;
        int (*conv)(WireSpan, ApiSpan, int);
        size_t api;
    } recs[] = {{"sm8212_get_1", ConvertVcaCfg8212, 96},      {"sm8214_get_1", ConvertVcaCfg8214, 24},
                {"sm8216_get_1", ConvertVcaCfg8216, 36},      {"sm8217_get_1", ConvertVcaCfg8217, 44},
                {"mk8198_get_1", ConvertVcaCfg8198, 156},     {"mk8199_get_1", ConvertVcaCfg8199, 13892},
                {"mk8200_get_1", ConvertVcaCfg8200, 148},     {"mk8201_get_1", ConvertVcaCfg8201, 360},
                {"mk8202_get_1", ConvertVcaCfg8202, 108},     {"mk8204_get_1", ConvertVcaCfg8204, 10084},
                {"mk8205_get_1", ConvertVcaCfg8205, 3028}};
    std::mt19937 rng(8212);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const auto& k : recs) {
        SCOPED_TRACE(k.seed);
        const Bytes seed = LoadVectors("vca.vec", k.seed).at(0).Bytes("wire");
        for (int i = 0; i < 100 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int f = 1 + int(rng() % 6); f > 0; --f) {
                w[rng() % 3 == 0 ? rng() % 4 : rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 3 == 0) {
                w.resize(rng() % (w.size() + 1));
            }
            // Both buffers are made anew in each round with their exact sizes, so a read past the
            // cut reply or a write past the caller's record leaves its allocation.
            Bytes exact(w), api(k.api);
            const int r = k.conv({exact.data(), exact.size()}, {api.data(), api.size()}, 1);
            ASSERT_TRUE(r == 0 || r == -1);
            if (r != 0) {
                // The expected number follows the pointer: a reply cut to nothing may have a null
                // pointer and then gives 17, any other refused reply gives 6.
                ASSERT_EQ(exact.data() == nullptr ? 17u : 6u, GetLastErrorNumber());
            }
        }
    }
}

#include "module/config/vca/PtzVcaRecords.h"

// The small records the exports read or write directly, each way it travels,
// against the description: the library version, the draw mode (read only),
// the track mode by mode (3 and 9 carry the head, the mode and the next byte
// only), and the channel ability with its short form whose size word is 4.
TEST(VcaRecords, AbilityVersionAndTrackRecordsBothWays)
{
    // std::function gives the plain converters and the lambdas one call form. The lambdas turn the
    // bare pointers into spans of the full record size, so the buffers built in the loop must be
    // that long.
    struct Row {
        const char* prefix;
        size_t wire, api;
        std::function<int(uint8_t*, uint8_t*, int)> conv;
    } rows[] = {
        {"ab_version_", 12, 12, ConvertVCAVersion},
        {"ab_draw_", 12, 12, ConvertVCADrawMode},
        {"ab_track_", kTrackModeWire, kTrackModeApi, ConvertTrackMode},
        {"ab_chan_", kVcaChanAbilitySize, kVcaChanAbilitySize,
         [](uint8_t* w, uint8_t* a, int d) {
             return ConvertVcaChanAbility({w, kVcaChanAbilitySize}, {a, kVcaChanAbilitySize}, d);
         }},
        {"ab_chanex_", kVcaChanAbilityExSize, kVcaChanAbilityExSize,
         [](uint8_t* w, uint8_t* a, int d) {
             return ConvertVcaChanAbilityEx({w, kVcaChanAbilityExSize}, {a, kVcaChanAbilityExSize}, d);
         }},
    };
    for (const Row& r : rows) {
        auto cases = LoadVectors("vca.vec", r.prefix);
        ASSERT_GE(cases.size(), 2u) << r.prefix;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const bool get = c.name.find("_get_") != std::string::npos;
            // The source side comes from the vector and the destination is filled with 0xA5, so
            // bytes left unwritten differ from the expected image.
            Bytes wire = get ? c.Bytes("wire") : Bytes(r.wire, 0xA5);
            Bytes api = get ? Bytes(r.api, 0xA5) : c.Bytes("api");
            ASSERT_EQ(0, r.conv(wire.data(), api.data(), get ? 1 : 0)) << GetLastErrorNumber();
            EXPECT_EQ(get ? c.Bytes("api") : c.Bytes("wire"), get ? api : wire);
        }
    }
    // The draw mode is never sent.
    uint8_t w[12] = {}, a[12] = {12};
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertVCADrawMode(w, a, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // A short reply of the channel ability is refused with 6.
    Bytes shortReply(kVcaChanAbilitySize - 1, 0), out(kVcaChanAbilitySize, 0);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertVcaChanAbility({shortReply.data(), shortReply.size()}, {out.data(), out.size()}, 1));
    EXPECT_EQ(6u, GetLastErrorNumber());
}
