/*
 * Cuts encoded frames, pictures and audio into RTP packets and hands them one at a time to the
 * caller's sink. The public methods decide where to cut, which payload header goes in front and
 * which packet carries the marker. They all end in Send, which builds the packet in one reused
 * buffer and advances the sequence number, so calls on one packetiser share a single packet
 * sequence. A sink that returns false ends the current call with the rest of its data unsent.
 */
#include "writers/RtpPacketiser.h"

#include <algorithm>
#include <cstring>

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

// Header and body are copied one behind the other, so callers need no joined buffer; head may be
// null when headLen is 0. The sink sees m_packet itself, which the next Send overwrites, so a sink
// that keeps a packet has to copy it.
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
    // Advances even when the sink refuses the packet, and wraps from 65535 to 0 as RTP expects.
    ++m_seq;
    return sink(b, m_packet.size());
}

bool RtpPacketiser::Whole(const uint8_t* head, size_t headLen, const uint8_t* data, size_t length, uint32_t ts,
                          const Sink& sink)
{
    return Send(head, headLen, data, length, true, ts, sink);
}

// Works in two passes: the marker segments up to the scan header yield size, sampling, tables and
// restart interval, then the scan data alone is cut into packets. The JPEG headers themselves are
// not sent, so a picture that the payload header cannot describe has to be refused before the
// first Send.
bool RtpPacketiser::Jpeg(const uint8_t* d, size_t n, uint32_t ts, const Sink& sink)
{
    uint8_t tables[2][64] = {};
    bool haveTable[2] = {false, false};
    int width = 0, height = 0, type = -1, lumaTable = 0, chromaTable = 1;
    uint16_t restart = 0;
    size_t scan = 0, scanEnd = n;
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    for (size_t at = 2; at + 4 <= n && !scan;) {
        if (d[at] != 0xFF)
            return false;
        const uint8_t m = d[at + 1];
        if (m == 0xFF) {
            ++at;
            continue;
        }
        // The segment length counts its own two bytes but not the marker, hence the minimum of 2
        // and the step of 2 + len.
        const size_t len = (size_t)(d[at + 2] << 8 | d[at + 3]);
        if (len < 2 || at + 2 + len > n)
            return false;
        const uint8_t* seg = d + at + 4;
        const size_t segLen = len - 2;
        if (m == 0xDB) {
            for (size_t i = 0; i + 65 <= segLen; i += 65) {
                const int precision = seg[i] >> 4, id = seg[i] & 15;
                if (precision != 0 || id > 1)
                    return false;
                memcpy(tables[id], seg + i + 1, 64);
                haveTable[id] = true;
            }
        } else if (m == 0xC0) {
            if (segLen < 15 || seg[0] != 8 || seg[5] != 3)
                return false;
            height = seg[1] << 8 | seg[2];
            width = seg[3] << 8 | seg[4];
            const uint8_t ySampling = seg[7];
            // Both chroma components must be sampled 1x1 and share one table, because the payload
            // header names only a type and the first packet carries at most two tables.
            if (seg[10] != 0x11 || seg[13] != 0x11 || seg[11] != seg[14] || seg[8] > 1 || seg[11] > 1)
                return false;
            lumaTable = seg[8];
            chromaTable = seg[11];
            type = ySampling == 0x22 ? 1 : ySampling == 0x21 ? 0 : -1;
        } else if (m == 0xDD) {
            if (segLen < 2)
                return false;
            restart = (uint16_t)(seg[0] << 8 | seg[1]);
        } else if (m >= 0xC1 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            return false; // not baseline
        } else if (m == 0xDA) {
            scan = at + 2 + len;
        }
        at += 2 + len;
    }
    if (!scan || type < 0 || !haveTable[lumaTable] || !haveTable[chromaTable] || width <= 0 || height <= 0 || width > 2040 || height > 2040 ||
        width % 8 || height % 8)
        return false;
    if (scanEnd >= scan + 2 && d[scanEnd - 2] == 0xFF && d[scanEnd - 1] == 0xD9)
        scanEnd -= 2;
    // One table for both components goes once, as RFC 2435 lets a sender.
    const bool shared = lumaTable == chromaTable;
    // The largest payload header is 8 + 4 + 4 + 128 = 144 bytes, so a floor of 160 leaves at least
    // 16 bytes of scan data in the first packet.
    const size_t max = m_p.maxPayload < 160 ? 160 : m_p.maxPayload;
    size_t offset = 0;
    const size_t total = scanEnd - scan;
    // With a payload of 1400, two tables and no restart interval, the first header takes 140 bytes
    // and leaves 1260 for the scan; the second packet starts at offset 1260 and carries up to
    // 1392. An empty scan still sends one packet, with the marker set.
    do {
        uint8_t head[8 + 4 + 4 + 128];
        size_t h = 0;
        head[h++] = 0;
        head[h++] = (uint8_t)(offset >> 16);
        head[h++] = (uint8_t)(offset >> 8);
        head[h++] = (uint8_t)offset;
        head[h++] = (uint8_t)(type + (restart ? 64 : 0));
        head[h++] = 255;
        head[h++] = (uint8_t)(width / 8);
        head[h++] = (uint8_t)(height / 8);
        if (restart) {
            // Restart marker header: the interval, and one whole chunk of the scan.
            head[h++] = (uint8_t)(restart >> 8);
            head[h++] = (uint8_t)restart;
            head[h++] = 0xFF;
            head[h++] = 0xFF;
        }
        if (offset == 0) {
            head[h++] = 0;
            head[h++] = 0;
            head[h++] = 0;
            head[h++] = shared ? 64 : 128;
            memcpy(head + h, tables[lumaTable], 64);
            h += 64;
            if (!shared) {
                memcpy(head + h, tables[chromaTable], 64);
                h += 64;
            }
        }
        const size_t piece = std::min(total - offset, max > h ? max - h : 1);
        if (!Send(head, h, d + scan + offset, piece, offset + piece == total, ts, sink))
            return false;
        offset += piece;
    } while (offset < total);
    return true;
}

bool RtpPacketiser::H264(const std::vector<NalRef>& nals, uint32_t ts, const Sink& sink)
{
    // An FU-A packet spends two bytes on its headers, so the limit must be at least 3 for the
    // fragment loop to move forward.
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
        // A 3001-byte NAL unit with a limit of 1400 leaves 3000 bytes after its header, sent as
        // 1398, 1398 and 204. Only units longer than max get here, so there are at least two
        // fragments and the start and end bits never meet in one packet.
        while (left > 0) {
            size_t take = left < max - 2 ? left : max - 2;
            bool end = take == left;
            uint8_t h[2] = {fu[0], (uint8_t)(fu[1] | (first ? 0x80 : 0) | (end ? 0x40 : 0))};
            // The marker closes the access unit, not the NAL unit, so it needs the last fragment
            // of the last unit.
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
        // One byte is one sample, so the byte offset is also the time stamp step: 400 bytes at 160
        // a packet go out as 160, 160 and 80, stamped ts, ts + 160 and ts + 320.
        if (!Send(nullptr, 0, data + done, take, false, ts + (uint32_t)done, sink))
            return false;
        done += take;
    }
    return true;
}

} // namespace rmxw
