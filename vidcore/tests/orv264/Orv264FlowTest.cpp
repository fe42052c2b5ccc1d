// Level-90 slice headers on crafted frames: picture order counts, anchor
// distance and the temporal direct scale factor, the P order check.
#include <gtest/gtest.h>

#include "Orv264Crafted.h"
#include "Orv264TestUtil.h"

namespace {

constexpr int kW = 64, kH = 48, kMbs = (kW / 16) * (kH / 16);

void Add90(std::vector<uint8_t>* f, uint16_t type, int sliceType, int frameNum, int lsb)
{
    OrvPictureSpec s;
    s.type = type;
    s.flags = type == kOrvPicI ? 0x10 : 0x05;
    s.qp = 0;  // replaced by the slice QP
    s.deblockMode = 7;
    OrvAppendPicture(f, s, OrvLevel90Data(sliceType, frameNum, lsb, 30, kMbs));
}

TEST(Orv264Flow, Level90OrderCountsAndDirectScale)
{
    Orv264TestDecoder dec(kW, kH);
    ORV264DEC_CONTEXT* ctx = dec.ctx();
    std::vector<uint8_t> i;
    Add90(&i, kOrvPicI, 2, 0, 0);
    ASSERT_EQ(dec.decode(i, ORV264_FRAME_I), ORV264DEC_OK);
    EXPECT_EQ(ctx->level, 90);
    EXPECT_EQ(ctx->flags & 0x05u, 0x05u);  // an I slice adds the 6-tap filter and the H.264 scale
    EXPECT_EQ(ctx->deblockMode, 2);        // and the H.264 filter
    EXPECT_EQ(ctx->qp, 30);
    EXPECT_EQ(dec.plane(0, 0)[0], 128);

    // P at order count 3, then B at 1 (decoded) and 2 (skipped): td 3, tb 1.
    std::vector<uint8_t> pbb;
    Add90(&pbb, kOrvPicP, 0, 1, 6);
    Add90(&pbb, kOrvPicB, 1, 2, 2);
    Add90(&pbb, kOrvPicB, 1, 2, 4);
    ORV264DEC_SetSkipLevel(dec.handle, 1);
    ORV264DEC_FRAME_INFO info{};
    ASSERT_EQ(dec.decode(pbb, ORV264_FRAME_PBB, &info), ORV264DEC_OK);
    EXPECT_EQ(info.pictureCount, 2);
    EXPECT_EQ(ctx->anchorDistance, 3);
    EXPECT_EQ(ctx->lastAnchorPoc, 3);
    EXPECT_EQ(ctx->poc, 1);
    EXPECT_EQ(ctx->directScale, 85);  // tx = 16385 / 3 = 5461, (5461 + 32) >> 6

    // A lsb of 9 is order count 4.
    std::vector<uint8_t> p;
    Add90(&p, kOrvPicP, 0, 2, 9);
    ASSERT_EQ(dec.decode(p, ORV264_FRAME_P), ORV264DEC_OK);
    EXPECT_EQ(ctx->poc, 4);
    EXPECT_EQ(ctx->lastAnchorPoc, 4);

    // A P slice before the last anchor fails the picture.
    std::vector<uint8_t> back;
    Add90(&back, kOrvPicP, 0, 3, 4);
    EXPECT_EQ(dec.decode(back, ORV264_FRAME_P), ORV264DEC_ERR_PICTURE);
    // So does a slice type that is not P, B or I.
    std::vector<uint8_t> sp;
    OrvPictureSpec s;
    s.type = kOrvPicP;
    H264BitWriter w;
    w.u(1, 1);
    w.ue(3);  // SP
    while (w.size() % 8)
        w.u(1, 0);
    OrvAppendPicture(&sp, s, w.bytes());
    EXPECT_EQ(dec.decode(sp, ORV264_FRAME_P), ORV264DEC_ERR_PICTURE);
}

}  // namespace
