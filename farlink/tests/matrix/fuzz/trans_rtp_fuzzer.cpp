// Fuzz target: the transcoding device's RTP frames from a stream cut at any
// points (first byte: the number of cuts, then one byte each). Every delivered
// packet must be a whole recognised frame's RTP part, and the assembler never
// holds more than its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "module/matrix/TransRtpAssembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const size_t cuts = std::min<size_t>(data[0], size - 1);
    const uint8_t* lengths = data + 1;
    const uint8_t* stream = data + 1 + cuts;
    const size_t streamSize = size - 1 - cuts;
    CTransRtpAssembler a;
    uint64_t delivered = 0;
    auto deliver = [&](uint32_t type, const uint8_t* p, uint32_t n) {
        if (n < 12 || p[8] != 0x55 || p[9] != 0x66 || p[10] != 0x77 || p[11] != 0x88 ||
            (type != 2 && type != 4 && type != 5)) {
            std::abort();
        }
        delivered += n + 4;
    };
    size_t at = 0;
    for (size_t i = 0; at < streamSize; ++i) {
        size_t n = i < cuts ? size_t(lengths[i]) * 8 : streamSize - at;
        n = std::min(n, streamSize - at);
        std::vector<uint8_t> piece(stream + at, stream + at + n);
        a.Feed(2, piece.empty() ? reinterpret_cast<const uint8_t*>("") : piece.data(), uint32_t(n), deliver);
        at += n;
        if (a.Held() > kTransRtpBufferSize) {
            std::abort();
        }
    }
    if (delivered + a.Held() > streamSize) {
        std::abort();
    }
    return 0;
}
