// MPEG-4 Part 2 elementary-stream bytes into frames: a frame runs to the end
// of its VOP; the configuration before it (VOS, VO, VOL, GOV) goes with it. A
// new frame begins at such a header or VOP after a VOP. Each frame takes the
// time of the packet its first byte arrived in. A key frame is an intra VOP.
#pragma once
#include <cstdint>
#include <deque>

#include "input/MediaUnit.h"

namespace rmx {

class Mpeg4Units {
public:
    explicit Mpeg4Units(IUnitSink* sink) : m_sink(sink) {}
    // Bytes; with hasTime a new packet with these times begins at them
    // (dts < 0: none).
    bool Feed(const uint8_t* data, size_t length, bool hasTime, int64_t pts, int64_t dts);
    // The bytes so far end a frame.
    bool Flush();
    void Reset();

private:
    bool Emit(size_t end);

    IUnitSink* m_sink;
    Bytes m_buf;             // from the current frame's first byte on
    uint64_t m_base = 0;     // stream offset of m_buf[0]
    size_t m_scan = 0;
    bool m_hasVop = false;
    struct Stamp {
        uint64_t offset;
        int64_t pts, dts;
    };
    std::deque<Stamp> m_stamps;
    int64_t m_lastPts = -1, m_step = 3600;
};

} // namespace rmx
