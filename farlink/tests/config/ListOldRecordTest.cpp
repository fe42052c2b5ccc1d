// The newer list records against the compact records of older devices, against
// the vectors of their own description: both directions, the counts beyond what
// the target holds (17 on a reduce, 6 on an expand, nothing written), and the
// roads of 6181, 6177, 6183, 6185 and 6192 through their older commands.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/config/ConfigSelectors.h"
#include "module/config/device/ListCfg.h"
#include "module/config/engine/ConvSpan.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// Vector file shared by most tests here; tests that read another one declare a local name of their
// own.
const char kFile[] = "base_listold.vec";

// Takes the older record, the newer record and a direction, in that order whichever way the data
// goes. In this table 1 reduces newer to older and 0 expands older to newer; ConvertCfg3392Old
// counts the other way and is tested apart.
typedef int (*OldConv)(uint8_t*, uint8_t*, int);
struct Old {
    // Start of the vector names; the tests append "expand" or "reduce" to it to pick a direction.
    const char* prefix;
    OldConv fn;
    // Exact record sizes in bytes. The target buffers are allocated from them, so a wrong size
    // shows up as a length mismatch in FirstDiff.
    size_t olderSize, newerSize;
    // Commands of the newer record, then the older ones that must reach the device in their place.
    // A set of 0 means the record has no set command, and the road test then stops after the get.
    uint32_t get, set, olderGet, olderSet;
};
const Old kOld[] = {
    {"old6181_", ConvertCfg6181Old, 1020, 31920, 6181, 6182, 1024, 1025},
    {"old6183_", ConvertCfg6183Old, 2564, 164104, 6183, 0, 1050, 0},
    {"old6185_", ConvertCfg6185Old, 1284, 164104, 6185, 0, 1052, 0},
    {"old6177_", ConvertCfg6177Old, 3204, 530824, 6177, 6178, 1034, 1035},
    {"old6192_", ConvertCfg6192Old, 1224, 33996, 6192, 6193, 1056, 1057},
};

// Gives the offset of the first differing byte, or -1 when both are equal, so a failure on a
// record of several hundred thousand bytes names one position. Unequal lengths are reported before
// any byte is compared: 1020 against 1024 bytes gives 1020 even if byte 0 differs too.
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

TEST(ListRecordsOld, BothDirectionsAndCountsMatchTheVectors)
{
    for (const Old& o : kOld) {
        auto cases = CachedVectors(kFile, o.prefix);
        // A prefix that matches nothing would leave the loop below empty and the test green.
        ASSERT_GE(cases.size(), 2u) << o.prefix;
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The direction comes from the vector's name alone, so a new reducing case must carry
            // "_reduce" in it.
            const bool reduce = c.name.find("_reduce") != std::string::npos;
            Bytes src = c.Bytes(reduce ? "newer" : "older"), keep = src;
            // The 0xA5 fill exposes bytes the converter leaves unwritten, since they differ from
            // the expected record, and on a refusal it proves that the target was not touched.
            Bytes dst((reduce ? o.olderSize : o.newerSize), 0xA5);
            // Cleared for each case, so that the number compared below cannot be left over from an
            // earlier one.
            SetLastErrorNumber(0);
            int r = reduce ? o.fn(dst.data(), src.data(), 1) : o.fn(src.data(), dst.data(), 0);
            if (c.Has("error")) {
                EXPECT_EQ(-1, r);
                EXPECT_EQ(std::stoul(c.Text("error")), GetLastErrorNumber());
                EXPECT_EQ(Bytes(dst.size(), 0xA5), dst);   // nothing written
            } else {
                ASSERT_EQ(0, r);
                EXPECT_EQ(-1, FirstDiff(c.Bytes(reduce ? "older" : "newer"), dst));
            }
            // The source must come back unchanged in both directions, on success and on refusal
            // alike.
            EXPECT_EQ(keep, src);
        }
    }
    // The Part's example: list 1 of 5, 200, 7, -1 sets flags 5 and 7 only.
    auto c = CachedVectors(kFile, "old6181_reduce").at(0);
    // The target starts as zeros, and the flags of list 1 are 96 bytes from offset 44.
    Bytes n = c.Bytes("newer"), o(1020);
    ASSERT_EQ(0, ConvertCfg6181Old(o.data(), n.data(), 1));
    // Values 5 and 7 set bytes 49 and 51. The 200 lies past the 96 flags and must leave no mark
    // among them, and the closing -1 sets nothing.
    for (uint32_t i = 0; i < 96; ++i) {
        EXPECT_EQ(i == 5 || i == 7 ? 1 : 0, o[44 + i]) << i;
    }
}

TEST(ListRecordsOld, RoadsThroughTheOlderCommands)
{
    for (const Old& o : kOld) {
        SCOPED_TRACE(o.get);
        // For 6192 the plain prefix would also match the 17-group vectors, which are refused, so
        // the case with 3 groups is asked for by name.
        auto ex = CachedVectors(kFile, std::string(o.prefix) + (o.get == 6192 ? "expand_3" : "expand")).at(0);
        cfgtest::RecordingExports exports;
        // The reply is filed under the older command. Together with the single recorded call
        // checked below, this proves that the newer command never went out.
        exports.answers[o.olderGet] = ex.Bytes("older");
        Bytes out(o.newerSize, 0xA5);
        CONFIG_PARAM c = cfgtest::GetContext(o.get, 0x0300209C, 4, out.data(), uint32_t(out.size()));
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(o.olderGet, exports.calls[0].command);
        EXPECT_EQ(-1, FirstDiff(ex.Bytes("newer"), out));
        // A caller record shorter than the newer record: 17, nothing asked.
        exports.calls.clear();
        // One byte short, for example 31919 for 6181. The empty call list shows that the size is
        // checked before the device is asked.
        Bytes small(o.newerSize - 1);
        CONFIG_PARAM s = cfgtest::GetContext(o.get, 0x0300209C, 4, small.data(), uint32_t(small.size()));
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&s));
        EXPECT_EQ(17u, GetLastErrorNumber());
        EXPECT_TRUE(exports.calls.empty());
        // 6183 and 6185 end here, as they have no set command to follow.
        if (o.set == 0) {
            continue;
        }
        auto re = CachedVectors(kFile, std::string(o.prefix) + (o.get == 6192 ? "reduce_3" : "reduce")).at(0);
        // Calls add up over the life of the recorder, so it is emptied before the set to make the
        // count of one mean this call.
        exports.calls.clear();
        Bytes in = re.Bytes("newer"), keep = in;
        CONFIG_PARAM d = cfgtest::SetContext(o.set, 0x0300209C, 4, in.data(), uint32_t(in.size()));
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(o.olderSet, exports.calls[0].command);
        // The body that was sent must be the reduced record, byte for byte, and the caller's newer
        // record must stay as it was.
        EXPECT_EQ(-1, FirstDiff(re.Bytes("older"), exports.calls[0].body));
        EXPECT_EQ(keep, in);
    }
    // 6192 from a device whose group count exceeds 16: 6; a caller count above 16: 17, nothing sent.
    auto big = CachedVectors(kFile, "old6192_expand_17").at(0);
    cfgtest::RecordingExports exports;
    // The device does answer here; the refusal comes from expanding its 17 groups into a record
    // that holds 16.
    exports.answers[1056] = big.Bytes("older");
    Bytes out(33996, 0xA5);
    CONFIG_PARAM c = cfgtest::GetContext(6192, 0x0300209C, 4, out.data(), 33996);
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(6u, GetLastErrorNumber());
    EXPECT_EQ(Bytes(33996, 0xA5), out);
    // Drops what the get recorded; otherwise the check for an empty list below would see that call
    // instead of testing the set.
    exports.calls.clear();
    Bytes in = CachedVectors(kFile, "old6192_reduce_17").at(0).Bytes("newer");
    CONFIG_PARAM d = cfgtest::SetContext(6193, 0x0300209C, 4, in.data(), uint32_t(in.size()));
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&d));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_TRUE(exports.calls.empty());
}

TEST(ListRecordsOld, Road3392Through1038)
{
    auto ex = CachedVectors(kFile, "old3392_expand").at(0);
    auto re = CachedVectors(kFile, "old3392_reduce").at(0);
    // The converter, both ways (1 expands here, as the roads count it).
    Bytes older = ex.Bytes("older"), newer(5380, 0xA5);
    // The older record is still the first argument, but the flag is reversed against the kOld
    // converters: 1 expands and 0 reduces.
    ASSERT_EQ(0, ConvertCfg3392Old(older.data(), newer.data(), 1));
    EXPECT_EQ(-1, FirstDiff(ex.Bytes("newer"), newer));
    // The newer record is 4 bytes and 16 items of 336, 5380 in all. The older one fills 8 items,
    // so the 2688 bytes from offset 2692 must be written as zeros and not left at 0xA5.
    EXPECT_EQ(Bytes(8 * 336, 0), Bytes(newer.begin() + 4 + 8 * 336, newer.end()));   // items 9 to 16
    Bytes n = re.Bytes("newer"), o(5508, 0xA5);
    ASSERT_EQ(0, ConvertCfg3392Old(o.data(), n.data(), 0));
    EXPECT_EQ(-1, FirstDiff(re.Bytes("older"), o));
    auto bad = CachedVectors(kFile, "old3392_reduce_badsize").at(0);
    Bytes bn = bad.Bytes("newer"), bo(5508, 0xA5);
    SetLastErrorNumber(0);
    // The refusal has to come before the first write: all 5508 bytes still hold the fill
    // afterwards.
    EXPECT_EQ(-1, ConvertCfg3392Old(bo.data(), bn.data(), 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(Bytes(5508, 0xA5), bo);

    // Below 0x030125DE, or without bit 0x10 of supportE, the road through 1038/1039.
    const struct {
        uint32_t version;
        uint8_t supportE;
        // The rows sit on both sides of each condition: one version below the limit with the bit
        // set, the limit without the bit, and the limit with the bit. Either condition alone is
        // enough to take the road.
        bool road;
    } rows[] = {{0x030125DD, 0x10, true}, {0x030125DE, 0x00, true}, {0x030125DE, 0x10, false}};
    for (auto& r : rows) {
        // The sums differ from row to row (0x030125ED, 0x030125DE, 0x030125EE), so the trace still
        // tells which row failed.
        SCOPED_TRACE(r.version + r.supportE);
        cfgtest::RecordingExports exports;
        exports.answers[1038] = ex.Bytes("older");
        Bytes out(5380, 0xA5);
        CONFIG_PARAM c = cfgtest::GetContext(3392, r.version, 0, out.data(), 5380);
        // The support bits belong to the context and must be in place before the selectors run.
        // The set context further down is a new one and needs them again.
        SetConfigSupport(&c, SUPPORT_E, r.supportE);
        int res = cfgtest::RunSelectors(&c);
        // With the limit reached and the bit present the selectors report SEL_FILLED and send
        // nothing themselves, so there is no reply to compare.
        if (!r.road) {
            EXPECT_EQ(SEL_FILLED, res);
            EXPECT_TRUE(exports.calls.empty());
            continue;
        }
        ASSERT_EQ(SEL_SERVED, res);
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(1038u, exports.calls[0].command);
        EXPECT_EQ(-1, FirstDiff(ex.Bytes("newer"), out));
        exports.calls.clear();
        Bytes in = re.Bytes("newer");
        CONFIG_PARAM d = cfgtest::SetContext(3393, r.version, 0, in.data(), 5380);
        SetConfigSupport(&d, SUPPORT_E, r.supportE);
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(1039u, exports.calls[0].command);
        EXPECT_EQ(-1, FirstDiff(re.Bytes("older"), exports.calls[0].body));
    }
}

TEST(ListRecordsNew, EntryListsBoundedByTheRecordAndTheReply)
{
    auto cases = CachedVectors(kFile, "new4264_");
    // The exact count catches vectors that were lost or added without this test being looked at.
    ASSERT_EQ(11u, cases.size());
    for (auto& c : cases) {
        // Both commands read the same reply layout, so one set of vectors must give the same
        // records and the same errors through either converter.
        for (auto conv : {ConvertCfg4264, ConvertCfg4265}) {
            SCOPED_TRACE(c.name);
            Bytes wire = c.Bytes("wire"), api(164104, 0xA5);
            SetLastErrorNumber(0);
            // Direction 1 goes from the wire to the caller's record. Both spans carry their true
            // lengths, which is what the converter has to keep within.
            int r = conv(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 1,
                         uint8_t(std::stoul(c.Text("cv"))));
            if (c.Has("error")) {
                EXPECT_EQ(-1, r);
                EXPECT_EQ(std::stoul(c.Text("error")), GetLastErrorNumber());
                EXPECT_EQ(Bytes(164104, 0xA5), api);
            } else {
                ASSERT_EQ(0, r);
                EXPECT_EQ(-1, FirstDiff(c.Bytes("api"), api));
            }
        }
    }
    // The set directions: 4264 fails without an error, 4265 with 17.
    Bytes wire(264), api(164104);
    // The next check expects 0, so an error left by the loop above would make it fail.
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertCfg4264(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 0, 0));
    EXPECT_EQ(0u, GetLastErrorNumber());
    EXPECT_EQ(-1, ConvertCfg4265(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 0, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // A caller record shorter than the record: 17 before anything is read.
    Bytes small(164103, 0xA5), w = CachedVectors(kFile, "new4264_plain").at(0).Bytes("wire");
    // The caller's span is 164103 bytes, one less than the record, and must keep its fill
    // throughout.
    EXPECT_EQ(-1, ConvertCfg4264(WireSpan{w.data(), w.size()}, ApiSpan{small.data(), small.size()}, 1, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(Bytes(164103, 0xA5), small);
}

TEST(ListRecordsNew, GroupListsBoundedByTheRecordAndTheReply)
{
    auto cases = CachedVectors(kFile, "new4269_");
    ASSERT_EQ(11u, cases.size());
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused reply must leave this fill intact, so a converter has to finish its checks of
        // the counts before it writes the first group.
        Bytes wire = c.Bytes("wire"), api(33996, 0xA5);
        SetLastErrorNumber(0);
        int r = ConvertCfg4269(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 1,
                               uint8_t(std::stoul(c.Text("cv"))));
        if (c.Has("error")) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(std::stoul(c.Text("error")), GetLastErrorNumber());
            EXPECT_EQ(Bytes(33996, 0xA5), api);
        } else {
            ASSERT_EQ(0, r);
            EXPECT_EQ(-1, FirstDiff(c.Bytes("api"), api));
        }
    }
    // Two groups of 3 and 0 entries: a total of 232.
    EXPECT_EQ(232u, CachedVectors(kFile, "new4269_two").at(0).Bytes("wire").size());
    // The set direction, which no command uses, is refused.
    Bytes wire(140), api(33996);
    SetLastErrorNumber(0);
    // Unlike 4264, which fails its set direction silently, this one reports 17.
    EXPECT_EQ(-1, ConvertCfg4269(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 0, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

TEST(ListRecordsNew, ChannelGroupListsBothWays)
{
    auto cases = CachedVectors(kFile, "new4267_");
    ASSERT_EQ(9u, cases.size());
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), api(530824, 0xA5);
        SetLastErrorNumber(0);
        int r = ConvertCfg4267(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 1,
                               uint8_t(std::stoul(c.Text("cv"))));
        if (c.Has("error")) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(std::stoul(c.Text("error")), GetLastErrorNumber());
            EXPECT_EQ(Bytes(530824, 0xA5), api);
        } else {
            ASSERT_EQ(0, r);
            EXPECT_EQ(-1, FirstDiff(c.Bytes("api"), api));
        }
    }
    for (auto& c : CachedVectors(kFile, "set4267_")) {
        SCOPED_TRACE(c.name);
        // The wire length comes from the vector, so a case can offer a buffer of whatever size it
        // needs. It starts as zeros, and on success the whole buffer is compared, including bytes
        // the converter does not write.
        Bytes api = c.Bytes("api"), keep = api, wire(std::stoul(c.Text("wirelen")), 0);
        SetLastErrorNumber(0);
        int r = ConvertCfg4267(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 0, 0);
        // In the set cases the "error" entry only marks that a refusal is expected; the number
        // itself is fixed at 17 below.
        if (c.Has("error")) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(17u, GetLastErrorNumber());
        } else {
            ASSERT_EQ(0, r);
            EXPECT_EQ(c.Bytes("wire"), wire);
        }
        EXPECT_EQ(keep, api);
    }
}

TEST(ListRecordsOld, BitRowsAndQueryResultsMatchTheVectors)
{
    const char file[] = "base_listquery.vec";
    auto cases = CachedVectors(file, "old6190_");
    ASSERT_EQ(7u, cases.size());
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool reduce = c.name.find("_reduce") != std::string::npos;
        Bytes src = c.Bytes(reduce ? "newer" : "older"), keep = src;
        Bytes dst(reduce ? 1840 : 100148, 0xA5);
        // Same convention as the kOld converters: older record first, 1 to reduce and 0 to expand.
        // No case in this group expects a failure.
        ASSERT_EQ(0, reduce ? ConvertCfg6190Old(dst.data(), src.data(), 1) : ConvertCfg6190Old(src.data(), dst.data(), 0));
        EXPECT_EQ(-1, FirstDiff(c.Bytes(reduce ? "older" : "newer"), dst));
        EXPECT_EQ(keep, src);
    }
    // A first row with bits for 1 and 3 and a second with bit 2.
    Bytes n(100148);
    Bytes o = CachedVectors(file, "old6190_expand_rows").at(0).Bytes("older");
    ASSERT_EQ(0, ConvertCfg6190Old(o.data(), n.data(), 0));
    // Bit numbers turn into list values in ascending order, with -1 after the last one. The first
    // list starts at offset 36 and the rows are 2084 bytes apart, so the second is read at 2120.
    const int32_t first[] = {1, 3, -1, -1}, second[] = {2, -1};
    EXPECT_EQ(0, std::memcmp(first, n.data() + 36, sizeof first));
    EXPECT_EQ(0, std::memcmp(second, n.data() + 36 + 2084, sizeof second));

    for (auto& c : CachedVectors(file, "query6189_")) {
        SCOPED_TRACE(c.name);
        Bytes r = c.Bytes("result"), out(490264, 0xA5);
        // Here the target is the first argument and the device's result the second, and flag 0
        // does the conversion.
        ASSERT_EQ(0, ConvertCfg6189Old(out.data(), r.data(), 0));
        EXPECT_EQ(-1, FirstDiff(c.Bytes("newer"), out));
        Bytes untouched(490264, 0xA5);
        // Flag 1 reports success yet writes nothing, so a caller cannot take the 0 as a sign that
        // the target was filled.
        EXPECT_EQ(0, ConvertCfg6189Old(untouched.data(), r.data(), 1));   // no set side
        EXPECT_EQ(Bytes(490264, 0xA5), untouched);
    }
    for (auto& c : CachedVectors(file, "query1018_")) {
        SCOPED_TRACE(c.name);
        Bytes s = c.Bytes("source"), out(1604, 0xA5);
        // This converter has no direction flag: it goes one way, from the second argument into the
        // first.
        ASSERT_EQ(0, ConvertCfg1018Old(out.data(), s.data()));
        EXPECT_EQ(-1, FirstDiff(c.Bytes("newer"), out));
    }
    // Null records: 17.
    Bytes any(100148);
    // 6190 gets a null source in both directions; 6189 and 1018 get a null target and then a null
    // source. The spare buffer is smaller than the 490264 bytes 6189 fills, so the null check must
    // come before the first write.
    for (int r : {ConvertCfg6190Old(nullptr, any.data(), 0), ConvertCfg6190Old(any.data(), nullptr, 1),
                  ConvertCfg6189Old(nullptr, any.data(), 0), ConvertCfg6189Old(any.data(), nullptr, 0),
                  ConvertCfg1018Old(nullptr, any.data()), ConvertCfg1018Old(any.data(), nullptr)}) {
        EXPECT_EQ(-1, r);
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}

TEST(ListRecordsNew, MutationFuzzStaysInsideTheSpans)
{
    // A fixed seed gives the same mutations on every run, so a failing input can be reproduced.
    // Adding or reordering calls to rng changes all the inputs that follow.
    std::mt19937 rng(4264);
    // One time limit shared by all four records: on a slow machine the later ones may get fewer
    // than 150 rounds, and running out of time is not a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    typedef int (*Conv)(WireSpan, ApiSpan, int, uint8_t);
    const struct {
        const char* seed;
        Conv fn;
        size_t apiSize;
        uint32_t countAt;   // a count the mutation sets to values near its bounds
    } recs[] = {{"new4264_plain", ConvertCfg4264, 164104, 4}, {"new4264_plain", ConvertCfg4265, 164104, 4},
                {"new4269_two", ConvertCfg4269, 33996, 8}, {"new4267_plain", ConvertCfg4267, 530824, 16}};
    for (auto& r : recs) {
        SCOPED_TRACE(r.seed);
        const Bytes seed = CachedVectors(kFile, r.seed).at(0).Bytes("wire");
        Bytes api(r.apiSize);
        for (int i = 0; i < 150 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            // Overwrites one to six bytes at random places; the same place may be hit twice.
            for (int e = 1 + int(rng() % 6); e > 0; --e) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 2 == 0) {
                // Values on both sides of a limit, such as 16 and 17, and the largest 32-bit
                // number, which overflows 32 bits when multiplied by any entry size above one.
                const uint32_t near[] = {0, 1, 16, 17, 512, 513, 4102, 4103, 4128, 4129, 0xFFFFFFFF};
                PutBe32(w.data() + r.countAt, near[rng() % (sizeof near / sizeof near[0])]);
            }
            // Must come last, since the steps above index into the full seed. A 232-byte seed ends
            // up with 0 to 239 bytes: an empty reply, a cut one, or one with zeros appended.
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 8));
            }
            int res = r.fn(WireSpan{w.data(), w.size()}, ApiSpan{api.data(), api.size()}, 1, uint8_t(rng() % 2));
            // Random bytes may or may not form a valid reply, so either result is accepted, but no
            // other value.
            EXPECT_TRUE(res == 0 || res == -1);
        }
    }
    // Expanding devices' compact records: counts beyond the target are refused.
    for (int i = 0; i < 50; ++i) {
        Bytes o(1224), n(33996);
        for (auto& b : o) {
            b = uint8_t(rng());
        }
        // Replaces the random count with 0 to 39. Left random, it would nearly always exceed 16
        // and the accepting side would hardly be tried.
        PutHost<uint32_t>(o.data() + 4, rng() % 40);
        int res = ConvertCfg6192Old(o.data(), n.data(), 0);
        // The count alone decides: up to 16 the record must expand whatever its other bytes hold.
        EXPECT_EQ(GetHost<uint32_t>(o.data() + 4) > 16 ? -1 : 0, res);
    }
}

TEST(ListRecordsNew, FiveListsOfTheNewer6181BothWays)
{
    const char file[] = "base_listnew.vec";
    auto cases = CachedVectors(file, "new4263_");
    ASSERT_EQ(13u, cases.size());
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), api(31920, 0xA5);
        SetLastErrorNumber(0);
        // The expected result also depends on the last argument, which each vector supplies as
        // "cv".
        int r = ConvertCfg4263(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 1,
                               uint8_t(std::stoul(c.Text("cv"))));
        if (c.Has("error")) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(std::stoul(c.Text("error")), GetLastErrorNumber());
            EXPECT_EQ(Bytes(31920, 0xA5), api);
        } else {
            ASSERT_EQ(0, r);
            EXPECT_EQ(-1, FirstDiff(c.Bytes("api"), api));
        }
    }
    for (auto& c : CachedVectors(file, "set4263_")) {
        SCOPED_TRACE(c.name);
        // The buffer is as long as the vector says, and here the set direction takes "cv" from the
        // vector too, where the set cases of 4267 pass a fixed 0.
        Bytes api = c.Bytes("api"), keep = api, wire(std::stoul(c.Text("wirelen")), 0);
        SetLastErrorNumber(0);
        int r = ConvertCfg4263(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 0,
                               uint8_t(std::stoul(c.Text("cv"))));
        if (c.Has("error")) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(17u, GetLastErrorNumber());
        } else {
            ASSERT_EQ(0, r);
            EXPECT_EQ(c.Bytes("wire"), wire);
        }
        EXPECT_EQ(keep, api);
    }
}

TEST(ListRecordsNew, ChannelPresetListBoundedByTheReplyAndTheCallersRecord)
{
    const char file[] = "base_listnew.vec";
    // Adds a user whose zeroed login data differs in one summary byte. 0x10 and 0xEF are
    // complements, so the second user has every bit of that byte except the deciding one, and a
    // test of any other bit would pick the wrong road.
    auto addUser = [](bool perItem) {
        USER_LOGIN_DATA d;
        std::memset(&d, 0, sizeof d);
        reinterpret_cast<uint8_t*>(&d.struSummary)[72] = perItem ? 0x10 : 0xEF;
        int32_t id = -1;
        EXPECT_EQ(0, GetUserCtrl()->AddUser(&d, &id, 0));
        return id;
    };
    const int32_t perItem = addUser(true), whole = addUser(false);
    cfgtest::RecordingExports exports;
    auto cases = CachedVectors(file, "list16401_");
    ASSERT_EQ(11u, cases.size());
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A vector with an "answer" is run as the user whose list comes from the whole record
        // through 3383; the others convert the wire bytes they were given.
        const bool byWhole = c.Has("answer");
        if (byWhole) {
            exports.answers[3383] = c.Bytes("answer");
        }
        exports.calls.clear();
        // The capacity of the caller's record varies by vector, because the list is bounded by it
        // as well as by the reply.
        Bytes wire = c.Bytes("wire"), api(std::stoul(c.Text("apicap")), 0xA5);
        SetLastErrorNumber(0);
        int r = ConvertCfg16401(byWhole ? whole : perItem, 2, WireSpan{wire.data(), wire.size()},
                                ApiSpan{api.data(), api.size()});
        if (c.Has("error")) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(std::stoul(c.Text("error")), GetLastErrorNumber());
            EXPECT_EQ(Bytes(api.size(), 0xA5), api);
            // These refusals must happen before the device is asked, for either user.
            EXPECT_TRUE(exports.calls.empty());
        } else {
            ASSERT_EQ(0, r);
            EXPECT_EQ(-1, FirstDiff(c.Bytes("api"), api));
            if (byWhole) {
                ASSERT_EQ(1u, exports.calls.size());
                EXPECT_EQ(3383u, exports.calls[0].command);
                // The channel given to the converter has to arrive unchanged in the call for the
                // whole record.
                EXPECT_EQ(2, exports.calls[0].channel);
            }
        }
    }
    // The whole record's call failing: its error, nothing written.
    exports.failures[3383] = 47;
    Bytes wire(4), api(26624, 0xA5);
    EXPECT_EQ(-1, ConvertCfg16401(whole, 2, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}));
    EXPECT_EQ(47u, GetLastErrorNumber());
    EXPECT_EQ(Bytes(26624, 0xA5), api);
    // A user that is not in the table: refused before its summary is read.
    for (int32_t bad : {-1, 100000}) {
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertCfg16401(bad, 2, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}));
        EXPECT_NE(0u, GetLastErrorNumber());
    }
    // The user table outlives this test, so both entries are removed for the tests that follow.
    GetUserCtrl()->DelUser(perItem);
    GetUserCtrl()->DelUser(whole);
}
