// The task table and the control area on the real window: the addresses of
// the rows, states by record, presses on the play picture, the context menu
// and its hit tests, delete, clear, and the buttons that follow the table.
#include <QClipboard>
#include <QSignalSpy>

#include "CastdeskTestSupport.h"
#include "PublishSettings.h"

using namespace castdesktest;

Q_DECLARE_METATYPE(EFILEITEMTYPE)

namespace {

// Published addresses name this host by the address the tests give.
const bool g_ip = [] {
  qputenv("CASTDESK_LOCAL_IP", "127.0.0.1");
  return true;
}();

class TableTest : public CastdeskTest {
 protected:
  void SetUp() override {
    CPublishSettings::GetInstance()->SetHlsPort(9123);
    CPublishSettings::GetInstance()->SetRtspPort(8554);
    Make(2);
  }
  // A row as the window adds one, without a task thread behind it.
  void AddRow(int kind, int id, const QString& name, int protocol, const QString& tail) {
    Data()->OnAddItem(kind, id, name, protocol, tail);
    // The cell widgets take their places when the table lays itself out.
    QTest::qWait(20);
  }
  void Record(int id, int state, bool remove = false) {
    STTASKINFO info;
    info.iTaskId = id;
    info.iState = state;
    info.bRemove = remove;
    Data()->OnUpdateTable(info);
  }
  QPoint CentreOf(int row, int column) {
    QWidget* w = Table()->cellWidget(row, column);
    return w->mapTo(Table()->viewport(), w->rect().center());
  }
};

}  // namespace

TEST_F(TableTest, RowAddressesByKindAndProtocol) {
  const struct {
    int kind, protocol;
    const char* tail;
    QString url, protocolText;
  } cases[] = {
      {0, 0, "cam1", "http://127.0.0.1:9123/cam1.m3u8", "HLS"},
      {0, 2, "cam1", "rtsp://127.0.0.1:8554/vod/cam1", "RTSP"},
      {1, 2, "cam2", "rtsp://127.0.0.1:8554/live/cam2", "RTSP"},
      {2, 2, "cam3", "rtsp://127.0.0.1:8554/live/cam3", "RTSP"},
      {2, 0, "cam4", "http://127.0.0.1:9123/cam4.m3u8", "HLS"},
      // A kind the table does not know gets no path; a protocol it does not
      // know gets neither scheme nor port nor suffix nor a protocol label.
      {7, 2, "cam5", "rtsp://127.0.0.1:8554/cam5", "RTSP"},
      {0, 1, "cam6", "127.0.0.1cam6", QString()},
  };
  int row = 0;
  for (const auto& c : cases) {
    AddRow(c.kind, 100 + row, QStringLiteral("task %1").arg(row), c.protocol, QLatin1String(c.tail));
    EXPECT_EQ(Cell(row, 5)->text(), c.url) << c.tail;
    if (c.protocolText.isEmpty())
      EXPECT_EQ(Table()->cellWidget(row, 3), nullptr) << c.tail;
    else
      EXPECT_EQ(Cell(row, 3)->text(), c.protocolText) << c.tail;
    EXPECT_EQ(Cell(row, 1)->text(), QStringLiteral("task %1").arg(row));
    EXPECT_TRUE(QDateTime::fromString(Cell(row, 4)->text(), QStringLiteral("yyyy.MM.dd hh:mm:ss")).isValid());
    // Every new row starts as failed, without a picture, until its first record.
    EXPECT_EQ(Cell(row, 2)->text(), QStringLiteral("Failed"));
    EXPECT_EQ(Button(row)->GetState(), PUBLISH_FAIL);
    EXPECT_TRUE(Button(row)->pixmap() == nullptr || Button(row)->pixmap()->isNull());
    EXPECT_EQ(Button(row)->GetTaskId(), 100 + row);
    ++row;
  }
}

TEST_F(TableTest, StatesFollowRecordsAndButtonsFollowTheTable) {
  QPushButton* del = A::Del(Ctrl());
  QPushButton* clear = A::Clear(Ctrl());
  EXPECT_FALSE(del->isEnabled());
  EXPECT_FALSE(clear->isEnabled());
  // The window adds the row; the buttons wait for the task's first record.
  emit win->SigAddItem(0, 7, QStringLiteral("a"), 2, QStringLiteral("t"));
  QTest::qWait(20);
  EXPECT_FALSE(del->isEnabled());
  EXPECT_FALSE(clear->isEnabled());

  QSignalSpy zero(Data(), &WidgetDataArea::SigTaskCountZero);
  const struct {
    int state;
    const char* text;
    const char* picture;  // null: no picture
    const char* tip;
  } cases[] = {{0, "Succeeded", ":/Resources/pause.png", "Pause"},
               {2, "Pause", ":/Resources/play.png", "Play"},
               {1, "Failed", nullptr, "Play"},  // the tip stays as it was
               {0, "Succeeded", ":/Resources/pause.png", "Pause"},
               {9, "Succeeded", ":/Resources/pause.png", "Pause"}};  // unknown: nothing changes
  for (const auto& c : cases) {
    Record(7, c.state);
    EXPECT_EQ(Cell(0, 2)->text(), QLatin1String(c.text)) << c.state;
    const QPixmap* shown = Button(0)->pixmap();
    if (c.picture) {
      ASSERT_TRUE(shown && !shown->isNull()) << c.state;
      EXPECT_EQ(shown->toImage(), QPixmap(QLatin1String(c.picture)).toImage()) << c.state;
    } else {
      EXPECT_TRUE(!shown || shown->isNull()) << c.state;
    }
    EXPECT_EQ(Button(0)->toolTip(), QLatin1String(c.tip)) << c.state;
    EXPECT_TRUE(del->isEnabled());
    EXPECT_TRUE(clear->isEnabled());
  }
  ASSERT_EQ(zero.size(), 5);
  for (const auto& args : zero) EXPECT_FALSE(args.at(0).toBool());
  // A record of another task changes nothing in this row.
  Record(8, 2);
  EXPECT_EQ(Cell(0, 2)->text(), QStringLiteral("Succeeded"));
}

TEST_F(TableTest, PressesOnThePlayPicture) {
  AddRow(0, 3, QStringLiteral("a"), 2, QStringLiteral("t"));
  QSignalSpy start(Data(), &WidgetDataArea::SigStartTask);
  QSignalSpy stop(Data(), &WidgetDataArea::SigStopTask);
  // Failed: a press does nothing.
  QTest::mouseClick(Button(0), Qt::LeftButton);
  EXPECT_EQ(start.size() + stop.size(), 0);
  // Publishing: the pause picture asks for a pause; the picture waits for the record.
  Record(3, 0);
  QTest::mouseClick(Button(0), Qt::LeftButton);
  ASSERT_EQ(stop.size(), 1);
  EXPECT_EQ(stop.at(0).at(0).toInt(), 3);
  EXPECT_FALSE(stop.at(0).at(1).toBool());
  EXPECT_EQ(Button(0)->GetState(), PUBLISH_SUCCESS);
  // Paused: the play picture starts the task again.
  Record(3, 2);
  QTest::mouseClick(Button(0), Qt::LeftButton);
  ASSERT_EQ(start.size(), 1);
  EXPECT_EQ(start.at(0).at(0).toInt(), 3);
  // Only the left button counts.
  QTest::mouseClick(Button(0), Qt::RightButton);
  QTest::mouseClick(Button(0), Qt::MiddleButton);
  EXPECT_EQ(start.size(), 1);
  EXPECT_EQ(stop.size(), 1);
}

TEST_F(TableTest, ContextMenuHitTests) {
  QMenuEx* menu = A::Menu(Table());
  auto rightPress = [&](QPoint at) {
    QTest::mousePress(Table()->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(Table()->viewport(), Qt::RightButton, Qt::NoModifier, at);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), Table()->viewport()->mapToGlobal(at));
    EXPECT_EQ(menu->width(), 80);
  };
  auto state = [&] {
    return std::make_tuple(A::ActDel(Table())->isEnabled(), A::ActClear(Table())->isEnabled(),
                           A::ActCopy(Table())->isEnabled());
  };
  const QPoint below(20, Table()->viewport()->height() - 5);
  // No row: everything disabled.
  rightPress(below);
  EXPECT_EQ(state(), std::make_tuple(false, false, false));
  menu->hide();

  AddRow(0, 1, QStringLiteral("a"), 2, QStringLiteral("t1"));
  AddRow(0, 2, QStringLiteral("b"), 2, QStringLiteral("t2"));
  // On a cell widget: Delete and Copy too.
  rightPress(CentreOf(1, 5));
  EXPECT_EQ(state(), std::make_tuple(true, true, true));
  menu->hide();
  // Below the rows: Clear only.
  rightPress(below);
  EXPECT_EQ(state(), std::make_tuple(false, true, false));
  menu->hide();

  // The menu's entries reach the area.
  QSignalSpy stop(Data(), &WidgetDataArea::SigStopTask);
  QTest::mouseClick(Table()->viewport(), Qt::LeftButton, Qt::NoModifier, CentreOf(0, 1));
  A::ActDel(Table())->trigger();
  ASSERT_EQ(stop.size(), 1);
  EXPECT_EQ(stop.at(0).at(0).toInt(), 1);
  EXPECT_TRUE(stop.at(0).at(1).toBool());
}

TEST_F(TableTest, LeftPressChoosesTheRowForDelete) {
  for (int i = 0; i < 3; ++i) AddRow(0, 20 + i, QStringLiteral("n%1").arg(i), 2, QStringLiteral("t%1").arg(i));
  QSignalSpy stop(Data(), &WidgetDataArea::SigStopTask);
  // Delete with no row pressed: nothing.
  emit Ctrl()->SigDel();
  EXPECT_EQ(stop.size(), 0);

  QTest::mouseClick(Table()->viewport(), Qt::LeftButton, Qt::NoModifier, CentreOf(2, 3));
  EXPECT_EQ(Table()->m_iSelRow, 2);
  QTest::mouseClick(Table()->viewport(), Qt::LeftButton, Qt::NoModifier, CentreOf(1, 0));
  EXPECT_EQ(Table()->m_iSelRow, 1);
  // The control area's delete button goes through the window's connection.
  A::Del(Ctrl())->setEnabled(true);
  QTest::mouseClick(A::Del(Ctrl()), Qt::LeftButton);
  ASSERT_EQ(stop.size(), 1);
  EXPECT_EQ(stop.at(0).at(0).toInt(), 21);
  EXPECT_TRUE(stop.at(0).at(1).toBool());
  EXPECT_EQ(Table()->m_iSelRow, -1);
  // A second delete before another left press: nothing.
  emit Ctrl()->SigDel();
  EXPECT_EQ(stop.size(), 1);
  // A left press below the rows chooses none.
  QTest::mouseClick(Table()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, Table()->viewport()->height() - 5));
  EXPECT_EQ(Table()->m_iSelRow, -1);
}

TEST_F(TableTest, ClearAsksFirst) {
  QSignalSpy stop(Data(), &WidgetDataArea::SigStopTask);
  Boxes boxes;
  // An empty table: no question, nothing sent.
  Data()->OnClear();
  EXPECT_TRUE(boxes.seen.empty());
  EXPECT_EQ(stop.size(), 0);

  for (int i = 0; i < 3; ++i) AddRow(1, 40 + i, QStringLiteral("n%1").arg(i), 2, QStringLiteral("t%1").arg(i));
  boxes.CancelNext();
  Data()->OnClear();
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Hint"));
  EXPECT_EQ(boxes.seen[0].text, QStringLiteral("The file list will be cleared. Continue?"));
  EXPECT_EQ(stop.size(), 0);

  // OK: every row asked to stop and go, the last first; the rows stay until
  // their tasks' last records.
  emit Ctrl()->SigClear();
  ASSERT_EQ(boxes.seen.size(), 2u);
  ASSERT_EQ(stop.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(stop.at(i).at(0).toInt(), 42 - i);
    EXPECT_TRUE(stop.at(i).at(1).toBool());
  }
  EXPECT_EQ(Table()->rowCount(), 3);
}

TEST_F(TableTest, LastRowRemovedEmptiesTheUrlBox) {
  AddRow(0, 60, QStringLiteral("a"), 2, QStringLiteral("ta"));
  AddRow(0, 61, QStringLiteral("b"), 0, QStringLiteral("tb"));
  Record(60, 0);
  Record(61, 0);
  CSkinButton* copy = A::Copy(Data());
  EXPECT_FALSE(copy->isEnabled());
  QTest::mouseClick(Table()->viewport(), Qt::LeftButton, Qt::NoModifier, CentreOf(1, 1));
  EXPECT_EQ(A::UrlBox(Data())->text(), QStringLiteral("http://127.0.0.1:9123/tb.m3u8"));
  EXPECT_TRUE(copy->isEnabled());
  // The copy button puts the box's text on the clipboard.
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("http://127.0.0.1:9123/tb.m3u8"));

  QSignalSpy zero(Data(), &WidgetDataArea::SigTaskCountZero);
  // A pause record with the remove flag removes the row.
  Record(61, 2, true);
  EXPECT_EQ(Table()->rowCount(), 1);
  EXPECT_TRUE(A::UrlBox(Data())->text().isEmpty());
  EXPECT_TRUE(copy->isEnabled());
  EXPECT_TRUE(A::Del(Ctrl())->isEnabled());
  Record(60, 2, true);
  EXPECT_EQ(Table()->rowCount(), 0);
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_FALSE(A::Del(Ctrl())->isEnabled());
  EXPECT_FALSE(A::Clear(Ctrl())->isEnabled());
  ASSERT_EQ(zero.size(), 2);
  EXPECT_FALSE(zero.at(0).at(0).toBool());
  EXPECT_TRUE(zero.at(1).at(0).toBool());
}

TEST_F(TableTest, AddMenuOpensUnderItsButtonAndSendsTheKind) {
  SkinMergeButton* add = A::Add(Ctrl());
  QMenuEx* menu = A::AddMenu(Ctrl());
  for (const QPoint at : {QPoint(40, 40), QPoint(700, 500)}) {
    win->move(at);
    QTest::qWait(50);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }, 5000));
    EXPECT_EQ(menu->pos(), add->mapToGlobal(QPoint(0, add->height())) + QPoint(10, 0));
    EXPECT_EQ(menu->size(), QSize(104, 84));
    menu->hide();
  }
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Local"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("Network"));
  EXPECT_EQ(actions[2]->text(), QStringLiteral("Desktop"));
  qRegisterMetaType<EFILEITEMTYPE>();
  QSignalSpy kinds(Ctrl(), &WidgetCtrlArea::SigAddTask);
  // Kept from the window, which would show a dialog.
  QObject::disconnect(Ctrl(), &WidgetCtrlArea::SigAddTask, win.get(), nullptr);
  for (QAction* a : actions) a->trigger();
  ASSERT_EQ(kinds.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(kinds.at(i).at(0).value<EFILEITEMTYPE>(), static_cast<EFILEITEMTYPE>(i));
}

TEST_F(TableTest, EscapeDoesNotClose) {
  QTest::keyClick(win.get(), Qt::Key_Escape);
  QTest::qWait(50);
  EXPECT_TRUE(win->isVisible());
  EXPECT_EQ(win->size(), QSize(729, 486));
  EXPECT_EQ(win->windowTitle(), QStringLiteral("Castdesking"));
}
