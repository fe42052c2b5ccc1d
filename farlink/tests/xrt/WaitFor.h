// Polls a condition in short sleeps, up to a bound, for tests that wait on
// other threads.
#pragma once

#include "xrt/XrtBase.h"

namespace xrttest {

template <typename F>
bool WaitFor(F done, int ms = 10000)
{
    for (int i = 0; i < ms / 2; ++i) {
        if (done())
            return true;
        XRT_Sleep(2);
    }
    return done();
}

} // namespace xrttest
