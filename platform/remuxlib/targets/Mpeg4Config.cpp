/*
 * Puts the stored configuration before a key frame that begins directly with its VOP; a frame with
 * bytes ahead of its VOP renews the stored copy and goes out unchanged.
 */
#include "targets/Mpeg4Config.h"

namespace rmx {

Bytes Mpeg4Config::Frame(const MediaUnit& u)
{
    const Bytes& d = u.data;
    size_t vop = 0;
    while (vop + 4 <= d.size() && !(d[vop] == 0 && d[vop + 1] == 0 && d[vop + 2] == 1 && d[vop + 3] == 0xB6))
        ++vop;
    // With no VOP found, 0 keeps the whole frame from being stored as configuration.
    if (vop + 4 > d.size())
        vop = 0;
    Bytes frame;
    if (vop > 0)
        m_config.assign(d.begin(), d.begin() + (ptrdiff_t)vop);
    else if (u.key)
        frame = m_config;
    frame.insert(frame.end(), d.begin(), d.end());
    return frame;
}

} // namespace rmx
