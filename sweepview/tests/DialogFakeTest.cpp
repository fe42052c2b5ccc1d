// The panorama dialog's slot tables over the recording fake of the port
// functions, driven through QTest.
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>

#include "DialogFixture.h"
#include "FakeVcx.h"

namespace {

// Drives the dialog's buttons, keys and slots and checks which port calls they make, with which
// arguments and in which order. The fake's call record is shared by the whole program: SetUp
// clears it before Start, so the calls made by StartPlay are already in it when a test begins.
// Tests therefore compare with an earlier count, clear the record, or remember its length as a
// mark and read on from there with Since. The calibration dialog is modal, so its steps are queued
// with WhenCalibrationShows before the click that opens it.
class DialogFake : public DialogFixture {
 protected:
  void SetUp() override {
    fakevcx::Reset();
    Start("/rec/fisheye.ts", dir.path(), 1);
  }
  void TearDown() override {
    // The dialog goes first, so that calls made while it is destroyed are cleared too and do not
    // reach the next test.
    DialogFixture::TearDown();
    fakevcx::Reset();
  }
  QTemporaryDir dir;
};

TEST_F(DialogFake, PlayStateTableAndSpeedUndoAtResume) {
  // Playing: fast five times reaches level 4 and tells the engine five times.
  for (int i = 0; i < 5; ++i) QTest::mouseClick(B("m_btnPlayFast"), Qt::LeftButton);
  // The level stops at 4, yet the fifth click still calls the engine, so the number of calls can
  // exceed the level.
  EXPECT_EQ(fakevcx::Count("Vcx_Fast"), 5u);
  EXPECT_EQ(W<QLabel>("m_labelHints")->text(), "Speed Up");
  // Back to level 2 while playing, pause, one slower (level 1), resume.
  QTest::mouseClick(B("m_btnPlaySlow"), Qt::LeftButton);
  QTest::mouseClick(B("m_btnPlaySlow"), Qt::LeftButton);
  EXPECT_EQ(fakevcx::Count("Vcx_Slow"), 2u);
  // From here the record holds only what pausing, the paused click and resuming send.
  fakevcx::Reset();
  QTest::mouseClick(B("m_btnPlayPlayPause"), Qt::LeftButton);
  // args[1] is the pause flag: 1 pauses, 0 resumes.
  EXPECT_EQ(fakevcx::CallsOf("Vcx_Pause").back().args[1], 1);
  QTest::mouseClick(B("m_btnPlaySlow"), Qt::LeftButton);
  EXPECT_EQ(fakevcx::Count("Vcx_Slow"), 0u);  // paused: the level only
  QTest::mouseClick(B("m_btnPlayPlayPause"), Qt::LeftButton);
  EXPECT_EQ(fakevcx::CallsOf("Vcx_Pause").back().args[1], 0);
  std::vector<std::string> speed;
  for (const std::string& n : fakevcx::Names())
    if (n == "Vcx_Fast" || n == "Vcx_Slow") speed.push_back(n);
  // The engine still ran at level 2 while the dialog's level fell to 1. Resuming takes back the
  // two old steps with two slower calls, then goes up once to level 1.
  EXPECT_EQ(speed, (std::vector<std::string>{"Vcx_Slow", "Vcx_Slow", "Vcx_Fast"}));

  // Stop, then play/pause plays again on the plain fisheye window.
  QTest::mouseClick(B("m_btnPlayStop"), Qt::LeftButton);
  EXPECT_EQ(fakevcx::Count("Vcx_Stop"), 1u);
  EXPECT_FALSE(B("m_btnPlayFast")->isEnabled());
  EXPECT_FALSE(W("m_widgetPlayDlg")->isEnabled());
  QTest::mouseClick(B("m_btnPlayPlayPause"), Qt::LeftButton);
  // Counted since the Reset above, so the earlier resume went through Vcx_Pause alone and made no
  // Vcx_Play.
  EXPECT_EQ(fakevcx::Count("Vcx_Play"), 1u);
  EXPECT_TRUE(B("m_btnPlayFast")->isEnabled());
  // A step, then play/pause plays again.
  QTest::mouseClick(B("m_btnPlayStep"), Qt::LeftButton);
  EXPECT_EQ(fakevcx::Count("Vcx_OneByOne"), 1u);
  QTest::mouseClick(B("m_btnPlayPlayPause"), Qt::LeftButton);
  // After a step the same button starts playback with Vcx_Play and does not lift a pause.
  EXPECT_EQ(fakevcx::Count("Vcx_Play"), 2u);
}

TEST_F(DialogFake, ProgressAndVolume) {
  // The file time is in seconds and the played time in milliseconds: 3 hours and 2 hours.
  fakevcx::SetValue("Vcx_GetFileTime", 3 * 3600);
  fakevcx::SetValue("Vcx_GetPlayedTimeEx", 2 * 3600 * 1000);
  ASSERT_TRUE(Invoke("SlotGetScheduleTimer"));
  // The bar runs in thousandths of the file: 2 / 3 x 1000 = 666.67, cut to 666.
  EXPECT_EQ(W<QSlider>("m_sliderProgressBar")->value(), 666);
  EXPECT_EQ(W<QLabel>("m_labCurrTime")->text(), "02:00:00");
  EXPECT_EQ(W<QLabel>("m_labFileTime")->text(), "03:00:00");
  ASSERT_TRUE(Invoke("SlotOnProgBarPressed", 500));
  // Position 500 is half of 10800 seconds, which is 5400 seconds or 5400000 ms.
  EXPECT_EQ(fakevcx::CallsOf("Vcx_SetPlayedTimeEx").back().args[1], 5400000);
  ASSERT_TRUE(Invoke("SlotOnProgBarRelease"));

  ASSERT_TRUE(Invoke("SlotOnVoiceBarMove", 50));
  // Percent maps onto 0 to 65535 and is cut, not rounded: 50 x 65535 / 100 = 32767.5 gives 32767.
  EXPECT_EQ(fakevcx::CallsOf("Vcx_SetVolume").back().args[1], 32767);
  ASSERT_TRUE(Invoke("SlotOnVoiceBarMove", 100));
  EXPECT_EQ(fakevcx::CallsOf("Vcx_SetVolume").back().args[1], 65535);
  EXPECT_EQ(W<QSlider>("m_sliderVoice")->toolTip(), "Volume: 100%");
  // One step up from 95 lands on 100 and one step down from 5 lands on 0, the two ends of the
  // range.
  ASSERT_TRUE(Invoke("SlotOnVoiceBarMove", 95));
  ASSERT_TRUE(Invoke("SlotVoiceUp"));
  EXPECT_EQ(W<QSlider>("m_sliderVoice")->value(), 100);
  ASSERT_TRUE(Invoke("SlotOnVoiceBarMove", 5));
  ASSERT_TRUE(Invoke("SlotVoiceDown"));
  EXPECT_EQ(fakevcx::CallsOf("Vcx_SetVolume").back().args[1], 0);
}

TEST_F(DialogFake, HotKeysCtrlSStopsAndEscapeIsIgnored) {
  // Escape rejects a QDialog by default, so the dialog has to take the key itself to stay open.
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  EXPECT_TRUE(dlg->isVisible());
  // Relies on the key table in Start, which binds Ctrl+S, Space and Ctrl+W.
  QTest::keyClick(dlg.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(fakevcx::Count("Vcx_Stop"), 1u);
  QTest::keyClick(dlg.get(), Qt::Key_Space);
  EXPECT_EQ(fakevcx::Count("Vcx_Play"), 2u);  // StartPlay's, then play again
  QTest::keyClick(dlg.get(), Qt::Key_W, Qt::ControlModifier);
  // Closing must only hide the dialog: the fixture's unique_ptr still owns it and deletes it in
  // TearDown.
  EXPECT_FALSE(dlg->isVisible());
}

TEST_F(DialogFake, OneClickOnADirectionButtonIsOneStep) {
  QTest::mouseClick(B("m_btnCeilingView_1O_8PTZ"), Qt::LeftButton);  // mode 10
  QTest::mouseClick(View(2), Qt::LeftButton, {}, QPoint(5, 5));       // select PTZ window 2
  // The direction buttons need a selected PTZ window, which the click on view 2 provides.
  ASSERT_TRUE(B("m_btnUp")->isEnabled());
  // Changing the mode and selecting a window may send parameters too, so only the growth from here
  // counts.
  const size_t before = fakevcx::Count("Vcx_FEC_SetParam");
  QTest::mouseClick(B("m_btnUp"), Qt::LeftButton);
  const auto sets = fakevcx::CallsOf("Vcx_FEC_SetParam");
  // A press with its release right after it must send one step, with none added by repeating while
  // held.
  ASSERT_EQ(sets.size(), before + 1);
  EXPECT_EQ(sets.back().param.nUpDateType, 8u);
  // Update type 8 carries both values at once. Up lowers fValue2 by one step of 0.001, and fValue1
  // is sent again unchanged.
  EXPECT_FLOAT_EQ(sets.back().param.stPTZParam.fValue2, 0.30f - 0.001f);
  EXPECT_FLOAT_EQ(sets.back().param.stPTZParam.fValue1, 0.72f);
}

TEST_F(DialogFake, WheelStepsAccumulateAndGoTheWayTurned) {
  QTest::mouseClick(B("m_btnCeilingView_1O_8PTZ"), Qt::LeftButton);
  QTest::mouseClick(View(4), Qt::LeftButton, {}, QPoint(5, 5));
  // Collects the zoom value of each update of type 2, in call order, leaving out the other
  // parameter updates.
  auto zooms = [] {
    std::vector<float> z;
    for (const FakeCall& c : fakevcx::CallsOf("Vcx_FEC_SetParam"))
      if (c.param.nUpDateType == 2) z.push_back(c.param.fZoom);
    return z;
  };
  // Fine turns forward: nothing until a notch has come, then one step in.
  ASSERT_TRUE(Invoke("SlotSetPTZZoom", 4, 40));
  ASSERT_TRUE(Invoke("SlotSetPTZZoom", 4, 40));
  EXPECT_TRUE(zooms().empty());
  // 40 + 40 = 80 stayed below a notch of 120; this third turn completes it and sends one step.
  ASSERT_TRUE(Invoke("SlotSetPTZZoom", 4, 40));
  auto z = zooms();
  ASSERT_EQ(z.size(), 1u);
  // -240: direction +2, one step out.
  ASSERT_TRUE(Invoke("SlotSetPTZZoom", 4, -240));
  z = zooms();
  ASSERT_EQ(z.size(), 2u);
  // Two notches in one event still make a single step of 0.01, so the size of a turn beyond a
  // notch does not speed up the zoom.
  EXPECT_FLOAT_EQ(z[1], z[0] - 0.01f);
  // The false comes from the slot itself; Invoke checks separately that the slot was found and
  // called.
  EXPECT_FALSE(Invoke("SlotSetPTZZoom", 5, 120));  // not the selected window
}

TEST_F(DialogFake, ADragAcrossThePanoramaTurnsIt) {
  QTest::mouseClick(B("m_btnCeilingView_2P180"), Qt::LeftButton);  // mode 1, window 10
  QWidget* v = View(10);
  QTest::mousePress(v, Qt::LeftButton, {}, QPoint(100, 100));
  // Built by hand so that the move carries the held left button, which marks it as a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(130, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(v, &move);
  QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(130, 100));
  const auto sets = fakevcx::CallsOf("Vcx_FEC_SetParam");
  ASSERT_FALSE(sets.empty());
  // Code 2 (a drag to the right) adds the angle 30 / 640 x 4 pi to the start offset 0.
  EXPECT_EQ(sets.back().param.nUpDateType, 4u);
  // Uses the view's real width, so the check holds if the layout gives it another one; the next
  // line works the sum out for 640.
  EXPECT_NEAR(sets.back().param.fWideScanOffset, 30.0 / v->width() * 4 * M_PI, 1e-4);
  EXPECT_NEAR(30.0 / 640 * 4 * M_PI, 0.589, 1e-3);
}

TEST_F(DialogFake, SnapshotNamesNeverRepeat) {
  fakevcx::SetPictureBytes("BM-one");
  // Three clicks in a row usually fall within one second, where the time stamp alone would repeat.
  // The optional number after it keeps the names apart.
  QTest::mouseClick(B("m_btnCapture"), Qt::LeftButton);
  QTest::mouseClick(B("m_btnCapture"), Qt::LeftButton);
  QTest::mouseClick(B("m_btnCapture"), Qt::LeftButton);
  const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
  // A reused name would overwrite the earlier picture and leave fewer than three files.
  ASSERT_EQ(files.size(), 3) << files.join(",").toStdString();
  const QRegularExpression name("^picture\\d{8}_\\d{6}(_\\d+)?\\.jpg$");
  for (const QString& f : files) EXPECT_TRUE(name.match(f).hasMatch()) << f.toStdString();
  EXPECT_TRUE(W<QLabel>("m_labelHints")->text().startsWith("Capture Success:"));
  // A refused picture is a failure hint.
  fakevcx::Fail("Vcx_GetJPEG");
  QTest::mouseClick(B("m_btnCapture"), Qt::LeftButton);
  EXPECT_EQ(W<QLabel>("m_labelHints")->text(), "Capture Fail");
}

TEST_F(DialogFake, MountingAndModeButtonsCarryTheirIds) {
  // Ids are unique only within their button group: 2, 4 and 7 each occur twice here, for buttons
  // that do different things.
  struct Id {
    const char* button;
    int id;
  };
  const Id ids[] = {{"m_btnCeiling", 3},         {"m_btnWall", 1},        {"m_btnFloor", 2},
                    {"m_btnWallView_1P_3PTZ", 4}, {"m_btnWallView_1P", 2}, {"m_btnFloorView_4PTZ", 8},
                    {"m_btnCeilingView_2PTZ", 7}, {"m_btnUp", 0},          {"m_btnRightDown", 7},
                    {"m_btnLeftUp", 4}};
  for (const Id& i : ids) {
    QPushButton* b = B(i.button);
    ASSERT_NE(b->group(), nullptr) << i.button;
    EXPECT_EQ(b->group()->id(b), i.id) << i.button;
  }
  // Auto cruise belongs to no group, so a handler working with group ids does not see it.
  EXPECT_EQ(B("m_btnAutoCruise")->group(), nullptr);
  // Wall: page 1, mode 0; the clicked wall mode button sends mode 4.
  QTest::mouseClick(B("m_btnWall"), Qt::LeftButton);
  EXPECT_EQ(W<QWidget>("m_widgetDisplay")->findChild<QWidget*>("page_3")->isVisible(), true);
  const size_t before = fakevcx::Count("Vcx_FEC_GetPort");
  QTest::mouseClick(B("m_btnWallView_1P_3PTZ"), Qt::LeftButton);
  const auto made = fakevcx::CallsOf("Vcx_FEC_GetPort");
  ASSERT_EQ(made.size(), before + 4);  // PTZ 5, 6, 7 and the panorama
  // The panorama's port is made last, after those of the PTZ views. Its args[1] equals the wall
  // button's id in the table above.
  EXPECT_EQ(made.back().args[1], 1);
  EXPECT_EQ(made.back().args[2], 0x300);
}

}  // namespace

namespace {

// Runs `steps` once the calibration dialog shows, from inside its modal loop.
void WhenCalibrationShows(Sweepview* owner, std::function<void(QDialog*)> steps) {
  // The owner is the timer's context, so the steps are dropped if the dialog is destroyed first.
  // Both values are captured by copy because this function returns before the timer fires.
  QTimer::singleShot(0, owner, [owner, steps] {
    QDialog* adjust = owner->findChild<QDialog*>("AdjustDlg");
    for (int i = 0; i < 500 && !(adjust && adjust->isVisible()); ++i) QTest::qWait(20);
    ASSERT_TRUE(adjust && adjust->isVisible());
    steps(adjust);
    // Steps that leave the dialog open would keep the modal loop running, and the click that
    // opened it would never return.
    if (adjust->isVisible()) adjust->close();
  });
}

// Sends a mouse event straight to w, with the position in w's coordinates. A move names no button
// as its cause; the held ones go in separately.
void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The calls of fn from the n-th call on (the sub-ports must survive, so the
// fake is not reset between steps).
std::vector<FakeCall> Since(size_t n, const std::string& fn = {}) {
  // Works on a copy of the record and keeps call order. An empty fn takes every call, and an n at
  // or past the end gives an empty result.
  std::vector<FakeCall> all = fakevcx::Calls(), out;
  for (size_t i = n; i < all.size(); ++i)
    if (fn.empty() || all[i].fn == fn) out.push_back(all[i]);
  return out;
}

// Index of the first call of fn, or the list's size when there is none. A missing call thus counts
// as later than all others.
size_t At(const std::vector<FakeCall>& calls, const char* fn) {
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].fn == fn) return i;
  return calls.size();
}

TEST_F(DialogFake, CalibrationFromItsButtonWritesTheCircleOfTheShownView) {
  QTest::mouseClick(B("m_btnCeilingView_1O_8PTZ"), Qt::LeftButton);  // mode 10
  // Taken after the mode change, so that its own parameter calls are not mistaken for the
  // calibration's.
  size_t mark = fakevcx::Calls().size();
  WhenCalibrationShows(dlg.get(), [mark](QDialog* adjust) {
    // The preview plays the dialog's file on a port of its own, uncorrected.
    EXPECT_EQ(Since(mark, "Vcx_OpenFile").at(0).bytes, "/rec/fisheye.ts");
    EXPECT_EQ(Since(mark, "Vcx_FEC_Enable").size(), 0u);
    // Left handle to x 38 of the 380-pixel preview, then calibrate.
    Send(adjust, QEvent::MouseButtonPress, {0, 35 + 140}, Qt::LeftButton);
    Send(adjust, QEvent::MouseMove, {38, 35 + 140}, Qt::LeftButton);
    Send(adjust, QEvent::MouseButtonRelease, {38, 35 + 140}, Qt::NoButton);
    QTest::mouseClick(adjust->findChild<QPushButton*>("m_btnAdjust"), Qt::LeftButton);
  });
  QTest::mouseClick(B("m_btnAdjustDlgOpen"), Qt::LeftButton);  // returns when the dialog closes
  const std::vector<FakeCall> set = Since(mark, "Vcx_FEC_SetParam");
  // One call writes the circle, although this mode shows several views.
  ASSERT_EQ(set.size(), 1u);
  const tagCycleParam c = set[0].param.stCycleParam;
  EXPECT_EQ(set[0].param.nUpDateType, 1u);
  // 38 / 380 = 0.1. The three handles that were not dragged keep the ends of the range, 0 and 1.
  EXPECT_FLOAT_EQ(c.fLeft, 0.1f);
  EXPECT_FLOAT_EQ(c.fRight, 1.0f);
  EXPECT_FLOAT_EQ(c.fTop, 0.0f);
  EXPECT_FLOAT_EQ(c.fBottom, 1.0f);
  // The circle is written, then the preview goes: stopped, closed, freed.
  const std::vector<FakeCall> calls = Since(mark);
  EXPECT_LT(At(calls, "Vcx_FEC_SetParam"), At(calls, "Vcx_Stop"));
  EXPECT_LT(At(calls, "Vcx_Stop"), At(calls, "Vcx_CloseFile"));
  EXPECT_LT(At(calls, "Vcx_CloseFile"), At(calls, "Vcx_FreePort"));
  // Needed to close the chain: without a Vcx_FreePort call, At returns the size and the comparison
  // above would still hold.
  EXPECT_LT(At(calls, "Vcx_FreePort"), calls.size());

  // Another display mode gets the same circle.
  mark = fakevcx::Calls().size();
  QTest::mouseClick(B("m_btnCeilingView_2P180"), Qt::LeftButton);
  ASSERT_FALSE(Since(mark, "Vcx_FEC_SetParam").empty());
  // The new mode makes its own ports, so the dialog must keep the circle and send it again.
  EXPECT_FLOAT_EQ(Since(mark, "Vcx_FEC_SetParam").back().param.stCycleParam.fLeft, 0.1f);

  // Cancel sends nothing; a second opening takes a port only after the first
  // was freed.
  mark = fakevcx::Calls().size();
  WhenCalibrationShows(dlg.get(), [mark](QDialog* adjust) {
    EXPECT_EQ(Since(mark, "Vcx_GetPort").size(), 1u);
    EXPECT_EQ(Since(mark, "Vcx_FreePort").size(), 0u);
    QTest::mouseClick(adjust->findChild<QPushButton*>("m_btnCancel"), Qt::LeftButton);
  });
  QTest::mouseClick(B("m_btnAdjustDlgOpen"), Qt::LeftButton);
  EXPECT_EQ(Since(mark, "Vcx_FEC_SetParam").size(), 0u);
  EXPECT_EQ(Since(mark, "Vcx_FreePort").size(), 1u);

  // A change of mounting makes the ellipse whole again.
  QTest::mouseClick(B("m_btnFloor"), Qt::LeftButton);
  // Taken after the mounting click, so only the calibration's calls are looked at.
  mark = fakevcx::Calls().size();
  WhenCalibrationShows(dlg.get(), [](QDialog* adjust) {
    // Calibrating without a drag writes the handles where they start, which shows the stored
    // circle.
    QTest::mouseClick(adjust->findChild<QPushButton*>("m_btnAdjust"), Qt::LeftButton);
  });
  QTest::mouseClick(B("m_btnAdjustDlgOpen"), Qt::LeftButton);
  ASSERT_FALSE(Since(mark, "Vcx_FEC_SetParam").empty());
  EXPECT_FLOAT_EQ(Since(mark, "Vcx_FEC_SetParam").back().param.stCycleParam.fLeft, 0.0f);
  EXPECT_FLOAT_EQ(Since(mark, "Vcx_FEC_SetParam").back().param.stCycleParam.fRight, 1.0f);
}

TEST_F(DialogFake, EncryptedCalibrationPreviewGetsTheKeyBeforePlay) {
  // Start passes no encryption, so the fixture's dialog is replaced by one started here with a
  // key. The old one goes before the Reset so that its last calls are cleared.
  dlg.reset();
  fakevcx::Reset();
  dlg.reset(new Sweepview(nullptr));
  ASSERT_TRUE(dlg->InitSweepview());
  int keys[19] = {};
  ASSERT_TRUE(dlg->StartPlay("/rec/secret.ts", dir.path(), 1, keys, 19, true, "k3y", 0));
  dlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  // Drops the main playback's open, key and play calls; the names read below are then the
  // preview's own.
  fakevcx::Reset();
  WhenCalibrationShows(dlg.get(), [](QDialog* adjust) {
    const std::vector<std::string> names = fakevcx::Names();
    auto at = [&](const char* fn) { return std::find(names.begin(), names.end(), fn) - names.begin(); };
    EXPECT_LT(at("Vcx_OpenFile"), at("Vcx_SetSecretKey"));
    EXPECT_LT(at("Vcx_SetSecretKey"), at("Vcx_Play"));
    // A name not found gets the list's size as its index. This last check therefore proves,
    // through the two before it, that all three calls were made.
    EXPECT_LT(at("Vcx_Play"), static_cast<long>(names.size()));
    // The key arrives filled up with zero bytes to 16: 3 characters and 13 zeros.
    EXPECT_EQ(fakevcx::CallsOf("Vcx_SetSecretKey").at(0).bytes, std::string("k3y") + std::string(13, '\0'));
    adjust->close();
  });
  QTest::mouseClick(B("m_btnAdjustDlgOpen"), Qt::LeftButton);
}

}  // namespace
