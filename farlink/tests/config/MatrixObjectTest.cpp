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
#include "module/config/matrix/MatrixObjects.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

const char kFile[] = "matrix_objects.vec";

WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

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

struct Rec {
    const char* name;
    int (*conv)(WireSpan, ApiSpan, int);
    uint32_t wire, api;
};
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
    ADD_FAILURE() << name;
    return kRecs[0];
}

} // namespace

TEST(MatrixObjects, BothDirectionsMatchTheVectors)
{
    for (const char* dir : {"obj_get_", "obj_set_"}) {
        auto cases = CachedVectors(kFile, dir);
        ASSERT_GE(cases.size(), 40u);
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
        SetLastErrorNumber(0);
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
    ASSERT_EQ(0, ConvertMatrixUserInfo(W(wire), A(back), 1));
    EXPECT_STREQ("operator", reinterpret_cast<const char*>(&back[4]));
    EXPECT_EQ(0, std::memcmp(&back[36], "pass1234", 9));
}

TEST(MatrixObjects, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(2214);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const Rec& r : kRecs) {
        Bytes seed = CachedVectors(kFile, std::string("obj_get_") + r.name + "_0").at(0).Bytes("wire");
        Bytes api(r.api);
        for (int i = 0; i < 150 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int e = 1 + int(rng() % 8); e > 0; --e) {
                w[rng() % w.size()] = uint8_t(rng() % 2 ? rng() : rng() % 4);
            }
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 8));
            }
            int res = r.conv(W(w), A(api), 1);
            EXPECT_TRUE(res == 0 || res == -1);
            if (res == 0) {
                EXPECT_GE(w.size(), r.wire);
            }
        }
    }
}
