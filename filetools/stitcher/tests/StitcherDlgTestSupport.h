// What the window's tests reach inside CStitcherDlg, the recordings they
// list, and the message boxes the window shows, answered as a user would.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#include "CliplibWatch.h"
#include "cliplibprothread.h"
#include "languageparser.h"
#include "messagebox.h"
#include "qmergelineeditex.h"
#include "skinbutton.h"
#include "skinmergebutton.h"
#include "stitcherdlg.h"
#include "stitcherinfo.h"
#include "VcxApi.h"
#include "themedcontrols.h"

// Lets tests drive a real CStitcherDlg and read its state back. The accessors hand out the
// window's own widgets and flags, and the StitcherTest fixture builds on them to click, select and
// wait. Waiting runs the Qt event loop, so the window, its worker's reports and the Boxes timer
// keep moving while a test blocks. A Boxes object must be alive before the action that opens a
// message box. Each test gets a fresh window and language parser, while the Cliplib watch is
// shared state that SetUp and TearDown both put back.
class StitcherDlgTestAccess {
 public:
  static QTableWidget* Table(CStitcherDlg* d) { return d->m_pTableFiles; }
  static QMergeLineEditEx* SavePath(CStitcherDlg* d) { return d->m_pEditSavePath; }
  static SkinMergeButton* Add(CStitcherDlg* d) { return d->m_pBtnAdd; }
  static CSkinButton* Delete(CStitcherDlg* d) { return d->m_pBtnDelete; }
  static CSkinButton* Up(CStitcherDlg* d) { return d->m_pBtnUp; }
  static CSkinButton* Down(CStitcherDlg* d) { return d->m_pBtnDown; }
  static CSkinButton* Start(CStitcherDlg* d) { return d->m_pBtnStart; }
  static CSkinButton* OpenDir(CStitcherDlg* d) { return d->m_pBtnOpenDir; }
  static StretchSkinButton* Browse(CStitcherDlg* d) { return d->m_pBtnBrowse; }
  static CSkinButton* Close(CStitcherDlg* d) { return d->m_pBtnClose; }
  static TextLabel* Notice(CStitcherDlg* d) { return d->m_pLabelNotice; }
  static CCliplibProThread* Worker(CStitcherDlg* d) { return d->m_pMergeThread; }
  static bool Merging(CStitcherDlg* d) { return d->m_bMerging; }
  static bool Stopping(CStitcherDlg* d) { return d->m_bStopMerge; }
  static bool ExitPending(CStitcherDlg* d) { return d->m_bExitPending; }
  static int MergeCount(CStitcherDlg* d) { return d->m_nMergeCount; }
  static quint32 TotalSize(CStitcherDlg* d) { return d->m_nTotalSize; }
  static bool HasInvalid(CStitcherDlg* d) { return d->m_bHasInvalid; }
  static int TimerId(CStitcherDlg* d) { return d->m_nTimerId; }
  static int Language(CStitcherDlg* d) { return d->m_nLanguageType; }
  static QStringList Paths(CStitcherDlg* d) { return d->m_listFilePath; }
  // The list is a copy, but its pointers are the same items the window holds, so they last only as
  // long as the window keeps them.
  static QList<QTableWidgetItem*> MergeItems(CStitcherDlg* d) { return d->m_listMergeItems; }
  static QList<QLabel*> MergeLabels(CStitcherDlg* d) { return d->m_listMergeLabels; }
  static int PoolSize(CStitcherDlg* d) { return d->m_listItemPool.size(); }
  // Looks the text up through the window itself, so the expected caption follows the current
  // language as well as the merge flag.
  static QString StartText(CStitcherDlg* d) { return d->Text(d->m_bMerging ? "IDS_StitcherDlg_Stop" : "IDS_StitcherDlg_Start", ""); }
  static QString FormatFileSize(CStitcherDlg* d, quint64 n) { return d->FormatFileSize(n); }
};

namespace stitchertest {

inline QString Fixture(const char* name) { return (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/stitcher/")) + name; }
inline QString CliplibFixture(const char* name) { return (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/cliplib/")) + name; }

// Tests the condition before the clock, so one that already holds succeeds even with ms at 0. The
// qWait between tries handles events; a plain sleep would stall whatever the condition depends on.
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
  const QString dir = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts/stitcher"));
  // mkpath also succeeds when the folder already exists, so repeated calls are fine.
  QDir().mkpath(dir);
  return dir;
}

inline void Screenshot(QWidget* w, const QString& name) {
  // Lets pending layout and state changes land before the picture is taken.
  QApplication::processEvents();
  EXPECT_TRUE(w->grab().save(ArtefactDir() + QLatin1Char('/') + name)) << name.toStdString();
}

// One message box as the user saw it.
struct Shown {
  QString title, text;
  QWidget* parent = nullptr;
  bool twoButtons = false;
};

// Answers every message box the window shows while it lives: the next queued
// answer (1 OK, 0 Cancel), OK when none is queued; a queued picture name
// keeps a screenshot of that box.
class Boxes {
 public:
  // The timer is a member, so polling stops when this object is destroyed and the captured pointer
  // cannot outlive it.
  Boxes() {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start();
  }
  void Answer(int a) { m_answers.push_back(a); }
  void ShootNext(const QString& name) { m_shots.push_back(name); }
  // In the order the boxes were found; nothing here clears it, so counts run over the object's
  // whole life.
  std::vector<Shown> seen;
  QStringList Texts() const {
    QStringList t;
    for (const Shown& s : seen) t << s.text;
    return t;
  }

 private:
  void Poll() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<CustomMessageBox*>(w);
      // A box can still be visible on a later tick, so those already answered are skipped.
      // QPointer turns null when its box is deleted, so a new box at the same address is not taken
      // for an old one.
      if (!box || !box->isVisible() ||
          std::any_of(m_done.begin(), m_done.end(), [box](const QPointer<QWidget>& p) { return p == box; }))
        continue;
      Shown s;
      if (QLabel* t = box->findChild<QLabel*>(QStringLiteral("LabelTitle"))) s.title = t->text();
      if (QLabel* c = box->findChild<QLabel*>(QStringLiteral("LabelContent"))) s.text = c->text();
      s.parent = box->parentWidget();
      std::vector<CSkinButton*> buttons;
      for (CSkinButton* b : box->findChildren<CSkinButton*>())
        if (b->isVisible() && b->parentWidget()->objectName() == QStringLiteral("ModalBtnsContainer"))
          buttons.push_back(b);
      // findChildren does not promise screen order, so sort by position: OK is taken as the
      // leftmost button, Cancel as the rightmost. With a single button both are the same, and a
      // queued 0 clicks it too.
      std::sort(buttons.begin(), buttons.end(), [](CSkinButton* a, CSkinButton* b) { return a->x() < b->x(); });
      s.twoButtons = buttons.size() == 2;
      seen.push_back(s);
      if (!m_shots.empty()) {
        Screenshot(box, m_shots.front());
        m_shots.pop_front();
      }
      const int answer = m_answers.empty() ? 1 : m_answers.front();
      if (!m_answers.empty()) m_answers.pop_front();
      // Marked before the button check, so a box without buttons is recorded once, uses up one
      // queued answer and is left open.
      m_done << box;
      if (buttons.empty()) continue;
      QTest::mouseClick(answer ? buttons.front() : buttons.back(), Qt::LeftButton);
    }
  }
  QTimer m_timer;
  std::deque<int> m_answers;
  std::deque<QString> m_shots;
  QList<QPointer<QWidget>> m_done;
};

// A window made and shown for each test under X, in the language asked for,
// with the Cliplib watch back at rest.
class StitcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves dlg null; TearDown still runs and copes with that.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(dir.isValid());
    Watch().holdMerges = false;
    Watch().shownPercent = -1;
    Watch().refuseHandles = false;
    Make(2);
  }
  void TearDown() override {
    // The watch is released and its hold lifted before the window is destroyed, and the parser
    // goes after the window.
    Watch().Release();
    Watch().holdMerges = false;
    Watch().shownPercent = -1;
    dlg.reset();
    CLanguageParser::DeleteInstance();
  }
  // Also callable from a test body to change language. The old window and parser go first, so Init
  // does not meet the previous language's instance. A failed ASSERT here returns only from Make,
  // not from the calling test.
  void Make(int language) {
    dlg.reset();
    CLanguageParser::DeleteInstance();
    dlg = std::make_unique<CStitcherDlg>();
    ASSERT_TRUE(dlg->Init(true, language));
    dlg->move(40, 40);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }
  QTableWidget* Table() { return StitcherDlgTestAccess::Table(dlg.get()); }
  int Rows() { return Table()->rowCount(); }
  // The row must exist: item() gives null outside the table, and the result is used unchecked.
  STITCHER_INFO Record(int row) { return Table()->item(row, 1)->data(Qt::UserRole).value<STITCHER_INFO>(); }
  QString Name(int row) { return Table()->item(row, 1)->text(); }
  QString Length(int row) { return Table()->item(row, 2)->text(); }
  QString Size(int row) { return Table()->item(row, 3)->text(); }
  // The status label shown in the row's first cell.
  QLabel* StatusOf(int row) {
    QWidget* cell = Table()->cellWidget(row, 0);
    return cell ? cell->findChild<QLabel*>() : nullptr;
  }
  // Empty both when the row has no status label and when the label has no tooltip.
  QString Tip(int row) { return StatusOf(row) ? StatusOf(row)->toolTip() : QString(); }
  QStringList Names() {
    QStringList n;
    for (int r = 0; r < Rows(); ++r) n << Name(r);
    return n;
  }
  QStringList Tips() {
    QStringList n;
    for (int r = 0; r < Rows(); ++r) n << Tip(r);
    return n;
  }
  // A copy of a fixture in the test's folder, under a name of its own.
  QString Copy(const QString& from, const QString& name) {
    const QString to = dir.filePath(name);
    // QFile::copy refuses to overwrite, so an earlier copy of that name has to go first.
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to)) << from.toStdString();
    // The copy inherits the fixture's permissions, which may be read-only.
    QFile(to).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return to;
  }
  // Fixed-seed pseudo-random bytes, the same in every run. Each byte is the top eight bits of the
  // 32-bit state, which wraps on overflow: the first step from 12345 gives 3554416254, so the
  // first byte is 211.
  QString Garbage(const QString& name, int bytes = 20000) {
    QByteArray junk(bytes, '\0');
    quint32 x = 12345;
    for (int i = 0; i < bytes; ++i) {
      x = x * 1103515245u + 12345u;
      junk[i] = static_cast<char>(x >> 24);
    }
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(junk);
    return f.fileName();
  }
  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  void SetOutput(const QString& path) { StitcherDlgTestAccess::SavePath(dlg.get())->setText(path); }
  bool Merging() { return StitcherDlgTestAccess::Merging(dlg.get()); }
  // Waits for the worker's report of the running merge to have been handled.
  bool WaitMergeEnd() {
    // Needs both the cleared flag and a finished thread. It returns at once if no merge has
    // started yet.
    return WaitFor([this] { return !Merging() && !StitcherDlgTestAccess::Worker(dlg.get())->isRunning(); });
  }
  // Read the counter before starting the merge: with before at 2 this waits for 3, and a merge
  // that enters quickly is still noticed.
  bool WaitMergeEntered(int before) { return WaitFor([before] { return Watch().mergeEntered > before; }); }
  void SelectRows(std::initializer_list<int> rows) {
    Table()->clearSelection();
    for (int r : rows)
      Table()->selectionModel()->select(Table()->model()->index(r, 1),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current row without touching the selection. For {2, 0}, rows 0 and 2 are
    // selected and row 2 is current; an empty list only clears the selection.
    if (rows.size() > 0) Table()->selectionModel()->setCurrentIndex(Table()->model()->index(*rows.begin(), 1),
                                                                    QItemSelectionModel::NoUpdate);
  }

  // Declared before dlg, so the folder is removed after the window is gone.
  QTemporaryDir dir;
  std::unique_ptr<CStitcherDlg> dlg;
};

}  // namespace stitchertest
