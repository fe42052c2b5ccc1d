#include <cmath>

#include "playhelper.h"

namespace {

constexpr int64_t kMsPerDay = 86400000;

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 0000-03-01 (proleptic Gregorian); the civil-date algorithm
// counts years from March so leap days fall at the end.
int64_t DayNumber(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

void DateOf(int64_t dayNumber, int64_t& y, int& m, int& d) {
  const int64_t era = (dayNumber >= 0 ? dayNumber : dayNumber - 146096) / 146097;
  const int64_t doe = dayNumber - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

int64_t Stamp(const VCX_SYSTEM_TIME& t) {
  return DayNumber(t.dwYear, t.dwMonth, t.dwDay) * kMsPerDay +
         ((static_cast<int64_t>(t.dwHour) * 60 + t.dwMin) * 60 + t.dwSec) * 1000 +
         t.dwMilliSec;
}

bool FromStamp(int64_t ms, VCX_SYSTEM_TIME& t) {
  if (ms < 0) return false;
  int64_t y = 0;
  int m = 0, d = 0;
  DateOf(ms / kMsPerDay, y, m, d);
  if (y > 9999) return false;
  int64_t rest = ms % kMsPerDay;
  t.dwYear = static_cast<int32_t>(y);
  t.dwMonth = m;
  t.dwDay = d;
  t.dwMilliSec = static_cast<int32_t>(rest % 1000);
  rest /= 1000;
  t.dwSec = static_cast<int32_t>(rest % 60);
  rest /= 60;
  t.dwMin = static_cast<int32_t>(rest % 60);
  t.dwHour = static_cast<int32_t>(rest / 60);
  return true;
}

bool Valid(const VCX_SYSTEM_TIME& t) {
  return t.dwYear >= 1 && t.dwYear <= 9999 && t.dwMonth >= 1 && t.dwMonth <= 12 && t.dwDay >= 1 &&
         t.dwDay <= DaysInMonth(t.dwYear, t.dwMonth) && t.dwHour >= 0 && t.dwHour <= 23 &&
         t.dwMin >= 0 && t.dwMin <= 59 && t.dwSec >= 0 && t.dwSec <= 59 &&
         t.dwMilliSec >= 0 && t.dwMilliSec <= 999;
}

}  // namespace

bool CPlayHelper::GetPrecentByGlobalTime(VCX_SYSTEM_TIME* time, double& fraction,
                                         VCX_SYSTEM_TIME* start, VCX_SYSTEM_TIME* end) {
  if (!time || !start || !end || !Valid(*time) || !Valid(*start) || !Valid(*end)) return false;
  const int64_t span = Stamp(*end) - Stamp(*start);
  if (span == 0) return false;
  fraction = static_cast<double>(Stamp(*time) - Stamp(*start)) / static_cast<double>(span);
  return true;
}

bool CPlayHelper::GetGlobalTimeByPrecent(double fraction, VCX_SYSTEM_TIME* time,
                                         VCX_SYSTEM_TIME* start, VCX_SYSTEM_TIME* end) {
  if (!time || !start || !end || !Valid(*start) || !Valid(*end) || !std::isfinite(fraction))
    return false;
  const int64_t s = Stamp(*start);
  const double raw = fraction * static_cast<double>(Stamp(*end) - s);
  if (std::fabs(raw) > 4.0e15) return false;
  VCX_SYSTEM_TIME t{};
  if (!FromStamp(s + static_cast<int64_t>(std::llround(raw)), t)) return false;
  *time = t;
  return true;
}

bool CPlayHelper::IsOneTimeEarly(VCX_SYSTEM_TIME* a, VCX_SYSTEM_TIME* b) {
  if (!a || !b || !Valid(*a) || !Valid(*b)) return false;
  return Stamp(*a) < Stamp(*b);
}

bool CPlayHelper::IsSystemTimeValid(VCX_SYSTEM_TIME* time) { return time && Valid(*time); }

bool CPlayHelper::AddGlobalTime(VCX_SYSTEM_TIME* time, RulerGradeType grade) {
  if (!time || grade != RULER_GRADE_ONE_MINUTE || !Valid(*time)) return false;
  VCX_SYSTEM_TIME t{};
  if (!FromStamp(Stamp(*time) + 60000, t)) return false;
  *time = t;
  return true;
}

quint64 CPlayHelper::GetGlobalTimeStamp(VCX_SYSTEM_TIME* time) {
  if (!time || !Valid(*time)) return 0;
  return static_cast<quint64>(Stamp(*time));
}

quint64 CPlayHelper::GetTimeSpan_Second(VCX_SYSTEM_TIME* a, VCX_SYSTEM_TIME* b) {
  if (!a || !b || !Valid(*a) || !Valid(*b)) return 0;
  const int64_t sa = Stamp(*a) / 1000, sb = Stamp(*b) / 1000;
  return sb > sa ? static_cast<quint64>(sb - sa) : 0;
}

unsigned long CPlayHelper::GetTimeSpan_Day(VCX_SYSTEM_TIME* a, VCX_SYSTEM_TIME* b) {
  if (!a || !b || !Valid(*a) || !Valid(*b)) return 0;
  const int64_t da = DayNumber(a->dwYear, a->dwMonth, a->dwDay);
  const int64_t db = DayNumber(b->dwYear, b->dwMonth, b->dwDay);
  return db > da ? static_cast<unsigned long>(db - da) : 0;
}
