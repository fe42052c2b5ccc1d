// What the tests of the library's internals look at: not exported.
#pragma once
#include <cstddef>

#include "RemuxlibApi.h"

// Waits until the handle has worked through all its input (false on time-out).
bool RemuxTest_WaitIdle(RMXL_HANDLE handle, int milliseconds);
// The most bytes the handle's queue has held.
size_t RemuxTest_QueuedPeak(RMXL_HANDLE handle);
// The queue's bound.
size_t RemuxTest_QueueLimit();
