// DGB on real X servers (Xvfb): what it captures, decoded by FFmpeg, against the
// picture shown; the shape of its stream; its refusals and its stop.
#include "CaptureSession.h"
#include "Dgb.h"
#include "DgbTestSupport.h"
#include "FrameScaler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <sstream>

using namespace dgbtest;

namespace {

struct Collected {
    std::mutex lock;
    std::vector<uint8_t> bytes;
    std::vector<ENCODED_STREAM> frames; // pData left as it was, only for kinds and times
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
};

void Collect(ENCODED_STREAM* s, void* user)
{
    auto* c = static_cast<Collected*>(user);
    if (c->stopped)
        ++c->afterStop;
    std::lock_guard<std::mutex> l(c->lock);
    c->bytes.insert(c->bytes.end(), s->pData, s->pData + s->nLength);
    c->frames.push_back(*s);
}

class ScopedDisplay {
public:
    explicit ScopedDisplay(const std::string& d)
    {
        const char* old = getenv("DISPLAY");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        if (d.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", d.c_str(), 1);
    }
    ~ScopedDisplay()
    {
        if (m_had)
            setenv("DISPLAY", m_old.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    bool m_had = false;
    std::string m_old;
};

size_t FrameCount(Collected& c)
{
    std::lock_guard<std::mutex> l(c.lock);
    return c.frames.size();
}

int64_t CapturedUs(Collected& c)
{
    std::lock_guard<std::mutex> l(c.lock);
    return c.frames.size() < 2 ? 0 : c.frames.back().nTimeStamp - c.frames.front().nTimeStamp;
}

// Captures until at least minFrames frames spanning spanMs of capture time have
// come (a loaded machine skips frames), at most a minute; returns DGB_Start's result.
int Capture(Collected& c, size_t minFrames, int spanMs = 0)
{
    void* h = DGB_CreateHandle();
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(DGB_RegisterStreamCallBack(h, Collect, &c), 0);
    int r = DGB_Start(h);
    if (r == 0) {
        for (int i = 0; i < 3000 && (FrameCount(c) < minFrames || CapturedUs(c) < int64_t(spanMs) * 1000); ++i)
            usleep(20000);
        EXPECT_EQ(DGB_Stop(h), 0);
        c.stopped = true;
        usleep(100000);
    }
    DGB_DestroyHandle(h);
    return r;
}

// One folder of outputs per process, removed when the process ends.
struct TempFolder {
    std::string path = rtsptest::TempDir();
    ~TempFolder() { std::filesystem::remove_all(path); }
};

std::string Dir()
{
    static TempFolder d;
    return d.path;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& b)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fwrite(b.data(), 1, b.size(), f);
    return fclose(f) == 0;
}

// The last picture of the stream as YUV 4:2:0.
std::vector<uint8_t> LastPicture(const std::string& ps)
{
    const std::string yuv = ps + ".yuv";
    EXPECT_EQ(RunTool({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", ps, "-pix_fmt", "yuv420p", "-f", "rawvideo", yuv}),
              0);
    return ReadBytes(yuv, 1280 * 720 * 3 / 2);
}

// The known picture scaled into 1280 x 720 by FFmpeg, bars black.
std::vector<uint8_t> Reference(const std::string& ppm, int w, int h)
{
    const dgb::Placement p = dgb::FitInside(w, h, 1280, 720);
    std::ostringstream vf;
    vf << "scale=" << p.width << ":" << p.height << ":flags=bilinear,pad=1280:720:" << p.x << ":" << p.y
       << ":black,format=yuv420p";
    const std::string out = ppm + ".ref.yuv";
    EXPECT_EQ(RunTool({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", ppm, "-vf", vf.str(), "-f", "rawvideo", out}), 0);
    return ReadBytes(out);
}

struct ScreenCase {
    int w, h;
    bool shm;
};

class DgbScreens : public ::testing::TestWithParam<ScreenCase> {};

} // namespace

TEST(DgbPlacement, FitsInsideKeepingAspect)
{
    struct {
        int sw, sh, x, y, w, h;
    } cases[] = {
        {1920, 1080, 0, 0, 1280, 720},  // same aspect, smaller
        {1280, 720, 0, 0, 1280, 720},   // as it is
        {1024, 768, 160, 0, 960, 720},  // 4:3: bars left and right
        {1280, 1024, 190, 0, 900, 720}, // 5:4
        {2560, 1080, 0, 90, 1280, 540}, // wider than 16:9: bars above and below
        {640, 360, 0, 0, 1280, 720},    // smaller screens are scaled up
        {1, 1, 280, 0, 720, 720},
    };
    for (const auto& c : cases) {
        dgb::Placement p = dgb::FitInside(c.sw, c.sh, 1280, 720);
        EXPECT_EQ(p.x, c.x) << c.sw << "x" << c.sh;
        EXPECT_EQ(p.y, c.y) << c.sw << "x" << c.sh;
        EXPECT_EQ(p.width, c.w) << c.sw << "x" << c.sh;
        EXPECT_EQ(p.height, c.h) << c.sw << "x" << c.sh;
    }
}

// A screen showing a known picture comes out as that picture scaled, with black bars
// where the aspects differ, through shared memory and without it.
TEST_P(DgbScreens, DecodedPictureMatchesTheScreen)
{
    const ScreenCase sc = GetParam();
    Xvfb x;
    ASSERT_TRUE(x.Start(sc.w, sc.h, sc.shm));
    const std::vector<uint8_t> pic = KnownPicture(sc.w, sc.h);
    PictureWindow win;
    ASSERT_TRUE(win.Show(x.Display(), pic, sc.w, sc.h));
    ScopedDisplay d(x.Display());

    // Which path the capture takes on this server.
    {
        dgb::ScreenGrabber g;
        ASSERT_EQ(g.Open(), 0);
        EXPECT_EQ(g.UsesShm(), sc.shm);
    }

    Collected c;
    ASSERT_EQ(Capture(c, 12), 0);
    ASSERT_GE(c.frames.size(), 12u);
    const std::string base = Dir() + "/screen" + std::to_string(sc.w) + (sc.shm ? "s" : "p");
    ASSERT_TRUE(WriteFile(base + ".mpg", c.bytes));
    ASSERT_TRUE(WritePpm(base + ".ppm", pic, sc.w, sc.h));
    const std::vector<uint8_t> got = LastPicture(base + ".mpg");
    const std::vector<uint8_t> want = Reference(base + ".ppm", sc.w, sc.h);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_GE(Psnr(got, want), 35.0);
    EXPECT_EQ(c.afterStop, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DgbScreens,
                         ::testing::Values(ScreenCase{1920, 1080, true}, ScreenCase{1280, 720, true},
                                           ScreenCase{1024, 768, true}, ScreenCase{1024, 768, false}),
                         [](const ::testing::TestParamInfo<ScreenCase>& i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h) +
                                    (i.param.shm ? "Shm" : "GetImage");
                         });

namespace {

std::vector<std::string> Lines(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            out.push_back(l);
    return out;
}

// NAL unit types of an Annex B byte stream, in order.
std::vector<int> NalTypes(const std::vector<uint8_t>& b)
{
    std::vector<int> t;
    for (size_t i = 0; i + 3 < b.size(); ++i)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
            t.push_back(b[i + 3] & 0x1F);
            i += 2;
        }
    return t;
}

} // namespace

// The stream FFmpeg sees: H.264 1280 x 720 at 25 fps in a program stream, times
// rising, an IDR picture every two seconds of capture time, each with SPS and PPS
// before it; DGB's own frame records agree with the stream.
TEST(DgbStream, ShapeOfTheStream)
{
    Xvfb x;
    ASSERT_TRUE(x.Start(1920, 1080));
    PictureWindow win;
    ASSERT_TRUE(win.Show(x.Display(), KnownPicture(1920, 1080), 1920, 1080));
    ScopedDisplay d(x.Display());
    Collected c;
    ASSERT_EQ(Capture(c, 20, 4500), 0);
    const std::string ps = Dir() + "/shape.mpg";
    ASSERT_TRUE(WriteFile(ps, c.bytes));

    const std::string info = Dir() + "/shape.txt";
    ASSERT_EQ(RunTool({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                   "format=format_name:stream=codec_name,width,height,r_frame_rate", "-of", "default=nw=1", ps},
                  info),
              0);
    const std::string s = rtsptest::ReadFile(info);
    EXPECT_NE(s.find("format_name=mpeg"), std::string::npos) << s;
    EXPECT_NE(s.find("codec_name=h264"), std::string::npos) << s;
    EXPECT_NE(s.find("width=1280"), std::string::npos) << s;
    EXPECT_NE(s.find("height=720"), std::string::npos) << s;
    EXPECT_NE(s.find("r_frame_rate=25/1"), std::string::npos) << s;

    // Packet times and key flags as FFmpeg reads them.
    const std::string pk = Dir() + "/shape.packets";
    ASSERT_EQ(RunTool({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pts,flags",
                   "-of", "csv=p=0", ps},
                  pk),
              0);
    std::vector<std::string> rows = Lines(rtsptest::ReadFile(pk));
    ASSERT_EQ(rows.size(), c.frames.size());
    long long last = -1;
    std::vector<long long> keyPts;
    for (const std::string& r : rows) {
        long long pts = atoll(r.c_str());
        EXPECT_GT(pts, last);
        last = pts;
        if (r.find(",K") != std::string::npos)
            keyPts.push_back(pts);
    }
    ASSERT_GE(keyPts.size(), 3u);
    EXPECT_EQ(keyPts.front(), atoll(rows.front().c_str())); // the stream opens with a key picture

    // DGB's frame records: kinds match FFmpeg's flags, times rise, keys every two
    // seconds of capture time (the first picture at or after the two seconds).
    int64_t prev = 0, lastKey = -1, maxGap = 0;
    size_t keys = 0;
    for (size_t i = 0; i < c.frames.size(); ++i) {
        const ENCODED_STREAM& f = c.frames[i];
        EXPECT_EQ(f.nFrameKind == DGB_FRAME_KEY, rows[i].find(",K") != std::string::npos) << i;
        if (i) {
            EXPECT_GT(f.nTimeStamp, prev);
            maxGap = std::max(maxGap, f.nTimeStamp - prev);
            // The packet times are the capture times on the 90 kHz clock.
            const long long dPts = atoll(rows[i].c_str()) - atoll(rows[i - 1].c_str());
            EXPECT_NEAR(double(dPts), double(f.nTimeStamp - prev) * 0.09, 2.0) << i;
            // Whole frame periods of 25 fps: gaps only where frames were skipped.
            EXPECT_EQ(dPts % 3600, 0) << i;
            EXPECT_EQ((f.nTimeStamp - prev) % 40000, 0) << i;
        }
        prev = f.nTimeStamp;
        if (f.nFrameKind == DGB_FRAME_KEY) {
            if (lastKey >= 0) {
                EXPECT_GE(f.nTimeStamp - lastKey, 2000000) << i;
            }
            lastKey = f.nTimeStamp;
            ++keys;
        } else if (lastKey >= 0) {
            EXPECT_LT(f.nTimeStamp - lastKey, 2000000) << "a picture past two seconds without a key, " << i;
        }
    }
    EXPECT_EQ(keys, keyPts.size());

    // Every IDR slice follows an SPS and a PPS of its own access unit; no B pictures.
    const std::string es = Dir() + "/shape.h264";
    ASSERT_EQ(RunTool({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", ps, "-c", "copy", "-f", "h264", es}), 0);
    std::vector<int> nals = NalTypes(ReadBytes(es));
    bool sps = false, pps = false;
    int idr = 0;
    for (size_t i = 0; i < nals.size(); ++i) {
        if (nals[i] == 7)
            sps = true;
        if (nals[i] == 8)
            pps = true;
        if (nals[i] == 5 && (i == 0 || nals[i - 1] != 5)) {
            EXPECT_TRUE(sps && pps) << "IDR without parameter sets at NAL " << i;
            ++idr;
        }
        if (nals[i] == 1)
            sps = pps = false;
    }
    EXPECT_EQ(size_t(idr), keyPts.size());
    const std::string bp = Dir() + "/shape.types";
    ASSERT_EQ(RunTool({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "frame=pict_type",
                   "-of", "csv=p=0", ps},
                  bp),
              0);
    EXPECT_EQ(rtsptest::ReadFile(bp).find('B'), std::string::npos);
    EXPECT_EQ(c.afterStop, 0);
}

// What DGB refuses, with the code it gives.
TEST(DgbRefusals, BadHandlesParametersAndDisplays)
{
    int dummy = 0;
    EXPECT_EQ(DGB_Start(&dummy), int(DGB_ERR_PARAM));
    EXPECT_EQ(DGB_Stop(&dummy), int(DGB_ERR_PARAM));
    EXPECT_EQ(DGB_RegisterStreamCallBack(nullptr, Collect, nullptr), int(DGB_ERR_PARAM));
    DGB_DestroyHandle(&dummy); // unknown: ignored

    void* h = DGB_CreateHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DGB_SetStreamPara(h, nullptr), int(DGB_ERR_PARAM));
    const ENCODED_STREAM_PARA good{0, 25, {0, 0, 0, 0}, 1280, 720, 0x400000, 0x400000, 0x400000, 0};
    EXPECT_EQ(DGB_SetStreamPara(h, &good), 0);
    struct {
        const char* what;
        ENCODED_STREAM_PARA p;
    } bad[] = {
        {"no frame rate", {0, 0, {0, 0, 0, 0}, 1280, 720, 0x400000, 0, 0, 0}},
        {"61 fps", {0, 61, {0, 0, 0, 0}, 1280, 720, 0x400000, 0, 0, 0}},
        {"odd width", {0, 25, {0, 0, 0, 0}, 1279, 720, 0x400000, 0, 0, 0}},
        {"odd height", {0, 25, {0, 0, 0, 0}, 1280, 719, 0x400000, 0, 0, 0}},
        {"tiny", {0, 25, {0, 0, 0, 0}, 8, 8, 0x400000, 0, 0, 0}},
        {"huge", {0, 25, {0, 0, 0, 0}, 8192, 720, 0x400000, 0, 0, 0}},
        {"no bit rate", {0, 25, {0, 0, 0, 0}, 1280, 720, 0, 0, 0, 0}},
    };
    for (const auto& b : bad)
        EXPECT_EQ(DGB_SetStreamPara(h, &b.p), int(DGB_ERR_PARAM)) << b.what;

    // No display at all, and a display with no server behind it.
    {
        ScopedDisplay d("");
        EXPECT_EQ(DGB_Start(h), int(DGB_ERR_DISPLAY));
    }
    {
        ScopedDisplay d(":987");
        EXPECT_EQ(DGB_Start(h), int(DGB_ERR_DISPLAY));
    }
    EXPECT_EQ(DGB_Stop(h), 0); // never started
    DGB_DestroyHandle(h);
    EXPECT_EQ(DGB_Start(h), int(DGB_ERR_PARAM)); // gone
}

namespace {

struct Reentry {
    void* handle = nullptr;
    std::atomic<int> stopResult{1}, registerResult{1}, calls{0};
};

void CallFromInside(ENCODED_STREAM*, void* user)
{
    auto* r = static_cast<Reentry*>(user);
    if (r->calls++ == 0) {
        r->stopResult = DGB_Stop(r->handle);
        r->registerResult = DGB_RegisterStreamCallBack(r->handle, nullptr, nullptr);
    }
}

} // namespace

// While capturing, the callback and parameters stay; a stop from inside the
// callback is refused (it would wait for itself) and the capture goes on.
TEST(DgbRefusals, WhileCapturing)
{
    Xvfb x;
    ASSERT_TRUE(x.Start(320, 240));
    ScopedDisplay d(x.Display());
    Reentry r;
    void* h = DGB_CreateHandle();
    r.handle = h;
    ASSERT_EQ(DGB_RegisterStreamCallBack(h, CallFromInside, &r), 0);
    ASSERT_EQ(DGB_Start(h), 0);
    EXPECT_EQ(DGB_Start(h), int(DGB_ERR_STATE));
    const ENCODED_STREAM_PARA p{0, 10, {0, 0, 0, 0}, 640, 360, 1000000, 0, 0, 0};
    EXPECT_EQ(DGB_SetStreamPara(h, &p), int(DGB_ERR_STATE));
    EXPECT_EQ(DGB_RegisterStreamCallBack(h, Collect, nullptr), int(DGB_ERR_STATE));
    for (int i = 0; i < 1000 && r.calls < 3; ++i)
        usleep(20000);
    EXPECT_GE(r.calls, 3);
    EXPECT_EQ(r.stopResult, int(DGB_ERR_STATE));
    EXPECT_EQ(r.registerResult, int(DGB_ERR_STATE));
    EXPECT_EQ(DGB_Stop(h), 0);
    DGB_DestroyHandle(h);
}

// Start and stop in quick turns, and a destroy while capturing: each stop returns
// with DGB's thread ended, no callback after it; a second start after a stop works
// with the parameters kept.
TEST(DgbLifecycle, StopEndsTheThreadEveryTime)
{
    Xvfb x;
    ASSERT_TRUE(x.Start(640, 480));
    ScopedDisplay d(x.Display());
    void* h = DGB_CreateHandle();
    const ENCODED_STREAM_PARA p{0, 50, {0, 0, 0, 0}, 320, 180, 500000, 0, 0, 0};
    ASSERT_EQ(DGB_SetStreamPara(h, &p), 0);
    for (int i = 0; i < 10; ++i) {
        Collected c;
        ASSERT_EQ(DGB_RegisterStreamCallBack(h, Collect, &c), 0);
        ASSERT_EQ(DGB_Start(h), 0) << i;
        usleep(useconds_t(i % 4) * 30000);
        ASSERT_EQ(DGB_Stop(h), 0);
        c.stopped = true;
        usleep(30000);
        EXPECT_EQ(c.afterStop, 0) << i;
    }
    Collected c;
    ASSERT_EQ(DGB_RegisterStreamCallBack(h, Collect, &c), 0);
    ASSERT_EQ(DGB_Start(h), 0);
    for (int i = 0; i < 1000 && FrameCount(c) < 3; ++i)
        usleep(20000);
    DGB_DestroyHandle(h);
    c.stopped = true;
    usleep(50000);
    EXPECT_EQ(c.afterStop, 0);
    EXPECT_GT(c.frames.size(), 0u);
    // The parameters held across the starts: 320 x 180.
    const std::string ps = Dir() + "/small.mpg";
    ASSERT_TRUE(WriteFile(ps, c.bytes));
    const std::string info = Dir() + "/small.txt";
    ASSERT_EQ(RunTool({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", ps},
                  info),
              0);
    EXPECT_EQ(rtsptest::ReadFile(info), "320,180\n");
}

// The X server going away ends the capture quietly; the stop still returns.
TEST(DgbLifecycle, ServerGoneWhileCapturing)
{
    Xvfb x;
    ASSERT_TRUE(x.Start(320, 240));
    ScopedDisplay d(x.Display());
    Collected c;
    void* h = DGB_CreateHandle();
    ASSERT_EQ(DGB_RegisterStreamCallBack(h, Collect, &c), 0);
    ASSERT_EQ(DGB_Start(h), 0);
    for (int i = 0; i < 1000 && FrameCount(c) < 3; ++i)
        usleep(20000);
    ASSERT_GE(FrameCount(c), 3u);
    x.Stop();
    // A picture in the making when the server went may still come; then none.
    usleep(500000);
    const size_t n = FrameCount(c);
    usleep(300000);
    EXPECT_EQ(FrameCount(c), n);
    EXPECT_EQ(DGB_Stop(h), 0);
    DGB_DestroyHandle(h);
}

// The screen changing size while capturing: the buffers are rebuilt and the
// picture after the change is the new screen scaled (a larger screen than at the
// start proves the capture buffer grew with it).
TEST(DgbStream, ScreenSizeChangeWhileCapturing)
{
    Xvfb x;
    ASSERT_TRUE(x.Start(1920, 1080));
    ASSERT_TRUE(ResizeScreen(x.Display(), 1024, 768));
    ScopedDisplay d(x.Display());
    Collected c;
    void* h = DGB_CreateHandle();
    ASSERT_EQ(DGB_RegisterStreamCallBack(h, Collect, &c), 0);
    ASSERT_EQ(DGB_Start(h), 0);
    for (int i = 0; i < 1000 && FrameCount(c) < 5; ++i)
        usleep(20000);
    ASSERT_TRUE(ResizeScreen(x.Display(), 1920, 1080));
    const std::vector<uint8_t> pic = KnownPicture(1920, 1080);
    PictureWindow win;
    ASSERT_TRUE(win.Show(x.Display(), pic, 1920, 1080));
    const size_t shown = FrameCount(c);
    for (int i = 0; i < 1500 && FrameCount(c) < shown + 12; ++i)
        usleep(20000);
    EXPECT_EQ(DGB_Stop(h), 0);
    DGB_DestroyHandle(h);
    const std::string base = Dir() + "/resized";
    ASSERT_TRUE(WriteFile(base + ".mpg", c.bytes));
    ASSERT_TRUE(WritePpm(base + ".ppm", pic, 1920, 1080));
    const std::vector<uint8_t> got = LastPicture(base + ".mpg");
    const std::vector<uint8_t> want = Reference(base + ".ppm", 1920, 1080);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_GE(Psnr(got, want), 35.0);
}
