// The add-task wizard under X on the real pages: its modes and frame, the
// steps, what a second visit of the target page keeps, the records it hands
// over, and pictures of every page in both languages beside the main window.
#include <QFileInfo>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <memory>

#include <QFile>
#include <QLineEdit>
#include <cstdlib>

#include "AddFolderItemDlg.h"
#include "AddSingleItemDlg.h"
#include "AddStreamItemDlg.h"
#include "AddTaskDlg.h"
#include "Device.h"
#include "Profile.h"
#include "ParaSetWidget.h"
#include "RecasterDlg.h"
#include "WizardTestSupport.h"
#include "skinbutton.h"

namespace {

// The device page's header waits: eight of 250 ms.
const bool kHeaderWaitScaled = setenv("RECASTER_TIME_SCALE", "0.25", 1) == 0;

// A simulated recorder on 127.0.0.2 that streams a G.711 group stream
// behind its header on every channel.
std::unique_ptr<simdev::Device> StreamingDevice() {
  // The checks here are EXPECT and not ASSERT, because a function that returns a value cannot use
  // ASSERT.
  simdev::DeviceOptions o;
  std::string error;
  EXPECT_TRUE(simdev::ParseProfile("base challenge\nstream-sub 0x0F\naccount admin 80617\n", o.profile, error))
      << error;
  // Leaves the device reachable over TCP on IPv4 alone.
  o.udp = false;
  o.tcp6 = false;
  std::unique_ptr<simdev::Device> device(new simdev::Device(o));
  QFile f(Recast("probe/maker_h264_g711u.mp4"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray all = f.readAll();
  const std::vector<uint8_t> rec(all.begin(), all.end());
  // Builds a rule that gives one fixed reply to a command, whichever session sends it.
  auto answer = [](uint32_t command, const simdev::ReplySpec& reply) {
    simdev::Rule r;
    r.command = command;
    r.anySession = true;
    r.reply = reply;
    return r;
  };
  simdev::ReplySpec none;
  none.none = true;
  device->GetScript().Add(answer(0x30006, none));
  // The 45 bytes are a big-endian length of 40, the recording's first 40 bytes as stream header,
  // and a closing byte of 1.
  std::vector<uint8_t> reply(45, 0);
  simdev::PutBe32(&reply[0], 40);
  std::copy(rec.begin(), rec.begin() + 40, reply.begin() + 4);
  reply[44] = 1;
  simdev::Rule live = answer(0x30000, simdev::ReplySpec::Status(1, reply));
  live.stream.kind = simdev::StreamKind::Content;
  // The content starts after the 40 bytes already sent in the reply, so the header does not appear
  // twice. The shared vector holds its own copy and outlives `rec`.
  live.stream.content = std::make_shared<const std::vector<uint8_t>>(rec.begin() + 40, rec.end());
  live.stream.chunkSize = 4096;
  live.stream.rate = 100000;
  device->GetScript().Add(live);
  // No size in that header: the device's records give 704 x 576.
  std::vector<uint8_t> compression(116, 0), picture(1968, 0);
  // Both records begin with their own length, 116 and 1968. Code 3 in the first one is what yields
  // 704 x 576.
  simdev::PutBe32(&compression[0], 116);
  compression[5] = 3;
  simdev::PutBe32(&picture[0], 1968);
  simdev::PutBe32(&picture[36], 2);
  device->GetScript().Add(answer(0x110040, simdev::ReplySpec::Status(1, compression)));
  device->GetScript().Add(answer(0x110010, simdev::ReplySpec::Status(1, picture)));
  return device;
}

class WizardTest : public RecasterDialogTest {
 protected:
  void SetUp() override {
    RecasterDialogTest::SetUp();
    ASSERT_NE(CLocalConfig::Instance(), nullptr);
    // Sends output to a temporary folder; this has to happen before a wizard is opened, since the
    // pages take their starting folder from the setting.
    CLocalConfig::Instance()->SetOutputDir(out.path());
  }
  // Replaces any wizard opened earlier in the test. When a parent is given, the wizard must be
  // reset before that parent is destroyed, or both the parent and `wizard` would delete it.
  AddTaskDlg* Open(int mode, QWidget* parent = nullptr) {
    wizard.reset(new AddTaskDlg(mode, parent));
    EXPECT_TRUE(wizard->Init());
    wizard->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    return wizard.get();
  }
  // Finds a list by its place in the page's child order, so the list constants depend on the order
  // in which the page creates its combo boxes.
  QComboBox* List(int i) { return wizard->ParaPage()->findChildren<QComboBox*>().at(i); }
  // Selects by visible text, which depends on the language in use. A missing entry ends only this
  // helper, and the calling test goes on with the old choice.
  void Pick(int list, const QString& text) {
    const int i = List(list)->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    List(list)->setCurrentIndex(i);
  }
  // Position in the page stack, which is not the same as Step(): when editing, the step is 1 while
  // the only page has index 0.
  int Shown() { return wizard->findChild<QStackedWidget*>()->currentIndex(); }
  void Next() { QTest::mouseClick(wizard->NextButton(), Qt::LeftButton); }
  void Back() { QTest::mouseClick(wizard->BackButton(), Qt::LeftButton); }

  BoxAnswerer boxes;
  QTemporaryDir out;
  std::unique_ptr<AddTaskDlg> wizard;
};

TEST_F(WizardTest, TheFourModesTitlesIconsAndFrame) {
  struct Mode { int mode; const char* title; QSize icon; bool builds; };
  const Mode modes[] = {{0, "FMT_AddSingleFileTitle", {11, 13}, true},
                        {1, "FMT_AddFolderTitle", {16, 16}, true},
                        {2, "FMT_AddStreamTitle", {14, 14}, true},
                        {3, "FMT_ModifyItem", {16, 16}, true}};
  // These dialogs are never shown, so the test asks isHidden(), which is true for a button hidden
  // explicitly; isVisible() would be false for every child.
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.mode);
    AddTaskDlg dlg(m.mode);
    ASSERT_EQ(dlg.Init(), m.builds);
    if (!m.builds) continue;
    EXPECT_EQ(dlg.size(), QSize(460, 500));
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("LabelTitle"))->text(), FindLangText(QLatin1String(m.title)));
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("Icon"))->size(), m.icon);
    EXPECT_TRUE(dlg.BackButton()->isHidden());
    // Editing begins at step 1, the last one, and so starts with the finishing text on its button.
    EXPECT_EQ(dlg.Step(), m.mode == 3 ? 1 : 0);
    EXPECT_EQ(dlg.NextText(), FindLangText(QLatin1String(m.mode == 3 ? "FMT_Finish" : "FMT_NextStep")));
    EXPECT_EQ(dlg.SinglePage() != nullptr, m.mode == 0);
    EXPECT_EQ(dlg.FolderPage() != nullptr, m.mode == 1);
  }
  // Ties the key to the English word that later tests compare with directly.
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_Finish")), QStringLiteral("Done"));
}

TEST_F(WizardTest, StepsOfOneFileAndWhatASecondVisitKeeps) {
  Open(0);
  EXPECT_EQ(Shown(), 0);
  // No source yet: the page says so and the wizard stays.
  Next();
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_SourceFileEmptyTip"}));
  EXPECT_EQ(wizard->Step(), 0);
  EXPECT_TRUE(wizard->BackButton()->isHidden());
  EXPECT_EQ(wizard->NextText(), QStringLiteral("Next"));

  // From here the source is 352 x 288, the size that target resolutions are measured against; a
  // target equal to it is allowed.
  wizard->SetSourceFile(Own("cif.ts"));
  Next();
  ASSERT_EQ(wizard->Step(), 1);
  EXPECT_EQ(Shown(), 1);
  EXPECT_FALSE(wizard->BackButton()->isHidden());
  EXPECT_EQ(wizard->NextText(), QStringLiteral("Done"));
  Pick(kFormat, QStringLiteral("MP4"));
  Pick(kVideo, QStringLiteral("H264"));
  Pick(kResolution, QStringLiteral("352x288"));
  // Larger than the CIF source: refused, the wizard stays with the values.
  Pick(kResolution, QStringLiteral("1280x720"));
  Next();
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_ResolutionError"}));
  EXPECT_EQ(wizard->Step(), 1);
  Pick(kResolution, QStringLiteral("352x288"));

  Back();
  EXPECT_EQ(wizard->Step(), 0);
  EXPECT_EQ(Shown(), 0);
  EXPECT_TRUE(wizard->BackButton()->isHidden());
  EXPECT_EQ(wizard->NextText(), QStringLiteral("Next"));
  // The same file again: every choice stays.
  wizard->SetSourceFile(Own("cif.ts"));
  Next();
  EXPECT_EQ(List(kFormat)->currentText(), QStringLiteral("MP4"));
  EXPECT_EQ(List(kVideo)->currentText(), QStringLiteral("H264"));
  EXPECT_EQ(List(kResolution)->currentText(), QStringLiteral("352x288"));

  // Another file: ORV with its defaults, checked against its own size.
  Back();
  // A source of 1920 x 1080 makes the 1280x720 that was refused above acceptable, which shows that
  // the limit follows the new file.
  wizard->SetSourceFile(Own("hd.ts"));
  Next();
  EXPECT_EQ(List(kFormat)->currentIndex(), 0);
  EXPECT_EQ(List(kResolution)->currentIndex(), 0);
  EXPECT_EQ(wizard->ParaPage()->SourcePara().nWidth, 1920);
  Pick(kResolution, QStringLiteral("1280x720"));
  Next();
  EXPECT_TRUE(boxes.Take().isEmpty());
  EXPECT_EQ(wizard->result(), QDialog::Accepted);
  // Only the resolution was picked after the change of file, so the container, video, audio and
  // sample rate checked below are the page's defaults.
  ITEM_INFO item{};
  wizard->GetItemInfo(&item);
  EXPECT_EQ(QString::fromLocal8Bit(item.szSrcPath), Own("hd.ts"));
  EXPECT_EQ(QString::fromLocal8Bit(item.szDstPath), out.path() + QStringLiteral("/hd.ts"));
  EXPECT_EQ(item.stSrcPara.nHeight, 1080);
  EXPECT_EQ(item.stDstPara.nContainerIndex, 0);
  EXPECT_EQ(item.stDstPara.nWidth, 1280);
  EXPECT_EQ(item.stDstPara.nHeight, 720);
  EXPECT_EQ(item.stDstPara.nVideoIndex, 2);
  EXPECT_EQ(item.stDstPara.nAudioIndex, 0);
  EXPECT_EQ(item.stDstPara.nSampleRate, 16000);
  wizard->GetItemInfo(nullptr);
}

// The source of a device task is its address and port: another channel of
// the same device keeps every choice, another device returns to ORV.
TEST_F(WizardTest, AnotherChannelOfTheSameDeviceIsTheSameSource) {
  // The variable is set during static initialization, before any test runs; unscaled, each header
  // wait would take longer.
  ASSERT_TRUE(kHeaderWaitScaled);
  std::unique_ptr<simdev::Device> first = StreamingDevice(), second = StreamingDevice();
  Open(2);
  AddStreamItemDlg* page = wizard->StreamPage();
  ASSERT_NE(page, nullptr);
  const QList<QLineEdit*> e = page->findChildren<QLineEdit*>();
  ASSERT_EQ(e.size(), 7);
  // User, password and package size keep their defaults; the default login matches the account in
  // the device's profile.
  QLineEdit *address = e[0], *port = e[1], *channel = e[2], *target = e[6];
  CSkinButton* test = page->findChildren<CSkinButton*>().first();
  address->setText(QStringLiteral("127.0.0.2"));
  target->setText(out.path());
  // Next hands over what the last Test found, so each change of port or channel needs a new Test
  // before Next.
  auto testAndNext = [&](uint16_t devicePort, int channelNumber) {
    port->setText(QString::number(devicePort));
    channel->setText(QString::number(channelNumber));
    QTest::mouseClick(test, Qt::LeftButton);
    Next();
  };
  testAndNext(first->TcpPort(), 1);
  // On failure, prints the message that kept the wizard on the device page.
  ASSERT_EQ(wizard->Step(), 1) << boxes.Take().join('|').toStdString();
  EXPECT_EQ(wizard->ParaPage()->SourcePara().nWidth, 704);
  Pick(kFormat, QStringLiteral("MKV"));
  Pick(kVideo, QStringLiteral("H264"));
  Back();
  testAndNext(first->TcpPort(), 2);
  ASSERT_EQ(wizard->Step(), 1) << boxes.Take().join('|').toStdString();
  EXPECT_EQ(List(kFormat)->currentText(), QStringLiteral("MKV"));
  EXPECT_EQ(List(kVideo)->currentText(), QStringLiteral("H264"));
  Back();
  testAndNext(second->TcpPort(), 2);
  ASSERT_EQ(wizard->Step(), 1) << boxes.Take().join('|').toStdString();
  // Back to the first entry, ORV: the MKV choice belonged to the first device and is dropped.
  EXPECT_EQ(List(kFormat)->currentIndex(), 0);
  Next();
  EXPECT_TRUE(boxes.Take().isEmpty());
  EXPECT_EQ(wizard->result(), QDialog::Accepted);
  STREAM_ITEM_INFO item{};
  wizard->GetStreamItemInfo(&item);
  EXPECT_EQ(item.nPort, second->TcpPort());
  EXPECT_EQ(item.nChannel, 2);
  EXPECT_EQ(item.stDstPara.nContainerIndex, 0);
  EXPECT_EQ(QString::fromLocal8Bit(item.szDstPath), out.path() + QStringLiteral("/127.0.0.2.mp4"));
}

TEST_F(WizardTest, ExecGivesOneAfterFinishAndZeroAfterCancel) {
  for (bool finish : {true, false}) {
    AddTaskDlg dlg(0);
    ASSERT_TRUE(dlg.Init());
    dlg.SetSourceFile(Own("cif.ts"));
    // Queued before exec() blocks and run once its event loop starts. The first click leaves the
    // file page, which works because the source is already set; the second one finishes or
    // cancels.
    QTimer::singleShot(0, &dlg, [&] {
      QTest::mouseClick(dlg.NextButton(), Qt::LeftButton);
      QTest::mouseClick(finish ? dlg.NextButton() : dlg.CancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.exec(), finish ? 1 : 0);
  }
  EXPECT_TRUE(boxes.Take().isEmpty());
}

TEST_F(WizardTest, AFolderOfThreeGivesThreeRecordsWithOneTarget) {
  QTemporaryDir tree;
  for (const char* name : {"a.ts", "b.ts", "c.ts"}) QFile::copy(Own("cif.ts"), tree.filePath(QLatin1String(name)));
  Open(1);
  // Ten rows are taken: 490 remain for the walk.
  QList<ITEM_INFO> taken;
  // The wizard holds 500 records at most, and the ten already taken leave 500 - 10 = 490.
  for (int i = 0; i < 10; ++i) taken << ITEM_INFO{};
  wizard->SetCopyItems(taken, {});
  EXPECT_EQ(wizard->FolderPage()->MaxItemNum(), 490);
  wizard->FolderPage()->SetSourceFolder(tree.path());
  // The walk runs on after SetSourceFolder() returns, so Next has to wait for its end to see all
  // three files.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->FolderPage()->IsWalking(); }, 60000));
  Next();
  ASSERT_EQ(wizard->Step(), 1);
  Pick(kFormat, QStringLiteral("MKV"));
  // No size limit for a folder.
  Pick(kResolution, QStringLiteral("1920x1080"));
  Next();
  EXPECT_TRUE(boxes.Take().isEmpty());
  EXPECT_EQ(wizard->result(), QDialog::Accepted);
  // Starts with one stale record: three items afterwards, and not four, show that the list is
  // replaced and not appended to.
  std::vector<ITEM_INFO> items{ITEM_INFO{}};
  wizard->GetItemList(&items);
  ASSERT_EQ(items.size(), 3u);
  for (const ITEM_INFO& item : items) {
    // Compares the whole structure bytewise, which also covers the fields not named below.
    EXPECT_EQ(std::memcmp(&item.stDstPara, &items[0].stDstPara, sizeof(MEDIA_PARA)), 0);
    EXPECT_EQ(item.stDstPara.nContainerIndex, 9);
    EXPECT_EQ(item.stDstPara.nWidth, 1920);
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(item.szDstPath)).path(), out.path());
  }
}

TEST_F(WizardTest, EditingOpensOnTheTargetPageWithDoneAndNoBack) {
  // The source's 704 x 576 sets the limit for the edit; the second record is what the page opens
  // with.
  const MEDIA_PARA src{2, 3, 800, 704, 576, 1, 16000, 1, 32000, 25.0f};
  const MEDIA_PARA dst{7, 3, 512, 640, 480, 7, 32000, 0, 64000, 15.0f};
  Open(3);
  wizard->SetModifyPara(src, dst);
  EXPECT_EQ(Shown(), 0);  // the parameter page is the only one
  EXPECT_EQ(wizard->NextText(), QStringLiteral("Done"));
  EXPECT_TRUE(wizard->BackButton()->isHidden());
  EXPECT_EQ(List(kFormat)->currentText(), QStringLiteral("AVI"));
  EXPECT_EQ(List(kResolution)->currentText(), QStringLiteral("640x480"));
  Pick(kResolution, QStringLiteral("1280x720"));
  Next();
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_ResolutionError"}));
  EXPECT_TRUE(wizard->BackButton()->isHidden());
  // Equal width and smaller height fit into 704 x 576, so this one passes.
  Pick(kResolution, QStringLiteral("704x480"));
  Next();
  EXPECT_EQ(wizard->result(), QDialog::Accepted);
  MEDIA_PARA edited{};
  wizard->GetModifyPara(&edited);
  // Only the resolution was touched; everything else must come back as it went in, including the
  // bit rate and frame rate.
  EXPECT_EQ(edited.nContainerIndex, 7);
  EXPECT_EQ(edited.nAudioIndex, 7);
  EXPECT_EQ(edited.nVideoBitrate, 512);
  EXPECT_EQ(edited.nWidth, 704);
  EXPECT_EQ(edited.nHeight, 480);
  EXPECT_FLOAT_EQ(edited.fFrameRate, 15.0f);
}

TEST_F(WizardTest, ScreenshotsOfEveryPageInBothLanguagesBesideTheMainWindow) {
  QTemporaryDir tree;
  QFile::copy(Own("cif.ts"), tree.filePath(QStringLiteral("a.ts")));
  for (int language : {1, 0}) {
    const QString lang = language == 0 ? QStringLiteral("zh") : QStringLiteral("en");
    // Set before the window and the wizards are built, so that their texts are created in this
    // language.
    CLocalConfig::Instance()->SetLanguage(language);
    SetTextLanguage(language);
    RecasterDlg window;
    ASSERT_TRUE(window.Init());
    // Pending events are processed first so that layout and painting are finished before the
    // picture is taken. The lambda reads `wizard` at each call and therefore serves every wizard
    // opened below.
    auto shoot = [&](const QString& name) {
      QApplication::processEvents();
      Screenshot(wizard.get(), QStringLiteral("wizard-%1-%2.png").arg(name, lang));
      EXPECT_EQ(CutTexts(wizard.get()), QStringList()) << name.toStdString() << " " << lang.toStdString();
    };
    Open(0, &window);
    wizard->SetSourceFile(Own("cif.ts"));
    shoot(QStringLiteral("file"));
    Next();
    shoot(QStringLiteral("target"));
    // The entry's text changes with the language and is looked up by key, while the frame rate is
    // chosen by index.
    Pick(kResolution, FindLangText(QStringLiteral("FMT_UserDefine")));
    List(kFrameRate)->setCurrentIndex(6);
    shoot(QStringLiteral("target-custom"));
    Open(1, &window);
    wizard->FolderPage()->SetSourceFolder(tree.path());
    // Waits for the walk so that the picture shows the finished folder page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->FolderPage()->IsWalking(); }, 60000));
    shoot(QStringLiteral("folder"));
    Open(2, &window);
    shoot(QStringLiteral("device"));
    Open(3, &window);
    wizard->SetModifyPara(MEDIA_PARA{}, MEDIA_PARA{4, 3, 0, 0, 0, 1, 8000, 0, 16000, 0});
    shoot(QStringLiteral("edit"));
    // The wizard is a child of `window`, which ends with this turn of the loop, so it has to be
    // deleted first.
    wizard.reset();
  }
  // Checked once at the end, so a message box raised on any page in either language fails the
  // test.
  EXPECT_TRUE(boxes.Take().isEmpty());
}

}  // namespace
