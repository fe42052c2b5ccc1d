// Time values, broken-down times and their texts, against Python's time and
// calendar modules under several time zones.
#include "xrt/XrtTime.h"

#include "PythonPath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Takes calendar numbers and stores them the way struct tm does: Exp(2012, 3, 1, ...) gives
// tm_year 112 and tm_mon 2. Weekday, day of the year and offset stay 0.
XRT_TIME_EXP_T Exp(int year, int mon, int mday, int hour, int min, int sec, int usec = 0)
{
    XRT_TIME_EXP_T e;
    std::memset(&e, 0, sizeof e);
    e.tm_year = year - 1900;
    e.tm_mon = mon - 1;
    e.tm_mday = mday;
    e.tm_hour = hour;
    e.tm_min = min;
    e.tm_sec = sec;
    e.tm_usec = usec;
    return e;
}

// Runs a Python script on lines of input; returns its output lines.
std::vector<std::string> Python(const std::string& script, const std::vector<std::string>& input,
                                const char* tz = nullptr)
{
    // The process id keeps test processes that run side by side apart. Calls within one process
    // reuse the same two names, one after the other.
    const std::string base = "/tmp/xrt-time-" + std::to_string(getpid());
    FILE* f = fopen((base + ".py").c_str(), "w");
    fputs(script.c_str(), f);
    fclose(f);
    f = fopen((base + ".in").c_str(), "w");
    for (const std::string& l : input)
        fprintf(f, "%s\n", l.c_str());
    fclose(f);
    // The zone is set in front of the command, so it applies to Python alone and not to this
    // process.
    std::string cmd = (tz ? "TZ=" + std::string(tz) + " " : std::string()) + xrttest::Python3() + " " + base + ".py < " + base + ".in";
    FILE* p = popen(cmd.c_str(), "r");
    std::vector<std::string> out;
    char line[512];
    while (p && fgets(line, sizeof line, p)) {
        line[strcspn(line, "\n")] = '\0';
        out.push_back(line);
    }
    // A failing script is recorded but does not stop the test here, so callers also check the
    // number of lines before they index them.
    EXPECT_EQ(p ? pclose(p) : -1, 0) << "python failed";
    unlink((base + ".py").c_str());
    unlink((base + ".in").c_str());
    return out;
}

// The order must match what the Python scripts print. Year and month go back to calendar
// numbering; microseconds are left out and compared separately.
std::string Fields(const XRT_TIME_EXP_T& e)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %d %d %d", e.tm_year + 1900, e.tm_mon + 1, e.tm_mday,
                  e.tm_hour, e.tm_min, e.tm_sec, e.tm_wday, e.tm_yday, e.tm_isdst, e.tm_gmtoff);
    return buf;
}

// Used by both sides: given to XRT_StrFTime and pasted into a Python string in single quotes, so
// it must not contain a single quote.
const char kFormat[] = "%C|%D|%R|%T|%e|%r|%Y-%m-%d %H:%M:%S %j %a %b %p %%|%y";

} // namespace

TEST(XrtTime, EdgeCases)
{
    // The conversion cuts towards zero and does not round down: -1999999 gives -1, not -2.
    EXPECT_EQ(XRT_TimeToSeconds(1999999), 1);
    EXPECT_EQ(XRT_TimeToSeconds(-1999999), -1);
    EXPECT_EQ(XRT_TimeFromSeconds(3), 3000000);

    XRT_TIME_EXP_T e;
    ASSERT_EQ(XRT_ExpTimeFromTime(0, &e), 0);
    // The 4 is Thursday, counted from Sunday as 0.
    EXPECT_EQ(Fields(e), "1970 1 1 0 0 0 4 0 0 0");

    // The day of the year counts from 0. For 1 March that is 31 + 29 = 60 in a leap year and 31 +
    // 28 = 59 otherwise; 2100, written as 1900 + 200, checks that a century year is not taken for
    // a leap year.
    struct Yday {
        int year, mon, day, yday;
    } ydays[] = {{2012, 3, 1, 60}, {2013, 3, 1, 59}, {2000, 12, 31, 365}, {1900 + 200, 3, 1, 59}, {2024, 2, 29, 59}};
    for (const Yday& y : ydays) {
        // Exp leaves tm_yday at 0, so going to a time value and back makes the library work it
        // out.
        XRT_TIME_EXP_T in = Exp(y.year, y.mon, y.day, 12, 0, 0);
        XRT_TIME_T t;
        ASSERT_EQ(XRT_TimeFromExpTime(&in, &t), 0);
        ASSERT_EQ(XRT_ExpTimeFromTime(t, &e), 0);
        EXPECT_EQ(e.tm_yday, y.yday) << y.year << "-" << y.mon << "-" << y.day;
    }

    XRT_TIME_EXP_T epoch = Exp(1970, 1, 1, 0, 0, 0, 0);
    // Starts at a value other than 0, so that a result of 0 is known to have been written.
    XRT_TIME_T t = 123;
    EXPECT_EQ(XRT_TimeFromExpTime(&epoch, &t), 0);
    EXPECT_EQ(t, 0);
    XRT_TIME_EXP_T before = Exp(1969, 12, 31, 23, 59, 59);
    t = 123;
    EXPECT_EQ(XRT_TimeFromExpTime(&before, &t), -1);
    EXPECT_EQ(XRT_TimeFromExpTimeOffset(&before, &t), -1);
    EXPECT_EQ(t, 123) << "left unchanged";

    // An offset of 28800 seconds moves the fields eight hours ahead, to 08:00. The way back must
    // subtract it again to reach 0.
    ASSERT_EQ(XRT_ExpTimeFromTimeOffset(0, 28800, &e), 0);
    EXPECT_EQ(Fields(e), "1970 1 1 8 0 0 4 0 0 28800");
    XRT_TIME_T back;
    ASSERT_EQ(XRT_TimeFromExpTimeOffset(&e, &back), 0);
    EXPECT_EQ(back, 0);
    ASSERT_EQ(XRT_ExpTimeFromTimeOffset(1500000, 0, &e), 0);
    EXPECT_EQ(e.tm_usec, 500000);

    XRT_TIME_EXP_T y2035 = Exp(2035, 6, 5, 1, 2, 3);
    char buf[64];
    size_t n = 99;
    ASSERT_EQ(XRT_StrFTime(buf, &n, sizeof buf, "%C", &y2035), 0);
    EXPECT_STREQ(buf, "20");
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(XRT_StrFTime(buf, &n, sizeof buf, "%e", &y2035), 0);
    EXPECT_STREQ(buf, " 5");
    // Too long for the buffer: empty, count 0.
    ASSERT_EQ(XRT_StrFTime(buf, &n, 5, "%Y-%m-%d", &y2035), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(n, 0u);

    XRT_TIMEVAL_T tv;
    // A negative time gives null; on success the function returns the pointer it was given.
    EXPECT_EQ(XRT_MsToTimeval(-1, &tv), nullptr);
    ASSERT_EQ(XRT_MsToTimeval(2345, &tv), &tv);
    EXPECT_EQ(tv.tv_sec, 2);
    EXPECT_EQ(tv.tv_usec, 345000);
    EXPECT_EQ(XRT_TimevalToMs(&tv), 2345);
    // Milliseconds are rounded: 345600 us is 345.6 ms, which becomes 346 and with the two seconds
    // 2346. The microsecond result keeps the full value.
    tv.tv_usec = 345600;
    EXPECT_EQ(XRT_TimevalToMs(&tv), 2346);
    EXPECT_EQ(XRT_TimevalToUs(&tv), 2345600);
    tv.tv_sec = -1;
    EXPECT_EQ(XRT_TimevalToMs(&tv), -1);
    EXPECT_EQ(XRT_TimevalToUs(nullptr), -1);
    ASSERT_EQ(XRT_UsToTimeval(3000001, &tv), &tv);
    EXPECT_EQ(tv.tv_sec, 3);
    EXPECT_EQ(tv.tv_usec, 1);
    // These round to the nearest unit with halves going up, so 1499 gives 1 and 1500 gives 2,
    // whereas XRT_TimeToSeconds cuts off.
    EXPECT_EQ(XRT_UsToMs(1499), 1);
    EXPECT_EQ(XRT_UsToMs(1500), 2);
    EXPECT_EQ(XRT_UsToSecRound(1499999), 1);
    EXPECT_EQ(XRT_UsToSecRound(1500000), 2);
    EXPECT_EQ(XRT_GetTimeOfDay(nullptr), -1);
    ASSERT_EQ(XRT_GetTimeOfDay(&tv), 0);
    EXPECT_EQ(tv.tv_usec % 1000, 0) << "millisecond precision";
}

TEST(XrtTime, UtcConversionsAgainstPythonCalendar)
{
    std::mt19937_64 rng(99);
    // Both lists are filled in step, so output line i belongs to times[i]. The fixed seed repeats
    // the same moments in each run.
    std::vector<std::string> input;
    std::vector<XRT_TIME_T> times;
    for (int i = 0; i < 500; ++i) {
        XRT_TIME_T t = static_cast<XRT_TIME_T>(rng() % (4102444800ull * 1000000ull));
        times.push_back(t);
        input.push_back(std::to_string(t));
    }
    times.push_back(951782400000000);  // 2000-02-29
    input.push_back("951782400000000");
    // Python counts weekdays from Monday as 0, so (wday+1)%7 shifts to Sunday as 0: Saturday 5
    // becomes 6 and Sunday 6 becomes 0. The two constant zeros stand where Fields prints the
    // daylight saving flag and the offset, both 0 for UTC.
    auto out = Python("import sys,datetime\n"
                      "for l in sys.stdin:\n"
                      "  t=int(l); d=datetime.datetime(1970,1,1)+datetime.timedelta(microseconds=t)\n"
                      "  tt=d.timetuple()\n"
                      "  print(d.year,d.month,d.day,d.hour,d.minute,d.second,(tt.tm_wday+1)%7,tt.tm_yday-1,0,0,d.microsecond)\n",
                      input);
    ASSERT_EQ(out.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        XRT_TIME_EXP_T e;
        ASSERT_EQ(XRT_ExpTimeFromTime(times[i], &e), 0);
        EXPECT_EQ(Fields(e) + " " + std::to_string(e.tm_usec), out[i]) << times[i];
        XRT_TIME_T back = -5;
        ASSERT_EQ(XRT_TimeFromExpTime(&e, &back), 0);
        EXPECT_EQ(back, times[i]) << "the formula inverts the calendar";
    }
}

// The listed seconds include the moment of each change and the second before it. 1699167600 lies
// an hour after the November change, when the repeated local hour ends.
TEST(XrtTime, LocalFieldsCTimeAndStrFTimeAgainstPythonUnderSeveralZones)
{
    // Around New York's changes of 2023 (12 March 07:00 UTC, 5 November 06:00
    // UTC) and a spread of other moments.
    std::vector<int64_t> seconds = {0, 1404551287, 1678604399, 1678604400, 1678604401, 1699163999,
                                    1699164000, 1699167600, 1699167601, 2051222400, 951825600, 1234567890};
    std::mt19937 rng(3);
    for (int i = 0; i < 60; ++i)
        seconds.push_back(static_cast<int64_t>(rng() % 2000000000u));
    std::vector<std::string> input;
    for (int64_t s : seconds)
        input.push_back(std::to_string(s));
    // Prints three lines for each moment: the fields, the ctime text and the kFormat text. That is
    // why the results are read at 3 * i, 3 * i + 1 and 3 * i + 2.
    const std::string script = std::string("import sys,time\n"
                                           "for l in sys.stdin:\n"
                                           "  s=int(l); t=time.localtime(s)\n"
                                           "  print(t.tm_year,t.tm_mon,t.tm_mday,t.tm_hour,t.tm_min,t.tm_sec,(t.tm_wday+1)%7,"
                                           "t.tm_yday-1,1 if t.tm_isdst>0 else 0,t.tm_gmtoff)\n"
                                           "  print(time.strftime('%a %b %d %H:%M:%S %Y',t))\n"
                                           "  print(time.strftime('") +
                             kFormat + "',t))\n";
    const char* saved = getenv("TZ");
    // The text is copied because setenv can invalidate what getenv returned. Afterwards the
    // pointer just tells whether TZ was set at all.
    const std::string savedTz = saved ? saved : "";
    for (const char* tz : {"UTC", "Asia/Shanghai", "America/New_York"}) {
        auto out = Python(script, input, tz);
        ASSERT_EQ(out.size(), seconds.size() * 3) << tz;
        setenv("TZ", tz, 1);
        // Makes the C library take over the new zone before the conversions below use it.
        tzset();
        for (size_t i = 0; i < seconds.size(); ++i) {
            // The added quarter of a second checks that the fraction passes through both
            // conversions.
            const XRT_TIME_T t = seconds[i] * 1000000 + 250000;
            XRT_TIME_EXP_T e;
            ASSERT_EQ(XRT_ExpTimeFromTimeLocal(t, &e), 0);
            EXPECT_EQ(Fields(e), out[3 * i]) << tz << " " << seconds[i];
            EXPECT_EQ(e.tm_usec, 250000);
            XRT_TIME_T back;
            // Local fields before 1970 (New York at the epoch) are refused.
            ASSERT_EQ(XRT_TimeFromExpTimeOffset(&e, &back), e.tm_year < 70 ? -1 : 0);
            // At second 0 New York still has 31 December 1969, so tm_year is 69, the conversion is
            // refused and back holds nothing to compare.
            if (e.tm_year >= 70) {
                EXPECT_EQ(back, t) << "the offset takes the local fields back to UTC";
            }
            char ctext[32];
            ASSERT_EQ(XRT_CTime(ctext, t), 0);
            // The text has 24 characters because, unlike the one from the standard ctime, it has
            // no newline at the end.
            EXPECT_EQ(std::strlen(ctext), 24u);
            EXPECT_EQ(ctext, out[3 * i + 1]) << tz << " " << seconds[i];
            char ftext[128];
            size_t n = 0;
            ASSERT_EQ(XRT_StrFTime(ftext, &n, sizeof ftext, kFormat, &e), 0);
            EXPECT_EQ(ftext, out[3 * i + 2]) << tz << " " << seconds[i];
            EXPECT_EQ(n, std::strlen(ftext));
        }
    }
    // If TZ was not set before, it is removed again; an empty TZ would not mean the same as none.
    if (saved)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(XrtTime, ClassesAndClocks)
{
    const char* saved = getenv("TZ");
    const std::string savedTz = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    CXrtTime t(1404551287);  // 2014-07-05 09:08:07 UTC, a Saturday
    EXPECT_EQ(t.GetYear(), 2014);
    EXPECT_EQ(t.GetMonth(), 7);
    EXPECT_EQ(t.GetDay(), 5);
    EXPECT_EQ(t.GetHour(), 9);
    EXPECT_EQ(t.GetMinute(), 8);
    EXPECT_EQ(t.GetSecond(), 7);
    EXPECT_EQ(t.GetWeekDay(), 6);
    // Adds one day in seconds, which takes the weekday from Saturday, 6, round to Sunday, 0.
    t += 86400;
    EXPECT_EQ(t.GetDay(), 6);
    EXPECT_EQ(t.GetWeekDay(), 0);
    CXrtTime small(10);
    // 10 - 100 would be negative, so the result is held at 0.
    small -= 100;
    EXPECT_EQ(small.Seconds(), 0) << "never below 0";
    EXPECT_TRUE(t > small);
    EXPECT_TRUE(t != small);
    char text[32];
    ASSERT_EQ(XRT_CTime(text, 1404551287LL * 1000000), 0);
    EXPECT_STREQ(text, "Sat Jul 05 09:08:07 2014");
    if (saved)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    CXrtTimeStamp a(100), b(30);
    EXPECT_EQ((a - b).Value(), 70);
    EXPECT_EQ((a + b).Value(), 130);
    EXPECT_TRUE(a > b);
    CXrtTimeStamp now;
    CXrtTimeStamp later;
    // Two stamps taken in a row may be equal, so the test asks that the later one is not smaller
    // instead of asking for a larger one.
    EXPECT_FALSE(later < now) << "monotonic";
    int64_t h1 = XRT_GetHighResTime();
    int64_t h2 = XRT_GetHighResTime();
    EXPECT_GE(h2, h1);
    // The bound is written as seconds times a million because the time value counts microseconds.
    // A clock read in seconds or milliseconds would fall below it.
    EXPECT_GT(XRT_TimeNow(), 1600000000LL * 1000000);
}
