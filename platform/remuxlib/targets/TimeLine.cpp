#include "targets/TimeLine.h"

namespace rmx {

void TimeLine::Map(MediaUnit& u)
{
    int m = u.medium == Medium::Video ? 0 : 1;
    if (!m_started) {
        // The output starts a second in, whatever the source's clock reads
        // (RTP starts anywhere), with room for the other medium's earlier units.
        m_started = true;
        m_offset = ORIGIN - u.dts;
    } else if (m_rebase || (m_lastSrc[m] >= 0 && u.dts < m_lastSrc[m])) {
        // Resume where the last unit of either medium ends on screen (or
        // in the ear): decode times follow, as far behind as in the source.
        int64_t end = m_lastEnd[0] > m_lastEnd[1] ? m_lastEnd[0] : m_lastEnd[1];
        m_offset = end - u.pts;
        m_lastSrc[0] = m_lastSrc[1] = -1;
    }
    m_rebase = false;
    if (m_lastSrc[m] >= 0 && u.dts > m_lastSrc[m] && u.dts - m_lastSrc[m] < 90000)
        m_interval[m] = u.dts - m_lastSrc[m];
    m_lastSrc[m] = u.dts;
    u.dts += m_offset;
    u.pts += m_offset;
    // One medium never steps back, whatever the other did at a rebase.
    int64_t floor = m == 0 ? m_lastOut[0] + 1 : m_lastEnd[1];
    if (m_lastOut[m] >= 0 && u.dts < floor) {
        int64_t d = floor - u.dts;
        u.dts += d;
        u.pts += d;
    }
    m_lastOut[m] = u.dts;
    int64_t end = u.pts + (u.duration > 0 ? u.duration : m_interval[m]);
    if (end > m_lastEnd[m])
        m_lastEnd[m] = end;
}

} // namespace rmx
