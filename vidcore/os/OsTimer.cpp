#include "os/OsTimer.h"

#include <new>

OS_TIMER OS_CreateTimer(int kind, uint32_t periodMs, TIMER_CALLBACK callback, void* context)
{
    CPeriodicTimer* t = new (std::nothrow) CPeriodicTimer;
    if (!t)
        return nullptr;
    if (!t->Create(kind, periodMs, callback, context)) {
        delete t;
        return nullptr;
    }
    return t;
}

int OS_DestroyTimer(OS_TIMER timer)
{
    if (!timer)
        return 1;
    const bool stopped = timer->Remove();
    delete timer;
    return stopped ? 0 : 1;
}

int OS_SetTimerPeriod(OS_TIMER timer, uint32_t periodMs)
{
    return timer && timer->ChangePeriod(periodMs) ? 0 : 1;
}

int OS_StartStopwatch(OS_TIMER timer)
{
    if (!timer || timer->Kind() != CPeriodicTimer::KIND_STOPWATCH)
        return 1;
    timer->ReadStartCount();
    return 0;
}

int OS_RestartStopwatch(OS_TIMER timer)
{
    if (!timer || timer->Kind() != CPeriodicTimer::KIND_STOPWATCH)
        return 1;
    if (!timer->ReadFrequency())
        return 1;
    timer->ReadStartCount();
    return 0;
}

int OS_GetElapsedMs(OS_TIMER timer, uint32_t* elapsedMs)
{
    return timer && timer->GetElapsedMs(elapsedMs) ? 0 : 1;
}
