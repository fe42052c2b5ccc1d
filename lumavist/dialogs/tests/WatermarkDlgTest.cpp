// The watermark dialog: formatting of the 17 bytes, the empty state, the
// refresh tick that only runs while visible, and the language switch.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGridLayout>
#include <QTest>
#include <cstring>

#include "DialogTestSupport.h"
#include "watermarkdlg.h"

using namespace dialogtest;

namespace {

uint32_t Pack(int year, int month, int day, int hour, int minute, int second) {
  return uint32_t(year) << 26 | uint32_t(month) << 22 | uint32_t(day) << 17 |
         uint32_t(hour) << 12 | uint32_t(minute) << 6 | uint32_t(second);
}

WndWatermarkInfo Record(uint32_t stamp, const uint8_t serial[4], const uint8_t mac[6],
                        uint8_t type, uint8_t info, uint8_t chan) {
  WndWatermarkInfo w;
  std::memset(&w, 0, sizeof w);
  for (int i = 0; i < 4; ++i) w.bytes[i] = uint8_t(stamp >> (8 * i));
  std::memcpy(w.bytes + 4, serial, 4);
  std::memcpy(w.bytes + 8, mac, 6);
  w.bytes[14] = type;
  w.bytes[15] = info;
  w.bytes[16] = chan;
  std::memset(w.bytes + 17, 0xAB, 47);  // never read
  return w;
}

class MarkDlg : public CWatermarkDlg {
 public:
  QString Value(int row) const { return m_pLabels[row * 2 + 1]->text(); }
  QString Caption(int row) const { return m_pLabels[row * 2]->text(); }
  QGridLayout* Grid() const { return gridLayout; }
  QTimer* Timer() const { return m_pTimer; }
};

}  // namespace

TEST(WatermarkDlg, FormatsEachField) {
  const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  const uint8_t minusOne[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t twentyK[4] = {0x20, 0x4E, 0x00, 0x00};
  struct Case {
    uint32_t stamp;
    const uint8_t* serial;
    uint8_t type, info, chan;
    const char* time;
    const char* serialText;
  };
  const Case cases[] = {
      {Pack(15, 3, 5, 14, 30, 45), minusOne, 7, 9, 255, "2015-03-5  14:30:45", "-1"},
      {Pack(15, 12, 25, 9, 5, 7), twentyK, 0, 1, 2, "2015-12-25 09:05:07", "20000"},
      // Not checked against the calendar.
      {Pack(63, 13, 31, 31, 63, 63), twentyK, 1, 1, 1, "2063-13-31 31:63:63", "20000"},
  };
  for (const Case& c : cases) {
    const CWatermarkDlg::Texts t = CWatermarkDlg::Format(Record(c.stamp, c.serial, mac, c.type, c.info, c.chan));
    EXPECT_EQ(t.time, QLatin1String(c.time));
    EXPECT_EQ(t.serial, QLatin1String(c.serialText));
    EXPECT_EQ(t.mac, QStringLiteral("00:1a:2b:3c:4d:5e"));
    EXPECT_EQ(t.channel, QString::number(c.chan));
    EXPECT_EQ(t.deviceType, QString::number(c.type));
    EXPECT_EQ(t.deviceInfo, QString::number(c.info));
  }
}

TEST(WatermarkDlg, RowsFillAndAZeroTimeClearsThem) {
  UseLanguage(2);
  MarkDlg dlg;
  ASSERT_TRUE(dlg.Init());
  dlg.resize(CWatermarkDlg::kWidth, CWatermarkDlg::kHeight);
  EXPECT_EQ(TitleOf(&dlg), QStringLiteral("Watermark"));
  const char* captions[6] = {"MAC", "DeviceSN", "Chan", "GTime", "DeviceInfo", "DeviceType"};
  for (int r = 0; r < 6; ++r) EXPECT_EQ(dlg.Caption(r), QLatin1String(captions[r]));
  EXPECT_EQ(dlg.Grid()->contentsMargins(), QMargins(30, 25, 30, 25));

  const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  const uint8_t sn[4] = {0x20, 0x4E, 0, 0};
  WndWatermarkInfo w = Record(Pack(15, 12, 25, 9, 5, 7), sn, mac, 3, 4, 5);
  EXPECT_FALSE(dlg.UpdateWatermarkInfo(nullptr));
  ASSERT_TRUE(dlg.UpdateWatermarkInfo(&w));
  const char* want[6] = {"00:1a:2b:3c:4d:5e", "20000", "5", "2015-12-25 09:05:07", "4", "3"};
  for (int r = 0; r < 6; ++r) EXPECT_EQ(dlg.Value(r), QLatin1String(want[r])) << r;
  EXPECT_FALSE(dlg.UpdateWatermarkInfo(nullptr));
  EXPECT_EQ(dlg.Value(0), QLatin1String(want[0]));

  dlg.show();
  QApplication::processEvents();
  const QString dir = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/lumavist_dialog_screenshots"));
  ASSERT_TRUE(QDir().mkpath(dir));
  EXPECT_TRUE(dlg.grab().save(dir + QStringLiteral("/watermarkdlg_en.png")));
  EXPECT_TRUE(VisibleBottomButtons(&dlg).empty());
  EXPECT_EQ(VisibleTitleButtons(&dlg), 1);

  // Time word 0 with MAC bytes set: every value clears.
  WndWatermarkInfo none = Record(0, sn, mac, 3, 4, 5);
  ASSERT_TRUE(dlg.UpdateWatermarkInfo(&none));
  for (int r = 0; r < 6; ++r) EXPECT_TRUE(dlg.Value(r).isEmpty()) << r;

  // A language switch changes the title, not the captions.
  UseLanguage(1);
  ASSERT_TRUE(dlg.InitCtrls(nullptr));
  EXPECT_EQ(TitleOf(&dlg), QString::fromUtf8("水印"));
  EXPECT_EQ(dlg.Caption(3), QStringLiteral("GTime"));
  UseLanguage(2);
}

TEST(WatermarkDlg, TimerAsksOnlyWhileVisible) {
  UseLanguage(2);
  MarkDlg dlg;
  ASSERT_TRUE(dlg.Init());
  ASSERT_NE(dlg.Timer(), nullptr);
  EXPECT_TRUE(dlg.Timer()->isActive());
  EXPECT_EQ(dlg.Timer()->interval(), 1000);
  int asked = 0;
  QObject::connect(&dlg, &CWatermarkDlg::Sig_WatermarkTimer, [&] {
    ++asked;
    return true;
  });
  // Hidden: the tick itself does nothing.
  EXPECT_TRUE(dlg.On_WatermarkTimer());
  EXPECT_EQ(asked, 0);
  dlg.show();
  EXPECT_TRUE(dlg.On_WatermarkTimer());
  EXPECT_EQ(asked, 1);
  // The timer's own ticks reach the signal.
  QElapsedTimer t;
  t.start();
  while (asked < 2 && t.elapsed() < 15000) QTest::qWait(20);
  EXPECT_GE(asked, 2);
  // The close button hides the non-modal window; the timer runs on.
  dlg.On_Exit();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_TRUE(dlg.Timer()->isActive());
  const int before = asked;
  dlg.On_WatermarkTimer();
  EXPECT_EQ(asked, before);
}
