// Residual coding on its own: the CAVLC code tables, one block read
// from known bits, the macroblock type and intra mode readers, and the
// inverse transforms on the examples the standard's arithmetic fixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "H264BitWriter.h"
#include "H264TestUtil.h"
#include "h264/H264Bitstream.h"
#include "h264/H264CavlcTables.h"
#include "h264/H264DecContext.h"
#include "h264/H264MbCavlc.h"
#include "h264/H264Tables.h"
#include "h264/H264Transform.h"

namespace {

struct BitSource {
    std::vector<uint8_t> bytes;
    H264DEC_BITSTREAM bs{};
    explicit BitSource(const std::string& bits)
    {
        H264BitWriter w;
        for (char c : bits)
            w.u(1, c == '1');
        bytes = w.bytes();
        bytes.resize(bytes.size() + 8, 0);
        H264DEC_InitBitReaderAt(&bs, bytes.data(), uint32_t(bytes.size()));
        bs.payloadBits = int32_t(bits.size());
    }
};

// Checks that a list of code words is prefix-free and returns its Kraft sum.
double PrefixCode(const std::vector<std::string>& codes, std::string* clash)
{
    double sum = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        sum += 1.0 / double(1ull << codes[i].size());
        for (size_t j = 0; j < codes.size(); ++j)
            if (i != j && codes[j].compare(0, codes[i].size(), codes[i]) == 0)
                *clash = codes[i] + " / " + codes[j];
    }
    return sum;
}

// The Kraft sum of a code that leaves only the all-zero pattern unused: 1
// when a word of zeros is itself a code, else 1 - 2^-(most leading zeros + 1).
double Complete(const std::vector<std::string>& codes)
{
    size_t most = 0;
    for (const std::string& c : codes) {
        size_t z = c.find('1');
        if (z == std::string::npos)
            return 1.0;
        most = std::max(most, z);
    }
    return 1.0 - 1.0 / double(1ull << (most + 1));
}

void Add(std::vector<std::string>& v, const char* c)
{
    if (c && *c)
        v.push_back(c);
}

}  // namespace

TEST(H264Cavlc, CodeTablesArePrefixCodes)
{
    for (int k = 0; k < 4; ++k) {
        std::vector<std::string> codes;
        for (auto& row : kH264CoeffTokenCodes[k])
            for (const char* c : row)
                Add(codes, c);
        EXPECT_EQ(codes.size(), k == 3 ? 14u : 62u) << "coeff_token class " << k;
        std::string clash;
        double sum = PrefixCode(codes, &clash);
        EXPECT_TRUE(clash.empty()) << "coeff_token class " << k << ": " << clash;
        // Only the all-zero words are left unused.
        EXPECT_DOUBLE_EQ(sum, Complete(codes)) << "coeff_token class " << k;
    }
    // Every table is a prefix code that leaves at most the all-zero pattern unused.
    auto complete = [](const char* const* row, int n, const std::string& what) {
        std::vector<std::string> codes;
        for (int i = 0; i < n; ++i)
            Add(codes, row[i]);
        std::string clash;
        EXPECT_DOUBLE_EQ(PrefixCode(codes, &clash), Complete(codes)) << what;
        EXPECT_TRUE(clash.empty()) << what << ": " << clash;
    };
    for (int t = 0; t < 15; ++t)
        complete(kH264TotalZerosCodes[t], 16, "total_zeros " + std::to_string(t + 1));
    for (int t = 0; t < 3; ++t)
        complete(kH264ChromaDcTotalZerosCodes[t], 4, "chroma DC total_zeros " + std::to_string(t + 1));
    for (int t = 0; t < 6; ++t)
        complete(kH264RunBeforeCodes[t], 15, "run_before " + std::to_string(t + 1));
    complete(kH264RunBeforeCodes[6], 15, "run_before 7+");
}

TEST(H264Cavlc, NcAndFixedLengthTokens)
{
    EXPECT_EQ(H264DEC_PredictNc(3, kH264NotAvailable), 3);
    EXPECT_EQ(H264DEC_PredictNc(kH264NotAvailable, 3), 3);
    EXPECT_EQ(H264DEC_PredictNc(3, 4), 4);
    EXPECT_EQ(H264DEC_PredictNc(kH264NotAvailable, kH264NotAvailable), 0);
    EXPECT_EQ(H264DEC_PredictNc(16, 16), 16);

    struct Case {
        const char* bits;
        int nC, total, ones;
    } cases[] = {
        {"000011", 8, 0, 0}, {"000001", 9, 1, 1}, {"000000", 16, 1, 0}, {"111111", 8, 16, 3},
        {"1", 0, 0, 0},      {"01", 1, 1, 1},     {"11", 2, 0, 0},      {"1111", 5, 0, 0},
        {"01", -1, 0, 0},    {"0000000", -1, 4, 3},
    };
    for (const Case& c : cases) {
        BitSource s(c.bits);
        int total = -1, ones = -1;
        ASSERT_EQ(H264DEC_ReadCoeffToken(&s.bs, c.nC, &total, &ones), 1) << c.bits;
        EXPECT_EQ(total, c.total) << c.bits << " nC " << c.nC;
        EXPECT_EQ(ones, c.ones) << c.bits << " nC " << c.nC;
        EXPECT_EQ(s.bs.pos, std::strlen(c.bits)) << c.bits;
    }
    BitSource none("0000000000000000");
    int total = 0, ones = 0;
    EXPECT_EQ(H264DEC_ReadCoeffToken(&none.bs, 0, &total, &ones), 0);
}

TEST(H264Cavlc, BlockFromKnownBits)
{
    // The levels 0, 3, 0, 1, -1, -1, 0, 1 in scan order with nC 0:
    // coeff_token, trailing-one signs, two levels, total_zeros, four runs.
    BitSource s("0000100" "011" "1" "0010" "111" "10" "1" "1" "01");
    int16_t out[16] = {};
    int count = 0;
    ASSERT_EQ(H264DEC_BlockCavlc(&s.bs, kH264ZigzagCol4x4, 0, 16, 0, out, &count, 15), 1);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(int(s.bs.pos), s.bs.payloadBits);
    const int inScan[16] = {0, 3, 0, 1, -1, -1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(out[kH264ZigzagCol4x4[k]], inScan[k]) << "scan position " << k;

    // The same levels in an AC block start one scan position later; more
    // levels than the block holds fail it.
    BitSource ac("0000100" "011" "1" "0010" "111" "10" "1" "1" "01");
    int16_t acOut[16] = {};
    ASSERT_EQ(H264DEC_BlockCavlc(&ac.bs, kH264ZigzagCol4x4, 1, 15, 0, acOut, &count, 15), 1);
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(acOut[kH264ZigzagCol4x4[k + 1]], inScan[k]) << "scan position " << k + 1;
    BitSource sixteen("0000000000000100");  // TotalCoeff 16 with nC 0
    EXPECT_EQ(H264DEC_BlockCavlc(&sixteen.bs, kH264ZigzagCol4x4, 1, 15, 0, acOut, &count, 15), 0);
}

// The block reader keeps its own bit position and reads each level from one
// window; on any bits it must give what the separate code-word readers give.
TEST(H264Cavlc, BlockReaderMatchesCodeWordReaders)
{
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const int ncs[] = {0, 1, 2, 3, 4, 7, 8, 16};
    int decoded = 0, escapes = 0;
    for (int trial = 0; trial < 6000; ++trial) {
        // Dense random bits, and sparse ones whose long zero runs reach the
        // level escapes and the longest code words.
        const int ones = trial % 3 == 0 ? 3 : trial % 3 == 1 ? 50 : 97;
        std::vector<uint8_t> bytes(48 + 8, 0);
        for (size_t i = 0; i + 8 < bytes.size(); ++i)
            for (int b = 0; b < 8; ++b)
                if (int(next() % 100) < ones)
                    bytes[i] |= uint8_t(0x80 >> b);
        const int nC = ncs[trial % 8];
        const int maxCount = (trial / 8) % 2 ? 15 : 16;
        const int first = maxCount == 15 ? 1 : 0;
        // The buffer's end cuts the last window short on some trials.
        const uint32_t length = uint32_t(bytes.size()) - uint32_t(trial % 5 == 0 ? 8 + next() % 40 : 0);

        H264DEC_BITSTREAM fused{};
        H264DEC_InitBitReaderAt(&fused, bytes.data(), length);
        int16_t out[16] = {};
        int count = -1;
        const int ok = H264DEC_BlockCavlc(&fused, kH264ZigzagCol4x4, first, maxCount, nC, out, &count, 15);

        H264DEC_BITSTREAM bs{};
        H264DEC_InitBitReaderAt(&bs, bytes.data(), length);
        int16_t want[16] = {};
        int total = 0, t1 = 0, wantOk = 1;
        if (!H264DEC_ReadCoeffToken(&bs, nC, &total, &t1) || total > maxCount) {
            wantOk = 0;
            total = 0;
        } else if (total) {
            int levels[16];
            int zeros = 0;
            wantOk = H264DEC_ReadLevels(&bs, total, t1, levels);
            if (wantOk && total < maxCount) {
                zeros = H264DEC_ReadTotalZeros(&bs, total);
                wantOk = zeros >= 0 && zeros + total <= maxCount;
            }
            int pos = first + total + zeros - 1;
            for (int i = 0; wantOk && i < total; ++i) {
                if (i > 0) {
                    int run = 0;
                    if (zeros > 0) {
                        run = H264DEC_ReadRunBefore(&bs, zeros);
                        if (run < 0 || run > zeros) {
                            wantOk = 0;
                            break;
                        }
                        zeros -= run;
                    }
                    pos -= run + 1;
                }
                want[kH264ZigzagCol4x4[pos & 15]] = int16_t(levels[i]);
                if (levels[i] > 15 || levels[i] < -15)
                    ++escapes;
            }
        }
        ASSERT_EQ(ok, wantOk) << "trial " << trial;
        EXPECT_EQ(count, total) << "trial " << trial;
        if (!ok)
            continue;
        ++decoded;
        EXPECT_EQ(fused.pos, bs.pos) << "trial " << trial;
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(out[k], want[k]) << "trial " << trial << " coefficient " << k;
    }
    // The inputs reached both the decodable blocks and the escape levels.
    EXPECT_GT(decoded, 1000);
    EXPECT_GT(escapes, 20);
}

TEST(H264Cavlc, IntraModePrediction)
{
    struct Case {
        int left, up;
        const char* bits;
        int mode;
    } cases[] = {
        {1, 4, "0010", 3},   // predicted 1, rem 2 -> 3
        {5, 6, "0010", 2},   // predicted 5, rem 2 -> 2
        {-1, 7, "1", 2},     // a neighbour predicting DC
        {8, 8, "1", 8},
        {3, 3, "0111", 8},
    };
    for (const Case& c : cases) {
        int8_t cache[40];
        std::memset(cache, 0, sizeof(cache));
        cache[kH264CacheOrigin - 1] = int8_t(c.left);
        cache[kH264CacheOrigin - 8] = int8_t(c.up);
        // Only block 0 matters here; the other blocks read flag 1.
        BitSource s(std::string(c.bits) + std::string(15, '1'));
        ASSERT_EQ(H264DEC_ReadIntraNxNModes(&s.bs, cache, 1), 1);
        EXPECT_EQ(cache[kH264CacheOrigin], c.mode) << c.left << "/" << c.up << " " << c.bits;
    }
}

TEST(H264Cavlc, MacroblockTypes)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(64, 48, 1));
    H264DEC_CONTEXT* c = d.ctx;
    H264DEC_MB_INFO mb{};
    c->sliceType = 2;
    c->mbX = 1;
    c->mbY = 0;
    EXPECT_EQ(H264DEC_MapIntraMbType(c, &mb, 25), 1);
    EXPECT_EQ(mb.mbType, 0x80);
    EXPECT_EQ(mb.cbp, 0x62F);
    EXPECT_EQ(H264DEC_MapIntraMbType(c, &mb, 26), 0);
    EXPECT_EQ(H264DEC_MapIntraMbType(c, &mb, 1), 0);  // vertical in the top row
    EXPECT_EQ(H264DEC_MapIntraMbType(c, &mb, 4), 0);  // plane in the top row
    ASSERT_EQ(H264DEC_MapIntraMbType(c, &mb, 2), 1);  // horizontal beside a left neighbour
    EXPECT_EQ(c->intra16Mode, 1);
    c->mbX = 0;
    EXPECT_EQ(H264DEC_MapIntraMbType(c, &mb, 2), 0);
    ASSERT_EQ(H264DEC_MapIntraMbType(c, &mb, 3), 1);  // DC is always possible
    EXPECT_EQ(mb.mbType, 0x20);
    EXPECT_EQ(c->intra16Mode, 0);
    EXPECT_EQ(mb.cbp, 0);
    c->mbY = 1;
    ASSERT_EQ(H264DEC_MapIntraMbType(c, &mb, 13), 1);  // vertical, chroma 0, luma 15
    EXPECT_EQ(c->intra16Mode, 2);
    EXPECT_EQ(mb.cbp, 0x0F);
    ASSERT_EQ(H264DEC_MapIntraMbType(c, &mb, 24), 1);
    EXPECT_EQ(c->intra16Mode, 3);
    EXPECT_EQ(mb.cbp, 0x2F);

    // P: mb_skip_run 5 then mb_type 0 are five skipped macroblocks and one P_L0_16x16.
    c->sliceType = 0;
    c->skipRun = -1;
    H264BitWriter w;
    w.ue(5);
    w.ue(0);
    std::vector<uint8_t> bytes = w.bytes();
    bytes.resize(bytes.size() + 8);
    H264DEC_InitBitReaderAt(&c->bs, bytes.data(), uint32_t(bytes.size()));
    for (int i = 0; i < 6; ++i) {
        int value = 0;
        ASSERT_EQ(H264DEC_ReadMbTypeCavlc(c, &value), 1);
        c->skipped = 0;
        ASSERT_EQ(H264DEC_MapMbTypeCavlc(c, &mb, value), 1);
        EXPECT_EQ(mb.mbType, i < 5 ? 0x1400 : 0x1000) << i;
        EXPECT_EQ(c->skipped, i < 5) << i;
    }
    EXPECT_EQ(c->skipRun, -1);

    // B: run 0 and mb_type 0 are B_Direct_16x16 (coded); run 1 is one B_Skip.
    c->sliceType = 1;
    H264BitWriter b;
    b.ue(0);
    b.ue(0);
    b.ue(1);
    bytes = b.bytes();
    bytes.resize(bytes.size() + 8);
    H264DEC_InitBitReaderAt(&c->bs, bytes.data(), uint32_t(bytes.size()));
    int value = 0;
    c->skipped = 0;
    ASSERT_EQ(H264DEC_ReadMbTypeCavlc(c, &value), 1);
    ASSERT_EQ(H264DEC_MapMbTypeCavlc(c, &mb, value), 1);
    EXPECT_EQ(mb.mbType, 0x800);
    EXPECT_EQ(c->skipped, 0);
    ASSERT_EQ(H264DEC_ReadMbTypeCavlc(c, &value), 1);
    ASSERT_EQ(H264DEC_MapMbTypeCavlc(c, &mb, value), 1);
    EXPECT_EQ(mb.mbType, 0x800);
    EXPECT_EQ(c->skipped, 1);
    EXPECT_EQ(c->skipRun, 0);  // the next macroblock reads mb_type without a new run
}

namespace {

struct Block {
    uint8_t pix[8 * 16];
    static constexpr int kPitch = 16;
    explicit Block(uint8_t fill) { std::memset(pix, fill, sizeof(pix)); }
};

}  // namespace

TEST(H264Transform, FlatDcExamplesAndClipping)
{
    struct Case {
        int qp, level, before, after;
    } cases[] = {
        {0, 1, 100, 100},   // 10: (10 + 32) >> 6 = 0
        {24, 1, 100, 103},  // 160 -> 3
        {51, 1, 100, 156},  // 3584 -> 56
        {24, 4, 250, 255},  // +10 saturates
        {24, -4, 3, 0},     // -10 saturates
    };
    for (const Case& c : cases) {
        Block b(uint8_t(c.before));
        alignas(16) int16_t coeffs[16] = {};
        coeffs[0] = int16_t(c.level);
        H264DSP_Residual4x4Add_C(b.pix, coeffs, kH264Dequant.flat4x4[c.qp], Block::kPitch);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(b.pix[y * Block::kPitch + x], c.after) << "qp " << c.qp << " level " << c.level;
        EXPECT_EQ(b.pix[4], c.before);  // outside the block
        for (int16_t v : coeffs)
            EXPECT_EQ(v, 0);
    }

    // The scaled form with the flat weight 16 equals the flat form.
    for (int qp : {0, 5, 23, 24, 35, 36, 51}) {
        int32_t ls[16];
        for (int p = 0; p < 16; ++p)
            ls[p] = 16 * H264NormAdjust4x4(qp % 6, p);
        alignas(16) int16_t a[16], s[16];
        for (int p = 0; p < 16; ++p)
            a[p] = s[p] = int16_t((p * 7 + qp) % 9 - 4);
        Block ba(128), bs(128);
        H264DSP_Residual4x4Add_C(ba.pix, a, kH264Dequant.flat4x4[qp], Block::kPitch);
        H264DSP_Residual4x4AddScaled_C(bs.pix, s, Block::kPitch, ls, qp);
        EXPECT_EQ(std::memcmp(ba.pix, bs.pix, sizeof(ba.pix)), 0) << "qp " << qp;
        int32_t ls8[64];
        for (int p = 0; p < 64; ++p)
            ls8[p] = 16 * H264NormAdjust8x8(qp % 6, p);
        alignas(16) int16_t a8[64], s8[64];
        for (int p = 0; p < 64; ++p)
            a8[p] = s8[p] = int16_t((p * 5 + qp) % 7 - 3);
        Block ca(128), cs(128);
        H264DSP_Residual8x8Add_C(ca.pix, a8, kH264Dequant.flat8x8[qp], Block::kPitch);
        H264DSP_Residual8x8AddScaled_C(cs.pix, s8, Block::kPitch, ls8, qp);
        EXPECT_EQ(std::memcmp(ca.pix, cs.pix, sizeof(ca.pix)), 0) << "8x8 qp " << qp;
        for (int p = 0; p < 64; ++p)
            EXPECT_EQ(a8[p] | s8[p], 0);
    }
}

TEST(H264Transform, ChromaDcReachesOnlyItsComponent)
{
    // Cb DC of block 0 equal to 1 at QPc 30: every Cb sample rises by 3.
    uint8_t pix[8 * 32];
    for (int i = 0; i < 8 * 32; ++i)
        pix[i] = uint8_t(i & 1 ? 200 : 50);
    alignas(16) int16_t coeffs[128] = {};
    coeffs[0] = 1;
    H264DSP_ChromaResidualAdd_C(pix, coeffs, kH264Dequant.flat4x4[30], kH264Dequant.flat4x4[30], 32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(pix[y * 32 + x], x >= 16 ? (x & 1 ? 200 : 50) : x & 1 ? 200 : 53) << x << "," << y;
    for (int16_t v : coeffs)
        EXPECT_EQ(v, 0);
}

TEST(H264Transform, Intra16x16DcAllEqual)
{
    // Equal DC levels concentrate in the first Hadamard output only.
    alignas(16) int16_t luma[256] = {};
    int16_t dc[16] = {};
    dc[0] = 2;
    H264DEC_ScaleIntra16x16Dc(luma, dc, 28, 0, 0, kH264Dequant.flat4x4[28][0]);
    // f = 2 everywhere, (2 * (16 << 4) + 2) >> 2 = 128.
    for (int b = 0; b < 16; ++b)
        EXPECT_EQ(luma[16 * b], 128) << b;
}
