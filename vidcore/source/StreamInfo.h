// Description of an opened input, as the sources report it (the handle API
// hands the same record out as its media information), and its helpers.
#pragma once
#include <cstdint>

#include "QdMediaInfo.h"

// The span from the first to the last video time in ms. Sources give 32-bit
// times (the high words 0) taken from a recorder's running clock, which may
// pass 2^32 ms inside a recording: then the span is the modular difference.
inline uint64_t VideoTimeSpan(const STREAM_VIDEO_INFO& v)
{
    if (v.nStartTimeHigh == 0 && v.nEndTimeHigh == 0)
        return (uint32_t)(v.nEndTimeLow - v.nStartTimeLow);
    const uint64_t first = ((uint64_t)v.nStartTimeHigh << 32) | v.nStartTimeLow;
    const uint64_t last = ((uint64_t)v.nEndTimeHigh << 32) | v.nEndTimeLow;
    return last > first ? last - first : 0;
}
