// The device page under X against the simulated recorder on 127.0.0.2, which
// answers the live request with a recording's header and then its bytes: the
// defaults, the field checks, a login that is accepted or refused, the names
// a good Test shows, a header that never comes or comes late, the device's
// resolution for a header without a size, what Next says after each, the
// package size and the hand-over of the tested values.
#include <QFile>
#include <QSlider>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "AddStreamItemDlg.h"
#include "DeviceStream.h"
#include "Device.h"
#include "Profile.h"
#include "WizardTestSupport.h"
#include "skinbutton.h"

namespace {

// The device's times a hundredth; the page's eight header waits of 250 ms.
const bool kScaled =
    setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0 && setenv("RECASTER_TIME_SCALE", "0.25", 1) == 0;
constexpr uint32_t kLogoutCommand = 0x10100;
constexpr uint32_t kLiveCommand = 0x30000;
using Bytes = std::vector<uint8_t>;

// How the device answers the live request.
enum class Live { kStream, kNoStream, kLateStream };

simdev::Rule Answer(uint32_t command, const simdev::ReplySpec& reply) {
  simdev::Rule r;
  r.command = command;
  r.anySession = true;
  r.reply = reply;
  return r;
}

class StreamPageTest : public RecasterDialogTest {
 protected:
  void SetUp() override {
    RecasterDialogTest::SetUp();
    ASSERT_TRUE(kScaled);
  }
  // A device whose live answer carries the header of a G.711 group stream
  // (a header form without the picture size), and which answers the
  // compression and picture records with resolution code 19, or refuses them.
  void StartDevice(Live live = Live::kStream, bool configAnswered = true) {
    simdev::DeviceOptions o;
    std::string error;
    ASSERT_TRUE(simdev::ParseProfile("base challenge\nstream-sub 0x0F\naccount admin 80617\n", o.profile, error))
        << error;
    o.udp = false;
    o.tcp6 = false;
    device.reset(new simdev::Device(o));
    QFile f(Recast("probe/maker_h264_g711u.mp4"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    const Bytes rec(all.begin(), all.end());
    ASSERT_GT(rec.size(), 40u);
    simdev::ReplySpec none;
    none.none = true;  // an answer would land in the stream
    device->GetScript().Add(Answer(0x30006, none));
    Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    std::copy(rec.begin(), rec.begin() + 40, reply.begin() + 4);
    reply[44] = 1;
    simdev::Rule r = Answer(kLiveCommand, simdev::ReplySpec::Status(1, reply));
    if (live != Live::kNoStream) {
      // The header reaches the page with the first bytes of the stream.
      r.stream.kind = simdev::StreamKind::Content;
      r.stream.content = std::make_shared<const Bytes>(rec.begin() + 40, rec.end());
      r.stream.chunkSize = 4096;
      r.stream.rate = 100000;
      // 4 s of real time, after the last of the waits.
      if (live == Live::kLateStream) r.stream.startDelayMs = 400000;
    }
    device->GetScript().Add(r);
    Bytes compression(116, 0), picture(1968, 0);
    simdev::PutBe32(&compression[0], 116);
    compression[5] = 19;
    simdev::PutBe32(&picture[0], 1968);
    simdev::PutBe32(&picture[36], 2);
    const uint32_t status = configAnswered ? 1 : 23;
    device->GetScript().Add(Answer(0x110040, simdev::ReplySpec::Status(status, compression)));
    device->GetScript().Add(Answer(0x110010, simdev::ReplySpec::Status(status, picture)));
  }
  void Open() {
    ASSERT_NE(CLocalConfig::Instance(), nullptr);
    page.reset(new AddStreamItemDlg());
    ASSERT_TRUE(page->Init());
    page->resize(458, 420);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    const QList<QLineEdit*> e = page->findChildren<QLineEdit*>();
    ASSERT_EQ(e.size(), 7);
    address = e[0], port = e[1], channel = e[2], user = e[3], password = e[4], size = e[5], target = e[6];
    slider = page->findChild<QSlider*>();
    test = page->findChildren<CSkinButton*>().first();
    ASSERT_TRUE(slider && test);
  }
  void PointAtDevice() {
    address->setText(QStringLiteral("127.0.0.2"));
    port->setText(QString::number(device->TcpPort()));
  }
  QString State() {
    const QWidget* panel = page->findChild<QWidget*>(QStringLiteral("DeviceInfoContainer"));
    return panel->findChildren<QLabel*>().at(2)->text();
  }
  QStringList Names() {
    const QList<QLabel*> l = page->findChild<QWidget*>(QStringLiteral("DeviceInfoContainer"))->findChildren<QLabel*>();
    return {l.at(4)->text(), l.at(6)->text(), l.at(8)->text()};
  }
  size_t Count(uint32_t command) {
    size_t n = 0;
    for (const simdev::Request& r : device->GetRecorder().Requests())
      if (r.head.command == command) ++n;
    return n;
  }

  BoxAnswerer boxes;
  std::unique_ptr<simdev::Device> device;
  std::unique_ptr<AddStreamItemDlg> page;
  QLineEdit *address = nullptr, *port = nullptr, *channel = nullptr, *user = nullptr, *password = nullptr,
            *size = nullptr, *target = nullptr;
  QSlider* slider = nullptr;
  CSkinButton* test = nullptr;
};

TEST_F(StreamPageTest, DefaultsAndTheConfiguredPassword) {
  Open();
  EXPECT_EQ(address->text(), QStringLiteral("0.0.0.0"));
  EXPECT_EQ(port->text(), QStringLiteral("8000"));
  EXPECT_EQ(channel->text(), QStringLiteral("1"));
  EXPECT_EQ(user->text(), QStringLiteral("admin"));
  EXPECT_EQ(password->text(), QStringLiteral("80617"));
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(page->findChild<QComboBox*>()->currentText(), FindLangText(QStringLiteral("FMT_MainStream")));
  EXPECT_EQ(size->text(), QString::number(CLocalConfig::Instance()->GetGranularity()));
  EXPECT_EQ(slider->value(), CLocalConfig::Instance()->GetGranularity());
  EXPECT_EQ(target->text(), CLocalConfig::Instance()->GetOutputDir());
  EXPECT_FALSE(page->CheckInput());
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_NonDetectTip"}));

  page.reset();
  CLocalConfig::Release();
  Store("SysCfg/DevicePassword", QStringLiteral("Zq9-own"));
  Open();
  EXPECT_EQ(password->text(), QStringLiteral("Zq9-own"));
  EXPECT_EQ(Stored("SysCfg/DevicePassword"), QStringLiteral("Zq9-own"));
}

// A good Test: Online, the three names from the header, the size from the
// device's records (the header has none), the session given back at once,
// and Next hands over what was tested.
TEST_F(StreamPageTest, AGoodTestShowsOnlineAndTheThreeNames) {
  StartDevice();
  Open();
  PointAtDevice();
  QTemporaryDir folder;
  target->setText(folder.path());
  QTest::mouseClick(test, Qt::LeftButton);
  EXPECT_TRUE(page->Tested());
  EXPECT_TRUE(boxes.Take().isEmpty());
  EXPECT_EQ(State(), FindLangText(QStringLiteral("FMT_OnLine")));
  EXPECT_EQ(Names(), QStringList({"ORV", "H264", "G711U"}));
  EXPECT_EQ(page->Item().nDeviceState, 0);
  EXPECT_EQ(page->DeviceSource()->UserID(), -1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Count(kLogoutCommand) == 1; }, 5000));
  const MEDIA_PARA& p = page->Item().stSrcPara;
  EXPECT_EQ(p.nContainerIndex, 0);
  EXPECT_EQ(p.nVideoIndex, 3);
  EXPECT_EQ(p.nAudioIndex, 3);
  EXPECT_EQ(p.nSampleRate, 8000);
  EXPECT_EQ(p.nWidth, 1280);
  EXPECT_EQ(p.nHeight, 720);
  EXPECT_TRUE(page->CheckInput());
  EXPECT_TRUE(boxes.Take().isEmpty());
  EXPECT_STREQ(page->Item().szDeviceIP, "127.0.0.2");
  EXPECT_EQ(page->Item().nPort, device->TcpPort());
  EXPECT_EQ(page->Item().nChannel, 1);
  EXPECT_STREQ(page->Item().szPassword, "80617");
}

// A header without a size and a device that refuses its records: 0 x 0.
TEST_F(StreamPageTest, RefusedRecordsGiveNoSize) {
  StartDevice(Live::kStream, false);
  Open();
  PointAtDevice();
  QTest::mouseClick(test, Qt::LeftButton);
  EXPECT_TRUE(boxes.Take().isEmpty());
  EXPECT_EQ(Names(), QStringList({"ORV", "H264", "G711U"}));
  EXPECT_EQ(page->Item().stSrcPara.nWidth, 0);
  EXPECT_EQ(page->Item().stSrcPara.nHeight, 0);
}

// No header within the eight waits: the Test says so and gives the session
// back, so a header the device sends later does not let Next pass.
TEST_F(StreamPageTest, AHeaderThatNeverComesOrComesLateFailsTheTest) {
  for (Live live : {Live::kNoStream, Live::kLateStream}) {
    SCOPED_TRACE(live == Live::kNoStream ? "never" : "late");
    StartDevice(live);
    Open();
    PointAtDevice();
    QTest::mouseClick(test, Qt::LeftButton);
    EXPECT_EQ(boxes.Take(), QStringList({"FMT_DetectStreamMediaFailTip"}));
    EXPECT_EQ(State(), FindLangText(QStringLiteral("FMT_OnLine")));
    EXPECT_EQ(Names(), QStringList({"", "", ""}));
    EXPECT_EQ(page->DeviceSource()->UserID(), -1);
    EXPECT_EQ(page->DeviceSource()->RealHandle(), -1);
    // Past the time the late stream would have begun.
    QTest::qWait(live == Live::kLateStream ? 5000 : 0);
    EXPECT_FALSE(page->DeviceSource()->HasStreamHeader());
    EXPECT_FALSE(page->CheckInput());
    EXPECT_EQ(boxes.Take(), QStringList({"FMT_DetectStreamMediaFailTip"}));
    page.reset();
  }
}

TEST_F(StreamPageTest, ARefusedLoginShowsOfflineWithoutAMessage) {
  StartDevice();
  Open();
  PointAtDevice();
  password->setText(QStringLiteral("wrong"));
  QTest::mouseClick(test, Qt::LeftButton);
  EXPECT_TRUE(boxes.Take().isEmpty());
  EXPECT_EQ(State(), FindLangText(QStringLiteral("FMT_OffLine")));
  EXPECT_EQ(page->Item().nDeviceState, 1);
  EXPECT_FALSE(page->CheckInput());
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_OfflineDeviceTip"}));
  // A right password on the next Test brings the device back.
  password->setText(QStringLiteral("80617"));
  QTest::mouseClick(test, Qt::LeftButton);
  EXPECT_EQ(State(), FindLangText(QStringLiteral("FMT_OnLine")));
}

TEST_F(StreamPageTest, AnEmptyFieldStopsTheTestBeforeTheDeviceIsReached) {
  StartDevice();
  Open();
  PointAtDevice();
  password->clear();
  QTest::mouseClick(test, Qt::LeftButton);
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_PasswordEmptyTip"}));
  EXPECT_FALSE(page->Tested());
  // The fields were copied before the check; the state reads Online.
  EXPECT_STREQ(page->Item().szDeviceIP, "127.0.0.2");
  EXPECT_EQ(State(), FindLangText(QStringLiteral("FMT_OnLine")));
  QTest::qWait(50);
  EXPECT_EQ(device->GetRecorder().EventCount(), 0u);
  EXPECT_FALSE(page->CheckInput());
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_PasswordEmptyTip"}));
  struct Field { QLineEdit* edit; const char* key; };
  password->setText(QStringLiteral("x"));
  for (const Field& f : {Field{address, "FMT_IpAddressEmptyTip"}, Field{port, "FMT_PortEmptyTip"},
                         Field{channel, "FMT_ChannelEmptyTip"}, Field{user, "FMT_UsernameEmptyTip"}}) {
    const QString kept = f.edit->text();
    f.edit->clear();
    EXPECT_FALSE(page->CheckInput());
    EXPECT_EQ(boxes.Take(), QStringList({QLatin1String(f.key)}));
    f.edit->setText(kept);
  }
}

TEST_F(StreamPageTest, ThePackageSizeEditAndSliderKeepInStep) {
  Open();
  size->setFocus();
  size->selectAll();
  QTest::keyClicks(size, QStringLiteral("5000"));
  EXPECT_EQ(slider->value(), 2047);
  EXPECT_EQ(size->text(), QStringLiteral("2047"));
  size->selectAll();
  QTest::keyClick(size, Qt::Key_Delete);
  EXPECT_EQ(slider->value(), 50);
  EXPECT_EQ(size->text(), QStringLiteral("50"));
  slider->setValue(777);
  EXPECT_EQ(size->text(), QStringLiteral("777"));
  STREAM_ITEM_INFO item{};
  page->GetStreamItemInfo(&item);
  EXPECT_EQ(item.nPackageSize, 777);
}

TEST_F(StreamPageTest, TheHandOverTakesTheTestedAddressIntoTheOutputName) {
  StartDevice();
  Open();
  PointAtDevice();
  QTest::mouseClick(test, Qt::LeftButton);
  address->setText(QStringLiteral("10.1.2.3"));
  for (const auto& c : {std::make_pair(QStringLiteral("/"), QStringLiteral("/127.0.0.2.mp4")),
                        std::make_pair(QStringLiteral("/rec"), QStringLiteral("/rec/127.0.0.2.mp4"))}) {
    target->setText(c.first);
    STREAM_ITEM_INFO item{};
    page->GetStreamItemInfo(&item);
    EXPECT_STREQ(item.szDstPath, c.second.toLocal8Bit().constData());
    EXPECT_STREQ(item.szDeviceIP, "127.0.0.2");
    EXPECT_EQ(item.nStreamType, 0);
  }
  page->GetStreamItemInfo(nullptr);
}

}  // namespace
