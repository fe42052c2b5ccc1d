// The settings dialog: the record's defaults and its mapping in and out, the
// Restore buttons, Apply/OK/Cancel, and the hot-key page's duplicate rule
// driven by key presses.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "DialogTestSupport.h"
#include "hotkeyedit.h"
#include "playersetdlg.h"

using namespace dialogtest;

namespace {

class SetDlg : public CPlayerSetDlg {
 public:
  using CPlayerSetDlg::m_pBtnCapPic;
  using CPlayerSetDlg::m_pBtnCommonConfig;
  using CPlayerSetDlg::m_pBtnHotKeys;
  using CPlayerSetDlg::m_pBtnResetCapPic;
  using CPlayerSetDlg::m_pBtnResetCommon;
  using CPlayerSetDlg::m_pBtnResetHotKeys;
  using CPlayerSetDlg::m_pCapPicPage;
  using CPlayerSetDlg::m_pCheckAutoAddSimilarFiles;
  using CPlayerSetDlg::m_pCheckAutoShowGuide;
  using CPlayerSetDlg::m_pCheckExitSavePlaylistFiles;
  using CPlayerSetDlg::m_pCheckExitSavePlayProgress;
  using CPlayerSetDlg::m_pComboBoxConCapMode;
  using CPlayerSetDlg::m_pComboBoxSaveType;
  using CPlayerSetDlg::m_pCommonConfigPage;
  using CPlayerSetDlg::m_pEditSaveFolder;
  using CPlayerSetDlg::m_pHotKeyEdits;
  using CPlayerSetDlg::m_pHotKeyLabels;
  using CPlayerSetDlg::m_pHotKeysContainer;
  using CPlayerSetDlg::m_pHotKeysPage;
  using CPlayerSetDlg::m_pLabelConCapUnit;
  using CPlayerSetDlg::m_pRadioAlwaysTop;
  using CPlayerSetDlg::m_pRadioFrameLocate;
  using CPlayerSetDlg::m_pRadioNeverTop;
  using CPlayerSetDlg::m_pRadioPlayTop;
  using CPlayerSetDlg::m_pRadioTimeStampLocate;
  using CPlayerSetDlg::m_pSpinConCapGap;
  using CPlayerSetDlg::m_pSpinConCapMaxNum;
  CSkinButton* Ok() const { return m_pBtnDlgOK; }
  CSkinButton* Cancel() const { return m_pBtnDlgCancel; }
  CSkinButton* Apply() const { return m_pBtnDlgApply; }
};

void Open(SetDlg& dlg) {
  ASSERT_TRUE(dlg.Init());
  dlg.resize(CPlayerSetDlg::kWidth, CPlayerSetDlg::kHeight);
  dlg.show();
  QApplication::processEvents();
}

// What the main window reads after the signal.
PlayerSettingInfo Applied(SetDlg& dlg) {
  PlayerSettingInfo got;
  got.nTopMode = -99;
  bool seen = false;
  auto c = QObject::connect(&dlg, &CPlayerSetDlg::ApplyPlayerSetting, [&] {
    seen = dlg.GetPlayerSetting(&got);
    return true;
  });
  QTest::mouseClick(dlg.Apply(), Qt::LeftButton);
  QObject::disconnect(c);
  EXPECT_TRUE(seen);
  return got;
}

void Press(CHotKeyEdit* field, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QLineEdit* line = field->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  line->setFocus();
  QTest::keyPress(line, key, mods);
  QTest::keyRelease(line, key, mods);
}

}  // namespace

TEST(PlayerSettingInfo, ConstructorValuesAndDefaultKeys) {
  const PlayerSettingInfo s;
  EXPECT_EQ(s.nTopMode, 0);
  EXPECT_EQ(s.nPlayLocateMode, 1);
  EXPECT_FALSE(s.bExitKeepPlaylistFiles || s.bKeepPlayProgress || s.bAutoAddSimilarFileName ||
               s.bAutoShowGuide);
  EXPECT_EQ(s.strCapPicFolder, QStringLiteral("c:\\"));
  EXPECT_EQ(s.strCapPicFolder.size(), 3);
  EXPECT_EQ(s.nCapPicSaveType, 0);
  EXPECT_EQ(s.nConCapPicMode, 0);
  EXPECT_EQ(s.nConCapPicGap, 1);
  EXPECT_EQ(s.nMaxConCapPicNum, 100);
  const int decimal[HOTKEY_COUNT] = {67108943, 67108932, 67108949, 32,       67108947,
                                     16777236, 16777234, 83886100, 83886098, 67108946,
                                     16777235, 16777237, 67108939, 67108938, 16777274,
                                     67108934, 67108951, 67108931, 67108944};
  for (int i = 0; i < HOTKEY_COUNT; ++i) {
    EXPECT_EQ(s.nHotKeys[i], decimal[i]) << kHotKeySlotNames[i];
    for (int j = i + 1; j < HOTKEY_COUNT; ++j) EXPECT_NE(s.nHotKeys[i], s.nHotKeys[j]);
  }
  EXPECT_EQ(s.nHotKeys[HOTKEY_FAST], kHotKeyCtrl + Qt::Key_Right);
  EXPECT_STREQ(kHotKeySlotNames[HOTKEY_FISHEYEEXPANSION], "FisheyeExpansion");
}

TEST(PlayerSetDlg, OutOfRangeValuesMapAndComeBackThroughApply) {
  UseLanguage(2);
  struct Case {
    int top, locate, format, mode, gap, max;
    int wantTop, wantLocate, wantFormat, wantMode, wantGap, wantMax;
  };
  const Case cases[] = {
      {3, 2, 5, 7, 0, 0, 0, 0, 1, 1, 1, 1},
      {-1, 1, 0, 0, 250, 500, 0, 1, 0, 0, 100, 200},
      {1, 0, 1, 1, 55, 150, 1, 0, 1, 1, 55, 150},
      {2, 1, 0, 0, 100, 200, 2, 1, 0, 0, 100, 200},
  };
  SetDlg dlg;
  Open(dlg);
  for (const Case& c : cases) {
    PlayerSettingInfo in;
    in.nTopMode = c.top;
    in.nPlayLocateMode = c.locate;
    in.nCapPicSaveType = c.format;
    in.nConCapPicMode = c.mode;
    in.nConCapPicGap = c.gap;
    in.nMaxConCapPicNum = c.max;
    in.bAutoShowGuide = true;  // shown nowhere, kept as given
    in.bExitKeepPlaylistFiles = true;
    in.strCapPicFolder = QStringLiteral("/data/shots/");
    ASSERT_TRUE(dlg.SetPlayerSetting(&in));
    EXPECT_EQ(dlg.m_pRadioNeverTop->isChecked(), c.wantTop == 0) << c.top;
    EXPECT_EQ(dlg.m_pRadioFrameLocate->isChecked(), c.wantLocate == 1) << c.locate;
    EXPECT_EQ(dlg.m_pComboBoxSaveType->currentIndex(), c.wantFormat);
    const PlayerSettingInfo out = Applied(dlg);
    EXPECT_EQ(out.nTopMode, c.wantTop) << c.top;
    EXPECT_EQ(out.nPlayLocateMode, c.wantLocate) << c.locate;
    EXPECT_EQ(out.nCapPicSaveType, c.wantFormat) << c.format;
    EXPECT_EQ(out.nConCapPicMode, c.wantMode) << c.mode;
    EXPECT_EQ(out.nConCapPicGap, c.wantGap) << c.gap;
    EXPECT_EQ(out.nMaxConCapPicNum, c.wantMax) << c.max;
    EXPECT_TRUE(out.bAutoShowGuide);
    EXPECT_TRUE(out.bExitKeepPlaylistFiles);
    EXPECT_EQ(out.strCapPicFolder, QStringLiteral("/data/shots/"));
  }
  // The unit follows the mode; the interval range stays 1 to 100.
  dlg.m_pComboBoxConCapMode->setCurrentIndex(1);
  EXPECT_EQ(dlg.m_pLabelConCapUnit->text(), QStringLiteral("Frame"));
  dlg.m_pComboBoxConCapMode->setCurrentIndex(0);
  EXPECT_EQ(dlg.m_pLabelConCapUnit->text(), QStringLiteral("Second"));
  EXPECT_EQ(dlg.m_pSpinConCapGap->minimum(), 1);
  EXPECT_EQ(dlg.m_pSpinConCapGap->maximum(), 100);
  EXPECT_EQ(dlg.m_pSpinConCapMaxNum->maximum(), 200);

  // Null records change nothing.
  EXPECT_FALSE(dlg.SetPlayerSetting(nullptr));
  EXPECT_FALSE(dlg.GetPlayerSetting(nullptr));
  EXPECT_EQ(dlg.m_pSpinConCapMaxNum->value(), 200);
}

TEST(PlayerSetDlg, FirstShowingPagesAndVisibleCheckBox) {
  UseLanguage(2);
  SetDlg dlg;
  Open(dlg);
  EXPECT_EQ(TitleOf(&dlg), QStringLiteral("Player Settings"));
  EXPECT_TRUE(dlg.m_pCommonConfigPage->isVisible());
  EXPECT_FALSE(dlg.m_pCapPicPage->isVisible());
  EXPECT_FALSE(dlg.m_pHotKeysPage->isVisible());
  EXPECT_TRUE(dlg.m_pBtnCommonConfig->IsSelected());
  EXPECT_TRUE(dlg.m_pCheckExitSavePlaylistFiles->isVisible());
  EXPECT_FALSE(dlg.m_pCheckExitSavePlayProgress->isVisible());
  EXPECT_FALSE(dlg.m_pCheckAutoShowGuide->isVisible());
  EXPECT_FALSE(dlg.m_pCheckAutoAddSimilarFiles->isVisible());
  EXPECT_EQ(VisibleBottomButtons(&dlg).size(), 3u);
  // The title bar carries its own name here; only its close button shows.
  int titleButtons = 0;
  for (CSkinButton* b : dlg.findChildren<CSkinButton*>())
    if (b->parentWidget()->objectName() == QStringLiteral("m_pTitleBarContainer") &&
        b->isVisibleTo(&dlg))
      ++titleButtons;
  EXPECT_EQ(titleButtons, 1);
  EXPECT_EQ(dlg.m_pRadioPlayTop->text(), QStringLiteral("Stick on Top When Playing"));

  QTest::mouseClick(dlg.m_pBtnHotKeys, Qt::LeftButton);
  EXPECT_TRUE(dlg.m_pHotKeysPage->isVisible());
  EXPECT_FALSE(dlg.m_pCommonConfigPage->isVisible());
  EXPECT_TRUE(dlg.m_pBtnHotKeys->IsSelected());
  EXPECT_FALSE(dlg.m_pBtnCommonConfig->IsSelected());
  QTest::mouseClick(dlg.m_pBtnCapPic, Qt::LeftButton);
  EXPECT_TRUE(dlg.m_pCapPicPage->isVisible());
  dlg.ShowPage(7);
  EXPECT_TRUE(dlg.m_pCommonConfigPage->isVisible());
  EXPECT_FALSE(dlg.m_pCheckAutoShowGuide->isVisible());
}

TEST(PlayerSetDlg, RestoreButtonsAndOkCancel) {
  UseLanguage(2);
  SetDlg dlg;
  Open(dlg);
  PlayerSettingInfo in;
  in.nTopMode = 2;
  in.nPlayLocateMode = 0;
  in.bKeepPlayProgress = true;
  in.bAutoAddSimilarFileName = true;
  in.bAutoShowGuide = true;
  in.nConCapPicMode = 1;
  in.nConCapPicGap = 9;
  in.nMaxConCapPicNum = 9;
  in.strCapPicFolder = QStringLiteral("/elsewhere");
  for (int& k : in.nHotKeys) k = 0;
  ASSERT_TRUE(dlg.SetPlayerSetting(&in));

  int applied = 0;
  QObject::connect(&dlg, &CPlayerSetDlg::ApplyPlayerSetting, [&] {
    ++applied;
    return true;
  });
  // Capture page's Restore changes the controls only.
  dlg.ShowPage(2);
  QTest::mouseClick(dlg.m_pBtnResetCapPic, Qt::LeftButton);
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(dlg.m_pComboBoxSaveType->currentText(), QStringLiteral("JPEG"));
  const QString shots =
      QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/Screenshot/"));
  EXPECT_EQ(dlg.m_pEditSaveFolder->text(), shots);
  EXPECT_EQ(dlg.m_pComboBoxConCapMode->currentIndex(), 0);
  EXPECT_EQ(dlg.m_pSpinConCapGap->value(), 1);
  EXPECT_EQ(dlg.m_pSpinConCapMaxNum->value(), 100);

  dlg.ShowPage(3);
  QTest::mouseClick(dlg.m_pBtnResetHotKeys, Qt::LeftButton);
  dlg.ShowPage(1);
  QTest::mouseClick(dlg.m_pBtnResetCommon, Qt::LeftButton);
  EXPECT_EQ(applied, 0);

  PlayerSettingInfo out;
  QObject::connect(&dlg, &CPlayerSetDlg::ApplyPlayerSetting, [&] { return dlg.GetPlayerSetting(&out); });
  QTest::mouseClick(dlg.Ok(), Qt::LeftButton);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(dlg.result(), 1);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(out.nTopMode, 0);
  EXPECT_EQ(out.nPlayLocateMode, 1);
  EXPECT_TRUE(out.bExitKeepPlaylistFiles);
  EXPECT_FALSE(out.bKeepPlayProgress);
  EXPECT_FALSE(out.bAutoAddSimilarFileName);
  EXPECT_FALSE(out.bAutoShowGuide);
  EXPECT_EQ(out.nCapPicSaveType, 1);
  EXPECT_EQ(out.strCapPicFolder, shots);
  for (int i = 0; i < HOTKEY_COUNT; ++i) EXPECT_EQ(out.nHotKeys[i], kDefaultHotKeys[i]) << i;

  // Cancel applies nothing.
  dlg.show();
  ASSERT_TRUE(dlg.SetPlayerSetting(&in));
  QTest::mouseClick(dlg.Cancel(), Qt::LeftButton);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(dlg.result(), 0);
}

TEST(PlayerSetDlg, HotKeyPageGeometry) {
  UseLanguage(2);
  SetDlg dlg;
  Open(dlg);
  dlg.ShowPage(3);
  QApplication::processEvents();
  EXPECT_EQ(dlg.m_pHotKeysPage->height(), 320);
  EXPECT_EQ(dlg.m_pHotKeysContainer->size(), QSize(540, 350));
  EXPECT_EQ(dlg.m_pHotKeysPage->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(dlg.m_pHotKeysPage->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(dlg.m_pHotKeysPage->verticalScrollBar()->isVisible());
  EXPECT_GE(dlg.m_pHotKeysPage->verticalScrollBar()->maximum(), 25);
  struct Row {
    int slot;
    const char* label;
    QRect labelRect;
    const char* field;
    QPoint fieldAt;
    const char* english;
  };
  const Row rows[] = {
      {HOTKEY_OPENFILES, "m_pLabelOpenFiles", {10, 20, 110, 20}, "m_pHotKey_OpenFiles", {130, 20}, "Open File:"},
      {HOTKEY_OPENFOLDER, "m_pLabelOpenFolder", {10, 50, 110, 20}, "m_pHotKey_OpenFolder", {130, 50}, "Open Directory:"},
      {HOTKEY_OPENURL, "m_pLabelOpenURL", {10, 80, 110, 20}, "m_pHotKey_OpenURL", {130, 80}, "Open URL:"},
      {HOTKEY_PLAYORPAUSE, "m_pLabelPlayOrPause", {10, 110, 110, 20}, "m_pHotKey_PlayOrPause", {130, 110}, "Play/Pause:"},
      {HOTKEY_STOP, "m_pLabelStop", {10, 140, 110, 20}, "m_pHotKey_Stop", {130, 140}, "Stop:"},
      {HOTKEY_FRAMEFORWARD, "m_pLabelNextFrame", {10, 170, 110, 20}, "m_pHotKey_FrameForward", {130, 170}, "Frame Forward:"},
      {HOTKEY_FRAMEBACKWARD, "m_pLabelLastFrame", {10, 200, 110, 20}, "m_pHotKey_FrameBackward", {130, 200}, "Frame Backward:"},
      {HOTKEY_VOLUMEUP, "m_pLabelSoundUp", {10, 230, 110, 20}, "m_pHotKey_VolumeUp", {130, 230}, "Volume +:"},
      {HOTKEY_VOLUMEDOWN, "m_pLabelSoundDown", {10, 260, 110, 20}, "m_pHotKey_VolumeDown", {130, 260}, "Volume -:"},
      {HOTKEY_FISHEYEEXPANSION, "m_pLabelFEC", {10, 290, 110, 20}, "m_pHotKey_FisheyeExpansion", {130, 290}, "Fisheye Expansion:"},
      {HOTKEY_FAST, "m_pLabelFast", {280, 20, 120, 20}, "m_pHotKey_Fast", {410, 20}, "Fast Forward:"},
      {HOTKEY_SLOW, "m_pLabelSlow", {280, 50, 120, 20}, "m_pHotKey_Slow", {410, 50}, "Slow Forward:"},
      {HOTKEY_RESTORESPEED, "m_pLabelRestoreSpeed", {260, 80, 140, 20}, "m_pHotKey_RestoreSpeed", {410, 80}, "Restore Normal Speed:"},
      {HOTKEY_GOTOEND, "m_pLabelGoToEnd", {280, 110, 120, 20}, "m_pHotKey_GoToEnd", {410, 110}, "Last Frame:"},
      {HOTKEY_GOTOBEGIN, "m_pLabelGoToStart", {280, 140, 120, 20}, "m_pHotKey_GoToBegin", {410, 140}, "First Frame:"},
      {HOTKEY_CAPPIC, "m_pLabelCapPic", {280, 170, 120, 20}, "m_pHotKey_CapPic", {410, 170}, "Capture:"},
      {HOTKEY_FULLSCREEN, "m_pLabelFullScreen", {280, 200, 120, 20}, "m_pHotKey_FullScreen", {410, 200}, "Nomal/Full Screen:"},
      {HOTKEY_REPEATAB, "m_pLabelRepeatAB", {280, 230, 120, 20}, "m_pHotKey_RepeatAB", {410, 230}, "Repeat A-B Segment:"},
      {HOTKEY_EXIT, "m_pLabelExit", {280, 260, 120, 20}, "m_pHotKey_Exit", {410, 260}, "Exit:"},
  };
  for (const Row& r : rows) {
    TextLabel* label = dlg.m_pHotKeyLabels[r.slot];
    CHotKeyEdit* field = dlg.m_pHotKeyEdits[r.slot];
    // The label's own style sheet addresses it by the library's name.
    EXPECT_EQ(label->objectName(), QStringLiteral("TextLabel")) << r.label;
    EXPECT_EQ(label->geometry(), r.labelRect) << r.label;
    EXPECT_EQ(label->text(), QString::fromUtf8(r.english));
    EXPECT_EQ(field->objectName(), QLatin1String(r.field));
    EXPECT_EQ(field->geometry(), QRect(r.fieldAt, QSize(131, 21))) << r.field;
    EXPECT_LE(field->geometry().bottom(), 320);
    EXPECT_EQ(field->parentWidget(), dlg.m_pHotKeysContainer);
  }
  EXPECT_LE(dlg.m_pBtnResetHotKeys->geometry().top() + 23, 320);
  PlayerSettingInfo defaults;
  ASSERT_TRUE(dlg.SetPlayerSetting(&defaults));
  const QString dir = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/lumavist_dialog_screenshots"));
  ASSERT_TRUE(QDir().mkpath(dir));
  EXPECT_TRUE(dlg.grab().save(dir + QStringLiteral("/playersetdlg_hotkeys_en.png")));
  dlg.ShowPage(2);
  EXPECT_TRUE(dlg.grab().save(dir + QStringLiteral("/playersetdlg_capture_en.png")));
  dlg.ShowPage(1);
  EXPECT_TRUE(dlg.grab().save(dir + QStringLiteral("/playersetdlg_general_en.png")));
}

TEST(PlayerSetDlg, DuplicateHotKeysAreRefusedByWholeCode) {
  UseLanguage(2);
  SetDlg dlg;
  Open(dlg);
  dlg.ShowPage(3);
  PlayerSettingInfo in;
  ASSERT_TRUE(dlg.SetPlayerSetting(&in));
  CHotKeyEdit** f = dlg.m_pHotKeyEdits;
  PlayerSettingInfo out;

  std::vector<Shown> boxes = BoxesDuring([&] {
    // Ctrl+O in Stop: refused, both keep theirs.
    Press(f[HOTKEY_STOP], Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(f[HOTKEY_STOP]->GetKey(), kDefaultHotKeys[HOTKEY_STOP]);
    EXPECT_EQ(f[HOTKEY_STOP]->GetCurKey(), kDefaultHotKeys[HOTKEY_STOP]);
    EXPECT_EQ(f[HOTKEY_OPENFILES]->GetKey(), kDefaultHotKeys[HOTKEY_OPENFILES]);

    // Right in Fast: Frame Forward holds it. Ctrl+Shift+Right is free.
    Press(f[HOTKEY_FAST], Qt::Key_Right);
    EXPECT_EQ(f[HOTKEY_FAST]->GetKey(), kDefaultHotKeys[HOTKEY_FAST]);
    Press(f[HOTKEY_FAST], Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f[HOTKEY_FAST]->GetKey(), kHotKeyCtrl + kHotKeyShift + Qt::Key_Right);

    // A field's own key again is no conflict.
    Press(f[HOTKEY_STOP], Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(f[HOTKEY_STOP]->GetKey(), kDefaultHotKeys[HOTKEY_STOP]);

    // Moving a binding: free Ctrl+O first, then Stop may take it.
    Press(f[HOTKEY_OPENFILES], Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(f[HOTKEY_OPENFILES]->GetKey(), kHotKeyCtrl + kHotKeyAlt + Qt::Key_G);
    Press(f[HOTKEY_STOP], Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(f[HOTKEY_STOP]->GetKey(), kHotKeyCtrl + Qt::Key_O);
  });
  EXPECT_TRUE(boxes.empty());

  ASSERT_TRUE(dlg.GetPlayerSetting(&out));
  EXPECT_EQ(out.nHotKeys[HOTKEY_STOP], kHotKeyCtrl + Qt::Key_O);
  EXPECT_EQ(out.nHotKeys[HOTKEY_OPENFILES], kHotKeyCtrl + kHotKeyAlt + Qt::Key_G);
  EXPECT_EQ(out.nHotKeys[HOTKEY_FAST], kHotKeyCtrl + kHotKeyShift + Qt::Key_Right);

  // Restore brings all 19 back, moved defaults included.
  QTest::mouseClick(dlg.m_pBtnResetHotKeys, Qt::LeftButton);
  ASSERT_TRUE(dlg.GetPlayerSetting(&out));
  for (int i = 0; i < HOTKEY_COUNT; ++i) EXPECT_EQ(out.nHotKeys[i], kDefaultHotKeys[i]) << i;

  // Two equal codes from a record both show; a new entry meets either.
  PlayerSettingInfo twins;
  twins.nHotKeys[HOTKEY_SLOW] = twins.nHotKeys[HOTKEY_EXIT] = kHotKeyCtrl + Qt::Key_Q;
  ASSERT_TRUE(dlg.SetPlayerSetting(&twins));
  EXPECT_EQ(f[HOTKEY_SLOW]->GetKey(), f[HOTKEY_EXIT]->GetKey());
  Press(f[HOTKEY_STOP], Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(f[HOTKEY_STOP]->GetKey(), kDefaultHotKeys[HOTKEY_STOP]);
}
