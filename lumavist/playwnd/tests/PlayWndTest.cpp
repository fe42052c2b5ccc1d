// The play window's own logic over a recording stand-in of the port API.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <algorithm>
#include <cstring>
#include <memory>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "FakeVcx.h"
#include "Glaze.h"
#include "languageparser.h"
#include "openinfo.h"
#include "partzoomwnd.h"
#include "playwnd.h"
#include "skinbutton.h"

using fakevcx::Calls;
using fakevcx::Count;
using fakevcx::S;

namespace {

// Drives a CPlayWnd through its public methods, mouse events and stored engine callbacks, then
// checks its getters, its signals and the text of the port calls it made. The calls, the forced
// results and the callbacks all live in the one state behind S(), so it is reset before each test
// and before any window exists. A result left unset is 1, so the engine agrees to everything
// unless a test puts 0 for a function. Most tests start from Playing(), which leaves a window in
// play with an empty call list, so the counts that follow belong to the test's own steps.
// Callbacks are fired by hand with their registered user pointer, and their effect is read
// straight after.
class PlayWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakevcx::Reset();
    // The on-screen texts compared below, such as "Speed * 16", depend on the strings loaded here,
    // so each test starts from a new parser instance.
    CLanguageParser::DeleteInstance();
    CLanguageParser::GetInstance()->LoadStringFile(2);
  }
  // A window with a file open and playing; the calls so far forgotten.
  std::unique_ptr<CPlayWnd> Playing(int w = 400, int h = 300) {
    // The 3 comes back as the first argument of Sig_FileEnd, which lets a test tell that the
    // signal carries this window's number.
    auto wnd = std::make_unique<CPlayWnd>(3);
    wnd->resize(w, h);
    wnd->show();
    EXPECT_TRUE(wnd->OpenFile(QStringLiteral("/tmp/clip.mp4"), QString()));
    EXPECT_TRUE(wnd->PlayNotSync(false));
    // Only the call list is emptied. The callbacks registered during the open stay in S(), and
    // later steps need them.
    S().calls.clear();
    return wnd;
  }
};

// The event goes straight to the given widget and is handled before sendEvent returns, so results
// can be checked on the next line. No hit test takes place: a point over a child still reaches w.
// The held buttons are the state after the event, so a left press passes LeftButton, a release
// passes NoButton.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace

TEST_F(PlayWndTest, OpenPlayStopCloseFollowTheStates) {
  CPlayWnd wnd(0);
  EXPECT_EQ(wnd.GetPlayState(), 0);
  ASSERT_TRUE(wnd.OpenFile(QStringLiteral("/tmp/a/clip.mp4"), QString()));
  EXPECT_EQ(wnd.GetPort(), 0);
  EXPECT_EQ(wnd.GetPlayState(), 4);
  EXPECT_EQ(wnd.GetOpenType(), 1);
  EXPECT_EQ(S().lastPath, "/tmp/a/clip.mp4");
  // Callbacks are registered before the open, the skip switch after it.
  const auto& c = S().calls;
  // Gives the position of the first call that starts with the name. A name that was not called
  // gives the list's size, so a missing call on the left of EXPECT_LT fails the check.
  const auto at = [&](const std::string& name) {
    return std::find_if(c.begin(), c.end(), [&](const std::string& s) { return s.rfind(name, 0) == 0; }) - c.begin();
  };
  EXPECT_LT(at("Vcx_SetDisplayCallBackEx"), at("Vcx_OpenFile"));
  EXPECT_LT(at("Vcx_SetEncTypeChangeCallBack"), at("Vcx_SetStreamOpenMode(0,1)"));
  EXPECT_LT(at("Vcx_OpenFile"), at("Vcx_SkipErrorData(0,0)"));
  EXPECT_EQ(Count("Vcx_RegisterDrawFunEx"), 2);

  // State 4 is open but not yet playing, and there is nothing to pause. A second play while
  // already playing is refused in the same way below.
  EXPECT_FALSE(wnd.Pause());
  ASSERT_TRUE(wnd.PlayNotSync(false));
  EXPECT_EQ(Calls("Vcx_Play").back(), "Vcx_Play(0,wnd)");
  EXPECT_FALSE(wnd.PlayNotSync(false));
  EXPECT_TRUE(wnd.Pause());
  EXPECT_EQ(wnd.GetPlayState(), 2);
  EXPECT_TRUE(wnd.Stop());
  EXPECT_EQ(wnd.GetPlayState(), 3);
  EXPECT_EQ(Count("Vcx_Stop(0)"), 1);

  // Closing frees the port and takes a fresh idle one.
  S().calls.clear();
  ASSERT_TRUE(wnd.Close());
  EXPECT_EQ(S().calls, (std::vector<std::string>{"Vcx_CloseFile(0)", "Vcx_FreePort(0)", "Vcx_GetPort()"}));
  EXPECT_EQ(wnd.GetPort(), 1);
  EXPECT_EQ(wnd.GetPlayState(), 0);
  EXPECT_EQ(wnd.GetOpenType(), 0);
  EXPECT_TRUE(wnd.GetFilePath().isEmpty());
}

TEST_F(PlayWndTest, FailedOpenClosesTheEngineFileAndKeepsThePort) {
  CPlayWnd wnd(0);
  S().results["Vcx_OpenFile"] = 0;
  EXPECT_FALSE(wnd.OpenFile(QStringLiteral("/tmp/missing.mp4"), QString()));
  EXPECT_EQ(Count("Vcx_CloseFile(0)"), 1);
  EXPECT_EQ(wnd.GetPort(), 0);
  EXPECT_EQ(wnd.GetPlayState(), 0);
  S().results.clear();
  EXPECT_TRUE(wnd.OpenFile(QStringLiteral("/tmp/clip.mp4"), QString()));
  // One port request covers both opens: the failed one keeps port 0 and the second try uses it
  // again.
  EXPECT_EQ(Count("Vcx_GetPort"), 1);
}

TEST_F(PlayWndTest, OpenRecordChoosesFileOrStreamByTypeAndScheme) {
  struct Case {
    int type;
    const char* path;
    bool opensFile;
  } cases[] = {
      {1, "/tmp/rtsp://odd", true},
      {2, "/tmp/clip.mp4", false},
      {0, "/tmp/clip.mp4", true},
      {0, "/tmp/rtsp:clip.mp4", true},  // a file name that merely holds "rtsp:"
      {0, "RTSP://127.0.0.1/live", false},
      {0, "rTsP://127.0.0.1/live", false},
      {5, "/tmp/clip.mp4", true},
  };
  for (const Case& c : cases) {
    // Each case needs its own clean state, as the count of opens is expected to be exactly 0 or 1.
    // The window of the previous case is already destroyed by then, so its closing calls do not
    // leak into this one.
    fakevcx::Reset();
    CPlayWnd wnd(0);
    OpenInfo info;
    info.nMediaType = c.type;
    info.strPath = QString::fromUtf8(c.path);
    const bool ok = wnd.Open(&info);
    EXPECT_EQ(ok, c.opensFile) << c.path;
    EXPECT_EQ(Count("Vcx_OpenFile"), c.opensFile ? 1 : 0) << c.path;
  }
  CPlayWnd wnd(0);
  EXPECT_FALSE(wnd.Open(nullptr));
  EXPECT_EQ(OpenInfo(), OpenInfo());
}

TEST_F(PlayWndTest, StreamKeyIsGb18030In16ZeroPaddedBytes) {
  CPlayWnd wnd(0);
  ASSERT_TRUE(wnd.OpenFile(QStringLiteral("/tmp/clip.mp4"), QStringLiteral("abc")));
  EXPECT_EQ(S().lastKey, std::string("abc") + std::string(13, '\0'));
  EXPECT_EQ(Calls("Vcx_SetSecretKey").back(), "Vcx_SetSecretKey(0,1,128)");
  EXPECT_TRUE(wnd.IsEncrypted());

  // Sixteen characters fill the block with no padding, which is the longest plain key that is
  // taken.
  wnd.SetSecretKey(QStringLiteral("0123456789abcdef"));
  EXPECT_EQ(S().lastKey, "0123456789abcdef");
  wnd.SetSecretKey(QString::fromUtf8("密钥"));
  // Each of the two characters is two bytes in GB18030, so 4 bytes of key and 12 zeros. UTF-8
  // would give six bytes and another key.
  EXPECT_EQ(S().lastKey, std::string("\xC3\xDC\xD4\xBF") + std::string(12, '\0'));

  // Seventeen characters: nothing changes and the engine gets nothing.
  const int before = Count("Vcx_SetSecretKey");
  wnd.SetSecretKey(QStringLiteral("0123456789abcdefg"));
  EXPECT_EQ(Count("Vcx_SetSecretKey"), before);
  EXPECT_EQ(wnd.GetSecretKey(), QString::fromUtf8("密钥"));
}

TEST_F(PlayWndTest, StopKeepsTheKeySoThatPlayingAgainDecrypts) {
  CPlayWnd wnd(0);
  ASSERT_TRUE(wnd.OpenFile(QStringLiteral("/tmp/clip.mp4"), QStringLiteral("secret")));
  ASSERT_TRUE(wnd.PlayNotSync(false));
  ASSERT_TRUE(wnd.Stop());
  EXPECT_EQ(wnd.GetSecretKey(), QStringLiteral("secret"));
  // The open and the first play have already sent the key, so the list is emptied to show that the
  // second play sends it again.
  S().calls.clear();
  ASSERT_TRUE(wnd.PlayNotSync(false));
  ASSERT_EQ(Count("Vcx_SetSecretKey"), 1);
  // The key must reach the engine before play starts. A key call that is missing would be found at
  // end() and fail the comparison.
  EXPECT_LT(std::find(S().calls.begin(), S().calls.end(), "Vcx_SetSecretKey(0,1,128)"),
            std::find(S().calls.begin(), S().calls.end(), "Vcx_Play(0,wnd)"));
  EXPECT_EQ(S().lastKey, std::string("secret") + std::string(10, '\0'));
}

TEST_F(PlayWndTest, ResumingOnTheLastFrameEndsTheFileAtOnce) {
  auto wnd = Playing();
  QSignalSpy ends(wnd.get(), &CPlayWnd::Sig_FileEnd);
  ASSERT_TRUE(wnd->Pause());
  S().currentFrame = 99;
  ASSERT_TRUE(wnd->PlayNotSync(false));
  EXPECT_EQ(ends.count(), 1);
  EXPECT_EQ(ends.at(0).at(0).toInt(), 3);
  // Raising the end does not change the state; the window still counts as playing.
  EXPECT_EQ(wnd->GetPlayState(), 1);

  // With both repeat points set the engine's end stays silent.
  S().currentFrame = 10;
  // Setting B alone is enough, because A then becomes frame 0 and both points are set.
  ASSERT_TRUE(wnd->SetRepeatBPoint(50));
  S().fileEnd(wnd->GetPort(), S().fileEndUser);
  EXPECT_EQ(ends.count(), 1);
  wnd->ClearRepeatAB();
  S().fileEnd(wnd->GetPort(), S().fileEndUser);
  EXPECT_EQ(ends.count(), 2);
}

TEST_F(PlayWndTest, SpeedLadderAndItsText) {
  auto wnd = Playing();
  // Each step doubles the speed, so step 4 is 16 times. The fifth call is already at the top: it
  // still returns true but sends nothing, hence four engine calls for five presses.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(wnd->Fast());
  EXPECT_EQ(wnd->GetSpeed(), 4);
  EXPECT_EQ(Count("Vcx_Fast"), 4);
  EXPECT_EQ(wnd->GetOSDText(), QStringLiteral("Speed * 16"));
  EXPECT_EQ(wnd->GetThrowBFrameNum(), 2);
  // From 4 down to -4 is eight steps, and the ninth call succeeds without reaching the engine.
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(wnd->Slow());
  EXPECT_EQ(wnd->GetSpeed(), -4);
  EXPECT_EQ(Count("Vcx_Slow"), 8);
  EXPECT_EQ(wnd->GetOSDText(), QStringLiteral("Speed / 16"));
  EXPECT_EQ(wnd->GetThrowBFrameNum(), 0);

  // A refusal changes nothing.
  S().results["Vcx_Fast"] = 0;
  EXPECT_FALSE(wnd->Fast());
  EXPECT_EQ(wnd->GetSpeed(), -4);
  S().results.clear();

  // From -1 to 2 is three steps up; the same step again is refused.
  ASSERT_TRUE(wnd->SetSpeed(-1));
  S().calls.clear();
  EXPECT_TRUE(wnd->SetSpeed(2));
  EXPECT_EQ(Count("Vcx_Fast"), 3);
  EXPECT_FALSE(wnd->SetSpeed(2));
  EXPECT_FALSE(wnd->SetSpeed(5));
  EXPECT_EQ(wnd->GetOSDText(), QStringLiteral("Speed * 4"));

  // Steps taken while paused reach the engine when play resumes.
  ASSERT_TRUE(wnd->Pause());
  S().calls.clear();
  EXPECT_TRUE(wnd->Fast());
  EXPECT_EQ(Count("Vcx_Fast"), 0);
  ASSERT_TRUE(wnd->PlayNotSync(false));
  // The speed went from 2 to 3 while paused, yet three calls are expected and not one: resuming
  // sends the whole way up from normal speed.
  EXPECT_EQ(Count("Vcx_Fast"), 3);
  EXPECT_EQ(Calls("Vcx_ThrowBFrameNum").back(), "Vcx_ThrowBFrameNum(0,2)");

  ASSERT_TRUE(wnd->SetSpeed(0));
  EXPECT_EQ(wnd->GetOSDText(), QStringLiteral("Play"));
  ASSERT_TRUE(wnd->Stop());
  // Stopping puts the speed back to normal and empties the text, and a stopped window takes no
  // further speed step.
  EXPECT_EQ(wnd->GetSpeed(), 0);
  EXPECT_TRUE(wnd->GetOSDText().isEmpty());
  EXPECT_FALSE(wnd->Fast());
}

TEST_F(PlayWndTest, FrameStepsPauseAndAreRefusedInTheSyncGroup) {
  auto wnd = Playing();
  EXPECT_TRUE(wnd->FrameForward());
  EXPECT_EQ(wnd->GetPlayState(), 2);
  // Only this one function fails; the other port calls keep returning 1.
  S().results["Vcx_OneByOneBack"] = 0;  // the engine cannot step back yet
  EXPECT_FALSE(wnd->FrameBackward());
  S().results.clear();
  // Joining passes group 0 to the engine and leaving passes -1. While in the group, both single
  // steps and backward play are refused.
  ASSERT_TRUE(wnd->SetSyncGroup(true));
  EXPECT_EQ(Calls("Vcx_SetSycGroup").back(), "Vcx_SetSycGroup(0,0)");
  EXPECT_FALSE(wnd->FrameForward());
  EXPECT_FALSE(wnd->BackPlay(true));
  ASSERT_TRUE(wnd->SetSyncGroup(false));
  EXPECT_EQ(Calls("Vcx_SetSycGroup").back(), "Vcx_SetSycGroup(0,-1)");

  // Backward play waits for the file index.
  EXPECT_FALSE(wnd->BackPlay(true));
  // Firing the callback by hand stands for the engine having finished its index, which unlocks
  // BackPlay.
  S().fileRef(wnd->GetPort(), S().fileRefUser);
  EXPECT_TRUE(wnd->IsFileRefCreated());
  S().calls.clear();
  EXPECT_TRUE(wnd->BackPlay(true));
  // The window is still paused from the frame step, so the engine is expected to be paused after
  // it is turned round. The speed is normal, so no Vcx_Fast or Vcx_Slow appears.
  EXPECT_EQ(S().calls, (std::vector<std::string>{"Vcx_ReversePlay(0)", "Vcx_Pause(0,1)", "Vcx_ThrowBFrameNum(0,0)"}));
  EXPECT_TRUE(wnd->IsBackPlay());

  EXPECT_TRUE(wnd->GoToEnd());
  // The last frame is the total less one, 100 - 1 = 99. The time below is given in seconds and
  // passed on in milliseconds.
  EXPECT_EQ(Calls("Vcx_SetCurrentFrameNum").back(), "Vcx_SetCurrentFrameNum(0,99)");
  EXPECT_TRUE(wnd->SetTimePos(2));
  EXPECT_EQ(Calls("Vcx_SetPlayedTimeEx").back(), "Vcx_SetPlayedTimeEx(0,2000)");
}

TEST_F(PlayWndTest, VolumeLevelsAndText) {
  auto wnd = Playing();
  wnd->SetVolumeUpHotKeyText(QStringLiteral("Up"));
  // Up to 100 the volume is a share of 65535, cut to a whole number: 50 gives 32767. Above 100 the
  // level stays at its top and the excess goes to the wave gain, so 150 gives 50, while 250 is
  // held at 100.
  struct Case {
    int volume;
    const char* level;
    const char* wave;
  } cases[] = {{80, "Vcx_SetVolume(0,52428)", "Vcx_AdjustWaveAudio(0,0)"},
               {50, "Vcx_SetVolume(0,32767)", "Vcx_AdjustWaveAudio(0,0)"},
               {250, "Vcx_SetVolume(0,65535)", "Vcx_AdjustWaveAudio(0,100)"},
               {150, "Vcx_SetVolume(0,65535)", "Vcx_AdjustWaveAudio(0,50)"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(wnd->SetVolume(true, c.volume, false));
    EXPECT_EQ(Calls("Vcx_SetVolume").back(), c.level);
    EXPECT_EQ(Calls("Vcx_AdjustWaveAudio").back(), c.wave);
  }
  // The sound is opened by the first call only; the later ones just change its levels.
  EXPECT_EQ(Count("Vcx_PlaySoundShare"), 1);
  EXPECT_EQ(wnd->GetSoundState(), 1);
  ASSERT_TRUE(wnd->SetVolume(true, 80, true));
  EXPECT_EQ(wnd->GetOSDText(), QStringLiteral("Volume: 80%"));
  ASSERT_TRUE(wnd->SetVolume(true, 100, true));
  // At exactly 100 the text adds a hint that holds the hot key name set at the top of this test.
  EXPECT_EQ(wnd->GetOSDText(), QStringLiteral("Volume: 100% Press Up to Increase Volume"));
  ASSERT_TRUE(wnd->SetVolume(false, 0, false));
  EXPECT_EQ(Count("Vcx_StopSoundShare"), 1);
  EXPECT_EQ(wnd->GetSoundState(), 0);
}

TEST_F(PlayWndTest, RepeatPointsAndTheRepeatCheck) {
  auto wnd = Playing();
  // B may run from 1 to the frame count of 100, while A must be an existing frame, so 100 is
  // already too high for it.
  EXPECT_FALSE(wnd->SetRepeatBPoint(0));
  EXPECT_FALSE(wnd->SetRepeatBPoint(101));
  EXPECT_FALSE(wnd->SetRepeatAPoint(100));
  // B before A makes frame 0 the A point; B may be the frame count.
  ASSERT_TRUE(wnd->SetRepeatBPoint(100));
  // Both start with values the getter must overwrite, so an untouched output would fail.
  bool set = false;
  unsigned frame = 7;
  wnd->GetRepeatAPoint(&set, &frame);
  EXPECT_TRUE(set);
  EXPECT_EQ(frame, 0u);
  ASSERT_TRUE(wnd->SetRepeatAPoint(20));
  ASSERT_TRUE(wnd->SetRepeatBPoint(40));

  // With A at 20 and B at 40, forward play stays within 20 to 39 and goes to A from anywhere else.
  // Reverse play may stand on 40 and goes back to B once it reaches 20.
  struct Case {
    bool reverse;
    int cur;
    const char* seek;  // nullptr: stays
  } cases[] = {{false, 20, nullptr}, {false, 39, nullptr}, {false, 40, "Vcx_SetCurrentFrameNum(0,20)"},
               {false, 5, "Vcx_SetCurrentFrameNum(0,20)"}, {true, 40, nullptr},
               {true, 20, "Vcx_SetCurrentFrameNum(0,40)"}};
  for (const Case& c : cases) {
    S().calls.clear();
    S().currentFrame = c.cur;
    // BackPlay is refused until the file index is reported, so the callback comes before the
    // change of direction.
    S().fileRef(wnd->GetPort(), S().fileRefUser);
    if (wnd->IsBackPlay() != c.reverse) {
      ASSERT_TRUE(wnd->BackPlay(c.reverse));
    }
    // Turning the direction makes port calls of its own; they are dropped so that only the repeat
    // check is measured.
    S().calls.clear();
    // The timer's slot is called directly, so the outcome does not depend on waiting.
    wnd->On_RepeatABTimer();
    if (c.seek) {
      EXPECT_EQ(Calls("Vcx_SetCurrentFrameNum"), std::vector<std::string>{c.seek}) << c.cur;
    } else {
      EXPECT_EQ(Count("Vcx_SetCurrentFrameNum"), 0) << c.cur;
    }
  }
  // Reverse play with B at the frame count seeks to the last frame.
  ASSERT_TRUE(wnd->SetRepeatBPoint(100));
  S().calls.clear();
  S().currentFrame = 10;
  wnd->On_RepeatABTimer();
  EXPECT_EQ(Calls("Vcx_SetCurrentFrameNum"), std::vector<std::string>{"Vcx_SetCurrentFrameNum(0,99)"});
}

TEST_F(PlayWndTest, EngineCallbacksBecomeFieldsAndSignals) {
  auto wnd = Playing();
  // A watermark block shorter than its 17 bytes is not read.
  char payload[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  VCX_WATERMARK_INFO info{payload, 16, 0, 0, 0};
  S().watermark(0, &info, S().watermarkUser);
  unsigned char record[64];
  wnd->GetWatermarkInfo(record);
  // The local array is not initialised, so the zero here must have been written by the getter: the
  // 16-byte block left no trace.
  EXPECT_EQ(record[0], 0);
  info.nLength = 17;
  S().watermark(0, &info, S().watermarkUser);
  wnd->GetWatermarkInfo(record);
  EXPECT_EQ(std::memcmp(record, payload, 17), 0);
  EXPECT_EQ(record[17], 0);

  QSignalSpy low(wnd.get(), &CPlayWnd::Sig_FileDecLowFrameRate);
  VCX_FRAME_INFO frame{704, 576, 0, 3, 1, 0};
  S().dec(0, nullptr, 0, &frame, S().decUser, 0);
  // The same frame at 25 turns the low-rate signal to false. The audio frame after it, with rate
  // 8, must neither signal nor replace the stored rate, which is read as 25 at the end.
  frame.nFrameRate = 25;
  S().dec(0, nullptr, 0, &frame, S().decUser, 0);
  frame.nType = 101;  // audio
  frame.nFrameRate = 8;
  S().dec(0, nullptr, 0, &frame, S().decUser, 0);
  ASSERT_EQ(low.count(), 2);
  EXPECT_TRUE(low.at(0).at(0).toBool());
  EXPECT_FALSE(low.at(1).at(0).toBool());

  QSignalSpy size(wnd.get(), &CPlayWnd::Sig_WidthHeightChange);
  // This callback finds its user pointer inside the structure, unlike the others, which take it as
  // an argument.
  VCX_DISPLAY_INFO shown{0, nullptr, 0, 704, 576, 0, 3, S().displayUser};
  S().display(&shown);
  // The same size a second time must not raise the signal again.
  S().display(&shown);
  EXPECT_EQ(size.count(), 1);
  PlayWndFileInfo fi;
  wnd->GetPlayInfo(&fi);
  EXPECT_EQ(fi.nWidth, 704);
  EXPECT_EQ(fi.nFrameRate, 25);
}

TEST_F(PlayWndTest, PictureSettingsKeepOnlyWhatTheEngineTook) {
  auto wnd = Playing();
  EXPECT_FALSE(wnd->RenderPrivateData(3, true));
  // The argument is a flag value and not an index: 7 without 2 leaves 5. The 3 above combines two
  // flags and is refused.
  EXPECT_TRUE(wnd->RenderPrivateData(2, false));
  EXPECT_EQ(wnd->GetRenderPrivateDataFlags(), 5);
  S().results["Vcx_SetRotateAngle"] = 0;
  EXPECT_FALSE(wnd->SetRotateAngle(1));
  // -1 means that no rotation is set, and a refused turn must leave it so.
  EXPECT_EQ(wnd->GetRotateAngle(), -1);
  S().results.clear();
  EXPECT_TRUE(wnd->SetRotateAngle(1));
  EXPECT_EQ(wnd->GetRotateAngle(), 1);
  _VCX_VIE_DYNPARAM_ p{};
  p.nValues[0] = 3;
  S().results["Vcx_VIE_SetParaConfig"] = 0;
  // These parameters differ from the angle: the call returns false, but the values are kept and
  // can be read back.
  EXPECT_FALSE(wnd->SetVIEDynamicParam(&p));
  _VCX_VIE_DYNPARAM_ kept{};
  wnd->GetVIEDynamicParam(&kept);
  EXPECT_EQ(kept.nValues[0], 3);
  // Stopping drops the rotation and turns all three private data flags on again.
  ASSERT_TRUE(wnd->Stop());
  EXPECT_EQ(wnd->GetRotateAngle(), -1);
  EXPECT_EQ(wnd->GetRenderPrivateDataFlags(), 7);
}

TEST_F(PlayWndTest, LabelLayoutByScaleAndSizeMode) {
  auto wnd = Playing(1280, 1024);
  QLabel* label = wnd->GetDisplayWnd();
  // No picture size yet: mode 1 gives the whole window.
  wnd->ApplyImageScaleMode(1);
  // The label is one pixel larger than the window each way, so 1280 x 1024 gives 1281 x 1025. The
  // sizes further down follow the same rule.
  EXPECT_EQ(label->geometry(), QRect(0, 0, 1281, 1025));
  wnd->ApplyImageScaleMode(3);
  // Mode 3 is 16 : 9 over the full width: 1281 * 9 / 16 is 720, and (1025 - 720) / 2 puts it 152
  // down.
  EXPECT_EQ(label->geometry(), QRect(0, 152, 1281, 720));

  VCX_DISPLAY_INFO shown{0, nullptr, 0, 704, 576, 0, 3, S().displayUser};
  S().display(&shown);
  wnd->resize(1000, 800);
  ASSERT_TRUE(wnd->ApplyImageScaleMode(1));
  ASSERT_TRUE(wnd->SetPlayWndPrecentMode(2));
  // 1408 x 1152 does not fit in 1001 x 801: shrunk keeping 704 : 576.
  EXPECT_EQ(label->size(), QSize(979, 801));
  ASSERT_TRUE(wnd->SetPlayWndPrecentMode(3));
  // Mode 3 halves the 704 x 576 picture, which fits and needs no shrinking.
  EXPECT_EQ(label->size(), QSize(352, 288));
  EXPECT_FALSE(wnd->SetPlayWndPrecentMode(5));
  ASSERT_TRUE(wnd->Stop());
  ASSERT_TRUE(wnd->SetPlayWndPrecentMode(1));
  EXPECT_EQ(label->geometry(), QRect(0, 0, 1001, 801));
}

TEST_F(PlayWndTest, ZoomStepsDragsAndMoves) {
  // The window is twice the default 704 x 576 picture, so two label pixels make about one picture
  // pixel in the drags below.
  auto wnd = Playing(1408, 1152);
  wnd->ApplyImageScaleMode(0);
  ASSERT_TRUE(wnd->SetPartZoom(true));
  EXPECT_FALSE(wnd->SetPartZoom(true));
  VCX_RECT r = wnd->GetZoomRegion();
  EXPECT_EQ(r.right - r.left, 704);
  ASSERT_TRUE(wnd->On_PartZoomScalePlus());
  r = wnd->GetZoomRegion();
  // One step divides both sides by 1.3: 704 gives 541 and 576 gives 443. The centre stays, so the
  // left edge is 352 - 270 = 82 and the top is 288 - 221 = 67.
  EXPECT_EQ(r.right - r.left, 541);
  EXPECT_EQ(r.bottom - r.top, 443);
  EXPECT_EQ(r.left, 352 - 270);
  EXPECT_EQ(Calls("Vcx_SetDisplayRegion(0,0").back(), "Vcx_SetDisplayRegion(0,0,82,67,623,510,wnd,1)");
  ASSERT_TRUE(wnd->On_PartZoomReset());
  // Already at the whole picture, zooming out succeeds but cannot grow the region beyond it.
  ASSERT_TRUE(wnd->On_PartZoomScaleMinus());
  r = wnd->GetZoomRegion();
  EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({0, 0, 704, 576}));

  // A 10-pixel drag on a 1408-pixel label showing 704 pixels is 5: dropped.
  QLabel* label = wnd->GetDisplayWnd();
  ASSERT_EQ(label->width(), 1409);
  wnd->GetPartZoomWnd()->hide();
  SendMouse(wnd.get(), QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
  SendMouse(wnd.get(), QEvent::MouseMove, QPoint(110, 110), Qt::NoButton, Qt::LeftButton);
  SendMouse(wnd.get(), QEvent::MouseButtonRelease, QPoint(110, 110), Qt::LeftButton, Qt::NoButton);
  r = wnd->GetZoomRegion();
  EXPECT_EQ(r.right, 704);
  // A larger one zooms into that part.
  wnd->GetPartZoomWnd()->hide();
  SendMouse(wnd.get(), QEvent::MouseButtonPress, QPoint(0, 0), Qt::LeftButton, Qt::LeftButton);
  // No move is sent: the release point alone sets the far corner. 705 * 704 / 1409 gives 352 and
  // 577 * 576 / 1153 gives 288.
  SendMouse(wnd.get(), QEvent::MouseButtonRelease, QPoint(705, 577), Qt::LeftButton, Qt::NoButton);
  r = wnd->GetZoomRegion();
  EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({0, 0, 352, 288}));
  // A press inside the visible overview starts no selection.
  PartZoomWnd* panel = wnd->GetPartZoomWnd();
  // The zoom has shown the overview again, although it was hidden before the drag.
  ASSERT_TRUE(panel->isVisible());
  SendMouse(wnd.get(), QEvent::MouseButtonPress, panel->geometry().center(), Qt::LeftButton, Qt::LeftButton);
  // Had the press started a selection, this distant release would have zoomed; the unchanged right
  // edge of 352 shows that it did not.
  SendMouse(wnd.get(), QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(wnd->GetZoomRegion().right, 352);

  // Moves stay inside the picture.
  EXPECT_TRUE(wnd->On_PartZoomRectMove(300, 0));
  EXPECT_EQ(wnd->GetZoomRegion().right, 652);
  // Another 52 would put the right edge at 704, the picture's own width, and that move is refused
  // as a whole.
  EXPECT_FALSE(wnd->On_PartZoomRectMove(52, 0));
  EXPECT_EQ(wnd->GetZoomRegion().right, 652);

  // A quarter turn swaps the zoom picture size.
  ASSERT_TRUE(wnd->SetRotateAngle(0));
  int info[6];
  wnd->GetPartZoomInfo(info);
  EXPECT_EQ(info[0], 704);
  EXPECT_EQ(info[1], 576);
  EXPECT_EQ(Calls("Vcx_SetRotateAngle").back(), "Vcx_SetRotateAngle(0,1,0)");

  ASSERT_TRUE(wnd->Stop());
  EXPECT_FALSE(wnd->IsPartZoom());
}

TEST_F(PlayWndTest, OverviewPanelHitRectangleAndDrag) {
  // The size is set before the window opens its file. With a 192 x 108 overview label, one panel
  // pixel then stands for ten picture pixels.
  S().picWidth = 1920;
  S().picHeight = 1080;
  // The overview of a 676 x 386 window is 196 x 112: a 192 x 108 label.
  auto wnd = Playing(676, 386);
  ASSERT_TRUE(wnd->SetPartZoom(true));
  // 479 x 269 around the centre, then moved to 960..1439 x 540..809.
  ASSERT_TRUE(wnd->ScalePartZoomRegion(true, 400.8f));
  ASSERT_TRUE(wnd->On_PartZoomRectMove(239, 134));
  const VCX_RECT r = wnd->GetZoomRegion();
  ASSERT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({960, 540, 1439, 809}));

  PartZoomWnd* panel = wnd->GetPartZoomWnd();
  ASSERT_NE(panel, nullptr);
  // Runs the layout now, so the child sizes can be read without waiting for the event loop.
  panel->layout()->activate();
  ASSERT_EQ(panel->size(), QSize(196, 112));
  EXPECT_EQ(panel->pos(), QPoint(676 - 196 - 3, 386 - 112 - 3));
  ASSERT_EQ(panel->GetDisplayWnd()->size(), QSize(192, 108));
  // QRect's right edge is inclusive: 193 in a width of 196 leaves two columns free, the same
  // margin as around the label.
  EXPECT_EQ(panel->GetResetButton()->geometry().right(), 196 - 3);
  EXPECT_EQ(panel->GetResetButton()->y(), 2);

  QSignalSpy moves(panel, &PartZoomWnd::Sig_PartZoomRectMove);
  // The region drawn on the panel spans 98 to 145 across and 56 to 82 down: a tenth of the picture
  // position plus the margin of 2. A press at 97 is one pixel outside, so the following move sends
  // nothing.
  SendMouse(panel, QEvent::MouseButtonPress, QPoint(97, 56), Qt::LeftButton, Qt::LeftButton);
  SendMouse(panel, QEvent::MouseMove, QPoint(107, 56), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(moves.count(), 0);
  SendMouse(panel, QEvent::MouseButtonRelease, QPoint(107, 56), Qt::LeftButton, Qt::NoButton);
  for (QPoint corner : {QPoint(98, 56), QPoint(145, 82)}) {
    SendMouse(panel, QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
    SendMouse(panel, QEvent::MouseMove, corner, Qt::NoButton, Qt::LeftButton);
    SendMouse(panel, QEvent::MouseButtonRelease, corner, Qt::LeftButton, Qt::NoButton);
  }
  EXPECT_EQ(moves.count(), 2);  // both edges are inside, each a move of 0
  for (int i = 0; i < moves.count(); ++i) EXPECT_EQ(moves.at(i).at(0).toInt(), 0);
  // One pixel past the far corner on both axes, so again no drag begins.
  SendMouse(panel, QEvent::MouseButtonPress, QPoint(146, 83), Qt::LeftButton, Qt::LeftButton);
  SendMouse(panel, QEvent::MouseMove, QPoint(150, 83), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(moves.count(), 2);
  SendMouse(panel, QEvent::MouseButtonRelease, QPoint(150, 83), Qt::LeftButton, Qt::NoButton);

  moves.clear();
  // Ten panel pixels to the right are a hundred picture pixels.
  wnd->On_PartZoomReset();
  ASSERT_TRUE(wnd->ScalePartZoomRegion(true, 400.8f));
  ASSERT_TRUE(wnd->On_PartZoomRectMove(239, 134));
  SendMouse(panel, QEvent::MouseButtonPress, QPoint(100, 56), Qt::LeftButton, Qt::LeftButton);
  SendMouse(panel, QEvent::MouseMove, QPoint(110, 56), Qt::NoButton, Qt::LeftButton);
  // Outside the panel nothing is sent and the last position stays.
  SendMouse(panel, QEvent::MouseMove, QPoint(300, 56), Qt::NoButton, Qt::LeftButton);
  // A right press never starts a drag, a right release still ends one.
  SendMouse(panel, QEvent::MouseButtonRelease, QPoint(110, 56), Qt::RightButton, Qt::LeftButton);
  SendMouse(panel, QEvent::MouseMove, QPoint(120, 56), Qt::NoButton, Qt::LeftButton);
  ASSERT_EQ(moves.count(), 1);
  EXPECT_EQ(moves.at(0).at(0).toInt(), 100);
  EXPECT_EQ(moves.at(0).at(1).toInt(), 0);
  // The panel's signal has moved the window's region too, from 960 by 100.
  EXPECT_EQ(wnd->GetZoomRegion().left, 1060);

  QSignalSpy resets(panel, &PartZoomWnd::Sig_PartZoomReset);
  panel->GetResetButton()->click();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(wnd->GetZoomRegion().right, 1920);
}

TEST_F(PlayWndTest, DrawCallbacksPaintTextAndRectangleOnTheSurface) {
  auto wnd = Playing(400, 300);
  wnd->ApplyImageScaleMode(0);
  ASSERT_TRUE(wnd->SetPartZoom(true));
  // The step puts a speed text on the picture, which the callback below has to paint.
  ASSERT_TRUE(wnd->Fast());
  wnd->GetPartZoomWnd()->hide();
  SendMouse(wnd.get(), QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
  // The drag is left unfinished on purpose, since the selection rectangle is drawn while the
  // button is held.
  SendMouse(wnd.get(), QEvent::MouseMove, QPoint(250, 200), Qt::NoButton, Qt::LeftButton);
  QImage pixels(401, 301, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(Qt::transparent);
  // The surface points at the image's own memory, so what the callback paints can be read from
  // pixels without a copy. The image must stay alive and unmoved during the call.
  GLZ_DRAW_SURFACE surface{pixels.bits(), pixels.width(), pixels.height(), static_cast<int32_t>(pixels.bytesPerLine())};
  S().draw[0](0, &surface, S().drawUser[0]);
  pixels.save((QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/playwnd_surface.png")));
  int yellow = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x)
      if (pixels.pixel(x, y) == qRgb(255, 255, 0)) ++yellow;
  // Only pure yellow is counted, and a low limit is used because the number of such pixels depends
  // on the font.
  EXPECT_GT(yellow, 20);
  // The drag runs from 100, 100 to 250, 200. These two points are the middle of its top and left
  // edges; the point at the centre must keep alpha 0, as just the outline is painted.
  EXPECT_EQ(pixels.pixel(175, 100), qRgb(255, 209, 0));
  EXPECT_EQ(pixels.pixel(100, 150), qRgb(255, 209, 0));
  EXPECT_EQ(qAlpha(pixels.pixel(175, 150)), 0);
  SendMouse(wnd.get(), QEvent::MouseButtonRelease, QPoint(250, 200), Qt::LeftButton, Qt::NoButton);
}
