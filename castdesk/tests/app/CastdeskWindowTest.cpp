// The main window's own work on the real objects: the result boxes, task ids,
// the one desktop task, and the dialogs it shows.
#include <QSignalSpy>

#include "CastdeskTestSupport.h"
#include "DeskTopFileDlg.h"
#include "HtrlPublisher.h"
#include "LocalFileDlg.h"
#include "PublishSettings.h"
#include "RtspPulisher.h"
#include "ServerPorts.h"
#include "StreamFileDlg.h"

using namespace castdesktest;

namespace {

const bool g_ip = [] {
  qputenv("CASTDESK_LOCAL_IP", "127.0.0.1");
  return true;
}();

class WindowTest : public CastdeskTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ChooseServerPorts());
    Make(2);
  }
  void TearDown() override {
    CastdeskTest::TearDown();
    // Closing took the servers down; a test that never made one changes nothing.
    CRtspPulisher::DestroyServer();
    CHtrlPublisher::DestroyServer();
  }
  std::vector<int> RowIds() {
    std::vector<int> ids;
    for (int r = 0; r < Table()->rowCount(); ++r) ids.push_back(Button(r)->GetTaskId());
    return ids;
  }
};

}  // namespace

TEST_F(WindowTest, ResultBoxesByCode) {
  const struct {
    int code;
    const char* title;  // null: no box
    const char* text;
  } cases[] = {
      {0, nullptr, nullptr},
      {1, "Hint", "it will be silent because the audio encoding format is not supported."},
      {2, "Hint", "Creating castdesking failed. The video encoding format is not supported."},
      {3, "Hint", "Creating castdesking failed. The video encoding format is not supported."},
      {4, nullptr, nullptr},
      {19, "Hint", "Creating castdesking failed. Failed to get the network stream."},
      {35, "Hint", "Creating castdesking failed. Failed to get the desktop stream."},
      {67, "Hint", "An error occurred and the task stopped."},
      {131, "Hint", "Creating castdesking failed. Failed to open the file."},
      // Codes are exact: one with the bits of 3 and 128 set shows nothing.
      {131 | 4, nullptr, nullptr},
      {259, "Hint", "Creating castdesking failed. The system format is not supported."},
      {-1, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    Boxes boxes;
    win->OnDetRet(c.code);
    QTest::qWait(20);
    if (!c.title) {
      EXPECT_TRUE(boxes.seen.empty()) << c.code;
      continue;
    }
    ASSERT_EQ(boxes.seen.size(), 1u) << c.code;
    EXPECT_EQ(boxes.seen[0].title, QLatin1String(c.title)) << c.code;
    EXPECT_EQ(boxes.seen[0].text, QLatin1String(c.text)) << c.code;
  }
}

TEST_F(WindowTest, TaskIdsCountUpAndAreNeverGivenAgain) {
  Boxes boxes;  // the missing files' boxes
  const QString missing = QStringLiteral("/nonexistent/castdesk/a.mpg");
  QSignalSpy added(win.get(), &Castdesk::SigAddItem);
  for (int i = 0; i < 3; ++i) win->OnPublic(0, 2, QStringLiteral("t%1").arg(i), missing, QStringLiteral("u%1").arg(i));
  ASSERT_EQ(added.size(), 3);
  const int first = added.at(0).at(1).toInt();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(added.at(i).at(1).toInt(), first + i);
  EXPECT_EQ(RowIds(), (std::vector<int>{first, first + 1, first + 2}));
  // The files are missing: each task says so once and stays failed.
  EXPECT_TRUE(WaitFor([&] { return boxes.seen.size() == 3; }));
  for (int r = 0; r < 3; ++r) EXPECT_EQ(Cell(r, 2)->text(), QStringLiteral("Failed"));

  // The middle one removed: its row goes with its last record.
  win->OnStopTask(first + 1, true);
  EXPECT_EQ(A::Thread(win.get(), first + 1), nullptr);
  EXPECT_TRUE(A::HasTask(win.get(), first + 1));
  // A second removal of it does nothing.
  win->OnStopTask(first + 1, true);
  EXPECT_TRUE(WaitFor([&] { return !A::HasTask(win.get(), first + 1); }));
  EXPECT_EQ(RowIds(), (std::vector<int>{first, first + 2}));
  // The next task gets a new id.
  win->OnPublic(0, 0, QStringLiteral("t3"), missing, QStringLiteral("u3"));
  EXPECT_EQ(added.last().at(1).toInt(), first + 3);
  // A kind without a task thread keeps its row and gets no entry.
  win->OnPublic(5, 2, QStringLiteral("t4"), missing, QStringLiteral("u4"));
  EXPECT_EQ(added.last().at(1).toInt(), first + 4);
  EXPECT_FALSE(A::HasTask(win.get(), first + 4));
  EXPECT_EQ(Table()->rowCount(), 4);
  EXPECT_TRUE(WaitFor([&] { return boxes.seen.size() == 4; }));
}

TEST_F(WindowTest, OneDesktopTaskAtATime) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "the desktop task needs an X display";
  Boxes boxes;
  QSignalSpy added(win.get(), &Castdesk::SigAddItem);
  win->OnPublic(2, 2, QStringLiteral("desk"), QStringLiteral("Desktop"), QStringLiteral("d1"));
  const int id = added.at(0).at(1).toInt();
  ASSERT_TRUE(WaitFor([&] { return Cell(0, 2)->text() == QStringLiteral("Succeeded"); }, 60000));

  const QString refusal = QStringLiteral("Only one desktop castdesking task can be created.");
  win->OnShowDlg(FILE_ITEM_DESKTOP);
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].text, refusal);
  EXPECT_TRUE(boxes.seen[0].title.isEmpty());
  EXPECT_FALSE(A::DesktopDlg(win.get())->isVisible());

  // Removed, but its last record not yet handled: still refused.
  win->OnStopTask(id, true);
  win->OnShowDlg(FILE_ITEM_DESKTOP);
  ASSERT_EQ(boxes.seen.size(), 2u);
  EXPECT_EQ(boxes.seen[1].text, refusal);
  // Once the record is in, the dialog shows.
  ASSERT_TRUE(WaitFor([&] { return !A::HasTask(win.get(), id); }));
  bool shown = false;
  OnNextDialog<CDeskTopFileDlg>([&](CDeskTopFileDlg*) { shown = true; });
  win->OnShowDlg(FILE_ITEM_DESKTOP);
  EXPECT_TRUE(shown);
  EXPECT_EQ(boxes.seen.size(), 2u);
}

TEST_F(WindowTest, EachKindShowsItsDialog) {
  const struct {
    EFILEITEMTYPE kind;
    QDialog* dlg;
    QSize size;
  } cases[] = {{FILE_ITEM_LOCAL, A::LocalDlg(win.get()), QSize(500, 280)},
               {FILE_ITEM_STREAM, A::StreamDlg(win.get()), QSize(500, 280)},
               {FILE_ITEM_DESKTOP, A::DesktopDlg(win.get()), QSize(650, 280)}};
  for (const auto& c : cases) {
    EXPECT_FALSE(c.dlg->isVisible());
    EXPECT_EQ(c.dlg->parentWidget(), win.get());
    bool shown = false;
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
      if (!c.dlg->isVisible()) return;
      shown = c.dlg->isModal() && c.dlg->size() == c.size;
      timer->deleteLater();
      c.dlg->reject();
    });
    timer->start(10);
    win->OnShowDlg(c.kind);
    EXPECT_TRUE(shown) << c.kind;
  }
  // Any other kind: nothing.
  win->OnShowDlg(static_cast<EFILEITEMTYPE>(3));
}
