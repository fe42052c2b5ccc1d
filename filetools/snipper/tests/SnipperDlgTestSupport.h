// What the window's tests reach inside CSnipperDlg, the recordings they open,
// the message boxes the window shows (answered as a user would) and the
// pictures kept as artefacts.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <ostream>
#include <functional>
#include <memory>

#include "SnipperCliplibWatch.h"
#include "cutadjustbar.h"
#include "languageparser.h"
#include "messagebox.h"
#include "qprogressbarex.h"
#include "skinbutton.h"
#include "snipperdlg.h"
#include "themedcontrols.h"

// Builds a real snipper window for each test, drives it and reads back its state. SnipperTest
// makes the window and Open() loads a recording into it; tests then call the window's handlers and
// check the result through SnipperDlgTestAccess. Waiting is done by WaitFor(), which keeps the
// event loop running so that the window's timers and the polling in Boxes go on. Teardown has a
// fixed order: the window, then its clip handle, then the language parser.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(QStringLiteral(" | ")).toStdString(); }

// The widget getters hand out the window's own live pointers, so none may be kept across Release()
// or Make().
class SnipperDlgTestAccess {
 public:
  static CVidcoreOrv& Player(CSnipperDlg* d) { return d->m_previewPlayer; }
  static CutAdjustBar* Bar(CSnipperDlg* d) { return d->m_pRulerContainer; }
  static QWidget* Display(CSnipperDlg* d) { return d->m_pDisplayWnd; }
  static QWidget* StartPage(CSnipperDlg* d) { return d->m_pStartPageContainer; }
  static QWidget* Page(CSnipperDlg* d, int n) {
    return n == 0 ? d->m_pCtrlBarContainer_Brfore : n == 1 ? d->m_pCtrlBarContainer_Cutting : d->m_pCtrlBarContainer_After;
  }
  static int VisiblePage(CSnipperDlg* d) {
    // -1 means no page is visible and 9 means more than one: with pages 0 and 2 both visible,
    // shown goes 0, then 9. A test expecting 0, 1 or 2 thus also checks that the pages exclude
    // each other.
    int shown = -1;
    for (int n = 0; n < 3; ++n)
      if (Page(d, n)->isVisible()) shown = shown == -1 ? n : 9;
    return shown;
  }
  static TextLabel* BeginTime(CSnipperDlg* d) { return d->m_pLabelBeginTime; }
  static TextLabel* EndTime(CSnipperDlg* d) { return d->m_pLabelEndTime; }
  static TextLabel* FileTime(CSnipperDlg* d) { return d->m_pLabelBeforeFileTime; }
  static TextLabel* FileName(CSnipperDlg* d) { return d->m_pLabelBeforeFileName; }
  static TextLabel* CuttingName(CSnipperDlg* d) { return d->m_pLabelCuttingFileName; }
  static TextLabel* CuttingTime(CSnipperDlg* d) { return d->m_pLabelCuttingFileTime; }
  static TextLabel* Result(CSnipperDlg* d) { return d->m_pLabelCutSuccessText; }
  static QLabel* ResultIcon(CSnipperDlg* d) { return d->m_pLabelCutSuccessIcon; }
  static QLineEdit* DstEdit(CSnipperDlg* d) { return d->m_pEditDstFilePath; }
  static CSkinButton* Preview(CSnipperDlg* d) { return d->m_pBtnPreview; }
  static CSkinButton* Save(CSnipperDlg* d) { return d->m_pBtnSave; }
  static CSkinButton* StopCutting(CSnipperDlg* d) { return d->m_pBtnStopCutting; }
  static CSkinButton* DstBrowse(CSnipperDlg* d) { return d->m_pBtnDstPathBrowse; }
  static CSkinButton* Close(CSnipperDlg* d) { return d->m_pBtnClose; }
  static QProgressBarEx* Progress(CSnipperDlg* d) { return d->m_pProgressCutting; }
  static unsigned Start(CSnipperDlg* d) { return d->m_nStartTime; }
  static unsigned End(CSnipperDlg* d) { return d->m_nEndTime; }
  static QString Source(CSnipperDlg* d) { return d->m_strSrcFilePath; }
  static int PreviewTimer(CSnipperDlg* d) { return d->m_nPreviewTimer; }
  static int ProgressTimer(CSnipperDlg* d) { return d->m_nProgressTimer; }
  static CLIPLIB_HANDLE Handle(CSnipperDlg* d) { return d->m_hCliplib; }
  static bool Clipping(CSnipperDlg* d) { return d->m_cutThread.isRunning(); }
  static QString FormatTime(unsigned s) { return CSnipperDlg::FormatTime(s); }
  static int Language(CSnipperDlg* d) { return d->m_nLanguageType; }
  static bool SetMarks(CSnipperDlg* d, unsigned begin, unsigned end) {
    // As two drags of the bar would: the bar's marks, then what it emits.
    CutAdjustBar* bar = d->m_pRulerContainer;
    // The order keeps begin below end after each step, given begin < end. From marks 0-3 to 5-8, 5
    // is not below the old end 3, so the end moves to 8 first; from 5-9 to 0-3, the begin moves
    // first, as an end of 3 would lie before the old begin 5.
    const bool ok = begin < bar->GetValue(false) ? bar->SetValue(true, begin) && bar->SetValue(false, end)
                                                 : bar->SetValue(false, end) && bar->SetValue(true, begin);
    // The window is told even when the bar refused a value; ok comes last and only affects the
    // result.
    return d->On_CutProgressChangeValue(true, static_cast<int>(begin)) &&
           d->On_CutProgressChangeValue(false, static_cast<int>(end)) && ok;
  }
};

namespace snippertest {

inline QString Fixture(const char* name) { return (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/snipper/")) + name; }

// The condition is tested before the clock, so it runs at least once, and it may run many times,
// so it must bear repeating. The limit is looked at only between calls: a slow condition can
// overrun it.
inline bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(10);
  }
  return true;
}

inline QString ArtefactDir() {
  const QString dir = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts/snipper"));
  QDir().mkpath(dir);
  return dir;
}

// The window as the X server shows it, the engine's picture included.
inline QImage ScreenOf(QWidget* w) {
  QApplication::processEvents();
  // QWidget::grab() would only have the widget paint itself and miss what the engine draws. A
  // screen grab also takes in any window lying on top.
  return QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage();
}

inline void Screenshot(QWidget* w, const QString& name) {
  EXPECT_TRUE(ScreenOf(w).save(ArtefactDir() + QLatin1Char('/') + name)) << name.toStdString();
}

// Takes the URLs the desktop would open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public slots:
  void open(const QUrl& url) { urls << url; }

 public:
  QList<QUrl> urls;
};

struct Shown {
  QString title, text;
};

// Answers every message box with OK while it lives, keeping what it said;
// a queued picture name keeps a screenshot of the next box.
class Boxes {
 public:
  Boxes() {
    m_timer.setInterval(10);
    // The timer fires from whichever event loop is running, so a box can be answered while the
    // call that raised it has not yet returned.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start();
  }
  void ShootNext(const QString& name) { m_shots.push_back(name); }
  QStringList Texts() const {
    QStringList t;
    for (const Shown& s : seen) t << s.text;
    return t;
  }
  std::vector<Shown> seen;

 private:
  void Poll() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<CustomMessageBox*>(w);
      if (!box || !box->isVisible() || m_done.contains(box)) continue;
      Shown s;
      if (QLabel* t = box->findChild<QLabel*>(QStringLiteral("LabelTitle"))) s.title = t->text();
      if (QLabel* c = box->findChild<QLabel*>(QStringLiteral("LabelContent"))) s.text = c->text();
      seen.push_back(s);
      if (!m_shots.empty()) {
        // Qt can call the box visible before the X server shows it; a grab made too early would
        // hold what lies behind.
        QTest::qWaitForWindowExposed(box);
        QTest::qWait(50);
        Screenshot(box, m_shots.front());
        m_shots.pop_front();
      }
      // Noted before the click, because the box may be gone afterwards.
      m_done << box;
      box->OnBtnOKClicked();
    }
  }
  QTimer m_timer;
  std::deque<QString> m_shots;
  // A QPointer turns null when its box is deleted, so a new box at the same address is not
  // mistaken for one already answered.
  QList<QPointer<CustomMessageBox>> m_done;
};

// A window made and shown for each test under X, in the language asked for.
class SnipperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // After a skip dlg is still null and TearDown() still runs, which is why Release() accepts a
    // missing window.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(dir.isValid());
    Watch().Reset();
    // 2 gives the English window; a test that wants Chinese calls Make(1), which replaces this
    // one.
    Make(2);
  }
  void TearDown() override {
    Release();
    CLanguageParser::DeleteInstance();
  }
  // The window goes; its Cliplib handle, which the program keeps to its end,
  // goes with the test, so nothing of it outlives the test.
  void Release() {
    // Read first, since the handle is stored in the window, but destroyed last, so that the window
    // never outlives a handle it holds.
    CLIPLIB_HANDLE handle = dlg ? SnipperDlgTestAccess::Handle(dlg.get()) : nullptr;
    dlg.reset();
    if (handle) CLIPLIB_DestroyHandle(handle);
  }
  void Make(int language) {
    Release();
    CLanguageParser::DeleteInstance();
    dlg = std::make_unique<CSnipperDlg>();
    ASSERT_TRUE(dlg->Init(true, language));
    dlg->move(40, 40);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }
  CSnipperDlg* d() { return dlg.get(); }
  CVidcoreOrv& Player() { return SnipperDlgTestAccess::Player(d()); }
  // Opens a file and waits for its first picture, shown paused.
  bool Open(const QString& path) {
    if (!dlg->OpenSrcFile(path)) return false;
    return WaitFor([this] { return Player().GetPlayState() == 2; });
  }
  QString Copy(const QString& from, const QString& name) {
    const QString to = dir.filePath(name);
    // QFile::copy() does not overwrite, so a second copy under the same name would fail without
    // this.
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to));
    return to;
  }

  QTemporaryDir dir;
  std::unique_ptr<CSnipperDlg> dlg;
};

}  // namespace snippertest
