// The maker's group stream (system format 1) into access units: groups of a
// 48-byte header and blocks of a 20-byte header and data, little-endian words.
// Video groups carry H.264 bytes, audio groups G.711 blocks; the group's clock
// (1/64 s) gives the time.
#pragma once
#include "input/AudioUnits.h"
#include "input/H264AccessUnits.h"
#include "input/IUnitSource.h"

namespace rmx {

class GroupUnitSource : public IUnitSource {
public:
    GroupUnitSource(const StreamHeader& header, IUnitSink* sink);
    bool Input(const uint8_t* data, uint32_t length) override;
    bool Restart() override;

    // Bounds on what a damaged stream can make this hold.
    static constexpr uint32_t MAX_BLOCKS = 4096;
    static constexpr uint32_t MAX_GROUP = 8u << 20;

private:
    bool Walk();
    bool Group(const uint8_t* p, size_t n);
    int64_t Time90(uint32_t clock);

    StreamHeader m_header;
    Bytes m_buf;
    H264AccessUnits m_video;
    AudioUnits m_audio;
    bool m_clockKnown = false;
    uint32_t m_firstClock = 0;
    bool m_stopped = false;
};

} // namespace rmx
