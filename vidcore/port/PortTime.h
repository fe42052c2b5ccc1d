// Conversions between the engine's absolute times and the port API's.
#pragma once
#include <cstdint>

#include "QdRecords.h"
#include "VcxApi.h"

// Year - 2000, month, day, hour, minute, second in 6/4/5/5/6/6 bits, each
// masked to its width; milliseconds are not kept.
uint32_t PackAbsoluteTime(const QD_SYSTEM_TIME& t);

// The engine's day of week is dropped on the way out and 0 on the way in.
inline VCX_SYSTEM_TIME PublicTime(const QD_SYSTEM_TIME& t) {
    return VCX_SYSTEM_TIME{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

inline QD_SYSTEM_TIME EngineTime(const VCX_SYSTEM_TIME& t) {
    return QD_SYSTEM_TIME{uint16_t(t.dwYear), uint16_t(t.dwMonth), 0, uint16_t(t.dwDay), uint16_t(t.dwHour),
                          uint16_t(t.dwMin), uint16_t(t.dwSec), uint16_t(t.dwMilliSec)};
}
