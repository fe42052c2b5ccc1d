#include "writers/RtpPacketiser.h"

namespace rmxw {

RtpStreamParam DefaultRtpParam(uint32_t codec)
{
    RtpStreamParam p;
    switch (codec) {
    case 4: p.payloadType = 26; break;
    case 0x7110: p.payloadType = 0; p.clock = 8000; break;
    case 0x7111: p.payloadType = 8; p.clock = 8000; break;
    case 0x2000: p.payloadType = 14; p.clock = 90000; break;
    default: break; // H.264 and MPEG-4: 96 at 90 kHz
    }
    return p;
}

bool RtpPacketiser::Send(const uint8_t* head, size_t headLen, const uint8_t* body, size_t bodyLen, bool marker,
                         uint32_t ts, const Sink& sink)
{
    m_packet.resize(12 + headLen + bodyLen);
    uint8_t* b = m_packet.data();
    b[0] = 0x80;
    b[1] = (uint8_t)((marker ? 0x80 : 0) | (m_p.payloadType & 0x7F));
    b[2] = (uint8_t)(m_seq >> 8);
    b[3] = (uint8_t)m_seq;
    b[4] = (uint8_t)(ts >> 24);
    b[5] = (uint8_t)(ts >> 16);
    b[6] = (uint8_t)(ts >> 8);
    b[7] = (uint8_t)ts;
    b[8] = (uint8_t)(m_p.ssrc >> 24);
    b[9] = (uint8_t)(m_p.ssrc >> 16);
    b[10] = (uint8_t)(m_p.ssrc >> 8);
    b[11] = (uint8_t)m_p.ssrc;
    for (size_t i = 0; i < headLen; ++i)
        b[12 + i] = head[i];
    for (size_t i = 0; i < bodyLen; ++i)
        b[12 + headLen + i] = body[i];
    ++m_seq;
    return sink(b, m_packet.size());
}

bool RtpPacketiser::Whole(const uint8_t* head, size_t headLen, const uint8_t* data, size_t length, uint32_t ts,
                          const Sink& sink)
{
    return Send(head, headLen, data, length, true, ts, sink);
}

bool RtpPacketiser::H264(const std::vector<NalRef>& nals, uint32_t ts, const Sink& sink)
{
    size_t max = m_p.maxPayload < 3 ? 3 : m_p.maxPayload;
    for (size_t n = 0; n < nals.size(); ++n) {
        const NalRef& nal = nals[n];
        if (nal.length == 0)
            continue;
        bool lastNal = n + 1 == nals.size();
        if (nal.length <= max) {
            if (!Send(nullptr, 0, nal.data, nal.length, lastNal, ts, sink))
                return false;
            continue;
        }
        // FU-A: the NAL header's F and NRI in the indicator, its type in the
        // FU header; the header byte itself is not sent.
        uint8_t fu[2] = {(uint8_t)((nal.data[0] & 0xE0) | 28), (uint8_t)(nal.data[0] & 0x1F)};
        const uint8_t* p = nal.data + 1;
        size_t left = nal.length - 1;
        bool first = true;
        while (left > 0) {
            size_t take = left < max - 2 ? left : max - 2;
            bool end = take == left;
            uint8_t h[2] = {fu[0], (uint8_t)(fu[1] | (first ? 0x80 : 0) | (end ? 0x40 : 0))};
            if (!Send(h, 2, p, take, end && lastNal, ts, sink))
                return false;
            p += take;
            left -= take;
            first = false;
        }
    }
    return true;
}

bool RtpPacketiser::Fragments(const uint8_t* data, size_t length, uint32_t ts, const Sink& sink)
{
    size_t max = m_p.maxPayload ? m_p.maxPayload : 1;
    while (length > 0) {
        size_t take = length < max ? length : max;
        if (!Send(nullptr, 0, data, take, take == length, ts, sink))
            return false;
        data += take;
        length -= take;
    }
    return true;
}

bool RtpPacketiser::Samples(const uint8_t* data, size_t length, uint32_t ts, size_t maxBytes, const Sink& sink)
{
    if (maxBytes == 0)
        maxBytes = 1;
    if (maxBytes > m_p.maxPayload)
        maxBytes = m_p.maxPayload;
    size_t done = 0;
    while (done < length) {
        size_t take = length - done < maxBytes ? length - done : maxBytes;
        if (!Send(nullptr, 0, data + done, take, false, ts + (uint32_t)done, sink))
            return false;
        done += take;
    }
    return true;
}

} // namespace rmxw
