#include "os/TimerDevice.h"

#include <atomic>

namespace {

class DefaultTimerDevice final : public ITimerDevice {
public:
    bool GetCaps(uint32_t* minPeriodMs, uint32_t* maxPeriodMs) override
    {
        *minPeriodMs = 1;
        *maxPeriodMs = 1000000;
        return true;
    }
    bool BeginPeriod(uint32_t) override { return true; }
    bool EndPeriod(uint32_t) override { return true; }
};

DefaultTimerDevice g_defaultDevice;
std::atomic<ITimerDevice*> g_device{&g_defaultDevice};

} // namespace

ITimerDevice* GetTimerDevice() { return g_device.load(); }

void SetTimerDevice(ITimerDevice* device) { g_device.store(device ? device : &g_defaultDevice); }
