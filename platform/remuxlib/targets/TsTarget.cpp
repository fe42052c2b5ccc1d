#include "targets/TsTarget.h"

#include <cstdio>

namespace rmx {

namespace {
uint32_t Ms(int64_t t90) { return (uint32_t)(uint64_t)(t90 / 90); }

// MPEG audio: the frame header's ID bit tells MPEG-1 (0x03) from the lower
// sampling rates of MPEG-2 (0x04).
uint32_t MpaStreamType(const Bytes& d)
{
    for (size_t i = 0; i + 1 < d.size(); ++i)
        if (d[i] == 0xFF && (d[i + 1] & 0xE0) == 0xE0)
            return (d[i + 1] & 0x08) ? 0x03 : 0x04;
    return 0x03;
}
} // namespace

TsTarget::TsTarget(const StreamHeader& desc, IEmitter* emitter, bool withHeader)
    : m_desc(desc), m_emit(emitter), m_withHeader(withHeader)
{
}

// The maker's media header of a transport stream: system format 3 and the
// video codec; the sound is named only in a form the stream carries.
bool TsTarget::SendHeader()
{
    if (!m_withHeader || m_headerSent)
        return true;
    m_headerSent = true;
    uint8_t h[40] = {'Z', 'Q', 'W', 'B'};
    h[8] = 3;
    h[10] = (uint8_t)m_desc.videoCodec;
    h[11] = (uint8_t)(m_desc.videoCodec >> 8);
    if (m_audioTrack != (size_t)-1) {
        h[12] = (uint8_t)m_desc.audioCodec;
        h[13] = (uint8_t)(m_desc.audioCodec >> 8);
        h[14] = (uint8_t)m_desc.channels;
        for (int i = 0; i < 4; ++i)
            h[16 + i] = (uint8_t)(m_desc.sampleRate >> (8 * i));
    }
    return m_emit->Emit(h, sizeof h, 1, 0, 0);
}

// The program is laid out at the first unit that goes out: the video track
// from the header, the audio track when the header names audio with a
// transport-stream form.
bool TsTarget::Ensure(uint32_t audioType)
{
    if (m_writer)
        return true;
    std::vector<rmxw::TsTrack> tracks;
    uint32_t vt = rmxw::TsStreamTypeOfCodec(m_desc.videoCodec);
    if (vt) {
        m_videoTrack = tracks.size();
        tracks.push_back({vt, rmxw::TsWriter::VIDEO_PID, 0xE0});
    }
    uint32_t at = audioType ? audioType : rmxw::TsStreamTypeOfCodec(m_desc.audioCodec);
    // AAC over RTP is left out on the way in.
    if (!audioType && m_desc.systemFormat == 4 && m_desc.audioCodec == CODEC_AAC)
        at = 0;
    if (at) {
        m_audioTrack = tracks.size();
        tracks.push_back({at, rmxw::TsWriter::AUDIO_PID, 0xC0});
    }
    if (tracks.empty())
        return false;
    m_writer.reset(new rmxw::TsWriter(tracks, 0));
    return true;
}

bool TsTarget::OnUnit(MediaUnit& u)
{
    return u.medium == Medium::Video ? Video(u) : Audio(u);
}

bool TsTarget::Video(MediaUnit& u)
{
    if (u.codec != m_desc.videoCodec || (u.codec != CODEC_H264 && u.codec != CODEC_MPEG4))
        return true;
    Bytes es;
    if (u.codec == CODEC_H264) {
        m_params.Learn(u);
        if (!m_params.Known() || (!m_keySeen && !u.key))
            return true;
        static const uint8_t aud[] = {0, 0, 0, 1, 9, 0xF0};
        es.insert(es.end(), aud, aud + sizeof aud);
        for (const Bytes* n : m_params.Order(u)) {
            es.insert(es.end(), {0, 0, 0, 1});
            es.insert(es.end(), n->begin(), n->end());
        }
    } else {
        if (!m_keySeen && !u.key)
            return true;
        es = m_mp4Config.Frame(u);
    }
    if (!Ensure(0))
        return true;
    if (!SendHeader())
        return false;
    m_keySeen = true;
    m_time.Map(u);
    m_out.clear();
    if (u.key)
        m_writer->WriteTables(m_out);
    m_writer->WritePes(m_videoTrack, es.data(), es.size(), u.pts + TIME_ORIGIN, u.dts + TIME_ORIGIN, u.key, m_out);
    return m_emit->Emit(m_out.data(), (uint32_t)m_out.size(), 2, u.key ? 3 : 0, Ms(u.dts));
}

bool TsTarget::Audio(MediaUnit& u)
{
    if (u.codec != CODEC_AAC && u.codec != CODEC_MPA) {
        if (!m_audioNoted) {
            m_audioNoted = true;
            std::fprintf(stderr, "Remuxlib: audio codec 0x%x has no transport-stream form; it is left out\n",
                         u.codec);
        }
        return true;
    }
    bool video = rmxw::TsStreamTypeOfCodec(m_desc.videoCodec) != 0;
    if (video && !m_keySeen)
        return true;
    if (!Ensure(u.codec == CODEC_MPA ? MpaStreamType(u.data) : 0x0F) || m_audioTrack == (size_t)-1)
        return true;
    if (!SendHeader())
        return false;
    m_time.Map(u);
    m_out.clear();
    // Without video the tables go out about once a second, each such record a
    // place to cut.
    bool cut = !video && m_audioUnits++ % 25 == 0;
    if (cut)
        m_writer->WriteTables(m_out);
    m_writer->WritePes(m_audioTrack, u.data.data(), u.data.size(), u.pts + TIME_ORIGIN, -1, false, m_out);
    return m_emit->Emit(m_out.data(), (uint32_t)m_out.size(), 2, cut ? 3 : 0, Ms(u.dts));
}

} // namespace rmx
