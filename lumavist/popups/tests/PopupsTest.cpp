// The toolbox and window-count popups: their look, the signals of their
// buttons, the selected count, hiding on focus loss and both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>

#include "languageparser.h"
#include "playwndlayoutmenu.h"
#include "skinbutton.h"
#include "themedcontrols.h"
#include "toolsmenu.h"

namespace {

// The parser is a singleton, so dropping the old instance first makes the next GetInstance build a
// fresh one that holds just the strings of this type. In these tests type 2 gives the English
// texts and type 1 a different language.
void LoadLanguage(int type) {
  CLanguageParser::DeleteInstance();
  CLanguageParser::GetInstance()->LoadStringFile(type);
}

// Scope guard for the language: the destructor loads type 2 again even when a failed ASSERT
// returns early from the test, so a switch to type 1 does not leak into the next test. Declare it
// before the widgets; it is then destroyed after them, and the parser is not replaced while they
// still exist.
struct English {
  English() { LoadLanguage(2); }
  ~English() { LoadLanguage(2); }
};

// Pictures of the popups, kept with the test results.
void KeepPicture(QWidget* w, const char* name) {
  // mkpath also succeeds when the folder already exists, so tests can share it in any order. A
  // failed save is reported by EXPECT and does not end the calling test.
  const QString dir = QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts");
  QDir().mkpath(dir);
  EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + QLatin1String(name))) << name;
}

// Sends the event straight to the widget instead of moving the real focus, which would depend on
// the window manager. sendEvent returns after the handler has run, so callers can check visibility
// on the next line.
void FocusOut(QWidget* w) {
  QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
  QApplication::sendEvent(w, &out);
}

}  // namespace

TEST(ToolsMenu, ButtonsAskForTheirToolWithoutAFile) {
  English english;
  QWidget main;
  CToolsMenu* menu = new CToolsMenu(&main);
  // Masking with the flag tests this one bit and ignores the other window flags the popup may
  // carry.
  EXPECT_EQ(menu->windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
  ASSERT_TRUE(menu->Init());
  EXPECT_EQ(menu->size(), QSize(270, 142));
  EXPECT_EQ(menu->objectName(), QString("CToolsMenu"));
  EXPECT_EQ(menu->styleSheet(), QString("#CToolsMenu {border: 1px solid rgb(0, 0, 0);}"));
  EXPECT_EQ(menu->focusPolicy(), Qt::ClickFocus);
  QWidget* title = menu->findChild<QWidget*>("m_pTitleContainer");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->minimumHeight(), 30);
  EXPECT_EQ(title->maximumHeight(), 30);
  EXPECT_EQ(menu->GetTitle()->text(), QString("Toolbox"));

  // The four spies must be connected before the first click, and they stay alive through the loop
  // so that their counts can be added up after it.
  QSignalSpy convert(menu, &CToolsMenu::Sig_ShowFileConvertDlg);
  QSignalSpy merge(menu, &CToolsMenu::Sig_ShowStitcherDlg);
  QSignalSpy clip(menu, &CToolsMenu::Sig_ShowSnipperDlg);
  QSignalSpy shub(menu, &CToolsMenu::Sig_ShowShubDlg);
  menu->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  struct Case {
    CSkinButton* button;
    QSignalSpy* spy;
    const char* tip;
  } cases[] = {{menu->GetBtnCut(), &clip, "Clip"},
               {menu->GetBtnConvert(), &convert, "Convert"},
               {menu->GetBtnMerge(), &merge, "Merge"},
               {menu->GetBtnShub(), &shub, "Streaming"}};
  // Starts below 0 so that a first button standing at x = 0 still passes the left-to-right check.
  int x = -1;
  for (const Case& c : cases) {
    ASSERT_NE(c.button, nullptr);
    // Drawn pictures of three strips; the buttons stand left to right.
    EXPECT_GT(c.button->width(), 20) << c.tip;
    EXPECT_GT(c.button->x(), x) << c.tip;
    x = c.button->x();
    EXPECT_EQ(c.button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(c.button->toolTip(), QString(c.tip));
    QTest::mouseClick(c.button, Qt::LeftButton);
    // ASSERT rather than EXPECT, because at(0) on the next line needs a recorded signal.
    ASSERT_EQ(c.spy->count(), 1) << c.tip;
    // The signal's first argument is false when the tool is asked for from the popup, where no
    // file has been chosen.
    EXPECT_FALSE(c.spy->at(0).at(0).toBool()) << c.tip;
    // A click leaves the popup open.
    EXPECT_TRUE(menu->isVisible());
  }
  // Catches crossed signals that the loop can miss. If the Convert click also raised the clip
  // signal, the clip check would already be over, but the sum here would be 5.
  EXPECT_EQ(convert.count() + merge.count() + clip.count() + shub.count(), 4);
  KeepPicture(menu, "toolbox_popup.png");
  // Losing the focus hides it.
  FocusOut(menu);
  EXPECT_FALSE(menu->isVisible());
}

TEST(ToolsMenu, TextsFollowTheLanguage) {
  English english;
  QWidget main;
  CToolsMenu* menu = new CToolsMenu(&main);
  ASSERT_TRUE(menu->Init());
  const QString title = menu->GetTitle()->text(), tip = menu->GetBtnConvert()->toolTip();
  // The caption is compared as a picture of the whole button; grab renders the widget even though
  // the menu is not shown.
  const QImage caption = menu->GetBtnConvert()->grab().toImage();
  LoadLanguage(1);
  // Loading a language only replaces the parser; a menu already built takes up its new texts
  // through this call.
  ASSERT_TRUE(menu->ReTranslateUI());
  EXPECT_NE(menu->GetTitle()->text(), title);
  EXPECT_FALSE(menu->GetTitle()->text().isEmpty());
  EXPECT_NE(menu->GetBtnConvert()->toolTip(), tip);
  EXPECT_NE(menu->GetBtnConvert()->grab().toImage(), caption);
}

TEST(PlayWndLayoutMenu, TheCurrentCountIsSelectedAndEachButtonAsksForItsCount) {
  English english;
  QWidget main;
  CPlayWndLayoutMenu* menu = new CPlayWndLayoutMenu(&main);
  EXPECT_EQ(menu->windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
  ASSERT_TRUE(menu->Init());
  EXPECT_EQ(menu->size(), QSize(210, 62));
  EXPECT_EQ(menu->objectName(), QString("CPlayWndLayoutMenu"));
  EXPECT_EQ(menu->styleSheet(), QString("#CPlayWndLayoutMenu {border: 1px solid rgb(117, 117, 117);}"));
  EXPECT_EQ(menu->focusPolicy(), Qt::ClickFocus);
  const int counts[4] = {1, 4, 9, 16};
  const char* tips[4] = {"1-window", "4-window", "9-window", "16-window"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(menu->GetButton(counts[i]), nullptr);
    EXPECT_EQ(menu->GetButton(counts[i])->toolTip(), QString(tips[i]));
    EXPECT_EQ(menu->GetButton(counts[i])->focusPolicy(), Qt::NoFocus);
  }
  // Only the count given is selected; any other selects none.
  for (int shown : {9, 1, 16, 4, 5, 0}) {
    // Each step moves the selection, so the button chosen before must also be cleared. 5 and 0
    // match no button, yet the call still returns true and leaves all four unselected.
    ASSERT_TRUE(menu->SetCurWndNum(shown));
    for (int c : counts) EXPECT_EQ(menu->GetButton(c)->IsSelected(), c == shown) << shown << " " << c;
  }

  menu->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  // The loop above ended with 0, so a count is selected again here to let the last click land on a
  // selected button.
  menu->SetCurWndNum(9);
  QSignalSpy spy(menu, &CPlayWndLayoutMenu::Sig_ChangePlayWndNum);
  for (int c : counts) QTest::mouseClick(menu->GetButton(c), Qt::LeftButton);
  // The selected count asks again.
  QTest::mouseClick(menu->GetButton(9), Qt::LeftButton);
  // Four clicks in order plus the repeated 9 make five signals. The ASSERT also protects the at(i)
  // reads below.
  ASSERT_EQ(spy.count(), 5);
  const int want[5] = {1, 4, 9, 16, 9};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(spy.at(i).at(0).toInt(), want[i]);
  EXPECT_TRUE(menu->isVisible());
  KeepPicture(menu, "window_count_popup.png");
  // A button that is not one of the four asks for nothing.
  QPushButton other;
  // An unknown button and a null one are both accepted with true; the unchanged count of 5 shows
  // that neither raised the signal.
  EXPECT_TRUE(menu->On_ChangePlayWndNum(&other));
  EXPECT_TRUE(menu->On_ChangePlayWndNum(nullptr));
  EXPECT_EQ(spy.count(), 5);
  FocusOut(menu);
  EXPECT_FALSE(menu->isVisible());
}

TEST(PlayWndLayoutMenu, ToolTipsFollowTheLanguage) {
  English english;
  QWidget main;
  CPlayWndLayoutMenu* menu = new CPlayWndLayoutMenu(&main);
  // Runs the other way round from the toolbox test: the menu is first built in the other language
  // and then switched to English, so the final tips cannot be left over from Init.
  LoadLanguage(1);
  ASSERT_TRUE(menu->Init());
  const QString tip = menu->GetButton(4)->toolTip();
  EXPECT_NE(tip, QString("4-window"));
  LoadLanguage(2);
  ASSERT_TRUE(menu->ReTranslateUI());
  EXPECT_EQ(menu->GetButton(1)->toolTip(), QString("1-window"));
  EXPECT_EQ(menu->GetButton(16)->toolTip(), QString("16-window"));
}
