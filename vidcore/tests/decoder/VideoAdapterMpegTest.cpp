#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdapterTestSupport.h"
#include "decoder/ZQVDecoder.h"

namespace {

// One coded picture per frame: the headers in front of the first picture
// travel with it, and a unit that holds no picture (a sequence end) is left out.
std::vector<std::vector<uint8_t>> SplitAt(const std::vector<uint8_t>& s, uint8_t pictureCode)
{
    std::vector<size_t> at;
    for (size_t i = 0; i + 4 <= s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] == pictureCode)
            at.push_back(i);
    std::vector<std::vector<uint8_t>> out;
    for (size_t k = 0; k < at.size(); ++k) {
        const size_t from = k == 0 ? 0 : at[k];
        size_t to = k + 1 < at.size() ? at[k + 1] : s.size();
        if (k + 1 == at.size() && to >= 4 && s[to - 4] == 0 && s[to - 3] == 0 && s[to - 2] == 1 && s[to - 1] == 0xB7)
            to -= 4;
        out.emplace_back(s.begin() + long(from), s.begin() + long(to));
    }
    return out;
}

VIDEO_FRAME_INFO InfoOf(bool key, int32_t w, int32_t h, uint32_t n)
{
    VIDEO_FRAME_INFO i{};
    i.nFramePeriod = 40;
    i.stVideoPara.nFrameType = key ? FRAME_TYPE_KEY : FRAME_TYPE_P;
    i.stVideoPara.nWidth = w;
    i.stVideoPara.nHeight = h;
    i.stVideoPara.nTimeStamp = n * 40;
    i.stVideoPara.nFrameNum = n;
    i.stVideoPara.fFrameRate = 25.0f;
    return i;
}

struct Stream {
    uint16_t code;
    const char* prefix;
    uint8_t pictureCode;
};

class MpegThroughAdapter : public ::testing::TestWithParam<Stream> {};

// Two streams on one pin, the second larger: the codec is made again for the
// new size, and every picture sent equals FFmpeg's decode, chroma planes
// swapped to the adapter's Y, V, U order.
TEST_P(MpegThroughAdapter, PicturesEqualFfmpegAcrossASizeChange)
{
    const Stream st = GetParam();
    Chain c;
    CBaseInput* in = c.dec.GetInput(0);
    uint16_t code = st.code;
    in->SetMediaType(&code);
    struct Size {
        int w, h;
    } sizes[] = {{96, 64}, {128, 80}};
    uint32_t n = 0;
    size_t sent = 0;
    for (const Size& sz : sizes) {
        const std::string name = std::string(st.prefix) + "_" + std::to_string(sz.w) + "x" + std::to_string(sz.h);
        const std::string ext = st.code == CODEC_MPEG4 ? ".m4v" : ".m2v";
        const std::vector<uint8_t> es = ReadFixture(name + ext);
        const std::vector<uint8_t> ref = ReadFixture(name + ext + ".yuv");
        const size_t ys = size_t(sz.w) * sz.h, cs = ys / 4, bytes = ys * 3 / 2;
        const auto frames = SplitAt(es, st.pictureCode);
        ASSERT_EQ(frames.size(), 4u) << name;
        ASSERT_EQ(ref.size(), frames.size() * bytes) << name;
        for (size_t k = 0; k < frames.size(); ++k, ++n) {
            std::vector<uint8_t> f(CZQVDecoder::BLOCK_HEADER_SIZE, 0);
            f.insert(f.end(), frames[k].begin(), frames[k].end());
            VIDEO_FRAME_INFO info = InfoOf(k == 0, sz.w, sz.h, n);
            ASSERT_EQ(in->InputData(f.data(), uint32_t(f.size()), &info), QD_OK) << name << " " << k;
            ASSERT_EQ(c.sink.blocks.size(), ++sent) << name << " " << k;
            const SentBlock& b = c.sink.blocks.back();
            EXPECT_EQ(b.video.nWidth, sz.w);
            EXPECT_EQ(b.video.nHeight, sz.h);
            EXPECT_EQ(b.video.nFrameNum, n);
            ASSERT_EQ(b.data.size(), bytes);
            const uint8_t* r = ref.data() + k * bytes;
            std::vector<uint8_t> want(r, r + ys);
            want.insert(want.end(), r + ys + cs, r + bytes);  // V
            want.insert(want.end(), r + ys, r + ys + cs);     // U
            EXPECT_TRUE(b.data == want) << name << " picture " << k;
        }
    }
}

// An interlaced MPEG-4 stream says so in its layer header: the pictures go out
// marked as interleaved fields, and still equal FFmpeg's.
TEST(MpegThroughAdapterFields, Mpeg4LayerHeaderMarksInterleavedFields)
{
    Chain c;
    CBaseInput* in = c.dec.GetInput(0);
    uint16_t code = CODEC_MPEG4;
    in->SetMediaType(&code);
    const std::vector<uint8_t> es = ReadFixture("m4v_fields.m4v");
    const std::vector<uint8_t> ref = ReadFixture("m4v_fields.m4v.yuv");
    const auto frames = SplitAt(es, 0xB6);
    const size_t ys = 96 * 64, cs = ys / 4, bytes = ys * 3 / 2;
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(ref.size(), 2 * bytes);
    for (size_t k = 0; k < frames.size(); ++k) {
        std::vector<uint8_t> f(CZQVDecoder::BLOCK_HEADER_SIZE, 0);
        f.insert(f.end(), frames[k].begin(), frames[k].end());
        VIDEO_FRAME_INFO info = InfoOf(k == 0, 96, 64, uint32_t(k));
        ASSERT_EQ(in->InputData(f.data(), uint32_t(f.size()), &info), QD_OK) << k;
        ASSERT_EQ(c.sink.blocks.size(), k + 1);
        const SentBlock& b = c.sink.blocks.back();
        EXPECT_EQ(b.video.nCodecInterlace, 1) << k;
        EXPECT_EQ(b.video.nFlags & 1u, 1u) << k;
        const uint8_t* r = ref.data() + k * bytes;
        std::vector<uint8_t> want(r, r + ys);
        want.insert(want.end(), r + ys + cs, r + bytes);
        want.insert(want.end(), r + ys, r + ys + cs);
        EXPECT_TRUE(b.data == want) << "picture " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, MpegThroughAdapter,
                         ::testing::Values(Stream{CODEC_MPEG4, "m4v", 0xB6}, Stream{CODEC_MPEG2, "m2v", 0x00}),
                         [](const ::testing::TestParamInfo<Stream>& i) {
                             return std::string(i.param.prefix);
                         });

}  // namespace
