// What the tests of Castdesk's window share: reach into the window's parts,
// wait on the event loop, answer message boxes and keep screenshots.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>

#include "Castdesk.h"
#include "QPlayButton.h"
#include "QTableWidgetEx.h"
#include "Thread.h"
#include "WidgetCtrlArea.h"
#include "WidgetDataArea.h"
#include "languageparser.h"
#include "messagebox.h"
#include "skinbutton.h"
#include "skinmergebutton.h"
#include "themedcontrols.h"

// Gives gtest a readable form for QString and, further down, a fixture that owns one real Castdesk
// window per test. Static accessors hand out the window's inner widgets and task map, and the
// fixture's short helpers go through them. Waits keep the event loop turning, and polling timers
// answer message boxes and dialogs from inside the loop a modal window runs. So the Boxes object
// or the OnNextDialog call has to be in place before the step that opens the box or dialog.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class CastdeskAppTestAccess {
 public:
  static WidgetCtrlArea* Ctrl(Castdesk* w) { return w->m_pWidgetCtrlArea; }
  static WidgetDataArea* Data(Castdesk* w) { return w->m_pWidgetDataArea; }
  static CLocalFileDlg* LocalDlg(Castdesk* w) { return w->m_pLocalFileDlg; }
  static CStreamFileDlg* StreamDlg(Castdesk* w) { return w->m_pStreamFileDlg; }
  static CDeskTopFileDlg* DesktopDlg(Castdesk* w) { return w->m_pDeskTopFileDlg; }
  static size_t TaskCount(Castdesk* w) { return w->m_mapTask.size(); }
  static bool HasTask(Castdesk* w, int id) { return w->m_mapTask.count(id) != 0; }
  // Null when the id has no task. It uses find, since operator[] would insert an entry and change
  // what TaskCount and HasTask report.
  static CThread* Thread(Castdesk* w, int id) {
    auto it = w->m_mapTask.find(id);
    return it == w->m_mapTask.end() ? nullptr : it->second.first;
  }
  static QWidget* TitleBar(Castdesk* w) { return w->m_pTitleBar; }

  static SkinMergeButton* Add(WidgetCtrlArea* c) { return c->m_pSkinBtnAdd; }
  static QPushButton* Del(WidgetCtrlArea* c) { return c->m_pSkinBtnDel; }
  static QPushButton* Clear(WidgetCtrlArea* c) { return c->m_pSkinBtnClear; }
  static QMenuEx* AddMenu(WidgetCtrlArea* c) { return c->m_pMenuAdd; }
  static QAction* ActLocal(WidgetCtrlArea* c) { return c->m_pActLocalFile; }
  static QAction* ActStream(WidgetCtrlArea* c) { return c->m_pActStream; }
  static QAction* ActDesktop(WidgetCtrlArea* c) { return c->m_pActDesktop; }

  static QTableWidgetEx* Table(WidgetDataArea* d) { return d->m_pTableTask; }
  static QLineEditEx* UrlBox(WidgetDataArea* d) { return d->m_pLiEdSelTaskUrl; }
  static CSkinButton* Copy(WidgetDataArea* d) { return d->m_pSkinBtnCopy; }
  static QLabel* Caption(WidgetDataArea* d) { return d->m_pLabSelUrl; }

  static QMenuEx* Menu(QTableWidgetEx* t) { return t->m_pMenu; }
  static QAction* ActDel(QTableWidgetEx* t) { return t->m_pActDel; }
  static QAction* ActClear(QTableWidgetEx* t) { return t->m_pActClear; }
  static QAction* ActCopy(QTableWidgetEx* t) { return t->m_pActCopy; }
};

namespace castdesktest {

using A = CastdeskAppTestAccess;

// The condition is tested before the clock, so one that already holds returns without waiting, and
// one that comes true during the last 10 ms pause still counts.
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
  const QString dir = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts/castdesk"));
  QDir().mkpath(dir);
  return dir;
}

// Pending events run first so that due repaints are in the picture. It is read from the screen, so
// the window must already be exposed.
inline QImage ScreenOf(QWidget* w) {
  QApplication::processEvents();
  return QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage();
}

inline void Screenshot(QWidget* w, const QString& name) {
  EXPECT_TRUE(ScreenOf(w).save(ArtefactDir() + QLatin1Char('/') + name)) << name.toStdString();
}

struct Shown {
  QString title, text;
};

// Answers every message box while it lives (OK unless told to cancel),
// keeping what it said; a queued picture name keeps a screenshot of the next
// box.
class Boxes {
 public:
  Boxes() {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start();
  }
  // Names queue up: each one is used by one box, in order, and boxes that find the queue empty are
  // answered without a picture.
  void ShootNext(const QString& name) { m_shots.push_back(name); }
  // Calls add up: two of them cancel the next two boxes, and the one after gets OK again.
  void CancelNext() { ++m_cancels; }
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
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        QTest::qWait(50);
        Screenshot(box, m_shots.front());
        m_shots.pop_front();
      }
      // Noted before the button handler runs, so a box that stays visible after its answer is not
      // answered or recorded twice.
      m_done << box;
      if (m_cancels > 0) {
        --m_cancels;
        box->OnBtnCancelClicked();
      } else {
        box->OnBtnOKClicked();
      }
    }
  }
  QTimer m_timer;
  std::deque<QString> m_shots;
  int m_cancels = 0;
  // QPointer turns null when its box is deleted, so a later box at the same address is not taken
  // for one already answered.
  QList<QPointer<CustomMessageBox>> m_done;
};

// Closes the next modal dialog of type D that shows, after `then` has run on it.
template <class D>
void OnNextDialog(std::function<void(D*)> then) {
  // On the heap because it must outlive this call; it goes away once a D has been found.
  auto* timer = new QTimer();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, then] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      D* d = qobject_cast<D*>(w);
      if (!d || !d->isVisible()) continue;
      // Stopped before `then`, which may run the event loop itself; another tick would find the
      // same dialog again.
      timer->stop();
      timer->deleteLater();
      then(d);
      // `then` may have closed the dialog already, for instance by accepting it.
      if (d->isVisible()) d->reject();
      return;
    }
  });
  timer->start();
}

// A window made and shown for each test, in the language asked for.
class CastdeskTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves only this function; when SetUp made the call, gtest then skips the test
  // body.
  void Make(int language) {
    win = std::make_unique<Castdesk>();
    ASSERT_TRUE(win->Init(true, language));
    win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
  }
  void TearDown() override {
    // Null when SetUp skipped or failed before Make.
    if (win) win->close();
    win.reset();
  }
  WidgetDataArea* Data() { return A::Data(win.get()); }
  WidgetCtrlArea* Ctrl() { return A::Ctrl(win.get()); }
  QTableWidgetEx* Table() { return A::Table(Data()); }
  // Null when the cell has no widget or one that is not a QLabel.
  QLabel* Cell(int row, int column) { return qobject_cast<QLabel*>(Table()->cellWidget(row, column)); }
  QPlayButton* Button(int row) { return qobject_cast<QPlayButton*>(Table()->cellWidget(row, 0)); }
  std::unique_ptr<Castdesk> win;
};

}  // namespace castdesktest
