// Absolute-time helpers: fractions, carries, spans, ordering, validity.
#include <gtest/gtest.h>

#include "playhelper.h"

namespace {

VCX_SYSTEM_TIME T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return VCX_SYSTEM_TIME{y, mo, d, h, mi, s, ms};
}

bool Same(const VCX_SYSTEM_TIME& a, const VCX_SYSTEM_TIME& b) {
  return a.dwYear == b.dwYear && a.dwMonth == b.dwMonth && a.dwDay == b.dwDay && a.dwHour == b.dwHour &&
         a.dwMin == b.dwMin && a.dwSec == b.dwSec && a.dwMilliSec == b.dwMilliSec;
}

}  // namespace

TEST(PlayHelperTime, FractionsBothWays) {
  VCX_SYSTEM_TIME s = T(2015, 6, 30, 23), e = T(2015, 7, 1, 1);
  double f = -1;
  ASSERT_TRUE(CPlayHelper::GetPrecentByGlobalTime(&s, f, &s, &e));
  EXPECT_DOUBLE_EQ(f, 0.0);
  ASSERT_TRUE(CPlayHelper::GetPrecentByGlobalTime(&e, f, &s, &e));
  EXPECT_DOUBLE_EQ(f, 1.0);
  VCX_SYSTEM_TIME q = T(2015, 6, 30, 23, 30);
  ASSERT_TRUE(CPlayHelper::GetPrecentByGlobalTime(&q, f, &s, &e));
  EXPECT_DOUBLE_EQ(f, 0.25);

  VCX_SYSTEM_TIME mid{};
  ASSERT_TRUE(CPlayHelper::GetGlobalTimeByPrecent(0.5, &mid, &s, &e));
  EXPECT_TRUE(Same(mid, T(2015, 7, 1, 0, 0, 0, 0)));
  ASSERT_TRUE(CPlayHelper::GetGlobalTimeByPrecent(0.0, &mid, &s, &e));
  EXPECT_TRUE(Same(mid, s));
  ASSERT_TRUE(CPlayHelper::GetGlobalTimeByPrecent(1.0, &mid, &s, &e));
  EXPECT_TRUE(Same(mid, e));

  // An empty range cannot place a time; invalid input is refused.
  EXPECT_FALSE(CPlayHelper::GetPrecentByGlobalTime(&s, f, &s, &s));
  VCX_SYSTEM_TIME zero{};
  EXPECT_FALSE(CPlayHelper::GetPrecentByGlobalTime(&zero, f, &s, &e));
  EXPECT_FALSE(CPlayHelper::GetGlobalTimeByPrecent(0.5, &mid, &zero, &e));
  EXPECT_FALSE(CPlayHelper::GetGlobalTimeByPrecent(1e300, &mid, &s, &e));
}

TEST(PlayHelperTime, AddOneMinuteCarriesThroughTheCalendar) {
  struct Case {
    VCX_SYSTEM_TIME from, to;
  };
  const Case cases[] = {
      {T(2015, 12, 31, 23, 59, 0, 0), T(2016, 1, 1, 0, 0, 0, 0)},      // year
      {T(2015, 6, 30, 23, 59, 30, 5), T(2015, 7, 1, 0, 0, 30, 5)},     // month
      {T(2016, 2, 28, 23, 59), T(2016, 2, 29, 0, 0)},                  // leap day
      {T(2015, 2, 28, 23, 59), T(2015, 3, 1, 0, 0)},                   // no leap day
      {T(2000, 2, 28, 23, 59), T(2000, 2, 29, 0, 0)},                  // 400-year leap
      {T(2100, 2, 28, 23, 59), T(2100, 3, 1, 0, 0)},                   // century, no leap
      {T(2015, 5, 5, 10, 59), T(2015, 5, 5, 11, 0)},                   // hour
  };
  for (const Case& c : cases) {
    VCX_SYSTEM_TIME t = c.from;
    ASSERT_TRUE(CPlayHelper::AddGlobalTime(&t, RULER_GRADE_ONE_MINUTE));
    EXPECT_TRUE(Same(t, c.to)) << t.dwYear << "-" << t.dwMonth << "-" << t.dwDay << " " << t.dwHour
                               << ":" << t.dwMin;
  }
  // A whole day of one-minute steps brings the next midnight.
  VCX_SYSTEM_TIME t = T(2015, 2, 28);
  for (int i = 0; i < 1440; ++i) ASSERT_TRUE(CPlayHelper::AddGlobalTime(&t, RULER_GRADE_ONE_MINUTE));
  EXPECT_TRUE(Same(t, T(2015, 3, 1)));
  VCX_SYSTEM_TIME bad = T(2015, 13, 1);
  EXPECT_FALSE(CPlayHelper::AddGlobalTime(&bad, RULER_GRADE_ONE_MINUTE));
}

TEST(PlayHelperTime, SpansOrderAndStamps) {
  VCX_SYSTEM_TIME a = T(2015, 2, 28, 23), b = T(2015, 3, 1, 1);
  EXPECT_EQ(CPlayHelper::GetTimeSpan_Day(&a, &b), 1u);
  EXPECT_EQ(CPlayHelper::GetTimeSpan_Second(&a, &b), 7200u);
  EXPECT_EQ(CPlayHelper::GetTimeSpan_Day(&b, &a), 0u);  // reversed pair
  EXPECT_EQ(CPlayHelper::GetTimeSpan_Second(&b, &a), 0u);
  VCX_SYSTEM_TIME c = T(2015, 2, 28, 0), d = T(2015, 2, 28, 23, 59, 59, 999);
  EXPECT_EQ(CPlayHelper::GetTimeSpan_Day(&c, &d), 0u);  // same day
  EXPECT_EQ(CPlayHelper::GetTimeSpan_Second(&c, &d), 86399u);
  VCX_SYSTEM_TIME y0 = T(2015, 12, 31, 12), y1 = T(2016, 12, 31, 12);
  EXPECT_EQ(CPlayHelper::GetTimeSpan_Day(&y0, &y1), 366u);

  EXPECT_FALSE(CPlayHelper::IsOneTimeEarly(&a, &a));
  EXPECT_TRUE(CPlayHelper::IsOneTimeEarly(&a, &b));
  EXPECT_FALSE(CPlayHelper::IsOneTimeEarly(&b, &a));
  VCX_SYSTEM_TIME m0 = T(2015, 1, 1, 0, 0, 0, 1), m1 = T(2015, 1, 1, 0, 0, 0, 2);
  EXPECT_TRUE(CPlayHelper::IsOneTimeEarly(&m0, &m1));
  EXPECT_LT(CPlayHelper::GetGlobalTimeStamp(&m0), CPlayHelper::GetGlobalTimeStamp(&m1));
  EXPECT_LT(CPlayHelper::GetGlobalTimeStamp(&a), CPlayHelper::GetGlobalTimeStamp(&b));
}

TEST(PlayHelperTime, Validity) {
  const VCX_SYSTEM_TIME valid[] = {T(2016, 2, 29), T(2015, 12, 31, 23, 59, 59, 999), T(1970, 1, 1)};
  const VCX_SYSTEM_TIME invalid[] = {T(0, 0, 0),          T(2015, 2, 29),        T(2015, 4, 31),
                                     T(2015, 0, 1),       T(2015, 1, 0),         T(2015, 1, 1, 24),
                                     T(2015, 1, 1, 0, 60), T(2015, 1, 1, 0, 0, 60), T(2015, 1, 1, 0, 0, 0, 1000),
                                     T(2015, 1, 1, -1),   T(2000000000, 1, 1)};
  for (VCX_SYSTEM_TIME t : valid) EXPECT_TRUE(CPlayHelper::IsSystemTimeValid(&t));
  for (VCX_SYSTEM_TIME t : invalid)
    EXPECT_FALSE(CPlayHelper::IsSystemTimeValid(&t)) << t.dwYear << "-" << t.dwMonth << "-" << t.dwDay;
  EXPECT_FALSE(CPlayHelper::IsSystemTimeValid(nullptr));
  // Garbage never overflows the arithmetic.
  VCX_SYSTEM_TIME huge = T(2000000000, 2000000000, 2000000000, 2000000000);
  VCX_SYSTEM_TIME ok = T(2015, 1, 1);
  EXPECT_FALSE(CPlayHelper::IsOneTimeEarly(&huge, &ok));
  EXPECT_EQ(CPlayHelper::GetTimeSpan_Second(&ok, &huge), 0u);
}
