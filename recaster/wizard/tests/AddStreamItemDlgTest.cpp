// The device page under X against the simulated recorder on 127.0.0.2: the
// defaults, the field checks, a login that is accepted or refused, what Next
// says after each, the package size and the hand-over of the tested values.
// The SDK of this build has no live stream yet, so a Test that logs in ends
// without a stream header.
#include <QSlider>
#include <cstdlib>
#include <memory>

#include "AddStreamItemDlg.h"
#include "DeviceStream.h"
#include "Device.h"
#include "Profile.h"
#include "WizardTestSupport.h"
#include "skinbutton.h"

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;
constexpr uint32_t kLogoutCommand = 0x10100;

class StreamPageTest : public RecasterDialogTest {
 protected:
  void SetUp() override {
    RecasterDialogTest::SetUp();
    ASSERT_TRUE(kScaled);
  }
  void StartDevice() {
    simdev::DeviceOptions o;
    std::string error;
    ASSERT_TRUE(simdev::ParseProfile("base old\naccount admin 80617\n", o.profile, error)) << error;
    o.udp = false;
    o.tcp6 = false;
    device.reset(new simdev::Device(o));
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

TEST_F(StreamPageTest, AnAcceptedLoginShowsOnlineAndTheSessionEndsWithTheFailedTest) {
  StartDevice();
  Open();
  PointAtDevice();
  QTest::mouseClick(test, Qt::LeftButton);
  EXPECT_TRUE(page->Tested());
  EXPECT_EQ(State(), FindLangText(QStringLiteral("FMT_OnLine")));
  EXPECT_EQ(page->Item().nDeviceState, 0);
  // No live stream in this build: no header, no names, and the login is
  // given back at once.
  EXPECT_EQ(Names(), QStringList({"", "", ""}));
  EXPECT_TRUE(boxes.Take().isEmpty());
  EXPECT_EQ(page->DeviceSource()->UserID(), -1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Count(kLogoutCommand) == 1; }, 5000));
  EXPECT_FALSE(page->CheckInput());
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_DetectStreamMediaFailTip"}));
  EXPECT_STREQ(page->Item().szDeviceIP, "127.0.0.2");
  EXPECT_EQ(page->Item().nPort, device->TcpPort());
  EXPECT_EQ(page->Item().nChannel, 1);
  EXPECT_STREQ(page->Item().szPassword, "80617");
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
