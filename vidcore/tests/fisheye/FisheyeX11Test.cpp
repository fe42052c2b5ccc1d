// A ceiling camera's fisheye recording played at a port, its corrected views
// drawn by QD_Render into X windows: the PTZ view aimed at the scene's disc
// shows it at its centre, the 360-degree panorama shows the scene's vertical
// lines as straight columns, and captures of a view decode with FFmpeg.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VcxApi.h"

extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    // Mesa's software renderer synchronises its own threads where the thread
    // checker cannot see it; reports with a frame of ours are kept.
    return "race:swrast_dri.so\nrace:libgallium\nrace:libLLVM\nmutex:swrast_dri.so\ndeadlock:swrast_dri.so\n"
           "race:libxcb\nrace:libX11\n";
}

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace {
constexpr int S = 256;

std::string Fixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/fisheye/" + name; }

struct Window {
    xcb_connection_t* c;
    uint32_t id;
    int w, h;
    Window(xcb_connection_t* conn, xcb_screen_t* screen, int x, int width, int height) : c(conn), w(width), h(height)
    {
        id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, x, 0, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_map_window(c, id);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    ~Window() { xcb_destroy_window(c, id); xcb_flush(c); }
    HWND Handle() const { return static_cast<HWND>(id); }
    // Green channel of each pixel (the scene is grey).
    std::vector<uint8_t> Shot() const
    {
        std::vector<uint8_t> g;
        xcb_get_image_reply_t* img =
            xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0, w, h, ~0u), nullptr);
        if (!img)
            return g;
        const uint8_t* px = xcb_get_image_data(img);
        g.resize(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < g.size(); ++i)
            g[i] = px[i * 4 + 1];
        std::free(img);
        return g;
    }
};

bool Bright(const std::vector<uint8_t>& g, int w, double* cx, double* cy, int threshold)
{
    double sx = 0, sy = 0, n = 0;
    for (size_t i = 0; i < g.size(); ++i)
        if (g[i] >= threshold) {
            sx += static_cast<double>(i % w);
            sy += static_cast<double>(i / w);
            ++n;
        }
    if (n < 20)
        return false;
    *cx = sx / n;
    *cy = sy / n;
    return true;
}

bool WaitUntil(const std::function<bool()>& f)
{
    for (int i = 0; i < 150; ++i) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// FFmpeg's decode of a picture file as grey pixels; its size in w x h.
std::vector<uint8_t> Decode(const std::string& path, int* w, int* h)
{
    const std::string probe = "ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + path + "'";
    FILE* f = popen(probe.c_str(), "r");
    if (!f || std::fscanf(f, "%d,%d", w, h) != 2) {
        if (f)
            pclose(f);
        return {};
    }
    pclose(f);
    const std::string raw = path + ".gray";
    const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + path + "' -pix_fmt gray -f rawvideo '" + raw + "'";
    if (std::system(cmd.c_str()) != 0)
        return {};
    std::ifstream in(raw, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
} // namespace

TEST(FisheyeX11, CorrectedViewsOfACeilingRecording)
{
    // Where FFmpeg's own decode shows the disc.
    std::ifstream ref(Fixture("ceiling_first.gray"), std::ios::binary);
    const std::vector<uint8_t> first((std::istreambuf_iterator<char>(ref)), std::istreambuf_iterator<char>());
    ASSERT_EQ(first.size(), size_t(S * S));
    double dx, dy;
    ASSERT_TRUE(Bright(first, S, &dx, &dy, 240));
    const float discX = float((dx + 0.5) / S), discY = float((dy + 0.5) / S);

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen->root_depth != 24)
        GTEST_SKIP() << "reads 32-bit pixels";
    {
        Window main(c, screen, 0, 128, 128), ptzWin(c, screen, 130, 192, 144), panoWin(c, screen, 330, 416, 104);

        int port = -1;
        ASSERT_EQ(Vcx_GetPort(&port), 1);
        ASSERT_EQ(Vcx_OpenFile(port, Fixture("ceiling.ts").c_str()), 1) << Vcx_GetLastError(port);
        ASSERT_EQ(Vcx_FEC_Enable(port), 1) << Vcx_GetLastError(port);
        int ptz = -1, pano = -1;
        ASSERT_EQ(Vcx_FEC_GetPort(port, &ptz, 3, 256), 1);
        ASSERT_EQ(Vcx_FEC_GetPort(port, &pano, 3, 768), 1);
        tagFECParam r;
        std::memset(&r, 0, sizeof r);
        r.nUpDateType = 8 | 2;
        r.stPTZParam = tagPTZParam{discX, discY};
        r.fZoom = 0.6f;
        ASSERT_EQ(Vcx_FEC_SetParam(port, ptz, &r), 1) << Vcx_GetLastError(port);
        ASSERT_EQ(Vcx_FEC_SetWnd(port, ptz, ptzWin.Handle()), 1);
        ASSERT_EQ(Vcx_FEC_SetWnd(port, pano, panoWin.Handle()), 1);
        ASSERT_EQ(Vcx_Play(port, main.Handle()), 1) << Vcx_GetLastError(port);

        // The disc at the PTZ view's centre.
        double px = 0, py = 0;
        const bool seen = WaitUntil([&] {
            Vcx_RefreshPlayEx(port, 0);
            return Bright(ptzWin.Shot(), ptzWin.w, &px, &py, 230);
        });
        ASSERT_TRUE(seen) << "no disc in the PTZ view";
        // The window's centre shows what FFmpeg's decode has at the PTZ
        // position; the disc (elongated by the lens) lies around it.
        const std::vector<uint8_t> shot = ptzWin.Shot();
        const int fxp = int(discX * S), fyp = int(discY * S);
        EXPECT_NEAR(shot[(ptzWin.h / 2) * ptzWin.w + ptzWin.w / 2], first[fyp * S + fxp], 12);
        EXPECT_GE(shot[(ptzWin.h / 2) * ptzWin.w + ptzWin.w / 2], 230);
        EXPECT_NEAR(px, ptzWin.w / 2.0, 10.0);
        EXPECT_NEAR(py, ptzWin.h / 2.0, 10.0);

        // The panorama's columns: each bright line's centre moves less than
        // two pixels from the top rows to the bottom rows.
        std::vector<uint8_t> g;
        ASSERT_TRUE(WaitUntil([&] {
            Vcx_RefreshPlayEx(port, 0);
            g = panoWin.Shot();
            double a, b;
            return Bright(g, panoWin.w, &a, &b, 150);
        }));
        const int W = panoWin.w, H = panoWin.h;
        std::vector<double> centres;
        for (int x = 0; x < W;) {
            if (g[(H / 2) * W + x] < 150) {
                ++x;
                continue;
            }
            int e = x;
            while (e < W && g[(H / 2) * W + e] >= 150)
                ++e;
            centres.push_back((x + e - 1) / 2.0);
            x = e;
        }
        ASSERT_GE(centres.size(), 10u);  // twelve meridians
        int straight = 0;
        for (double col : centres) {
            double lo = 1e9, hi = -1e9;
            bool whole = true;
            // The outer rows, where the lines are wide enough to see.
            for (int y = H / 10; y < H * 6 / 10 && whole; ++y) {
                double s = 0, n = 0;
                for (int x = int(col) - 5; x <= int(col) + 5; ++x)
                    if (x >= 0 && x < W && g[y * W + x] >= 120) {
                        s += x;
                        ++n;
                    }
                if (n == 0) {
                    whole = false;
                    break;
                }
                lo = std::fmin(lo, s / n);
                hi = std::fmax(hi, s / n);
            }
            // The disc's column is not a line all the way.
            if (whole) {
                EXPECT_LT(hi - lo, 2.0) << "line at " << col;
                ++straight;
            }
        }
        EXPECT_GE(straight, 10);

        // Captures of the PTZ view in both formats decode to its picture.
        const std::string bmp = Fixture("capture.bmp"), jpg = Fixture("capture.jpg");
        std::remove(bmp.c_str());
        std::remove(jpg.c_str());
        ASSERT_EQ(Vcx_FEC_Capture(port, ptz, 1, bmp.c_str()), 1) << Vcx_GetLastError(port);
        ASSERT_EQ(Vcx_FEC_Capture(port, ptz, 0, jpg.c_str()), 1) << Vcx_GetLastError(port);
        for (const std::string& f : {bmp, jpg}) {
            int w = 0, h = 0;
            const std::vector<uint8_t> pic = Decode(f, &w, &h);
            ASSERT_EQ(w, 192) << f;
            ASSERT_EQ(h, 144) << f;
            ASSERT_EQ(pic.size(), size_t(w * h)) << f;
            double cx, cy;
            ASSERT_TRUE(Bright(pic, w, &cx, &cy, 230)) << f;
            EXPECT_GE(pic[(h / 2) * w + w / 2], 230) << f;
            EXPECT_NEAR(cx, w / 2.0, 10.0) << f;
            EXPECT_NEAR(cy, h / 2.0, 10.0) << f;
        }
        EXPECT_EQ(Vcx_FEC_Capture(port, ptz, 2, bmp.c_str()), 0);

        ASSERT_EQ(Vcx_Stop(port), 1);
        EXPECT_EQ(Vcx_FEC_DelPort(port, ptz), 1);
        EXPECT_EQ(Vcx_FEC_DelPort(port, pano), 1);
        EXPECT_EQ(Vcx_FEC_Disable(port), 1);
        EXPECT_EQ(Vcx_FreePort(port), 1);
    }
    xcb_disconnect(c);
}

namespace {
// Luma spread of the port's current picture, read back as a BMP.
bool PictureSpread(int port, double* spread)
{
    std::vector<uint8_t> bmp(S * S * 4 + 1024);
    unsigned length = 0;
    if (Vcx_GetBMP(port, reinterpret_cast<char*>(bmp.data()), static_cast<unsigned>(bmp.size()), &length) != 1 || length < 54)
        return false;
    const uint32_t offset = bmp[10] | bmp[11] << 8 | bmp[12] << 16 | uint32_t(bmp[13]) << 24;
    const int bpp = bmp[28] / 8;
    double sum = 0, sq = 0, n = 0;
    for (size_t i = offset; i + bpp <= length; i += bpp) {
        const double g = bmp[i + 1];
        sum += g;
        sq += g * g;
        ++n;
    }
    if (n == 0)
        return false;
    *spread = std::sqrt(sq / n - (sum / n) * (sum / n));
    return true;
}

double PlayedSpread(uint32_t window, bool enhance)
{
    int port = -1;
    EXPECT_EQ(Vcx_GetPort(&port), 1);
    EXPECT_EQ(Vcx_OpenFile(port, Fixture("ceiling.ts").c_str()), 1);
    if (enhance) {
        EXPECT_EQ(Vcx_VIE_SetModuConfig(port, 0x01, 1), 1) << Vcx_GetLastError(port);
        _VCX_VIE_DYNPARAM_ d;
        std::memset(&d, 0, sizeof d);
        d.nValues[0] = 0x01;
        d.nValues[2] = -128;  // contrast halved
        EXPECT_EQ(Vcx_VIE_SetParaConfig(port, &d), 1) << Vcx_GetLastError(port);
    }
    EXPECT_EQ(Vcx_Play(port, static_cast<HWND>(window)), 1);
    double spread = 0;
    EXPECT_TRUE(WaitUntil([&] { return PictureSpread(port, &spread); }));
    Vcx_Stop(port);
    Vcx_FreePort(port);
    return spread;
}
} // namespace

TEST(FisheyeX11, EnhancementChangesTheShownPicture)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    {
        Window main(c, screen, 0, 128, 128);
        const double plain = PlayedSpread(main.id, false);
        const double enhanced = PlayedSpread(main.id, true);
        EXPECT_GT(plain, 30.0);
        EXPECT_NEAR(enhanced, plain / 2, plain * 0.1);
    }
    xcb_disconnect(c);
}
