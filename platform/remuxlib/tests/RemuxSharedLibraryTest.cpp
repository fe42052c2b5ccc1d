// The shared library as its callers load it: only the RMXL_ functions, a
// program stream in, every access unit out as RTP, through the callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "RemuxlibApi.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct Count {
    std::atomic<int> markers{0}, headers{0}, infos{0}, keys{0};
    static int32_t Callback(RMXL_DETAIL_DATA* r, void* user)
    {
        auto* c = static_cast<Count*>(user);
        if (r->wDataType == RMXL_DATA_HEADER)
            ++c->headers;
        else if (r->wDataType == RMXL_DATA_CODEC_INFO)
            ++c->infos;
        else if (r->wDataType == RMXL_DATA_VIDEO) {
            if (r->pData[1] & 0x80)
                ++c->markers;
            if (r->wFrameKind == RMXL_FRAME_KEY)
                ++c->keys;
        }
        return 0;
    }
};

TEST(SharedLibrary, ATransportStreamBecomesRtpThroughTheExportedFunctions)
{
    std::vector<uint8_t> ts = ReadAll(std::string(SUITE_FIXTURE_DIR) + "/remuxlib/ts_aac.ts");
    ASSERT_FALSE(ts.empty());
    uint8_t header[40] = {'Z', 'Q', 'W', 'B', 1, 1, 0, 0, 3, 0, 0x00, 0x01, 0x01, 0x20};
    RMXL_HANDLE h = nullptr;
    RMXL_CREATE_PARAM p{header, 40, RMXL_TARGET_RTP, 0x80000};
    ASSERT_EQ(RMXL_OK, RMXL_Create(&h, &p));
    Count c;
    // As the HLS publisher does: start first, then register.
    ASSERT_EQ(RMXL_OK, RMXL_Start(h, 0, 0));
    ASSERT_EQ(RMXL_OK, RMXL_RegisterDetailDataCallBack(h, &Count::Callback, &c));
    ASSERT_EQ(RMXL_OK, RMXL_InputData(h, 0, header, 40));
    for (size_t at = 0; at < ts.size(); at += 16384)
        ASSERT_EQ(RMXL_OK, RMXL_InputData(h, 0, ts.data() + at, (uint32_t)std::min<size_t>(16384, ts.size() - at)));
    ASSERT_EQ(RMXL_OK, RMXL_InputData(h, 0, header, 40)); // a rewind hands out the last unit
    // 50 access units in the clip; a bounded wait for the thread to deliver them.
    for (int i = 0; i < 3000 && c.markers.load() < 50; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(50, c.markers.load());
    EXPECT_EQ(1, c.headers.load());
    EXPECT_EQ(1, c.infos.load());
    EXPECT_EQ(5, c.keys.load());
    EXPECT_EQ(RMXL_OK, RMXL_Stop(h));
    EXPECT_EQ(RMXL_OK, RMXL_Release(h));
}

} // namespace
