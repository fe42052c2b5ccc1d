// The inputs of the output tests: recordings and streams made at test time
// (each behind a media header), the RTP captures, and what FFmpeg reads as
// each one's source.
#pragma once
#include <string>
#include <vector>

#include "RemuxTestSupport.h"

namespace rmxt {

struct Source {
    const char* name;
    std::string reference;  // what FFmpeg reads as the source
    Bytes recording;        // header + stream
    const char* rtpAudio;   // none, pcmu, pcma, other
    const char* tsAudio;    // none, aac, mp2
    const char* video = "h264"; // h264, mp4v
    std::string audioReference = {}; // the audio's source when it is not the reference
};
constexpr int SOURCE_COUNT = 15;
Source MakeSource(int i);

// The RTP captures of the engine's RTP tests (length-prefixed records of what
// FFmpeg sent), fed as a recording in blocks or one packet per call.
struct RtpCase {
    const char* name;
    const char* capture;
    uint16_t video, audio;
    const char* reference; // FFmpeg's source of the capture
    const char* rtpAudio;
    bool bare;
    const char* videoKind = "h264"; // h264, mp4v
    const char* tsAudio = "none"; // what the transport stream carries besides
    const char* dir = "rtp";    // fixture folder of the capture and reference
};
constexpr int RTP_CASE_COUNT = 8;
extern const RtpCase kRtpCases[RTP_CASE_COUNT];
std::string RtpFixture(const std::string& name);
std::string RtpFixture(const RtpCase& c, const std::string& name);
// Runs the checker on RTP input's output with the case's video kind.
int CheckRtp(const std::string& kind, const std::vector<Record>& recs, const RtpCase& c, int passes);
std::vector<Record> RunRtp(const RtpCase& c, uint32_t target, int passes);

// Runs the checker with the source's video kind and audio reference.
int CheckSource(const std::string& kind, const std::vector<Record>& recs, const Source& s, int passes);

} // namespace rmxt
