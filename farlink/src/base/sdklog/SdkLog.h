// The SDK log: the one log call of all Farlink code and the switches that
// steer it. Levels: 1 error, 2 debug, 3 information.
#pragma once

#include <cstdint>

#define SDK_LOG_ERR 1
#define SDK_LOG_DBG 2
#define SDK_LOG_INF 3

// 0 when the line is queued; -1..-8 as CLogModule::Write.
int WriteSdkLog(uint32_t level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
