// Test helper: every picture of converted frames, decoded in one instance,
// as one buffer of packed Y, U, V pictures in display order.
#pragma once
#include <string>
#include <vector>

#include "Orv264Converter.h"
#include "Orv264TestUtil.h"

struct Orv264Decoded {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> pictures;
    size_t count = 0;
};

inline Orv264Decoded Orv264DecodeAll(const std::vector<Orv264TestFrame>& frames, int width, int height,
                                     bool postProcess1 = true)
{
    Orv264Decoded out;
    Orv264TestDecoder dec(width, height);
    if (dec.createResult != ORV264DEC_OK) {
        out.error = "create failed";
        return out;
    }
    ORV264DEC_SetPostProcess1(dec.handle, postProcess1 ? 1 : 0);
    for (size_t f = 0; f < frames.size(); ++f) {
        ORV264DEC_FRAME_INFO info{};
        const int32_t r = dec.decode(frames[f].data, frames[f].frameType, &info);
        if (r != ORV264DEC_OK) {
            out.error = "frame " + std::to_string(f) + " gives " + std::to_string(r);
            return out;
        }
        for (int k = 0; k < info.pictureCount; ++k, ++out.count) {
            const auto p = dec.picture(k);
            out.pictures.insert(out.pictures.end(), p.begin(), p.end());
        }
    }
    out.ok = true;
    return out;
}

// Index of the first picture (of `bytes` each) where a and b differ; the
// smaller count when one is a prefix of the other; -1 when equal.
inline long Orv264FirstDifferentPicture(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t bytes)
{
    const size_t n = std::min(a.size(), b.size()) / bytes;
    for (size_t k = 0; k < n; ++k)
        if (!std::equal(a.begin() + long(k * bytes), a.begin() + long((k + 1) * bytes), b.begin() + long(k * bytes)))
            return long(k);
    return a.size() == b.size() ? -1 : long(n);
}
