#pragma once
// The media sections of a session description that SETUP needs.
#include <string>
#include <vector>

namespace rtspcore {

enum class MediaKind { Audio, Video, Other };

struct SdpTrack {
    MediaKind kind = MediaKind::Other;
    int payloadType = -1;
    std::string encoding;  // from rtpmap, may be empty
    std::string control;   // a=control of the medium, may be empty
};

struct SdpTracks {
    std::string sessionControl;
    std::vector<SdpTrack> tracks;
};

SdpTracks ParseSdpTracks(const std::string& sdp);

// Resolves a control attribute against the base URL (RFC 2326 C.1.1).
std::string ResolveControl(const std::string& base, const std::string& control);

} // namespace rtspcore
