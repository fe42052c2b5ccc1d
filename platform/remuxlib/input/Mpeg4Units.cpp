/*
 * Cuts MPEG-4 video bytes into frames by searching for start codes. Feed appends bytes and notes
 * the stream offset at which each timed packet begins; when a header or VOP start code follows a
 * VOP, Emit cuts the buffer there, picks the time and calls the sink. Flush ends the current frame
 * without waiting for the next start code.
 */
#include "input/Mpeg4Units.h"

namespace rmx {

void Mpeg4Units::Reset()
{
    m_buf.clear();
    m_base = 0;
    m_scan = 0;
    m_hasVop = false;
    m_stamps.clear();
    m_lastPts = -1;
    m_step = 3600;
}

bool Mpeg4Units::Feed(const uint8_t* d, size_t n, bool hasTime, int64_t pts, int64_t dts)
{
    if (hasTime) {
        // Taken before the bytes are appended, so the offset is that of the packet's first byte.
        m_stamps.push_back({m_base + m_buf.size(), pts, dts});
        if (m_stamps.size() > 64)
            m_stamps.pop_front();
    }
    m_buf.insert(m_buf.end(), d, d + n);
    if (m_buf.size() > (8u << 20)) {
        // No frame end in sight: start again.
        Reset();
        return true;
    }
    while (m_scan + 4 <= m_buf.size()) {
        size_t i = m_scan;
        if (m_buf[i] != 0 || m_buf[i + 1] != 0 || m_buf[i + 2] != 1) {
            ++m_scan;
            continue;
        }
        uint8_t code = m_buf[i + 3];
        bool header = code == 0xB0 || code <= 0x2F || code == 0xB3 || code == 0xB6;
        if (header && m_hasVop) {
            // Emit sets m_scan to 0 and clears m_hasVop, so this start code is looked at again as
            // the first of the next frame.
            if (!Emit(i))
                return false;
            continue; // m_buf now begins at this start code
        }
        if (code == 0xB6)
            m_hasVop = true;
        m_scan = i + 4;
    }
    return true;
}

bool Mpeg4Units::Flush()
{
    if (!m_hasVop) {
        // Without a VOP the bytes are dropped, but m_base still moves on so that the stamp offsets
        // keep matching.
        m_base += m_buf.size();
        m_buf.clear();
        m_scan = 0;
        return true;
    }
    return Emit(m_buf.size());
}

bool Mpeg4Units::Emit(size_t end)
{
    MediaUnit u;
    u.medium = Medium::Video;
    u.codec = CODEC_MPEG4;
    u.data.assign(m_buf.begin(), m_buf.begin() + (ptrdiff_t)end);
    uint64_t off = m_base;
    m_buf.erase(m_buf.begin(), m_buf.begin() + (ptrdiff_t)end);
    m_base += end;
    m_scan = 0;
    m_hasVop = false;
    // Drops stamps overtaken by a later one: a frame starting at 1000 with stamps at 0, 900 and
    // 1400 takes 900.
    while (m_stamps.size() > 1 && m_stamps[1].offset <= off)
        m_stamps.pop_front();
    bool timed = !m_stamps.empty() && m_stamps.front().offset <= off;
    if (timed) {
        u.pts = m_stamps.front().pts;
        u.dts = m_stamps.front().dts >= 0 ? m_stamps.front().dts : u.pts;
        m_stamps.pop_front();
        // Only a forward gap under one second is learned as the step for frames without a time:
        // after 7200 with step 3600, such a frame gets 10800.
        if (m_lastPts >= 0 && u.pts > m_lastPts && u.pts - m_lastPts < 90000)
            m_step = u.pts - m_lastPts;
    } else {
        u.pts = u.dts = m_lastPts < 0 ? 0 : m_lastPts + m_step;
    }
    m_lastPts = u.pts;
    for (size_t i = 0; i + 4 < u.data.size(); ++i)
        if (u.data[i] == 0 && u.data[i + 1] == 0 && u.data[i + 2] == 1 && u.data[i + 3] == 0xB6) {
            u.key = (u.data[i + 4] >> 6) == 0; // vop_coding_type I
            break;
        }
    return m_sink->OnUnit(u);
}

} // namespace rmx
