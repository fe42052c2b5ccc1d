#include "input/Mpeg4Units.h"

namespace rmx {

bool Mpeg4Units::Frame(const uint8_t* d, size_t n, int64_t pts, int64_t dts)
{
    MediaUnit u;
    u.medium = Medium::Video;
    u.codec = CODEC_MPEG4;
    u.pts = pts;
    u.dts = dts < 0 ? pts : dts;
    for (size_t i = 0; i + 4 < n; ++i)
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == 0xB6) {
            u.key = (d[i + 4] >> 6) == 0; // vop_coding_type I
            break;
        }
    u.data.assign(d, d + n);
    return m_sink->OnUnit(u);
}

bool Mpeg4Units::Feed(const uint8_t* d, size_t n, bool hasTime, int64_t pts, int64_t dts)
{
    if (m_open && hasTime && pts != m_pts && !Flush())
        return false;
    if (!m_open) {
        m_open = true;
        m_pts = pts;
        m_dts = dts;
    }
    m_buf.insert(m_buf.end(), d, d + n);
    return true;
}

bool Mpeg4Units::Flush()
{
    if (!m_open)
        return true;
    m_open = false;
    Bytes b;
    b.swap(m_buf);
    return b.empty() || Frame(b.data(), b.size(), m_pts, m_dts);
}

} // namespace rmx
