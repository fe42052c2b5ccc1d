// xrt time: wall-clock microseconds since 1970 (never scaled), broken-down
// times with microseconds and a UTC offset, formatting, the monotonic
// high-resolution clock (scaled by FARLINK_TIME_SCALE) and two time classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

typedef int64_t XRT_TIME_T;

// Broken-down time in the manner of struct tm, with tm_usec and tm_gmtoff holding the microseconds
// and the UTC offset.
struct XRT_TIME_EXP_T {
    int32_t tm_usec;
    int32_t tm_sec;
    int32_t tm_min;
    int32_t tm_hour;
    int32_t tm_mday;
    int32_t tm_mon;
    int32_t tm_year;
    int32_t tm_wday;
    int32_t tm_yday;
    int32_t tm_isdst;
    int32_t tm_gmtoff;
};
// Eleven 4-byte fields without padding give 44 bytes. The build stops here if a field is added or
// widened, so the layout can't change unnoticed.
static_assert(sizeof(XRT_TIME_EXP_T) == 44, "broken-down time size");

// Seconds are a signed 32-bit count, so the largest value is 2147483647, which as time since 1970
// falls in January 2038. XRT_TIME_T has 64 bits and goes far beyond that.
struct XRT_TIMEVAL_T {
    int32_t tv_sec;
    int32_t tv_usec;
};
static_assert(sizeof(XRT_TIMEVAL_T) == 8, "time value size");

XRT_TIME_T XRT_TimeNow();
XRT_TIME_T XRT_TimeFromSeconds(int64_t s);
int64_t XRT_TimeToSeconds(XRT_TIME_T t);
int XRT_ExpTimeFromTime(XRT_TIME_T t, XRT_TIME_EXP_T* exp);
int XRT_ExpTimeFromTimeOffset(XRT_TIME_T t, int32_t offset, XRT_TIME_EXP_T* exp);
int XRT_ExpTimeFromTimeLocal(XRT_TIME_T t, XRT_TIME_EXP_T* exp);
int XRT_TimeFromExpTime(const XRT_TIME_EXP_T* exp, XRT_TIME_T* t);
int XRT_TimeFromExpTimeOffset(const XRT_TIME_EXP_T* exp, XRT_TIME_T* t);
int XRT_CTime(char* buf, XRT_TIME_T t);
int XRT_StrFTime(char* buf, size_t* count, size_t size, const char* format, const XRT_TIME_EXP_T* exp);
int64_t XRT_GetHighResTime();
int XRT_GetTimeOfDay(XRT_TIMEVAL_T* tv);
int64_t XRT_TimevalToMs(const XRT_TIMEVAL_T* tv);
int64_t XRT_TimevalToUs(const XRT_TIMEVAL_T* tv);
XRT_TIMEVAL_T* XRT_MsToTimeval(int64_t ms, XRT_TIMEVAL_T* tv);
XRT_TIMEVAL_T* XRT_UsToTimeval(int64_t us, XRT_TIMEVAL_T* tv);
int64_t XRT_UsToMs(int64_t us);
int64_t XRT_UsToSecRound(int64_t us);

// Holds one signed 64-bit value, and the comparisons look at nothing else. The virtual destructor
// adds a vtable pointer, so an object is larger than its 8-byte value and must not be stored or
// copied as raw bytes.
class CXrtTimeStamp {
public:
    CXrtTimeStamp();
    explicit CXrtTimeStamp(int64_t us);
    CXrtTimeStamp(const CXrtTimeStamp& other);
    virtual ~CXrtTimeStamp();
    CXrtTimeStamp& operator=(const CXrtTimeStamp& other);
    CXrtTimeStamp operator+(const CXrtTimeStamp& other) const;
    CXrtTimeStamp operator-(const CXrtTimeStamp& other) const;
    bool operator==(const CXrtTimeStamp& other) const { return m_llValue == other.m_llValue; }
    bool operator>(const CXrtTimeStamp& other) const { return m_llValue > other.m_llValue; }
    bool operator<(const CXrtTimeStamp& other) const { return m_llValue < other.m_llValue; }
    int64_t Value() const { return m_llValue; }
    void Update();

private:
    int64_t m_llValue;
};

// Keeps a moment twice: as seconds for the comparisons and Seconds(), and broken down for the Get
// methods. Code that changes m_nSeconds has to refresh m_tm too, or two equal objects could report
// different dates.
class CXrtTime {
public:
    CXrtTime();
    explicit CXrtTime(int32_t seconds);
    CXrtTime(const CXrtTime& other);
    virtual ~CXrtTime();
    CXrtTime& operator=(const CXrtTime& other);
    CXrtTime& operator+=(int32_t seconds);
    CXrtTime& operator-=(int32_t seconds);
    bool operator==(const CXrtTime& other) const { return m_nSeconds == other.m_nSeconds; }
    bool operator!=(const CXrtTime& other) const { return m_nSeconds != other.m_nSeconds; }
    bool operator>(const CXrtTime& other) const { return m_nSeconds > other.m_nSeconds; }
    bool operator<(const CXrtTime& other) const { return m_nSeconds < other.m_nSeconds; }
    int32_t Seconds() const { return m_nSeconds; }
    void Update();
    // struct tm counts years from 1900, so a stored 126 reads as 2026.
    int GetYear() const { return m_tm.tm_year + 1900; }
    // struct tm counts months from 0, so a stored 0 reads as 1 for January.
    int GetMonth() const { return m_tm.tm_mon + 1; }
    int GetDay() const { return m_tm.tm_mday; }
    int GetMonthDay() const { return m_tm.tm_mday; }
    int GetHour() const { return m_tm.tm_hour; }
    int GetMinute() const { return m_tm.tm_min; }
    int GetSecond() const { return m_tm.tm_sec; }
    // Passed on unshifted, unlike the month: 0 is Sunday and 6 is Saturday.
    int GetWeekDay() const { return m_tm.tm_wday; }
    // Also starts at 0, so 1 January is day 0.
    int GetYearDay() const { return m_tm.tm_yday; }

private:
    void Recompute();
    int32_t m_nSeconds;
    struct tm m_tm;
};
