// The stream task table under X against the simulated recorder on 127.0.0.2,
// which streams a recording behind its header: a start converts and counts
// its seconds, one conversion at a time, deletions around and of the running
// row, a refused login, the header texts and the folder hook. The outputs are
// checked by ffprobe.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "DeviceStream.h"
#include "Device.h"
#include "LangText.h"
#include "Profile.h"
#include "StreamCvtStateWidget.h"
#include "StreamCvtTableWidget.h"
#include "messagebox.h"

// The state cell's test source defines the same function; inline lets both be linked into one
// program.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Eight header waits of 250 ms.
const bool kScaled = setenv("RECASTER_TIME_SCALE", "0.25", 1) == 0;

using Bytes = std::vector<uint8_t>;

// A file that can't be opened gives an empty result, not an error, so both SetUp methods check the
// contents before slicing off the 40-byte header.
Bytes ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = f.readAll();
  return Bytes(all.begin(), all.end());
}

// Returns what the command writes to standard output, read to its end. The exit status is dropped,
// so a command that fails shows only as empty or short text; add 2>&1 to the command where its
// errors matter.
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

// Answers the modal message boxes, OK or Cancel, keeping their texts.
class BoxAnswerer : public QObject {
 public:
  // A modal box holds the test inside the call that opened it, so nothing after that call can
  // press a button. This timer still fires in the box's own event loop, looks for an active box
  // every 20 ms and answers it there.
  BoxAnswerer() {
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      auto* box = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      const QString title = FindLangText(QStringLiteral("FMT_Tip"));
      // The texts are collected before the button is pressed, while the box is surely still there.
      // The title label is left out, so a test can compare the list with the question alone.
      for (QLabel* l : box->findChildren<QLabel*>())
        if (!l->text().isEmpty() && l->text() != title) texts << l->text();
      // Read at the moment of answering: a test sets accept before the call that asks.
      if (accept)
        box->OnBtnOKClicked();
      else
        box->OnBtnCancelClicked();
    });
    m_timer.start();
  }
  bool accept = true;
  QStringList texts;

 private:
  QTimer m_timer;
};

// QDesktopServices calls the handler's method by its name, so open must be a slot of a Q_OBJECT
// class. As the class is defined in a source file, the generated .moc is included at the end.
class UrlCatcher : public QObject {
  Q_OBJECT
 public slots:
  void open(const QUrl& url) { urls << url; }

 public:
  QList<QUrl> urls;
};

class StreamTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scale is set while the globals are initialised, before a test runs. If that failed, the
    // waits would not have the length the tests count on.
    ASSERT_TRUE(kScaled);
    LoadLangTable_en(QStringLiteral(":/Recaster/LanguageXML/Language_en.xml"));
    LoadLangTable_zh(QStringLiteral(":/Recaster/LanguageXML/Language_zh_chs.xml"));
    SetTextLanguage(1);
    rec = ReadAll((QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/recastlib/probe/maker_h264_g711u.mp4")));
    // The first 40 bytes go into the reply and the rest becomes the stream, so there must be more
    // than 40.
    ASSERT_GT(rec.size(), 40u);
    simdev::DeviceOptions o;
    std::string error;
    ASSERT_TRUE(simdev::ParseProfile("base old\naccount admin 80617\n", o.profile, error)) << error;
    o.udp = false;
    o.tcp6 = false;
    device.reset(new simdev::Device(o));
    simdev::ReplySpec none;
    none.none = true;  // an answer would land in the stream
    device->GetScript().Add(Answer(0x30006, none));
    // The live request: the header, then the recording, slowly enough to run for minutes.
    Bytes reply(45, 0);
    // The reply is 45 bytes: a 4-byte big-endian length of 40, the 40 header bytes from offset 4
    // to 43, and a last byte of 1 at offset 44.
    simdev::PutBe32(&reply[0], 40);
    std::copy(rec.begin(), rec.begin() + 40, reply.begin() + 4);
    reply[44] = 1;
    simdev::Rule live = Answer(0x30000, simdev::ReplySpec::Status(1, reply));
    live.stream.kind = simdev::StreamKind::Content;
    // The stream goes on where the reply's header ended; starting at 0 would send the header
    // twice.
    live.stream.content = std::make_shared<const Bytes>(rec.begin() + 40, rec.end());
    live.stream.chunkSize = 512;
    live.stream.rate = 2000;
    device->GetScript().Add(live);

    table.reset(new StreamCvtTableWidget());
    ASSERT_TRUE(table->Init());
    table->resize(632, 470);
    table->show();
    // The visibility checks and the mouse clicks need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(table.get()));
  }
  void TearDown() override {
    // Members are destroyed in reverse order, so without this reset the temporary folder and the
    // box answerer would go before the table that uses them. The device is still there while the
    // table ends its work.
    table.reset();
    SetTextLanguage(0);
  }
  // The rule is keyed by the command and holds for any session, so a test need not know the
  // session a login creates.
  static simdev::Rule Answer(uint32_t command, const simdev::ReplySpec& reply) {
    simdev::Rule r;
    r.command = command;
    r.anySession = true;
    r.reply = reply;
    return r;
  }
  // A task of channel 1 into the temporary folder, MKV with H.264 and no sound.
  STREAM_ITEM_INFO Task(const char* password = "80617") {
    // Fields not set below stay zero. The state of 3 and the .mp4 ending are inputs that AddItem
    // is expected to replace, with 0 and .mkv, as the first test checks.
    STREAM_ITEM_INFO s{};
    CopyFieldText(s.szDeviceIP, "127.0.0.2");
    CopyFieldText(s.szUserName, "admin");
    CopyFieldText(s.szPassword, password);
    s.nPort = device->TcpPort();
    s.nChannel = 1;
    s.nPackageSize = 100;
    s.nDeviceState = 3;  // whatever the page left
    CopyFieldText(s.szDstPath, (out.path() + QStringLiteral("/127.0.0.2.mp4")).toLocal8Bit().constData());
    s.stDstPara = MEDIA_PARA{9, 3, 0, 0, 0, 8, 0, 0, 0, 0.0f};
    return s;
  }
  // AddItem writes into the record it is given, so each row starts from a fresh one. The rows
  // share the device and the destination path.
  void Add(int count, const char* password = "80617") {
    for (int i = 0; i < count; ++i) {
      STREAM_ITEM_INFO s = Task(password);
      table->AddItem(&s);
    }
  }
  // What the state column says: the time if its label is visible, otherwise the first other label
  // that has a text. Only the time label is tested for visibility, which needs the table to be
  // shown.
  QString StateText(int row) {
    StreamCvtStateWidget* cell = table->StateCell(row);
    if (!cell) return QStringLiteral("<no cell>");
    const QLabel* time = cell->findChild<QLabel*>(QStringLiteral("ProgressBar"));
    if (time && time->isVisible()) return time->text();
    for (QLabel* l : cell->findChildren<QLabel*>())
      if (l != time && !l->text().isEmpty()) return l->text();
    return QString();
  }
  // Start, edit, delete and the folder hook all work on the current row, so a test selects before
  // calling them.
  void Select(int row) { table->setCurrentCell(row, 0); }
  QStringList Outputs() { return QDir(out.path()).entryList(QDir::Files, QDir::Name); }

  Bytes rec;
  std::unique_ptr<simdev::Device> device;
  std::unique_ptr<StreamCvtTableWidget> table;
  // Removes the folder with its outputs when the fixture is destroyed.
  QTemporaryDir out;
  BoxAnswerer boxes;
};

TEST_F(StreamTableTest, ARowShowsItsSourceFolderAndTargetExtension) {
  STREAM_ITEM_INFO s = Task();
  table->AddItem(&s);
  // AddItem corrects the caller's record in place: the state left over as 3 is reset and the
  // extension follows the container.
  EXPECT_EQ(s.nDeviceState, 0);
  EXPECT_EQ(QString::fromLocal8Bit(s.szDstPath), out.path() + QStringLiteral("/127.0.0.2.mkv"));
  const QString source = QStringLiteral("127.0.0.2:%1 Channel 1").arg(device->TcpPort());
  EXPECT_EQ(table->item(0, 0)->text(), source);
  EXPECT_EQ(table->item(0, 0)->toolTip(), source);
  EXPECT_EQ(table->item(0, 2)->text(), out.path() + QStringLiteral("/"));
  EXPECT_EQ(table->item(0, 0)->foreground().color(), QColor(79, 63, 63));
  EXPECT_EQ(StateText(0), QStringLiteral("Unconverted"));
  // The table's own record, apart from the caller's copy checked above.
  EXPECT_EQ(table->RowRecord(0).nDeviceState, 0);
  EXPECT_EQ(table->columnWidth(0), 190);
  EXPECT_EQ(table->columnWidth(1), 190);
}

// A start converts: the state stays "Unconverted" until the first tick shows
// 00:00:01; a second start only says that one conversion runs; the stop
// leaves the row not started and a complete file.
TEST_F(StreamTableTest, AStartConvertsCountsItsSecondsAndAStopKeepsTheFile) {
  // The second row is there for the start that must be turned down while row 0 converts.
  Add(2);
  table->StartConvert();  // no row selected
  EXPECT_EQ(table->ConvertState(), 0);
  Select(0);
  table->StartConvert();
  ASSERT_EQ(table->ConvertState(), 2);
  EXPECT_EQ(table->RowRecord(0).nDeviceState, 2);
  EXPECT_EQ(StateText(0), QStringLiteral("Unconverted"));
  // qWaitFor keeps the event loop running, so the table's ticks can arrive; a plain sleep would
  // hold them back. It returns soon after the condition holds, well before the next second changes
  // the text.
  ASSERT_TRUE(QTest::qWaitFor([&] { return table->ElapsedSeconds() >= 1; }, 10000));
  EXPECT_EQ(StateText(0), QStringLiteral("00:00:01"));

  Select(1);
  table->StartConvert();
  EXPECT_EQ(boxes.texts, QStringList{FindLangText(QStringLiteral("FMT_StreamCvtTip"))});
  // The refused start must not move the conversion to the selected row 1.
  EXPECT_EQ(table->ConvertRow(), 0);
  EXPECT_EQ(table->ConvertState(), 2);
  EXPECT_EQ(table->RowRecord(1).nDeviceState, 0);

  ASSERT_TRUE(QTest::qWaitFor([&] { return table->ElapsedSeconds() >= 3; }, 15000));
  table->StopConvert();
  EXPECT_EQ(table->ConvertState(), 0);
  EXPECT_EQ(table->RowRecord(0).nDeviceState, 0);
  EXPECT_EQ(StateText(0), QStringLiteral("Unconverted"));
  const QStringList files = Outputs();
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(files[0].startsWith(QStringLiteral("127.0.0.2_")) && files[0].endsWith(QStringLiteral(".mkv")));
  // ffprobe prints one line for each stream, so exactly "h264" also shows that the file has no
  // sound track.
  const std::string streams = Capture("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" +
                                      (out.path() + QLatin1Char('/') + files[0]).toStdString() + "'");
  EXPECT_EQ(streams, "h264\n");
}

// A row deleted above the running one: the running row moves up and goes on
// counting. The running row itself is deleted only after the question.
TEST_F(StreamTableTest, DeletionsAroundAndOfTheRunningRow) {
  // Rows 0, 1 and 2 with row 1 running: deleting row 0 turns the running one into row 0 and leaves
  // two.
  Add(3);
  Select(1);
  table->StartConvert();
  ASSERT_EQ(table->ConvertState(), 2);
  Select(0);
  EXPECT_TRUE(table->DeleteCurrentItem());
  EXPECT_TRUE(boxes.texts.isEmpty());
  EXPECT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->ConvertRow(), 0);
  // Time and text must both go on at the new index; a table that kept the old one would write the
  // time into the wrong row.
  ASSERT_TRUE(QTest::qWaitFor([&] { return table->ElapsedSeconds() >= 2; }, 15000));
  EXPECT_EQ(StateText(0), QStringLiteral("00:00:02"));

  // Created after the first deletion, so it counts only what the running row's deletion emits.
  QSignalSpy errors(table.get(), &StreamCvtTableWidget::SigStreamCvtError);
  Select(0);
  // Cancel must leave everything as it was: the row, the conversion and no signal.
  boxes.accept = false;
  EXPECT_FALSE(table->DeleteCurrentItem());
  EXPECT_EQ(boxes.texts, QStringList{FindLangText(QStringLiteral("FMT_DeleteStreamTip"))});
  EXPECT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->ConvertState(), 2);
  EXPECT_EQ(errors.count(), 0);

  boxes.accept = true;
  boxes.texts.clear();
  EXPECT_TRUE(table->DeleteCurrentItem());
  EXPECT_EQ(boxes.texts, QStringList{FindLangText(QStringLiteral("FMT_DeleteStreamTip"))});
  EXPECT_EQ(table->ConvertState(), 0);
  // Deleting the running row ends its conversion and emits the error signal once. The row goes but
  // its output file stays, as the count below shows.
  EXPECT_EQ(errors.count(), 1);
  EXPECT_EQ(table->rowCount(), 1);
  EXPECT_EQ(Outputs().size(), 1);

  // Clearing while one converts asks too.
  Select(0);
  // A new start on the remaining row also shows that the deletion left the table free to convert
  // again.
  table->StartConvert();
  ASSERT_EQ(table->ConvertState(), 2);
  boxes.texts.clear();
  boxes.accept = false;
  EXPECT_FALSE(table->CleanItems(0));
  EXPECT_EQ(table->rowCount(), 1);
  boxes.accept = true;
  EXPECT_TRUE(table->CleanItems(0));
  // The same question twice, once for the refused call and once for the accepted one, as the list
  // is not cleared between them.
  EXPECT_EQ(boxes.texts, (QStringList{FindLangText(QStringLiteral("FMT_CleanAllTip")),
                                      FindLangText(QStringLiteral("FMT_CleanAllTip"))}));
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_EQ(table->ConvertState(), 0);
}

// A refused login: the window's answer to the signal stores 0, and the row
// then shows "Converting error." in red and may be edited.
TEST_F(StreamTableTest, ARefusedLoginShowsTheErrorButLeavesTheRowEditable) {
  Add(1, "wrong");
  // Stands in for the window. It is connected before the spy, so the stop has already run when the
  // spy counts the signal.
  QObject::connect(table.get(), &StreamCvtTableWidget::SigStreamCvtError, table.get(),
                   [this] { table->StopConvert(); });
  QSignalSpy errors(table.get(), &StreamCvtTableWidget::SigStreamCvtError);
  Select(0);
  table->StartConvert();
  // There is no wait after StartConvert: the refusal must have been signalled by the time it
  // returns.
  EXPECT_EQ(errors.count(), 1);
  EXPECT_EQ(table->ConvertState(), 0);
  // Record and cell differ on purpose of the check: the stop stores 0 in the record while the cell
  // goes on showing the error. Editing goes by the record, so GetCurrentItemInfo below succeeds
  // without a box.
  EXPECT_EQ(table->RowRecord(0).nDeviceState, 0);
  EXPECT_EQ(StateText(0), QStringLiteral("Converting error."));
  EXPECT_EQ(table->item(0, 0)->foreground().color(), QColor(214, 48, 48));
  EXPECT_EQ(table->item(0, 2)->foreground().color(), QColor(214, 48, 48));
  STREAM_ITEM_INFO got{};
  EXPECT_TRUE(table->GetCurrentItemInfo(&got));
  EXPECT_TRUE(boxes.texts.isEmpty());
  EXPECT_TRUE(Outputs().isEmpty());
}

TEST_F(StreamTableTest, EditingARunningRowIsRefused) {
  Add(1);
  Select(0);
  table->StartConvert();
  ASSERT_EQ(table->ConvertState(), 2);
  STREAM_ITEM_INFO got{};
  // While the row converts, the call returns false and shows a box; after the stop the same call
  // fills the record.
  EXPECT_FALSE(table->GetCurrentItemInfo(&got));
  EXPECT_EQ(boxes.texts, QStringList{FindLangText(QStringLiteral("FMT_OpenModifyParaTip"))});
  table->StopConvert();
  EXPECT_TRUE(table->GetCurrentItemInfo(&got));
  got.nChannel = 2;
  // Only the stored record changes: channel 2 is in it while the row still reads "Channel 1".
  table->SetCurrentItemInfo(got);
  EXPECT_EQ(table->RowRecord(0).nChannel, 2);
  EXPECT_TRUE(table->item(0, 0)->text().endsWith(QStringLiteral("Channel 1")));  // texts stay
}

TEST_F(StreamTableTest, TheHeaderReadsIpUntilTheFirstRetranslation) {
  Add(1);
  EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("IP"));
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Status"));
  EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("Saving Path"));
  SetTextLanguage(0);
  // The first column starts as "IP" and gets its FMT_SourceFile text only here, so going back to
  // English gives "Source File", not "IP".
  table->ReTranslateUI();
  EXPECT_EQ(table->horizontalHeaderItem(0)->text(), FindLangText(QStringLiteral("FMT_SourceFile")));
  EXPECT_EQ(StateText(0), FindLangText(QStringLiteral("FMT_NoStart")));
  SetTextLanguage(1);
  table->ReTranslateUI();
  EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("Source File"));
}

TEST_F(StreamTableTest, TheFolderHookGetsTheRowsOutputFolder) {
  UrlCatcher catcher;
  // The handler applies to the whole process and takes file URLs instead of the desktop. It must
  // be unset before catcher goes out of scope.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
  // Must open nothing: the single URL expected below comes from the second call.
  table->OpenOutputFolder();  // no row
  Add(1);
  Select(0);
  table->OpenOutputFolder();
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(out.path() + QStringLiteral("/")));
}

TEST_F(StreamTableTest, ARightPressAnnouncesTheMenuFirst) {
  Add(1);
  QSignalSpy menu(table.get(), &StreamCvtTableWidget::SigShowStreamTableRightMenu);
  QTest::mouseClick(table->viewport(), Qt::RightButton, {}, table->visualItemRect(table->item(0, 0)).center());
  EXPECT_EQ(menu.count(), 1);
  // The right press also makes the row under the pointer current, so a menu acts on the row that
  // was clicked.
  EXPECT_EQ(table->currentRow(), 0);
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 0)).center());
  EXPECT_EQ(menu.count(), 1);
}

// The pictures of a group stream recording (its 40-byte header, then groups
// of a 48-byte header and blocks of a 20-byte header each) whose bytes lie
// wholly within the first `bytes` after the header.
int PicturesWithin(const Bytes& rec, uint64_t bytes) {
  // Reads a little-endian 32-bit value. The casts come before the shifts, as a byte shifted by 24
  // as an int could run into the sign bit. There is no bounds check, so the loops test the room
  // for a header before reading one.
  auto word = [&](size_t at) {
    return uint32_t(rec[at]) | uint32_t(rec[at + 1]) << 8 | uint32_t(rec[at + 2]) << 16 | uint32_t(rec[at + 3]) << 24;
  };
  // Offsets count from the start of the recording, so its 40-byte header is added: 1000 bytes sent
  // end at offset 1040. A count beyond the recording is cut to its size.
  const uint64_t end = std::min<uint64_t>(rec.size(), 40 + bytes);
  int pictures = 0;
  size_t at = 40;
  while (at + 48 <= end) {
    const bool video = word(at + 12) == 0x1000;
    // The count is stored with 0x1000 added: 0x1003 means 3 blocks.
    const uint32_t blocks = word(at + 16) - 0x1000;
    at += 48;
    // The length at offset 16 of a block excludes its 20-byte header, so a length of 100 moves on
    // by 120. The limit is the whole recording rather than end, so that a group cut off by end is
    // still followed to its true end and then rejected below.
    for (uint32_t b = 0; b < blocks && at + 20 <= rec.size(); ++b) at += 20 + word(at + 16);
    if (at > end) break;
    pictures += video;
  }
  return pictures;
}

// A device that goes away and comes back on the same port, as a recorder
// that restarts does: each task's row shows "Offline" with its time held
// while the device is away, converts again once it is back, and the output
// holds every picture sent before the loss and after the return.
class DeviceLossTest : public StreamTableTest {
 protected:
  // The tests fill this by position, so the order of the fields matters. It also makes the table,
  // declared after the device, be destroyed first.
  struct Task_ {
    const char* name;
    int container;
    const char* ext;
    std::unique_ptr<simdev::Device> dev;
    // Kept across a restart: account, transports and, after the first Serve, the port.
    simdev::DeviceOptions options;
    std::unique_ptr<StreamCvtTableWidget> table;
    QString folder;
    int sent = 0;  // pictures the device sent
    int runs = 0;  // streams it sent
  };
  void SetUp() override {
    // The base's own device and table are created too but stay idle here; the language, the folder
    // and Task() are what these tests use.
    StreamTableTest::SetUp();
    push = ReadAll(QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/recastlib/maker_push.mp4"));
    // Checks the counting itself: with all bytes sent it must find the recording's 150 pictures,
    // or the later sums would mean nothing.
    ASSERT_EQ(PicturesWithin(push, push.size()), 150);
  }
  // Brings the device up, both at the start and after a loss. The script belongs to the device
  // object, so it has to be added again each time.
  void Serve(Task_& t) {
    t.dev.reset(new simdev::Device(t.options));
    // The port the device got is stored, so the next Serve comes back where the running task looks
    // for it.
    t.options.port = t.dev->TcpPort();
    simdev::ReplySpec none;
    none.none = true;
    t.dev->GetScript().Add(Answer(0x30006, none));
    Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    std::copy(push.begin(), push.begin() + 40, reply.begin() + 4);
    reply[44] = 1;
    simdev::Rule live = Answer(0x30000, simdev::ReplySpec::Status(1, reply));
    live.stream.kind = simdev::StreamKind::Content;
    live.stream.content = std::make_shared<const Bytes>(push.begin() + 40, push.end());
    live.stream.chunkSize = 8192;
    live.stream.rate = push.size() / 8;  // the 150 pictures in 8 s, a little under their pace
    t.dev->GetScript().Add(live);
  }
  void Start(Task_& t) {
    std::string error;
    ASSERT_TRUE(simdev::ParseProfile("base old\naccount admin 80617\n", t.options.profile, error)) << error;
    t.options.udp = false;
    t.options.tcp6 = false;
    Serve(t);
    // A folder for each task, so that Finish sees the files of that task alone.
    t.folder = out.path() + QLatin1Char('/') + QString::fromLatin1(t.name);
    STREAM_ITEM_INFO s = Task();
    s.nPort = t.dev->TcpPort();
    s.stDstPara.nContainerIndex = t.container;
    // The ending is .mp4 for the TS task too; Finish checks that the output has the container's
    // own extension.
    CopyFieldText(s.szDstPath, (t.folder + QStringLiteral("/127.0.0.2.mp4")).toLocal8Bit().constData());
    t.table.reset(new StreamCvtTableWidget());
    ASSERT_TRUE(t.table->Init());
    t.table->AddItem(&s);
    t.table->setCurrentCell(0, 0);
    t.table->StartConvert();
    ASSERT_EQ(t.table->ConvertState(), 2);
  }
  // The device ends its connections in order and is gone.
  void Stop(Task_& t) {
    // The connections end before the totals are read, so the byte counts no longer grow. The
    // totals belong to the device and must be read before it is destroyed. Both sums add up over
    // the stops of one task.
    t.dev->DropAll(false);
    for (const auto& c : t.dev->AllStreamTotals()) {
      t.sent += PicturesWithin(push, c.second.bytes);
      ++t.runs;
    }
    t.dev.reset();
  }
  static QString Shown(StreamCvtTableWidget* table) {
    StreamCvtStateWidget* cell = table->StateCell(0);
    const QLabel* time = cell->findChild<QLabel*>(QStringLiteral("ProgressBar"));
    // These tables are never shown, so isVisible() would be false for every label. isHidden()
    // tells whether the label itself was hidden, whatever its window does.
    if (!time->isHidden()) return time->text();
    for (QLabel* l : cell->findChildren<QLabel*>())
      if (l != time && !l->isHidden() && !l->text().isEmpty()) return l->text();
    return QString();
  }
  // Stops the task and checks its files: every picture sent, each decodable.
  void Finish(Task_& t) {
    SCOPED_TRACE(t.name);
    // The stop comes first, as it completes the file that ffprobe and ffmpeg read below.
    t.table->StopConvert();
    const QStringList files = QDir(t.folder).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    int frames = 0;
    for (const QString& f : files) {
      SCOPED_TRACE(f.toStdString());
      EXPECT_TRUE(f.endsWith(QString::fromLatin1(t.ext)));
      const std::string path = "'" + (t.folder + QLatin1Char('/') + f).toStdString() + "'";
      frames += std::atoi(Capture("ffprobe -v error -count_frames -select_streams v -show_entries "
                                  "stream=nb_read_frames -of csv=p=0 " + path).c_str());
      // At this log level ffmpeg writes errors only, and 2>&1 brings them into the result, so an
      // empty text means the whole file decoded without one.
      EXPECT_EQ(Capture("ffmpeg -nostdin -v error -i " + path + " -f null - 2>&1"), "");
    }
    // The allowance of 2 pictures covers all streams of the task together, not each of them.
    EXPECT_NEAR(frames, t.sent, 2) << files.join(' ').toStdString();
    // Far below the package size: the conversion went on in the same file.
    EXPECT_EQ(files.size(), 1);
    std::printf("%s: %d pictures sent in %d streams, %d in %s\n", t.name, t.sent, t.runs, frames,
                files.join(' ').toStdString().c_str());
    // In order: each stream the device sent from the recording's first
    // picture on, one after the other.
    std::vector<std::string> got;
    for (const QString& f : files) {
      const std::vector<std::string> h = Hashes("'" + (t.folder + QLatin1Char('/') + f).toStdString() + "'");
      got.insert(got.end(), h.begin(), h.end());
    }
    // The same pictures as a bare H.264 stream, so the format is named. The option ends in a space
    // because Hashes puts it directly before -i.
    const std::vector<std::string> source =
        Hashes("'" + std::string(SUITE_FIXTURE_DIR) + "/recastlib/push.264'", "-f h264 ");
    ASSERT_EQ(source.size(), 150u);
    size_t at = 0;
    // Each run matches from the recording's first picture for as long as the sums agree. With 90
    // pictures before the loss and 70 after, run 0 stops at 90, where the output starts over, and
    // run 1 takes it to 160. A picture missing in the middle also ends a run, but the next then
    // fails to match the first picture.
    for (int run = 0; at < got.size(); ++run) {
      SCOPED_TRACE(run);
      ASSERT_LT(run, t.runs);
      size_t i = 0;
      while (at < got.size() && i < source.size() && got[at] == source[i]) ++at, ++i;
      EXPECT_GT(i, 0u) << "at picture " << at;
      // Without progress the following runs would fail at the same picture, so the first report is
      // enough.
      if (i == 0) break;
    }
  }
  // The frames' sums as FFmpeg decodes them.
  static std::vector<std::string> Hashes(const std::string& path, const std::string& format = "") {
    // framemd5 writes header lines starting with '#', then one line for each frame with fields
    // split by commas and the sum last. The space after the last comma stays in the result, which
    // does no harm as both lists are made here.
    const std::string text =
        Capture("ffmpeg -nostdin -v error " + format + "-i " + path + " -map 0:v -f framemd5 - 2>/dev/null");
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      // A last line without a newline still counts; at then passes the end and the loop stops.
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line[0] != '#') out.push_back(line.substr(line.rfind(',') + 1));
    }
    return out;
  }

  Bytes push;
};

TEST_F(DeviceLossTest, TheRowShowsOfflineWhileTheDeviceIsAwayAndTheConversionResumes) {
  Task_ tasks[] = {{"mp4", 4, ".mp4", {}, {}, {}, {}, 0, 0}, {"ts", 2, ".ts", {}, {}, {}, {}, 0, 0}};
  for (Task_& t : tasks) Start(t);
  // At 150 pictures in 8 s, 5 s bring about 93, well over the 50 asked for below.
  QTest::qWait(5000);
  for (Task_& t : tasks) Stop(t);
  QElapsedTimer lost;
  lost.start();
  for (Task_& t : tasks) {
    SCOPED_TRACE(t.name);
    EXPECT_GT(t.sent, 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(t.table.get()) == QStringLiteral("Offline"); }, 2000))
        << Shown(t.table.get()).toStdString();
  }
  const qint64 offlineAfter = lost.elapsed();
  // Read once the rows show "Offline", so the later checks compare against the time at which
  // counting stopped.
  uint32_t held[2] = {tasks[0].table->ElapsedSeconds(), tasks[1].table->ElapsedSeconds()};
  // Fills up to 10 s since the loss, however long the waits above took: after 1500 ms it waits
  // 8500 more.
  QTest::qWait(int(10000 - lost.elapsed()));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(tasks[i].name);
    EXPECT_EQ(Shown(tasks[i].table.get()), QStringLiteral("Offline"));
    EXPECT_EQ(tasks[i].table->ElapsedSeconds(), held[i]);
    // The row's record says offline (3) while the table still has a conversion under way (2); that
    // is what lets it resume without a new start.
    EXPECT_EQ(tasks[i].table->RowRecord(0).nDeviceState, 3);
    EXPECT_EQ(tasks[i].table->ConvertState(), 2);
    Serve(tasks[i]);
  }
  QElapsedTimer back;
  back.start();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(tasks[i].name);
    // Seconds beyond the held value are the sign that pictures arrive again; the time goes on from
    // there rather than from zero.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tasks[i].table->ElapsedSeconds() > held[i]; }, 5000));
    EXPECT_NE(Shown(tasks[i].table.get()), QStringLiteral("Offline"));
    EXPECT_EQ(tasks[i].table->RowRecord(0).nDeviceState, 2);
  }
  const qint64 resumedAfter = back.elapsed();
  std::printf("offline %lld ms after the loss, converting %lld ms after the return\n", (long long)offlineAfter,
              (long long)resumedAfter);
  QTest::qWait(4000);
  // Both devices stop before the first Finish, so the sent totals are final when the files are
  // counted.
  for (Task_& t : tasks) Stop(t);
  for (Task_& t : tasks) Finish(t);
}

// A device that never returns: "Offline" until the stop, which finishes a
// playable file of what came.
TEST_F(DeviceLossTest, ADeviceThatNeverReturnsStaysOfflineUntilTheStop) {
  Task_ t{"mp4", 4, ".mp4", {}, {}, {}, {}, 0, 0};
  Start(t);
  QTest::qWait(3000);
  Stop(t);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(t.table.get()) == QStringLiteral("Offline"); }, 2000));
  const uint32_t held = t.table->ElapsedSeconds();
  // Long enough for a clock that still ran to move well past the held value.
  QTest::qWait(6000);
  EXPECT_EQ(Shown(t.table.get()), QStringLiteral("Offline"));
  EXPECT_EQ(t.table->ElapsedSeconds(), held);
  // Only one stream was sent here, so the order check must match the whole output in a single run.
  Finish(t);
  EXPECT_EQ(Shown(t.table.get()), QStringLiteral("Unconverted"));
}

}  // namespace

#include "StreamCvtTableTest.moc"
