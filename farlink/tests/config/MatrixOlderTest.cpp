// The older matrix records through the unit's dispatcher against the vectors of
// their own description: both directions, the refused sizes, the entry lists,
// the partial clearing of 1151, the versioned records with the record-version
// rule, and a bounded mutation fuzz.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/matrix/MatrixCfg.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// Sends the older matrix records through one entry point, chosen by command number, and compares
// the results with stored vectors. Each vector carries its own number and, where needed, a count,
// a record version and the expected error, so most tests are a loop that reads these and calls
// Dispatch. Three results are told apart: 0 for success, -1 for a refusal and -2 for a number the
// unit does not handle. Outputs start from a pattern, or from stored bytes where the converter
// must keep part of what was there.
const char kFile[] = "matrix_older.vec";

WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }
// Reads a decimal field of the vector. std::stoul throws when the text does not start with a
// number, which fails the test.
uint32_t Num(const cfgtest::VectorCase& c, const char* k) { return uint32_t(std::stoul(c.Text(k))); }

// Gives the first differing offset, or -1 when the buffers are equal. Unequal lengths are reported
// as the shorter length, before a byte is compared.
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

// Calls the converter for a command with a fixed device version. The count and the command change
// places in the call to ConvertMatrixParam. Command 212 has its own converter, which takes neither
// the count nor the record version, so both are ignored for it.
int Dispatch(uint32_t cid, uint32_t count, Bytes& wire, Bytes& api, int direction, uint8_t rv = 0)
{
    if (cid == 212) {
        return ConvertMatrixLongCfgItem(W(wire), A(api), direction);   // the long-configuration item
    }
    return ConvertMatrixParam(count, cid, W(wire), A(api), direction, 0x04012E05, rv);
}

} // namespace

TEST(MatrixOlderRecords, BothDirectionsMatchTheVectors)
{
    auto gets = CachedVectors(kFile, "old_get_");
    auto sets = CachedVectors(kFile, "old_set_");
    ASSERT_GE(gets.size(), 30u);
    ASSERT_GE(sets.size(), 27u);
    for (auto& c : gets) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(want.size(), 0xA5);
        ASSERT_EQ(0, Dispatch(Num(c, "cid"), 1, wire, out, 1));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    for (auto& c : sets) {
        SCOPED_TRACE(c.name);
        // The converter works on the copy, so comparing it with api afterwards shows whether a set
        // changed its source.
        Bytes api = c.Bytes("api"), in = api, want = c.Bytes("wire"), out(want.size(), 0xA5);
        ASSERT_EQ(0, Dispatch(Num(c, "cid"), 1, out, in, 0));
        EXPECT_EQ(-1, FirstDiff(want, out));
        EXPECT_EQ(api, in);
    }
    for (auto& c : CachedVectors(kFile, "old_bad")) {
        SCOPED_TRACE(c.name);
        SetLastErrorNumber(0);
        if (c.Has("wire")) {
            // The bad vectors hold no expected output to take a size from, so a fixed 4096 bytes
            // is used.
            Bytes wire = c.Bytes("wire"), out(4096);
            EXPECT_EQ(-1, Dispatch(Num(c, "cid"), 1, wire, out, 1));
        } else {
            Bytes api = c.Bytes("api"), out(4096);
            EXPECT_EQ(-1, Dispatch(Num(c, "cid"), 1, out, api, 0));
        }
        EXPECT_EQ(Num(c, "error"), GetLastErrorNumber());
    }
    // 406: bit 3 of wire byte 20 is API byte 23.
    auto b = CachedVectors(kFile, "old_get_406_bit3").at(0);
    Bytes w = b.Bytes("wire"), a(2364);
    ASSERT_EQ(0, ConvertMatrixCfg406(W(w), A(a), 1));
    EXPECT_EQ(1, a[23]);
    // The OR is zero only if all four neighbours are zero, so the bit must set its own byte and no
    // other.
    EXPECT_EQ(0, a[20] | a[21] | a[22] | a[24]);
    // 502 writes nothing on a set; a bad entry of a get stays zero, the record succeeds.
    Bytes set502(1308, 0), out502(1308, 0x5A);
    // The size word is valid, so the call succeeds, and the untouched 0x5A pattern shows that
    // nothing was written.
    PutHost<uint32_t>(set502.data(), 1308);
    EXPECT_EQ(0, Dispatch(502, 1, out502, set502, 0));
    EXPECT_EQ(Bytes(1308, 0x5A), out502);
    // 551 inline, and an id that is not the unit's.
    Bytes w551{1, 2, 3, 4}, a551(4);
    // This record is one bare word with no size word in front: wire bytes 1, 2, 3, 4 become
    // 0x01020304 in host order.
    ASSERT_EQ(0, Dispatch(551, 1, w551, a551, 1));
    EXPECT_EQ(0x01020304u, GetHost<uint32_t>(a551.data()));
    // -2 lets a caller tell a foreign number from a refused record, which gives -1.
    EXPECT_EQ(-2, Dispatch(4242, 1, w551, a551, 1));
    // 550, 552 and 553 refuse a missing buffer without an error of their own.
    for (uint32_t cid : {550u, 552u, 553u}) {
        SetLastErrorNumber(0);
        // Called directly because Dispatch builds its spans from vectors and cannot be given a
        // null one with size 0 on purpose.
        EXPECT_EQ(-1, ConvertMatrixParam(1, cid, WireSpan{nullptr, 0}, A(a551), 1, 0, 0));
        EXPECT_EQ(0u, GetLastErrorNumber());
    }
}

TEST(MatrixOlderRecords, EntryListsAnd1151Clearing)
{
    for (auto& c : CachedVectors(kFile, "list_")) {
        SCOPED_TRACE(c.name);
        const uint32_t cid = Num(c, "cid"), count = Num(c, "count");
        // The first nine characters of the name choose the case. A name that is neither a get nor
        // a set is a list that must be refused with 6.
        if (c.name.compare(0, 9, "list_get_") == 0) {
            Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(want.size(), 0xA5);
            ASSERT_EQ(0, Dispatch(cid, count, wire, out, 1));
            EXPECT_EQ(-1, FirstDiff(want, out));
            // One byte less than the whole list must refuse the call, even though the earlier
            // entries would fit.
            Bytes small(want.size() - 1);
            EXPECT_EQ(-1, Dispatch(cid, count, wire, small, 1));   // no room for the last entry
        } else if (c.name.compare(0, 9, "list_set_") == 0) {
            Bytes api = c.Bytes("api"), want = c.Bytes("wire"), out(want.size(), 0xA5);
            ASSERT_EQ(0, Dispatch(cid, count, out, api, 0));
            EXPECT_EQ(-1, FirstDiff(want, out));
        } else {
            Bytes wire = c.Bytes("wire"), out(wire.size());
            SetLastErrorNumber(0);
            EXPECT_EQ(-1, Dispatch(cid, count, wire, out, 1));
            EXPECT_EQ(6u, GetLastErrorNumber());
        }
    }
    for (auto& c : CachedVectors(kFile, "f1151_")) {
        SCOPED_TRACE(c.name);
        // The output starts from the stored "before" bytes instead of a pattern, because the
        // converter clears only part of it and the rest must come through unchanged.
        Bytes target = c.Bytes("before"), want = c.Bytes("after");
        if (c.name.find("_get_") != std::string::npos) {
            Bytes wire = c.Bytes("wire");
            ASSERT_EQ(0, Dispatch(1151, 1, wire, target, 1));
        } else {
            Bytes api = c.Bytes("api");
            // The record is read as 1151 and written as 1152.
            ASSERT_EQ(0, Dispatch(1152, 1, target, api, 0));
        }
        EXPECT_EQ(-1, FirstDiff(want, target));
    }
}

TEST(MatrixOlderRecords, VersionedRecordsFollowTheRecordVersionRule)
{
    auto gets = CachedVectors(kFile, "ver_get_");
    ASSERT_GE(gets.size(), 18u);
    for (auto& c : gets) {
        SCOPED_TRACE(c.name);
        const uint32_t cid = Num(c, "cid");
        // The vector may have no API side, so the output size is chosen by command: 76 bytes for
        // 9025, 56 for 9027 and 60 for the others.
        Bytes wire = c.Bytes("wire"), out(cid == 9025 ? 76 : cid == 9027 ? 56 : 60, 0xA5);
        const uint8_t rv = uint8_t(Num(c, "rv"));
        SetLastErrorNumber(0);
        int r = Dispatch(cid, 1, wire, out, 1, rv);
        // There are three outcomes: a nonzero error means a refusal with that number, no API side
        // means success with the output untouched, and otherwise the output must match.
        if (Num(c, "error") != 0) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(Num(c, "error"), GetLastErrorNumber());
        } else if (!c.Has("api")) {
            EXPECT_EQ(0, r);
            EXPECT_EQ(Bytes(out.size(), 0xA5), out);   // accepted as it is, nothing written
        } else {
            ASSERT_EQ(0, r);
            EXPECT_EQ(-1, FirstDiff(c.Bytes("api"), out));
        }
    }
    for (auto& c : CachedVectors(kFile, "ver_set_")) {
        SCOPED_TRACE(c.name);
        const uint32_t cid = Num(c, "cid");
        Bytes api = c.Bytes("api"), out(api.size(), 0);
        int r = Dispatch(cid, 1, out, api, 0, uint8_t(Num(c, "rv")));
        if (cid == 9033) {
            EXPECT_EQ(-1, r);   // read only
            // Skips the comparison below, since a refused set has no wire result to compare.
            continue;
        }
        ASSERT_EQ(0, r);
        EXPECT_EQ(-1, FirstDiff(c.Bytes("wire"), out));
    }
}

TEST(MatrixOlderRecords, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(2103);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto seeds = CachedVectors(kFile, "old_get_");
    for (auto& c : seeds) {
        // Only vectors whose name ends in 0 serve as seeds, which keeps the number of rounds down.
        if (c.name.back() != '0') {
            continue;
        }
        const uint32_t cid = Num(c, "cid");
        // The output has room for one record, while the count passed below can be up to 3, so
        // larger counts also test the check on output space.
        Bytes seed = c.Bytes("wire"), api(c.Bytes("api").size());
        for (int i = 0; i < 100 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int e = 1 + int(rng() % 8); e > 0; --e) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 8));
            }
            int r = Dispatch(cid, 1 + rng() % 3, w, api, 1, uint8_t(rng() % 2));
            // -2 would be a failure here, because each seed's command is one that the unit
            // handles.
            EXPECT_TRUE(r == 0 || r == -1);
        }
    }
}
