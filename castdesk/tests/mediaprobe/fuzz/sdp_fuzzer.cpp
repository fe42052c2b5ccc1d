// libFuzzer target: the SDP parser (and through it the SPS analysis).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "MediaProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    SDP_MEDIA_SET set;
    memset(&set, 0, sizeof set);
    Sdp_Parse(text.data(), int(text.size()), &set);
    return 0;
}
