/*
 * Remembers the latest SPS and PPS and lists a unit's NAL units in sending order. Order returns
 * pointers into the unit and this object, so the list holds only while both stay unchanged.
 */
#include "targets/H264Parameters.h"

namespace rmx {

void H264Parameters::Learn(const MediaUnit& u)
{
    for (const Bytes& n : u.nals) {
        if (n.empty())
            continue;
        uint32_t t = n[0] & 0x1F;
        if (t == 7)
            m_sps = n;
        else if (t == 8)
            m_pps = n;
    }
}

std::vector<const Bytes*> H264Parameters::Order(const MediaUnit& u) const
{
    std::vector<const Bytes*> out;
    if (u.key) {
        out.push_back(&m_sps);
        out.push_back(&m_pps);
    }
    for (const Bytes& n : u.nals) {
        if (n.empty())
            continue;
        uint32_t t = n[0] & 0x1F;
        // A key frame's own sets are skipped because the stored ones already lead the list; Learn
        // must therefore see the unit first.
        if (t == 9 || (u.key && (t == 7 || t == 8)))
            continue;
        out.push_back(&n);
    }
    return out;
}

} // namespace rmx
