// The decoder, matrix and video platform ability records against the vectors of
// their own description, the refused lengths, the mode lists of the older forms,
// and a bounded mutation fuzz of each converter.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/decoder/DecoderAbility.h"
#include "module/config/engine/ConvSpan.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

const char kFile[] = "matrix_ability.vec";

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

typedef int (*ReplyConv)(WireSpan reply, ApiSpan api);

int Dec512(WireSpan r, ApiSpan a) { return ConvertDecoderAbility(r, a, 1); }
int Dec544(WireSpan r, ApiSpan a) { return ConvertDecoderAbilityV41(r, a, 1); }
int Dec608(WireSpan r, ApiSpan a) { return ConvertDecoderAbility608(a, r); }
int Mat529(WireSpan r, ApiSpan a) { return ConvertMatrixAbility(a, r, 1); }
int Mat528(WireSpan r, ApiSpan a) { return ConvertMatrixAbilityV2(a, r, 1); }
int Mat576(WireSpan r, ApiSpan a) { return ConvertMatrixAbility576(a, r, 1); }
int Vp560V41(WireSpan r, ApiSpan a) { return ConvertVideoPlatformAbilityV41(a, r, 1); }
int Vp560Old(WireSpan r, ApiSpan a) { return ConvertVideoPlatformAbility(a, r, 1); }

struct Kind {
    const char* prefix;
    ReplyConv conv;
    uint32_t reply, api;
};
const Kind kKinds[] = {
    {"ab512_", Dec512, 196, 276},          {"ab544_", Dec544, 552, 1032},       {"ab608_", Dec608, 1184, 1184},
    {"ab529_", Mat529, 46, 144},           {"ab528_", Mat528, 17304, 17304},    {"ab576_", Mat576, 868, 868},
    {"ab560v41_", Vp560V41, 25144, 25624}, {"ab560old_", Vp560Old, 16667, 25624},
};

} // namespace

TEST(AbilityRecords, RepliesMatchTheVectors)
{
    for (const Kind& k : kKinds) {
        auto cases = CachedVectors(kFile, k.prefix);
        ASSERT_GE(cases.size(), 3u) << k.prefix;
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            Bytes reply = c.Bytes("reply");
            Bytes out(k.api, 0xA5);
            if (c.Has("error")) {
                SetLastErrorNumber(0);
                EXPECT_EQ(-1, k.conv(W(reply), A(out)));
                EXPECT_EQ(6u, GetLastErrorNumber());
                continue;
            }
            Bytes want = c.Bytes("api");
            ASSERT_EQ(0, k.conv(W(reply), A(out)));
            EXPECT_EQ(-1, FirstDiff(want, out));
            // A reply one byte short of the record is refused, not read past.
            Bytes shortReply(reply.begin(), reply.end() - 1);
            EXPECT_EQ(-1, k.conv(W(shortReply), A(out)));
        }
    }
    // Direction 0 converts nothing.
    Bytes r(196, 0x11), a(276, 0x22);
    EXPECT_EQ(0, ConvertDecoderAbility(W(r), A(a), 0));
    EXPECT_EQ(Bytes(276, 0x22), a);
}

TEST(AbilityRecords, DecoderModeBitsAndWidenedLists)
{
    // The word 0x80000001 at 124 sets flags 0 and 31 of the first 32.
    auto m = CachedVectors(kFile, "ab512_mask").at(0);
    Bytes reply = m.Bytes("reply"), api(276);
    ASSERT_EQ(0, ConvertDecoderAbility(W(reply), A(api), 1));
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(i == 0 || i == 31 ? 1 : 0, api[124 + i]) << i;
    }
    // The 4032-byte record of 624 on older devices, from the 544 record.
    for (auto& c : CachedVectors(kFile, "ab544_")) {
        SCOPED_TRACE(c.name);
        Bytes in = c.Bytes("api"), want = c.Bytes("widened"), out(4032, 0xA5);
        ASSERT_EQ(0, ConvertDecoderAbilityV41Ex(A(out), A(in), 1));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    // Older 608: built from the 276-byte record, counts cut to the names it holds.
    auto old = CachedVectors(kFile, "ab608old_");
    ASSERT_GE(old.size(), 6u);
    for (auto& c : old) {
        SCOPED_TRACE(c.name);
        Bytes src = c.Bytes("src"), out(1184, 0xA5);
        if (!c.Has("api")) {
            EXPECT_EQ(-1, ConvertDecoderAbility608Old(A(src), A(out)));   // flag 45 has no code
            continue;
        }
        Bytes want = c.Bytes("api");
        ASSERT_EQ(0, ConvertDecoderAbility608Old(A(src), A(out)));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    // Flag 0 set: the first list starts with the code 0.
    auto first = CachedVectors(kFile, "ab608old_0").at(0);
    Bytes src = first.Bytes("src"), out(1184);
    ASSERT_EQ(0, ConvertDecoderAbility608Old(A(src), A(out)));
    EXPECT_EQ(0u, GetHost<uint32_t>(&out[16]));
}

TEST(AbilityRecords, MatrixAbility576FailsOnAWrongLength)
{
    auto c = CachedVectors(kFile, "ab576_badlen").at(0);
    Bytes reply = c.Bytes("reply"), out(868, 0x5A);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertMatrixAbility576(A(out), W(reply), 1));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

TEST(AbilityRecords, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(2213);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const Kind& k : kKinds) {
        Bytes seed = CachedVectors(kFile, k.prefix).at(0).Bytes("reply");
        Bytes api(k.api);
        for (int i = 0; i < 60 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int e = 1 + int(rng() % 16); e > 0; --e) {
                w[rng() % w.size()] = uint8_t(rng() % 2 ? rng() : rng() % 10);
            }
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 8));
            }
            int r = k.conv(W(w), A(api));
            EXPECT_TRUE(r == 0 || r == -1);
        }
    }
    Bytes api(1184);
    for (int i = 0; i < 300 && std::chrono::steady_clock::now() < deadline; ++i) {
        Bytes src(276);
        for (auto& b : src) {
            b = uint8_t(rng() % 3 ? rng() % 2 : rng());
        }
        int r = ConvertDecoderAbility608Old(A(src), A(api));
        EXPECT_TRUE(r == 0 || r == -1);
        Bytes w4032(4032), in1032(1032);
        for (auto& b : in1032) {
            b = uint8_t(rng() % 2);
        }
        EXPECT_EQ(0, ConvertDecoderAbilityV41Ex(A(w4032), A(in1032), 1));   // at most 13 codes a list
    }
}
