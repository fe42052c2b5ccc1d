/*
 * Gathers audio bytes and passes them to the sink as timed units. G.711 collects in m_unit until a
 * new time or 8000 bytes closes it; other codecs collect in m_buf, where Frames cuts out whole
 * frames. Both paths end in Send, which notes where the unit ends so that the next one without a
 * time can follow on. Flush must come before Reset if the pending audio is still wanted, since
 * Reset discards it.
 */
#include "input/AudioUnits.h"

#include "input/AudioFrames.h"

namespace rmx {

void AudioUnits::Reset()
{
    m_unit = MediaUnit();
    m_open = false;
    m_buf.clear();
    m_base = 0;
    m_stamps.clear();
    m_lastPts = m_nextPts = -1;
}

bool AudioUnits::Send(MediaUnit& u)
{
    u.medium = Medium::Audio;
    u.key = true;
    m_nextPts = u.pts + u.duration;
    return m_sink->OnUnit(u);
}

bool AudioUnits::Feed(uint32_t codec, const uint8_t* data, size_t length, bool hasTime, int64_t pts)
{
    if (codec != m_codec) {
        // What is pending belongs to the old codec, and Frames picks its header reader by m_codec,
        // so the flush has to come before the change.
        if (!Flush())
            return false;
        m_codec = codec;
    }
    if (codec == CODEC_PCMU || codec == CODEC_PCMA) {
        // A new time begins a unit; pieces that repeat a time continue it.
        bool fresh = hasTime && pts != m_lastPts;
        if (fresh)
            m_lastPts = pts;
        if (m_open && fresh && !Flush())
            return false;
        if (!m_open) {
            m_unit = MediaUnit();
            m_unit.codec = codec;
            // After a unit closed by size, the next piece may bring no new time; it then starts at
            // the end of the unit before, or at 0 if there was none.
            m_unit.pts = m_unit.dts = fresh ? pts : (m_nextPts < 0 ? 0 : m_nextPts);
            m_open = true;
        }
        m_unit.data.insert(m_unit.data.end(), data, data + length);
        // A second at most makes one unit.
        if (m_unit.data.size() >= 8000)
            return Flush();
        return true;
    }
    if (hasTime && pts != m_lastPts) {
        m_lastPts = pts;
        // The stamp holds a stream offset, not an index into m_buf, so it stays valid when bytes
        // are erased from the front.
        m_stamps.push_back({m_base + m_buf.size(), pts});
        if (m_stamps.size() > 64)
            m_stamps.pop_front();
    }
    m_buf.insert(m_buf.end(), data, data + length);
    return Frames(false);
}

bool AudioUnits::Frames(bool atEnd)
{
    size_t at = 0;
    bool ok = true;
    while (ok && at + 7 <= m_buf.size()) {
        AudioFrameInfo fi;
        bool good = m_codec == CODEC_AAC ? ReadAdtsHeader(&m_buf[at], m_buf.size() - at, &fi)
                                         : ReadMpaHeader(&m_buf[at], m_buf.size() - at, &fi);
        if (!good) {
            ++at; // not at a frame: look for the next header
            continue;
        }
        if (at + fi.length > m_buf.size())
            break;
        uint64_t off = m_base + at;
        MediaUnit u;
        u.codec = m_codec;
        u.duration = (int64_t)fi.samples * 90000 / fi.sampleRate;
        // Leaves in front the latest stamp at or before this frame. It is used once: with stamps
        // at 0 and 500 and 400-byte frames, the frame at 0 takes the first, the one at 400 runs on
        // from m_nextPts and the one at 800 takes the second.
        while (m_stamps.size() > 1 && m_stamps[1].offset <= off)
            m_stamps.pop_front();
        if (!m_stamps.empty() && m_stamps.front().offset <= off) {
            u.pts = m_stamps.front().pts;
            m_stamps.pop_front();
        } else {
            u.pts = m_nextPts < 0 ? 0 : m_nextPts;
        }
        u.dts = u.pts;
        u.data.assign(m_buf.begin() + (ptrdiff_t)at, m_buf.begin() + (ptrdiff_t)(at + fi.length));
        at += fi.length;
        ok = Send(u);
    }
    // At the end an incomplete frame can no longer be finished, so the rest is dropped.
    if (atEnd)
        at = m_buf.size();
    m_buf.erase(m_buf.begin(), m_buf.begin() + (ptrdiff_t)at);
    m_base += at;
    if (m_buf.size() > (1u << 20)) {
        m_base += m_buf.size();
        m_buf.clear();
    }
    return ok;
}

bool AudioUnits::Flush()
{
    if (m_open) {
        m_open = false;
        if (!m_unit.data.empty()) {
            MediaUnit u = std::move(m_unit);
            m_unit = MediaUnit();
            // G.711 runs at 8 bytes a millisecond.
            u.duration = (int64_t)u.data.size() * 90000 / 8000;
            u.dts = u.pts;
            if (!Send(u))
                return false;
        }
    }
    if (!m_buf.empty())
        return Frames(true);
    return true;
}

} // namespace rmx
