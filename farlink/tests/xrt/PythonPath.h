// The Python that oracle scripts run with: the system's own when present (it
// starts fastest), else whatever `python3` is on PATH.
#pragma once

#include <string>
#include <unistd.h>

namespace xrttest {

inline std::string Python3()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

} // namespace xrttest
