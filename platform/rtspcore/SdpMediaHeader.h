#pragma once
// The 40-byte media header ("ZQWB", system format 4: RTP packets) made from a
// session description, the same header the engine builds for an SDP-opened stream.
#include <array>
#include <cstdint>
#include <string>

namespace rtspcore {

using MediaHeader = std::array<uint8_t, 40>;

struct SdpMedium {
    int kind = 0;        // 0 audio, 1 video
    int codec = 0;       // codec type code, 0 unknown
    int payloadType = 0;
    int clockRate = 0;
    int channels = 0;    // from the rtpmap's encoding parameters, 0 when not given
    int bitRate = 0;     // bits per second from the medium's b=AS line, 0 when not given
};

struct SdpSession {
    SdpMedium media[2];
    int count = 0;
};

// Encoding names compare without regard to case (MPEG4-GENERIC is often
// written in lower case).
SdpSession ParseSdpSession(const char* text, size_t length);
MediaHeader BuildHeaderFromSession(const SdpSession& session);
MediaHeader BuildHeaderFromSdp(const std::string& sdp);

// The header as 80 upper-case hexadecimal digits.
std::string MediaHeaderHex(const MediaHeader& header);

} // namespace rtspcore
