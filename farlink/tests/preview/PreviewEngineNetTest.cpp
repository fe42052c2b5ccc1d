// The live-view engine end to end over private TCP against the simulated
// device: the real-data callbacks get the header and every byte the device
// sent, a soft player on a real window decodes the frames FFmpeg decodes, and
// the engine's operations and failed starts behave as the module says.
#include <dlfcn.h>
#include <cctype>
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <thread>
#include <nettle/md5.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "PreviewTestSupport.h"
#include "base/QosOperate.h"
#include "base/protocol/LinkRegistry.h"
#include "module/preview/ExchangeProxy.h"
#include "VcxApi.h"

using namespace linktest;
using namespace previewtest;

extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    // Mesa's software renderer behind the player's window synchronises its own
    // threads where the thread checker cannot see it; reports with a frame of
    // ours are kept.
    return "race:swrast_dri.so\nrace:libgallium\nrace:libLLVM\nmutex:swrast_dri.so\ndeadlock:swrast_dri.so\n"
           "race:libxcb\nrace:libX11\n";
}

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

std::string Md5Hex(const uint8_t* data, size_t n)
{
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, n, data);
    uint8_t d[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof d, d);
    char hex[2 * MD5_DIGEST_SIZE + 1];
    for (int i = 0; i < MD5_DIGEST_SIZE; ++i) {
        std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    }
    return hex;
}

// Vcx_SetDecCallBack has no user value: the pictures go to one collector.
struct Pictures {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> md5;
} g_pictures;

// Vidcore hands YV12; FFmpeg's sums are over I420.
void OnDecode(int, char* data, int size, VCX_FRAME_INFO* info, void*, int)
{
    if (info == nullptr || info->nType != 3 || size != info->nWidth * info->nHeight * 3 / 2) {
        return;
    }
    size_t y = size_t(info->nWidth) * info->nHeight, c = y / 4;
    Bytes i420(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + y);
    i420.insert(i420.end(), data + y + c, data + y + 2 * c);
    i420.insert(i420.end(), data + y, data + y + c);
    std::lock_guard<std::mutex> g(g_pictures.lock);
    g_pictures.md5.push_back(Md5Hex(i420.data(), i420.size()));
    g_pictures.cv.notify_all();
}

std::string VidcorePath()
{
    return std::string(std::getenv("SUITE_BIN_DIR")) + "/libvidcore.so";
}

class PreviewEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, GetGlobalCtrl()->SetVidcorePath(VidcorePath().c_str()));
        // Standard streams reach the real-data callbacks through Remuxlib.
        ASSERT_EQ(0, GetGlobalCtrl()->SetRemuxlibPath(
                         (std::string(std::getenv("SUITE_BIN_DIR")) + "/libRemuxlib.so").c_str()));
        ASSERT_EQ(0, MsgCallBack_SetExceptionCallBack_V30(0, 0, &Exceptions::Callback, &m_exceptions));
        m_engine = GetNetPreviewEngineInstance();
        ASSERT_EQ(0, m_engine->Init());
    }
    void TearDown() override { MsgCallBack_SetExceptionCallBack_V30(0, 0, nullptr, nullptr); }

    CNetPreviewEngine* m_engine = nullptr;
    Exceptions m_exceptions;
};

class PreviewEngineOnWindow : public PreviewEngine {
protected:
    void SetUp() override
    {
        PreviewEngine::SetUp();
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display != nullptr && display[0] != '\0') << "the test needs an X display (Xvfb)";
        m_conn = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(0, xcb_connection_has_error(m_conn));
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_window = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 704, 576, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_conn, m_window);
        xcb_flush(m_conn);
    }
    void TearDown() override
    {
        if (m_conn != nullptr) {
            xcb_disconnect(m_conn);
        }
        PreviewEngine::TearDown();
    }
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = 0;
};

TEST_F(PreviewEngineOnWindow, PrivateTcpDecodesTheSourceFramesAndTheCallbacksGetEveryByte)
{
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    ASSERT_EQ(75u, expected.size());
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    // About the stream's own pace, so that the player is never fed faster than it shows.
    dev.GetScript().Add(StreamRule(rec, rec.size() / 2));
    const int32_t user = PrivateUser(dev);
    ASSERT_GE(user, 0);
    const uint32_t links = RegisteredLinkCount();

    DataSink sink;
    {
        std::lock_guard<std::mutex> g(g_pictures.lock);
        g_pictures.md5.clear();
    }
    // The same library the player binds by name.
    void* vidcore = dlopen(VidcorePath().c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, vidcore) << dlerror();
    auto setDec = reinterpret_cast<int (*)(int, VCX_DecCallBack)>(dlsym(vidcore, "Vcx_SetDecCallBack"));
    ASSERT_NE(nullptr, setDec);
    std::atomic<int> decSet{0};
    // The header comes before the first stream bytes: the decode callback is in
    // place before a picture can be complete.
    sink.onHeader = [&](int32_t handle) {
        int32_t port = -1;
        if (m_engine->GetRealPlayerIndex(handle, &port) == 0 && setDec(port, &OnDecode) == 1) {
            decSet = 1;
        }
    };
    PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
    para.struDisplay.hPlayWnd = m_window;
    int32_t handle = -1;
    ASSERT_EQ(0, m_engine->PreviewStart(&para, &handle)) << LastError();
    EXPECT_EQ(user, CNetPreviewModule::SlotUser(handle));
    const size_t body = rec.size() - 40;
    EXPECT_TRUE(sink.WaitBytes(body, 30000)) << sink.Bytes_();
    {
        std::unique_lock<std::mutex> g(g_pictures.lock);
        // The last picture may wait for data that follows it.
        g_pictures.cv.wait_for(g, std::chrono::seconds(30), [&] { return g_pictures.md5.size() >= expected.size(); });
    }
    EXPECT_EQ(1, decSet.load());
    int32_t port = -1;
    EXPECT_EQ(0, m_engine->GetRealPlayerIndex(handle, &port));
    EXPECT_GE(port, 0);
    // Player operations on a running view.
    EXPECT_EQ(-1, m_engine->ThrowBFrame(handle, 3));
    EXPECT_EQ(17u, LastError());
    EXPECT_EQ(-1, m_engine->OpenSoundShare(handle));
    EXPECT_EQ(42u, LastError());
    EXPECT_EQ(-1, m_engine->CloseSoundShare(handle));
    EXPECT_EQ(42u, LastError());
    EXPECT_EQ(-1, m_engine->SetStandardDataCallBack(handle, &DataSink::Callback, 0));
    EXPECT_EQ(12u, LastError());
    EXPECT_EQ(0, m_engine->PreviewStop(handle));
    EXPECT_EQ(0, CNetPreviewModule::LiveCount());
    EXPECT_FALSE(GetExchangeProxy()->TickerRunning());
    EXPECT_EQ(links, RegisteredLinkCount());

    auto totals = dev.AllStreamTotals();
    ASSERT_EQ(1u, totals.size());
    std::lock_guard<std::mutex> g(sink.lock);
    EXPECT_EQ(Bytes(rec.begin(), rec.begin() + 40), sink.header);
    EXPECT_EQ(1, sink.headers);
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), sink.types);
    EXPECT_EQ(totals[0].second.bytes, sink.data.size());
    EXPECT_EQ(totals[0].second.crc, simdev::Crc32Update(0, sink.data.data(), sink.data.size()));
    EXPECT_EQ(body, sink.data.size());
    std::lock_guard<std::mutex> gp(g_pictures.lock);
    ASSERT_GE(g_pictures.md5.size(), expected.size() - 1);
    ASSERT_LE(g_pictures.md5.size(), expected.size());
    EXPECT_TRUE(std::equal(g_pictures.md5.begin(), g_pictures.md5.end(), expected.begin()));
    dlclose(vidcore);
    GetUserCtrl()->DelUser(user);
}

// Width and height of a 24-bit BMP file, or 0 and 0.
std::pair<int32_t, int32_t> BmpSize(const std::string& path)
{
    Bytes b = ReadAll(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        return {0, 0};
    }
    int32_t w, h;
    std::memcpy(&w, &b[18], 4);
    std::memcpy(&h, &b[22], 4);
    return {w, h < 0 ? -h : h};
}

// The first line of djpeg's PNM header after the magic: "W H".
std::string JpegSize(const std::string& path)
{
    std::string cmd = "djpeg -pnm '" + path + "' 2>/dev/null | head -c 20";
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr) {
        return "";
    }
    char buf[32] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    pclose(f);
    std::istringstream in(std::string(buf, n));
    std::string magic, w, h;
    in >> magic >> w >> h;
    return w + " " + h;
}

// FFmpeg's pictures of the source, as top-down RGB24, one per frame.
std::vector<Bytes> SourceRgbPictures()
{
    const std::string cmd = "ffmpeg -nostdin -v error -threads 1 -i '" + Fixture("nob.264") +
                            "' -f rawvideo -pix_fmt rgb24 -";
    std::vector<Bytes> out;
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr) {
        return out;
    }
    Bytes picture(704 * 576 * 3);
    while (fread(picture.data(), 1, picture.size(), f) == picture.size()) {
        out.push_back(picture);
    }
    pclose(f);
    return out;
}

// The pixels of a 24- or 32-bit BMP file as top-down RGB24, or nothing.
Bytes BmpRgb(const std::string& path)
{
    Bytes b = ReadAll(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        return {};
    }
    int32_t w, h;
    uint32_t offset;
    uint16_t bits;
    std::memcpy(&offset, &b[10], 4);
    std::memcpy(&w, &b[18], 4);
    std::memcpy(&h, &b[22], 4);
    std::memcpy(&bits, &b[28], 2);
    const bool bottomUp = h > 0;
    h = h < 0 ? -h : h;
    const size_t step = bits / 8, stride = (size_t(w) * step + 3) & ~size_t(3);
    if ((bits != 24 && bits != 32) || w <= 0 || offset + stride * h > b.size()) {
        return {};
    }
    Bytes rgb;
    rgb.reserve(size_t(w) * h * 3);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = &b[offset + stride * size_t(bottomUp ? h - 1 - y : y)];
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* px = row + step * x;
            rgb.insert(rgb.end(), {px[2], px[1], px[0]});
        }
    }
    return rgb;
}

// A JPEG file decoded by djpeg to RGB24, or nothing.
Bytes JpegRgb(const std::string& path)
{
    const std::string cmd = "djpeg -pnm '" + path + "' 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr) {
        return {};
    }
    Bytes all;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        all.insert(all.end(), buf, buf + n);
    }
    pclose(f);
    // "P6 W H 255" and one blank before the pixels.
    size_t pos = 0;
    for (int fields = 0; fields < 4 && pos < all.size(); ++fields) {
        while (pos < all.size() && std::isspace(all[pos])) {
            ++pos;
        }
        while (pos < all.size() && !std::isspace(all[pos])) {
            ++pos;
        }
    }
    if (all.size() < 2 || all[0] != 'P' || all[1] != '6' || pos >= all.size()) {
        return {};
    }
    return Bytes(all.begin() + long(pos) + 1, all.end());
}

// The PSNR of `rgb` against the closest of FFmpeg's pictures; 0 when the sizes differ.
double BestPsnr(const Bytes& rgb, const std::vector<Bytes>& pictures)
{
    double best = 0;
    for (const Bytes& p : pictures) {
        if (p.size() != rgb.size()) {
            continue;
        }
        double sum = 0;
        for (size_t i = 0; i < p.size(); ++i) {
            const double d = double(p[i]) - double(rgb[i]);
            sum += d * d;
        }
        const double mse = sum / double(p.size());
        best = std::max(best, mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse));
    }
    return best;
}

TEST_F(PreviewEngineOnWindow, SnapshotsPauseAndRestart)
{
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    // Slow, so that the stream still flows when the player is paused.
    dev.GetScript().Add(StreamRule(rec, rec.size() / 40));
    const int32_t user = PrivateUser(dev);
    ASSERT_GE(user, 0);
    DataSink sink;
    PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
    para.struDisplay.hPlayWnd = m_window;
    int32_t handle = -1;
    ASSERT_EQ(0, m_engine->PreviewStart(&para, &handle)) << LastError();
    ASSERT_TRUE(sink.WaitBytes(rec.size() / 20, 10000));
    const std::string dir = std::getenv("SUITE_TEST_BIN_DIR");
    const std::string tag = std::to_string(getpid());
    const std::string bmp = dir + "/preview_block_" + tag + ".bmp", jpg = dir + "/preview_block_" + tag + ".jpg",
                      shot = dir + "/preview_shot_" + tag + ".bmp";
    // The synchronous snapshot in both formats; a third mode is not offered.
    ASSERT_EQ(0, GetGlobalCtrl()->SetCapturePictureMode(0));
    int rc = -1;
    for (int i = 0; i < 60 && rc != 0; ++i) {
        rc = m_engine->CapturePictureBlock(handle, bmp.c_str());
        if (rc != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_EQ(0, rc) << LastError();
    EXPECT_EQ(std::make_pair(704, 576), BmpSize(bmp));
    // The pixels are those of a picture FFmpeg decodes (about 50 dB for the
    // BMP, 31 for the JPEG); a swapped plane, a wrong stride or a flip falls
    // far below these.
    const std::vector<Bytes> source = SourceRgbPictures();
    ASSERT_EQ(75u, source.size());
    EXPECT_GE(BestPsnr(BmpRgb(bmp), source), 40.0);
    ASSERT_EQ(0, GetGlobalCtrl()->SetCapturePictureMode(1));
    EXPECT_EQ(0, m_engine->CapturePictureBlock(handle, jpg.c_str())) << LastError();
    EXPECT_EQ("704 576", JpegSize(jpg));
    EXPECT_GE(BestPsnr(JpegRgb(jpg), source), 26.0);
    ASSERT_EQ(0, GetGlobalCtrl()->SetCapturePictureMode(2));
    EXPECT_EQ(-1, m_engine->CapturePictureBlock(handle, bmp.c_str()));
    EXPECT_EQ(23u, LastError());
    EXPECT_EQ(-1, m_engine->CapturePictureBlock(handle, nullptr));
    EXPECT_EQ(17u, LastError());
    EXPECT_EQ(-1, m_engine->CapturePictureBlock(handle, "/nonexistent-dir/x.bmp"));
    EXPECT_EQ(34u, LastError());
    // The snapshot of the next shown picture, written by the display callback.
    ASSERT_EQ(0, GetGlobalCtrl()->SetCapturePictureMode(0));
    EXPECT_EQ(-1, m_engine->CapturePicture(handle, std::string(257, 'p').c_str()));
    EXPECT_EQ(17u, LastError());
    EXPECT_EQ(0, m_engine->CapturePicture(handle, shot.c_str()));
    for (int i = 0; i < 2000 && BmpSize(shot).first == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(std::make_pair(704, 576), BmpSize(shot));
    EXPECT_GE(BestPsnr(BmpRgb(shot), source), 40.0);
    // Pause ends the player; the stream still reaches the callbacks; restart
    // opens a new player from the stored header.
    int32_t port = -1;
    ASSERT_EQ(0, m_engine->GetRealPlayerIndex(handle, &port));
    EXPECT_EQ(0, m_engine->RealPlayPause(handle));
    EXPECT_EQ(-2, m_engine->GetRealPlayerIndex(handle, &port));
    const size_t before = sink.Bytes_();
    EXPECT_TRUE(sink.WaitBytes(before + 1, 10000));
    PREVIEW_DISPLAY display{};
    display.hPlayWnd = m_window;
    EXPECT_EQ(0, m_engine->RealPlayRestart(handle, &display)) << LastError();
    EXPECT_EQ(-1, m_engine->RealPlayRestart(handle, &display));
    EXPECT_EQ(12u, LastError());
    EXPECT_EQ(0, m_engine->GetRealPlayerIndex(handle, &port));
    EXPECT_GE(port, 0);
    EXPECT_EQ(0, m_engine->PreviewStop(handle));
    for (const std::string& f : {bmp, jpg, shot}) {
        std::remove(f.c_str());
    }
    GetUserCtrl()->DelUser(user);
}

// The decode callback of libvidcore.so, which the player binds by name.
class DecodeWatch {
public:
    DecodeWatch() : m_lib(dlopen(VidcorePath().c_str(), RTLD_NOW))
    {
        if (m_lib != nullptr) {
            m_set = reinterpret_cast<int (*)(int, VCX_DecCallBack)>(dlsym(m_lib, "Vcx_SetDecCallBack"));
        }
        Clear();
    }
    ~DecodeWatch()
    {
        if (m_lib != nullptr) {
            dlclose(m_lib);
        }
    }
    bool Ready() const { return m_set != nullptr; }
    bool Watch(CNetPreviewEngine* engine, int32_t handle)
    {
        int32_t port = -1;
        return engine->GetRealPlayerIndex(handle, &port) == 0 && m_set(port, &OnDecode) == 1;
    }
    static void Clear()
    {
        std::lock_guard<std::mutex> g(g_pictures.lock);
        g_pictures.md5.clear();
    }
    static std::vector<std::string> Wait(const std::function<bool(const std::vector<std::string>&)>& done)
    {
        std::unique_lock<std::mutex> g(g_pictures.lock);
        g_pictures.cv.wait_for(g, std::chrono::seconds(30), [&] { return done(g_pictures.md5); });
        return g_pictures.md5;
    }

private:
    void* m_lib;
    int (*m_set)(int, VCX_DecCallBack) = nullptr;
};

// Whether `got` is `want` from `from` on, the last picture allowed to wait for
// data that never follows it.
bool IsRunFrom(const std::vector<std::string>& got, const std::vector<std::string>& want, size_t from)
{
    return from < want.size() && got.size() + 1 >= want.size() - from && got.size() <= want.size() - from &&
           std::equal(got.begin(), got.end(), want.begin() + long(from));
}

// A restarted player starts at the next key picture and decodes from there
// what FFmpeg decodes.
TEST_F(PreviewEngineOnWindow, ARestartedPlayerDecodesTheFramesSentAfterIt)
{
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    ASSERT_EQ(75u, expected.size());
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    // About ten seconds for the recording: the key picture at 50 comes seconds
    // after the restart.
    dev.GetScript().Add(StreamRule(rec, rec.size() / 10));
    const int32_t user = PrivateUser(dev);
    ASSERT_GE(user, 0);
    DecodeWatch watch;
    ASSERT_TRUE(watch.Ready());
    DataSink sink;
    PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
    para.struDisplay.hPlayWnd = m_window;
    int32_t handle = -1;
    ASSERT_EQ(0, m_engine->PreviewStart(&para, &handle)) << LastError();
    ASSERT_TRUE(sink.WaitBytes(rec.size() / 10, 20000));
    ASSERT_EQ(0, m_engine->RealPlayPause(handle));
    PREVIEW_DISPLAY display{};
    display.hPlayWnd = m_window;
    ASSERT_EQ(0, m_engine->RealPlayRestart(handle, &display)) << LastError();
    DecodeWatch::Clear();
    ASSERT_TRUE(watch.Watch(m_engine, handle));
    const size_t sentAtRestart = sink.Bytes_();
    EXPECT_TRUE(sink.WaitBytes(rec.size() - 40, 30000)) << sink.Bytes_();
    const std::vector<std::string> got = DecodeWatch::Wait([&](const std::vector<std::string>& p) {
        return !p.empty() && (p.back() == expected[74] || p.back() == expected[73]);
    });
    EXPECT_EQ(0, m_engine->PreviewStop(handle));
    // The restart came well before the second key picture.
    EXPECT_LT(sentAtRestart, (rec.size() - 40) / 2);
    EXPECT_TRUE(IsRunFrom(got, expected, 50)) << got.size() << " pictures";
    GetUserCtrl()->DelUser(user);
}

// After a reset the view reconnects and keeps its player: the new stream
// decodes, from its key picture on, to FFmpeg's frames.
TEST_F(PreviewEngineOnWindow, AfterAReconnectionTheKeptPlayerDecodesTheNewStream)
{
    ASSERT_EQ(0, GetGlobalCtrl()->SetReconnect(1, 1000));
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    ASSERT_EQ(75u, expected.size());
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    // The first connection is reset a third into the recording; paced, so that
    // the client has read its reply before the reset.
    simdev::Rule first = StreamRule(rec, rec.size() / 4);
    first.faults.rst = true;
    first.faults.closeAfter = 16 + 45 + (rec.size() - 40) / 3;
    first.uses = 1;
    dev.GetScript().Add(first);
    dev.GetScript().Add(StreamRule(rec, rec.size() / 2));
    const int32_t user = PrivateUser(dev);
    ASSERT_GE(user, 0);
    DecodeWatch watch;
    ASSERT_TRUE(watch.Ready());
    DataSink sink;
    std::atomic<int> watched{0};
    sink.onHeader = [&](int32_t h) {
        if (watched.load() == 0 && watch.Watch(m_engine, h)) {
            watched = 1;
        }
    };
    PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
    para.struDisplay.hPlayWnd = m_window;
    int32_t handle = -1;
    ASSERT_EQ(0, m_engine->PreviewStart(&para, &handle)) << LastError();
    EXPECT_TRUE(m_exceptions.WaitCount(0x8015, 1, 30000));
    // The new stream's last picture, or the one before it, has been shown.
    const std::vector<std::string> got = DecodeWatch::Wait([&](const std::vector<std::string>& p) {
        return !p.empty() && (p.back() == expected[74] || p.back() == expected[73]);
    });
    EXPECT_EQ(0, m_engine->PreviewStop(handle));
    EXPECT_EQ(1, watched.load());
    // The new stream begins at the source's first picture; what came before it
    // is the first connection's run.
    const auto start = std::find(got.rbegin(), got.rend(), expected[0]);
    ASSERT_NE(got.rend(), start);
    const size_t at = size_t(got.rend() - start) - 1;
    // The source index of each picture, for the message.
    std::string indices;
    for (const std::string& g : got) {
        indices += std::to_string(std::find(expected.begin(), expected.end(), g) - expected.begin()) + " ";
    }
    EXPECT_GT(at, 0u) << indices;
    EXPECT_TRUE(IsRunFrom(std::vector<std::string>(got.begin() + long(at), got.end()), expected, 0)) << indices;
    GetUserCtrl()->DelUser(user);
}

TEST_F(PreviewEngine, WithoutAWindowNoPlayerIsMadeAndBothCallbacksGetTheStream)
{
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    dev.GetScript().Add(StreamRule(rec, 4000000));
    const int32_t user = PrivateUser(dev);
    ASSERT_GE(user, 0);
    const int threads = ThreadCount();
    DataSink first, second;
    PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &first);
    int32_t handle = -1;
    // The second callback is in place before the first data: both see everything.
    first.onHeader = [&](int32_t h) { m_engine->SetRealDataCallBack(h, &DataSink::Callback, reinterpret_cast<uintptr_t>(&second)); };
    ASSERT_EQ(0, m_engine->PreviewStart(&para, &handle)) << LastError();
    int32_t port = 7;
    EXPECT_EQ(-2, m_engine->GetRealPlayerIndex(handle, &port));
    EXPECT_EQ(12u, LastError());
    EXPECT_EQ(-1, m_engine->GetRealPlayerIndex(handle, nullptr));
    EXPECT_EQ(17u, LastError());
    EXPECT_EQ(-2, m_engine->RealPlayPause(handle));
    EXPECT_EQ(12u, LastError());
    EXPECT_EQ(-2, m_engine->CapturePicture(handle, "/tmp/x.bmp"));
    EXPECT_EQ(-2, m_engine->OpenSound(handle));
    EXPECT_EQ(-1, m_engine->RealPlayRestart(handle, nullptr));
    EXPECT_EQ(17u, LastError());
    // Held for a player that opens later.
    EXPECT_EQ(0, m_engine->ThrowBFrame(handle, 2));
    EXPECT_EQ(-1, m_engine->ThrowBFrame(handle, 3));
    EXPECT_EQ(17u, LastError());
    EXPECT_EQ(0, m_engine->SetPlayerBufNumber(handle, 4));
    int32_t u = -1, ch = -1;
    EXPECT_EQ(0, m_engine->GetUserIDAndChannel(handle, &u, &ch));
    EXPECT_EQ(user, u);
    EXPECT_EQ(1, ch);
    EXPECT_EQ(0, m_engine->GetUserIDAndChannel(handle, nullptr, nullptr));
    const size_t body = rec.size() - 40;
    EXPECT_TRUE(first.WaitBytes(body, 30000)) << first.Bytes_();
    EXPECT_TRUE(second.WaitBytes(body, 30000)) << second.Bytes_();
    EXPECT_EQ(0, m_engine->PreviewStop(handle));
    EXPECT_EQ(-1, m_engine->PreviewStop(handle));
    EXPECT_EQ(12u, LastError());
    auto totals = dev.AllStreamTotals();
    ASSERT_EQ(1u, totals.size());
    for (DataSink* s : {&first, &second}) {
        std::lock_guard<std::mutex> g(s->lock);
        EXPECT_EQ(Bytes(rec.begin(), rec.begin() + 40), s->header);
        EXPECT_EQ(totals[0].second.bytes, s->data.size());
        EXPECT_EQ(totals[0].second.crc, simdev::Crc32Update(0, s->data.data(), s->data.size()));
    }
    GetUserCtrl()->DelUser(user);
    EXPECT_TRUE(ThreadsBackTo(threads));
}

// The standard stream over private TCP (format 4): RTP packets in 0x24 frames
// with the device's SSRC, after some bytes that are no frame.
TEST_F(PreviewEngine, FormatFourOverTcpGivesTheStandardCallbackEachPacketTyped)
{
    std::vector<Bytes> packets;
    Bytes content(37, 0x24);  // garbage that looks like markers but holds no frame
    const uint8_t types[] = {96, 96, 96, 0, 8, 98};
    uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        const size_t payload = 20 + (seed >> 8) % 1400;
        Bytes rtp(12 + payload);
        rtp[0] = 0x80;
        rtp[1] = types[i % 6] | (i % 6 == 2 ? 0x80 : 0);
        rtp[2] = uint8_t(i >> 8);
        rtp[3] = uint8_t(i);
        rtp[8] = 0x55, rtp[9] = 0x66, rtp[10] = 0x77, rtp[11] = 0x88;
        for (size_t k = 12; k < rtp.size(); ++k) {
            rtp[k] = uint8_t(seed >> (k % 24));
        }
        const size_t len = rtp.size() + 4;
        content.push_back(i % 2 == 0 ? 0x24 : 0x03);
        content.push_back(uint8_t((i % 3) * 2));
        content.push_back(uint8_t(len));
        content.push_back(uint8_t(len >> 8));
        content.insert(content.end(), rtp.begin(), rtp.end());
        packets.push_back(rtp);
    }
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    Bytes header(40);
    for (size_t i = 0; i < header.size(); ++i) {
        header[i] = uint8_t(0xA0 + i);
    }
    Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    std::copy(header.begin(), header.end(), reply.begin() + 4);
    reply[44] = 4;
    simdev::Rule r = Answer(0x30000, simdev::ReplySpec::Status(1, reply));
    r.stream.kind = simdev::StreamKind::Content;
    r.stream.content = std::make_shared<const Bytes>(content);
    r.stream.chunkSize = 5000;  // frames cut across the pieces
    r.stream.rate = 4000000;
    dev.GetScript().Add(r);
    const int32_t user = PrivateUser(dev);
    ASSERT_GE(user, 0);

    struct Std {
        std::mutex lock;
        std::condition_variable cv;
        std::vector<std::pair<uint32_t, Bytes>> got;
        static void Callback(int32_t, uint32_t type, uint8_t* buffer, uint32_t size, uintptr_t user)
        {
            Std* s = reinterpret_cast<Std*>(user);
            std::lock_guard<std::mutex> g(s->lock);
            s->got.push_back({type, Bytes(buffer, buffer + size)});
            s->cv.notify_all();
        }
    } std_;
    DataSink sink;
    PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
    para.fnStdDataCallBack = &Std::Callback;
    para.dwStdUser = reinterpret_cast<uintptr_t>(&std_);
    int32_t handle = -1;
    ASSERT_EQ(0, m_engine->PreviewStart(&para, &handle)) << LastError();
    {
        std::unique_lock<std::mutex> g(std_.lock);
        EXPECT_TRUE(std_.cv.wait_for(g, std::chrono::seconds(20), [&] { return std_.got.size() >= packets.size() + 1; }))
            << std_.got.size();
    }
    // The standard form is known now: the callback can be set again.
    EXPECT_EQ(0, m_engine->SetStandardDataCallBack(handle, &Std::Callback, reinterpret_cast<uintptr_t>(&std_)));
    EXPECT_EQ(0, m_engine->PreviewStop(handle));
    std::lock_guard<std::mutex> g(std_.lock);
    ASSERT_EQ(packets.size() + 1, std_.got.size());
    EXPECT_EQ(1u, std_.got[0].first);
    EXPECT_EQ(header, std_.got[0].second);
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        const uint32_t want = i % 6 <= 2 ? 4 : (i % 6 == 4 ? 2 : 5);
        EXPECT_EQ(want, std_.got[i + 1].first);
        EXPECT_EQ(packets[i], std_.got[i + 1].second);
    }
    GetUserCtrl()->DelUser(user);
}

TEST_F(PreviewEngine, PictureLevelsTravelAsTheDeviceBytesAndAPushStopFreesItsRouterEntry)
{
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    dev.GetScript().Add(StreamRule(rec, 1000000));
    // Only the set with the expected bytes is accepted: channel 1, then 5 -> 100,
    // 10 -> 255, 0 -> 0 and 11 -> 255.
    simdev::Rule set = Answer(0x30008, simdev::ReplySpec::Status(1));
    set.bodyMatch.push_back({0, Bytes{0, 0, 0, 1, 100, 255, 0, 255}});
    dev.GetScript().Add(set);
    simdev::Rule get = Answer(0x30007, simdev::ReplySpec::Status(1, Bytes{99, 255, 0, 128}));
    get.bodyMatch.push_back({0, Bytes{0, 0, 0, 1}});
    dev.GetScript().Add(get);
    const int32_t user = PrivateUser(dev);
    ASSERT_GE(user, 0);
    DataSink sink;
    PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
    int32_t handle = -1;
    ASSERT_EQ(0, m_engine->PreviewStart(&para, &handle)) << LastError();
    EXPECT_EQ(0, m_engine->SetVideoEffect(handle, 5, 10, 0, 11)) << LastError();
    EXPECT_EQ(-1, m_engine->SetVideoEffect(handle, 4, 10, 0, 11));
    uint32_t b = 0, c = 0, sat = 0, hue = 0;
    EXPECT_EQ(0, m_engine->GetVideoEffect(handle, &b, &c, &sat, &hue)) << LastError();
    EXPECT_EQ(4u, b);
    EXPECT_EQ(10u, c);
    EXPECT_EQ(1u, sat);
    EXPECT_EQ(6u, hue);
    EXPECT_EQ(0, m_engine->SendPTZCommand(handle, 0x30200, Bytes{0, 0, 0, 1}.data(), 4));
    EXPECT_EQ(0, m_engine->PreviewStop(handle));
    EXPECT_EQ(-1, m_engine->GetVideoEffect(handle, &b, &c, &sat, &hue));
    EXPECT_EQ(12u, LastError());
    // A router entry whose session is gone is freed by the stop all the same.
    m_engine->Router().Set(77, 0x1234);
    EXPECT_EQ(77, m_engine->Router().Find(0x1234));
    EXPECT_EQ(-1, m_engine->PreviewStop(77));
    EXPECT_EQ(-1, m_engine->Router().Find(0x1234));
    GetUserCtrl()->DelUser(user);
}

// What the device sends wrong, as a table: each case ends in a clear error or a
// resynchronised stream, and the stop leaves no link.
TEST_F(PreviewEngine, BadInputFromTheDeviceGivesAnErrorOrAResync)
{
    auto frame = [](uint8_t pt, size_t payload) {
        Bytes f{0x24, 0, 0, 0, 0x80, pt, 0, 1, 0, 0, 0, 0, 0x55, 0x66, 0x77, 0x88};
        f.resize(f.size() + payload, 0x5A);
        f[2] = uint8_t(f.size());
        f[3] = uint8_t(f.size() >> 8);
        return f;
    };
    auto replyBody = [](size_t length, uint8_t format) {
        Bytes b(length, 0);
        if (length >= 4) {
            simdev::PutBe32(&b[0], 40);
        }
        if (length > 44) {
            b[44] = format;
        }
        return b;
    };
    Bytes shortFrame{0x24, 0, 8, 0, 0x80, 96, 0, 1};
    const Bytes a = frame(96, 100), b = frame(0, 50);
    Bytes resync = shortFrame;
    resync.insert(resync.end(), a.begin(), a.end());
    resync.insert(resync.end(), 100, 0x24);
    resync.insert(resync.end(), b.begin(), b.end());
    Bytes tail = a;
    tail.insert(tail.end(), 100, 0x11);
    // A frame announcing more than ever comes.
    Bytes longFrame = frame(96, 40);
    longFrame[2] = 0xFF, longFrame[3] = 0xFF;
    struct Case {
        const char* name;
        simdev::ReplySpec reply;
        Bytes stream;
        int start;
        uint32_t error;
        size_t packets;  // standard packets delivered
    } cases[] = {
        {"reply too short for the header", simdev::ReplySpec::Status(1, replyBody(30, 0)), {}, -1, 11, 0},
        {"reply of only the length word", simdev::ReplySpec::Status(1, replyBody(4, 0)), {}, -1, 11, 0},
        {"oversized reply length", simdev::ReplySpec::Raw(ReplyHeadBytes(0x7FFFFFF0, 1)), {}, -1, 0, 0},
        {"redirect to an address that takes nothing", simdev::ReplySpec::Status(955, Bytes(8, 0)), {}, -1, 0, 0},
        {"short frame, garbage, frames", simdev::ReplySpec::Status(1, replyBody(45, 4)), resync, 0, 0, 2},
        {"a frame, then 100 bytes without a header", simdev::ReplySpec::Status(1, replyBody(45, 4)), tail, 0, 0, 1},
        {"a frame longer than what comes", simdev::ReplySpec::Status(1, replyBody(45, 4)), longFrame, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simdev::Device dev(LiveOptions());
        AddSilentKeepAlive(dev);
        simdev::Rule r = Answer(0x30000, c.reply);
        if (!c.stream.empty()) {
            r.stream.kind = simdev::StreamKind::Content;
            r.stream.content = std::make_shared<const Bytes>(c.stream);
            r.stream.chunkSize = 7;  // every frame in pieces
            r.stream.rate = 200000;
        }
        dev.GetScript().Add(r);
        const int32_t user = PrivateUser(dev);
        ASSERT_GE(user, 0);
        const uint32_t links = RegisteredLinkCount();
        struct Std {
            std::atomic<int> packets{0};
            static void Callback(int32_t, uint32_t type, uint8_t*, uint32_t, uintptr_t user)
            {
                if (type != 1) {
                    ++reinterpret_cast<Std*>(user)->packets;
                }
            }
        } std_;
        DataSink sink;
        PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
        para.fnStdDataCallBack = &Std::Callback;
        para.dwStdUser = reinterpret_cast<uintptr_t>(&std_);
        m_engine->Init();
        int32_t handle = -1;
        SetLastErrorNumber(0);
        EXPECT_EQ(c.start, m_engine->PreviewStart(&para, &handle));
        if (c.start == 0) {
            for (int i = 0; i < 300 && (dev.AllStreamTotals().empty() ||
                                        dev.AllStreamTotals()[0].second.bytes < c.stream.size());
                 ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            for (int i = 0; i < 100 && std_.packets.load() < int(c.packets); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_EQ(0, m_engine->PreviewStop(handle));
            EXPECT_EQ(int(c.packets), std_.packets.load());
        } else if (c.error != 0) {
            EXPECT_EQ(c.error, LastError());
        } else {
            EXPECT_NE(0u, LastError());
        }
        EXPECT_EQ(0, CNetPreviewModule::LiveCount());
        EXPECT_EQ(links, RegisteredLinkCount());
        GetUserCtrl()->DelUser(user);
    }
}

// SaveRealData on a running private view: the file begins with the 40-byte
// header and holds the stream from then on; stops and new recordings between
// the writes leave whole files.
TEST_F(PreviewEngine, RecordingARunningViewBeginsWithTheHeader)
{
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    dev.GetScript().Add(StreamRule(rec, rec.size() / 2));
    const int32_t user = PrivateUser(dev);
    ASSERT_GE(user, 0);
    DataSink sink;
    PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
    int32_t handle = -1;
    ASSERT_EQ(0, m_engine->PreviewStart(&para, &handle)) << LastError();
    const std::string path = std::string(std::getenv("SUITE_TEST_BIN_DIR")) + "/preview_engine_rec_" +
                             std::to_string(getpid()) + ".rec";
    EXPECT_EQ(-1, m_engine->StopSaveRealData(handle));
    EXPECT_EQ(12u, LastError());
    EXPECT_EQ(-1, m_engine->SaveRealData(handle, nullptr, 0));
    EXPECT_EQ(17u, LastError());
    ASSERT_TRUE(sink.WaitBytes(1, 10000));
    // Recordings started and stopped while the stream is written.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(0, m_engine->SaveRealData(handle, path.c_str(), uint32_t(i % 3)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(0, m_engine->StopSaveRealData(handle));
    }
    ASSERT_EQ(0, m_engine->SaveRealData(handle, path.c_str(), 0));
    EXPECT_TRUE(sink.WaitBytes(rec.size() - 40, 20000));
    EXPECT_EQ(0, m_engine->StopSaveRealData(handle));
    EXPECT_EQ(0, m_engine->PreviewStop(handle));
    const Bytes file = ReadAll(path);
    std::remove(path.c_str());
    ASSERT_GT(file.size(), 40u);
    EXPECT_TRUE(std::equal(rec.begin(), rec.begin() + 40, file.begin()));
    // The rest is the stream's tail from the moment the recording began.
    const size_t body = file.size() - 40;
    ASSERT_LE(body, rec.size() - 40);
    EXPECT_TRUE(std::equal(file.begin() + 40, file.end(), rec.end() - long(body)));
    GetUserCtrl()->DelUser(user);
}

// Private UDP: the fore-send byte tells the device where to stream, and the
// callbacks get what it sent. In mode 1 the reply names the device's UDP port;
// mode 3 (RTP) is asked for as UDP and its port follows from the device port,
// the reply's port offset and the channel, whatever UDP port the reply names.
TEST_F(PreviewEngine, PrivateUdpStreamsToThePortTheForeSendReveals)
{
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    struct Case {
        const char* name;
        int32_t mode;
        uint32_t portOffset;
        bool replyNamesThePort;
        uint16_t udpAbove;  // the device's UDP port above its TCP port
    } cases[] = {
        {"UDP (mode 1), the port from the reply", 1, 0, true, 0},
        // d + 2o + 12c + 400 with o = 5, c = 1.
        {"RTP (mode 3) as UDP 0x30001", 3, 5, false, 2 * 5 + 12 + 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simdev::DeviceOptions o = LiveOptions();
        o.udp = true;
        o.udpPortAbove = c.udpAbove;
        std::unique_ptr<simdev::Device> made;
        for (int tries = 0; tries < 20 && !made; ++tries) {
            try {
                made.reset(new simdev::Device(o));
            } catch (const std::runtime_error&) {
            }
        }
        ASSERT_TRUE(made) << "no device with its UDP port there";
        simdev::Device& dev = *made;
        AddSilentKeepAlive(dev);
        Bytes reply(52, 0);
        simdev::PutBe32(&reply[0], 40);
        std::copy(rec.begin(), rec.begin() + 40, reply.begin() + 4);
        simdev::PutBe32(&reply[44], c.portOffset);
        reply[48] = 1;
        // Mode 3 is given a port nothing listens on: it must not be taken.
        const uint16_t named = c.replyNamesThePort ? dev.UdpPort() : uint16_t(dev.TcpPort() + 1);
        reply[50] = uint8_t(named >> 8);
        reply[51] = uint8_t(named);
        simdev::Rule r = Answer(0x30001, simdev::ReplySpec::Status(1, reply));
        r.bodyMatch.push_back({0, Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}});
        dev.GetScript().Add(r);
        simdev::StreamSpec spec;
        spec.kind = simdev::StreamKind::Content;
        spec.content = std::make_shared<const Bytes>(rec.begin() + 40, rec.end());
        spec.chunkSize = 1400;
        spec.rate = 1000000;
        dev.SetUdpStream(spec);
        const int32_t user = PrivateUser(dev);
        ASSERT_GE(user, 0);
        DataSink sink;
        PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
        para.nPreviewMode = c.mode;
        int32_t handle = -1;
        // As the exports do before each start.
        m_engine->Init();
        ASSERT_EQ(0, m_engine->PreviewStart(&para, &handle)) << LastError();
        EXPECT_GE(CNetPreviewModule::GetSession(handle)->SecondLink(), 0);
        EXPECT_TRUE(sink.WaitBytes(rec.size() - 40, 20000)) << sink.Bytes_();
        EXPECT_EQ(0, m_engine->PreviewStop(handle));
        // The request, byte for byte after its command head.
        bool asked = false;
        for (const simdev::Request& q : dev.GetRecorder().Requests()) {
            if (q.head.command == 0x30001) {
                EXPECT_EQ(simdev::ToHex(Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}), simdev::ToHex(q.body));
                asked = true;
            }
        }
        EXPECT_TRUE(asked);
        // The stream's totals are those of the UDP peer.
        uint64_t sent = 0;
        uint32_t crc = 0;
        for (const auto& t : dev.AllStreamTotals()) {
            if (t.second.bytes > 0) {
                sent = t.second.bytes;
                crc = t.second.crc;
            }
        }
        std::lock_guard<std::mutex> g(sink.lock);
        EXPECT_EQ(Bytes(rec.begin(), rec.begin() + 40), sink.header);
        EXPECT_EQ(rec.size() - 40, sent);
        EXPECT_EQ(sent, sink.data.size());
        EXPECT_EQ(crc, simdev::Crc32Update(0, sink.data.data(), sink.data.size()));
        GetUserCtrl()->DelUser(user);
    }
}

// A push-mode UDP view: the device opened the main connection itself and
// streams to the sender of the fore-send byte at the registered UDP port, each
// datagram after an 8-byte head. The callbacks get the stream without the
// heads, through Flowguard's thread when the push record asks for it.
TEST_F(PreviewEngine, PushModeUdpWithAndWithoutFlowguardDeliversEveryByte)
{
    const std::string bin = std::getenv("SUITE_BIN_DIR");
    ASSERT_EQ(0, GetGlobalCtrl()->SetFlowguardPath((bin + "/libFlowguard.so").c_str()));
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    for (const uint8_t flowguard : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(flowguard ? "through Flowguard" : "without Flowguard");
        simdev::DeviceOptions o = LiveOptions();
        o.udp = true;
        simdev::Device dev(o);
        AddSilentKeepAlive(dev);
        simdev::StreamSpec spec;
        spec.kind = simdev::StreamKind::Content;
        spec.content = std::make_shared<const Bytes>(rec.begin() + 40, rec.end());
        spec.chunkSize = 1400;
        spec.rate = 1000000;
        dev.SetUdpStream(spec, 8);
        int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t alen = sizeof a;
        ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
        ASSERT_EQ(0, listen(listener, 1));
        ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&a), &alen));
        const uint64_t conn = dev.Connect("127.0.0.1", ntohs(a.sin_port), Bytes{1, 2, 3, 4}, false, false);
        ASSERT_NE(0u, conn);
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
        ASSERT_GE(fd, 0);
        uint8_t first[4];
        ASSERT_EQ(4, recv(fd, first, 4, MSG_WAITALL));
        USER_LOGIN_DATA data = usertest::MakeLoginData("127.0.0.2", dev.TcpPort(), 1);
        int32_t user = -1;
        ASSERT_EQ(0, GetUserCtrl()->AddUser(&data, &user, 0));
        // The threads the stream pieces came on: Flowguard delivers on its own.
        struct Sink : DataSink {
            std::thread::id headerThread;
            std::set<std::thread::id> dataThreads;
            static void Record(int32_t handle, uint32_t type, uint8_t* buffer, uint32_t size, uintptr_t user)
            {
                Sink* s = reinterpret_cast<Sink*>(user);
                {
                    std::lock_guard<std::mutex> g(s->lock);
                    if (type == 1) {
                        s->headerThread = std::this_thread::get_id();
                    } else {
                        s->dataThreads.insert(std::this_thread::get_id());
                    }
                }
                DataSink::Callback(handle, type, buffer, size, user);
            }
        } sink;
        PREVIEW_PUSH_PARA push{};
        push.lUserID = user;
        push.lChannel = 1;
        push.nLinkMode = 1;
        push.iPushSocket = fd;
        push.dwHeaderLength = 40;
        std::copy(rec.begin(), rec.begin() + 40, push.byHeader);
        push.wUdpPort = dev.UdpPort();
        push.byFlowguard = flowguard;
        const int32_t loads = CQosOperate::InitCount();
        m_engine->Init();
        int32_t handle = -1;
        ASSERT_EQ(0, m_engine->Preview3GStart(&push, &handle)) << LastError();
        EXPECT_EQ(loads + flowguard, CQosOperate::InitCount());
        EXPECT_EQ(0, m_engine->SetRealDataCallBack(handle, &Sink::Record,
                                                   reinterpret_cast<uintptr_t>(static_cast<DataSink*>(&sink))));
        EXPECT_TRUE(sink.WaitBytes(rec.size() - 40, 20000)) << sink.Bytes_();
        EXPECT_EQ(0, m_engine->PreviewStop(handle));
        EXPECT_EQ(loads, CQosOperate::InitCount());
        {
            // The header goes out on the link's thread as the first piece arrives.
            std::lock_guard<std::mutex> g(sink.lock);
            EXPECT_EQ(flowguard == 0, sink.dataThreads.count(sink.headerThread) != 0);
        }
        uint64_t sent = 0;
        uint32_t crc = 0;
        for (const auto& t : dev.AllStreamTotals()) {
            if (t.first != conn && t.second.bytes > 0) {
                sent = t.second.bytes;
                crc = t.second.crc;
            }
        }
        std::lock_guard<std::mutex> g(sink.lock);
        EXPECT_EQ(Bytes(rec.begin(), rec.begin() + 40), sink.header);
        EXPECT_EQ(rec.size() - 40, sent);
        EXPECT_EQ(sent, sink.data.size());
        EXPECT_EQ(crc, simdev::Crc32Update(0, sink.data.data(), sink.data.size()));
        GetUserCtrl()->DelUser(user);
    }
}

TEST_F(PreviewEngine, FailedStartsLeaveNoSessionLinkOrThread)
{
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    dev.GetScript().Add(StreamRule(rec, 4000000));
    const int32_t user = PrivateUser(dev);
    ASSERT_GE(user, 0);
    const uint32_t links = RegisteredLinkCount();
    const int threads = ThreadCount();
    struct Case {
        const char* name;
        std::function<void(PREVIEW_PARA&)> change;
        uint32_t error;
    } cases[] = {
        // Boxlink is not there: the hard player cannot be made.
        {"card", [](PREVIEW_PARA& p) { p.bCard = 1; p.struDisplay.card[0] = 1; p.struDisplay.card[1] = 1; }, 64},
        {"link mode above 8", [](PREVIEW_PARA& p) { p.nPreviewMode = 9; }, 17},
        {"private device, RTSP kind", [](PREVIEW_PARA& p) { p.nPreviewMode = 5; }, 17},
        {"user not logged in", [](PREVIEW_PARA& p) { p.lUserID = 2047; }, 102},
        {"channel the device refuses", [](PREVIEW_PARA& p) { p.lChannel = 2; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataSink sink;
        PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
        c.change(para);
        int32_t handle = 5;
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, m_engine->PreviewStart(&para, &handle));
        EXPECT_EQ(-1, handle);
        if (c.error != 0) {
            EXPECT_EQ(c.error, LastError());
        } else {
            EXPECT_NE(0u, LastError());
        }
        EXPECT_EQ(0, CNetPreviewModule::LiveCount());
        EXPECT_EQ(links, RegisteredLinkCount());
    }
    DataSink sink;
    PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
    EXPECT_EQ(-1, m_engine->PreviewStart(&para, nullptr));
    EXPECT_EQ(17u, LastError());
    EXPECT_EQ(-1, m_engine->PreviewStop(512));
    EXPECT_EQ(17u, LastError());
    EXPECT_EQ(-1, m_engine->ThrowBFrame(-1, 0));
    EXPECT_EQ(17u, LastError());
    GetUserCtrl()->DelUser(user);
    EXPECT_TRUE(ThreadsBackTo(threads));
}

TEST_F(PreviewEngine, ANonBlockingStartToAnUnreachableDeviceReturnsAndReportsTheLossLater)
{
    // A port nothing listens on: the connection is refused.
    uint16_t closed = 0;
    {
        simdev::Device gone(LiveOptions());
        closed = gone.TcpPort();
    }
    USER_LOGIN_DATA data = usertest::MakeLoginData("127.0.0.2", closed);
    int32_t user = -1;
    ASSERT_EQ(0, GetUserCtrl()->AddUser(&data, &user, 0));
    DataSink sink;
    PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
    para.bBlocked = 0;
    int32_t handle = -1;
    ASSERT_EQ(0, m_engine->PreviewStart(&para, &handle)) << LastError();
    EXPECT_TRUE(m_exceptions.WaitCount(0x8003, 1, 10000));
    EXPECT_EQ(0, m_engine->PreviewStop(handle));
    EXPECT_EQ(1, m_exceptions.Count(0x8003));
    EXPECT_EQ(0, CNetPreviewModule::LiveCount());
    GetUserCtrl()->DelUser(user);
}

}  // namespace
