/*
 * Validates the times and flag arrays that callers pass in, leaving them unchanged and answering
 * by return value alone. A range check validates both ends first, then compares them word by word.
 */
#include "base/globalcontrol/TimeCheck.h"

namespace {

uint32_t DaysInMonth(uint32_t year, uint32_t month)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2: {
        // Year 1900 gives 28 days and year 2000 gives 29.
        bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    default:
        return 31;
    }
}

}  // namespace

int CheckTimeValid(const FLK_DATETIME* t)
{
    if (t == nullptr) {
        return -1;
    }
    // The month is settled before the day, because DaysInMonth answers 31 for a number it does not
    // list, such as 13.
    if (t->dwMonth < 1 || t->dwMonth > 12) {
        return -1;
    }
    if (t->dwDay < 1 || t->dwDay > DaysInMonth(t->dwYear, t->dwMonth)) {
        return -1;
    }
    if (t->dwMinute >= 60 || t->dwSecond >= 60) {
        return -1;
    }
    if (t->dwHour > 24 || (t->dwHour == 24 && (t->dwMinute != 0 || t->dwSecond != 0))) {
        return -1;
    }
    return 0;
}

int CheckTimeRange(const FLK_DATETIME* start, const FLK_DATETIME* end)
{
    if (CheckTimeValid(start) != 0 || CheckTimeValid(end) != 0) {
        return -1;
    }
    const uint32_t a[] = {start->dwYear, start->dwMonth, start->dwDay, start->dwHour, start->dwMinute, start->dwSecond};
    const uint32_t b[] = {end->dwYear, end->dwMonth, end->dwDay, end->dwHour, end->dwMinute, end->dwSecond};
    // The words run from year to second, so the first that differs decides: month 3 against month
    // 2 gives -1 whatever the days are.
    for (int i = 0; i < 6; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? 0 : -1;
        }
    }
    return 0;
}

int IsFlagArray(const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (bytes[i] > 1) {
            return 0;
        }
    }
    return 1;
}
