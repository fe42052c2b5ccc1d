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
#include "module/ability/AbilityConverters.h"
#include "module/ability/AbilityTypes.h"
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

namespace {

std::string DecoderDocument(const Bytes& record)
{
    static AbilityConvertContext ctx;
    std::vector<char> out(64 * 1024);
    int r = ConvertDecoderAbilityXml(&ctx, 0, record.data(), uint32_t(record.size()), nullptr, out.data(),
                                     uint32_t(out.size()), 1);
    EXPECT_EQ(0, r);
    return std::string(out.data());
}

std::string PlatformDocument(const Bytes& record)
{
    static AbilityConvertContext ctx;
    std::vector<char> out(256 * 1024);
    int r = ConvertVideoPlatformAbilityStruct(&ctx, 0, record.data(), uint32_t(record.size()), nullptr, out.data(),
                                              uint32_t(out.size()), 1);
    EXPECT_EQ(0, r);
    return std::string(out.data());
}

} // namespace

// The binary replies of the older and newer devices, converted here, reach the
// decoder and video platform documents.
TEST(AbilityRecords, RepliesReachTheAbilityDocuments)
{
    // 608 from a device of 0x04012E05: its own 1184-byte record.
    Bytes reply(1184, 0);
    PutBe32(reply.data(), 1184);
    reply[4] = 2;     // DSPs
    reply[5] = 8;     // decode channels
    reply[6] = 1;     // the first
    reply[12] = 1;    // one VGA output from 1
    reply[13] = 1;
    PutBe32(&reply[16], 0x0501683C);
    reply[144] = 2;   // two BNC outputs
    reply[145] = 1;
    reply[540] = 1;   // VGA 1 shows one and four windows
    reply[541] = 1;
    reply[544] = 1;
    reply[545] = 4;
    reply[1064] = 1;
    Bytes rec(1184);
    ASSERT_EQ(0, ConvertDecoderAbility608(A(rec), W(reply)));
    std::string doc = DecoderDocument(rec);
    EXPECT_NE(std::string::npos, doc.find("<dspNum>2</dspNum>")) << doc;
    EXPECT_NE(std::string::npos, doc.find("720P_60HZ")) << doc;
    EXPECT_NE(std::string::npos, doc.find("opt=\"1,4\"")) << doc;
    EXPECT_NE(std::string::npos, doc.find("SupportAutoReboot")) << doc;
    EXPECT_NE(std::string::npos, doc.find("bnc2")) << doc;

    // 608 below 0x04012E05: the 512 reply, widened. VGA flag 6 is the 720p mode.
    Bytes old(196, 0);
    old[4] = 16;      // decode channels
    old[5] = 1;
    old[6] = 1;       // VGA outputs
    old[7] = 0;       // BNC outputs
    old[108] = 3;     // DSPs
    PutBe32(&old[124], 1u << 6);
    Bytes r276(276), r1184(1184);
    ASSERT_EQ(0, ConvertDecoderAbility(W(old), A(r276), 1));
    ASSERT_EQ(0, ConvertDecoderAbility608Old(A(r276), A(r1184)));
    doc = DecoderDocument(r1184);
    EXPECT_NE(std::string::npos, doc.find("<dspNum>3</dspNum>")) << doc;
    EXPECT_NE(std::string::npos, doc.find("720P_60HZ")) << doc;
    EXPECT_NE(std::string::npos, doc.find("vga1")) << doc;

    // 560 on both sides of 0x040028C1: the serial ports reach the document from
    // their places in either reply.
    Bytes v41(25144, 0), oldPlatform(16667, 0);
    v41[4] = 3;
    oldPlatform[4] = 3;
    v41[24984] = 2;
    v41[24985] = 1;
    v41[24986] = 1;
    oldPlatform[16664] = 2;
    oldPlatform[16665] = 1;
    oldPlatform[16666] = 1;
    Bytes p1(25624), p2(25624);
    ASSERT_EQ(0, ConvertVideoPlatformAbilityV41(A(p1), W(v41), 1));
    ASSERT_EQ(0, ConvertVideoPlatformAbility(A(p2), W(oldPlatform), 1));
    const std::string d1 = PlatformDocument(p1), d2 = PlatformDocument(p2);
    EXPECT_NE(std::string::npos, d1.find("<codeSubSystemNum>3</codeSubSystemNum>")) << d1;
    EXPECT_NE(std::string::npos, d1.find("RS485PortNo min=\"1\" max=\"2\"")) << d1;
    EXPECT_NE(std::string::npos, d2.find("RS485PortNo min=\"1\" max=\"2\"")) << d2;
}
