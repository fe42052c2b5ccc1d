// Fuzz target: the passive decoder's status records from a stream cut at any
// points. The first bytes give the cut lengths (count, then one byte each), the
// rest is the stream; the statuses read must be those of the stream's whole
// records, in order, however it was cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "module/matrix/PassiveDecodeSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const size_t cuts = std::min<size_t>(data[0], size - 1);
    const uint8_t* lengths = data + 1;
    const uint8_t* stream = data + 1 + cuts;
    const size_t streamSize = size - 1 - cuts;

    std::vector<uint32_t> want;
    for (size_t at = 0; at + 16 <= streamSize; at += 16) {
        want.push_back(uint32_t(stream[at]) << 24 | uint32_t(stream[at + 1]) << 16 | uint32_t(stream[at + 2]) << 8 |
                       stream[at + 3]);
    }
    std::vector<uint32_t> got;
    CStatusRecordReader reader;
    size_t at = 0;
    for (size_t i = 0; at < streamSize; ++i) {
        size_t n = i < cuts ? lengths[i] : streamSize - at;
        n = std::min(n, streamSize - at);
        // Each piece in a buffer of its own size, as the link hands it on.
        std::vector<uint8_t> piece(stream + at, stream + at + n);
        reader.Feed(piece.empty() ? reinterpret_cast<const uint8_t*>("") : piece.data(), uint32_t(n),
                    [&](uint32_t s) { got.push_back(s); });
        at += n;
    }
    if (got != want || reader.Pending() != streamSize % 16) {
        std::abort();
    }
    return 0;
}
