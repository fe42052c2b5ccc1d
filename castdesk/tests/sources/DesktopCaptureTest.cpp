// The desktop capture holder over DGB on Xvfb; its frames fed to Remuxlib as a
// desktop task feeds them (the desktop media header, then one frame per call)
// come out as RTP packets carrying the stream's access units.
#include "DesktopCapture.h"
#include "DgbTestSupport.h"
#include "RemuxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

using namespace dgbtest;

namespace {

struct Frames {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> frames;
    std::atomic<int> afterStop{0};
    std::atomic<bool> stopped{false};
    static void Take(ENCODED_STREAM* s, void* user)
    {
        auto* f = static_cast<Frames*>(user);
        if (f->stopped)
            ++f->afterStop;
        std::lock_guard<std::mutex> l(f->lock);
        f->frames.emplace_back(s->pData, s->pData + s->nLength);
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> l(lock);
        return frames.size();
    }
    bool WaitFor(size_t n)
    {
        for (int i = 0; i < 3000 && Count() < n; ++i)
            usleep(20000);
        return Count() >= n;
    }
};

void SetDisplay(const std::string& d)
{
    if (d.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", d.c_str(), 1);
}

} // namespace

TEST(DesktopCapture, FixedParametersAndHeader)
{
    CDesktopCapture* c = CDesktopCapture::GetInstance();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(CDesktopCapture::GetInstance(), c);
    const uint32_t want[12] = {0, 25, 0, 0, 0, 0, 1280, 720, 0x400000, 0x400000, 0x400000, 0};
    uint32_t got[12];
    static_assert(sizeof(got) == sizeof(ENCODED_STREAM_PARA), "twelve fields");
    memcpy(got, &c->StreamPara(), sizeof got);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(got[i], want[i]) << "field " << i + 1;
    const uint8_t header[40] = {'Z', 'Q', 'W', 'B', 0x01, 0x01, 0, 0, 2, 0, 0x00, 0x01};
    EXPECT_EQ(memcmp(CDesktopCapture::GetMediaHeader(), header, 40), 0);
    // Nothing running: a stop calls nothing and succeeds.
    EXPECT_TRUE(c->Stop());
    EXPECT_EQ(c->StartCount(), 0);
}

// Start fails without a display and leaves nothing; on a screen frames reach the
// stored callback; a replaced callback gets them from then on; a stop ends them;
// a start after a stop captures again with the same parameters.
TEST(DesktopCapture, StartStopAndCallbacks)
{
    CDesktopCapture* c = CDesktopCapture::GetInstance();
    Frames first, second, third;
    c->SetStreamCallBack(&Frames::Take, &first);
    SetDisplay("");
    EXPECT_FALSE(c->Start());
    EXPECT_EQ(c->StartCount(), 0);
    EXPECT_TRUE(c->Stop());

    Xvfb x;
    ASSERT_TRUE(x.Start(640, 360));
    SetDisplay(x.Display());
    ASSERT_TRUE(c->Start());
    EXPECT_EQ(c->StartCount(), 1);
    ASSERT_TRUE(first.WaitFor(3));
    c->SetStreamCallBack(&Frames::Take, &second);
    first.stopped = true;
    ASSERT_TRUE(second.WaitFor(3));
    EXPECT_TRUE(c->Stop());
    second.stopped = true;
    EXPECT_EQ(c->StartCount(), 0);
    usleep(100000);
    EXPECT_EQ(first.afterStop, 0);
    EXPECT_EQ(second.afterStop, 0);

    c->SetStreamCallBack(&Frames::Take, &third);
    ASSERT_TRUE(c->Start());
    ASSERT_TRUE(third.WaitFor(5));
    // A second start while capturing stops the running handle first: one capture, not two.
    ASSERT_TRUE(c->Start());
    EXPECT_EQ(c->StartCount(), 1);
    EXPECT_TRUE(c->Stop());
    third.stopped = true;
    EXPECT_EQ(c->StartCount(), 0);
    c->SetStreamCallBack(nullptr, nullptr);
    usleep(100000);
    EXPECT_EQ(third.afterStop, 0);

    const std::string dir = rtsptest::TempDir();
    const std::string ps = dir + "/again.mpg";
    {
        std::lock_guard<std::mutex> l(third.lock);
        FILE* f = fopen(ps.c_str(), "wb");
        for (const auto& b : third.frames)
            fwrite(b.data(), 1, b.size(), f);
        fclose(f);
    }
    ASSERT_EQ(RunTool({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height", "-of",
                       "csv=p=0", ps},
                      dir + "/info.txt"),
              0);
    EXPECT_EQ(rtsptest::ReadFile(dir + "/info.txt"), "h264,1280,720\n");
    std::filesystem::remove_all(dir);
}

// Remuxlib reads the desktop stream as the desktop task hands it over: the
// header, then one DGB frame per call; its RTP packets carry every access unit
// of the stream from the first key picture (checked by GStreamer's depayloader
// against what FFmpeg reads from the same frames).
TEST(DesktopCapture, FramesBecomeRtpThroughRemuxlib)
{
    CDesktopCapture* c = CDesktopCapture::GetInstance();
    Xvfb x;
    ASSERT_TRUE(x.Start(1024, 768));
    PictureWindow win;
    ASSERT_TRUE(win.Show(x.Display(), KnownPicture(1024, 768), 1024, 768));
    SetDisplay(x.Display());
    Frames f;
    c->SetStreamCallBack(&Frames::Take, &f);
    ASSERT_TRUE(c->Start());
    ASSERT_TRUE(f.WaitFor(30));
    EXPECT_TRUE(c->Stop());
    c->SetStreamCallBack(nullptr, nullptr);

    std::vector<rmxt::Bytes> frames;
    {
        std::lock_guard<std::mutex> l(f.lock);
        frames = f.frames;
    }
    const rmxt::Bytes header(CDesktopCapture::GetMediaHeader(), CDesktopCapture::GetMediaHeader() + 40);
    std::vector<rmxt::Record> recs = rmxt::RunPackets(header, frames, RMXL_TARGET_RTP, 1);
    ASSERT_GT(recs.size(), frames.size());
    const std::string src = rmxt::TempPath("desktop.mpg");
    {
        FILE* out = fopen(src.c_str(), "wb");
        for (const auto& b : frames)
            fwrite(b.data(), 1, b.size(), out);
        fclose(out);
    }
    EXPECT_EQ(rmxt::Check("rtp", recs, src, 1, "none"), 0);
    unlink(src.c_str());
}
