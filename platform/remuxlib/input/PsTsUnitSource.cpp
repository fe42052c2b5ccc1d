/*
 * Runs program or transport stream bytes through the packet parser and sorts its units by codec
 * into the H.264, MPEG-4 and audio assemblers. Input makes the parser on first use, and Run feeds
 * it the bytes kept from the last call together with the new ones. The parser calls back into
 * OnUnit while it runs, so a refusal by the sink travels back through m_stopped, which Input and
 * Restart check and which stays set.
 */
#include "input/PsTsUnitSource.h"

#include <cstring>

namespace rmx {

namespace {
enum : uint32_t { PS_STREAMS = 65, TS_PROGRAMS = 4, TS_STREAMS = 16 };

// Reverses CodecOfStreamType for the made map; a codec not listed becomes 0x03, which maps back to
// MPEG audio.
uint32_t StreamTypeOfCodec(uint32_t codec)
{
    switch (codec) {
    case CODEC_H264: return 0x1B;
    case CODEC_MPEG4: return 0x10;
    case CODEC_AAC: return 0x0F;
    case CODEC_PCMA: return 0x90;
    case CODEC_PCMU: return 0x91;
    default: return 0x03;
    }
}
} // namespace

PsTsUnitSource::PsTsUnitSource(const StreamHeader& header, IUnitSink* sink)
    : m_header(header), m_sink(sink), m_ts(header.systemFormat == 3), m_video(sink), m_audio(sink), m_mpeg4(sink), m_ptsClock(32),
      m_dtsClock(32)
{
}

uint32_t PsTsUnitSource::CodecOfStreamType(uint32_t t)
{
    switch (t) {
    case 0x03:
    case 0x04: return CODEC_MPA;
    case 0x0F: return CODEC_AAC;
    case 0x10: return CODEC_MPEG4;
    case 0x1B: return CODEC_H264;
    case 0x90: return CODEC_PCMA;
    case 0x91: return CODEC_PCMU;
    // OnUnit ignores units whose type gives 0.
    default: return 0;
    }
}

bool PsTsUnitSource::Create()
{
    std::memset(&m_param, 0, sizeof m_param);
    m_param.nKind = m_ts ? PSDMX_KIND_TS : PSDMX_KIND_PS;
    m_param.pfnUnit = &PsTsUnitSource::OnUnitThunk;
    m_param.pUser = this;
    m_param.nPrograms = m_ts ? (uint32_t)TS_PROGRAMS : 1u;
    m_param.nStreams = m_ts ? (uint32_t)TS_STREAMS : (uint32_t)PS_STREAMS;
    // The parser reports how much memory it wants, and m_work supplies it zeroed; m_work must not
    // be resized while m_ctx is in use.
    if (PSDMX_GetMemSize(&m_param) != 0)
        return false;
    m_work.assign(m_param.nMemSize, 0);
    m_param.pMemory = m_work.data();
    m_ctx = nullptr;
    return PSDMX_Create(&m_param, &m_ctx) == 0 && m_ctx;
}

// A map naming every video and audio stream id with the header's codecs.
void PsTsUnitSource::InjectMap()
{
    Bytes m = {0, 0, 1, 0xBC, 0, 0, 0x80, 0x01, 0, 0, 0, 0};
    uint32_t vt = StreamTypeOfCodec(m_header.videoCodec ? m_header.videoCodec : CODEC_H264);
    uint32_t at = StreamTypeOfCodec(m_header.audioCodec ? m_header.audioCodec : CODEC_MPA);
    for (uint32_t id = 0xE0; id <= 0xEF; ++id)
        m.insert(m.end(), {(uint8_t)vt, (uint8_t)id, 0, 0});
    for (uint32_t id = 0xC0; id <= 0xDF; ++id)
        m.insert(m.end(), {(uint8_t)at, (uint8_t)id, 0, 0});
    // 16 video and 32 audio entries of 4 bytes make 192, so bytes 10 and 11 become 0x00 and 0xC0.
    uint32_t mapLen = (uint32_t)m.size() - 12;
    m[10] = (uint8_t)(mapLen >> 8);
    m[11] = (uint8_t)mapLen;
    m.insert(m.end(), {0, 0, 0, 0}); // CRC, not checked by the parser
    // Counts what follows the length field, CRC included: 208 - 6 = 202, or 0x00CA.
    uint32_t len = (uint32_t)m.size() - 6;
    m[4] = (uint8_t)(len >> 8);
    m[5] = (uint8_t)len;
    PSDMX_CURSOR c{m.data(), (uint32_t)m.size(), 0, nullptr};
    PSDMX_InputData(&c, m_ctx);
}

void PsTsUnitSource::OnUnitThunk(PSDMX_UNIT* unit, void* user) { static_cast<PsTsUnitSource*>(user)->OnUnit(unit); }

void PsTsUnitSource::OnUnit(const PSDMX_UNIT* u)
{
    if (m_stopped || !u->pData || u->nLength == 0)
        return;
    uint32_t codec = CodecOfStreamType(u->nStreamType);
    if (codec == CODEC_H264) {
        // m_videoType holds the stream index plus one, so 0 means none chosen yet; the first video
        // stream to deliver a unit is kept until Restart.
        if (m_videoType && m_videoType != u->nIndex + 1)
            return; // one video stream
        m_videoType = u->nIndex + 1;
        // 0xFFFFFFFF stands for no time. A PTS equal to the last one is passed on as untimed, so
        // it does not begin a new stamp.
        bool timed = u->nPts != 0xFFFFFFFF && u->nPts != m_lastVideoPts;
        int64_t pts = 0, dts = 0;
        if (timed) {
            m_lastVideoPts = u->nPts;
            uint32_t d45 = u->nDts != 0xFFFFFFFF ? u->nDts : u->nPts;
            // The parser's 32-bit times are doubled to reach 90 kHz. Only the DTS is unwrapped;
            // the PTS is added as a signed 32-bit distance, so a wrap between the two does no
            // harm: DTS 0xFFFFFFF0 and PTS 0x10 lie 32 apart, giving pts = dts + 64.
            dts = m_dtsClock((int64_t)d45) * 2;
            pts = dts + (int64_t)(int32_t)(u->nPts - d45) * 2;
            if (u->nDts == 0xFFFFFFFF)
                dts = -1;
        }
        if (!m_video.Feed(u->pData, u->nLength, timed, pts, dts))
            m_stopped = true;
    } else if (codec == CODEC_MPEG4) {
        if (m_videoType && m_videoType != u->nIndex + 1)
            return;
        m_videoType = u->nIndex + 1;
        bool timed = u->nPts != 0xFFFFFFFF && u->nPts != m_lastVideoPts;
        int64_t pts = 0, dts = -1;
        if (timed) {
            m_lastVideoPts = u->nPts;
            // Here the PTS goes through the clock and the DTS is derived from it; without a DTS,
            // the -1 makes Mpeg4Units use the PTS.
            pts = m_dtsClock((int64_t)u->nPts) * 2;
            if (u->nDts != 0xFFFFFFFF)
                dts = pts - (int64_t)(int32_t)(u->nPts - u->nDts) * 2;
        }
        if (!m_mpeg4.Feed(u->pData, u->nLength, timed, pts, dts))
            m_stopped = true;
    } else if (codec == CODEC_PCMA || codec == CODEC_PCMU || codec == CODEC_AAC || codec == CODEC_MPA) {
        bool timed = u->nPts != 0xFFFFFFFF;
        int64_t pts = timed ? m_ptsClock((int64_t)u->nPts) * 2 : 0;
        if (!m_audio.Feed(codec, u->pData, u->nLength, timed, pts))
            m_stopped = true;
    }
}

bool PsTsUnitSource::Run(const uint8_t* data, uint32_t length, bool keepTail)
{
    m_pending.insert(m_pending.end(), data, data + length);
    if (!m_ts && !m_injected && m_ctx->pPrograms[0].nKnown == 0) {
        // Before the first PES, a map must be known or made.
        for (size_t i = 0; i + 4 <= m_pending.size(); ++i) {
            if (m_pending[i] == 0 && m_pending[i + 1] == 0 && m_pending[i + 2] == 1) {
                uint8_t id = m_pending[i + 3];
                // The stream brings its own map ahead of its first PES, so none is made.
                if (id == 0xBC)
                    break;
                if (id >= 0xC0 && id <= 0xEF) {
                    // Goes straight to the parser, ahead of the pending bytes, which are parsed
                    // only further down.
                    InjectMap();
                    m_injected = true;
                    break;
                }
            }
        }
    }
    PSDMX_CURSOR c{m_pending.data(), (uint32_t)m_pending.size(), 0, nullptr};
    PSDMX_InputData(&c, m_ctx);
    // nLeft counts the unparsed bytes at the end; they stay in m_pending and lead the next call's
    // data.
    uint32_t left = c.nLeft <= m_pending.size() ? c.nLeft : 0;
    if (!keepTail)
        left = 0;
    m_pending.erase(m_pending.begin(), m_pending.end() - (ptrdiff_t)left);
    // Whatever one packet leaves unparsed is bounded by the parser's packet size.
    if (m_pending.size() > (1u << 20))
        m_pending.clear();
    return !m_stopped;
}

bool PsTsUnitSource::Input(const uint8_t* data, uint32_t length)
{
    if (m_stopped)
        return false;
    // When the parser cannot be made the data is dropped and the next call tries again; false is
    // kept for a stop.
    if (!m_ctx && !Create())
        return true;
    return Run(data, length, true);
}

bool PsTsUnitSource::Restart()
{
    if (m_stopped)
        return false;
    // Comes before the flushes below, so that units still found in the kept bytes reach the
    // assemblers first; what stays unparsed is dropped.
    if (m_ctx && !m_pending.empty())
        Run(nullptr, 0, false);
    m_pending.clear();
    bool ok = !m_stopped && m_video.EndOfUnit() && m_mpeg4.Flush() && m_audio.Flush();
    if (!ok) {
        m_stopped = true;
        return false;
    }
    m_video.Reset();
    m_audio.Reset();
    m_mpeg4.Reset();
    m_ptsClock.Reset();
    m_dtsClock.Reset();
    m_lastVideoPts = 0xFFFFFFFF;
    m_videoType = 0;
    m_injected = false;
    // Makes the next Input call Create, which zeroes m_work and sets the parser up afresh.
    m_ctx = nullptr;
    return true;
}

} // namespace rmx
