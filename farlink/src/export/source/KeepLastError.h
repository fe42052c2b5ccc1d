// The members that do not clear the last error: the command layer clears it on
// success, so they put back the one they found on entry.
#pragma once

#include <cstdint>

#include "ExportFrame.h"

namespace flkexport {

class KeepLastError {
public:
    KeepLastError() : m_before(GetLastErrorNumber()) {}
    int32_t Success() const
    {
        SetLastErrorNumber(m_before);
        return TRUE;
    }
    // A member's result: TRUE puts the earlier error back, anything else keeps the new one.
    int32_t operator()(int32_t rc) const { return rc == TRUE ? Success() : rc; }

private:
    uint32_t m_before;
};

}  // namespace flkexport
