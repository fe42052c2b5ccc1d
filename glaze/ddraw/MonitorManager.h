// The process-wide table of monitors the software back-end draws on, read from
// the X server's RandR monitors (the whole screen when RandR has none).
#pragma once
#include <string>

struct MonitorRect {
    int left, top, right, bottom;
};

struct MonitorDevice {
    std::string name;
    MonitorRect rect;
    // Beam position reads do not exist here: waits on them are skipped.
    int scanLinesPerMs = 0;
};

constexpr int kMaxMonitors = 32;

class CMonitorManager {
public:
    // Made and enumerated on the first call; null when no display answers.
    // Call under the module lock.
    static CMonitorManager* GetInstance();
    static void ReleaseInstance();

    int Count() const { return m_nCount; }
    const MonitorDevice* Item(int index) const
    {
        return index >= 0 && index < m_nCount ? m_pDevices[index] : nullptr;
    }
    // Records one device; false once 32 are recorded.
    bool Add(const MonitorDevice& device);

private:
    CMonitorManager() = default;
    ~CMonitorManager();
    int m_nCount = 0;
    MonitorDevice* m_pDevices[kMaxMonitors] = {};
};
