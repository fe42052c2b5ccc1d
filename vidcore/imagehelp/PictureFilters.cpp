#include "imagehelp/ImageHelpers.h"

#include <vector>

namespace {
inline uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// (v - 16) * 255 / range, truncated toward zero and limited to 0..255.
inline uint8_t Stretch(int v, int range)
{
    const int s = (v - 16) * 255 / range;
    return Clamp255(s);
}
}  // namespace

void SharpenPlane(uint8_t* plane, int width, int height, int level)
{
    if (!plane || level <= 0 || width < 2 || height <= 0)
        return;
    if (level > 6)
        level = 6;
    const int d = 6 - level;
    std::vector<uint8_t> row(width);
    for (int r = 0; r < height; ++r) {
        uint8_t* p = plane + (long)r * width;
        row.assign(p, p + width);  // the filter reads the row as it was
        const uint8_t* q = row.data();
        p[0] = Clamp255(q[0] - ((q[1] - q[0]) >> d));
        for (int j = 1; j < width - 1; ++j)
            p[j] = Clamp255(q[j] - ((q[j - 1] + q[j + 1] - 2 * q[j]) >> d));
        p[width - 1] = Clamp255(q[width - 1] - ((q[width - 2] - q[width - 1]) >> d));
    }
}

int ExpandVideoRange(uint8_t* picture, int width, int height)
{
    if (!picture || width <= 0 || height <= 0)
        return 1;
    const long luma = (long)width * height;
    for (long i = 0; i < luma; ++i)
        picture[i] = Stretch(picture[i], 219);
    uint8_t* chroma = picture + luma;
    for (long i = 0; i < luma / 2; ++i)
        chroma[i] = Stretch(chroma[i], 224);
    return 1;
}
