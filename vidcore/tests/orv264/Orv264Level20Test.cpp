// Level-20 macroblock syntax on hand-written bits: the intra-mode pair and
// context tables, the three run-level codes with their long forms, the
// double scan, the 8x8 position groups and runs, chroma DC, the watermark
// nibbles and the direct vectors.
#include <gtest/gtest.h>

#include "../h264/H264BitWriter.h"
#include "Orv264TestUtil.h"
#include "orv264/Orv264Internal.h"

namespace {

class Level20Parse : public ::testing::Test {
protected:
    // One macroblock of a 16x16 picture.
    int parse(H264BitWriter& w, int sliceType, uint32_t flags, int qp)
    {
        ctx = dec.ctx();
        bits = w.size();
        bytes = w.bytes();
        ctx->level = 20;
        ctx->sliceType = sliceType;
        ctx->flags = flags;
        ctx->qp = qp;
        ctx->curSet = &ctx->sets[0];
        ctx->mbX = ctx->mbY = ctx->mbIndex = 0;
        ctx->skipRun = -1;
        std::memset(ctx->coeffs, 0, sizeof(ctx->coeffs));
        H264DEC_InitBitReaderAt(&ctx->bs, bytes.data(), uint32_t(bytes.size()));
        return ORV264_ParseMbLevel20(ctx);
    }
    int16_t c(int block, int pos) const { return ctx->coeffs[16 * block + pos]; }

    Orv264TestDecoder dec{16, 16};
    ORV264DEC_CONTEXT* ctx = nullptr;
    std::vector<uint8_t> bytes;
    size_t bits = 0;
};

void Eob(H264BitWriter& w, int n = 1)
{
    for (int i = 0; i < n; ++i)
        w.u(1, 1);
}

TEST_F(Level20Parse, IntraModePairs)
{
    H264BitWriter w;
    w.ue(0);  // Intra 4x4
    for (int code : {2, 9, 14, 35, 20, 7, 23, 30})
        w.ue(uint64_t(code));
    w.ue(3);  // pattern 0
    ASSERT_EQ(parse(w, ORV_SLICE_I, 0x04, 14), 2);
    const int8_t want[16] = {0, 4, 0, 0, 0, 1, 5, 2, 0, 5, 1, 1, 1, 1, 4, 2};
    for (int b = 0; b < 16; ++b)
        EXPECT_EQ(ctx->intraModes[b], want[b]) << "block " << b;
    EXPECT_EQ(ctx->bs.pos, bits);

    H264BitWriter bad;
    bad.ue(0);
    bad.ue(36);
    EXPECT_EQ(parse(bad, ORV_SLICE_I, 0x04, 14), -1);
}

TEST_F(Level20Parse, Intra8x8ModePairs)
{
    H264BitWriter w;
    w.ue(0);
    w.ue(12);
    w.ue(31);
    w.ue(3);
    ASSERT_EQ(parse(w, ORV_SLICE_I, 0x0C, 14), 2);
    const int8_t want[4] = {0, 5, 0, 1};
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(ctx->intraModes[b], want[b]) << "block " << b;
}

TEST_F(Level20Parse, InterCodeShortAndLong)
{
    H264BitWriter w;
    w.ue(0);  // no skip
    w.ue(0);  // P 16x16
    w.se(0);
    w.se(0);
    w.ue(2);  // pattern 1
    w.se(5);  // mb_qp_delta, not used
    w.u(3, 0b010);                 // (0, +1) at zigzag 0 -> position 0
    w.u(5, 0b00111);               // (2, -1) at zigzag 3 -> position 2
    w.u(11, 0b00000100110);        // long: run 3, level 1 + R1[3] = 2 at zigzag 7 -> position 9
    Eob(w, 4);
    ASSERT_EQ(parse(w, ORV_SLICE_P, 0x04, 14), 2);
    EXPECT_EQ(c(0, 0), 1);
    EXPECT_EQ(c(0, 2), -1);
    EXPECT_EQ(c(0, 9), 2);
    EXPECT_EQ(ctx->mbInfo[0].codedBits, 1);
    EXPECT_EQ(ctx->qp, 14);
    EXPECT_EQ(ctx->bs.pos, bits);
}

TEST_F(Level20Parse, IntraDoubleScanBelowQp24)
{
    const uint8_t firstRun[8] = {0, 4, 8, 9, 10, 12, 13, 14};
    H264BitWriter w;
    w.ue(0);
    for (int k = 0; k < 8; ++k)
        w.ue(0);
    w.ue(29);  // pattern 1 (intra column)
    w.se(0);
    // Block 0: (0, 2), (1, 1); then the long intra code 2 + R2[0] - 1 = 10, negative.
    w.u(5, 0b00110);
    w.u(5, 0b00100);
    Eob(w);
    w.u(11, 0b00000100001);
    Eob(w);
    // Block 1: a full first run of eight; its end-of-block code is read and not used.
    for (int k = 0; k < 8; ++k)
        w.u(3, 0b010);
    Eob(w);
    Eob(w);
    Eob(w, 4);  // blocks 4 and 5
    ASSERT_EQ(parse(w, ORV_SLICE_I, 0x04, 20), 2);
    EXPECT_EQ(c(0, 0), 2);
    EXPECT_EQ(c(0, 8), 1);
    EXPECT_EQ(c(0, 1), -10);
    for (int p : firstRun)
        EXPECT_EQ(c(1, p), 1) << p;
    EXPECT_EQ(ctx->mbInfo[0].codedBits, 0x3);
    EXPECT_EQ(ctx->bs.pos, bits);
}

TEST_F(Level20Parse, Intra8x8PositionGroups)
{
    H264BitWriter w;
    w.ue(0);
    w.ue(0);
    w.ue(0);
    w.ue(29);
    w.se(0);
    w.u(3, 0b010);  // run 0, first half: position 0
    Eob(w, 4);      // rest of run 0, run 1
    Eob(w);         // run 2 first half
    w.u(5, 0b00100);  // run 2 second half, (1, 1): position 11
    Eob(w);
    Eob(w, 2);  // run 3
    ASSERT_EQ(parse(w, ORV_SLICE_I, 0x0C, 10), 2);
    EXPECT_EQ(ctx->coeffs[0], 1);
    EXPECT_EQ(ctx->coeffs[11], 1);
    EXPECT_EQ(ctx->mbInfo[0].codedBits, 0);  // these macroblocks set no coded-block bits
    EXPECT_EQ(ctx->bs.pos, bits);
}

TEST_F(Level20Parse, Inter8x8Runs)
{
    H264BitWriter w;
    w.ue(0);
    w.ue(0);
    w.se(0);
    w.se(0);
    w.ue(2);
    w.se(0);
    Eob(w);
    w.u(3, 0b010);
    w.u(3, 0b010);
    Eob(w);
    Eob(w, 2);
    ASSERT_EQ(parse(w, ORV_SLICE_P, 0x0C, 10), 2);
    EXPECT_EQ(ctx->coeffs[8], 1);
    EXPECT_EQ(ctx->coeffs[16], 1);
    EXPECT_EQ(ctx->mbInfo[0].codedBits, 0x33);
}

TEST_F(Level20Parse, ChromaDcAndWatermark)
{
    ctx = dec.ctx();
    ctx->userData = 1;
    ctx->watermarkIndex = 0;
    H264BitWriter w;
    w.ue(0);
    w.ue(0);
    w.se(0);
    w.se(0);
    w.ue(6);  // pattern 32
    w.se(0);
    w.u(5, 0b00110);    // U DC: (1, +1) -> block 17
    Eob(w);
    w.u(7, 0b0001001);  // V DC: long code, 1 + R3[0] = 3, negative -> block 20
    Eob(w);
    w.u(3, 0b010);      // block 16: +1 at position 4
    w.u(3, 0b011);      // -1 at position 1
    w.u(7, 0b0001000);  // (0, +2) at position 2: an even level
    Eob(w);
    w.u(5, 0b00110);    // block 17: (2, +1) at position 2
    Eob(w);
    Eob(w, 6);
    ASSERT_EQ(parse(w, ORV_SLICE_P, 0x04, 14), 2);
    EXPECT_EQ(c(17, 0), 1);
    EXPECT_EQ(c(20, 0), -3);
    EXPECT_EQ(c(16, 4), 1);
    EXPECT_EQ(c(16, 1), -1);
    EXPECT_EQ(c(16, 2), 2);
    EXPECT_EQ(c(17, 2), 1);
    // Low nibble: 4 ^ 1 (the even level does not count, nor block 17's DC); high nibble: 2.
    EXPECT_EQ(ctx->watermark[0], 0x25);
    EXPECT_EQ(ctx->watermark[1], 0);
    // Four bytes fill this picture's buffer: the index stays on the last byte.
    EXPECT_EQ(ctx->watermarkIndex, 3u);
    EXPECT_EQ(ctx->bs.pos, bits);
}

TEST_F(Level20Parse, DirectVectors)
{
    struct Case {
        uint32_t flags;
        ORV264_MV col;
        ORV264_MV l0, l1;
    };
    // Index 1 of distance 3. Half-sample mode rounds toward zero to even;
    // the quarter-sample modes clamp edge macroblocks (this one is every edge).
    const Case cases[] = {{0x04, {-9, 7}, {-2, 2}, {6, -4}},
                          {0x05, {-400, 400}, {-120, 116}, {116, -120}},
                          {0x06, {-400, 400}, {-124, 120}, {120, -124}}};
    for (const Case& k : cases) {
        ctx = dec.ctx();
        ctx->bIndex = 1;
        ctx->anchorDistance = 3;
        ctx->sets[0].colMv[0] = k.col;
        H264BitWriter w;
        w.ue(1);  // skipped: direct
        ASSERT_EQ(parse(w, ORV_SLICE_B, k.flags, 14), 1);
        EXPECT_EQ(ctx->directMv[0][0].x, k.l0.x);
        EXPECT_EQ(ctx->directMv[0][0].y, k.l0.y);
        EXPECT_EQ(ctx->directMv[1][0].x, k.l1.x);
        EXPECT_EQ(ctx->directMv[1][0].y, k.l1.y);
    }
}

TEST_F(Level20Parse, Intra16x16InPReadsAVector)
{
    H264BitWriter w;
    w.ue(0);
    w.ue(8);  // P value 9: Intra 16x16 DC, no pattern
    w.se(3);
    w.se(-2);
    w.ue(3);
    ctx = dec.ctx();
    ctx->sets[0].mbByte[0] = 0xFF;
    ASSERT_EQ(parse(w, ORV_SLICE_P, 0x04, 14), 2);
    EXPECT_EQ(ctx->mbInfo[0].kind, ORV_MB_INTRA16);
    EXPECT_EQ(ctx->sets[0].colMv[0].x, 3);
    EXPECT_EQ(ctx->sets[0].colMv[0].y, -2);
    EXPECT_EQ(ctx->sets[0].mbByte[0], 0);
    EXPECT_EQ(ctx->bs.pos, bits);
}

}  // namespace
