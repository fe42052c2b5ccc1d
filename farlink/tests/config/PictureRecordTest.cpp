// The channel picture family against the independent vectors: each record in
// both directions byte for byte, round trips with their exclusion lists, the
// adapters of the older forms, bad replies and short caller records, and a
// bounded mutation fuzz of every wire-to-API converter.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "export/include/FlkPictureCfg.h"
#include "module/config/device/DeviceCfg.h"
#include "module/config/picture/PictureCfg.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// The span takes the vector's own pointer, so the vector must outlive it and must not be resized
// while the span is in use.
WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

typedef int (*Conv)(WireSpan, ApiSpan, int);
// Binds the fourth argument so that the converter fits Conv. The tests that call ConvertCfg4175
// directly pass 0 instead.
int Pic(WireSpan w, ApiSpan a, int d) { return ConvertCfg4175(w, a, d, 0x0300209C); }
// The 0 asks for the whole record; a set with a nonzero fourth argument writes only the record
// version byte.
int Ext(WireSpan w, ApiSpan a, int d) { return ConvertCfg6179(w, a, d, 0); }

struct RecordKind {
    const char* file;
    const char* prefix;
    Conv conv;
    size_t apiSize;
};
// Each row ties a vector file to its converter and caller record size, so one loop can drive all
// four families. The prefix picks the cases by name.
const RecordKind kKinds[] = {
    {"picture.vec", "pic_", Pic, sizeof(FLK_PICCFG)},
    {"compression.vec", "comp_", ConvertCompressionCfg, sizeof(FLK_COMPRESSIONCFG)},
    {"extended.vec", "ext_", Ext, sizeof(FLK_PICCFG_EX)},
    {"compression36.vec", "c36_", ConvertCfg4123, sizeof(FLK_COMPRESSIONCFG_36)},
};

// The direction is read from the case name alone: a name without "_get_" is run as a set.
bool IsGetCase(const cfgtest::VectorCase& c) { return c.name.find("_get_") != std::string::npos; }

// First differing offset, or -1.
long FirstDiff(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size()) {
        // Unequal sizes count as a difference even when the common part agrees. Sizes 116 and 36
        // give 36, and an empty vector gives 0, so the result can never be mistaken for -1.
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

TEST(PictureRecords, BothDirectionsMatchTheVectors)
{
    for (const RecordKind& k : kKinds) {
        auto cases = LoadVectors(k.file, k.prefix);
        // Without a lower limit, an emptied vector file would let the loop below pass without
        // converting anything.
        ASSERT_GE(cases.size(), 8u) << k.file;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (IsGetCase(c)) {
                Bytes wire = c.Bytes("wire");
                Bytes api(k.apiSize, 0xA5);   // stale bytes must not survive
                ASSERT_EQ(0, k.conv(W(wire), A(api), 1));
                EXPECT_EQ(-1, FirstDiff(api, c.Bytes("api")));
            } else {
                Bytes api = c.Bytes("api");
                Bytes want = c.Bytes("wire");
                // The length comes from the expected bytes because the extended record's wire form
                // grows with its lists. The filler exposes output bytes that the set fails to
                // write.
                Bytes wire(want.size(), 0xA5);
                ASSERT_EQ(0, k.conv(W(wire), A(api), 0));
                EXPECT_EQ(-1, FirstDiff(wire, want));
                // A set may change the caller's record too, so cases that carry this field compare
                // the input after the call.
                if (c.Has("api_after")) {
                    EXPECT_EQ(-1, FirstDiff(api, c.Bytes("api_after")));   // bounds written back
                }
            }
        }
    }
}

TEST(PictureRecords, BoundsAreSentAndWrittenBack)
{
    // A missing case makes at() throw, which fails the test before anything is read.
    auto c = LoadVectors("picture.vec", "pic_set_bounds").at(0);
    Bytes api = c.Bytes("api");
    Bytes wire(1968);
    ASSERT_EQ(0, ConvertCfg4175(W(wire), A(api), 0, 0));
    const FLK_PICCFG* p = reinterpret_cast<const FLK_PICCFG*>(api.data());
    // The picture is 704 by 576. A width of 10 at x 700 would end at 710, so it is cut to 704 -
    // 700 = 4; in the same way 576 - 570 leaves a height of 6.
    EXPECT_EQ(4, p->wRect7308[2]);                                   // x 700 + 10 -> 4
    EXPECT_EQ(704, p->wRects7644[0][0]);                             // x 800 -> 704
    EXPECT_EQ(0, p->wRects7644[0][2]);                               // ... and width 0
    EXPECT_EQ(6, p->wRects7644[0][3]);                               // y 570 + 10 -> 6
    EXPECT_EQ(704, p->wRects7644[1][2]);
    EXPECT_EQ(576, p->wRects7644[1][3]);
    // The wire has to hold the cut width, not the caller's 10. The rectangle is four big-endian
    // 16-bit values from 1644, so the width 4 is the byte pair 0x00, 0x04 at offset 4.
    EXPECT_EQ(0x00, wire[1644 + 4]);
    EXPECT_EQ(0x04, wire[1644 + 5]);
}

namespace {

using Ranges = std::vector<std::pair<size_t, size_t>>;

// Ranges are half open: {4, 5} covers byte 4 only, and {28, 32} covers bytes 28 to 31.
bool Excluded(const Ranges& r, size_t off)
{
    for (auto& x : r) {
        if (off >= x.first && off < x.second) {
            return true;
        }
    }
    return false;
}

// Reports the first unexplained difference and stops, so a shifted record gives one message
// instead of hundreds. The size assertion leaves only this helper; the calling test goes on with
// its next case.
void ExpectEqualOutside(const Bytes& a, const Bytes& b, const Ranges& excluded)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (!Excluded(excluded, i) && a[i] != b[i]) {
            ADD_FAILURE() << "byte " << i << ": " << int(a[i]) << " != " << int(b[i]);
            return;
        }
    }
}

// Wire bytes a round trip does not bring back, by rule.
const Ranges kPicWireExcluded = {
    // not carried: reserved runs and the high bytes of the two byte values
    {112, 115}, {132, 136}, {360, 363}, {380, 384}, {1379, 1380}, {1396, 1400}, {1632, 1640}, {1668, 1672},
    {1946, 1948}, {1951, 1968},
    // held to the picture bounds on the way back
    {108, 112}, {1644, 1652}, {1900, 1932}, {1936, 1940},
};
// The record is a 4-byte head and four blocks of 28 bytes, starting at 4, 32, 60 and 88. In each
// block the first byte is the mode and the last four are reserved. A mode need not survive the
// trip: a wire 0 at 32 becomes 1 for the caller and returns as 3.
const Ranges kCompWireExcluded = {
    {28, 32}, {56, 60}, {84, 88}, {112, 116},   // reserved
    {4, 5}, {32, 33}, {60, 61}, {88, 89},       // mode bytes are re-mapped
};
// API bytes no wire field carries: a caller's stray values there are not sent.
const Ranges kPicApiExcluded = {{113, 116}, {441, 444}, {6915, 6916}, {7690, 7692}, {7695, 7752}};
// These are the same bytes as in the wire list, because the blocks sit at the same offsets in both
// forms.
const Ranges kCompApiExcluded = {{4, 5}, {32, 33}, {60, 61}, {88, 89},
                                 {28, 32}, {56, 60}, {84, 88}, {112, 116}};
// Capacities travel from the device to the caller only.
const Ranges kExtApiExcluded = {{164 + 8, 164 + 12}, {16976 + 8, 16976 + 12}, {33788 + 7484, 33788 + 7488},
                                {33788 + 24224, 33788 + 24228}, {60192 + 16, 60192 + 20},
                                // area rectangles pass through 16-bit thousandths
                                {33788 + 6168, 33788 + 6168 + 24 * 52},
                                // not carried by the wire form
                                {40, 104}, {162, 164}, {164 + 16748, 164 + 16812},
                                {16976 + 16748, 16976 + 16812}, {33788 + 6145, 33788 + 6148},
                                {33788 + 6149, 33788 + 6152}, {33788 + 6155, 33788 + 6156},
                                {33788 + 6158, 33788 + 6160}, {33788 + 6163, 33788 + 6164},
                                {33788 + 6166, 33788 + 6168}, {33788 + 7416, 33788 + 7476}, {33788 + 7479, 33788 + 7480},
                                {33788 + 26276, 33788 + 26404}, {60192 + 16756, 60192 + 16820},
                                {77015, 77140}};

} // namespace

// Get vectors go from wire to API and back, set vectors from API to wire and back. Each
// destination starts zeroed, so a field dropped in either direction shows up as a difference
// unless its range is listed as excluded.
TEST(PictureRecords, RoundTripsKeepTheCarriedFields)
{
    for (const auto& c : LoadVectors("picture.vec", "pic_get_")) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), api(sizeof(FLK_PICCFG)), back(1968);
        ASSERT_EQ(0, ConvertCfg4175(W(wire), A(api), 1, 0));
        ASSERT_EQ(0, ConvertCfg4175(W(back), A(api), 0, 0));
        ExpectEqualOutside(wire, back, kPicWireExcluded);
    }
    for (const auto& c : LoadVectors("picture.vec", "pic_set_")) {
        SCOPED_TRACE(c.name);
        // Starting from api_after means that the picture bounds have already been applied. A width
        // of 4 at x 700 ends exactly at 704, so the set has nothing left to cut and the values can
        // return unchanged.
        Bytes api = c.Bytes("api_after"), wire(1968), back(sizeof(FLK_PICCFG));
        ASSERT_EQ(0, ConvertCfg4175(W(wire), A(api), 0, 0));
        ASSERT_EQ(0, ConvertCfg4175(W(wire), A(back), 1, 0));
        ExpectEqualOutside(api, back, kPicApiExcluded);
    }
    for (const auto& c : LoadVectors("compression.vec", "comp_get_")) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), api(116), back(116);
        ASSERT_EQ(0, ConvertCompressionCfg(W(wire), A(api), 1));
        ASSERT_EQ(0, ConvertCompressionCfg(W(back), A(api), 0));
        ExpectEqualOutside(wire, back, kCompWireExcluded);
    }
    for (const auto& c : LoadVectors("compression.vec", "comp_set_")) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api"), wire(116), back(116);
        ASSERT_EQ(0, ConvertCompressionCfg(W(wire), A(api), 0));
        ASSERT_EQ(0, ConvertCompressionCfg(W(wire), A(back), 1));
        ExpectEqualOutside(api, back, kCompApiExcluded);
    }
    for (const auto& c : LoadVectors("compression36.vec", "c36_get_")) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), api(36), back(36);
        ASSERT_EQ(0, ConvertCfg4123(W(wire), A(api), 1));
        ASSERT_EQ(0, ConvertCfg4123(W(back), A(api), 0));
        ExpectEqualOutside(wire, back, {{4, 5}, {20, 21}});   // the 1/3 flags
    }
    for (const auto& c : LoadVectors("compression36.vec", "c36_set_")) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api"), wire(36), back(36);
        ASSERT_EQ(0, ConvertCfg4123(W(wire), A(api), 0));
        ASSERT_EQ(0, ConvertCfg4123(W(wire), A(back), 1));
        ExpectEqualOutside(api, back, {{4, 5}, {20, 21}});
    }
    for (const auto& c : LoadVectors("extended.vec", "ext_set_")) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api");
        // The wire length depends on the counts in the caller's record, so it has to be worked out
        // before the buffer can be made.
        Bytes wire(Cfg6179SetWireLength(api.data())), back(sizeof(FLK_PICCFG_EX));
        ASSERT_EQ(0, ConvertCfg6179(W(wire), A(api), 0, 0));
        ASSERT_EQ(0, ConvertCfg6179(W(wire), A(back), 1, 0));
        ExpectEqualOutside(api, back, kExtApiExcluded);
    }
}

TEST(PictureRecords, ModeBytesOfTheCompressionBlocks)
{
    // Each row gives the offset of a block's mode byte, the value received, the value the caller
    // sees and the value sent back. At 60 the top bit is kept apart from the mapping: 0x01 becomes
    // 0x00 and 0x81 becomes 0x80. The same value can differ by block: 126 passes unchanged at 60,
    // but at 88 it reads as 1 and returns as 3.
    struct {
        uint32_t block;
        uint8_t wire, api, back;
    } rows[] = {
        {4, 3, 1, 3}, {4, 1, 0, 1}, {4, 254, 254, 254}, {32, 0, 1, 3},
        {60, 0x81, 0x80, 0x81}, {60, 126, 126, 126}, {60, 0xFE, 0xFE, 0xFE}, {60, 0x01, 0x00, 0x01}, {88, 126, 1, 3},
    };
    for (auto& r : rows) {
        // Offset and value are packed into one number for the failure message: offset 60 with
        // value 126 shows as 60126.
        SCOPED_TRACE(int(r.block) * 1000 + r.wire);
        Bytes wire(116, 0), api(116), back(116);
        // This is the low byte of the big-endian size word. The record must announce its 116
        // bytes, or the get is refused before it reaches a mode byte.
        wire[3] = 116;
        wire[r.block] = r.wire;
        ASSERT_EQ(0, ConvertCompressionCfg(W(wire), A(api), 1));
        EXPECT_EQ(r.api, api[r.block]);
        // The set reads the record that the get has just filled, so the two calls cannot be
        // swapped.
        ASSERT_EQ(0, ConvertCompressionCfg(W(back), A(api), 0));
        EXPECT_EQ(r.back, back[r.block]);
    }
}

TEST(PictureRecords, ExtendedTotalAbove65535UsesTheHighByte)
{
    auto c = LoadVectors("extended.vec", "ext_set_4").at(0);
    Bytes api = c.Bytes("api");
    ASSERT_EQ(67432u, Cfg6179SetWireLength(api.data()));
    Bytes wire(67432);
    ASSERT_EQ(0, ConvertCfg6179(W(wire), A(api), 0, 0));
    // The total is split by 65535, not by 65536: 67432 = 1 * 65535 + 1897. The remainder goes into
    // the first two bytes and the quotient into byte 3; byte 2 is left for the record version.
    EXPECT_EQ(1897, wire[0] << 8 | wire[1]);
    EXPECT_EQ(1, wire[3]);
    Bytes back(sizeof(FLK_PICCFG_EX));
    // The reader checks the announced length against the received one, so its success shows that
    // it joins the two parts by the same rule.
    EXPECT_EQ(0, ConvertCfg6179(W(wire), A(back), 1, 0));
}

TEST(PictureRecords, ExtendedEmptyListsAndRecordVersion)
{
    auto c = LoadVectors("extended.vec", "ext_get_0").at(0);
    Bytes wire = c.Bytes("wire");
    // With all lists empty, the wire form is at its shortest, 3432 bytes.
    ASSERT_EQ(3432u, wire.size());
    Bytes api(sizeof(FLK_PICCFG_EX));
    ASSERT_EQ(0, ConvertCfg6179(W(wire), A(api), 1, 0));
    const FLK_PICCFG_EX* e = reinterpret_cast<const FLK_PICCFG_EX*>(api.data());
    // Unused list entries read as -1, not 0. The first entry of one list and the last of the 512
    // in another show that the fill runs from end to end.
    EXPECT_EQ(-1, e->struList1.lList[0]);
    EXPECT_EQ(-1, e->struGrid.lList4[511]);
    // A set with a record version writes only that byte.
    Bytes out(3432, 0x11);
    ASSERT_EQ(0, ConvertCfg6179(W(out), A(api), 0, 2));
    EXPECT_EQ(2, out[2]);
    // The filler is still in the head, so this kind of set does not write the length.
    EXPECT_EQ(0x11, out[0]);
}

TEST(PictureRecords, RefusedAreaRectangleFailsTheSet)
{
    auto c = LoadVectors("extended.vec", "ext_set_1").at(0);
    Bytes api = c.Bytes("api");
    FLK_PICCFG_EX* e = reinterpret_cast<FLK_PICCFG_EX*>(api.data());
    // The value travels as thousandths in 16 bits without a sign. 65.536 would become 65536, one
    // more than fits, and a negative value has no encoding at all.
    for (float bad : {65.536f, -0.5f, 70.0f}) {
        e->struGrid.struArea[5].fRect[3] = bad;
        Bytes wire(Cfg6179SetWireLength(api.data()));
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertCfg6179(W(wire), A(api), 0, 0)) << bad;
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
    // The largest value that fits: 65.535 becomes 65535. It also repairs the rectangle, so the
    // last set tests only the entry changed next.
    e->struGrid.struArea[5].fRect[3] = 65.535f;
    e->struGrid.struArea[5].fRect[0] = 70.0f;   // x has no limit
    Bytes wire(Cfg6179SetWireLength(api.data()));
    EXPECT_EQ(0, ConvertCfg6179(W(wire), A(api), 0, 0));
}

TEST(PictureRecords, OlderFormsThroughTheAdapters)
{
    struct {
        const char* prefix;
        // The older record is always the first argument and the newer one the second. The
        // direction, not the position, decides which of them is written.
        int (*adapter)(uint8_t*, uint8_t*, int);
        int direction;
    } rows[] = {
        {"old868_to_new_", ConvertCfg4175Legacy, 1}, {"old892_to_new_", ConvertCfg4175LegacyB, 1},
        {"new_to_old868_", ConvertCfg4175Legacy, 0}, {"new_to_old892_", ConvertCfg4175LegacyB, 0},
        {"widen106_", ConvertCfg4123Legacy, 1},      {"narrow204_", ConvertCfg4123Legacy, 0},
    };
    for (auto& r : rows) {
        auto cases = LoadVectors("roads.vec", r.prefix);
        ASSERT_FALSE(cases.empty()) << r.prefix;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Bytes old = c.Bytes("old"), rec = c.Bytes("new");
            // The output takes the size of whichever record is being produced, and the filler
            // reveals bytes that the adapter leaves unset.
            Bytes out(r.direction ? rec.size() : old.size(), 0xA5);
            Bytes in = r.direction ? old : rec;
            int res = r.direction ? r.adapter(in.data(), out.data(), 1) : r.adapter(out.data(), in.data(), 0);
            ASSERT_EQ(0, res);
            EXPECT_EQ(-1, FirstDiff(out, r.direction ? rec : old));
        }
    }
    for (const auto& c : LoadVectors("roads.vec", "comp_from_")) {
        SCOPED_TRACE(c.name);
        Bytes first = c.Bytes("first"), event = c.Bytes("event"), out(116, 0xA5);
        // The size of the first part selects the adapter: 28 bytes for one form, otherwise the
        // other. Both join it with the event part into a single record of 116 bytes.
        auto adapter = first.size() == 28 ? ConvertCfg4199Legacy : ConvertCfg4199LegacyB;
        ASSERT_EQ(0, adapter(first.data(), event.data(), out.data(), 1));
        EXPECT_EQ(-1, FirstDiff(out, c.Bytes("new")));
    }
    for (const auto& c : LoadVectors("roads.vec", "comp_to_")) {
        SCOPED_TRACE(c.name);
        Bytes rec = c.Bytes("new"), want = c.Bytes("first");
        // The opposite direction splits one record into two outputs. The event part is 28 bytes
        // whichever form the first part has.
        Bytes first(want.size(), 0xA5), event(28, 0xA5);
        auto adapter = want.size() == 28 ? ConvertCfg4199Legacy : ConvertCfg4199LegacyB;
        ASSERT_EQ(0, adapter(first.data(), event.data(), rec.data(), 0));
        EXPECT_EQ(-1, FirstDiff(first, want));
        EXPECT_EQ(-1, FirstDiff(event, c.Bytes("event")));
    }
    for (const auto& c : LoadVectors("roads.vec", "expand_")) {
        SCOPED_TRACE(c.name);
        Bytes rec = c.Bytes("old"), out(sizeof(FLK_PICCFG_EX), 0xA5);
        ASSERT_EQ(0, ExpandCfg1002To6179(rec.data(), out.data()));
        EXPECT_EQ(-1, FirstDiff(out, c.Bytes("new")));
    }
    for (const auto& c : LoadVectors("roads.vec", "reduce_")) {
        SCOPED_TRACE(c.name);
        Bytes ext = c.Bytes("new"), out(sizeof(FLK_PICCFG), 0xA5);
        // The smaller record comes first here as well, although it is now the output; in the
        // expansion above, the first argument is the input.
        ASSERT_EQ(0, ReduceCfg6179To1002(out.data(), ext.data()));
        EXPECT_EQ(-1, FirstDiff(out, c.Bytes("old")));
    }
}

TEST(PictureRecords, AdapterRefusals)
{
    Bytes rec204(36, 0), old(28), rec(sizeof(FLK_PICCFG), 0), o868(868, 0), ext(sizeof(FLK_PICCFG_EX), 0);
    // The caller's size word is in host order, so its low byte comes first, unlike on the wire. It
    // has to be right here so that the refusal can only come from the word set next.
    rec204[0] = 36;
    rec204[12] = 14;   // second word of the first part above 13
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertCfg4123Legacy(old.data(), rec204.data(), 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // Size words that do not match the record.
    Bytes out36(36), ev(28, 0), comp(116, 0);
    old[0] = 36;   // a 106 record must say 28
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertCfg4123Legacy(old.data(), out36.data(), 1));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // The same old record with its size word of 36 is refused by the adapter for 28-byte records,
    // while the next call shows the other adapter taking 36.
    EXPECT_EQ(-1, ConvertCfg4199Legacy(old.data(), ev.data(), comp.data(), 1));
    EXPECT_EQ(0, ConvertCfg4199LegacyB(rec204.data(), ev.data(), comp.data(), 1));   // 36 for 204: taken
    old[0] = 28;
    EXPECT_EQ(0, ConvertCfg4199Legacy(old.data(), ev.data(), comp.data(), 1));       // a zero 132 is tolerated
    // Both records have a size word of zero. Direction 1 checks the old record and direction 0 the
    // new one, so each call is refused because of its own input.
    EXPECT_EQ(-1, ConvertCfg4175Legacy(o868.data(), rec.data(), 1));
    EXPECT_EQ(-1, ConvertCfg4175LegacyB(o868.data(), rec.data(), 0));
    // The bytes 0x54, 0x2D, 0x01 give 65536 + 11604 = 77140, the size of the extended record. With
    // a valid size word, it is the flag set below that causes the refusal.
    ext[0] = 0x54;
    ext[1] = 0x2D;
    ext[2] = 0x01;   // 77140
    ext[offsetof(FLK_PICCFG_EX, struGrid.byExtendedOnly)] = 1;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ReduceCfg6179To1002(rec.data(), ext.data()));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

namespace {

Bytes Valid(const char* file, const char* name) { return LoadVectors(file, name).at(0).Bytes("wire"); }

// Stores the value high byte first, as the wire's heads and counts are. The caller must make sure
// that four bytes exist from off onwards.
void PutBe32At(Bytes& b, size_t off, uint32_t v)
{
    b[off] = uint8_t(v >> 24);
    b[off + 1] = uint8_t(v >> 16);
    b[off + 2] = uint8_t(v >> 8);
    b[off + 3] = uint8_t(v);
}

} // namespace

TEST(PictureRecords, BadRepliesAndShortCallerRecords)
{
    Bytes pic = Valid("picture.vec", "pic_get_0");
    Bytes comp = Valid("compression.vec", "comp_get_0");
    Bytes c36 = Valid("compression36.vec", "c36_get_0");
    Bytes ext = Valid("extended.vec", "ext_get_1");   // counts 1, 2, 3, 4, 5
    struct Row {
        const char* what;
        Conv conv;
        Bytes wire;
        size_t apiSize;
        // The number tells whose record was wrong: 6 for a bad reply from the device, 17 for a
        // caller's record that cannot be used.
        uint32_t error;
    };
    std::vector<Row> rows;
    // The argument is a copy, so the valid reply stays intact for later rows. The same helper
    // lengthens a reply, adding zero bytes at its end.
    auto with = [](Bytes b, size_t n) { b.resize(n); return b; };
    Bytes picHead = pic;
    // The reply still has all of its 1968 bytes; only the length in its head is wrong.
    PutBe32At(picHead, 0, 1960);
    Bytes compHead = comp;
    PutBe32At(compHead, 0, 112);
    Bytes extVersion = ext;
    extVersion[2] = 1;
    Bytes extCount = ext;
    PutBe32At(extCount, 176, 2);   // counts no longer add up to the head
    Bytes extCap = ext;
    PutBe32At(extCap, 2924, 513);   // list 4 holds 512
    Bytes extHuge = ext;
    // Adding 1 to this count in 32 bits gives 0, so the row shows that a sum which wraps round
    // does not slip past the length check.
    PutBe32At(extHuge, 176, 0xFFFFFFFF);
    Bytes extLonger = ext;
    // Byte 3 counts units of 65535, so this adds 65535 bytes to the announced length while the
    // received length stays the same.
    extLonger[3] = 1;   // the head announces more than was received
    rows.push_back({"picture truncated", Pic, with(pic, 1967), sizeof(FLK_PICCFG), 6});
    rows.push_back({"picture one byte", Pic, with(pic, 1), sizeof(FLK_PICCFG), 6});
    rows.push_back({"picture head 1960", Pic, picHead, sizeof(FLK_PICCFG), 6});
    rows.push_back({"picture short caller", Pic, pic, sizeof(FLK_PICCFG) - 1, 17});
    rows.push_back({"compression truncated", ConvertCompressionCfg, with(comp, 115), 116, 6});
    rows.push_back({"compression head", ConvertCompressionCfg, compHead, 116, 6});
    rows.push_back({"compression short caller", ConvertCompressionCfg, comp, 115, 17});
    Bytes c36Head = c36;
    PutBe32At(c36Head, 0, 28);
    rows.push_back({"204 record truncated", ConvertCfg4123, with(c36, 35), 36, 6});
    rows.push_back({"204 record head 28", ConvertCfg4123, c36Head, 36, 6});
    rows.push_back({"204 record short caller", ConvertCfg4123, c36, 35, 17});
    rows.push_back({"extended one byte", Ext, with(ext, 1), sizeof(FLK_PICCFG_EX), 6});
    rows.push_back({"extended truncated", Ext, with(ext, ext.size() - 1), sizeof(FLK_PICCFG_EX), 6});
    rows.push_back({"extended version", Ext, extVersion, sizeof(FLK_PICCFG_EX), 6});
    rows.push_back({"extended counts", Ext, extCount, sizeof(FLK_PICCFG_EX), 6});
    rows.push_back({"extended capacity", Ext, extCap, sizeof(FLK_PICCFG_EX), 6});
    rows.push_back({"extended huge count", Ext, extHuge, sizeof(FLK_PICCFG_EX), 6});
    rows.push_back({"extended longer than received", Ext, extLonger, sizeof(FLK_PICCFG_EX), 6});
    rows.push_back({"extended short caller", Ext, ext, sizeof(FLK_PICCFG_EX) - 4, 17});
    // Surplus bytes are refused too: the received length has to equal the announced one, not
    // merely reach it.
    rows.push_back({"extended longer than announced", Ext, with(ext, ext.size() + 4), sizeof(FLK_PICCFG_EX), 6});
    for (auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Exact-size heap buffers, so that any access beyond them is reported.
        std::vector<uint8_t> w(r.wire);
        std::vector<uint8_t> a(r.apiSize);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, r.conv(WireSpan{w.data(), w.size()}, ApiSpan{a.data(), a.size()}, 1));
        EXPECT_EQ(r.error, GetLastErrorNumber());
    }
    // A set into a caller record that is too small, or whose size word is wrong.
    Bytes api(sizeof(FLK_PICCFG) - 1, 0), wire(1968);
    EXPECT_EQ(-1, ConvertCfg4175(W(wire), A(api), 0, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    Bytes api2(sizeof(FLK_PICCFG), 0);
    // This record has its full size, so what fails is the zero in its size word.
    EXPECT_EQ(-1, ConvertCfg4175(W(wire), A(api2), 0, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // Only the size word is valid; every count is 0xFFFFFFFF. The buffer is one byte short of the
    // smallest wire form, so the set has to fail without writing past it.
    Bytes ext77(sizeof(FLK_PICCFG_EX), 0xFF);
    ext77[0] = 0x54;
    ext77[1] = 0x2D;
    ext77[2] = 0x01;
    ext77[3] = 0;
    Bytes small(3432 - 1);
    EXPECT_EQ(-1, ConvertCfg6179(W(small), A(ext77), 0, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

TEST(PictureRecords, MutationFuzzStaysInsideTheSpans)
{
    struct Seed {
        Conv conv;
        Bytes wire;
        size_t apiSize;
    } seeds[] = {
        {Pic, Valid("picture.vec", "pic_get_1"), sizeof(FLK_PICCFG)},
        {ConvertCompressionCfg, Valid("compression.vec", "comp_get_1"), 116},
        {Ext, Valid("extended.vec", "ext_get_2"), sizeof(FLK_PICCFG_EX)},
        {ConvertCfg4123, Valid("compression36.vec", "c36_get_1"), sizeof(FLK_COMPRESSIONCFG_36)},
    };
    // The fixed seed makes the sequence of mutations repeatable, as long as the deadline does not
    // cut a run short.
    std::mt19937 rng(87);
    // Bounded in count, and in time on a slow (sanitized, loaded) machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (auto& s : seeds) {
        std::vector<uint8_t> api(s.apiSize);
        for (int i = 0; i < 400 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = s.wire;
            int flips = 1 + int(rng() % 8);
            for (int f = 0; f < flips; ++f) {
                size_t at = rng() % w.size();
                // Heads and count words are where a device's mistakes hurt most.
                if (rng() % 3 == 0) {
                    static const size_t hot[] = {0, 1, 2, 3, 176, 480, 2692, 2924, 3012};
                    // The offsets suit the largest record and are held to the last byte of the
                    // shorter ones: in a 36-byte reply, 176 becomes 35.
                    at = std::min(w.size() - 1, hot[rng() % 9]);
                }
                w[at] = uint8_t(rng());
            }
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 1));
            }
            // Shrinking w keeps its old allocation, so a read past the new end would still land in
            // owned memory. A fresh copy is allocated for the shortened length, which lets a
            // memory checker see such a read.
            std::vector<uint8_t> exact(w);
            int r = s.conv(WireSpan{exact.data(), exact.size()}, ApiSpan{api.data(), api.size()}, 1);
            ASSERT_TRUE(r == 0 || r == -1);
            // The error number is looked at only after a failure, because it is not reset between
            // runs and a success may leave an older value behind.
            if (r != 0) {
                uint32_t e = GetLastErrorNumber();
                ASSERT_TRUE(e == 6 || e == 17) << e;
            }
        }
    }
}
