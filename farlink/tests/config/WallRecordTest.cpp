// The video-wall records against the vectors of their own description: walls,
// scenes (the inverted byte), outputs, the batch words, the transmission states
// and the fixed records, with the wall count word, the leading-word rule, the
// refused entries and a bounded mutation fuzz; and the family chain reaching them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/matrix/WallCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

const char kFile[] = "matrix_wall.vec";

// The spans borrow the vector's storage and hold only while it is neither resized nor destroyed.
WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }
uint32_t Num(const cfgtest::VectorCase& c, const char* k) { return uint32_t(std::stoul(c.Text(k))); }

// Answers -1 for equal buffers, otherwise the index of the first difference, which makes a failed
// check name the offending offset. Different sizes are reported before any byte is looked at: 10
// against 12 bytes gives 10 even if byte 3 differs too.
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

// One wall record by its name in the vectors; lead 4 sets the all-items flag.
int RunWall(const std::string& rec, uint32_t count, uint32_t lead, Bytes& wire, Bytes& api, int direction)
{
    // Walls and outputs take no such flag, so for them lead has no effect on the call.
    const uint32_t all = lead == 4 ? 1 : 0;
    if (rec == "wall") return ConvertMatrixWall(count, W(wire), A(api), direction);
    if (rec == "wallex") return ConvertMatrixWallEx(count, W(wire), A(api), direction);
    if (rec == "scene") return ConvertWallSceneCfg(all, count, W(wire), A(api), direction);
    if (rec == "sceneex") return ConvertWallSceneCfgEx(all, count, W(wire), A(api), direction);
    if (rec == "output") return ConvertWallOutputParam(count, W(wire), A(api), direction);
    if (rec == "9113") return ConvertMatrixCfg9113(all, count, W(wire), A(api), direction);
    if (rec == "9114") return ConvertMatrixCfg9114(all, count, W(wire), A(api), direction);
    // Any name not matched above ends up here, so a new record needs its own line before this one.
    return ConvertMatrixCfg9115(all, count, W(wire), A(api), direction);
}

// The size that a converted API entry carries in its first word, used to see that an entry was
// really filled. The final 116 stands for both scene forms.
size_t EntrySize(const std::string& rec)
{
    return rec == "wall" ? 56 : rec == "wallex" ? 48 : rec == "output" ? 80 : rec == "9113" ? 52
           : rec == "9114" ? 108 : rec == "9115" ? 4 : 116;
}

} // namespace

TEST(WallRecords, EntriesMatchTheVectors)
{
    auto gets = CachedVectors(kFile, "wall_get_");
    auto sets = CachedVectors(kFile, "wall_set_");
    // A lower bound keeps the loops from passing without having checked anything if the vector
    // file or its names change.
    ASSERT_GE(gets.size(), 24u);
    for (auto& c : gets) {
        SCOPED_TRACE(c.name);
        const std::string rec = c.Text("rec");
        // The 0xA5 fill exposes each API byte that the converter fails to write, including those
        // that should become zero.
        Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(want.size(), 0xA5);
        ASSERT_EQ(0, RunWall(rec, Num(c, "count"), Num(c, "lead"), wire, out, 1));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    for (auto& c : sets) {
        SCOPED_TRACE(c.name);
        const std::string rec = c.Text("rec");
        const uint32_t lead = Num(c, "lead");
        // The converter gets the copy in, so that api can later show whether the source was
        // altered. The output has room for the leading word in front of the expected entries.
        Bytes api = c.Bytes("api"), in = api, want = c.Bytes("wire"), out(lead + want.size(), 0xA5);
        int r = RunWall(rec, Num(c, "count"), lead, out, in, 0);
        if (rec[0] == '9') {
            EXPECT_EQ(-1, r);   // the batch words are only read
            continue;
        }
        ASSERT_EQ(0, r);
        // The vectors hold the entries only, so the leading bytes are stripped before comparing:
        // with lead 4 the comparison starts at byte 4.
        EXPECT_EQ(-1, FirstDiff(want, Bytes(out.begin() + lead, out.end())));
        EXPECT_EQ(api, in);
    }
}

TEST(WallRecords, RefusedEntriesAndTheWallCountWord)
{
    for (auto& c : CachedVectors(kFile, "wall_bad")) {
        SCOPED_TRACE(c.name);
        const std::string rec = c.Text("rec");
        // The prefix above also selects names that go on differently after "wall_bad". Those with
        // the underscore are replies to read, the rest are records to write.
        const bool get = c.name.compare(0, 9, "wall_bad_") == 0;
        SetLastErrorNumber(0);
        if (get) {
            Bytes wire = c.Bytes("wire"), out(4096, 0);
            if (rec == "output") {
                // The other records are read here with a leading word, but an output reply has
                // none, so these 4 bytes would shift each entry.
                wire.erase(wire.begin(), wire.begin() + 4);   // its entries start at 0
            }
            EXPECT_EQ(-1, RunWall(rec, 2, 4, wire, out, 1));
            // A wall refuses a bad entry without setting an error, so the 0 set above remains; the
            // other records report 6.
            EXPECT_EQ(rec == "wall" ? 0u : 6u, GetLastErrorNumber());
            // The first entry stays converted.
            EXPECT_EQ(EntrySize(rec), GetHost<uint32_t>(out.data()));
        } else {
            Bytes api = c.Bytes("api"), out(4096, 0);
            // When writing, a bad entry gives 17 for each record type, walls included.
            EXPECT_EQ(-1, RunWall(rec, 2, 0, out, api, 0));
            EXPECT_EQ(17u, GetLastErrorNumber());
        }
    }
    // A wall reply that says 3 walls for a request of 2.
    auto cw = CachedVectors(kFile, "wall_countword").at(0);
    // The output has room for exactly the two 56-byte walls requested, so a converter that
    // followed the reply's 3 would need 168 bytes.
    Bytes wire = cw.Bytes("wire"), out(112);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertMatrixWall(2, W(wire), A(out), 1));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // A count of 0: a wall get converts nothing, a set one record.
    Bytes none(4, 0), api0(56, 0xA5);
    EXPECT_EQ(0, ConvertMatrixWall(0, W(none), A(api0), 1));
    EXPECT_EQ(Bytes(56, 0xA5), api0);
    // An output set of -1 writes exactly one record.
    Bytes oa(160, 0), ow(160, 0xA5);
    // Only the first record gets its size word; the second stays zero. The output is prefilled
    // with 0xA5, so a second record written would show in bytes 80 to 159.
    PutHost<uint32_t>(oa.data(), 80);
    ASSERT_EQ(0, ConvertWallOutputParam(0xFFFFFFFF, W(ow), A(oa), 0));
    // The size word is in host order in the API record and big-endian on the wire.
    EXPECT_EQ(80u, GetBe32(ow.data()));
    EXPECT_EQ(Bytes(80, 0xA5), Bytes(ow.begin() + 80, ow.end()));
    // The scene byte at 36: 5 in the API is 0 on the wire, and 0 comes back as 1.
    Bytes sa(116, 0), sw(116, 0);
    PutHost<uint32_t>(sa.data(), 116);
    sa[36] = 5;
    ASSERT_EQ(0, ConvertWallSceneCfg(0, 1, W(sw), A(sa), 0));
    EXPECT_EQ(0, sw[36]);
    // Reads back the bytes just written into the same API record, so the full trip turns 5 into 0
    // and then into 1. The value the caller gave does not survive it.
    ASSERT_EQ(0, ConvertWallSceneCfg(0, 1, W(sw), A(sa), 1));
    EXPECT_EQ(1, sa[36]);
}

TEST(WallRecords, TransmissionStatesAndFixedRecords)
{
    for (auto& c : CachedVectors(kFile, "trans_get_")) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(want.size(), 0xA5);
        // Here the all-items flag is the last argument, after the direction, unlike in the wall
        // converters.
        ASSERT_EQ(0, ConvertTransStatus(Num(c, "count"), W(wire), A(out), 1, Num(c, "lead") == 4 ? 1 : 0));
        EXPECT_EQ(-1, FirstDiff(want, out));
        // The states can only be read, so the writing direction has to refuse even with a valid
        // pair of buffers.
        EXPECT_EQ(-1, ConvertTransStatus(Num(c, "count"), W(wire), A(out), 0, 0));
    }
    typedef int (*Plain)(WireSpan, ApiSpan, int);
    typedef int (*Versioned)(WireSpan, ApiSpan, int, uint8_t);
    // Picks the converter by command id and hides that the two groups have different signatures.
    // Ids missing from both lists go to ConvertMatrixCfg3259, so a vector with a new id has to be
    // added here first. The versioned group is called with 0 as its last argument.
    auto run = [](uint32_t cid, Bytes& w, Bytes& a, int dir) {
        const Plain plain = cid == 9104 ? ConvertMatrixCfg9104 : cid == 9106 ? ConvertMatrixCfg9106
                            : cid == 9108 ? ConvertMatrixCfg9108 : nullptr;
        if (plain != nullptr) {
            return plain(W(w), A(a), dir);
        }
        const Versioned v = cid == 3107 ? ConvertMatrixCfg3107 : cid == 3109 ? ConvertMatrixCfg3109
                            : cid == 3111 ? ConvertMatrixCfg3111 : cid == 3113 ? ConvertMatrixCfg3113
                                                                                : ConvertMatrixCfg3259;
        return v(W(w), A(a), dir, 0);
    };
    for (auto& c : CachedVectors(kFile, "fixed_")) {
        SCOPED_TRACE(c.name);
        const uint32_t cid = Num(c, "cid");
        // The name decides the kind of case: get, set, or anything else, which is a reply that
        // must be refused with the error given in the vector.
        if (c.name.compare(0, 10, "fixed_get_") == 0) {
            Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(want.size(), 0xA5);
            ASSERT_EQ(0, run(cid, wire, out, 1));
            EXPECT_EQ(-1, FirstDiff(want, out));
        } else if (c.name.compare(0, 10, "fixed_set_") == 0) {
            Bytes api = c.Bytes("api"), want = c.Bytes("wire"), out(want.size(), 0xA5);
            if (cid == 9104) {
                EXPECT_EQ(-1, run(cid, out, api, 0));   // read only
                continue;
            }
            ASSERT_EQ(0, run(cid, out, api, 0));
            EXPECT_EQ(-1, FirstDiff(want, out));
        } else {
            Bytes wire = c.Bytes("wire"), out(wire.size());
            SetLastErrorNumber(0);
            EXPECT_EQ(-1, run(cid, wire, out, 1));
            EXPECT_EQ(Num(c, "error"), GetLastErrorNumber());
        }
    }
}

TEST(WallRecords, FamilyChainReachesThem)
{
    // 9117 through family C: one value, no leading word.
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCommand = 9117;
    c.dwInterCommand = 9117;
    c.dwDirection = 1;
    // The count of 5 and the all-items flag are there to be ignored: the reply has only 4 bytes
    // and must still convert as a single value.
    c.dwCount = 5;
    c.dwAllItems = 1;
    Bytes wire{0, 0, 1, 2}, api(4, 0);
    c.lpWireBuffer = wire.data();
    c.dwDVRReturn = 4;
    c.lpSdkBuffer = api.data();
    c.dwSdkBufSize = 4;
    ASSERT_EQ(1, cfgtest::RunFamilies(&c));
    // The big-endian bytes 0, 0, 1, 2 arrive as 0x0102, which is 258, in host order.
    EXPECT_EQ(0x0102u, GetHost<uint32_t>(api.data()));
}

TEST(WallRecords, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(2103);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (auto& c : CachedVectors(kFile, "wall_get_")) {
        const std::string rec = c.Text("rec");
        Bytes seed = c.Bytes("wire"), api(4096);
        for (int i = 0; i < 40 && std::chrono::steady_clock::now() < deadline; ++i) {
            // Each round starts again from the vector's reply, so damage does not pile up and most
            // of the structure stays valid enough to get past the first checks.
            Bytes w = seed;
            for (int e = 1 + int(rng() % 6); e > 0; --e) {
                // Half of the new bytes are limited to 0 to 3, which reaches small counts and
                // flags far more often than full random bytes would.
                w[rng() % w.size()] = uint8_t(rng() % 2 ? rng() : rng() % 4);
            }
            if (rng() % 4 == 0) {
                // The new length runs from 0 to 7 bytes beyond the original; added bytes are zero.
                w.resize(rng() % (w.size() + 8));
            }
            // Counts reach 39 and sometimes 0xFFFFFFFF, so the request can exceed the 4096-byte
            // output as well as the reply: 36 scenes of 116 bytes would already need 4176.
            const uint32_t count = rng() % 3 == 0 ? 0xFFFFFFFF : rng() % 40;
            int r = RunWall(rec, count, rng() % 2 ? 4 : 0, w, api, 1);
            // The contents are arbitrary, so only the return contract is checked: 0 for converted,
            // -1 for refused.
            EXPECT_TRUE(r == 0 || r == -1);
        }
    }
    for (int i = 0; i < 100 && std::chrono::steady_clock::now() < deadline; ++i) {
        Bytes w(rng() % 1200), api(2 * 1244);
        for (auto& b : w) {
            b = uint8_t(rng());
        }
        if (w.size() >= 12) {
            // Random bytes would form this big-endian word about once in four billion tries, so it
            // is planted at byte 0 or 4. The length test above keeps the write, which ends at byte
            // 8 at the latest, inside the buffer.
            PutBe32(w.data() + 4 * (rng() % 2), 524);
        }
        int r = ConvertTransStatus(rng() % 3 == 0 ? 0xFFFFFFFF : rng() % 4, W(w), A(api), 1, rng() % 2);
        EXPECT_TRUE(r == 0 || r == -1);
    }
}
