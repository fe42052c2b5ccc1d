// The input side of a handle: framing and demultiplexing of one system format
// into access units.
#pragma once
#include <cstdint>
#include <memory>

#include "input/MediaUnit.h"

namespace rmx {

struct StreamHeader {
    uint32_t systemFormat = 0;
    uint32_t videoCodec = 0;
    uint32_t audioCodec = 0;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
};

class IUnitSource {
public:
    virtual ~IUnitSource() = default;
    // The bytes of one InputData call (the media header already taken off).
    // False when the sink asked to stop.
    virtual bool Input(const uint8_t* data, uint32_t length) = 0;
    // The source starts again from its beginning: what is pending is handed
    // out, the parsers start afresh.
    virtual bool Restart() = 0;
};

// Null for a system format this library does not read.
std::unique_ptr<IUnitSource> MakeUnitSource(const StreamHeader& header, IUnitSink* sink);

} // namespace rmx
