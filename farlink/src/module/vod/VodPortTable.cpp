/*
 * Remembers which playback handle belongs to each player port, with -1 for none or a port out of
 * range.
 */
#include "module/vod/VodPortTable.h"

#include <atomic>

namespace {

std::atomic<int32_t> g_ports[kVodPortCount];

struct PortTableInit {
    PortTableInit()
    {
        // Zeroed storage would read as handle 0.
        for (auto& p : g_ports) {
            p.store(-1);
        }
    }
} g_init;

} // namespace

void SetVODPortSession(int32_t port, int32_t handle)
{
    if (port >= 0 && port < kVodPortCount) {
        g_ports[port].store(handle);
    }
}

int32_t VODPortSession(int32_t port)
{
    return port >= 0 && port < kVodPortCount ? g_ports[port].load() : -1;
}
