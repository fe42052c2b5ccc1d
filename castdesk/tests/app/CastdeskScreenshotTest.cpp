// Castdesk's window under Xvfb in English and in Chinese, kept as artefacts
// (tests/artefacts/castdesk/): the empty window, the add menu, each new-task
// dialog fresh and with a red hint, the one-desktop-task box, every result
// box, the table with tasks of all three kinds in each state, and the
// context menu.
#include "CastdeskTestSupport.h"
#include "DialogReach.h"
#include "HtrlPublisher.h"
#include "PublishSettings.h"
#include "RtspPulisher.h"
#include "ServerPorts.h"

using namespace castdesktest;

namespace {

const bool g_ip = [] {
  qputenv("CASTDESK_LOCAL_IP", "127.0.0.1");
  return true;
}();

// The screen under the window and a popup beside it (a menu is a window of its own).
void ShootWith(QWidget* win, QWidget* popup, const QString& name) {
  QApplication::processEvents();
  const QRect area = win->frameGeometry().united(popup->frameGeometry());
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
  EXPECT_TRUE(shot.save(ArtefactDir() + QLatin1Char('/') + name)) << name.toStdString();
}

// How many distinct colours a picture has: an empty or blank one has one.
int Colours(const QImage& image) {
  QSet<QRgb> seen;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
  return seen.size();
}

class Screens : public CastdeskTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(ChooseServerPorts());
    Make(GetParam());
    // Away from where other programs' tests put their windows.
    win->move(900, 300);
    QTest::qWait(200);
  }
  void TearDown() override {
    CastdeskTest::TearDown();
    CRtspPulisher::DestroyServer();
    CHtrlPublisher::DestroyServer();
  }
  QString Name(const char* what) const {
    return QStringLiteral("%1-%2.png").arg(GetParam() == 1 ? QStringLiteral("zh") : QStringLiteral("en"),
                                           QLatin1String(what));
  }
  // Shows the dialog of the kind as the window does, shoots it fresh, then
  // with the name emptied and the publish button pressed (the red hint).
  template <class D>
  void ShootDialog(EFILEITEMTYPE kind, const char* fresh, const char* hint) {
    bool done = false;
    OnNextDialog<D>([&](D* d) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
      QTest::qWait(100);
      Screenshot(d, Name(fresh));
      DialogFields f = CastdeskDialogTestAccess::Of(d);
      f.name->clear();
      QTest::mousePress(f.publish, Qt::LeftButton);
      QTest::mouseRelease(f.publish, Qt::LeftButton);
      QTest::qWait(100);
      Screenshot(d, Name(hint));
      done = true;
    });
    win->OnShowDlg(kind);
    EXPECT_TRUE(done) << fresh;
  }
};

}  // namespace

TEST_P(Screens, EveryStateOfTheWindow) {
  const QImage empty = ScreenOf(win.get());
  EXPECT_TRUE(empty.save(ArtefactDir() + QLatin1Char('/') + Name("1-empty")));
  EXPECT_GT(Colours(empty), 10);

  // The add menu under its button.
  QMenuEx* menu = A::AddMenu(Ctrl());
  QTest::mouseClick(A::Add(Ctrl()), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }, 5000));
  QTest::qWait(100);
  ShootWith(win.get(), menu, Name("2-add-menu"));
  menu->hide();

  ShootDialog<CLocalFileDlg>(FILE_ITEM_LOCAL, "3-local", "3-local-hint");
  ShootDialog<CStreamFileDlg>(FILE_ITEM_STREAM, "4-network", "4-network-hint");
  ShootDialog<CDeskTopFileDlg>(FILE_ITEM_DESKTOP, "5-desktop", "5-desktop-hint");

  Boxes boxes;
  // Every result box.
  for (int code : {1, 2, 19, 35, 67, 131, 259}) {
    boxes.ShootNext(Name(QStringLiteral("6-result-%1").arg(code).toLatin1().constData()));
    win->OnDetRet(code);
  }
  EXPECT_EQ(boxes.seen.size(), 7u);

  // The one-desktop-task box, over a real desktop task.
  win->OnPublic(2, 2, QStringLiteral("desk"), QStringLiteral("Desktop"), QStringLiteral("deskcast"));
  boxes.ShootNext(Name("7-one-desktop-task"));
  win->OnShowDlg(FILE_ITEM_DESKTOP);
  EXPECT_EQ(boxes.seen.size(), 8u);
  ASSERT_TRUE(WaitFor([&] { return Table()->rowCount() == 1 && Button(0)->GetState() == PUBLISH_SUCCESS; }, 60000));

  // Rows of all three kinds in each state (the rows after the first have no
  // thread behind them: their records come from the test).
  const char* names[3] = {"lobby.ts", "gate cam", "desktop"};
  int id = 1000;
  for (int state : {0, 1, 2})
    for (int kind : {0, 1, 2}) {
      emit win->SigAddItem(kind, id, QLatin1String(names[kind]), state == 1 ? 0 : 2,
                           CPublishSettings::GetInstance()->RandomName());
      STTASKINFO info;
      info.iTaskId = id++;
      info.iState = state;
      emit win->SigUpdateTaskState(info);
    }
  win->resize(980, 520);
  QTest::qWait(200);
  QTest::mouseClick(Table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    Table()->cellWidget(2, 1)->geometry().center());
  QTest::qWait(100);
  Screenshot(win.get(), Name("8-table"));

  // The context menu over a row.
  QMenuEx* context = A::Menu(Table());
  const QPoint at = Table()->cellWidget(3, 2)->geometry().center();
  QTest::mousePress(Table()->viewport(), Qt::RightButton, Qt::NoModifier, at);
  QTest::mouseRelease(Table()->viewport(), Qt::RightButton, Qt::NoModifier, at);
  ASSERT_TRUE(WaitFor([&] { return context->isVisible(); }, 5000));
  QTest::qWait(100);
  ShootWith(win.get(), context, Name("9-context-menu"));
  context->hide();
}

INSTANTIATE_TEST_SUITE_P(Languages, Screens, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 1 ? "Chinese" : "English"; });
