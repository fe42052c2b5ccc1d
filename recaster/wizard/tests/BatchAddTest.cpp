// The batch insertion: the pacing thread's indexes, its stop, and the file
// table taking a batch row by row on the GUI thread.
#include <memory>

#include "BatchAddThread.h"
#include "FileCvtTableWidget.h"
#include "WizardTestSupport.h"

namespace {

class BatchTest : public RecasterDialogTest {};

TEST_F(BatchTest, TheThreadSignalsEachIndexOnceInOrderAndStops) {
  for (int count : {0, 1, 7}) {
    BatchAddThread thread;
    QList<int> seen;
    QObject::connect(&thread, &BatchAddThread::SigLoadIndex, &thread, [&](int i) { seen << i; });
    thread.SetLoadNum(count);
    thread.StartLoad();
    ASSERT_TRUE(thread.wait(30000));
    QApplication::processEvents();
    QList<int> expected;
    for (int i = 0; i < count; ++i) expected << i;
    EXPECT_EQ(seen, expected) << count;
  }
  // A stop during a batch ends it; nothing comes after. The indexes are
  // collected on this thread: the signal comes from the pacing thread.
  BatchAddThread thread;
  QList<int> got;
  QObject::connect(&thread, &BatchAddThread::SigLoadIndex, &thread, [&](int i) { got << i; }, Qt::QueuedConnection);
  thread.SetLoadNum(100000);
  thread.StartLoad();
  ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= 3; }, 30000));
  EXPECT_TRUE(thread.StopLoad());
  EXPECT_FALSE(thread.isRunning());
  QApplication::processEvents();
  const int after = got.size();
  EXPECT_LT(after, 100000);
  QTest::qWait(60);
  EXPECT_EQ(got.size(), after);
  // A thread that is started again begins from index 0.
  got.clear();
  thread.SetLoadNum(2);
  thread.StartLoad();
  ASSERT_TRUE(thread.wait(30000));
  QApplication::processEvents();
  EXPECT_EQ(got, QList<int>({0, 1}));
}

TEST_F(BatchTest, FiveHundredRecordsArriveAsRowsInOrderAndLoadingEndsWithTheLast) {
  FileCvtTableWidget table;
  ASSERT_TRUE(table.Init());
  table.show();
  std::vector<ITEM_INFO> items(500);
  for (size_t i = 0; i < items.size(); ++i) {
    ITEM_INFO& item = items[i];
    item = ITEM_INFO{};
    CopyFieldText(item.szSrcName, QStringLiteral("r%1.ts").arg(i).toLocal8Bit().constData());
    CopyFieldText(item.szDstPath, QStringLiteral("/out/r%1.ts").arg(i).toLocal8Bit().constData());
    item.stDstPara.nContainerIndex = 7;
  }
  EXPECT_FALSE(table.IsLoading());
  // Seen after the table's own slot for the same index.
  struct Step { int index, rows; bool loading, selected; };
  QList<Step> steps;
  QObject::connect(table.BatchThread(), &BatchAddThread::SigLoadIndex, &table, [&](int i) {
    steps << Step{i, table.rowCount(), table.IsLoading(), !table.selectedItems().isEmpty()};
  });
  table.BatchAddItems(items);
  EXPECT_TRUE(table.IsLoading());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !table.IsLoading(); }, 120000));
  QApplication::processEvents();
  ASSERT_EQ(steps.size(), 500);
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(steps[i].index, i);
    EXPECT_EQ(steps[i].rows, i + 1);
    EXPECT_EQ(steps[i].loading, i < 499) << i;
    EXPECT_TRUE(steps[i].selected);
  }
  ASSERT_EQ(table.rowCount(), 500);
  for (int r : {0, 1, 250, 499}) {
    EXPECT_EQ(QString::fromLocal8Bit(table.RowRecord(r).szSrcName), QStringLiteral("r%1.ts").arg(r));
    // The table gave each path its container's extension.
    EXPECT_EQ(QString::fromLocal8Bit(table.RowRecord(r).szDstPath), QStringLiteral("/out/r%1.avi").arg(r));
  }
  EXPECT_EQ(table.selectedItems().first()->row(), 0);

  // A selection is kept; an empty batch starts no loading.
  table.selectRow(3);
  table.BatchAddItems(std::vector<ITEM_INFO>(items.begin(), items.begin() + 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !table.IsLoading(); }, 30000));
  EXPECT_EQ(table.rowCount(), 501);
  EXPECT_EQ(table.selectedItems().first()->row(), 3);
  table.BatchAddItems({});
  EXPECT_FALSE(table.IsLoading());
}

TEST_F(BatchTest, ATableGoingDuringABatchStopsItsThread) {
  auto table = std::make_unique<FileCvtTableWidget>();
  ASSERT_TRUE(table->Init());
  std::vector<ITEM_INFO> items(200, ITEM_INFO{});
  table->BatchAddItems(items);
  ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() >= 2; }, 30000));
  table.reset();
  QTest::qWait(60);  // no index reaches the deleted table
}

}  // namespace
