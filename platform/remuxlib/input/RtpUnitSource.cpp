/*
 * Turns RTP packets into access units. Input settles the framing and passes each packet to Packet,
 * which keeps one Stream per payload type, with a reassembler of its own where Classify finds a
 * usable format. The reassembler calls back through OnUnitThunk into Unit, which shifts each
 * stream's times to start at zero and feeds the video or audio assembler. A refusal by the sink is
 * kept in m_stopped, since the callback cannot return it, and ends all further input.
 */
#include "input/RtpUnitSource.h"

#include <cstring>

namespace rmx {

namespace {
// The top byte is cast before the shift because a value such as 0x80 << 24 does not fit a signed
// int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// The payload after the fixed header, the CSRC list and an extension.
bool Payload(const uint8_t* p, uint32_t n, const uint8_t** pay, uint32_t* len)
{
    if (n < 12 || (p[0] >> 6) != 2)
        return false;
    // The low four bits count 4-byte CSRC entries: a first byte of 0x92 has two, so the offset is
    // 12 + 8 = 20.
    uint32_t at = 12 + 4 * (p[0] & 0x0F);
    if (p[0] & 0x10) {
        if (at + 4 > n)
            return false;
        // The extension's length field counts 32-bit words after its own 4-byte header: from
        // offset 20, a length of 1 leads to 28.
        at += 4 + 4 * (((uint32_t)p[at + 2] << 8) | p[at + 3]);
    }
    uint32_t end = n;
    if ((p[0] & 0x20) && n > 12) {
        if (p[n - 1] > n - at)
            return false;
        end -= p[n - 1];
    }
    if (at > end)
        return false;
    *pay = p + at;
    *len = end - at;
    return true;
}
} // namespace

RtpUnitSource::RtpUnitSource(const StreamHeader& header, IUnitSink* sink)
    : m_header(header), m_sink(sink), m_video(sink), m_mpeg4(sink), m_audio(sink)
{
}

uint32_t RtpUnitSource::Classify(const uint8_t* p, uint32_t n) const
{
    const uint8_t* pay;
    uint32_t len;
    if (!Payload(p, n, &pay, &len))
        return 0;
    uint32_t pt = p[1] & 0x7F;
    switch (pt) {
    case 0: return RTP_NAME_PCMU;
    case 8: return RTP_NAME_PCMA;
    case 14: return RTP_NAME_MPA;
    default: break;
    }
    if (pt < 96 || pt == RTPDMX_PRIVATE_PT || len < 2)
        return 0;
    // An AU-header section of one 16-bit header whose size is the rest: AAC.
    if (pay[0] == 0 && pay[1] == 16 && len >= 4 && (((uint32_t)pay[2] << 5) | (pay[3] >> 3)) == len - 4)
        return RTP_NAME_AAC;
    if (m_header.videoCodec == CODEC_MPEG4 && len >= 3 && pay[0] == 0 && pay[1] == 0 && pay[2] == 1)
        return RTP_NAME_MP4V;
    uint32_t type = pay[0] & 0x1F;
    // The top bit of a NAL header must be zero. Types 1 to 23 are single NAL units, 24 an
    // aggregate and 28 a fragment.
    if (m_header.videoCodec == CODEC_H264 && !(pay[0] & 0x80) && ((type >= 1 && type <= 23) || type == 24 || type == 28))
        return RTP_NAME_H264;
    return 0;
}

bool RtpUnitSource::Input(const uint8_t* data, uint32_t length)
{
    if (m_stopped)
        return false;
    if (length == 0)
        return true;
    if (m_framing == Framing::Unknown) {
        // A length prefix is a small number followed by a version-2 header;
        // a bare packet's first four bytes read as a length far above any record.
        uint32_t l = length >= 4 ? Le32(data) : 0xFFFFFFFF;
        // With exactly four bytes the length alone decides; with more, the fifth byte must also
        // show version 2.
        if (l <= RTPDMX_MAX_PACKET && (length < 5 || (data[4] >> 6) == 2))
            m_framing = Framing::Prefixed;
        else if ((data[0] >> 6) == 2)
            m_framing = Framing::Bare;
        else
            return true; // not RTP either way: wait for data that tells
    }
    if (m_framing == Framing::Bare)
        return Packet(data, length);
    m_pending.insert(m_pending.end(), data, data + length);
    size_t at = 0;
    bool ok = true;
    while (ok && at + 4 <= m_pending.size()) {
        uint32_t l = Le32(&m_pending[at]);
        // A record shorter than the 12-byte fixed RTP header cannot be a packet.
        if (l < 12 || l > RTPDMX_MAX_PACKET) {
            ++at; // a broken prefix: look for the next record
            continue;
        }
        // The record is incomplete: it stays in m_pending, prefix included, until more data comes.
        if (at + 4 + l > m_pending.size())
            break;
        ok = Packet(&m_pending[at + 4], l);
        at += 4 + l;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + (ptrdiff_t)at);
    return ok;
}

bool RtpUnitSource::Packet(const uint8_t* p, uint32_t n)
{
    // Answers true because a malformed packet is skipped; false would end the input.
    if (n < 12 || (p[0] >> 6) != 2 || n > RTPDMX_MAX_PACKET)
        return true;
    uint32_t pt = p[1] & 0x7F;
    auto it = m_streams.find(pt);
    if (it == m_streams.end()) {
        std::unique_ptr<Stream> s(new Stream);
        s->name = Classify(p, n);
        if (s->name == 0 && (pt == 0 || pt == 8 || pt == 14 || pt >= 96)) {
            // A dynamic type whose first packet tells nothing: decided later.
            if (pt >= 96 && pt != RTPDMX_PRIVATE_PT)
                return true;
        }
        if (s->name && s->name != RTP_NAME_AAC) {
            RTPDMX_PARAM prm{};
            prm.stStreams[0].nPayloadName = s->name;
            prm.stStreams[0].nPayloadType = pt;
            // In kHz: 8 for G.711, 90 for the others.
            prm.stStreams[0].nClock = s->name == RTP_NAME_PCMU || s->name == RTP_NAME_PCMA ? 8 : 90;
            prm.nStreamCount = 1;
            prm.pfnUnit = &RtpUnitSource::OnUnitThunk;
            // The Stream is held by pointer, so this address stays valid when it moves into the
            // map.
            prm.pUser = s.get();
            s->owner = this;
            if (RTPDMX_GetMemSize(&prm) == 0) {
                s->work.assign(prm.nWorkMemSize, 0);
                prm.pWorkMem = s->work.data();
                if (RTPDMX_Create(&prm, &s->ctx) != 0)
                    s->ctx = nullptr;
            }
        }
        it = m_streams.emplace(pt, std::move(s)).first;
    }
    Stream& s = *it->second;
    if (!s.ctx)
        return true;
    // The reassembler reads length-prefixed records, so the prefix is put in front in both
    // framings: 1400 bytes give 78 05 00 00.
    m_record.resize(4 + n);
    m_record[0] = (uint8_t)n;
    m_record[1] = (uint8_t)(n >> 8);
    m_record[2] = (uint8_t)(n >> 16);
    m_record[3] = (uint8_t)(n >> 24);
    std::memcpy(&m_record[4], p, n);
    RTPDMX_CURSOR c{m_record.data(), (uint32_t)m_record.size(), 0, nullptr};
    RTPDMX_InputData(&c, s.ctx);
    return !m_stopped;
}

void RtpUnitSource::OnUnitThunk(const RTPDMX_UNIT* unit, void* user)
{
    Stream* s = static_cast<Stream*>(user);
    if (s->owner->m_stopped || unit->nStream != 0)
        return;
    if (!s->owner->Unit(*s, *unit))
        s->owner->m_stopped = true;
}

bool RtpUnitSource::Unit(Stream& s, const RTPDMX_UNIT& u)
{
    // Must be worked out before lastTs and haveTs are updated below.
    bool newTime = !s.haveTs || u.nTimeStamp != s.lastTs;
    // Each stream's clock starts at a random value of its own, and no
    // sender report comes with the packets: the streams are taken to start
    // together.
    int64_t t = s.clock((int64_t)u.nTimeStamp);
    if (!s.haveTs)
        s.origin = t;
    // A stream that starts at 5000 gets 0 for its first unit and 3600 for one stamped 8600.
    t -= s.origin;
    s.haveTs = true;
    s.lastTs = u.nTimeStamp;
    switch (s.name) {
    case RTP_NAME_H264: {
        static const uint8_t sc[4] = {0, 0, 0, 1};
        // A start code is put before each NAL unit's first piece and carries the time, so the
        // payload after it is fed untimed.
        if (u.bStart) {
            if (!m_video.Feed(sc, 4, newTime, t, -1))
                return false;
        }
        if (!m_video.Feed(u.pData, u.nLength, false, 0, 0))
            return false;
        // The marker bit ends the frame, so it goes out without waiting for the next packet.
        return !u.bMarker || m_video.EndOfUnit();
    }
    case RTP_NAME_MP4V:
        if (!m_mpeg4.Feed(u.pData, u.nLength, newTime, t, -1))
            return false;
        return !u.bMarker || m_mpeg4.Flush();
    case RTP_NAME_PCMU:
    case RTP_NAME_PCMA:
        // 8 kHz ticks become 90 kHz: 160 samples, or 20 ms, give 1800.
        return m_audio.Feed(s.name == RTP_NAME_PCMU ? CODEC_PCMU : CODEC_PCMA, u.pData, u.nLength, true,
                            t * 90000 / 8000);
    case RTP_NAME_MPA: return m_audio.Feed(CODEC_MPA, u.pData, u.nLength, newTime, t);
    default: return true;
    }
}

bool RtpUnitSource::Restart()
{
    if (m_stopped)
        return false;
    bool ok = m_video.EndOfUnit() && m_mpeg4.Flush() && m_audio.Flush();
    // The resets run even when a flush was refused. Dropping the streams gives each a new
    // reassembler and time origin, while m_framing is kept.
    m_video.Reset();
    m_mpeg4.Reset();
    m_audio.Reset();
    m_pending.clear();
    m_streams.clear();
    if (!ok)
        m_stopped = true;
    return ok;
}

} // namespace rmx
