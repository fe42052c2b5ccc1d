#include "imagehelp/ImageHelpers.h"

namespace {

// Rounded 2x2 mean of a plane; rows below the last are taken as the last row.
void HalfPlane(const uint8_t* src, int w, int rows, uint8_t* dst)
{
    const int outW = w / 2;
    const int outRows = (rows + 1) / 2;
    for (int r = 0; r < outRows; ++r) {
        const uint8_t* a = src + (2 * r) * w;
        const uint8_t* c = (2 * r + 1 < rows) ? a + w : a;
        uint8_t* o = dst + r * outW;
        for (int x = 0; x < outW; ++x)
            o[x] = uint8_t((a[2 * x] + a[2 * x + 1] + c[2 * x] + c[2 * x + 1] + 2) >> 2);
    }
}

void DoublePlane(const uint8_t* src, int w, int srcRows, uint8_t* dst)
{
    for (int k = 0; k < srcRows; ++k) {
        const uint8_t* a = src + k * w;
        const uint8_t* b = (k + 1 < srcRows) ? a + w : a;
        uint8_t* even = dst + (2 * k) * w;
        uint8_t* odd = even + w;
        for (int x = 0; x < w; ++x) {
            even[x] = a[x];
            odd[x] = uint8_t((a[x] + b[x] + 1) >> 1);
        }
    }
}

}  // namespace

int HalfScaleYV12(const uint8_t* src, uint8_t* dst, int width, int height)
{
    if (!src || !dst || width <= 0 || width % 16 != 0 || height < 0 || height % 4 != 0)
        return 0;
    const int w = width, h = height;
    HalfPlane(src, w, h, dst);
    HalfPlane(src + w * h, w / 2, h / 2, dst + w * h / 4);
    HalfPlane(src + w * h * 5 / 4, w / 2, h / 2, dst + w * h / 4 + w * h / 16);
    return 1;
}

int LineDoubleYV12(const uint8_t* src, uint8_t* dst, int width, int height)
{
    if (!src || !dst || width <= 0 || width % 16 != 0 || height < 0 || height % 4 != 0)
        return 0;
    const int w = width, h = height;
    const int srcLuma = w * (h / 2);
    const int srcChroma = (w / 2) * (h / 4);
    DoublePlane(src, w, h / 2, dst);
    DoublePlane(src + srcLuma, w / 2, h / 4, dst + w * h);
    DoublePlane(src + srcLuma + srcChroma, w / 2, h / 4, dst + w * h * 5 / 4);
    return 1;
}
