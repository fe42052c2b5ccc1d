#pragma once
// Test peers for the desktop capture: an Xvfb of a chosen size (with or without
// MIT-SHM), a full-screen window showing a known picture, and FFmpeg reading
// what DGB produced.
#include "RtspTestSupport.h"

#include <fcntl.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <ctime>
#include <cmath>
#include <string>
#include <vector>

namespace dgbtest {

using rtsptest::Spawn;
using rtsptest::WaitChild;

// Runs a program to its end; its standard output goes to outPath when given.
inline int RunTool(const std::vector<std::string>& args, const std::string& outPath = "")
{
    int fd = -1;
    if (!outPath.empty())
        fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t pid = Spawn(args, fd);
    if (fd >= 0)
        close(fd);
    if (pid < 0)
        return -1;
    int st = WaitChild(pid, 120000);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class Xvfb {
public:
    bool Start(int w, int h, bool shm = true)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                          std::to_string(w) + "x" + std::to_string(h) + "x24", "-nolisten", "tcp", "-noreset"};
        if (!shm) {
            args.push_back("-extension");
            args.push_back("MIT-SHM");
        }
        m_pid = Spawn(args);
        close(fds[1]);
        std::string out;
        for (int i = 0; i < 200 && out.find('\n') == std::string::npos; ++i) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[32];
                ssize_t n = read(fds[0], buf, sizeof buf);
                if (n <= 0)
                    break;
                out.append(buf, size_t(n));
            }
        }
        close(fds[0]);
        if (out.empty() || m_pid < 0)
            return false;
        m_display = ":" + std::to_string(atoi(out.c_str()));
        return true;
    }
    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            WaitChild(m_pid, 5000);
        }
        m_pid = -1;
    }
    ~Xvfb() { Stop(); }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// Changes the screen size of a running server (its one CRTC switched off first,
// as a screen smaller than the CRTC's mode is refused).
inline bool ResizeScreen(const std::string& display, int w, int h)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    bool ok = !xcb_connection_has_error(c);
    xcb_screen_t* s = ok ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    xcb_randr_get_screen_resources_current_reply_t* res =
        ok ? xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, s->root), nullptr)
           : nullptr;
    ok = res != nullptr;
    if (ok) {
        xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res);
        for (int i = 0; i < res->num_crtcs; ++i)
            free(xcb_randr_set_crtc_config_reply(
                c,
                xcb_randr_set_crtc_config(c, crtcs[i], XCB_CURRENT_TIME, res->config_timestamp, 0, 0, 0,
                                          XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr),
                nullptr));
        xcb_generic_error_t* e = xcb_request_check(
            c, xcb_randr_set_screen_size_checked(c, s->root, uint16_t(w), uint16_t(h), uint32_t(w / 4), uint32_t(h / 4)));
        ok = e == nullptr;
        free(e);
    }
    free(res);
    xcb_disconnect(c);
    return ok;
}

// A picture of smooth gradients with a few large blocks: scaling keeps it close,
// and a misplaced or stretched picture is far from it. Pixels are B, G, R, 0.
inline std::vector<uint8_t> KnownPicture(int w, int h)
{
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            int r = x * 255 / w, g = y * 255 / h, b = 128 + int(100 * std::sin(x * 6.28 / w * 2));
            // Blocks in the four quarters mark orientation and aspect.
            if (x > w / 8 && x < w / 4 && y > h / 8 && y < h / 4)
                r = g = b = 240;
            if (x > w * 5 / 8 && x < w * 7 / 8 && y > h * 5 / 8 && y < h * 3 / 4)
                r = 20, g = 200, b = 40;
            p[0] = uint8_t(b);
            p[1] = uint8_t(g);
            p[2] = uint8_t(r);
            p[3] = 0;
        }
    return px;
}

// Writes the picture as a binary PPM for FFmpeg.
inline bool WritePpm(const std::string& path, const std::vector<uint8_t>& bgr0, int w, int h)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        rgb[i * 3] = bgr0[i * 4 + 2];
        rgb[i * 3 + 1] = bgr0[i * 4 + 1];
        rgb[i * 3 + 2] = bgr0[i * 4];
    }
    fwrite(rgb.data(), 1, rgb.size(), f);
    return fclose(f) == 0;
}

// A window over the whole screen showing a picture; stays while the object lives.
class PictureWindow {
public:
    bool Show(const std::string& display, const std::vector<uint8_t>& bgr0, int w, int h)
    {
        m_conn = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_conn))
            return false;
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_win = xcb_generate_id(m_conn);
        const uint32_t values[] = {s->black_pixel, 1};
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_win, s->root, 0, 0, uint16_t(w), uint16_t(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_conn, m_win);
        xcb_gcontext_t gc = xcb_generate_id(m_conn);
        xcb_create_gc(m_conn, gc, m_win, 0, nullptr);
        // Row bands keep each request under the server's maximum request size.
        const int band = std::max(1, int(200000 / (w * 4)));
        for (int y = 0; y < h; y += band) {
            const int rows = std::min(band, h - y);
            xcb_put_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_win, gc, uint16_t(w), uint16_t(rows), 0, int16_t(y), 0,
                          24, uint32_t(rows * w * 4), &bgr0[size_t(y) * size_t(w) * 4]);
        }
        xcb_free_gc(m_conn, gc);
        // The picture is on screen once a read of the root gives it back.
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            m_conn, xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, s->root, int16_t(w / 2), int16_t(h / 2), 1, 1, ~0u),
            nullptr);
        bool ok = r != nullptr;
        if (r) {
            const uint8_t* d = xcb_get_image_data(r);
            const uint8_t* want = &bgr0[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4];
            ok = d[0] == want[0] && d[1] == want[1] && d[2] == want[2];
        }
        free(r);
        return ok;
    }
    ~PictureWindow()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
    }

private:
    xcb_connection_t* m_conn = nullptr;
    uint32_t m_win = 0;
};

// PSNR over all three planes of two YUV 4:2:0 pictures of equal size.
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    if (se == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (se / double(a.size())));
}

// The last `tail` bytes of a file (all of it when 0); empty when it is shorter.
inline std::vector<uint8_t> ReadBytes(const std::string& path, size_t tail = 0)
{
    std::vector<uint8_t> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    if (size >= 0 && size_t(size) >= tail) {
        const size_t n = tail ? tail : size_t(size);
        fseek(f, long(size_t(size) - n), SEEK_SET);
        out.resize(n);
        if (fread(out.data(), 1, n, f) != n)
            out.clear();
    }
    fclose(f);
    return out;
}

inline int64_t NowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Moving blocks and the time in 48 large blocks (bit i of the millisecond count
// white or black), redrawn at 50 Hz.
class Animator {
public:
    bool Start(const std::string& display)
    {
        m_conn = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_conn))
            return false;
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_win = xcb_generate_id(m_conn);
        const uint32_t values[] = {s->black_pixel, 1};
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_win, s->root, 0, 0, 1280, 720, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_map_window(m_conn, m_win);
        m_gc = xcb_generate_id(m_conn);
        xcb_create_gc(m_conn, m_gc, m_win, 0, nullptr);
        xcb_flush(m_conn);
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    ~Animator()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_conn)
            xcb_disconnect(m_conn);
    }

private:
    void Fill(uint32_t colour, int x, int y, int w, int h)
    {
        xcb_change_gc(m_conn, m_gc, XCB_GC_FOREGROUND, &colour);
        xcb_rectangle_t r{int16_t(x), int16_t(y), uint16_t(w), uint16_t(h)};
        xcb_poly_fill_rectangle(m_conn, m_win, m_gc, 1, &r);
    }
    void Run()
    {
        auto next = std::chrono::steady_clock::now();
        for (int n = 0; !m_stop; ++n) {
            Fill(0x202040, 0, 0, 1280, 720);
            for (int i = 0; i < 12; ++i) {
                const int x = (n * (3 + i) + i * 97) % 1180, y = (n * (2 + i % 5) + i * 53) % 560;
                Fill(0x3060C0u * uint32_t(i + 1) & 0xFFFFFFu, x, y, 100, 60 + i * 5);
            }
            const uint64_t ms = uint64_t(NowUs() / 1000);
            for (int b = 0; b < 48; ++b)
                Fill((ms >> b) & 1 ? 0xFFFFFF : 0x000000, 16 + (b % 24) * 52, 600 + (b / 24) * 52, 48, 48);
            xcb_flush(m_conn);
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
        }
    }

    xcb_connection_t* m_conn = nullptr;
    uint32_t m_win = 0, m_gc = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// The time an Animator drew, read back from a grey picture of the screen's
// size: bit b is the block whose centre is bright.
inline uint64_t ClockFromBlocks(const uint8_t* grey, int stride, int top = 0)
{
    uint64_t ms = 0;
    for (int b = 0; b < 48; ++b) {
        const int x = 16 + (b % 24) * 52 + 24, y = 600 + (b / 24) * 52 + 24 - top;
        if (grey[size_t(y) * size_t(stride) + size_t(x)] > 128)
            ms |= uint64_t(1) << b;
    }
    return ms;
}

} // namespace dgbtest
