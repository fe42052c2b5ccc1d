// The system timer device behind the periodic timers: its period limits and the
// process-wide resolution requests. Replaceable so tests can set the limits.
#pragma once
#include <cstdint>

class ITimerDevice {
public:
    virtual ~ITimerDevice() = default;
    virtual bool GetCaps(uint32_t* minPeriodMs, uint32_t* maxPeriodMs) = 0;
    virtual bool BeginPeriod(uint32_t resolutionMs) = 0;
    virtual bool EndPeriod(uint32_t resolutionMs) = 0;
};

// The device in use; never null. Passing null restores the default device
// (1 ms .. 1,000,000 ms; the clock needs no global resolution request here).
ITimerDevice* GetTimerDevice();
void SetTimerDevice(ITimerDevice* device);
