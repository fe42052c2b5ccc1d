// The file task table under X over the real conversion library: rows run in
// turn on the table's own one-second poll, outputs checked by ffprobe, the
// questions answered as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QScreen>
#include <QUrl>
#include <cstdio>
#include <string>
#include <vector>

#include "FileCvtStateWidget.h"
#include "FileCvtTableWidget.h"
#include "LangText.h"
#include "messagebox.h"

// Lets GoogleTest print a QString as text when a comparison fails. It is found through the
// argument's namespace, so it has to stand in the global one beside QString and not in the unnamed
// namespace below.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

QString Fixture(const char* name) {
  return (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/recastlib/")) + QLatin1String(name);
}

// Collects standard output and drops the exit status, so a command that fails shows as missing
// text.
std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// One ffprobe run for several files: per file its streams as
// "codec_name,codec_type" lines, files apart by a line "--".
std::string StreamsOf(const QStringList& files) {
  // The commands are joined by semicolons, so a file that ffprobe cannot read still leaves its
  // "--" line and the files after it keep their places. Each path sits in single quotes inside a
  // double-quoted string and must hold neither kind of quote.
  std::string cmd;
  for (const QString& f : files)
    cmd += "ffprobe -v error -show_entries stream=codec_name,codec_type -of csv=p=0 '" +
           f.toStdString() + "'; echo --; ";
  return Capture("sh -c \"" + cmd + "\"");
}

// Answers the modal message boxes: OK or Cancel, keeping their texts.
class BoxAnswerer : public QObject {
 public:
  // A modal box keeps the test inside the table's call until it closes, so the answer has to come
  // from a timer that fires in the box's own event loop. The object must therefore exist before
  // the call that may ask.
  explicit BoxAnswerer(bool accept) : m_accept(accept) {
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      // No box open, or another kind of modal widget, gives null here and the timer just tries
      // again 20 ms later.
      auto* box = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      // The texts are taken before the answer closes the box. One question yields two of them, its
      // title and its message, which the deletion test counts.
      for (QLabel* l : box->findChildren<QLabel*>())
        if (!l->text().isEmpty()) texts << l->text();
      if (m_accept)
        box->OnBtnOKClicked();
      else
        box->OnBtnCancelClicked();
    });
    m_timer.start();
  }
  QStringList texts;

 private:
  bool m_accept;
  QTimer m_timer;
};

// Stands in for the desktop's opener. QDesktopServices calls the slot by its name, so the class
// needs Q_OBJECT and the moc include at the end of the file.
class UrlCatcher : public QObject {
  Q_OBJECT
 public slots:
  void open(const QUrl& url) { urls << url; }

 public:
  QList<QUrl> urls;
};

// GoogleTest builds a new fixture for every test, so each starts with an empty table and an empty
// output folder. Tests add rows, start the run and then wait in the event loop, without which the
// table's poll could not fire.
class FileTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadLangTable_en(QStringLiteral(":/Recaster/LanguageXML/Language_en.xml"));
    LoadLangTable_zh(QStringLiteral(":/Recaster/LanguageXML/Language_zh_chs.xml"));
    // 1 selects English and 0 Chinese. It is set before Init so that the table is built with the
    // English texts the tests compare.
    SetTextLanguage(1);
    // A missing fixture file stops the test here instead of looking like a failed conversion
    // later.
    ASSERT_TRUE(QFile::exists(Fixture("src.ts")));
    ASSERT_TRUE(m_table.Init());
    m_table.resize(900, 300);
    m_table.show();
    // The window has to be on screen because Text() looks for visible labels, and a child of a
    // hidden window does not count as visible.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_table));
  }
  // The language is shared by the whole program and would otherwise carry over into the next test.
  void TearDown() override { SetTextLanguage(0); }

  // A task of `src` into the temporary folder, named after `name`.
  ITEM_INFO Task(const QString& src, const char* name, int container = 4, int video = 3,
                 int audio = 1) {
    ITEM_INFO item{};
    CopyFieldText(item.szSrcPath, src.toLocal8Bit().constData());
    // The source name comes from `name` and not from the file, so rows made from the same source
    // can be told apart.
    CopyFieldText(item.szSrcName, QByteArray(name).append(".ts").constData());
    item.llFileSize = QFileInfo(src).size();
    // The target is given the source's extension on purpose; adding the row has to replace it with
    // that of the chosen container.
    const QString dst = m_out.path() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".ts");
    CopyFieldText(item.szDstPath, dst.toLocal8Bit().constData());
    item.stDstPara = MEDIA_PARA{container, video, 0, 0, 0, audio, 0, 0, 0, 0.0f};
    return item;
  }
  // A task that takes some seconds: the long source re-encoded larger, so
  // that polls find it running.
  ITEM_INFO SlowTask(const char* name) {
    ITEM_INFO item = Task(Fixture("long.ts"), name, 4, 3, 1);  // MP4, H.264, AAC
    item.stDstPara.nWidth = 640;
    item.stDstPara.nHeight = 480;
    item.stDstPara.nVideoBitrate = 800;
    return item;
  }
  void Add(ITEM_INFO item) { m_table.AddItem(item); }
  // Reads the state from the row's cell, while Stored() reads it from the row's record. They are
  // kept apart so that a test can check both the display and the data.
  int Shown(int row) { return m_table.StateCell(row)->GetState(); }
  int Stored(int row) { return m_table.RowRecord(row).nState; }
  // Finds the state label by the end of its object name and by being the visible one. Gives an
  // empty string when no such label is visible.
  QString Text(int row) {
    for (QLabel* l : m_table.StateCell(row)->findChildren<QLabel*>())
      if (l->objectName().endsWith(QLatin1String("_STATE")) && l->isVisible()) return l->text();
    return QString();
  }
  QString Output(int row) { return m_table.item(row, 3)->text(); }
  // True when the table runs, this row is its current one, the cell shows state 6 and the
  // percentage has reached `atLeast`. Asking for at least 1 also proves that a poll has already
  // brought in progress.
  bool Converting(int row, int atLeast = 0) {
    return m_table.IsRunning() && m_table.CurrentRow() == row && Shown(row) == 6 &&
           m_table.StateCell(row)->GetProgress() >= atLeast;
  }
  // Runs the event loop while waiting, which is what lets the table's timer work. The spy must be
  // made before the start, or a finish signal sent early would be missed.
  bool WaitFinished(QSignalSpy& finished, int ms = 90000) {
    return QTest::qWaitFor([&] { return finished.count() > 0; }, ms);
  }
  void SelectRow(int row) { m_table.selectRow(row); }

  // Declared before the table and so destroyed after it: the table goes first, while its output
  // folder still exists.
  QTemporaryDir m_out;
  FileCvtTableWidget m_table;
};

// The start time is written as yyyyMMddhhmmss, 14 digits, between an underscore and the target
// extension.
const QRegularExpression kStamped(QStringLiteral("_\\d{14}\\.(mp4|mkv|avi)$"));

TEST_F(FileTableTest, RowsConvertInTurnAndARowAddedDuringTheRunFollows) {
  Add(Task(Fixture("src.ts"), "first", 4, 3, 1));   // MP4, H.264, AAC
  Add(Task(Fixture("src.ts"), "second", 9, 3, 0));  // MKV, H.264, MP2
  Add(Task(Fixture("src.ts"), "third", 7, 2, 0));   // AVI, MPEG-4, MP2
  EXPECT_EQ(m_table.columnCount(), 4);
  EXPECT_EQ(m_table.horizontalHeaderItem(1)->text(), QStringLiteral("Size"));
  // Before the start: the folder; the target extension replaced the source's.
  EXPECT_EQ(Output(0), m_out.path() + QLatin1Char('/'));
  EXPECT_TRUE(QString::fromLocal8Bit(m_table.RowRecord(1).szDstPath).endsWith(QStringLiteral("second.mkv")));
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(Stored(row), 0);
    EXPECT_EQ(Text(row), QStringLiteral("Unconverted"));
  }

  QSignalSpy finished(&m_table, &FileCvtTableWidget::SigFileCvtFinished);
  QList<int> order;
  QTimer watch;
  // Notes the current row whenever it differs from the last one noted. Looking every 20 ms is fine
  // enough because the table itself polls once a second.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (m_table.IsRunning() && (order.isEmpty() || order.last() != m_table.CurrentRow()))
      order << m_table.CurrentRow();
  });
  watch.start(20);
  // The stamp holds whole seconds: a start at 10.7 is stamped 10 and would seem to lie before a
  // time taken at 10.6. Going back one second, to 9.6, allows for that.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  m_table.StartConvert();
  ASSERT_TRUE(m_table.IsRunning());
  EXPECT_EQ(Stored(1), 1);
  EXPECT_EQ(Text(1), QStringLiteral("Waiting"));
  // Once started, the output column holds the full path with the start time.
  EXPECT_TRUE(kStamped.match(Output(0)).hasMatch()) << Output(0).toStdString();
  // Searches for the last underscore, since the temporary folder's own path may contain some.
  const QString stamp = Output(0).mid(Output(0).lastIndexOf(QLatin1Char('_')) + 1, 14);
  const QDateTime started = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddhhmmss"));
  EXPECT_GE(started, before);
  EXPECT_LE(started, QDateTime::currentDateTime());

  // A row added during the run joins the queue.
  Add(Task(Fixture("src.ts"), "fourth", 4, 3, 1));
  EXPECT_EQ(Stored(3), 1);
  EXPECT_EQ(Text(3), QStringLiteral("Waiting"));

  ASSERT_TRUE(WaitFinished(finished));
  EXPECT_EQ(order, (QList<int>{0, 1, 2, 3}));
  EXPECT_FALSE(m_table.IsRunning());
  QStringList outputs;
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(Stored(row), 3);
    EXPECT_EQ(Text(row), QStringLiteral("Done"));
    EXPECT_TRUE(kStamped.match(Output(row)).hasMatch()) << Output(row).toStdString();
    // The column and the record must hold the same stamped path, as both are used to find the
    // output.
    EXPECT_EQ(QString::fromLocal8Bit(m_table.RowRecord(row).szDstPath), Output(row));
    outputs << Output(row);
  }
  EXPECT_EQ(StreamsOf(outputs),
            "h264,video\naac,audio\n--\n"
            "h264,video\nmp2,audio\n--\n"
            "mpeg4,video\nmp2,audio\n--\n"
            "h264,video\naac,audio\n--\n");

  // Nothing left to run: the finish comes at once and no poll starts.
  finished.clear();
  // The spy was cleared, so the one signal counted below belongs to this second start.
  m_table.StartConvert();
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(m_table.IsRunning());
}

// Every failure keeps the state's own text and tells, beside it, what
// failed: the source, the codec, the container, the writing, the full disk.
TEST_F(FileTableTest, AFailedTaskTellsWhatFailed) {
  // The source's checksum is compared again at the end, to show that five failed conversions left
  // the file as it was.
  const QString src = Fixture("copy/h264_aac.mp4");
  const std::string md5 = "md5sum '" + src.toStdString() + "'";
  const std::string before = Capture(md5);
  // A file where the output folder should be cannot become one.
  QFile blocker(m_out.path() + QStringLiteral("/blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  struct Case { ITEM_INFO item; const char* key; };
  // Audio index 8 leaves the sound out, so that in those cases nothing but the named cause can
  // fail. The container case needs a sound track, because the refused pair is its point.
  std::vector<Case> cases = {
      {Task(m_out.path() + QStringLiteral("/missing.mp4"), "source", 9, 3, 8), "FMT_FailSource"},
      {Task(src, "codec", 7, 2, 8), "FMT_FailCodec"},         // AVI, MPEG4, a picture too large
      {Task(src, "container", 4, 3, 2), "FMT_FailContainer"}, // MP4 with G711A
      {Task(src, "writing", 9, 3, 8), "FMT_FailWrite"},
      {Task(src, "full", 9, 3, 8), "FMT_FailDiskFull"},
  };
  cases[1].item.stDstPara.nWidth = cases[1].item.stDstPara.nHeight = 9000;
  CopyFieldText(cases[3].item.szDstPath, (blocker.fileName() + QStringLiteral("/writing.ts")).toLocal8Bit().constData());
  // The full disk: the temporary names of the outputs the next half minute
  // could start lead to a device that is always full.
  const QDateTime now = QDateTime::currentDateTime();
  // The last row starts after the four before it have failed, so its stamp is not known in
  // advance. One link for each second from now to now + 29 covers the likely names.
  for (int s = 0; s < 30; ++s) {
    const QString part = m_out.path() + QStringLiteral("/full_") +
                         now.addSecs(s).toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".mkv.part");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), part));
  }
  for (const Case& c : cases) Add(c.item);
  QSignalSpy finished(&m_table, SIGNAL(SigFileCvtFinished()));
  m_table.StartConvert();
  // The run still reaches its finish signal when no row succeeds.
  ASSERT_TRUE(WaitFinished(finished));
  // The tooltip is put together from two texts, so a language change has to rebuild it as well as
  // the label. Starting with English checks what the run itself left, and Chinese checks the
  // rebuilding.
  for (int language : {1, 0}) {
    SetTextLanguage(language);
    m_table.ReTranslateUI();
    for (int row = 0; row < (int)cases.size(); ++row) {
      SCOPED_TRACE(cases[row].key);
      EXPECT_EQ(Stored(row), 4);
      EXPECT_EQ(Text(row), FindLangText(QStringLiteral("FMT_ConvertError")));
      EXPECT_EQ(m_table.StateCell(row)->toolTip(), FindLangText(QStringLiteral("FMT_ConvertError")) +
                                                       QLatin1Char(' ') + FindLangText(QLatin1String(cases[row].key)));
    }
  }
  SetTextLanguage(1);
  m_table.ReTranslateUI();
  const QString shots = QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts/recaster");
  QDir().mkpath(shots);
  EXPECT_TRUE(m_table.grab().save(shots + QStringLiteral("/filetable_failures.png")));
  // The full disk's reason as the user sees it, pointing at its state.
  FileCvtStateWidget* full = m_table.StateCell(4);
  QToolTip::showText(full->mapToGlobal(full->rect().center()), full->toolTip(), full);
  ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
  // Gives the tooltip time to be painted before the screen is copied.
  QTest::qWait(200);
  // A tooltip is a window of its own and would be absent from the table's grab, so this copies the
  // table's area from the screen.
  EXPECT_TRUE(QApplication::primaryScreen()
                  ->grabWindow(0, m_table.mapToGlobal(QPoint()).x(), m_table.mapToGlobal(QPoint()).y(), 900, 300)
                  .save(shots + QStringLiteral("/filetable_failure_tip.png")));
  QToolTip::hideText();
  EXPECT_EQ(Capture(md5), before);
  // Nothing of the failed outputs stands but the links put there.
  for (const QString& name : QDir(m_out.path()).entryList(QDir::Files | QDir::System))
    EXPECT_TRUE(name == QLatin1String("blocker") || name.endsWith(QLatin1String(".mkv.part"))) << name.toStdString();
}

TEST_F(FileTableTest, PausingStopsThePollAndKeepsThePercentage) {
  Add(SlowTask("long"));
  QSignalSpy finished(&m_table, &FileCvtTableWidget::SigFileCvtFinished);
  m_table.StartConvert();
  // Also ends when the run finishes, so a conversion that is too quick fails at once with the
  // message below instead of waiting out the 30 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Converting(0, 1) || finished.count(); }, 30000));
  ASSERT_TRUE(Converting(0, 1)) << "the conversion ended before the first poll: state "
                                << Stored(0) << " " << Text(0).toStdString();
  // The same call pauses and resumes; the second one below continues the run.
  m_table.PauseConvert();
  EXPECT_TRUE(m_table.IsPaused());
  const int kept = m_table.StateCell(0)->GetProgress();
  QTest::qWait(2500);  // two polls' time, in which nothing may change
  EXPECT_EQ(m_table.StateCell(0)->GetProgress(), kept);
  // A paused row keeps the converting state, so the progress bar stays in place.
  EXPECT_EQ(Shown(0), 6);
  m_table.PauseConvert();
  EXPECT_FALSE(m_table.IsPaused());
  ASSERT_TRUE(WaitFinished(finished));
  EXPECT_EQ(Stored(0), 3);
}

TEST_F(FileTableTest, StoppingDuringTheSecondTask) {
  Add(Task(Fixture("src.ts"), "one"));
  Add(SlowTask("two"));
  Add(Task(Fixture("src.ts"), "three"));
  m_table.StartConvert();
  // At this point the first row is done, the second converts and the third waits, so one stop
  // meets all three situations.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Converting(1); }, 30000));
  // Read before the stop, while the column is sure to hold the stamped path.
  const QString second = Output(1);
  ASSERT_TRUE(kStamped.match(second).hasMatch());
  m_table.StopConvert();
  EXPECT_FALSE(m_table.IsRunning());
  EXPECT_EQ(Stored(0), 3);
  EXPECT_EQ(Text(0), QStringLiteral("Done"));
  // The interrupted row and the waiting row both go back to 0, so a later start can take them up
  // again.
  for (int row : {1, 2}) {
    EXPECT_EQ(Stored(row), 0);
    EXPECT_EQ(Text(row), QStringLiteral("Unconverted"));
  }
  EXPECT_FALSE(QFile::exists(second));
  // Nothing of the second task is left in the folder, under any name.
  const QStringList left = QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(left.size(), 1) << left.join(QLatin1Char(',')).toStdString();
  // The poll has stopped too.
  QTest::qWait(1200);
  EXPECT_EQ(Stored(1), 0);
}

TEST_F(FileTableTest, MovingTheConvertingRowKeepsPollingItsTask) {
  Add(Task(Fixture("src.ts"), "one"));
  Add(SlowTask("two"));
  Add(Task(Fixture("src.ts"), "three"));
  QSignalSpy finished(&m_table, &FileCvtTableWidget::SigFileCvtFinished);
  m_table.StartConvert();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Converting(1); }, 30000));
  const QString converting = Output(1);
  SelectRow(1);
  // The order goes from one, two, three to two, one, three. The current row has to follow its task
  // to 0, or the next poll would write the progress into the finished row.
  m_table.MoveUpItem();
  EXPECT_EQ(m_table.CurrentRow(), 0);
  EXPECT_EQ(Output(0), converting);
  EXPECT_EQ(Text(1), QStringLiteral("Done"));
  EXPECT_EQ(Shown(0), 6);
  // The neighbour moving past it keeps it too.
  SelectRow(1);
  // Here "one" is the selected row and moves up, which pushes the converting task down to row 1
  // without its being selected.
  m_table.MoveUpItem();
  EXPECT_EQ(m_table.CurrentRow(), 1);
  EXPECT_EQ(Output(1), converting);
  SelectRow(1);
  // The order is now one, three, two, with the converting task last.
  m_table.MoveDownItem();
  EXPECT_EQ(m_table.CurrentRow(), 2);
  EXPECT_EQ(Output(2), converting);
  // Kept to show that later polls reach the cell at the new row: its value must have grown by the
  // end.
  const int progress = m_table.StateCell(2)->GetProgress();
  // "three" now waits above the converting row, so the run can complete it only if the search for
  // the next task does not just go downwards.
  ASSERT_TRUE(WaitFinished(finished));
  EXPECT_GT(m_table.StateCell(2)->GetProgress(), progress);
  EXPECT_EQ(Output(2), converting);
  EXPECT_EQ(Stored(2), 3);
  EXPECT_TRUE(QFile::exists(converting));
  // Row 1 was "one", moved past, then "three" waited below: all done.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Stored(row), 3) << row;
}

TEST_F(FileTableTest, DeletingTheConvertingRowAsksFirst) {
  Add(SlowTask("long"));
  Add(Task(Fixture("src.ts"), "short"));
  QSignalSpy finished(&m_table, &FileCvtTableWidget::SigFileCvtFinished);
  QSignalSpy deleted(&m_table, &FileCvtTableWidget::SigDeleteConvertingFile);
  m_table.StartConvert();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Converting(0); }, 30000));
  SelectRow(0);
  {
    // The inner block ends this answerer's timer before the next one is made; otherwise the two
    // would compete for the second box.
    BoxAnswerer no(false);
    // Mode 2 deletes the selected row. A refusal returns false and must leave the rows, the run
    // and the signal count untouched.
    EXPECT_FALSE(m_table.CleanItems(2));
    EXPECT_TRUE(no.texts.contains(QStringLiteral("The file is being converted. Delete it?")));
    EXPECT_TRUE(no.texts.contains(QStringLiteral("Hint")));
  }
  EXPECT_EQ(m_table.rowCount(), 2);
  EXPECT_EQ(deleted.count(), 0);
  EXPECT_TRUE(m_table.IsRunning());
  {
    BoxAnswerer yes(true);
    // Accepting removes the row and its conversion but not the run: "short" moves up to row 0 and
    // is converted next.
    EXPECT_TRUE(m_table.DeleteCurrentItem());
    EXPECT_EQ(yes.texts.size(), 2);
  }
  EXPECT_EQ(deleted.count(), 1);
  ASSERT_EQ(m_table.rowCount(), 1);
  ASSERT_TRUE(WaitFinished(finished));
  EXPECT_EQ(Stored(0), 3);
  // The single file is the output of "short"; what the deleted task had written is gone.
  EXPECT_EQ(QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

  // Other rows go without a question.
  Add(Task(Fixture("src.ts"), "idle"));
  SelectRow(1);
  // Set to refuse: if a question came up after all, the deletion would return false and the test
  // would fail.
  BoxAnswerer none(false);
  EXPECT_TRUE(m_table.DeleteCurrentItem());
  EXPECT_TRUE(none.texts.isEmpty());
  EXPECT_EQ(m_table.rowCount(), 1);
}

TEST_F(FileTableTest, RefusedAndVanishedSourcesFailAtOnceAndTheNextRowRuns) {
  QTemporaryDir sources;
  const QString doomed = sources.path() + QStringLiteral("/doomed.ts");
  ASSERT_TRUE(QFile::copy(Fixture("src.ts"), doomed));
  Add(Task(Fixture("src.ts"), "g711", 4, 3, 2));  // G.711 A-law in MP4: refused
  Add(Task(doomed, "vanished"));
  Add(Task(Fixture("src.ts"), "good"));
  // Removed after the row was added and before the start, so the failure has to come from starting
  // the task and not from adding it.
  QFile::remove(doomed);
  QSignalSpy finished(&m_table, &FileCvtTableWidget::SigFileCvtFinished);
  m_table.StartConvert();
  // The refusal is handled inside StartConvert: the state is already 4 on return, with no event
  // loop run in between, and the table goes on to the next row.
  EXPECT_EQ(Stored(0), 4);
  EXPECT_EQ(Text(0), QStringLiteral("Converting error."));
  EXPECT_TRUE(m_table.IsRunning());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Stored(1) == 4; }, 5000));
  EXPECT_EQ(Text(1), QStringLiteral("Converting error."));
  ASSERT_TRUE(WaitFinished(finished));
  EXPECT_EQ(Stored(2), 3);
  EXPECT_EQ(QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(FileTableTest, EditingAndCleaning) {
  Add(Task(Fixture("src.ts"), "one"));
  QSignalSpy finished(&m_table, &FileCvtTableWidget::SigFileCvtFinished);
  m_table.StartConvert();
  ASSERT_TRUE(WaitFinished(finished));
  // Added after the run has finished, so it stays unconverted and gives the editing checks a row
  // of each kind.
  Add(Task(Fixture("src.ts"), "two"));

  ITEM_INFO got{};
  SelectRow(0);
  {
    BoxAnswerer ok(true);
    // A finished row cannot be edited: the call tells the user so and returns false.
    EXPECT_FALSE(m_table.GetCurrentItemInfo(got));
    EXPECT_TRUE(ok.texts.contains(
        QStringLiteral("You can only edit the target parameters for the unconverted item.")));
  }
  SelectRow(1);
  {
    BoxAnswerer none(true);
    ASSERT_TRUE(m_table.GetCurrentItemInfo(got));
    EXPECT_TRUE(none.texts.isEmpty());
  }
  EXPECT_STREQ(got.szSrcName, "two.ts");
  got.stDstPara.nVideoBitrate = 512;
  // The edited values sit in the test's own record, so the row changes when they are handed back
  // here.
  m_table.SetCurrentItemInfo(got);
  EXPECT_EQ(m_table.RowRecord(1).stDstPara.nVideoBitrate, 512);
  QList<ITEM_INFO> all;
  m_table.GetAllItemInfo(all);
  ASSERT_EQ(all.size(), 2);
  EXPECT_EQ(all[0].nState, 3);
  EXPECT_EQ(all[1].nState, 0);
  // Row 1 is selected and not yet started, so its output is still the bare folder.
  EXPECT_EQ(m_table.GetCurrentOutputText(), m_out.path() + QLatin1Char('/'));

  // The folder goes to the desktop's opener.
  UrlCatcher catcher;
  // Takes over file addresses for the whole program, so no file manager opens during the test. It
  // is unset right after the call, before the catcher goes out of scope.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
  SelectRow(0);
  m_table.OpenOutputFolder();
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  ASSERT_EQ(catcher.urls.size(), 1);
  // Row 0 shows a full file path by now, yet the address opened must be its folder, with the
  // closing slash.
  EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(m_out.path() + QLatin1Char('/')));

  // The done rows go.
  EXPECT_TRUE(m_table.CleanItems(0));
  ASSERT_EQ(m_table.rowCount(), 1);
  EXPECT_STREQ(m_table.RowRecord(0).szSrcName, "two.ts");
  // All rows go, without a question while nothing runs.
  BoxAnswerer none(true);
  // Mode 1 clears the whole table, while mode 0 above took the finished row and left the
  // unconverted one.
  EXPECT_TRUE(m_table.CleanItems(1));
  EXPECT_TRUE(none.texts.isEmpty());
  EXPECT_EQ(m_table.rowCount(), 0);
}

TEST_F(FileTableTest, ClearingAllWhileRunningAsks) {
  Add(SlowTask("long"));
  m_table.StartConvert();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Converting(0); }, 30000));
  {
    BoxAnswerer no(false);
    // Refusing keeps the row and lets the conversion go on.
    EXPECT_FALSE(m_table.CleanItems(1));
    EXPECT_TRUE(no.texts.contains(QStringLiteral("Some files are being converted. Clear all the files?")));
  }
  EXPECT_EQ(m_table.rowCount(), 1);
  EXPECT_TRUE(m_table.IsRunning());
  BoxAnswerer yes(true);
  // The clearing stops the conversion before it returns: the checks below run no event loop, and
  // already find no row, no run and no partial file.
  EXPECT_TRUE(m_table.CleanItems(1));
  EXPECT_EQ(m_table.rowCount(), 0);
  EXPECT_FALSE(m_table.IsRunning());
  EXPECT_TRUE(QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(FileTableTest, RightPressAndLanguage) {
  Add(Task(Fixture("src.ts"), "one"));
  QSignalSpy menu(&m_table, &FileCvtTableWidget::SigShowFileTableRightMenu);
  // The item's rectangle is in viewport coordinates, which is why the mouse events go to the
  // viewport and not to the table.
  const QPoint inRow = m_table.visualItemRect(m_table.item(0, 0)).center();
  QTest::mousePress(m_table.viewport(), Qt::RightButton, Qt::NoModifier, inRow);
  QTest::mouseRelease(m_table.viewport(), Qt::RightButton, Qt::NoModifier, inRow);
  // One signal for press and release together, so the menu is asked for once per click.
  EXPECT_EQ(menu.count(), 1);
  // Its normal handling still runs: the press selects the row.
  EXPECT_TRUE(m_table.item(0, 0)->isSelected());
  QTest::mouseClick(m_table.viewport(), Qt::LeftButton, Qt::NoModifier, inRow);
  EXPECT_EQ(menu.count(), 1);

  SetTextLanguage(0);
  // Texts already on screen are replaced by this call; it has to reach the header and the state
  // label inside the cell.
  m_table.ReTranslateUI();
  EXPECT_EQ(m_table.horizontalHeaderItem(0)->text(), QString::fromUtf8("源文件"));
  EXPECT_EQ(Text(0), QString::fromUtf8("未转换"));
}

TEST_F(FileTableTest, EveryStateOnScreen) {
  for (int state = 0; state <= 6; ++state) Add(Task(Fixture("src.ts"), "row"));
  for (int state = 0; state <= 5; ++state) m_table.SetRowState(state, state);
  // The progress is set before the row enters state 6, and the bar must still read 42 afterwards,
  // so entering the state may not reset it.
  m_table.StateCell(6)->SetProgress(42);
  m_table.SetRowState(6, 6);
  // Object names of the state labels, indexed by states 0 to 5. State 6 has a progress bar instead
  // of a label.
  const char* names[6] = {"NONSTART_STATE", "WAITTING_STATE", "MANUSTOP_STATE",
                          "FINISHED_STATE", "F_CONERROR_STATE", "SETERROR_STATE"};
  // Text colours by state, 0 to 6. They are checked on the first and the last column of the row.
  const QRgb colours[7] = {qRgb(79, 63, 63),  qRgb(141, 141, 141), qRgb(255, 138, 0),
                           qRgb(78, 165, 8),  qRgb(214, 48, 48),   qRgb(141, 64, 228),
                           qRgb(33, 33, 33)};
  for (int row = 0; row <= 6; ++row) {
    EXPECT_EQ(Shown(row), row);
    EXPECT_EQ(m_table.item(row, 0)->foreground().color().rgb(), colours[row]) << row;
    EXPECT_EQ(m_table.item(row, 3)->foreground().color().rgb(), colours[row]) << row;
    // The name list ends at state 5, so row 6 must not index it.
    if (row < 6) {
      EXPECT_NE(m_table.StateCell(row)->findChild<QLabel*>(QLatin1String(names[row])), nullptr) << row;
    }
  }
  QProgressBar* bar = m_table.StateCell(6)->findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->value(), 42);
  // Codes outside the table change nothing.
  m_table.SetRowState(0, 7);
  // 7 is the first code past the known states 0 to 6; the row has to keep its state and its
  // colour.
  EXPECT_EQ(Shown(0), 0);
  EXPECT_EQ(m_table.item(0, 0)->foreground().color().rgb(), colours[0]);

  const QString dir = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts/recaster"));
  QDir().mkpath(dir);
  // Lets pending layout and paint events run, so that the picture shows the states just set.
  QApplication::processEvents();
  EXPECT_TRUE(m_table.grab().save(dir + QStringLiteral("/file-table-states.png")));
}

}  // namespace

#include "FileCvtTableTest.moc"
