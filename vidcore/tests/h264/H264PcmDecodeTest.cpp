// Whole access units through the decoding flow, against FFmpeg's decode:
// I_PCM pictures from the syntax writer, as frames split into slices and as
// field pairs, beside intra macroblocks, and intra levels in field pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "H264SyntaxWriter.h"

namespace {

Bytes FfmpegYuv(const Bytes& stream, const std::string& name)
{
    std::string base = "/tmp/h264pcm_" + std::to_string(getpid()) + "_" + name;
    {
        std::ofstream f(base + ".264", std::ios::binary);
        f.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    }
    std::string cmd = "ffmpeg -nostdin -v error -threads 1 -i " + base + ".264 -f rawvideo -pix_fmt yuv420p -y " +
                      base + ".yuv";
    Bytes out;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(base + ".yuv", std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::remove((base + ".264").c_str());
    std::remove((base + ".yuv").c_str());
    return out;
}

// Our planes of the last call as one yuv420p picture; field-coded pictures
// are woven back into a frame.
Bytes OurPicture(const TestDecoder& d)
{
    const int w = d.io.outWidth, h = d.io.outHeight;
    Bytes out;
    auto plane = [&](const uint8_t* p, int pw, int ph) {
        for (int y = 0; y < ph; ++y) {
            int src = d.info.fieldCoded ? (y % 2) * (ph / 2) + y / 2 : y;
            out.insert(out.end(), p + src * pw, p + src * pw + pw);
        }
    };
    plane(d.io.y, w, h);
    plane(d.io.cb, w / 2, h / 2);
    plane(d.io.cr, w / 2, h / 2);
    return out;
}

SliceSpec Pcm(int nalType, uint64_t frameNum, uint64_t firstMb, uint64_t count, int seed)
{
    SliceSpec s;
    s.nalType = nalType;
    s.refIdc = 3;
    s.sliceType = 2;
    s.frameNum = frameNum;
    s.pocLsb = 2 * frameNum;
    s.firstMb = firstMb;
    s.mbCount = count;
    s.pcmSeed = seed;
    return s;
}

}  // namespace

TEST(H264PcmDecode, FramesInSlicesMatchFfmpeg)
{
    SpsSpec sps;
    sps.widthMbsMinus1 = 3;  // 64 x 48
    sps.heightMapUnitsMinus1 = 2;
    PpsSpec pps;
    Bytes headers = Concat({SpsNal(sps), PpsNal(pps)});
    Bytes first = Concat({SliceNalFor(sps, pps, Pcm(5, 0, 0, 5, 1)), SliceNalFor(sps, pps, Pcm(5, 0, 5, 4, 2)),
                          SliceNalFor(sps, pps, Pcm(5, 0, 9, 3, 3))});
    Bytes second = SliceNalFor(sps, pps, Pcm(1, 1, 0, 12, 4));
    Bytes ff = FfmpegYuv(Concat({headers, first, second}), "frames");
    const size_t size = 64 * 48 * 3 / 2;
    ASSERT_EQ(ff.size(), 2 * size);

    TestDecoder d;
    ASSERT_TRUE(d.Make(64, 48, 1));
    ASSERT_EQ(d.Decode(headers), H264DEC_NO_OUTPUT);
    ASSERT_EQ(d.Decode(first), H264DEC_OK);
    EXPECT_EQ(d.io.outWidth, 64);
    EXPECT_EQ(d.io.outHeight, 48);
    EXPECT_EQ(OurPicture(d), Bytes(ff.begin(), ff.begin() + long(size)));
    ASSERT_EQ(d.Decode(second), H264DEC_OK);
    EXPECT_EQ(OurPicture(d), Bytes(ff.begin() + long(size), ff.end()));
    EXPECT_EQ(d.ctx->shortCount, 1);

    // Without its middle slice the picture is incomplete and not output;
    // a later call's slice that does not start a picture decodes nothing.
    Bytes gap = Concat({SliceNalFor(sps, pps, Pcm(1, 2, 0, 5, 1)), SliceNalFor(sps, pps, Pcm(1, 2, 9, 3, 3))});
    std::memset(d.planes.get(), 0xEE, 64);
    EXPECT_EQ(d.Decode(gap), H264DEC_ERR_BROKEN);
    EXPECT_EQ(d.planes.get()[0], 0xEE);
    EXPECT_EQ(d.Decode(SliceNalFor(sps, pps, Pcm(1, 2, 5, 4, 2))), H264DEC_ERR_BROKEN);
    EXPECT_EQ(d.ctx->shortCount, 1);
}

TEST(H264PcmDecode, FieldPairAndLoneFieldMatchFfmpeg)
{
    SpsSpec sps;
    sps.widthMbsMinus1 = 3;  // 64 x 64 as fields of 64 x 32
    sps.heightMapUnitsMinus1 = 1;
    sps.frameMbsOnly = 0;
    PpsSpec pps;
    Bytes headers = Concat({SpsNal(sps), PpsNal(pps)});
    SliceSpec top = Pcm(5, 0, 0, 8, 5);
    top.field = 1;
    SliceSpec bottom = Pcm(1, 0, 0, 8, 6);
    bottom.field = 1;
    bottom.bottom = 1;
    bottom.pocLsb = 1;
    Bytes pair = Concat({SliceNalFor(sps, pps, top), SliceNalFor(sps, pps, bottom)});
    Bytes ff = FfmpegYuv(Concat({headers, pair}), "fields");
    ASSERT_EQ(ff.size(), size_t(64 * 64 * 3 / 2));

    TestDecoder d;
    ASSERT_TRUE(d.Make(64, 64, 1));
    ASSERT_EQ(d.Decode(headers), H264DEC_NO_OUTPUT);
    ASSERT_EQ(d.Decode(pair), H264DEC_OK);
    EXPECT_EQ(d.info.fieldCoded, 1);
    EXPECT_EQ(d.info.missingField, 0);
    EXPECT_EQ(OurPicture(d), ff);
    EXPECT_EQ(d.ctx->shortCount, 1);
    EXPECT_EQ(d.ctx->shortTerm[0]->refMark, 3);

    // A top field alone is output with the bottom field reported missing.
    SliceSpec lone = top;
    lone.nalType = 1;
    lone.frameNum = 1;
    lone.pocLsb = 4;
    ASSERT_EQ(d.Decode(SliceNalFor(sps, pps, lone)), H264DEC_OK);
    EXPECT_EQ(d.info.fieldCoded, 1);
    EXPECT_EQ(d.info.missingField, 2);
    Bytes ours = OurPicture(d);
    // Its rows are the top-field rows of the pair FFmpeg decoded above.
    for (int y = 0; y < 64; y += 2)
        EXPECT_TRUE(std::equal(ours.begin() + y * 64, ours.begin() + y * 64 + 64, ff.begin() + y * 64)) << y;
}

TEST(H264PcmDecode, PcmBesideIntraMacroblocksMatchesFfmpeg)
{
    // I_PCM beside Intra_16x16 macroblocks that predict from its samples,
    // and I_NxN macroblocks (4x4 and 8x8 transforms) in a second picture.
    SpsSpec sps;
    sps.profile = 100;
    sps.widthMbsMinus1 = 4;  // 80 x 48
    sps.heightMapUnitsMinus1 = 2;
    PpsSpec pps;
    pps.extension = true;
    pps.transform8x8 = 1;
    Bytes headers = Concat({SpsNal(sps), PpsNal(pps)});
    SliceSpec mixed = Pcm(5, 0, 0, 15, 7);
    mixed.kinds = {MbKind::Pcm, MbKind::Intra16x16Dc, MbKind::Pcm, MbKind::Intra16x16Dc, MbKind::Intra16x16Dc,
                   MbKind::Intra16x16Dc, MbKind::Pcm};
    SliceSpec nxn = Pcm(1, 1, 0, 15, 3);
    nxn.kinds = {MbKind::IntraNxN, MbKind::IntraNxN, MbKind::Intra16x16Dc};
    nxn.transform8x8 = 2;
    nxn.qpDelta = 14;
    Bytes first = SliceNalFor(sps, pps, mixed), second = SliceNalFor(sps, pps, nxn);
    Bytes ff = FfmpegYuv(Concat({headers, first, second}), "mixed");
    const size_t size = 80 * 48 * 3 / 2;
    ASSERT_EQ(ff.size(), 2 * size);

    TestDecoder d;
    ASSERT_TRUE(d.Make(80, 48, 1));
    ASSERT_EQ(d.Decode(headers), H264DEC_NO_OUTPUT);
    ASSERT_EQ(d.Decode(first), H264DEC_OK);
    EXPECT_EQ(OurPicture(d), Bytes(ff.begin(), ff.begin() + long(size)));
    ASSERT_EQ(d.Decode(second), H264DEC_OK);
    EXPECT_EQ(OurPicture(d), Bytes(ff.begin() + long(size), ff.end()));
}

TEST(H264PcmDecode, FieldScansMatchFfmpeg)
{
    // Levels of field pictures go through the field scans, 4x4 and 8x8.
    SpsSpec sps;
    sps.profile = 100;
    sps.widthMbsMinus1 = 3;  // 64 x 64 as fields of 64 x 32
    sps.heightMapUnitsMinus1 = 1;
    sps.frameMbsOnly = 0;
    PpsSpec pps;
    pps.extension = true;
    pps.transform8x8 = 1;
    Bytes headers = Concat({SpsNal(sps), PpsNal(pps)});
    SliceSpec top = Pcm(5, 0, 0, 8, 11);
    top.field = 1;
    top.kinds = {MbKind::IntraNxN};
    top.qpDelta = 16;
    SliceSpec bottom = Pcm(1, 0, 0, 8, 12);
    bottom.field = 1;
    bottom.bottom = 1;
    bottom.pocLsb = 1;
    bottom.kinds = {MbKind::IntraNxN};
    bottom.transform8x8 = 1;
    bottom.qpDelta = 12;
    Bytes pair = Concat({SliceNalFor(sps, pps, top), SliceNalFor(sps, pps, bottom)});
    Bytes ff = FfmpegYuv(Concat({headers, pair}), "fieldscans");
    ASSERT_EQ(ff.size(), size_t(64 * 64 * 3 / 2));

    TestDecoder d;
    ASSERT_TRUE(d.Make(64, 64, 1));
    ASSERT_EQ(d.Decode(headers), H264DEC_NO_OUTPUT);
    ASSERT_EQ(d.Decode(pair), H264DEC_OK);
    EXPECT_EQ(OurPicture(d), ff);
}
