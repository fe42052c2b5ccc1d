// The database search's outside bytes: the first byte picks the type (1..4, and 5
// which has no form), the rest is one status-20 record with its data, copied to
// exactly its length; the start record of the same type is read from the input too.
#include <cstdint>
#include <cstring>
#include <vector>

#include "module/facesearch/FaceSearchRecords.h"

namespace {

volatile uint32_t g_sink = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint32_t type = uint32_t(data[0] % 5) + 1;
    std::vector<uint8_t> wire(data + 1, data + size);
    std::vector<uint8_t> hit;
    if (ConvertFaceSearchHit(type, wire.data(), wire.size(), &hit)) {
        uint32_t sum = 0;
        for (uint8_t b : hit) {
            sum += b;
        }
        g_sink = g_sink + sum;
    }
    // The start record: the largest one (352 bytes), zero past the input.
    std::vector<uint8_t> record(352, 0);
    if (!wire.empty()) {
        std::memcpy(record.data(), wire.data(), wire.size() < record.size() ? wire.size() : record.size());
    }
    uint8_t request[348];
    g_sink = g_sink + BuildFaceSearchRequest(type, record.data(), request);
    return 0;
}
