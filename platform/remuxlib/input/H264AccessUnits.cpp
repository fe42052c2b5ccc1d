#include "input/H264AccessUnits.h"

#include <cstring>

namespace rmx {

namespace {
// Start code 00 00 01 at i (3 bytes).
inline bool StartAt(const Bytes& b, size_t i) { return b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1; }
} // namespace

void H264AccessUnits::Reset()
{
    m_es.clear();
    m_esBase = 0;
    m_scan = 0;
    m_inNal = false;
    m_stamps.clear();
    m_au = MediaUnit();
    m_auTimed = m_auVcl = m_auHasDts = false;
    m_lastDts = m_lastPts = -1;
    m_step = m_interval = 3600;
    m_order.Reset();
    m_auHasPoc = m_anchored = false;
    m_auPoc = m_anchorPts = m_anchorPoc = m_ticksPerPoc = 0;
    m_period = m_anchorPeriod = 0;
    m_maxPts = -1;
    m_seenDts = false;
}

bool H264AccessUnits::Feed(const uint8_t* data, size_t length, bool hasTime, int64_t pts, int64_t dts)
{
    if (hasTime) {
        // A new packet that opens with a start code ends the unit before it.
        bool opens = length >= 3 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || (length >= 4 && data[2] == 0 && data[3] == 1));
        if (opens && m_auVcl && (!m_auTimed || pts != m_au.pts)) {
            if (!EndOfUnit())
                return false;
        }
        m_stamps.push_back({m_esBase + m_es.size(), pts, dts});
        if (m_stamps.size() > 64)
            m_stamps.pop_front();
    }
    m_es.insert(m_es.end(), data, data + length);
    if (m_es.size() > MAX_NAL) {
        // No end in sight: not a stream this can cut; start again.
        Reset();
        return true;
    }
    for (;;) {
        if (!m_inNal) {
            // Bytes before the first start code are not part of any NAL unit.
            size_t i = m_scan;
            while (i + 3 <= m_es.size() && !StartAt(m_es, i))
                ++i;
            if (i + 3 > m_es.size()) {
                size_t keep = m_es.size() < 2 ? m_es.size() : 2;
                size_t drop = m_es.size() - keep;
                m_es.erase(m_es.begin(), m_es.begin() + (ptrdiff_t)drop);
                m_esBase += drop;
                m_scan = 0;
                return true;
            }
            m_es.erase(m_es.begin(), m_es.begin() + (ptrdiff_t)i);
            m_esBase += i;
            m_inNal = true;
            m_scan = 3;
        }
        size_t i = m_scan;
        while (i + 3 <= m_es.size() && !StartAt(m_es, i))
            ++i;
        if (i + 3 > m_es.size()) {
            m_scan = m_es.size() >= 2 ? m_es.size() - 2 : 0;
            if (m_scan < 3)
                m_scan = 3;
            return true;
        }
        size_t end = i;
        while (end > 3 && m_es[end - 1] == 0)
            --end; // trailing zeros and the zero of a 4-byte start code
        if (!TakeNal(m_es.data() + 3, end - 3, m_esBase + 3))
            return false;
        m_es.erase(m_es.begin(), m_es.begin() + (ptrdiff_t)i);
        m_esBase += i;
        m_scan = 3;
    }
}

bool H264AccessUnits::EndOfUnit()
{
    if (m_inNal && m_es.size() > 3) {
        size_t end = m_es.size();
        while (end > 3 && m_es[end - 1] == 0)
            --end;
        if (!TakeNal(m_es.data() + 3, end - 3, m_esBase + 3))
            return false;
        m_esBase += m_es.size();
        m_es.clear();
        m_inNal = false;
        m_scan = 0;
    }
    return Emit();
}

bool H264AccessUnits::TakeNal(const uint8_t* nal, size_t length, uint64_t offset)
{
    if (length == 0)
        return true;
    uint32_t type = nal[0] & 0x1F;
    bool vcl = type == 1 || type == 5;
    bool opensUnit = type == 9 || type == 7 || type == 8 || type == 6 || (type >= 14 && type <= 18) ||
                     (vcl && length > 1 && (nal[1] & 0x80));
    if (m_auVcl && opensUnit) {
        if (!Emit())
            return false;
    }
    if (m_au.nals.empty()) {
        // The unit takes the time of the packet its first byte came in, once.
        while (m_stamps.size() > 1 && m_stamps[1].offset <= offset)
            m_stamps.pop_front();
        if (!m_stamps.empty() && m_stamps.front().offset <= offset) {
            m_au.pts = m_stamps.front().pts;
            m_au.dts = m_stamps.front().dts;
            m_auHasDts = m_au.dts >= 0;
            m_auTimed = true;
            m_stamps.pop_front();
        }
    }
    if (vcl && !m_auVcl) {
        if (type == 5)
            ++m_period;
        m_auHasPoc = m_order.Slice(nal, length, m_auPoc);
    }
    if (type == 7) {
        m_sps.assign(nal, nal + length);
        m_order.LearnSps(nal, length);
    }
    else if (type == 8)
        m_pps.assign(nal, nal + length);
    if (type == 5)
        m_au.key = true;
    m_auVcl = m_auVcl || vcl;
    if (m_au.nals.size() >= MAX_NALS_PER_UNIT)
        return true;
    m_au.nals.emplace_back(nal, nal + length);
    return true;
}

bool H264AccessUnits::Emit()
{
    if (m_au.nals.empty())
        return true;
    MediaUnit u = std::move(m_au);
    bool timed = m_auTimed, hasDts = m_auHasDts;
    bool hasPoc = m_auHasPoc;
    int64_t poc = m_auPoc;
    m_au = MediaUnit();
    m_auTimed = m_auVcl = m_auHasDts = m_auHasPoc = false;
    if (timed && hasPoc) {
        if (m_anchored && m_anchorPeriod == m_period && poc != m_anchorPoc) {
            int64_t t = (u.pts - m_anchorPts) / (poc - m_anchorPoc);
            if (t > 0 && t < 90000)
                m_ticksPerPoc = t;
        }
        m_anchored = true;
        m_anchorPeriod = m_period;
        m_anchorPts = u.pts;
        m_anchorPoc = poc;
    }
    if (!timed) {
        u.dts = m_lastDts < 0 ? 0 : m_lastDts + m_interval;
        if (hasPoc && m_lastPts >= 0) {
            // With B pictures the time is not the last one's plus an interval:
            // it goes by the order count. A new IDR period with no stamp yet
            // begins after everything shown so far.
            if (!m_anchored || m_anchorPeriod != m_period) {
                m_anchored = true;
                m_anchorPeriod = m_period;
                m_anchorPts = m_maxPts + m_interval > u.dts ? m_maxPts + m_interval : u.dts;
                m_anchorPoc = poc;
            }
            int64_t perPoc = m_ticksPerPoc ? m_ticksPerPoc : (m_interval + 1) / 2;
            u.pts = m_anchorPts + (poc - m_anchorPoc) * perPoc;
            if (u.pts < u.dts)
                u.pts = u.dts;
        } else {
            u.pts = m_lastPts < 0 ? u.dts : m_lastPts + m_interval;
        }
    } else if (!hasDts && m_seenDts) {
        // A source that gives decode times leaves them out where they equal
        // the presentation time.
        u.dts = u.pts;
        if (m_lastDts >= 0 && u.dts <= m_lastDts)
            u.dts = m_lastDts + 1;
    } else if (!hasDts) {
        // No decode times: they run evenly, two pictures behind the first
        // presentation time (room for B pictures), never after the picture's own.
        if (m_lastPts >= 0 && u.pts > m_lastPts && u.pts - m_lastPts < m_step)
            m_step = u.pts - m_lastPts;
        u.dts = m_lastDts < 0 ? u.pts - 2 * m_step : m_lastDts + m_step;
        if (u.dts > u.pts)
            u.dts = u.pts;
        if (m_lastDts >= 0 && u.dts <= m_lastDts)
            u.dts = m_lastDts + 1;
        m_interval = m_step;
    } else {
        m_seenDts = true;
        if (m_lastDts >= 0 && u.dts > m_lastDts && u.dts - m_lastDts < 90000)
            m_interval = u.dts - m_lastDts;
    }
    m_lastDts = u.dts;
    m_lastPts = u.pts;
    if (u.pts > m_maxPts)
        m_maxPts = u.pts;
    u.medium = Medium::Video;
    u.codec = CODEC_H264;
    return m_sink->OnUnit(u);
}

} // namespace rmx
