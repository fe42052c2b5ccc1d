// Watermark bytes from intra modes and chroma level parities: the worked
// examples on the extractors, and what whole I, P and B pictures add.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "H264StreamHarness.h"
#include "h264/H264Motion.h"
#include "h264/H264Watermark.h"

namespace {

// A mode cache of the macroblock's own 4x4 blocks (rows of 8), all DC.
struct Modes {
    int8_t cache[40];
    Modes() { std::memset(cache, 2, sizeof(cache)); }
    // Block in luma4x4BlkIdx order.
    void Set(int blk, int mode)
    {
        const int x = 2 * ((blk >> 2) & 1) + (blk & 1), y = 2 * (blk >> 3) + ((blk >> 1) & 1);
        cache[kH264CacheOrigin + 8 * y + x] = int8_t(mode);
    }
    const int8_t* Own() const { return cache + kH264CacheOrigin; }
};

struct Instance {
    TestDecoder d;
    Instance()
    {
        EXPECT_TRUE(d.Make(64, 48, 0));
        d.ctx->mbX = 1;
        d.ctx->mbY = 1;
        d.ctx->wmModePos = 0;
        d.ctx->wmCoeffPos = 0;
    }
};

}  // namespace

TEST(H264Watermark, ModeBytes)
{
    struct Case {
        int blk, mode;
        uint8_t byte;
    } cases[] = {
        {-1, 0, 0x00},  // all DC
        {1, 0, 0x02},   // vertical in block 1: bit 2
        {8, 1, 0x10},   // horizontal in block 8: bit 17
        {0, 4, 0x01},   // diagonal down right in block 0: bits 0 and 1
        {3, 7, 0x00},   // a mode without a bit pair counts as (0, 0)
    };
    for (const Case& c : cases) {
        Instance in;
        Modes m;
        if (c.blk >= 0)
            m.Set(c.blk, c.mode);
        H264DEC_ModeWatermarkByte(in.d.ctx, m.Own());
        ASSERT_EQ(in.d.ctx->wmModePos, 1u) << c.blk;
        EXPECT_EQ(in.d.ctx->wmMode[0], c.byte) << c.blk;
    }
}

TEST(H264Watermark, FirstRowAndColumnAddNoModeByte)
{
    for (int edge = 0; edge < 2; ++edge) {
        Instance in;
        (edge ? in.d.ctx->mbX : in.d.ctx->mbY) = 0;
        Modes m;
        m.Set(1, 0);
        H264DEC_ModeWatermarkByte(in.d.ctx, m.Own());
        EXPECT_EQ(in.d.ctx->wmModePos, 0u);
    }
}

TEST(H264Watermark, CoefficientBytes)
{
    Instance in;
    int16_t chroma[128] = {};
    chroma[5] = 3;         // Cb 0: odd at offset 5 -> low nibble 5
    chroma[16 + 2] = -4;   // Cb 1: even
    chroma[0] = 7;         // the DC never counts
    chroma[32 + 3] = -1;   // Cb 2 offset 3, Cb 3 offsets 1 and 2: 1 ^ 2 = 3
    chroma[48 + 1] = 1;
    chroma[48 + 2] = 5;
    chroma[64 + 15] = 9;   // Cr 0 offset 15
    chroma[112 + 8] = 1;   // Cr 3 offset 8
    H264DEC_CoefWatermarkBytes(in.d.ctx, chroma);
    ASSERT_EQ(in.d.ctx->wmCoeffPos, 4u);
    EXPECT_EQ(in.d.ctx->wmCoeff[0], 0x05);
    EXPECT_EQ(in.d.ctx->wmCoeff[1], 0x33);
    EXPECT_EQ(in.d.ctx->wmCoeff[2], 0x0F);
    EXPECT_EQ(in.d.ctx->wmCoeff[3], 0x80);
}

TEST(H264Watermark, FullBufferOverwritesItsLastByte)
{
    Instance in;
    H264DEC_CONTEXT* ctx = in.d.ctx;
    ctx->wmModePos = ctx->wmModeLast + 5;
    Modes m;
    m.Set(1, 0);
    H264DEC_ModeWatermarkByte(ctx, m.Own());
    EXPECT_EQ(ctx->wmMode[ctx->wmModeLast], 0x02);
    EXPECT_EQ(ctx->wmModePos, ctx->wmModeLast + 1);
    m.Set(8, 1);
    H264DEC_ModeWatermarkByte(ctx, m.Own());
    EXPECT_EQ(ctx->wmMode[ctx->wmModeLast], 0x12);
    EXPECT_EQ(ctx->wmModePos, ctx->wmModeLast + 1);
}

// Whole pictures: an I picture adds four coefficient bytes per macroblock and
// at most one mode byte per macroblock off the first row and column; P and B
// pictures add nothing; with user data off nothing is written.
TEST(H264WatermarkStreams, IPicturesFillTheBuffersOthersDoNot)
{
    for (const char* name : {"cabac-medium-high", "cavlc-default", "cabac-intra", "cavlc-intra"}) {
        const Bytes stream = ReadFile(H264FixtureDir("filtered") + name + ".264");
        ASSERT_FALSE(stream.empty()) << name;
        for (int on = 0; on < 2; ++on) {
            TestDecoder d;
            ASSERT_TRUE(d.Make(176, 144, 16));
            ASSERT_EQ(H264DEC_EnableUserData(d.handle, on), H264DEC_OK);
            ASSERT_EQ(H264DEC_SetPostProcess1(d.handle, 1), H264DEC_OK);
            const uint32_t mbs = uint32_t(d.ctx->mbCount);
            int unit = 0, iPictures = 0, modeBytes = 0;
            for (const Bytes& au : AccessUnits(stream)) {
                const uint32_t r = d.Decode(au);
                ASSERT_TRUE(r == H264DEC_OK || r == H264DEC_NO_OUTPUT) << name << " unit " << unit;
                if (d.ctx->iSliceSeen) {
                    ++iPictures;
                    EXPECT_EQ(d.ctx->wmCoeffPos, on ? 4 * mbs : 0u) << name << " unit " << unit;
                    EXPECT_LE(d.ctx->wmModePos, on ? uint32_t(10 * 8) : 0u) << name << " unit " << unit;
                    modeBytes += int(d.ctx->wmModePos);
                } else {
                    EXPECT_EQ(d.ctx->wmCoeffPos, 0u) << name << " unit " << unit;
                }
                ++unit;
            }
            EXPECT_GT(iPictures, 0) << name;
            if (on && std::string(name).find("intra") != std::string::npos) {
                EXPECT_GT(modeBytes, 0) << name;  // x264 codes some Intra 4x4 or 8x8 macroblocks
            }
        }
    }
}
