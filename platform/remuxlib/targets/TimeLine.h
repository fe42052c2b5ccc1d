// Output time of the source's units: the source's own times, moved on across
// a rewind or any step back so that the output keeps running, resuming one
// frame interval after the last unit.
#pragma once
#include <cstdint>

#include "input/MediaUnit.h"

namespace rmx {

class TimeLine {
public:
    static constexpr int64_t ORIGIN = 90000;
    // The source starts again; its next unit continues the line.
    void Restart() { m_rebase = true; }
    // Maps the unit's times in place.
    void Map(MediaUnit& u);

private:
    bool m_rebase = false;
    bool m_started = false;
    int64_t m_offset = 0;
    int64_t m_lastSrc[2] = {-1, -1};  // decode time in the current run of the source
    int64_t m_lastOut[2] = {-1, -1};
    int64_t m_interval[2] = {3600, 3600};
    int64_t m_lastEnd[2] = {-1, -1};  // the latest presentation end
};

} // namespace rmx
