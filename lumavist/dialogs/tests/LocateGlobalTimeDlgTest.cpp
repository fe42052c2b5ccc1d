// The absolute-time locate dialog: the range shown, the editor's start and
// the times it refuses or hands on.
#include <gtest/gtest.h>

#include <QDateTimeEdit>

#include "DialogTestSupport.h"
#include "locateglobaltimedlg.h"

using namespace dialogtest;

namespace {

class GlobalDlg : public LocateGlobalTimeDlg {
 public:
  QDateTimeEdit* Edit() const { return m_pDateTimeEdit; }
  QLabel* Begin() const { return m_pLabelRangeBegin; }
  QLabel* End() const { return m_pLabelRangeEnd; }
  QLabel* Prompt() const { return m_pLabelPleaseInput; }
};

VCX_SYSTEM_TIME Time(int y, int mo, int d, int h, int mi, int s, int ms) {
  return VCX_SYSTEM_TIME{y, mo, d, h, mi, s, ms};
}

bool Same(const VCX_SYSTEM_TIME& a, const VCX_SYSTEM_TIME& b) {
  return a.dwYear == b.dwYear && a.dwMonth == b.dwMonth && a.dwDay == b.dwDay && a.dwHour == b.dwHour &&
         a.dwMin == b.dwMin && a.dwSec == b.dwSec && a.dwMilliSec == b.dwMilliSec;
}

}  // namespace

TEST(LocateGlobalTimeDlg, ShowsTheRangeAndOpensAtItsBegin) {
  UseLanguage(2);
  GlobalDlg dlg;
  ASSERT_TRUE(dlg.Init());
  dlg.resize(LocateGlobalTimeDlg::kWidth, LocateGlobalTimeDlg::kHeight);
  EXPECT_EQ(dlg.Begin()->text(), QStringLiteral("From: 0000/00/00 00:00:00"));
  VCX_SYSTEM_TIME begin = Time(2015, 3, 9, 8, 5, 3, 250);
  VCX_SYSTEM_TIME end = Time(2015, 3, 10, 1, 0, 0, 999);
  EXPECT_FALSE(dlg.SetTimeRange(nullptr, &end));
  ASSERT_TRUE(dlg.SetTimeRange(&begin, &end));
  dlg.show();
  EXPECT_EQ(TitleOf(&dlg), QStringLiteral("Locate by Accurate Time"));
  EXPECT_EQ(dlg.Prompt()->text(), QStringLiteral("Please enter the time:"));
  EXPECT_EQ(dlg.Begin()->text(), QStringLiteral("From: 2015/03/09 08:05:03"));
  EXPECT_EQ(dlg.End()->text(), QStringLiteral("To: 2015/03/10 01:00:00"));
  EXPECT_EQ(dlg.Edit()->text(), QStringLiteral("2015/3/9 08:05:03"));
  EXPECT_TRUE(dlg.Edit()->calendarPopup());
  EXPECT_EQ(dlg.Edit()->objectName(), QStringLiteral("m_pDateTimeEdit"));
  EXPECT_EQ(VisibleBottomButtons(&dlg).size(), 2u);
  EXPECT_EQ(VisibleTitleButtons(&dlg), 1);
}

TEST(LocateGlobalTimeDlg, RefusesTimesOutsideTheRangeAndHandsOnOthers) {
  UseLanguage(2);
  MainWindowScope main;
  VCX_SYSTEM_TIME begin = Time(2015, 3, 9, 8, 5, 3, 250);
  VCX_SYSTEM_TIME end = Time(2015, 3, 10, 1, 0, 0, 999);
  struct Case {
    const char* what;
    QDateTime at;  // invalid: leave the editor where it opened
    bool accepted;
  };
  const std::vector<Case> cases = {
      // The begin carries milliseconds, the editor whole seconds: the time
      // it opens at is inside.
      {"as opened", QDateTime(), true},
      {"a second early", QDateTime(QDate(2015, 3, 9), QTime(8, 5, 2)), false},
      {"inside", QDateTime(QDate(2015, 3, 9), QTime(23, 59, 59)), true},
      {"at the end", QDateTime(QDate(2015, 3, 10), QTime(1, 0, 0)), true},
      {"a second late", QDateTime(QDate(2015, 3, 10), QTime(1, 0, 1)), false},
  };
  for (const Case& c : cases) {
    GlobalDlg dlg;
    ASSERT_TRUE(dlg.Init());
    dlg.SetTimeRange(&begin, &end);
    dlg.show();
    if (c.at.isValid()) dlg.Edit()->setDateTime(c.at);
    const QDateTime want = dlg.Edit()->dateTime();
    std::vector<VCX_SYSTEM_TIME> got;
    QObject::connect(&dlg, &LocateGlobalTimeDlg::Sig_PlayLocateByGlobalTime,
                     [&got](VCX_SYSTEM_TIME* t) {
                       got.push_back(*t);
                       return true;
                     });
    bool result = !c.accepted;
    const auto boxes = BoxesDuring([&] { result = dlg.On_OK(); });
    EXPECT_EQ(result, c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_TRUE(boxes.empty()) << c.what;
      ASSERT_EQ(got.size(), 1u) << c.what;
      EXPECT_TRUE(Same(got[0], Time(want.date().year(), want.date().month(), want.date().day(),
                                    want.time().hour(), want.time().minute(),
                                    want.time().second(), 0)))
          << c.what;
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
    } else {
      EXPECT_TRUE(got.empty()) << c.what;
      ASSERT_EQ(boxes.size(), 1u) << c.what;
      EXPECT_EQ(boxes[0].text, QStringLiteral("Please enter the time during the valid range."));
      EXPECT_EQ(boxes[0].title, QStringLiteral("Hint"));
      EXPECT_EQ(boxes[0].parent, main.Window());
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_EQ(dlg.Edit()->dateTime(), want);
    }
  }
}
