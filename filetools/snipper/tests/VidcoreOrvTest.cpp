// The preview player over the real engine: its play states, the callbacks that
// only emit, the getters when the engine cannot tell, the debug lines, and two
// engine answers made to fail through the linker (seek and sound stop), whose
// arguments are also kept.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vidcoreorv.h"

namespace {

std::atomic<bool> g_failSoundStop{false};
std::atomic<unsigned> g_lastSeekMs{0};
std::atomic<int> g_seeks{0};

std::string Fixture(const char* name) { return (std::string(SUITE_FIXTURE_DIR) + "/snipper/") + name; }

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(10);
  }
  return true;
}

// A native X window to play into.
class Surface {
 public:
  Surface() {
    m_w.setAttribute(Qt::WA_NativeWindow);
    m_w.resize(160, 120);
    m_w.show();
    QTest::qWaitForWindowExposed(&m_w);
  }
  HWND Id() { return static_cast<HWND>(m_w.winId()); }

 private:
  QWidget m_w;
};

bool HasX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Counts the player's signals on the engine's threads as they are emitted.
struct Signals {
  explicit Signals(CVidcoreOrv& p) {
    QObject::connect(&p, &CVidcoreOrv::Sig_DecCallBack, [this] { ++pictures; return true; });
    QObject::connect(&p, &CVidcoreOrv::Sig_FileRefDone, [this] { ++indexDone; return true; });
  }
  std::atomic<int> pictures{0}, indexDone{0};
};

// What the player writes as debug lines while f runs.
std::string DebugLinesOf(const std::function<void()>& f) {
  setenv("WIDGETRY_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  f();
  const std::string out = testing::internal::GetCapturedStderr();
  unsetenv("WIDGETRY_DEBUG");
  return out;
}

}  // namespace

extern "C" {
int __real_Vcx_StopSoundShare(int nPort);
int __real_Vcx_SetPlayedTimeEx(int nPort, unsigned nTime);

int __wrap_Vcx_StopSoundShare(int nPort) {
  if (g_failSoundStop) return 0;
  return __real_Vcx_StopSoundShare(nPort);
}

int __wrap_Vcx_SetPlayedTimeEx(int nPort, unsigned nTime) {
  g_lastSeekMs = nTime;
  ++g_seeks;
  return __real_Vcx_SetPlayedTimeEx(nPort, nTime);
}
}

TEST(VidcoreOrv, AnswersByClassNameAndHoldsOnePort) {
  int before = -1;
  {
    CVidcoreOrv player;
    EXPECT_GE(player.GetPort(), 0);
    EXPECT_EQ(player.qt_metacast("CVidcoreOrv"), static_cast<void*>(&player));
    EXPECT_EQ(player.qt_metacast("CVidcoreBase"), static_cast<void*>(static_cast<CVidcoreBase*>(&player)));
    EXPECT_EQ(player.GetPlayState(), 0);
    before = player.GetPort();
  }
  // Freed with the player: the next one gets the same first free port.
  CVidcoreOrv again;
  EXPECT_EQ(again.GetPort(), before);
}

TEST(VidcoreOrv, WithoutAPortEverythingFailsAndTheGettersSayZero) {
  std::vector<int> taken;
  for (int port = 0; Vcx_GetPort(&port) == 1;) taken.push_back(port);
  ASSERT_EQ(taken.size(), 500u);
  {
    CVidcoreOrv player;
    EXPECT_EQ(player.GetPort(), -1);
    const int seeks = g_seeks;
    EXPECT_FALSE(player.OpenFile(Fixture("ten.mpg").c_str()));
    EXPECT_FALSE(player.Play(0));
    EXPECT_FALSE(player.Pause());
    EXPECT_FALSE(player.SetTimePos(3));
    EXPECT_FALSE(player.SetDecCallBack(true));
    EXPECT_FALSE(player.SetFileRefCallBack(true));
    EXPECT_EQ(player.GetFileTime(), 0u);
    EXPECT_EQ(player.GetPlayedTime(), 0u);
    EXPECT_EQ(player.GetFileTotalFrames(), 0u);
    EXPECT_EQ(player.GetCurrentFrameNum(), 0u);
    EXPECT_EQ(player.GetPlayState(), 0);
    // The seek goes to the engine unchecked, which refuses port -1.
    EXPECT_EQ(g_seeks, seeks + 1);
  }
  for (int port : taken) Vcx_FreePort(port);
}

TEST(VidcoreOrv, NullPathAndNothingOpen) {
  CVidcoreOrv player;
  EXPECT_FALSE(player.OpenFile(nullptr));
  EXPECT_EQ(player.GetPlayState(), 0);
  // The engine answers -1 for a port with nothing open; the player says 0, so
  // a caller never sees a length of 4294967295 s.
  EXPECT_EQ(Vcx_GetFileTime(player.GetPort()), -1);
  EXPECT_EQ(player.GetFileTime(), 0u);
  EXPECT_EQ(player.GetPlayedTime(), 0u);
  EXPECT_EQ(player.GetFileTotalFrames(), 0u);
  EXPECT_EQ(player.GetCurrentFrameNum(), 0u);

  // Playing with nothing open fails in the engine, keeps the state and says so.
  const std::string lines = DebugLinesOf([&] {
    EXPECT_FALSE(player.Play(0));
    EXPECT_FALSE(player.Pause());
    EXPECT_FALSE(player.GotoStart());
    EXPECT_FALSE(player.SetTimePos(1));
    EXPECT_NE(player.RefreshPlay(), 1);
  });
  EXPECT_EQ(player.GetPlayState(), 0);
  for (const char* head : {"CVidcoreOrv::Play() Vcx_Play dwErr=", "CVidcoreOrv::Pause() Vcx_Pause dwErr=",
                           "CVidcoreOrv::GotoStart() Vcx_SetCurrentFrameNum dwErr=",
                           "CVidcoreOrv::SetTimePos() Vcx_SetPlayedTimeEx dwErr=",
                           "CVidcoreOrv::RefreshPlay() Vcx_RefreshPlay dwErr="}) {
    const size_t at = lines.find(head);
    ASSERT_NE(at, std::string::npos) << head << " in:\n" << lines;
    const std::string number = lines.substr(at + std::strlen(head), lines.find('\n', at) - at - std::strlen(head));
    EXPECT_EQ(number, std::to_string(Vcx_GetLastError(player.GetPort()))) << head;
  }
  // Without the environment's word the lines go nowhere.
  testing::internal::CaptureStderr();
  player.Play(0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(VidcoreOrv, StatesFollowTheEngineAndPicturesEmitOnceEach) {
  if (!HasX()) GTEST_SKIP() << "needs an X display";
  Surface surface;
  CVidcoreOrv player;
  Signals seen(player);
  ASSERT_TRUE(player.SetDecCallBack(true));
  ASSERT_TRUE(player.SetFileRefCallBack(true));
  ASSERT_TRUE(player.OpenFile(Fixture("len2.mpg").c_str()));
  EXPECT_EQ(player.GetPlayState(), 4);
  EXPECT_EQ(player.GetFileTime(), 2u);
  EXPECT_EQ(player.GetFileTotalFrames(), 60u);
  EXPECT_TRUE(WaitFor([&] { return seen.indexDone > 0; }));
  // With sound on, the sound blocks reach the decode callback too; they emit nothing.
  ASSERT_TRUE(player.PlaySound(true, 0x12345));
  ASSERT_TRUE(player.Play(surface.Id()));
  EXPECT_EQ(player.GetPlayState(), 1);
  EXPECT_TRUE(WaitFor([&] { return player.GetCurrentFrameNum() >= 59 && seen.pictures >= 60; }));
  QThread::msleep(200);
  EXPECT_EQ(seen.pictures, 60);
  EXPECT_EQ(seen.indexDone, 1);

  ASSERT_TRUE(player.Pause());
  EXPECT_EQ(player.GetPlayState(), 2);
  ASSERT_TRUE(player.GotoStart());
  ASSERT_TRUE(player.Play(surface.Id()));
  EXPECT_EQ(player.GetPlayState(), 1);
  ASSERT_TRUE(player.Stop());
  EXPECT_EQ(player.GetPlayState(), 3);
  ASSERT_TRUE(player.CloseFile());
  EXPECT_EQ(player.GetPlayState(), 0);

  // The engine clears the callbacks on close: a file opened again without
  // registering them anew emits nothing.
  const int before = seen.pictures;
  ASSERT_TRUE(player.OpenFile(Fixture("len2.mpg").c_str()));
  ASSERT_TRUE(player.Play(surface.Id()));
  EXPECT_TRUE(WaitFor([&] { return player.GetCurrentFrameNum() >= 10; }));
  EXPECT_EQ(seen.pictures, before);
  EXPECT_TRUE(player.CloseFile());
}

TEST(VidcoreOrv, SetTimePosAsksForMillisecondsAndLandsThere) {
  if (!HasX()) GTEST_SKIP() << "needs an X display";
  Surface surface;
  CVidcoreOrv player;
  ASSERT_TRUE(player.OpenFile(Fixture("long.mpg").c_str()));
  ASSERT_GT(player.GetFileTime(), 60u);
  ASSERT_TRUE(player.Play(surface.Id()));
  ASSERT_TRUE(player.Pause());
  ASSERT_TRUE(player.SetTimePos(59));
  EXPECT_EQ(g_lastSeekMs, 59000u);
  EXPECT_TRUE(WaitFor([&] { return player.GetPlayedTime() == 59; })) << player.GetPlayedTime();
  player.CloseFile();
}

TEST(VidcoreOrv, StopWhoseSoundStopFailsKeepsTheState) {
  if (!HasX()) GTEST_SKIP() << "needs an X display";
  Surface surface;
  CVidcoreOrv player;
  ASSERT_TRUE(player.OpenFile(Fixture("ten.mpg").c_str()));
  ASSERT_TRUE(player.PlaySound(true, 0xFFFF));
  ASSERT_TRUE(player.Play(surface.Id()));
  g_failSoundStop = true;
  EXPECT_FALSE(player.Stop());
  g_failSoundStop = false;
  EXPECT_EQ(player.GetPlayState(), 1);
  // The playback itself did stop.
  const unsigned frame = player.GetCurrentFrameNum();
  QThread::msleep(300);
  EXPECT_EQ(player.GetCurrentFrameNum(), frame);
  EXPECT_TRUE(player.CloseFile());
  EXPECT_EQ(player.GetPlayState(), 0);
}
