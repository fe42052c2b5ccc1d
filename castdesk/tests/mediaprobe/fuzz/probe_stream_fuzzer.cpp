// libFuzzer target: the memory-block entries.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "MediaProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The upper limit also keeps the size within int for both calls.
    if (size == 0 || size > 0x200000) return 0;
    // A copy of exactly the input's size lets a memory checker notice reads past the end.
    std::vector<unsigned char> block(data, data + size);
    MEDIA_PROBE_RESULT r;
    MEDIA_PROBE_INFO info;
    MediaProbe_DetectStreamEx(block.data(), int(block.size()), &r, &info);
    MediaProbe_GetStreamInfo(block.data(), int(block.size()), &info);
    return 0;
}
