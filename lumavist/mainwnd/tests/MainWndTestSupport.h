// What the main window's tests reach inside CLumavistDlg, and small helpers.
#pragma once
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "languageparser.h"
#include "lumavistdlg.h"

class LumavistDlgTestAccess {
 public:
  static PlayerConfigInfo& Config(CLumavistDlg* d) { return d->m_stConfig; }
  static int& PlayMode(CLumavistDlg* d) { return d->m_nPlayMode; }
  static CDlgShow* Show(CLumavistDlg* d) { return d->m_pDlgShow; }
  static QAction* IvsAction(CLumavistDlg* d, int i) { return d->m_pActIVS[i]; }
  static CPlaylist* List(CLumavistDlg* d) { return d->m_pPlaylist; }
  static CustomPlayerSlider* Slider(CLumavistDlg* d) { return d->m_pProgressSlider; }
  static TextLabel* CurTime(CLumavistDlg* d) { return d->m_pLabelCurTime; }
  static TextLabel* TotalTime(CLumavistDlg* d) { return d->m_pLabelTotalTime; }
  static TextLabel* FrameNum(CLumavistDlg* d) { return d->m_pLabelFrameNum; }
  static TextLabel* PlayState(CLumavistDlg* d) { return d->m_pLabelPlayState; }
  static TextLabel* FileName(CLumavistDlg* d) { return d->m_pLabelFileName; }
  static CSkinButton* StopButton(CLumavistDlg* d) { return d->m_pBtnStop; }
  static CSkinButton* CapPicButton(CLumavistDlg* d) { return d->m_pBtnCapPic; }
  static CSkinButton* PartZoomButton(CLumavistDlg* d) { return d->m_pBtnPartZoom; }
  static CSkinButton* LanguageButton(CLumavistDlg* d) { return d->m_pBtnLanguage; }
  static QList<QMenu*> Menus(CLumavistDlg* d) { return d->m_listMenus; }
  static QAction* LanguageAction(CLumavistDlg* d, int lang) {
    return lang == 1 ? d->m_pActLangChinese : d->m_pActLangEnglish;
  }
  static int ProgressOf(qint64 played, qint64 total, qint64 frame, qint64 frames) {
    return CLumavistDlg::ProgressOf(played, total, frame, frames);
  }
  static QString TimeText(qint64 s) { return CLumavistDlg::TimeText(s); }
  // ---- full-screen and state rules
  static bool FullScreenMode(CLumavistDlg* d) { return d->m_bFullScreen; }
  static bool IsTopMost(CLumavistDlg* d) { return d->m_bTopMost; }
  static int StickOnTopMode(CLumavistDlg* d) { return d->m_nTopMode; }
  static QMenuEx* ContextMenu(CLumavistDlg* d) { return d->m_pRightMenu; }
  static QMenuEx* PlayModePopup(CLumavistDlg* d) { return d->m_pPlayModeMenu; }
  static QAction* PlayModeAction(CLumavistDlg* d, int mode) { return d->m_pActPlayMode[mode - 1]; }
  static QWidget* TitleBar(CLumavistDlg* d) { return d->m_pTitleBarContainer; }
  static QWidget* StatusBarStrip(CLumavistDlg* d) { return d->m_pStatusBarContainer; }
  static QWidget* CtrlBarStrip(CLumavistDlg* d) { return d->m_pCtrlBarContainer; }
  static QPropertyAnimation* BarSlideIn(CLumavistDlg* d, bool status) {
    return status ? d->m_pStatusBarShowAnim : d->m_pCtrlBarShowAnim;
  }

  // ---- dialog commands
  static CPlayerSetDlg* PlayerSetDlg(CLumavistDlg* d) { return d->m_pPlayerSetDlg; }
  static CWatermarkDlg* WatermarkDlg(CLumavistDlg* d) { return d->m_pWatermarkDlg; }
  static QList<int> Colors(CLumavistDlg* d) { return {d->m_nBrightness, d->m_nContrast, d->m_nSaturation, d->m_nHue}; }
  static QAction* SettingsAction(CLumavistDlg* d) { return d->m_pActSettings; }
  static QAction* AboutAction(CLumavistDlg* d) { return d->m_pActAbout; }
  static QAction* UserManualAction(CLumavistDlg* d) { return d->m_pActUserManual; }
  static QAction* WatermarkAction(CLumavistDlg* d) { return d->m_pActWatermark; }
  static QAction* ColorAdjustAction(CLumavistDlg* d) { return d->m_pActColorAdjust; }
  static QAction* FileInfoAction(CLumavistDlg* d) { return d->m_pActFileInfo; }

  // ---- panorama hand-over
  static CSkinButton* PanoButton(CLumavistDlg* d) { return d->m_pBtnPanoPlayer; }
  static QAction* FisheyeAction(CLumavistDlg* d) { return d->m_pActFisheye; }
  static Sweepview* Pano(CLumavistDlg* d) { return d->m_pSweepview; }
};

inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(10);
  }
  return true;
}

// A main window made and shown for each test under X, in English, with its
// settings in a folder of its own; BeforeShow lets a test place it first.
class MainWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(dir.isValid());
    CLumavistDlg::SetConfigFolder(dir.path());
    CLanguageParser::DeleteInstance();
    qputenv("SUITE_SYSTEM_LANGID", "1033");
    dlg = std::make_unique<CLumavistDlg>();
    ASSERT_TRUE(dlg->Init());
    BeforeShow();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }
  void TearDown() override {
    if (dlg) {
      dlg->UnInit();
      dlg.reset();
    }
    CLumavistDlg::SetConfigFolder(QString());
    CLumavistDlg::SetManualFolder(QString());
    CLumavistDlg::SetToolFolder(QString());
    qunsetenv("SUITE_SYSTEM_LANGID");
    CLanguageParser::DeleteInstance();
  }
  virtual void BeforeShow() {}
  // Whether SetUp made the window (not skipped, nothing failed).
  bool Ready() { return dlg && !IsSkipped() && !HasFatalFailure(); }
  CDlgShow* Show() { return LumavistDlgTestAccess::Show(dlg.get()); }
  CPlaylist* List() { return LumavistDlgTestAccess::List(dlg.get()); }

  QTemporaryDir dir;
  std::unique_ptr<CLumavistDlg> dlg;
};
