/*
 * Maps a port to a session handle in an array of atomics, preset to -1; out-of-range ports are
 * ignored on writing and read as -1.
 */
#include "module/preview/PreviewPortTable.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_portSession[kPreviewPortCount];
struct Init {
    Init()
    {
        for (auto& p : g_portSession) {
            p.store(-1);
        }
    }
} g_init;
} // namespace

void SetPreviewPortSession(int32_t port, int32_t handle)
{
    if (port >= 0 && port < kPreviewPortCount) {
        g_portSession[port].store(handle);
    }
}

int32_t PreviewPortSession(int32_t port)
{
    return port >= 0 && port < kPreviewPortCount ? g_portSession[port].load() : -1;
}
