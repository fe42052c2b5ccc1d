#include "VieFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double kPi = 3.14159265358979323846;

uint8_t Clip(double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::floor(v + 0.5)))); }

void ApplyLut(uint8_t* plane, int pitch, int w, int h, const uint8_t* lut)
{
    for (int y = 0; y < h; ++y) {
        uint8_t* r = plane + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < w; ++x)
            r[x] = lut[r[x]];
    }
}

// The luma value below which `fraction` of the pixels lie.
int Percentile(const VieImage& im, double fraction)
{
    uint32_t hist[256] = {};
    for (int y = 0; y < im.height; ++y) {
        const uint8_t* r = im.plane[0] + static_cast<size_t>(y) * im.pitch[0];
        for (int x = 0; x < im.width; ++x)
            ++hist[r[x]];
    }
    const double want = fraction * im.width * im.height;
    double sum = 0;
    for (int i = 0; i < 256; ++i) {
        sum += hist[i];
        if (sum >= want)
            return i;
    }
    return 255;
}

// Both chroma planes through one function of (u, v) centred on 0.
template <typename F>
void ForChroma(VieImage& im, F f)
{
    const int cw = im.width / 2, ch = im.height / 2;
    for (int y = 0; y < ch; ++y) {
        uint8_t* pv = im.plane[1] + static_cast<size_t>(y) * im.pitch[1];
        uint8_t* pu = im.plane[2] + static_cast<size_t>(y) * im.pitch[2];
        for (int x = 0; x < cw; ++x) {
            double u = pu[x] - 128.0, v = pv[x] - 128.0;
            f(u, v);
            pu[x] = Clip(u + 128);
            pv[x] = Clip(v + 128);
        }
    }
}

// Summed-area table of the luma plane, (w + 1) x (h + 1).
void Integral(const VieImage& im, uint32_t* s)
{
    const int w = im.width, h = im.height;
    std::memset(s, 0, sizeof(uint32_t) * (w + 1));
    for (int y = 0; y < h; ++y) {
        const uint8_t* r = im.plane[0] + static_cast<size_t>(y) * im.pitch[0];
        uint32_t* row = s + static_cast<size_t>(y + 1) * (w + 1);
        const uint32_t* above = row - (w + 1);
        row[0] = 0;
        uint32_t line = 0;
        for (int x = 0; x < w; ++x) {
            line += r[x];
            row[x + 1] = above[x + 1] + line;
        }
    }
}

double BoxMean(const uint32_t* s, int w, int h, int x, int y, int radius)
{
    const int x0 = std::max(0, x - radius), x1 = std::min(w, x + radius + 1);
    const int y0 = std::max(0, y - radius), y1 = std::min(h, y + radius + 1);
    const size_t W = static_cast<size_t>(w) + 1;
    const double sum = static_cast<double>(s[y1 * W + x1]) - s[y0 * W + x1] - s[y1 * W + x0] + s[y0 * W + x0];
    return sum / ((x1 - x0) * (y1 - y0));
}
} // namespace

// Brightness adds to luma, contrast scales it about the picture's mean (so a
// dim picture gains contrast instead of going black), saturation scales the
// chroma; 0 leaves each alone.
void VieColour(VieImage& im, const VieValues& v)
{
    double sum = 0;
    for (int y = 0; y < im.height; ++y) {
        const uint8_t* r = im.plane[0] + static_cast<size_t>(y) * im.pitch[0];
        for (int x = 0; x < im.width; ++x)
            sum += r[x];
    }
    const double mean = sum / (static_cast<double>(im.width) * im.height);
    uint8_t lut[256];
    const double gain = (256.0 + v.contrast) / 256.0;
    for (int i = 0; i < 256; ++i)
        lut[i] = Clip((i - mean) * gain + mean + v.brightness);
    ApplyLut(im.plane[0], im.pitch[0], im.width, im.height, lut);
    const double sat = (256.0 + v.saturation) / 256.0;
    if (v.saturation != 0)
        ForChroma(im, [&](double& u, double& c) { u *= sat; c *= sat; });
}

// Haze lifts the darkest values: the dark floor is taken off in proportion
// to the strength and the rest stretched back; the colour offsets (red,
// green, blue) then shift the cast the haze leaves.
void VieDefog(VieImage& im, const VieValues& v)
{
    const double floor = Percentile(im, 0.01) * v.defog / 100.0 * 0.95;
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = Clip((i - floor) * 255.0 / (255.0 - floor));
    ApplyLut(im.plane[0], im.pitch[0], im.width, im.height, lut);
    const double r = v.defogR / 4.0, g = v.defogG / 4.0, b = v.defogB / 4.0;
    if (r != 0 || g != 0 || b != 0) {
        const double dy = 0.299 * r + 0.587 * g + 0.114 * b;
        uint8_t shift[256];
        for (int i = 0; i < 256; ++i)
            shift[i] = Clip(i + dy);
        ApplyLut(im.plane[0], im.pitch[0], im.width, im.height, shift);
        const double du = -0.169 * r - 0.331 * g + 0.5 * b, dv = 0.5 * r - 0.419 * g - 0.081 * b;
        ForChroma(im, [&](double& u, double& c) { u += du; c += dv; });
    }
}

// Levels: black point to 0, white point to 255, with a gamma of
// 2^(-offset/128) between.
void VieLevels(VieImage& im, const VieValues& v)
{
    const int black = v.black, white = std::max(v.white, v.black + 1);
    const double gamma = std::pow(2.0, -v.gamma / 128.0);
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i) {
        const double t = std::min(1.0, std::max(0.0, (i - black) / static_cast<double>(white - black)));
        lut[i] = Clip(255.0 * std::pow(t, gamma));
    }
    ApplyLut(im.plane[0], im.pitch[0], im.width, im.height, lut);
}

// Unsharp mask over a 3x3 mean: strength 64 adds the whole difference.
void VieSharpen(VieImage& im, const VieValues& v, uint32_t* work)
{
    Integral(im, work);
    const double k = v.sharpen / 64.0;
    for (int y = 0; y < im.height; ++y) {
        uint8_t* r = im.plane[0] + static_cast<size_t>(y) * im.pitch[0];
        for (int x = 0; x < im.width; ++x) {
            const double m = BoxMean(work, im.width, im.height, x, y, 1);
            r[x] = Clip(r[x] + k * (r[x] - m));
        }
    }
}

// A sigma filter: pixels within the threshold band of their neighbourhood's
// mean move towards it by strength / 255; edges beyond the band stay.
void VieDenoise(VieImage& im, const VieValues& v, uint32_t* work)
{
    Integral(im, work);
    const double k = v.denoise / 255.0;
    const double band = v.denoiseThreshold * 3.0 + 4.0;
    const int radius = std::max(1, v.denoiseRadius);
    for (int y = 0; y < im.height; ++y) {
        uint8_t* r = im.plane[0] + static_cast<size_t>(y) * im.pitch[0];
        for (int x = 0; x < im.width; ++x) {
            const double m = BoxMean(work, im.width, im.height, x, y, radius);
            if (std::fabs(r[x] - m) <= band)
                r[x] = Clip(r[x] + k * (m - r[x]));
        }
    }
}

// Low light: a gamma of 1 / (1 + strength / 50) lifts the shadows most.
void VieLowLight(VieImage& im, const VieValues& v)
{
    const double gamma = 1.0 / (1.0 + v.lowLight / 50.0);
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = Clip(255.0 * std::pow(i / 255.0, gamma));
    ApplyLut(im.plane[0], im.pitch[0], im.width, im.height, lut);
}

// Stretches the 1st..99th percentile of luma over the full range.
void VieAutoContrast(VieImage& im)
{
    const int lo = Percentile(im, 0.01), hi = Percentile(im, 0.99);
    if (hi <= lo)
        return;
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = Clip((i - lo) * 255.0 / (hi - lo));
    ApplyLut(im.plane[0], im.pitch[0], im.width, im.height, lut);
}

// Hue turns the chroma by hue / 256 half-turns; tint moves it along the
// green-magenta axis.
void VieHue(VieImage& im, const VieValues& v)
{
    const double a = v.hue / 256.0 * kPi, c = std::cos(a), s = std::sin(a);
    const double t = v.tint / 4.0;
    ForChroma(im, [&](double& u, double& w) {
        const double nu = u * c - w * s, nv = u * s + w * c;
        u = nu + t * 0.5;
        w = nv + t * 0.5;
    });
}
