// Border extension of reference pictures and the copy into the caller's planes.
#include <gtest/gtest.h>

#include "H264TestUtil.h"
#include "h264/H264Dsp.h"
#include "h264/H264PictureBorder.h"

namespace {

uint8_t Sample(int x, int y) { return uint8_t(x * 3 + y * 11 + 1); }

// A picture with distinct samples: luma (x, y) and chroma pairs (Cb, Cr).
void Fill(H264DEC_CONTEXT* c, H264DEC_PICTURE* p)
{
    for (int y = 0; y < c->padHeight; ++y)
        for (int x = 0; x < c->padWidth; ++x)
            H264LumaOrigin(c, p->luma)[y * c->lumaPitch + x] = Sample(x, y);
    for (int y = 0; y < c->padHeight / 2; ++y)
        for (int x = 0; x < c->padWidth; ++x)
            H264ChromaOrigin(c, p->chroma)[y * c->lumaPitch + x] = Sample(x + 100, y);
}

}  // namespace

TEST(H264Border, FrameAndFieldExtension)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(32, 64, 1));
    H264DEC_CONTEXT* c = d.ctx;
    H264DEC_PICTURE* p = &c->pictures[0];
    const int W = c->padWidth, H = c->padHeight, pitch = c->lumaPitch;
    Fill(c, p);
    H264DEC_PadReferenceColumns(p->luma, W, H, 0);
    H264DEC_PadReferenceColumnsChroma(p->chroma, W, H / 2, 0);
    H264DEC_PadReferenceRows(p->luma, W, H, pitch, 0);
    H264DEC_PadReferenceRowsChroma(p->chroma, W, H / 2, pitch, 0);
    uint8_t* o = H264LumaOrigin(c, p->luma);
    uint8_t* oc = H264ChromaOrigin(c, p->chroma);
    // 20 rows above read the first row, corners included; the outer rows stay.
    EXPECT_EQ(o[-20 * pitch - 32], Sample(0, 0));
    EXPECT_EQ(o[-1 * pitch + W + 31], Sample(W - 1, 0));
    EXPECT_EQ(o[-21 * pitch], 0);
    EXPECT_EQ(o[(H + 19) * pitch + 5], Sample(5, H - 1));
    EXPECT_EQ(o[7 * pitch - 1], Sample(0, 7));
    EXPECT_EQ(oc[-10 * pitch - 32], Sample(100, 0));  // first Cb
    EXPECT_EQ(oc[-10 * pitch - 31], Sample(101, 0));  // first Cr
    EXPECT_EQ(oc[3 * pitch + W + 30], Sample(100 + W - 2, 3));
    EXPECT_EQ(oc[(H / 2 + 9) * pitch + W + 31], Sample(100 + W - 1, H / 2 - 1));
    EXPECT_EQ(oc[-11 * pitch], 0);

    // As fields: 20 field rows above each field read that field's first row.
    Fill(c, p);
    for (int parity = 0; parity < 2; ++parity) {
        H264DEC_PadReferenceColumns(p->luma + parity * pitch, W, H, 1);
        H264DEC_PadReferenceRows(p->luma + parity * pitch, W, H / 2, pitch, 1);
        H264DEC_PadReferenceRowsChroma(p->chroma + parity * pitch, W, H / 4, pitch, 1);
    }
    EXPECT_EQ(o[-40 * pitch], Sample(0, 0));
    EXPECT_EQ(o[-39 * pitch + 3], Sample(3, 1));
    EXPECT_EQ(o[-2 * pitch], Sample(0, 0));
    EXPECT_EQ(o[-1 * pitch], Sample(0, 1));
    EXPECT_EQ(o[(H + 39) * pitch + 2], Sample(2, H - 1));
    EXPECT_EQ(o[(H + 38) * pitch + 2], Sample(2, H - 2));
    EXPECT_EQ(oc[-20 * pitch], Sample(100, 0));
    EXPECT_EQ(oc[-19 * pitch], Sample(100, 1));
}

TEST(H264Output, CropFieldsAndChromaSplit)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(64, 32, 1));
    H264DEC_CONTEXT* c = d.ctx;
    H264DEC_PICTURE* p = &c->pictures[0];
    Fill(c, p);
    SpsSpec sps;
    sps.widthMbsMinus1 = 3;
    sps.heightMapUnitsMinus1 = 1;
    sps.crop = true;
    sps.cropR = 4;
    ASSERT_EQ(d.Decode(Concat({SpsNal(sps), PpsNal(PpsSpec{})})), H264DEC_NO_OUTPUT);
    c->curSps = &c->sps[0];
    d.Decode(Bytes{});
    H264DEC_IO& io = d.io;
    c->outputSource = H264LumaOrigin(c, p->luma);
    c->fieldCoded = 0;
    H264DEC_OutputPicture(c, p, &io);
    ASSERT_EQ(io.outWidth, 56);  // right crop taken off, the rest left to the caller
    ASSERT_EQ(io.outHeight, 32);
    EXPECT_EQ(io.frameInfo->fieldCoded, 0);
    bool same = true;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 56; ++x)
            same &= io.y[y * 56 + x] == Sample(x, y);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 28; ++x) {
            same &= io.cb[y * 28 + x] == Sample(100 + 2 * x, y);
            same &= io.cr[y * 28 + x] == Sample(101 + 2 * x, y);
        }
    EXPECT_TRUE(same);

    // Field coded: the top field above the bottom field in every plane.
    c->fieldCoded = 1;
    H264DEC_OutputPicture(c, p, &io);
    EXPECT_EQ(io.frameInfo->fieldCoded, 1);
    same = true;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 56; ++x) {
            same &= io.y[y * 56 + x] == Sample(x, 2 * y);
            same &= io.y[(16 + y) * 56 + x] == Sample(x, 2 * y + 1);
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 28; ++x) {
            same &= io.cb[y * 28 + x] == Sample(100 + 2 * x, 2 * y);
            same &= io.cr[(8 + y) * 28 + x] == Sample(101 + 2 * x, 2 * y + 1);
        }
    EXPECT_TRUE(same);
}
