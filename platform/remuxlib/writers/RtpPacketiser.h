// RTP packetiser: RFC 6184 (H.264, packetization-mode 1: single NAL units
// and FU-A), RFC 6416 (MPEG-4 Part 2) and RFC 3551 (G.711). One sequence
// counter and SSRC per packetiser; payload type and clock are parameters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace rmxw {

struct RtpStreamParam {
    uint8_t payloadType = 96;
    uint32_t clock = 90000;
    uint32_t ssrc = 0;
    uint16_t firstSequence = 0;
    uint32_t maxPayload = 1400; // bytes of payload in one packet
};

// The engine's own payload types and clocks for a codec code (0x100 H.264,
// 3 MPEG-4, 4 JPEG, 0x7110 mu-law, 0x7111 A-law, 0x2000 MPEG audio).
RtpStreamParam DefaultRtpParam(uint32_t codec);

struct NalRef {
    const uint8_t* data; // without start code
    size_t length;
};

class RtpPacketiser {
public:
    // One packet; false stops the packetiser's current call.
    using Sink = std::function<bool(const uint8_t* packet, size_t length)>;

    explicit RtpPacketiser(const RtpStreamParam& p) : m_p(p), m_seq(p.firstSequence) {}

    // One access unit: each NAL unit alone or in FU-A fragments; the marker
    // on the last packet.
    bool H264(const std::vector<NalRef>& nals, uint32_t timeStamp, const Sink& sink);
    // A frame cut into payload-sized pieces, the marker on the last.
    bool Fragments(const uint8_t* data, size_t length, uint32_t timeStamp, const Sink& sink);
    // Sample-based audio of one byte a sample (G.711): at most maxBytes a
    // packet, each packet's time stamp advanced by the samples before it.
    bool Samples(const uint8_t* data, size_t length, uint32_t timeStamp, size_t maxBytes, const Sink& sink);

    // One packet of a payload header and a whole frame behind it, the
    // marker set (audio whose frames fit a packet: the MPEG audio and AAC
    // headers, speech frames without a header).
    bool Whole(const uint8_t* head, size_t headLen, const uint8_t* data, size_t length, uint32_t timeStamp,
               const Sink& sink);

    // A baseline JPEG picture by RFC 2435: its scan data behind the 8-byte
    // main header, the 8-bit quantisation tables (Q 255) with the first
    // packet; 4:2:0 is type 1, 4:2:2 type 0, each with a restart interval
    // plus 64. False for a picture RFC 2435 cannot carry (another sampling,
    // 16-bit tables, a size above 2040 or not a multiple of 8).
    bool Jpeg(const uint8_t* jpeg, size_t length, uint32_t timeStamp, const Sink& sink);

    uint16_t NextSequence() const { return m_seq; }
    const RtpStreamParam& Param() const { return m_p; }

private:
    bool Send(const uint8_t* head, size_t headLen, const uint8_t* body, size_t bodyLen, bool marker,
              uint32_t timeStamp, const Sink& sink);

    RtpStreamParam m_p;
    uint16_t m_seq;
    std::vector<uint8_t> m_packet;
};

} // namespace rmxw
