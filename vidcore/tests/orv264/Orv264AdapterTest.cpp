// The video adapter plays ORV264 by the media header's codec code 1: converted
// frames in, FFmpeg's pictures of the x264 original out, in display order.
#include <gtest/gtest.h>

#include "../decoder/AdapterTestSupport.h"
#include "Orv264Converter.h"
#include "Orv264TestUtil.h"
#include "splitter/FrameRecords.h"

namespace {

// yuv420p (Y, U, V) to the adapter's YV12 (Y, V, U).
std::vector<uint8_t> ToYv12(const uint8_t* p, int w, int h)
{
    const size_t luma = size_t(w) * size_t(h);
    std::vector<uint8_t> out(p, p + luma);
    out.insert(out.end(), p + luma * 5 / 4, p + luma * 3 / 2);
    out.insert(out.end(), p + luma, p + luma * 5 / 4);
    return out;
}

TEST(Orv264Adapter, PlaysConvertedFramesByCodecCode1)
{
    const int w = 352, h = 288;
    const auto conv = ConvertX264ToOrv264(Orv264ReadFile(Orv264FixturePath("cif.264")));
    ASSERT_TRUE(conv.ok) << conv.error;
    const auto oracle = Orv264ReadFile(Orv264FixturePath("cif.yuv"));
    Chain c;
    uint32_t ts = 0;
    size_t pictures = 0;
    for (const Orv264TestFrame& f : conv.frames) {
        VIDEO_FRAME_INFO info{};
        info.nFramePeriod = 40;
        info.nBCount = int32_t(f.sliceTypes.size()) - 1;
        info.stVideoPara.nFrameType = int32_t(f.frameType);
        info.stVideoPara.nWidth = w;
        info.stVideoPara.nHeight = h;
        info.stVideoPara.nTimeStamp = ts;
        info.stVideoPara.fFrameRate = 25.0f;
        ASSERT_EQ(c.Feed(0, 1, f.data.data(), uint32_t(f.data.size()), &info), QD_OK);
        // FFmpeg filters B pictures too: post-process 1 (the adapter exists after the first frame).
        if (ts == 0)
            ASSERT_EQ(c.dec.SetPostProcess(1, 1, 0), QD_OK);
        ts += 40 * uint32_t(f.sliceTypes.size());
        pictures += f.sliceTypes.size();
    }
    ASSERT_EQ(c.sink.blocks.size(), pictures);
    const size_t bytes = size_t(w) * size_t(h) * 3 / 2;
    ASSERT_EQ(oracle.size(), pictures * bytes);
    for (size_t k = 0; k < pictures; ++k) {
        EXPECT_EQ(c.sink.blocks[k].video.nFrameType, FRAME_TYPE_YV12);
        EXPECT_EQ(c.sink.blocks[k].video.nWidth, w);
        EXPECT_TRUE(c.sink.blocks[k].data == ToYv12(oracle.data() + k * bytes, w, h)) << "picture " << k;
    }
}

}  // namespace
