// MPEG-4 Part 2 elementary-stream bytes into frames: a frame runs to the end
// of its VOP; the configuration before it (VOS, VO, VOL) goes with it. A key
// frame is an intra VOP.
#pragma once
#include <cstdint>

#include "input/MediaUnit.h"

namespace rmx {

class Mpeg4Units {
public:
    explicit Mpeg4Units(IUnitSink* sink) : m_sink(sink) {}
    // A frame's bytes, whole (RTP: up to the marker; PS/TS: one PES).
    bool Frame(const uint8_t* data, size_t length, int64_t pts, int64_t dts);
    // Pieces that gather until the time changes.
    bool Feed(const uint8_t* data, size_t length, bool hasTime, int64_t pts, int64_t dts);
    bool Flush();
    void Reset() { m_buf.clear(); m_open = false; }

private:
    IUnitSink* m_sink;
    Bytes m_buf;
    bool m_open = false;
    int64_t m_pts = 0, m_dts = 0;
};

} // namespace rmx
