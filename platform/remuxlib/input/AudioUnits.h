// Audio payload pieces into units: G.711 one unit per PES (or packet); ADTS
// and MPEG audio cut into their frames, each taking the time of the packet
// it began in, or the end of the frame before.
#pragma once
#include <cstdint>
#include <deque>

#include "input/MediaUnit.h"

namespace rmx {

class AudioUnits {
public:
    explicit AudioUnits(IUnitSink* sink) : m_sink(sink) {}
    // A piece; with hasTime a new packet with this time begins at it.
    bool Feed(uint32_t codec, const uint8_t* data, size_t length, bool hasTime, int64_t pts);
    bool Flush();
    void Reset();

private:
    bool Frames(bool atEnd);
    bool Send(MediaUnit& u);

    IUnitSink* m_sink;
    uint32_t m_codec = 0;
    // G.711: the unit being gathered.
    MediaUnit m_unit;
    bool m_open = false;
    // Framed audio: the bytes not yet cut, and the packet times by offset.
    Bytes m_buf;
    uint64_t m_base = 0;
    struct Stamp {
        uint64_t offset;
        int64_t pts;
    };
    std::deque<Stamp> m_stamps;
    int64_t m_lastPts = -1;
    int64_t m_nextPts = -1;
};

} // namespace rmx
