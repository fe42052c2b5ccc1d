// The slice data loop with a recording macroblock layer: neighbour
// availability of every macroblock against the definition of clause 6.4
// (same slice, inside the picture), slice ends and results; and the intra
// predictors on the edge cases of their neighbour handling.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>

#include "H264TestUtil.h"
#include "h264/H264DecContext.h"
#include "h264/H264IntraPred.h"
#include "h264/H264SliceData.h"

namespace {

std::map<std::pair<int, int>, int> g_seen;
int g_endAt = -1;  // macroblock address after which the slice data ends

int Recorder(H264DEC_CONTEXT* ctx, int16_t*)
{
    g_seen[{ctx->mbX, ctx->mbY}] = ctx->mbAvail;
    reinterpret_cast<H264DEC_MB_INFO*>(ctx->curMb)->mbType = H264_MB_SKIP;
    if (ctx->mbY * ctx->mbWidth + ctx->mbX == g_endAt)
        ctx->bs.pos = uint32_t(ctx->bs.payloadBits);
    return 1;
}

int Expected(int mw, int first, int x, int y)
{
    auto in = [&](int nx, int ny) { return nx >= 0 && nx < mw && ny >= 0 && ny * mw + nx >= first; };
    return (in(x - 1, y) ? 1 : 0) | (in(x, y - 1) ? 2 : 0) | (in(x + 1, y - 1) ? 4 : 0) | (in(x - 1, y - 1) ? 8 : 0);
}

// Runs the loop over a picture of mw x mh macroblocks from `first`.
int Walk(TestDecoder& d, int first, int endAt)
{
    H264DEC_CONTEXT* c = d.ctx;
    static H264DEC_PPS pps{};
    c->curPps = &pps;
    c->curPic = &c->pictures[0];
    c->curStride = c->lumaPitch;
    c->picStructure = 3;
    c->fieldPic = 0;
    c->deblockOn = 0;
    c->firstMb = first;
    c->mbRowsCur = c->mbHeight;
    c->mbY = first / c->mbWidth;
    c->mbX = first % c->mbWidth;
    c->skipRun = -1;
    H264DEC_InitAvailability(c);
    c->decodeMb = Recorder;
    static uint8_t data[16];
    H264DEC_InitBitReaderAt(&c->bs, data, sizeof(data));
    c->bs.payloadBits = 64;
    g_seen.clear();
    g_endAt = endAt;
    return H264DEC_DecodeSliceData(c);
}

}  // namespace

TEST(H264SliceLoop, AvailabilityFollowsTheSliceAndThePicture)
{
    for (int mw : {1, 2, 3, 11}) {
        TestDecoder d;
        ASSERT_TRUE(d.Make(16 * mw, 16 * 5, 1));
        const int total = mw * 5;
        for (int first = 0; first < total; ++first) {
            ASSERT_EQ(Walk(d, first, -1), H264_SLICE_LAST);
            ASSERT_EQ(int(g_seen.size()), total - first);
            for (auto& [pos, avail] : g_seen)
                EXPECT_EQ(avail, Expected(mw, first, pos.first, pos.second))
                    << "width " << mw << " first " << first << " at " << pos.first << "," << pos.second;
        }
    }
    // The cases as stated: a slice from column 5 of row 2 in a picture 11 wide.
    TestDecoder d;
    ASSERT_TRUE(d.Make(176, 144, 1));
    Walk(d, 2 * 11 + 5, -1);
    auto at = [](int x, int y) { return g_seen[std::make_pair(x, y)]; };
    EXPECT_EQ(at(5, 2), 0);
    EXPECT_EQ(at(4, 3), 1 | 4);
    EXPECT_EQ(at(5, 3), 1 | 2 | 4);
    Walk(d, 2 * 11 + 10, -1);
    EXPECT_EQ(at(10, 3), 1 | 2);
}

TEST(H264SliceLoop, SliceEndsAndResults)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(176, 144, 1));  // 99 macroblocks
    H264DEC_CONTEXT* c = d.ctx;
    c->mbDecoded = 0;
    EXPECT_EQ(Walk(d, 0, 49), H264_SLICE_PARTIAL);
    EXPECT_EQ(c->mbDecoded, 50);
    EXPECT_EQ(Walk(d, 50, 98), H264_SLICE_LAST);
    EXPECT_EQ(c->mbDecoded, 99);
    // Data ending at the last macroblock, or remaining after it, both end the picture.
    EXPECT_EQ(Walk(d, 0, -1), H264_SLICE_LAST);
    // Data that ends with mb_skip_run 3 (read at macroblock 10) still gives
    // the three skipped macroblocks 10 to 12.
    c->mbDecoded = 0;
    Walk(d, 0, -1);
    c->decodeMb = [](H264DEC_CONTEXT* ctx, int16_t*) {
        reinterpret_cast<H264DEC_MB_INFO*>(ctx->curMb)->mbType = H264_MB_SKIP;
        if (ctx->skipRun > 0) {
            --ctx->skipRun;
        } else if (ctx->mbX == 10) {
            ctx->bs.pos = uint32_t(ctx->bs.payloadBits);
            ctx->skipRun = 2;  // the run as the type reader leaves it after the first skip
        }
        return 1;
    };
    c->firstMb = 0;
    c->mbX = c->mbY = 0;
    c->skipRun = -1;
    c->mbDecoded = 0;
    H264DEC_InitAvailability(c);
    c->bs.pos = 0;
    EXPECT_EQ(H264DEC_DecodeSliceData(c), H264_SLICE_PARTIAL);
    EXPECT_EQ(c->mbDecoded, 13);

    // A macroblock layer that runs more than 64 bits past the data fails the slice.
    c->mbDecoded = 0;
    Walk(d, 0, 10);
    c->decodeMb = [](H264DEC_CONTEXT* ctx, int16_t*) {
        ctx->bs.pos = uint32_t(ctx->bs.payloadBits + 65);
        return 1;
    };
    c->firstMb = 0;
    c->mbX = c->mbY = 0;
    H264DEC_InitAvailability(c);
    c->bs.pos = 0;
    EXPECT_EQ(H264DEC_DecodeSliceData(c), H264_SLICE_FAILED);
}

namespace {

// A 16x16 luma block with its neighbours laid out as the picture and the
// caches give them: `above` has the above-left sample at index -1.
struct LumaScene {
    uint8_t above[40];
    uint8_t left[16];
    uint8_t pix[16 * 32];
    static constexpr int kStride = 32;
    LumaScene(int a, int l)
    {
        std::memset(above, a, sizeof(above));
        std::memset(left, l, sizeof(left));
        std::memset(pix, 0xEE, sizeof(pix));
    }
};

}  // namespace

TEST(H264IntraPred, SixteenBySixteenEdges)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(64, 48, 1));
    H264DEC_CONTEXT* c = d.ctx;

    LumaScene none(7, 9);
    c->intra16x16[0](none.pix, none.left, none.above + 8, 0, LumaScene::kStride);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(none.pix[y * LumaScene::kStride + x], 128);
    EXPECT_EQ(none.pix[16], 0xEE);

    LumaScene leftOnly(7, 90);
    c->intra16x16[0](leftOnly.pix, leftOnly.left, leftOnly.above + 8, 1, LumaScene::kStride);
    EXPECT_EQ(leftOnly.pix[0], 90);

    // Plane: a steep rise saturates at 255 on one side and 0 on the other.
    LumaScene plane(0, 0);
    for (int x = 0; x < 16; ++x)
        plane.above[8 + x] = uint8_t(x < 8 ? 0 : 255);
    for (int y = 0; y < 16; ++y)
        plane.left[y] = uint8_t(y < 8 ? 0 : 255);
    plane.above[7] = 0;
    c->intra16x16[3](plane.pix, plane.left, plane.above + 8, 15, LumaScene::kStride);
    EXPECT_EQ(plane.pix[0], 0);
    EXPECT_EQ(plane.pix[15 * LumaScene::kStride + 15], 255);

    // Vertical copies the row above; slot 2 is vertical in the internal order.
    LumaScene vert(0, 0);
    for (int x = 0; x < 16; ++x)
        vert.above[8 + x] = uint8_t(x * 3);
    c->intra16x16[2](vert.pix, vert.left, vert.above + 8, 2, LumaScene::kStride);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(vert.pix[9 * LumaScene::kStride + x], x * 3);
}

TEST(H264IntraPred, ChromaDcQuarters)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(64, 48, 1));
    uint8_t above[20], left[16], pix[8 * 16];
    std::memset(above, 200, sizeof(above));
    for (int y = 0; y < 8; ++y) {
        left[2 * y] = uint8_t(y < 4 ? 40 : 80);  // Cb
        left[2 * y + 1] = uint8_t(y < 4 ? 10 : 20);  // Cr
    }
    // Only the left column: the top-right quarter uses the left samples of rows 0 to 3.
    d.ctx->intraChroma[0](pix, left, above + 2, 1, 16);
    EXPECT_EQ(pix[0], 40);
    EXPECT_EQ(pix[8], 40);   // top right, Cb
    EXPECT_EQ(pix[9], 10);   // top right, Cr
    EXPECT_EQ(pix[4 * 16], 80);
    EXPECT_EQ(pix[4 * 16 + 8], 80);
    // Both sides: the top-right quarter prefers the row above.
    d.ctx->intraChroma[0](pix, left, above + 2, 3, 16);
    EXPECT_EQ(pix[8], 200);
    EXPECT_EQ(pix[0], (4 * 200 + 4 * 40 + 4) >> 3);
    EXPECT_EQ(pix[4 * 16], 80);  // bottom left prefers the left column
}

TEST(H264IntraPred, FourByFourAboveRightRepeatsTheLastSample)
{
    // Diagonal down-left without above-right samples uses p[3, -1] for them.
    uint8_t above[12] = {0, 10, 20, 30, 40, 99, 99, 99, 99};
    uint8_t left[4] = {0, 0, 0, 0};
    uint8_t a[4 * 8], b[4 * 8];
    H264DEC_Intra4x4(3, a, left, above + 1, 1 | 2 | 8, 8, 1, 0);
    uint8_t repeated[12] = {0, 10, 20, 30, 40, 40, 40, 40, 40};
    H264DEC_Intra4x4(3, b, left, repeated + 1, 1 | 2 | 4 | 8, 8, 1, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(a[y * 8 + x], b[y * 8 + x]) << x << "," << y;
    EXPECT_EQ(a[3 * 8 + 3], 40);
}

TEST(H264SliceLoop, ColocatedDataOfIntraMacroblocks)
{
    // Under a Baseline set whose output order is the decoding order no B
    // slice reads the records, unless one was seen. A stream that says
    // Baseline but orders its pictures by count (as B pictures need) keeps them.
    const struct {
        int profile;  // 0: no active set
        int pocType;
        bool bSeen;
        bool written;
    } kCases[] = {{0, 2, false, true},  {77, 2, false, true}, {66, 2, false, false},
                  {66, 2, true, true},  {66, 0, false, true}, {66, 1, false, true}};
    for (const auto& k : kCases) {
        TestDecoder d;
        ASSERT_TRUE(d.Make(64, 64, 1));  // 4 macroblocks wide
        H264DEC_CONTEXT* c = d.ctx;
        H264DEC_PICTURE* pic = &c->pictures[0];
        c->curPic = pic;
        c->curSps = k.profile ? &c->sps[0] : nullptr;
        c->sps[0].profile_idc = uint8_t(k.profile);
        c->sps[0].pic_order_cnt_type = uint8_t(k.pocType);
        c->bSliceSeen = k.bSeen;
        std::memset(pic->shapes, 7, 16);
        std::memset(pic->refBytes, 5, 64);
        std::memset(pic->vectors, 9, 16 * 64);
        H264DEC_MB_INFO* mb = reinterpret_cast<H264DEC_MB_INFO*>(c->curMb);
        mb->mbType = H264_MB_INTRA_NXN | H264_MB_TRANSFORM_8X8;
        // A bottom field's macroblock (2, 1) lands one picture width after the
        // top field's row pair start: index 8 * 1 + 2 + 4.
        c->fieldPic = 1;
        c->picStructure = 2;
        EXPECT_EQ(H264DEC_KeepsColocated(c), k.written) << k.profile << " " << k.pocType << " " << k.bSeen;
        // The slice loop stores only what is kept.
        if (H264DEC_KeepsColocated(c))
            H264DEC_StoreColocated(c, 1, 2);
        const int idx = 14;
        EXPECT_EQ(pic->shapes[idx], k.written ? 0 : 7) << k.profile << " " << k.pocType;
        for (int q = 0; q < 4; ++q)
            EXPECT_EQ(pic->refBytes[4 * idx + q], k.written ? -1 : 5) << k.profile;
        for (int v = 0; v < 32; ++v)
            EXPECT_EQ(pic->vectors[32 * idx + v], k.written ? 0 : 0x0909) << k.profile;
        EXPECT_EQ(pic->shapes[idx - 1], 7);  // nothing else written
        EXPECT_EQ(pic->refBytes[4 * idx + 4], 5);
    }
}
