#pragma once
// The encoder of each target codec and its settings, in one table: the
// conversion uses it, and the benchmark hands the same settings to ffmpeg.
extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}
#include <cstdint>
#include <string>
#include <vector>

namespace rcl {

struct EncoderSetting {
    int32_t code;             // target codec code
    const char* encoder;      // libavcodec encoder name
    AVPixelFormat pixFmt;     // video: the picture format it takes
    int keyInterval;          // video: frames between key pictures, 0 = the codec's default
    const char* preset;       // libx264 preset, else null
    int64_t defaultBitRate;   // audio: bit/s when neither target nor source gives one
};

// Null for a code no encoder here takes (MS_MPEG4V1, ORV264, G.723.1).
const EncoderSetting* FindEncoder(int32_t code);

// The same settings as ffmpeg command-line arguments (after "-c:v"/"-c:a").
std::vector<std::string> FfmpegArguments(const EncoderSetting& e, bool video);

} // namespace rcl
