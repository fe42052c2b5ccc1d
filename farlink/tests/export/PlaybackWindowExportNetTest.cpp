// A playback through the exports into the soft player on a window of the X
// server: snapshots that wait for a picture and that ffprobe reads, the OSD
// time, a refused snapshot while paused, and a direction change that the
// one-word control form makes from the player's own time; speed steps kept
// from before the player exists; the sound codes by the audio share flag.
#include <dlfcn.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>

#include "ExportTestSupport.h"
#include "FlkPlayback.h"
#include "Objects.h"

using namespace exporttest;
using simdev::Bytes;

extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    // Mesa's software renderer behind the player's window synchronises its own
    // threads where the thread checker cannot see it; reports with a frame of
    // ours are kept.
    return "race:swrast_dri.so\nrace:libgallium\nrace:libLLVM\nmutex:swrast_dri.so\ndeadlock:swrast_dri.so\n"
           "race:libxcb\nrace:libX11\n";
}

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;

Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string Fixture(const char* name)
{
    return std::string(std::getenv("SUITE_FIXTURE_DIR")) + "/farlink_live/" + name;
}

std::string VidcorePath() { return std::string(std::getenv("SUITE_BIN_DIR")) + "/libvidcore.so"; }

// "WxH" of a picture as ffprobe reads it.
std::string ProbeSize(const std::string& path)
{
    int status = -1;
    std::string out = RunCapture(
        "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x '" + path + "'", "",
        &status);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

size_t FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
}

class PlaybackOnWindow : public Started {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        Started::SetUp();
        FLK_SetRecvTimeOut(100000);
        ASSERT_EQ(TRUE, FLK_LoadAdditionalLib(0, VidcorePath().c_str()));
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
        char dir[] = "/tmp/flk-pbwin-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override
    {
        if (m_conn != nullptr) {
            xcb_destroy_window(m_conn, m_window);
            xcb_disconnect(m_conn);
        }
        std::string cmd = "rm -rf '" + m_dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        Started::TearDown();
    }
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = 0;
    std::string m_dir;
};

TEST_F(PlaybackOnWindow, SnapshotsOsdTimePauseAndADirectionChange)
{
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    ASSERT_GT(rec.size(), 40u);
    simdev::DeviceOptions o = Options("base old\n" + std::string(kAccount));
    o.maxConnections = 64;
    simdev::Device dev(o);
    const Bytes header(rec.begin(), rec.begin() + 40);
    const Bytes body(rec.begin() + 40, rec.end());
    dev.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(uint32_t(rec.size()), header, 0)));
    // About the stream's own pace: it still flows while the snapshots are taken.
    dev.GetScript().Add(simdev::StreamOnStart(simdev::DataMessages(body, 8192, false), rec.size() / 3));
    for (uint32_t c : {0x30104u, 0x30107u, 0x30108u, 0x30109u, 0x30126u}) {
        dev.GetScript().Add(simdev::SilentCommand(c));
    }
    const int32_t user = FLK_Login_V30("127.0.0.2", dev.TcpPort(), kUser, kPassword, nullptr);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    // The second logout also ends the playback when an assertion ends the test early.
    struct LogoutAtEnd {
        int32_t user;
        ~LogoutAtEnd() { EXPECT_EQ(TRUE, FLK_Logout_V30(user)); }
    } logoutAtEnd{user};
    const int32_t h = FLK_PlayBackByName(user, "ch01_0001.mp4", m_window);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    EXPECT_GE(FLK_GetPlayBackPlayerIndex(h), 0) << "a window gives the playback a player";

    // Asked before any picture: the snapshot waits for the first one.
    const std::string pending = m_dir + "/pending.bmp";
    ASSERT_EQ(TRUE, FLK_PlayBackCaptureFile(h, pending.c_str())) << FLK_GetLastError();
    ASSERT_EQ(TRUE, FLK_PlayBackControl(h, 1, 0, nullptr)) << FLK_GetLastError();
    ASSERT_TRUE(WaitUntil([&] { return FileSize(pending) > 0 && ProbeSize(pending) == "704x576"; }, 30000))
        << ProbeSize(pending);

    const std::string bmp = m_dir + "/block.bmp";
    const std::string jpg = m_dir + "/block.jpg";
    // The player may have no picture to give at the moment of a call: a few tries.
    auto block = [&](const std::string& path) {
        int32_t rc = FALSE;
        for (int i = 0; i < 100 && rc != TRUE; ++i) {
            rc = FLK_CapturePlaybackPictureBlock(h, path.c_str(), 0);
            if (rc != TRUE) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return rc;
    };
    ASSERT_EQ(TRUE, FLK_SetCapturePictureMode(0));
    EXPECT_EQ(TRUE, block(bmp)) << FLK_GetLastError();
    ASSERT_EQ(TRUE, FLK_SetCapturePictureMode(1));
    EXPECT_EQ(TRUE, block(jpg)) << FLK_GetLastError();
    ASSERT_EQ(TRUE, FLK_SetCapturePictureMode(0));
    EXPECT_EQ("704x576", ProbeSize(bmp));
    EXPECT_EQ("704x576", ProbeSize(jpg));
    const Bytes jpgBytes = ReadAll(jpg);
    EXPECT_TRUE(jpgBytes.size() >= 2 && jpgBytes[0] == 0xFF && jpgBytes[1] == 0xD8) << "capture mode 1 writes a JPEG";

    FLK_DATETIME t;
    std::memset(&t, 0, sizeof t);
    ASSERT_EQ(TRUE, FLK_GetPlayBackOsdTime(h, &t)) << FLK_GetLastError();
    EXPECT_GE(t.dwYear, 2000u);
    EXPECT_TRUE(t.dwMonth >= 1 && t.dwMonth <= 12 && t.dwDay >= 1 && t.dwDay <= 31 && t.dwHour < 24 &&
                t.dwMinute < 60 && t.dwSecond < 60)
        << t.dwYear << "-" << t.dwMonth << "-" << t.dwDay << " " << t.dwHour << ":" << t.dwMinute << ":" << t.dwSecond;

    ASSERT_EQ(TRUE, FLK_PlayBackControl(h, 3, 0, nullptr));
    EXPECT_EQ(FALSE, FLK_PlayBackCaptureFile(h, (m_dir + "/paused.bmp").c_str()));
    EXPECT_EQ(12u, FLK_GetLastError()) << "no snapshot while paused";
    ASSERT_EQ(TRUE, FLK_PlayBackControl(h, 4, 0, nullptr));

    // With a player the one-word form turns the playback round from the
    // player's own time; its input word is never read as a time record.
    const size_t mark = dev.GetRecorder().RequestCount();
    ASSERT_EQ(TRUE, FLK_PlayBackControl(h, 30, 0, nullptr)) << FLK_GetLastError();
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const simdev::Request& r : dev.GetRecorder().RequestsFrom(mark)) {
                if (r.head.command == 0x30126) {
                    return true;
                }
            }
            return false;
        },
        20000));
    EXPECT_EQ(FALSE, FLK_PlayBackControl(h, 30, 0, nullptr));
    EXPECT_EQ(12u, FLK_GetLastError()) << "reverse is in force now";
    EXPECT_EQ(TRUE, FLK_StopPlayBack(h)) << FLK_GetLastError();
}

// Codes 9 and 10 take the exclusive or the shared form by the audio share flag.
// Only the exclusive form claims the process's one sound port, which Vidcore's
// Vcx_StopSound gives up (1) or finds unclaimed (0).
TEST_F(PlaybackOnWindow, SoundCodesFollowTheAudioShareFlag)
{
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    ASSERT_GT(rec.size(), 40u);
    void* vidcore = dlopen(VidcorePath().c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, vidcore) << dlerror();
    auto releaseExclusive = reinterpret_cast<int (*)()>(dlsym(vidcore, "Vcx_StopSound"));
    ASSERT_NE(nullptr, releaseExclusive);
    simdev::DeviceOptions o = Options("base old\n" + std::string(kAccount));
    simdev::Device dev(o);
    // The recording's header announcing G.711 mu-law sound (8 kHz, 16 bits,
    // mono): Vidcore has no sound to switch without it.
    Bytes header(rec.begin(), rec.begin() + 40);
    const uint8_t sound[] = {0x10, 0x71, 1, 16, 0x40, 0x1F, 0, 0, 0x00, 0xFA, 0, 0};
    std::memcpy(header.data() + 12, sound, sizeof sound);
    dev.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(uint32_t(rec.size()), header, 0)));
    dev.GetScript().Add(simdev::SilentCommand(0x30109));
    const int32_t user = FLK_Login_V30("127.0.0.2", dev.TcpPort(), kUser, kPassword, nullptr);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    struct AtEnd {
        int32_t user;
        ~AtEnd()
        {
            EXPECT_EQ(TRUE, FLK_SetAudioMode(1));
            EXPECT_EQ(TRUE, FLK_Logout_V30(user));
        }
    } atEnd{user};
    const int32_t h = FLK_PlayBackByName(user, "ch01_0001.mp4", m_window);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    ASSERT_GE(FLK_GetPlayBackPlayerIndex(h), 0);
    auto code = [&](uint32_t c) { return FLK_PlayBackControl(h, c, 0, nullptr); };

    ASSERT_EQ(TRUE, FLK_SetAudioMode(1));
    ASSERT_EQ(TRUE, code(9)) << FLK_GetLastError();
    EXPECT_EQ(1, releaseExclusive()) << "exclusive: the playback's port held the sound";
    ASSERT_EQ(TRUE, code(9)) << FLK_GetLastError();
    ASSERT_EQ(TRUE, code(10)) << FLK_GetLastError();
    EXPECT_EQ(0, releaseExclusive()) << "exclusive: code 10 gave the sound up";

    ASSERT_EQ(TRUE, FLK_SetAudioMode(2));
    ASSERT_EQ(TRUE, code(9)) << FLK_GetLastError();
    EXPECT_EQ(0, releaseExclusive()) << "shared: no exclusive claim";
    // A claim made in exclusive mode outlives a shared code 10.
    ASSERT_EQ(TRUE, FLK_SetAudioMode(1));
    ASSERT_EQ(TRUE, code(9)) << FLK_GetLastError();
    ASSERT_EQ(TRUE, FLK_SetAudioMode(2));
    ASSERT_EQ(TRUE, code(10)) << FLK_GetLastError();
    EXPECT_EQ(1, releaseExclusive()) << "shared: code 10 left the exclusive claim alone";
    EXPECT_EQ(TRUE, FLK_StopPlayBack(h)) << FLK_GetLastError();
    dlclose(vidcore);
}

// Speed steps asked for before the player exists are kept and applied when it
// starts, at most four: Vidcore's speeds run 1, 2, 4, 8, 16, and 16 has no
// faster step.
TEST_F(PlaybackOnWindow, FasterStepsBeforeThePlayerExistsAreKeptUpToFour)
{
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    ASSERT_GT(rec.size(), 40u);
    void* vidcore = dlopen(VidcorePath().c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, vidcore) << dlerror();
    auto fast = reinterpret_cast<int (*)(int)>(dlsym(vidcore, "Vcx_Fast"));
    ASSERT_NE(nullptr, fast);
    const Bytes header(rec.begin(), rec.begin() + 40);
    const Bytes body(rec.begin() + 40, rec.end());
    const struct {
        int asked;
        int slower;     // slower steps asked after them
        int stepsLeft;  // further steps Vidcore still takes
    } cases[] = {{3, 0, 1}, {5, 0, 0}, {5, 1, 1} /* the fifth was not kept */};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked) + " faster, " + std::to_string(c.slower) + " slower");
        simdev::DeviceOptions o = Options("base old\n" + std::string(kAccount));
        simdev::Device dev(o);
        dev.GetScript().Add(simdev::PlaybackRule(0x30102, {}, simdev::TimeAnswer(rec.size(), 40, 0)));
        // The header comes with the stream, after the start: the player is made then.
        Bytes messages = simdev::HeaderMessage(header, 1, 2);
        simdev::Append(messages, simdev::DataMessages(body, 8192, false));
        dev.GetScript().Add(simdev::StreamOnStart(messages, rec.size() / 3));
        for (uint32_t cmd : {0x30104u, 0x30107u, 0x30108u, 0x30109u}) {
            dev.GetScript().Add(simdev::SilentCommand(cmd));
        }
        const int32_t user = FLK_Login_V30("127.0.0.2", dev.TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(user, 0) << FLK_GetLastError();
        struct LogoutAtEnd {
            int32_t user;
            ~LogoutAtEnd() { EXPECT_EQ(TRUE, FLK_Logout_V30(user)); }
        } logoutAtEnd{user};
        FLK_DATETIME a{2026, 3, 14, 9, 0, 0}, b{2026, 3, 14, 10, 0, 0};
        const int32_t h = FLK_PlayBackByTime(user, 1, &a, &b, m_window);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        EXPECT_EQ(-1, FLK_GetPlayBackPlayerIndex(h)) << "no player before the header";
        for (int i = 0; i < c.asked; ++i) {
            ASSERT_EQ(TRUE, FLK_PlayBackControl(h, 5, 0, nullptr)) << FLK_GetLastError();
        }
        for (int i = 0; i < c.slower; ++i) {
            ASSERT_EQ(TRUE, FLK_PlayBackControl(h, 6, 0, nullptr)) << FLK_GetLastError();
        }
        ASSERT_EQ(TRUE, FLK_PlayBackControl(h, 1, 0, nullptr)) << FLK_GetLastError();
        int32_t port = -1;
        ASSERT_TRUE(WaitUntil(
            [&] {
                uint32_t frames = 0;
                port = FLK_GetPlayBackPlayerIndex(h);
                return port >= 0 && FLK_PlayBackControl(h, 15, 0, &frames) == TRUE && frames > 0;
            },
            30000));
        int taken = 0;
        while (taken < 6 && fast(port) == 1) {
            ++taken;
        }
        EXPECT_EQ(c.stepsLeft, taken);
        EXPECT_EQ(TRUE, FLK_StopPlayBack(h)) << FLK_GetLastError();
    }
    dlclose(vidcore);
}

}  // namespace
