#include "render/CropPicture.h"

#include <cstring>

bool CropYV12(const uint8_t* src, int width, int height, int32_t* rect, uint8_t* dst, int* cropWidth,
              int* cropHeight, uint32_t* cropLength)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return false;
    if (!rect) {
        const size_t len = static_cast<size_t>(width) * height * 3 / 2;
        std::memcpy(dst, src, len);
        *cropWidth = width;
        *cropHeight = height;
        *cropLength = static_cast<uint32_t>(len);
        return true;
    }
    int32_t l = rect[0], t = rect[1], r = rect[2], b = rect[3];
    // Negative corners are outside the picture as much as ones past its edge.
    if (l < 0 || t < 0 || t >= height || l >= width || b >= height || r >= width || b < t || r < l)
        return false;
    l &= ~1;
    t &= ~1;
    if (l + 16 > width) {
        l = width - 16;
        r = width - 1;
    }
    if (t + 16 > height) {
        t = height - 16;
        b = height - 1;
    }
    // A picture narrower or lower than 16 leaves nothing to cut.
    if (l < 0 || t < 0)
        return false;
    rect[0] = l;
    rect[1] = t;
    rect[2] = r;
    rect[3] = b;
    const int cw = (r - l + 1) & ~15;
    const int ch = (b - t + 1) & ~15;
    uint8_t* out = dst;
    for (int y = 0; y < ch; ++y, out += cw)
        std::memcpy(out, src + static_cast<size_t>(t + y) * width + l, cw);
    const size_t lumaSize = static_cast<size_t>(width) * height;
    const uint8_t* planes[2] = {src + lumaSize, src + lumaSize * 5 / 4};  // V, then U
    const int cw2 = cw / 2, pitch = width / 2;
    for (const uint8_t* plane : planes)
        for (int y = 0; y < ch / 2; ++y, out += cw2)
            std::memcpy(out, plane + static_cast<size_t>(t / 2 + y) * pitch + l / 2, cw2);
    *cropWidth = cw;
    *cropHeight = ch;
    *cropLength = static_cast<uint32_t>(cw) * ch * 3 / 2;
    return true;
}
