// The matrix object records against the vectors of their own description: both
// directions, the refused lengths and sizes (a trunk's wrong length is 17), the
// scrambled account fields, and a bounded mutation fuzz of each reader.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/matrix/CompositeCfg6018.h"
#include "module/config/matrix/MatrixObjects.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// Runs each matrix record converter against stored vectors, with one table that ties a record name
// to its function and its two sizes. A vector names its record, Find returns the row, and the row
// sizes the output buffer and supplies the call. Outputs start with a fill pattern and are
// compared through FirstDiff, so a failure reports the offset of the first wrong byte. The
// composite record stands apart: its converter takes bare pointers, so its buffers must have the
// two fixed sizes.
const char kFile[] = "matrix_objects.vec";

// W and A only borrow the vector's memory, so the vector must outlive the call and must not be
// resized while the span is in use.
WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

// Returns -1 for equal buffers, otherwise the first differing offset. With unequal lengths it
// returns the shorter length without comparing bytes, so 68 against 72 bytes gives 68.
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

// A record kind: the name used in the vectors, its converter, and the byte lengths of both forms.
// The converter's last argument is 1 for wire to API and 0 for API to wire.
struct Rec {
    const char* name;
    int (*conv)(WireSpan, ApiSpan, int);
    uint32_t wire, api;
};
// A record named in the vectors needs a row here. The fuzz test also walks this table and expects
// an "obj_get_" vector ending in "_0" for each row.
const Rec kRecs[] = {
    {"trunk", ConvertTrunkInfo, 72, 72},
    {"camera", ConvertMatrixCameraInfo, 108, 128},
    {"monitor", ConvertMatrixMonitorInfo, 104, 124},
    {"matrix", ConvertMatrixInfo, 256, 396},
    {"usergroup", ConvertMatrixUserGroupInfo, 1080, 1108},
    {"resource", ConvertMatrixResourceInfo, 2108, 2108},
    {"user", ConvertMatrixUserInfo, 72, 72},
    {"uart", ConvertMatrixUartParam, 68, 68},
    {"encodejoint", ConvertEncodeJoint, 56, 176},
    {"united", ConvertUnitedMatrixInfo, 43, 163},
};

const Rec& Find(const std::string& name)
{
    for (const Rec& r : kRecs) {
        if (name == r.name) {
            return r;
        }
    }
    // An unknown name fails the test but still returns a valid row, since the function must return
    // a reference.
    ADD_FAILURE() << name;
    return kRecs[0];
}

} // namespace

TEST(MatrixObjects, BothDirectionsMatchTheVectors)
{
    for (const char* dir : {"obj_get_", "obj_set_"}) {
        auto cases = CachedVectors(kFile, dir);
        ASSERT_GE(cases.size(), 40u);
        // Index 4 is the letter after "obj_", which is g for the get vectors and s for the set
        // vectors.
        const bool get = dir[4] == 'g';
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            const Rec& r = Find(c.Text("rec"));
            Bytes wire = c.Bytes("wire"), api = c.Bytes("api");
            if (get) {
                Bytes out(r.api, 0xA5);
                ASSERT_EQ(0, r.conv(W(wire), A(out), 1));
                EXPECT_EQ(-1, FirstDiff(api, out));
            } else {
                Bytes in = api, out(r.wire, 0xA5);
                ASSERT_EQ(0, r.conv(W(out), A(in), 0));
                EXPECT_EQ(-1, FirstDiff(wire, out));
                // The source is passed through a non-const span, so this checks that a set leaves
                // the caller's record as it was.
                EXPECT_EQ(api, in);
            }
        }
    }
}

TEST(MatrixObjects, RefusedLengthsAndSizes)
{
    auto bad = CachedVectors(kFile, "obj_bad");
    ASSERT_GE(bad.size(), 12u);
    for (auto& c : bad) {
        SCOPED_TRACE(c.name);
        const Rec& r = Find(c.Text("rec"));
        // The error number outlives a call, so it is cleared first. Otherwise one left by the
        // previous vector could pass for this one's.
        SetLastErrorNumber(0);
        // A refused vector holds only its input side, and which side that is decides the
        // direction.
        if (c.Has("wire")) {
            Bytes wire = c.Bytes("wire"), out(r.api);
            EXPECT_EQ(-1, r.conv(W(wire), A(out), 1));
        } else {
            Bytes api = c.Bytes("api"), out(r.wire);
            EXPECT_EQ(-1, r.conv(W(out), A(api), 0));
        }
        EXPECT_EQ(uint32_t(std::stoul(c.Text("error"))), GetLastErrorNumber());
    }
    // A trunk reply of 68 bytes is 17, not 6.
    Bytes trunk(68, 0), api(72);
    // The size word claims the right 72 bytes while the span has 68, so the refusal has to come
    // from the length of the span.
    PutBe32(trunk.data(), 72);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertTrunkInfo(W(trunk), A(api), 1));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

TEST(MatrixObjects, AccountFieldsTravelScrambled)
{
    auto c = CachedVectors(kFile, "obj_user_plain").at(0);
    Bytes api = c.Bytes("api"), wire(72);
    ASSERT_EQ(0, ConvertMatrixUserInfo(W(wire), A(api), 0));
    EXPECT_EQ(-1, FirstDiff(c.Bytes("wire"), wire));
    EXPECT_NE(0, std::memcmp(&wire[4], "operator", 8));   // not sent in the clear
    Bytes back(72);
    // The same converter undoes the scrambling on the way back, so the round trip must restore
    // both fields: the name at byte 4 and the password at byte 36.
    ASSERT_EQ(0, ConvertMatrixUserInfo(W(wire), A(back), 1));
    EXPECT_STREQ("operator", reinterpret_cast<const char*>(&back[4]));
    // Nine bytes are compared so that the terminator after the eight characters is checked as
    // well.
    EXPECT_EQ(0, std::memcmp(&back[36], "pass1234", 9));
}

TEST(MatrixObjects, MutationFuzzStaysInsideTheSpans)
{
    // A fixed seed gives the same mutations on each run, so a failure can be repeated.
    std::mt19937 rng(2214);
    // All records share the 20 seconds. Once they are used up, the remaining rounds are skipped
    // and the test still passes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const Rec& r : kRecs) {
        Bytes seed = CachedVectors(kFile, std::string("obj_get_") + r.name + "_0").at(0).Bytes("wire");
        Bytes api(r.api);
        for (int i = 0; i < 150 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            // Changes one to eight bytes. About half of them get an arbitrary value and the others
            // one from 0 to 3.
            for (int e = 1 + int(rng() % 8); e > 0; --e) {
                w[rng() % w.size()] = uint8_t(rng() % 2 ? rng() : rng() % 4);
            }
            if (rng() % 4 == 0) {
                // About one round in four changes the length to between 0 and 7 bytes more than
                // before, so 72 bytes can become 0 to 79. Added bytes are zero.
                w.resize(rng() % (w.size() + 8));
            }
            int res = r.conv(W(w), A(api), 1);
            EXPECT_TRUE(res == 0 || res == -1);
            if (res == 0) {
                // A mutated record may still be accepted, but never one shorter than its wire
                // size.
                EXPECT_GE(w.size(), r.wire);
            }
        }
    }
}

// The composite record's two forms: the address goes to the slot of what it reads
// as (IPv4, IPv6 or a name) and comes back from it; the kind-6 values travel
// both ways; a wrong size word is 17.
TEST(MatrixObjects, CompositeFormsBothWays)
{
    auto narrows = CachedVectors(kFile, "comp_narrow_");
    auto widens = CachedVectors(kFile, "comp_widen_");
    ASSERT_EQ(15u, narrows.size());
    ASSERT_EQ(15u, widens.size());
    for (auto& c : narrows) {
        SCOPED_TRACE(c.name);
        Bytes wide = c.Bytes("wide"), keep = wide, narrow(kComposite304Size, 0xA5);
        ASSERT_EQ(0, ConvertCompositeCfg6018Form(wide.data(), narrow.data(), 0));
        EXPECT_EQ(-1, FirstDiff(c.Bytes("narrow"), narrow));
        EXPECT_EQ(keep, wide);
        // And back: what the narrow form holds returns to its places.
        Bytes back(kComposite1020Size, 0xA5);
        ASSERT_EQ(0, ConvertCompositeCfg6018Form(back.data(), narrow.data(), 1));
        Bytes again(kComposite304Size);
        // The round trip is compared in the narrow form, because the wide form can hold values
        // that the narrow one has no place for.
        ASSERT_EQ(0, ConvertCompositeCfg6018Form(back.data(), again.data(), 0));
        EXPECT_EQ(narrow, again);
    }
    for (auto& c : widens) {
        SCOPED_TRACE(c.name);
        Bytes narrow = c.Bytes("narrow"), wide(kComposite1020Size, 0xA5);
        ASSERT_EQ(0, ConvertCompositeCfg6018Form(wide.data(), narrow.data(), 1));
        EXPECT_EQ(-1, FirstDiff(c.Bytes("wide"), wide));
    }
    // 192.168.1.10 to the IPv4 slot, fe80::1 to the IPv6 slot, a name to +60.
    const struct {
        const char* name;
        size_t slot;
    } kSlots[] = {{"comp_narrow_0_0", 124}, {"comp_narrow_0_4", 140}, {"comp_narrow_0_6", 60}};
    for (const auto& k : kSlots) {
        Bytes n = CachedVectors(kFile, k.name).at(0).Bytes("narrow"), w = CachedVectors(kFile, k.name).at(0).Bytes("wide");
        // The wide form keeps its address text at byte 60 whatever its kind. Eight bytes are
        // enough to tell the slots apart, and they take in the terminator of fe80::1.
        EXPECT_EQ(0, std::memcmp(&n[k.slot], &w[60], 8)) << k.name;
    }
    for (const char* bad : {"comp_bad_wide", "comp_bad_narrow"}) {
        auto c = CachedVectors(kFile, bad).at(0);
        Bytes wide = c.Has("wide") ? c.Bytes("wide") : Bytes(kComposite1020Size);
        Bytes narrow = c.Has("narrow") ? c.Bytes("narrow") : Bytes(kComposite304Size);
        SetLastErrorNumber(0);
        // The side present in the vector is the bad source and the other is a zeroed output, so
        // the direction follows from which one is there.
        EXPECT_EQ(-1, ConvertCompositeCfg6018Form(wide.data(), narrow.data(), c.Has("wide") ? 0 : 1)) << bad;
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}
