/*
 * Converts times between microseconds since 1970, calendar fields, text and
 * seconds-plus-microseconds pairs. The calendar routines get whole seconds through FloorDiv, let
 * the C library split them, and share Fill to copy the fields and add the microseconds;
 * XRT_TimeFromExpTime goes the other way by its own day arithmetic. XRT_TimeNow reads the wall
 * clock, while XRT_GetHighResTime takes its value from xrt::ScaledMonotonicUs, so results of the
 * two must not be mixed. CXrtTimeStamp wraps the second kind, and CXrtTime keeps wall-clock
 * seconds with matching local fields.
 */
#include "xrt/XrtTime.h"

#include "xrt/XrtTimeScale.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Counts for a common year; Fill adds the leap day itself.
const int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Rounds towards minus infinity where plain division rounds towards zero. For t = -1, FloorDiv(t,
// 1000000) gives -1, the second that contains that instant, and not 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Takes the calendar fields from tm and the microseconds from t. tm_isdst and tm_gmtoff are left
// for the caller to set.
void Fill(const struct tm& tm, XRT_TIME_T t, XRT_TIME_EXP_T* exp)
{
    int64_t us = t % 1000000;
    // Completes the floored second: t = -1 gives second -1 and 999999 microseconds, never a
    // negative fraction.
    exp->tm_usec = static_cast<int32_t>(us < 0 ? us + 1000000 : us);
    exp->tm_sec = tm.tm_sec;
    exp->tm_min = tm.tm_min;
    exp->tm_hour = tm.tm_hour;
    exp->tm_mday = tm.tm_mday;
    exp->tm_mon = tm.tm_mon;
    exp->tm_year = tm.tm_year;
    exp->tm_wday = tm.tm_wday;
    int yday = kDaysBeforeMonth[tm.tm_mon] + tm.tm_mday - 1;
    // From March on, a leap year is one day further along: 1 March is 59 + 1 - 1 = 59 in a common
    // year and 60 in a leap year.
    if (tm.tm_mon > 1 && IsLeap(tm.tm_year + 1900))
        ++yday;
    exp->tm_yday = yday;
}

bool UtcFields(XRT_TIME_T t, struct tm* tm)
{
    time_t s = static_cast<time_t>(FloorDiv(t, 1000000));
    return gmtime_r(&s, tm) != nullptr;
}

struct tm ToTm(const XRT_TIME_EXP_T* exp)
{
    struct tm tm;
    // Clears what is not copied below, so strftime meets no stray values in the remaining fields.
    std::memset(&tm, 0, sizeof tm);
    tm.tm_sec = exp->tm_sec;
    tm.tm_min = exp->tm_min;
    tm.tm_hour = exp->tm_hour;
    tm.tm_mday = exp->tm_mday;
    tm.tm_mon = exp->tm_mon;
    tm.tm_year = exp->tm_year;
    tm.tm_wday = exp->tm_wday;
    tm.tm_yday = exp->tm_yday;
    tm.tm_isdst = exp->tm_isdst;
    tm.tm_gmtoff = exp->tm_gmtoff;
    return tm;
}

} // namespace

XRT_TIME_T XRT_TimeNow()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

XRT_TIME_T XRT_TimeFromSeconds(int64_t s) { return s * 1000000; }
// Drops the fraction towards zero, so -1500000 gives -1.
int64_t XRT_TimeToSeconds(XRT_TIME_T t) { return t / 1000000; }

int XRT_ExpTimeFromTime(XRT_TIME_T t, XRT_TIME_EXP_T* exp)
{
    if (!exp)
        return -1;
    struct tm tm;
    if (!UtcFields(t, &tm))
        return -1;
    Fill(tm, t, exp);
    exp->tm_isdst = 0;
    exp->tm_gmtoff = 0;
    return 0;
}

int XRT_ExpTimeFromTimeOffset(XRT_TIME_T t, int32_t offset, XRT_TIME_EXP_T* exp)
{
    if (!exp)
        return -1;
    struct tm tm;
    // The offset is in seconds and added before the split: t = 0 with 3600 reads as 01:00 on 1
    // January 1970.
    if (!UtcFields(t + static_cast<int64_t>(offset) * 1000000, &tm))
        return -1;
    // The unshifted t will do, as an offset of whole seconds does not change the microseconds.
    Fill(tm, t, exp);
    exp->tm_isdst = 0;
    exp->tm_gmtoff = offset;
    return 0;
}

int XRT_ExpTimeFromTimeLocal(XRT_TIME_T t, XRT_TIME_EXP_T* exp)
{
    if (!exp)
        return -1;
    time_t s = static_cast<time_t>(FloorDiv(t, 1000000));
    struct tm tm;
    if (!localtime_r(&s, &tm))
        return -1;
    Fill(tm, t, exp);
    // The C library reports an unknown daylight state as a negative number, which becomes 0 here.
    exp->tm_isdst = tm.tm_isdst > 0 ? 1 : 0;
    exp->tm_gmtoff = static_cast<int32_t>(tm.tm_gmtoff);
    return 0;
}

// Reads the fields as UTC and ignores tm_gmtoff; XRT_TimeFromExpTimeOffset applies that. Of the
// fields, only the month is checked for range.
int XRT_TimeFromExpTime(const XRT_TIME_EXP_T* exp, XRT_TIME_T* t)
{
    if (!exp || !t)
        return -1;
    // Days before each month in a year that starts in March, so that the leap day falls at the
    // very end. January and February therefore count with the year before.
    static const int64_t m[12] = {306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275};
    if (exp->tm_mon < 0 || exp->tm_mon > 11)
        return -1;
    int64_t y = exp->tm_year;
    if (exp->tm_mon < 2)
        --y;
    int64_t c = y / 100;
    // Years count from 1900. For 1 January 1970, y is 69 and the sum is 25185 + 17 + 306 - 25508 =
    // 0. The century terms settle leap days: for 2000 they are -1 + 1, so its leap day stays,
    // while for 2100 they are -2 + 1, so one is dropped.
    int64_t days = 365 * y + y / 4 - c + (c + 3) / 4 + m[exp->tm_mon] + exp->tm_mday - 1 - 25508;
    int64_t seconds = ((days * 24 + exp->tm_hour) * 60 + exp->tm_min) * 60 + exp->tm_sec;
    // Moments before 1970 are refused.
    if (seconds < 0)
        return -1;
    *t = seconds * 1000000 + exp->tm_usec;
    return 0;
}

int XRT_TimeFromExpTimeOffset(const XRT_TIME_EXP_T* exp, XRT_TIME_T* t)
{
    if (!exp || !t)
        return -1;
    XRT_TIME_T v;
    if (XRT_TimeFromExpTime(exp, &v) != 0)
        return -1;
    *t = v - static_cast<int64_t>(exp->tm_gmtoff) * 1000000;
    return 0;
}

// Writes local time in the form "Thu Jan 01 00:00:00 1970". That is 24 characters and a
// terminator, so buf must have room for 25 bytes.
int XRT_CTime(char* buf, XRT_TIME_T t)
{
    if (!buf)
        return -1;
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    XRT_TIME_EXP_T e;
    // The weekday and month are checked because they index the name tables below.
    if (XRT_ExpTimeFromTimeLocal(t, &e) != 0 || e.tm_wday < 0 || e.tm_wday > 6 || e.tm_mon < 0 || e.tm_mon > 11)
        return -1;
    int year = e.tm_year + 1900;
    // A longer year would not fit the fixed width.
    if (year < 0 || year > 9999)
        return -1;
    std::snprintf(buf, 25, "%s %s %02d %02d:%02d:%02d %04d", days[e.tm_wday], months[e.tm_mon], e.tm_mday,
                  e.tm_hour, e.tm_min, e.tm_sec, year);
    return 0;
}

// Returns 0 even when nothing could be written, so callers must look at *count; -1 means a null
// argument.
int XRT_StrFTime(char* buf, size_t* count, size_t size, const char* format, const XRT_TIME_EXP_T* exp)
{
    if (!buf || !count || !format || !exp)
        return -1;
    *count = 0;
    if (size == 0)
        return 0;
    buf[0] = '\0';
    // The conversions some C libraries lack are expanded first.
    std::string expanded;
    char tmp[16];
    for (const char* p = format; *p; ++p) {
        // A lone % at the end is copied as it is, which also keeps the next step from running past
        // the terminator.
        if (*p != '%' || !p[1]) {
            expanded += *p;
            continue;
        }
        char c = *++p;
        switch (c) {
        case 'C':
            std::snprintf(tmp, sizeof tmp, "%2d", (exp->tm_year + 1900) / 100);
            expanded += tmp;
            break;
        case 'D': expanded += "%m/%d/%y"; break;
        case 'R': expanded += "%H:%M"; break;
        case 'T': expanded += "%H:%M:%S"; break;
        case 'e':
            std::snprintf(tmp, sizeof tmp, "%2d", exp->tm_mday);
            expanded += tmp;
            break;
        case 'r': expanded += "%I:%M:%S %p"; break;
        default:
            // Both characters are copied together, so the second % of "%%" is not taken for the
            // start of another conversion.
            expanded += '%';
            expanded += c;
            break;
        }
    }
    // The expanded format is held in size + 11 bytes.
    if (expanded.size() + 1 > size + 11)
        return 0;
    struct tm tm = ToTm(exp);
    size_t n = strftime(buf, size, expanded.c_str(), &tm);
    // strftime leaves the buffer undefined when the result does not fit, so it is made an empty
    // string.
    if (n == 0)
        buf[0] = '\0';
    *count = n;
    return 0;
}

int64_t XRT_GetHighResTime() { return xrt::ScaledMonotonicUs(); }

int XRT_GetTimeOfDay(XRT_TIMEVAL_T* tv)
{
    if (!tv)
        return -1;
    XRT_TIME_T now = XRT_TimeNow();
    tv->tv_sec = static_cast<int32_t>(now / 1000000);
    // Cut to whole milliseconds: 123456 becomes 123000.
    tv->tv_usec = static_cast<int32_t>(now % 1000000 / 1000 * 1000);
    return 0;
}

int64_t XRT_TimevalToMs(const XRT_TIMEVAL_T* tv)
{
    // A -1 in either field marks the value as unset.
    if (!tv || tv->tv_sec == -1 || tv->tv_usec == -1)
        return -1;
    // Rounded to the nearest millisecond: 1 second and 1500 microseconds give 1002.
    return static_cast<int64_t>(tv->tv_sec) * 1000 + (tv->tv_usec + 500) / 1000;
}

int64_t XRT_TimevalToUs(const XRT_TIMEVAL_T* tv)
{
    if (!tv || tv->tv_sec == -1 || tv->tv_usec == -1)
        return -1;
    return static_cast<int64_t>(tv->tv_sec) * 1000000 + tv->tv_usec;
}

XRT_TIMEVAL_T* XRT_MsToTimeval(int64_t ms, XRT_TIMEVAL_T* tv)
{
    // Negative input is refused here, whereas XRT_UsToTimeval accepts it and gives two negative
    // parts: -1500000 becomes -1 and -500000.
    if (!tv || ms < 0)
        return nullptr;
    tv->tv_sec = static_cast<int32_t>(ms / 1000);
    tv->tv_usec = static_cast<int32_t>(ms % 1000 * 1000);
    return tv;
}

XRT_TIMEVAL_T* XRT_UsToTimeval(int64_t us, XRT_TIMEVAL_T* tv)
{
    if (!tv)
        return nullptr;
    tv->tv_sec = static_cast<int32_t>(us / 1000000);
    tv->tv_usec = static_cast<int32_t>(us % 1000000);
    return tv;
}

// Halves round up for positive input: 1499 gives 1 and 1500 gives 2.
int64_t XRT_UsToMs(int64_t us) { return (us + 500) / 1000; }
int64_t XRT_UsToSecRound(int64_t us) { return (us + 500000) / 1000000; }

// ---- CXrtTimeStamp ----

CXrtTimeStamp::CXrtTimeStamp() : m_llValue(XRT_GetHighResTime()) {}
CXrtTimeStamp::CXrtTimeStamp(int64_t us) : m_llValue(us) {}
CXrtTimeStamp::CXrtTimeStamp(const CXrtTimeStamp& other) : m_llValue(other.m_llValue) {}
CXrtTimeStamp::~CXrtTimeStamp() { m_llValue = 0; }

CXrtTimeStamp& CXrtTimeStamp::operator=(const CXrtTimeStamp& other)
{
    m_llValue = other.m_llValue;
    return *this;
}

CXrtTimeStamp CXrtTimeStamp::operator+(const CXrtTimeStamp& other) const
{
    return CXrtTimeStamp(m_llValue + other.m_llValue);
}

// The result holds a span in microseconds, though its type is that of a point in time.
CXrtTimeStamp CXrtTimeStamp::operator-(const CXrtTimeStamp& other) const
{
    return CXrtTimeStamp(m_llValue - other.m_llValue);
}

void CXrtTimeStamp::Update() { m_llValue = XRT_GetHighResTime(); }

// ---- CXrtTime ----

CXrtTime::CXrtTime() : m_nSeconds(0)
{
    // Recompute may leave m_tm alone, so it needs a defined value first.
    std::memset(&m_tm, 0, sizeof m_tm);
    Update();
}

CXrtTime::CXrtTime(int32_t seconds) : m_nSeconds(seconds)
{
    std::memset(&m_tm, 0, sizeof m_tm);
    Recompute();
}

CXrtTime::CXrtTime(const CXrtTime& other) : m_nSeconds(other.m_nSeconds), m_tm(other.m_tm) {}
CXrtTime::~CXrtTime() { m_nSeconds = 0; }

CXrtTime& CXrtTime::operator=(const CXrtTime& other)
{
    m_nSeconds = other.m_nSeconds;
    m_tm = other.m_tm;
    return *this;
}

CXrtTime& CXrtTime::operator+=(int32_t seconds)
{
    m_nSeconds += seconds;
    Recompute();
    return *this;
}

CXrtTime& CXrtTime::operator-=(int32_t seconds)
{
    // Stops at zero: 5 less 10 gives 0.
    m_nSeconds = seconds > m_nSeconds ? 0 : m_nSeconds - seconds;
    Recompute();
    return *this;
}

void CXrtTime::Update()
{
    m_nSeconds = static_cast<int32_t>(XRT_TimeNow() / 1000000);
    Recompute();
}

// Brings m_tm into line with m_nSeconds and must follow each change to it. Negative seconds keep
// the previous fields.
void CXrtTime::Recompute()
{
    if (m_nSeconds < 0)
        return;
    time_t s = m_nSeconds;
    // Converted into a local copy, so a failed call does not leave m_tm half written.
    struct tm tm;
    if (localtime_r(&s, &tm))
        m_tm = tm;
}
