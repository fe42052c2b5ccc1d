// Shared by the fuzz targets: the input cut into units, each behind a 16-bit
// big-endian length (a unit longer than the rest of the input takes the rest),
// and a piece size drawn from the input itself, so that a run is repeatable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzin {

struct Unit {
    const uint8_t* data;
    size_t size;
};

inline std::vector<Unit> LengthPrefixedUnits(const uint8_t* data, size_t size, size_t maxUnits = 64)
{
    std::vector<Unit> out;
    size_t off = 0;
    while (off + 2 <= size && out.size() < maxUnits) {
        size_t n = size_t(data[off]) << 8 | data[off + 1];
        off += 2;
        if (n > size - off)
            n = size - off;
        out.push_back({data + off, n});
        off += n;
    }
    return out;
}

inline uint32_t Hash(const uint8_t* data, size_t size)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size && i < 64; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h ^ uint32_t(size);
}

} // namespace fuzzin
