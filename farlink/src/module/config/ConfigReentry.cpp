#include "module/config/ConfigReentry.h"

#include <atomic>
#include <cstring>

namespace {

// Two slots so that a registration never changes a set a road is reading.
ConfigReentry g_sets[2];
std::atomic<int> g_current{0};
const ConfigReentry g_empty{};

} // namespace

void RegisterConfigReentry(const ConfigReentry* entries)
{
    int next = 1 - g_current.load(std::memory_order_acquire);
    g_sets[next] = entries != nullptr ? *entries : g_empty;
    g_current.store(next, std::memory_order_release);
}

const ConfigReentry& GetConfigReentry()
{
    return g_sets[g_current.load(std::memory_order_acquire)];
}
