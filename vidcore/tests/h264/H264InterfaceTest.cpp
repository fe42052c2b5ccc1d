#include "h264/H264Dec.h"

#include <gtest/gtest.h>

#include "H264TestUtil.h"

namespace {

// The start of a slice NAL unit: first_mb_in_slice, slice_type, pic_parameter_set_id.
Bytes SliceNal(uint64_t firstMb, uint64_t ppsId, int type = 5)
{
    H264BitWriter w;
    w.ue(firstMb);
    w.ue(7);  // I, all slices of the picture
    w.ue(ppsId);
    w.u(16, 0x1234);
    w.trailing();
    return w.nal(3, type);
}

Bytes Headers()
{
    return Concat({SpsNal(SpsSpec{}), PpsNal(PpsSpec{})});
}

void WriteTag(uint8_t* p, const char* tag, uint16_t payload)
{
    std::memcpy(p, tag, 4);
    p[4] = uint8_t(payload & 0xFF);
    p[5] = uint8_t(payload >> 8);
}

}  // namespace

TEST(H264Decode, ArgumentChecks)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(176, 144, 1));
    ASSERT_EQ(d.Decode(Headers()), H264DEC_NO_OUTPUT);
    H264DEC_IO io = d.io;
    EXPECT_EQ(H264DEC_Decode(nullptr, &io), H264DEC_ERR_NULL);
    EXPECT_EQ(H264DEC_Decode(d.handle, nullptr), H264DEC_ERR_NULL);
    io.frameInfo = nullptr;
    EXPECT_EQ(H264DEC_Decode(d.handle, &io), H264DEC_ERR_NULL);
    io = d.io;
    io.input = nullptr;
    EXPECT_EQ(H264DEC_Decode(d.handle, &io), H264DEC_ERR_PARAM);

    // A plane 8 bytes past a 16-byte boundary, or none, is refused untouched.
    Bytes slice = Concat({Headers(), SliceNal(0, 0)});
    for (int plane = 0; plane < 3; ++plane) {
        for (bool null : {false, true}) {
            io = d.io;
            Bytes in = slice;
            io.input = in.data();
            io.inputLength = uint32_t(in.size());
            uint8_t** p = plane == 0 ? &io.y : plane == 1 ? &io.cb : &io.cr;
            *p = null ? nullptr : *p + 8;
            std::memset(d.planes.get(), 0xAB, 64);
            EXPECT_EQ(H264DEC_Decode(d.handle, &io), H264DEC_ERR_PARAM) << plane;
            EXPECT_EQ(in, slice);  // not even the input was read
            EXPECT_EQ(d.planes.get()[8], 0xAB);
        }
    }
}

TEST(H264Decode, ResultCodesOfTheAccessUnitWalk)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(176, 144, 1));
    d.info.missingField = 9;
    std::memset(d.planes.get(), 0x77, 176 * 144);
    EXPECT_EQ(d.Decode({}), H264DEC_NO_OUTPUT);
    EXPECT_EQ(d.info.missingField, 0);
    // A slice that continues a picture when none was ever started.
    EXPECT_EQ(d.Decode(Concat({Headers(), SliceNal(5, 0, 1)})), H264DEC_ERR_RESTART);
    // Parameter sets only: nothing to output, the planes untouched.
    EXPECT_EQ(d.Decode(Headers()), H264DEC_NO_OUTPUT);
    EXPECT_EQ(d.planes.get()[1000], 0x77);
    // Other NAL unit types are skipped.
    H264BitWriter sei;
    sei.u(16, 0x0501);
    sei.trailing();
    EXPECT_EQ(d.Decode(Concat({sei.nal(0, 6), sei.nal(0, 9), sei.nal(0, 2)})), H264DEC_NO_OUTPUT);
    // A slice naming a picture set that does not exist is a broken picture;
    // the instance goes on with the next unit.
    EXPECT_EQ(d.Decode(Concat({SliceNal(0, 7), Headers()})), H264DEC_ERR_BROKEN);
    EXPECT_EQ(d.ctx->ppsCount, 1);
    EXPECT_EQ(d.ctx->pictures[0].structure, 0);  // the abandoned picture went back to the pool
}

TEST(H264Decode, FieldAndFrameMacroblocksAreRefusedButTheInstanceKept)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(176, 160, 1));
    SpsSpec mbaff;
    mbaff.profile = 100;
    mbaff.frameMbsOnly = 0;
    mbaff.mbaff = 1;
    mbaff.heightMapUnitsMinus1 = 4;
    EXPECT_EQ(d.Decode(Concat({SpsNal(mbaff), PpsNal(PpsSpec{})})), H264DEC_ERR_BROKEN);
    EXPECT_EQ(d.ctx->spsCount, 0);
    SpsSpec fields = mbaff;
    fields.mbaff = 0;
    EXPECT_EQ(d.Decode(Concat({SpsNal(fields), PpsNal(PpsSpec{})})), H264DEC_NO_OUTPUT);
    EXPECT_EQ(d.ctx->sps[0].frame_mbs_only_flag, 0);
}

TEST(H264Options, SettersAndDenoiseReset)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(64, 48, 1));
    EXPECT_EQ(H264DEC_SetPostProcess0(nullptr, 1), H264DEC_ERR_NULL);
    EXPECT_EQ(H264DEC_SetPostProcess1(nullptr, 1), H264DEC_ERR_NULL);
    EXPECT_EQ(H264DEC_EnableUserData(nullptr, 1), H264DEC_ERR_NULL);
    // Create starts the filter afresh.
    EXPECT_EQ(d.ctx->denoiseMap[0], 0xFF);
    EXPECT_EQ(d.ctx->denoiseMap[d.ctx->denoiseMapSize - 1], 0xFF);
    d.ctx->denoiseMap[0] = 0;
    d.ctx->denoiseMap[d.ctx->denoiseMapSize - 1] = 0;
    EXPECT_EQ(H264DEC_SetPostProcess0(d.handle, 0x100), H264DEC_OK);  // low byte 0: stays off
    EXPECT_EQ(d.ctx->postProcess0, 0);
    EXPECT_EQ(d.ctx->denoiseMap[0], 0);
    EXPECT_EQ(H264DEC_SetPostProcess0(d.handle, 1), H264DEC_OK);
    EXPECT_EQ(d.ctx->denoiseMap[0], 0xFF);
    EXPECT_EQ(d.ctx->denoiseMap[d.ctx->denoiseMapSize - 1], 0xFF);
    d.ctx->denoiseMap[0] = 3;
    EXPECT_EQ(H264DEC_SetPostProcess0(d.handle, 2), H264DEC_OK);  // already on: state kept
    EXPECT_EQ(d.ctx->denoiseMap[0], 3);
    EXPECT_EQ(H264DEC_SetPostProcess1(d.handle, 0x201), H264DEC_OK);
    EXPECT_EQ(d.ctx->postProcess1, 1);
}

TEST(H264Options, UserDataBlocks)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(176, 144, 1));  // 11 x 9 macroblocks: mode room 80, coefficient room 396
    uint8_t* block = nullptr;
    EXPECT_EQ(H264DEC_GetUserData(nullptr, &block), H264DEC_ERR_NULL);
    EXPECT_EQ(H264DEC_GetUserData(d.handle, nullptr), H264DEC_ERR_NULL);
    WriteTag(d.ctx->wmMode, "ZWMI", 10);
    EXPECT_EQ(H264DEC_GetUserData(d.handle, &block), 0u);  // off
    ASSERT_EQ(H264DEC_EnableUserData(d.handle, 1), H264DEC_OK);

    struct Case {
        const char* modeTag;
        uint16_t modeLen;
        const char* coeffTag;
        uint16_t coeffLen;
        uint32_t collected;
        bool fromMode;
        uint32_t result;
    } cases[] = {
        {"ZWMI", 10, nullptr, 0, 0, true, 16},
        {"UWMI", 74, nullptr, 0, 0, true, 80},
        {"UWMI", 75, nullptr, 0, 0, true, 0},       // one past the mode room
        {"XWMI", 10, "UWMI", 390, 0, false, 396},
        {nullptr, 0, "ZWMI", 391, 0, false, 0},
        {nullptr, 0, nullptr, 0, 37, false, 37},   // untagged: what was collected
    };
    for (const Case& c : cases) {
        std::memset(d.ctx->wmMode, 0, 6);
        std::memset(d.ctx->wmCoeff, 0, 6);
        if (c.modeTag)
            WriteTag(d.ctx->wmMode, c.modeTag, c.modeLen);
        if (c.coeffTag)
            WriteTag(d.ctx->wmCoeff, c.coeffTag, c.coeffLen);
        d.ctx->wmCoeffPos = c.collected;
        block = nullptr;
        EXPECT_EQ(H264DEC_GetUserData(d.handle, &block), c.result) << c.modeLen << " " << c.coeffLen;
        EXPECT_EQ(block, c.fromMode ? d.ctx->wmMode : d.ctx->wmCoeff);
    }
    // Every call clears the tags first, so an old block is never reported again.
    WriteTag(d.ctx->wmMode, "ZWMI", 10);
    WriteTag(d.ctx->wmCoeff, "ZWMI", 10);
    d.ctx->wmCoeffPos = 12;
    EXPECT_EQ(d.Decode(Headers()), H264DEC_NO_OUTPUT);
    EXPECT_EQ(H264DEC_GetUserData(d.handle, &block), 0u);
}

TEST(H264Options, OneMacroblockWidePictureKeepsTheModeBufferInside)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(16, 48, 0));
    ASSERT_EQ(H264DEC_EnableUserData(d.handle, 1), H264DEC_OK);
    uint8_t* denoise = d.ctx->denoiseLuma[0];
    denoise[0] = 0x42;
    WriteTag(d.ctx->wmMode, "ZWMI", 0);
    uint8_t* block = nullptr;
    EXPECT_EQ(H264DEC_GetUserData(d.handle, &block), 0u);  // no room for any mode block
    EXPECT_EQ(d.Decode({}), H264DEC_NO_OUTPUT);
    EXPECT_EQ(denoise[0], 0x42);
}
