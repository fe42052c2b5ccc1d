// The main window's stream side under X against the simulated recorder on
// 127.0.0.2, which streams a recording behind its header: a task added
// through the wizard and converted by clicks until the automatic stop, the
// automatic stop disarmed by the File page, a failed start, the live preview
// drawn by the device SDK, and closing the window while a stream converts.
// Outputs are checked by ffprobe and opened in the playback engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "AddStreamItemDlg.h"
#include "AddTaskDlg.h"
#include "Device.h"
#include "DeviceStream.h"
#include "FileConvertTask.h"
#include "FileCvtTableWidget.h"
#include "LangText.h"
#include "LocalConfig.h"
#include "ParaSetWidget.h"
#include "Profile.h"
#include "RecasterDlg.h"
#include "StreamCvtStateWidget.h"
#include "StreamCvtTableWidget.h"
#include "messagebox.h"
#include "skinbutton.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The header waits of the live sources: eight of 250 ms.
const bool kScaled = setenv("RECASTER_TIME_SCALE", "0.25", 1) == 0;

using Bytes = std::vector<uint8_t>;

QString Fixture(const char* path) { return (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/")) + QLatin1String(path); }

Bytes ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = f.readAll();
  return Bytes(all.begin(), all.end());
}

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

QString ArtefactDir() {
  const QString dir = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts/recaster-window"));
  QDir().mkpath(dir);
  return dir;
}

simdev::Rule Answer(uint32_t command, const simdev::ReplySpec& reply) {
  simdev::Rule r;
  r.command = command;
  r.anySession = true;
  r.reply = reply;
  return r;
}

// Answers message boxes with OK, keeping their texts; other modal dialogs go
// to `other`.
class BoxAnswerer : public QObject {
 public:
  BoxAnswerer() {
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<CustomMessageBox*>(modal)) {
        const QString title = FindLangText(QStringLiteral("FMT_Tip"));
        for (QLabel* l : box->findChildren<QLabel*>())
          if (!l->text().isEmpty() && l->text() != title) texts << l->text();
        box->OnBtnOKClicked();
      } else if (modal && other) {
        other(modal);
      }
    });
    m_timer.start();
  }
  QStringList texts;
  std::function<void(QWidget*)> other;

 private:
  QTimer m_timer;
};

class RecasterStreamWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kScaled);
    CLocalConfig::Release();
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/LocalConfig.ini"));
    LoadLangTable_en(QStringLiteral(":/Recaster/LanguageXML/Language_en.xml"));
    LoadLangTable_zh(QStringLiteral(":/Recaster/LanguageXML/Language_zh_chs.xml"));
  }
  void TearDown() override {
    m_win.reset();
    device.reset();
    CLocalConfig::Release();
    SetTextLanguage(0);
  }
  // The device streams `recording` after its header at `rate` bytes a
  // second, and gives resolution code 19 for a header without a size.
  void StartDevice(const char* recording, uint64_t rate) {
    const Bytes rec = ReadAll(Fixture(recording));
    ASSERT_GT(rec.size(), 40u);
    simdev::DeviceOptions o;
    std::string error;
    ASSERT_TRUE(simdev::ParseProfile("base challenge\nstream-sub 0x0F\naccount admin 80617\n", o.profile, error))
        << error;
    o.udp = false;
    o.tcp6 = false;
    device.reset(new simdev::Device(o));
    simdev::ReplySpec none;
    none.none = true;  // an answer would land in the stream
    device->GetScript().Add(Answer(0x30006, none));
    Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    std::copy(rec.begin(), rec.begin() + 40, reply.begin() + 4);
    reply[44] = 1;
    simdev::Rule live = Answer(0x30000, simdev::ReplySpec::Status(1, reply));
    live.stream.kind = simdev::StreamKind::Content;
    live.stream.content = std::make_shared<const Bytes>(rec.begin() + 40, rec.end());
    live.stream.chunkSize = 8192;
    live.stream.rate = rate;
    device->GetScript().Add(live);
    Bytes compression(116, 0), picture(1968, 0);
    simdev::PutBe32(&compression[0], 116);
    compression[5] = 19;
    simdev::PutBe32(&picture[0], 1968);
    simdev::PutBe32(&picture[36], 2);
    device->GetScript().Add(Answer(0x110040, simdev::ReplySpec::Status(1, compression)));
    device->GetScript().Add(Answer(0x110010, simdev::ReplySpec::Status(1, picture)));
  }
  RecasterDlg* Open() {
    CLocalConfig* config = CLocalConfig::Instance();
    EXPECT_TRUE(config);
    if (config) config->SetLanguage(1);
    SetTextLanguage(1);
    m_win.reset(new RecasterDlg());
    EXPECT_TRUE(m_win->Init());
    m_win->move(40, 40);
    m_win->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_win.get()));
    return m_win.get();
  }
  StreamCvtTableWidget* Table() { return m_win->StreamTable(); }
  // A task as the wizard hands it over, into the test's folder: a transport
  // stream (which the playback engine opens) with H.264 and no sound.
  void AddTask(const char* password = "80617") { AddTaskInto(m_out.path(), password); }
  void AddTaskInto(const QString& folder, const char* password = "80617") {
    STREAM_ITEM_INFO s{};
    CopyFieldText(s.szDeviceIP, "127.0.0.2");
    CopyFieldText(s.szUserName, "admin");
    CopyFieldText(s.szPassword, password);
    s.nPort = device->TcpPort();
    s.nChannel = 1;
    s.nPackageSize = 100;
    CopyFieldText(s.szDstPath, (folder + QStringLiteral("/127.0.0.2.mp4")).toLocal8Bit().constData());
    s.stDstPara = MEDIA_PARA{2, 3, 0, 0, 0, 8, 0, 0, 0, 0.0f};
    Table()->AddItem(&s);
    Table()->selectRow(Table()->rowCount() - 1);
    QApplication::processEvents();
    m_win->UpdateButtonStates();
  }
  void Click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
  }
  QString StateText(int row) {
    StreamCvtStateWidget* cell = Table()->StateCell(row);
    if (!cell) return QString();
    for (QLabel* l : cell->findChildren<QLabel*>())
      if (l->objectName().endsWith(QLatin1String("_STATE")) && l->isVisible()) return l->text();
    return QString();
  }
  QStringList Outputs() { return QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
  // ffprobe's codecs of a file, and whether the playback engine opens it and
  // gives it a length.
  void CheckOutput(const QString& name, const std::string& codecs = "h264\n") {
    const std::string path = (m_out.path() + QLatin1Char('/') + name).toStdString();
    // A transport stream lists its streams again under its program: each codec once.
    std::string listed;
    for (const QString& c : QString::fromStdString(Capture("ffprobe -v error -show_entries stream=codec_name -of "
                                                           "default=nw=1:nk=1 '" + path + "'"))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      if (listed.find(c.toStdString() + "\n") == std::string::npos) listed += c.toStdString() + "\n";
    EXPECT_EQ(listed, codecs) << name.toStdString();
    CFileConvertTask engine;
    EXPECT_TRUE(engine.OpenFile(path.c_str())) << name.toStdString();
    EXPECT_GE(engine.GetFileTime(), 1) << name.toStdString();
    engine.StopPlay();
  }

  std::unique_ptr<simdev::Device> device;
  QTemporaryDir m_out;
  std::unique_ptr<RecasterDlg> m_win;
};

// Added through the wizard (Test, Next, MPEG2-TS, Done), started by its button,
// ended by the automatic stop armed at 00:00:03 after three ticks.
TEST_F(RecasterStreamWindowTest, AStreamTaskAddedByTheWizardEndsByTheAutomaticStop) {
  StartDevice("recastlib/maker_push.mp4", 400000);
  RecasterDlg* w = Open();
  Click(w->BtnRealStream);
  EXPECT_FALSE(w->BtnModifyPara->isEnabled());
  BoxAnswerer boxes;
  boxes.other = [&](QWidget* modal) {
    auto* wizard = qobject_cast<AddTaskDlg*>(modal);
    if (!wizard) return;
    if (wizard->Step() == 0) {
      AddStreamItemDlg* page = wizard->StreamPage();
      const QList<QLineEdit*> e = page->findChildren<QLineEdit*>();
      e[0]->setText(QStringLiteral("127.0.0.2"));
      e[1]->setText(QString::number(device->TcpPort()));
      e[6]->setText(m_out.path());
      QTest::mouseClick(page->findChildren<CSkinButton*>().first(), Qt::LeftButton);
      QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
      return;
    }
    // The page's lists: format, video codec, ..., audio codec (the sixth).
    const QList<QComboBox*> lists = wizard->ParaPage()->findChildren<QComboBox*>();
    lists[0]->setCurrentIndex(lists[0]->findText(QStringLiteral("MPEG2-TS")));
    lists[1]->setCurrentIndex(lists[1]->findText(QStringLiteral("H264")));
    lists[5]->setCurrentIndex(lists[5]->findText(QStringLiteral("AAC")));
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
  };
  Click(w->BtnAddStreamItem);
  boxes.other = nullptr;
  ASSERT_EQ(Table()->rowCount(), 1) << boxes.texts.join('|').toStdString();
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
  EXPECT_EQ(Table()->currentRow(), 0);
  EXPECT_TRUE(w->BtnModifyPara->isEnabled());
  const STREAM_ITEM_INFO added = Table()->RowRecord(0);
  EXPECT_EQ(QString::fromLocal8Bit(added.szDstPath), m_out.path() + QStringLiteral("/127.0.0.2.ts"));
  EXPECT_EQ(added.stSrcPara.nWidth, 1280);
  // The panel describes the selected stream task.
  EXPECT_EQ(w->LabelFilePath->toolTip(), QStringLiteral("127.0.0.2:%1 Channel 1").arg(device->TcpPort()));

  EXPECT_FALSE(w->CheckConvertTime->isEnabled());
  Click(w->BtnStartStream);
  ASSERT_EQ(w->StreamCvtState(), 1);
  EXPECT_EQ(w->BtnStartStream->text(), QStringLiteral("Stop"));
  EXPECT_EQ(Table()->ConvertState(), 2);
  EXPECT_TRUE(w->CheckConvertTime->isEnabled());
  w->SpinConvertTime->setTime(QTime(0, 0, 3));
  Click(w->CheckConvertTime);
  ASSERT_TRUE(w->AutoStopArmed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->SpinConvertTime->time() == QTime(0, 0, 1); }, 10000));
  EXPECT_EQ(w->StreamCvtState(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->StreamCvtState() == 0; }, 10000));
  EXPECT_FALSE(w->AutoStopArmed());
  EXPECT_EQ(w->SpinConvertTime->time(), QTime(0, 0, 0));
  EXPECT_TRUE(w->SpinConvertTime->isEnabled());
  EXPECT_FALSE(w->CheckConvertTime->isChecked());
  EXPECT_FALSE(w->CheckConvertTime->isEnabled());
  EXPECT_EQ(w->BtnStartStream->text(), QStringLiteral("Start"));
  EXPECT_EQ(Table()->ConvertState(), 0);
  EXPECT_EQ(StateText(0), QStringLiteral("Unconverted"));
  const QStringList files = Outputs();
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(files[0].startsWith(QStringLiteral("127.0.0.2_")) && files[0].endsWith(QStringLiteral(".ts")));
  CheckOutput(files[0], "h264\naac\n");
}

// The File page disarms the automatic stop; the stream goes on converting
// until it is stopped by its button.
TEST_F(RecasterStreamWindowTest, TheFilePageDisarmsTheAutomaticStopButNotTheConversion) {
  StartDevice("recastlib/maker_push.mp4", 400000);
  RecasterDlg* w = Open();
  Click(w->BtnRealStream);
  AddTask();
  Click(w->BtnStartStream);
  ASSERT_EQ(w->StreamCvtState(), 1);
  w->SpinConvertTime->setTime(QTime(0, 1, 0));
  Click(w->CheckConvertTime);
  ASSERT_TRUE(w->AutoStopArmed());
  Click(w->BtnLocalFile);
  EXPECT_FALSE(w->AutoStopArmed());
  EXPECT_FALSE(w->CheckConvertTime->isChecked());
  EXPECT_EQ(w->StreamCvtState(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Table()->ElapsedSeconds() >= 2; }, 15000));
  EXPECT_EQ(Table()->ConvertState(), 2);
  Click(w->BtnRealStream);
  Click(w->BtnStartStream);
  EXPECT_EQ(w->StreamCvtState(), 0);
  EXPECT_EQ(Table()->ConvertState(), 0);
  const QStringList files = Outputs();
  ASSERT_EQ(files.size(), 1);
  CheckOutput(files[0]);
}

// Editing a stream task's target: the extension follows the container, the
// row's texts stay; a converting row refuses the edit.
TEST_F(RecasterStreamWindowTest, EditingAStreamTasksTarget) {
  StartDevice("recastlib/maker_push.mp4", 400000);
  RecasterDlg* w = Open();
  Click(w->BtnRealStream);
  AddTask();
  const QString source = Table()->item(0, 0)->text();
  BoxAnswerer boxes;
  int wizards = 0;
  boxes.other = [&](QWidget* modal) {
    auto* wizard = qobject_cast<AddTaskDlg*>(modal);
    if (!wizard) return;
    ++wizards;
    QComboBox* formats = wizard->ParaPage()->findChildren<QComboBox*>().first();
    formats->setCurrentIndex(formats->findText(QStringLiteral("AVI")));
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
  };
  Click(w->BtnModifyPara);
  EXPECT_EQ(wizards, 1);
  EXPECT_EQ(Table()->RowRecord(0).stDstPara.nContainerIndex, 7);
  EXPECT_EQ(QString::fromLocal8Bit(Table()->RowRecord(0).szDstPath), m_out.path() + QStringLiteral("/127.0.0.2.avi"));
  EXPECT_EQ(w->CurrentStreamItem().stDstPara.nContainerIndex, 7);
  EXPECT_EQ(Table()->item(0, 0)->text(), source);

  Click(w->BtnStartStream);
  ASSERT_EQ(w->StreamCvtState(), 1);
  Click(w->BtnModifyPara);
  EXPECT_EQ(wizards, 1);
  EXPECT_EQ(boxes.texts, QStringList{FindLangText(QStringLiteral("FMT_OpenModifyParaTip"))});
  Click(w->BtnStartStream);
  EXPECT_EQ(w->StreamCvtState(), 0);
}

// A refused login: "Start", run state 0, the check box enabled; an automatic
// stop armed then counts down and only disarms itself.
TEST_F(RecasterStreamWindowTest, AFailedStartLeavesStartAndTheCheckBoxEnabled) {
  StartDevice("recastlib/probe/maker_h264_g711u.mp4", 100000);
  RecasterDlg* w = Open();
  Click(w->BtnRealStream);
  AddTask("wrong");
  BoxAnswerer boxes;
  Click(w->BtnStartStream);
  EXPECT_EQ(w->StreamCvtState(), 0);
  EXPECT_EQ(w->BtnStartStream->text(), QStringLiteral("Start"));
  EXPECT_TRUE(w->CheckConvertTime->isEnabled());
  EXPECT_EQ(Table()->ConvertState(), 0);
  EXPECT_EQ(Table()->RowRecord(0).nDeviceState, 0);
  EXPECT_EQ(StateText(0), QStringLiteral("Converting error."));
  EXPECT_TRUE(boxes.texts.isEmpty());
  w->SpinConvertTime->setTime(QTime(0, 0, 2));
  Click(w->CheckConvertTime);
  ASSERT_TRUE(w->AutoStopArmed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->AutoStopArmed(); }, 10000));
  EXPECT_EQ(w->StreamCvtState(), 0);
  EXPECT_EQ(w->SpinConvertTime->time(), QTime(0, 0, 0));
  EXPECT_TRUE(w->SpinConvertTime->isEnabled());
  EXPECT_TRUE(Outputs().isEmpty());
  // With an empty table the button does nothing.
  ASSERT_TRUE(Table()->CleanItems(0));
  Click(w->BtnStartStream);
  EXPECT_EQ(w->StreamCvtState(), 0);
  EXPECT_EQ(w->BtnStartStream->text(), QStringLiteral("Start"));
}

// The live preview: the device's pictures in DisplayPage, drawn by the SDK;
// a refused login shows nothing and no message.
TEST_F(RecasterStreamWindowTest, TheLivePreviewShowsTheDevicesPictures) {
  StartDevice("farlink_live/nob.rec", 120000);
  RecasterDlg* w = Open();
  Click(w->BtnRealStream);
  AddTask("wrong");
  BoxAnswerer boxes;
  Click(w->BtnPlay);
  EXPECT_FALSE(w->PreviewPlaying());
  EXPECT_TRUE(boxes.texts.isEmpty());
  EXPECT_EQ(w->LiveSource()->UserID(), -1);

  AddTask();
  Click(w->BtnPlay);
  ASSERT_TRUE(w->PreviewPlaying());
  EXPECT_EQ(w->BtnPlay->toolTip(), QStringLiteral("Stop"));
  int colourCount = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        w->raise();
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(w->DisplayPage->winId()).toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 4)
          for (int x = 0; x < shot.width(); x += 4) colours.insert(shot.pixel(x, y));
        colourCount = colours.size();
        return colourCount > 8;
      },
      30000))
      << "colours " << colourCount;
  QGuiApplication::primaryScreen()
      ->grabWindow(w->DisplayPage->winId())
      .save(ArtefactDir() + QStringLiteral("/live-preview-picture.png"));
  // A change of the selected task ends the picture.
  Table()->selectRow(0);
  QApplication::processEvents();
  EXPECT_FALSE(w->PreviewPlaying());
  EXPECT_EQ(w->LiveSource()->RealHandle(), -1);
  EXPECT_EQ(w->BtnPlay->toolTip(), QStringLiteral("Play"));
  EXPECT_TRUE(boxes.texts.isEmpty());
}

// Closing the window while a stream converts: the file is closed complete
// under its final name.
TEST_F(RecasterStreamWindowTest, ClosingDuringAStreamConversionKeepsACompleteFile) {
  StartDevice("recastlib/maker_push.mp4", 400000);
  RecasterDlg* w = Open();
  Click(w->BtnRealStream);
  AddTask();
  Click(w->BtnStartStream);
  ASSERT_EQ(w->StreamCvtState(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Table()->ElapsedSeconds() >= 2; }, 15000));
  Click(w->BtnExit);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 5000));
  EXPECT_EQ(w->StreamTable(), nullptr);
  m_win.reset();
  const QStringList files = Outputs();
  ASSERT_EQ(files.size(), 1);
  EXPECT_FALSE(files[0].endsWith(QStringLiteral(".part")));
  CheckOutput(files[0]);
}

// Killed in the middle of a conversion (this program run again for one
// case, as the converter would run): nothing but ".part" files remain, for
// a file and for a stream conversion alike.
TEST_F(RecasterStreamWindowTest, KillingTheProgramDuringAConversionLeavesOnlyPartFiles) {
  const QByteArray kind = qgetenv("RECASTER_KILL_CASE");
  const QString dir = QString::fromLocal8Bit(qgetenv("RECASTER_KILL_DIR"));
  if (!kind.isEmpty()) {
    // The killed side: start the conversion, say so, and wait to be killed.
    RecasterDlg* w = Open();
    const QString out = dir + QStringLiteral("/out");
    if (kind == "stream") {
      StartDevice("recastlib/maker_push.mp4", 100000);
      Click(w->BtnRealStream);
      AddTaskInto(out);
      Click(w->BtnStartStream);
      ASSERT_EQ(w->StreamCvtState(), 1);
    } else {
      ITEM_INFO item{};
      CopyFieldText(item.szSrcPath, Fixture("recastlib/long.ts").toLocal8Bit().constData());
      CopyFieldText(item.szSrcName, "long.ts");
      CopyFieldText(item.szDstPath, (out + QStringLiteral("/long.ts")).toLocal8Bit().constData());
      item.stDstPara = MEDIA_PARA{4, 3, 800, 640, 480, 1, 0, 0, 0, 0.0f};
      w->FileTable()->AddItem(item);
      w->FileTable()->selectRow(0);
      Click(w->BtnStart);
      ASSERT_EQ(w->FileCvtState(), 1);
    }
    QFile marker(dir + QStringLiteral("/started"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    QTest::qWait(120000);
    return;
  }
  for (const char* c : {"file", "stream"}) {
    SCOPED_TRACE(c);
    QTemporaryDir run;
    QDir().mkpath(run.path() + QStringLiteral("/out"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RECASTER_KILL_CASE"), QLatin1String(c));
    env.insert(QStringLiteral("RECASTER_KILL_DIR"), run.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RecasterStreamWindowTest.KillingTheProgramDuringAConversionLeavesOnlyPartFiles")});
    ASSERT_TRUE(child.waitForStarted(30000));
    const QDir out(run.path() + QStringLiteral("/out"));
    // Started, and bytes written.
    const bool writing = QTest::qWaitFor(
        [&] {
          if (!QFile::exists(run.path() + QStringLiteral("/started"))) return false;
          for (const QFileInfo& f : out.entryInfoList(QDir::Files | QDir::Hidden))
            if (f.size() > 0) return true;
          return false;
        },
        90000);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_TRUE(writing) << "the child never wrote";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    const QStringList left = out.entryList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(left.isEmpty());
    for (const QString& f : left) EXPECT_TRUE(f.endsWith(QStringLiteral(".part"))) << f.toStdString();
  }
}

}  // namespace
