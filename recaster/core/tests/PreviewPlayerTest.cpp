// The preview operations over the real engine under Xvfb: pictures in a native
// window, the duration against ffprobe, seeking, pause and stop, and an object
// that found no free port. The engine's seek and stop are wrapped at link time
// so that the test sees the seek's argument and can make the stop fail.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "FileConvertTask.h"

extern "C" int __real_Vcx_SetPlayedTimeEx(int nPort, unsigned nTime);
extern "C" int __real_Vcx_Stop(int nPort);

namespace {
std::atomic<int> g_seeks{0};
std::atomic<unsigned> g_lastSeekMs{0};
std::atomic<bool> g_failStop{false};
}  // namespace

extern "C" int __wrap_Vcx_SetPlayedTimeEx(int nPort, unsigned nTime)
{
    ++g_seeks;
    g_lastSeekMs = nTime;
    return __real_Vcx_SetPlayedTimeEx(nPort, nTime);
}

extern "C" int __wrap_Vcx_Stop(int nPort) { return g_failStop ? 0 : __real_Vcx_Stop(nPort); }

namespace {

std::string Clip() { return std::string(SUITE_FIXTURE_DIR) + "/recaster/preview.ts"; }

bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// A native X window that Qt never paints: the engine draws into it.
class VideoWindow : public QWidget {
public:
    VideoWindow()
    {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(0, 0, 160, 120);
        show();
        (void)QTest::qWaitForWindowExposed(this);
    }
    QPaintEngine* paintEngine() const override { return nullptr; }
    HWND Handle() { return static_cast<HWND>(winId()); }
    // Whether the window shows a picture: mostly lit, in many colours (the
    // test pattern's bars), not one background.
    bool ShowsPicture()
    {
        const QImage img = QGuiApplication::primaryScreen()->grabWindow(winId()).toImage();
        if (img.isNull())
            return false;
        int lit = 0;
        std::set<int> colours;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                lit += qGray(p) > 40;
                colours.insert((qRed(p) >> 6) << 4 | (qGreen(p) >> 6) << 2 | (qBlue(p) >> 6));
            }
        return lit > img.width() * img.height() / 2 && colours.size() >= 6;
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

int FfprobeSeconds(const std::string& path)
{
    FILE* p = popen(("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'").c_str(), "r");
    double d = -1;
    if (p) {
        if (std::fscanf(p, "%lf", &d) != 1)
            d = -1;
        pclose(p);
    }
    return static_cast<int>(d);
}

bool HasX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

TEST(PreviewPlayer, PlaysSeeksPausesAndStops)
{
    if (!HasX())
        GTEST_SKIP() << "needs an X display";
    VideoWindow win;
    CFileConvertTask task;
    ASSERT_GE(task.Port(), 0);
    EXPECT_FALSE(win.ShowsPicture()) << "nothing before the play";
    ASSERT_TRUE(task.OpenAndPlay(Clip().c_str(), win.Handle()));
    const int seconds = FfprobeSeconds(Clip());
    ASSERT_GT(seconds, 80);
    EXPECT_EQ(task.GetFileTime(), seconds);
    EXPECT_TRUE(task.PlaySound());
    EXPECT_TRUE(WaitFor([&] { return win.ShowsPicture(); })) << "pictures in the window";

    task.SetPlayedTime(75);
    EXPECT_EQ(g_lastSeekMs.load(), 75000u);
    int at = -1;
    EXPECT_TRUE(WaitFor([&] {
        at = task.GetPlayedTime();
        return at >= 74 && at <= 76;
    })) << at;

    ASSERT_TRUE(task.PausePlay(true));
    QTest::qWait(300);
    const int paused = task.GetPlayedTime();
    QTest::qWait(1500);
    EXPECT_EQ(task.GetPlayedTime(), paused) << "no progress while paused";
    ASSERT_TRUE(task.PausePlay(false));
    EXPECT_TRUE(WaitFor([&] { return task.GetPlayedTime() > paused; })) << "runs again after the resume";

    // A stop that fails leaves the file open; the real one closes it.
    g_failStop = true;
    EXPECT_FALSE(task.StopPlay());
    g_failStop = false;
    EXPECT_EQ(task.GetFileTime(), seconds) << "still open";
    EXPECT_TRUE(task.StopPlay());
    EXPECT_EQ(task.GetFileTime(), -1) << "closed";
    EXPECT_FALSE(task.CloseFile()) << "nothing left to close";

    // The duration probe: open, read the time, close.
    ASSERT_TRUE(task.OpenFile(Clip().c_str()));
    EXPECT_EQ(task.GetFileTime(), seconds);
    EXPECT_TRUE(task.CloseFile());
    EXPECT_FALSE(task.OpenFile("/nonexistent.ts"));
}

TEST(PreviewPlayer, WithoutAFreePortEverythingIsRefused)
{
    std::vector<int> taken;
    for (int port; Vcx_GetPort(&port);)
        taken.push_back(port);
    EXPECT_EQ(taken.size(), 500u);
    {
        CFileConvertTask task;
        EXPECT_EQ(task.Port(), -1);
        EXPECT_FALSE(task.OpenFile(Clip().c_str())) << "asked, and the engine refuses port -1";
        EXPECT_FALSE(task.Play(0));
        EXPECT_FALSE(task.StopPlay());
        EXPECT_FALSE(task.CloseFile());
        EXPECT_FALSE(task.OpenAndPlay(Clip().c_str(), 0));
        EXPECT_FALSE(task.PlaySound());
        EXPECT_FALSE(task.PausePlay(true));
        EXPECT_EQ(task.GetFileTime(), 0);
        EXPECT_EQ(task.GetPlayedTime(), 0);
        const int seeks = g_seeks;
        task.SetPlayedTime(75);
        EXPECT_EQ(g_seeks.load(), seeks) << "no seek without a port";
    }
    for (int port : taken)
        Vcx_FreePort(port);
    CFileConvertTask again;
    EXPECT_GE(again.Port(), 0) << "ports come back once freed";
}

}  // namespace
