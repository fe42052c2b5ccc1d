// The asynchronous stream figures of farlink_link_bench.
#pragma once

#include <cstdint>
#include <vector>

#include "Device.h"

// This process's thread ids.
std::vector<int> ThreadIds();

// count kind-3 stream links and then a plain epoll loop over as many sockets,
// each stream at rate bytes per second for seconds. sdkTids are the threads the
// SDK had before the device started (its completion workers among them): the
// links' processor time is theirs. True when the figure is met.
bool RunAsyncStreamFigures(simdev::Device& device, const std::vector<int>& sdkTids, int count, double seconds,
                           uint64_t rate);
