// The parameter sets a key frame's access unit carries, taken from the unit
// or repeated from the last ones seen, and the NAL order both targets send.
#pragma once
#include <vector>

#include "input/MediaUnit.h"

namespace rmx {

class H264Parameters {
public:
    // Takes the unit's SPS and PPS.
    void Learn(const MediaUnit& u);
    // Sets known from outside the stream; the stream's own replace them.
    void Set(const Bytes& sps, const Bytes& pps)
    {
        m_sps = sps;
        m_pps = pps;
    }
    bool Known() const { return !m_sps.empty() && !m_pps.empty(); }
    const Bytes& Sps() const { return m_sps; }
    const Bytes& Pps() const { return m_pps; }
    // A key frame: SPS, PPS, then the unit's other NAL units; any other unit
    // as it came. Access unit delimiters are left out.
    std::vector<const Bytes*> Order(const MediaUnit& u) const;

private:
    Bytes m_sps, m_pps;
};

} // namespace rmx
