// Whether a source can be published over RTSP or HLS, and whether its sound
// goes along: from a probed file or from the header built of a network
// stream's session description.
#pragma once
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "MediaProbe.h"

// Publishability codes.
enum : int {
    PUBLISH_CHECK_AUDIO_VIDEO = 0,
    PUBLISH_CHECK_VIDEO_ONLY = 1,
    PUBLISH_CHECK_NOT_LISTED = 2,
    PUBLISH_CHECK_NO_PROBE = 3,
    PUBLISH_CHECK_SYSTEM = 259,
};

// Protocol codes of a task.
enum : int { PUBLISH_PROTOCOL_HLS = 0, PUBLISH_PROTOCOL_RTSP = 2 };

struct FormatRow {
    int system;
    int video;
    int audio;
    bool audioFlag;
};
extern const FormatRow RtspFormatTable[26];
extern const FormatRow HlsFormatTable[46];

int CheckStreamFormat(int system, int video, int audio, int protocol);

// Probes the file with the one shared work buffer. `probed`, when given,
// receives the probe's result (zero when the probe failed).
int CheckLocalFile(const QString& path, int protocol, MEDIA_PROBE_RESULT* probed = nullptr);

using MediaHeaderBytes = std::array<uint8_t, 40>;

// What a network stream's session description gives the publishers: the
// media header and, for H.264, the last SPS and PPS of its
// sprop-parameter-sets (each behind 00 00 00 01; empty when absent).
struct SdpStreamInfo {
    MediaHeaderBytes header{};
    std::vector<uint8_t> sps, pps;
};
SdpStreamInfo ParseSdpStream(const char* text, int length);
MediaHeaderBytes BuildHeaderFromSdp(const char* text, int length);
