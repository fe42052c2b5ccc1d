// Timer functions of the operating-system layer. Unlike most of the engine they
// return 0 for success and 1 for failure.
#pragma once
#include "os/PeriodicTimer.h"

#include <cstdint>

typedef CPeriodicTimer* OS_TIMER;

// Kind 0 periodic (falls back to kind 1), 1 thread-serviced, 2 stopwatch.
OS_TIMER OS_CreateTimer(int kind, uint32_t periodMs, TIMER_CALLBACK callback, void* context);
int OS_DestroyTimer(OS_TIMER timer);
int OS_SetTimerPeriod(OS_TIMER timer, uint32_t periodMs);
int OS_StartStopwatch(OS_TIMER timer);
int OS_RestartStopwatch(OS_TIMER timer);
int OS_GetElapsedMs(OS_TIMER timer, uint32_t* elapsedMs);
