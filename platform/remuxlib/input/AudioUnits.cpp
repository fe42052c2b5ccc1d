#include "input/AudioUnits.h"

namespace rmx {

bool AudioUnits::Feed(uint32_t codec, const uint8_t* data, size_t length, bool hasTime, int64_t pts)
{
    if (m_open && (codec != m_unit.codec || (hasTime && pts != m_unit.pts))) {
        if (!Flush())
            return false;
    }
    if (!m_open) {
        m_unit = MediaUnit();
        m_unit.medium = Medium::Audio;
        m_unit.codec = codec;
        m_unit.pts = m_unit.dts = hasTime ? pts : (m_nextPts < 0 ? 0 : m_nextPts);
        m_unit.key = true;
        m_open = true;
    }
    m_unit.data.insert(m_unit.data.end(), data, data + length);
    return true;
}

bool AudioUnits::Flush()
{
    if (!m_open)
        return true;
    m_open = false;
    if (m_unit.data.empty())
        return true;
    // G.711 runs at 8 bytes a millisecond, which gives the next unit's time
    // when its packet carries none.
    if (m_unit.codec == CODEC_PCMU || m_unit.codec == CODEC_PCMA)
        m_nextPts = m_unit.pts + (int64_t)m_unit.data.size() * 90000 / 8000;
    else
        m_nextPts = m_unit.pts;
    MediaUnit u = std::move(m_unit);
    m_unit = MediaUnit();
    return m_sink->OnUnit(u);
}

} // namespace rmx
