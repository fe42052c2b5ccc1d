// Audio payload pieces gathered into units: one unit per PES (or packet),
// cut where the time or the stream changes, handed out with the next one.
#pragma once
#include <cstdint>

#include "input/MediaUnit.h"

namespace rmx {

class AudioUnits {
public:
    explicit AudioUnits(IUnitSink* sink) : m_sink(sink) {}
    // A piece; a piece with another codec or time begins a new unit.
    bool Feed(uint32_t codec, const uint8_t* data, size_t length, bool hasTime, int64_t pts);
    bool Flush();
    void Reset() { m_unit = MediaUnit(); m_open = false; }

private:
    IUnitSink* m_sink;
    MediaUnit m_unit;
    bool m_open = false;
    int64_t m_nextPts = -1;
};

} // namespace rmx
