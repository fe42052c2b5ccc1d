#pragma once
// What a task asks of the output, read from its media description.
#include <cstdint>

#include "RecastlibApi.h"

namespace rcl {

struct ConversionTarget {
    int32_t container = 0;
    int32_t video = 0;        // codec code, 0 = no video
    int32_t audio = 0;        // codec code, 0 = no audio
    int32_t videoKbps = 0;    // 0 = the source's
    double frameRate = 0;     // 0 = the source's
    int width = 0, height = 0; // 0 = the source's
    int sampleRate = 0;       // as given; 0 = the source's
    int32_t audioBitRate = 0; // bit/s as given; 0 = the source's
};

// 0, or RCL_ERR_UNSUPPORTED for a combination outside the offered targets
// or on the refusal list.
int32_t ReadTarget(const RCL_MEDIA_INFO& info, ConversionTarget* out);

} // namespace rcl
