/*
 * Writes H.264 units as fragmented MP4, running one unit behind: OnUnit holds each unit in
 * m_pending until the next one's DTS gives its duration, and Flush then sends it. Output begins
 * with a key frame once both parameter sets are known, and the initialization segment goes first.
 */
#include "targets/Fmp4Target.h"

#include "RemuxlibApi.h"

namespace rmx {

namespace {
// The result wraps at 32 bits; 180000 gives 2000.
uint32_t Ms(int64_t t90) { return (uint32_t)(uint64_t)(t90 / 90); }
} // namespace

Fmp4Target::Fmp4Target(const StreamHeader& desc, IEmitter* emitter) : m_desc(desc), m_emit(emitter) {}

bool Fmp4Target::OnUnit(MediaUnit& u)
{
    if (u.medium != Medium::Video || u.codec != CODEC_H264 || m_desc.videoCodec != CODEC_H264)
        return true;
    // Learned before the check below, so a first key frame that carries its own sets is enough to
    // start.
    m_params.Learn(u);
    if (!m_params.Known() || (!m_initSent && !u.key))
        return true;
    m_time.Map(u);
    if (!m_initSent) {
        rmxw::Bytes init = rmxw::Fmp4Writer::InitSegment(m_params.Sps(), m_params.Pps());
        if (!m_emit->Emit(init.data(), (uint32_t)init.size(), RMXL_DATA_INIT_SEGMENT, RMXL_FRAME_OTHER, Ms(u.dts)))
            return false;
        m_initSent = true;
    }
    if (m_havePending && !Flush(u.dts))
        return false;
    m_pending = u;
    m_havePending = true;
    return true;
}

bool Fmp4Target::Flush(int64_t nextDts)
{
    int64_t d = nextDts - m_pending.dts;
    // A gap that is not positive or exceeds ten seconds, as after a jump in time, is replaced by
    // the last duration used.
    if (d <= 0 || d > 90000 * 10)
        d = m_lastDuration;
    m_lastDuration = d;
    std::vector<const Bytes*> nals;
    for (const Bytes* n : m_params.Order(m_pending)) {
        uint32_t t = n->empty() ? 0 : ((*n)[0] & 0x1F);
        // The parameter sets live in the initialization segment.
        if (t != 7 && t != 8 && !n->empty())
            nals.push_back(n);
    }
    // A PTS before the DTS is sent with offset 0, since the value is passed on unsigned.
    int64_t cto = m_pending.pts - m_pending.dts;
    rmxw::Bytes f = m_writer.Fragment(nals, (uint64_t)(m_pending.dts < 0 ? 0 : m_pending.dts), (uint32_t)d,
                                      (uint32_t)(cto < 0 ? 0 : cto), m_pending.key);
    m_havePending = false;
    return m_emit->Emit(f.data(), (uint32_t)f.size(), RMXL_DATA_VIDEO, m_pending.key ? RMXL_FRAME_KEY : RMXL_FRAME_OTHER,
                        Ms(m_pending.dts));
}

} // namespace rmx
