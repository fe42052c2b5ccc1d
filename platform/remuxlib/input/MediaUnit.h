// One access unit as the input side hands it to a target: the source's own
// times in 90 kHz (64-bit, unwrapped), and for H.264 its NAL units.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rmx {

using Bytes = std::vector<uint8_t>;

enum class Medium { Video, Audio };

enum : uint32_t {
    CODEC_H264 = 0x100,
    CODEC_MPEG4 = 3,
    CODEC_MPA = 0x2000,
    CODEC_AAC = 0x2001,
    CODEC_PCMU = 0x7110,
    CODEC_PCMA = 0x7111,
};

struct MediaUnit {
    Medium medium = Medium::Video;
    uint32_t codec = 0;
    int64_t pts = 0;        // 90 kHz
    int64_t dts = 0;        // 90 kHz; equal to pts where the source gives none
    bool key = false;
    int64_t duration = 0;   // 90 kHz, 0 when not known
    Bytes data;             // the unit's bytes (H.264: empty, see nals)
    std::vector<Bytes> nals; // H.264: NAL units without start codes, in stream order
};

// Where the input side delivers units. False: stop, deliver no more.
class IUnitSink {
public:
    virtual ~IUnitSink() = default;
    virtual bool OnUnit(MediaUnit& unit) = 0;
};

} // namespace rmx
