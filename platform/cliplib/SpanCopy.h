// The copy of one span of a recording into a target: from the key picture
// at or before the span's start (the first picture it needs) to the last
// picture shown at or before its end, with the sound of the same time, the
// packets as they are, times moved onto the target's time line.
#pragma once
#include <cstdint>
#include <functional>

class CCopySource;
class CCopyWriter;

struct SpanCopyResult {
    // Where the copy really starts, from the source's first picture.
    int64_t startUs = 0;
    // Where the next picture would show on the target's time line.
    int64_t endUs = 0;
    int pictures = 0;
};

// fromUs and toUs from the source's first picture (INT64_MAX: to its end).
// The span's first picture shows at atUs on the target. progress gets the decode time reached
// (from the first picture; -1 for sound) and answers false to stop. 0 or a CLIPLIB_ERR_ result.
int32_t CopySpan(CCopySource& src, CCopyWriter& out, int64_t fromUs, int64_t toUs, int64_t atUs,
                 const std::function<bool(int64_t)>& progress, SpanCopyResult* result);
