/*
 * Sends a stream as RTP packets, each in a record of its own, behind the caller's 40-byte header
 * and one codec information record. OnUnit parts video from audio; each side drops what it cannot
 * send, waits for the first key frame where there is video, maps the unit's times and calls Begin,
 * which emits the two leading records once. The packetisers then hand each packet to a callback
 * that emits it, and a failed emit comes back as false. Both media share the time line and the key
 * frame flag, which Restart clears.
 */
#include "targets/RtpTarget.h"

#include <cstring>
#include <mutex>
#include <random>

namespace rmx {

namespace {
// The random device is shared by all targets and may not be called from two threads at once, hence
// the lock.
uint32_t Random32()
{
    static std::mutex mx;
    static std::random_device rd;
    std::lock_guard<std::mutex> lock(mx);
    return ((uint32_t)rd() << 16) ^ (uint32_t)rd();
}
void Le32(Bytes& b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)(v >> 16));
    b.push_back((uint8_t)(v >> 24));
}
uint32_t Ms(int64_t t90) { return (uint32_t)(uint64_t)(t90 / 90); }
} // namespace

// Reads 40 bytes from header. The video packetiser is made even for a source without video,
// because Begin asks it for its payload type; the audio one stays null unless the sound is G.711,
// and Audio then drops every unit.
RtpTarget::RtpTarget(const uint8_t* header, const StreamHeader& desc, IEmitter* emitter)
    : m_desc(desc), m_emit(emitter)
{
    std::memcpy(m_header, header, 40);
    m_videoBase = Random32();
    m_audioBase = Random32();
    uint32_t videoCodec = desc.videoCodec == CODEC_MPEG4 ? CODEC_MPEG4 : CODEC_H264;
    rmxw::RtpStreamParam v = rmxw::DefaultRtpParam(videoCodec);
    v.ssrc = Random32();
    v.firstSequence = (uint16_t)Random32();
    m_video.reset(new rmxw::RtpPacketiser(v));
    if (desc.audioCodec == CODEC_PCMU || desc.audioCodec == CODEC_PCMA) {
        rmxw::RtpStreamParam a = rmxw::DefaultRtpParam(desc.audioCodec);
        a.ssrc = Random32();
        a.firstSequence = (uint16_t)Random32();
        m_audio.reset(new rmxw::RtpPacketiser(a));
    }
}

// The header record, then the codec information, once each.
bool RtpTarget::Begin()
{
    if (!m_headerSent) {
        // Both flags are set before their emit, so a record that failed is not repeated by the
        // next unit.
        m_headerSent = true;
        if (!m_emit->Emit(m_header, 40, 1, 0, 0))
            return false;
    }
    if (m_infoSent)
        return true;
    m_infoSent = true;
    Bytes info;
    Le32(info, m_video->Param().payloadType);
    // All ones stand for no audio, since 0 is a real payload type (PCMU).
    Le32(info, m_audio ? m_audio->Param().payloadType : 0xFFFFFFFFu);
    const Bytes* sets[2] = {&m_params.Sps(), &m_params.Pps()};
    for (const Bytes* s : sets) {
        // A set that is missing or does not apply still takes up its length field, as 0, so the
        // reader finds both fields in order.
        if (s->empty() || m_desc.videoCodec == CODEC_MPEG4 || m_desc.videoCodec == 0) {
            Le32(info, 0);
            continue;
        }
        // The length counts the start code too: a set of 10 bytes is written as 14.
        Le32(info, (uint32_t)s->size() + 4);
        info.insert(info.end(), {0, 0, 0, 1});
        info.insert(info.end(), s->begin(), s->end());
    }
    return m_emit->Emit(info.data(), (uint32_t)info.size(), 5, 0, 0);
}

bool RtpTarget::OnUnit(MediaUnit& u)
{
    if (u.medium == Medium::Video)
        return Video(u);
    return Audio(u);
}

bool RtpTarget::Video(MediaUnit& u)
{
    if (u.codec == CODEC_H264) {
        if (m_desc.videoCodec == CODEC_MPEG4)
            return true;
        m_params.Learn(u);
        // Nothing before the parameter sets and the first key frame.
        if (!m_params.Known() || (!m_keySeen && !u.key))
            return true;
        m_keySeen = true;
        m_time.Map(u);
        if (!Begin())
            return false;
        std::vector<const Bytes*> order = m_params.Order(u);
        // The references hold only pointers, so the units listed in order must stay unchanged
        // until H264 returns.
        std::vector<rmxw::NalRef> nals;
        for (const Bytes* n : order)
            nals.push_back({n->data(), n->size()});
        bool first = true;
        // Taken after Map, so this is output time; all packets of the frame share it.
        uint32_t ms = Ms(u.dts);
        bool key = u.key;
        return m_video->H264(nals, m_videoBase + (uint32_t)(uint64_t)u.pts, [&](const uint8_t* p, size_t n) {
            // Only the first packet of a key frame carries kind 3, so a reader finds one starting
            // point per key frame.
            uint16_t kind = first && key ? 3 : 0;
            first = false;
            return m_emit->Emit(p, (uint32_t)n, 2, kind, ms);
        });
    }
    // Both codecs must agree, because the constructor chose the packetiser from the header's
    // codec.
    if (u.codec == CODEC_MPEG4 && m_desc.videoCodec == CODEC_MPEG4) {
        if (!m_keySeen && !u.key)
            return true;
        m_keySeen = true;
        m_time.Map(u);
        if (!Begin())
            return false;
        Bytes frame = m_mp4Config.Frame(u);
        bool first = true;
        uint32_t ms = Ms(u.dts);
        bool key = u.key;
        return m_video->Fragments(frame.data(), frame.size(), m_videoBase + (uint32_t)(uint64_t)u.pts,
                                  [&](const uint8_t* p, size_t n) {
                                      uint16_t kind = first && key ? 3 : 0;
                                      first = false;
                                      return m_emit->Emit(p, (uint32_t)n, 2, kind, ms);
                                  });
    }
    return true;
}

bool RtpTarget::Audio(MediaUnit& u)
{
    if (!m_audio || (u.codec != CODEC_PCMU && u.codec != CODEC_PCMA))
        return true;
    // With video, audio follows its first key frame.
    if (m_desc.videoCodec != 0 && !m_keySeen)
        return true;
    m_time.Map(u);
    if (!Begin())
        return false;
    // From 90 kHz to the 8 kHz sample clock: 93600 becomes 8320, added to the random origin modulo
    // 2^32.
    uint32_t ts = m_audioBase + (uint32_t)(uint64_t)(u.pts * 8000 / 90000);
    int64_t dtsMs = u.dts / 90;
    size_t at = 0;
    return m_audio->Samples(u.data.data(), u.data.size(), ts, 160, [&](const uint8_t* p, size_t n) {
        // One G.711 byte is one sample, 8 to the millisecond. With 160 bytes in the first packet,
        // the second is stamped 20 ms later.
        uint32_t ms = (uint32_t)(uint64_t)(dtsMs + (int64_t)(at / 8));
        // Only the payload counts; the 12 bytes are the RTP header.
        at += n - 12;
        return m_emit->Emit(p, (uint32_t)n, 3, 0, ms);
    });
}

} // namespace rmx
