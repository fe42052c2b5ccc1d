#include "imagehelp/ImageHelpers.h"

#include <algorithm>
#include <cmath>

namespace {

// The hue tables step by 3.14 / 180, not pi / 180: pictures adjusted earlier were made with it.
struct HueTables {
    float sine[360];
    float cosine[360];
    HueTables()
    {
        for (int i = 0; i < 360; ++i) {
            sine[i] = std::sin(float(i) * 3.14f / 180.0f);
            cosine[i] = std::cos(float(i) * 3.14f / 180.0f);
        }
    }
};

const HueTables& Tables()
{
    static const HueTables t;
    return t;
}

inline bool Neutral(float v) { return v >= 0.49999f && v <= 0.50001f; }
inline bool InRange(float v) { return v >= 0.0f && v <= 1.0f; }
inline int Limit(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void RotateHue(float hue, int pairs, uint8_t* u, uint8_t* v)
{
    int angle = int(360.0f * hue) - 180;
    if (angle < 0)
        angle += 360;
    const float c = Tables().cosine[angle], s = Tables().sine[angle];
    for (int i = 0; i < pairs; ++i) {
        const float cu = float(u[i] - 128), cv = float(v[i] - 128);
        u[i] = uint8_t(Limit(int(cu * c + cv * s + 128.0f), 0, 255));
        v[i] = uint8_t(Limit(int(cv * c - cu * s + 128.0f), 0, 255));
    }
}

}  // namespace

// Slopes and gains (e, g, r, p, v, G) are real numbers; the integer quantities are B, C, S,
// the mean m, the offsets o and q, and the terms C/4 and C/2.
int AdjustColour(float brightness, float contrast, float hue, float saturation, int samples,
                 uint8_t* y, uint8_t* u, uint8_t* v)
{
    if (!InRange(brightness) || !InRange(contrast) || !InRange(hue) || !InRange(saturation))
        return 0;
    if (!y || !u || !v || samples <= 0)
        return 1;
    const int pairs = samples / 4;
    if (!Neutral(hue))
        RotateHue(hue, pairs, u, v);
    if (Neutral(brightness) && Neutral(contrast) && Neutral(saturation))
        return 1;

    long long sum = 0;
    for (int i = 0; i < samples; ++i)
        sum += y[i];
    const int m = int(sum / samples);
    const int B = int(510.0f * brightness + 1.0f);
    const int C = int(128.0f * contrast);
    const int S = int(100.0f * saturation);
    const double steepC = double(C) / double(C / 4 + 48);
    const double flatC = double(C) / double(C / 2 + 32);

    double e, g;
    int o;
    if (B == 256) {
        o = 0;
        g = double(C) / 64.0;
        e = (C < 64 && m < 75) ? flatC : steepC;
    } else if (B < 256) {
        g = std::max(0.0, double(C) * double(C + B - 64) / (double(C + 191) * 64.0));
        o = Limit(B + ((7680 - 30 * B) >> 8) + ((C - 64) >> 1), 0, 255);
        e = double(B + 99) / 355.0 * ((C >= 64 || m > 74) ? steepC : flatC);
    } else {
        const int t = B - 256;
        const double r = double(511 - B) * 5.0 / double(2299 - 4 * B);
        const double p = double(C) - double(C - 70) * double(B - 332) / 179.0;
        const bool plainGain = m < 76 || B < 333 || C <= 70;
        g = plainGain ? double(C) * r / 64.0 : r * p / 64.0;
        int q;
        if (m < 76) {
            o = int(0.8 * t);
            q = int(t * (200 - m) * 0.008);
        } else {
            o = int(0.85 * t);
            q = int(25.0 / double(m - 50) * t);
        }
        const double vv = double(q - B + 611) / 355.0;
        if (m > 74 || C >= 64)
            e = plainGain ? vv * C / double(C / 4 + 48) : p * vv / double(C / 4 + 48);
        else
            e = vv * C / double(C / 2 + 32);
    }

    uint8_t L[256], K[256];
    const bool offsetSlope = C < 65 || m >= 75;
    for (int i = 0; i < 256; ++i) {
        if (B >= 256) {
            const int val = (offsetSlope && e >= 1.0) ? o + int((i - 30) * e + 30.0) : o + int(i * e);
            L[i] = uint8_t(Limit(val, 16, 235));
        } else {
            const int H = offsetSlope ? int((i - 30) * e + 30.0) : int(i * e);
            L[i] = uint8_t(std::max(16, std::min(H, o)));
        }
    }
    const double G = (g > 1.0 && S > 50) ? g + (2.0 - g) * (S - 50) * 0.02 : g * S * 0.02;
    for (int i = 0; i < 256; ++i)
        K[i] = uint8_t(Limit(int(G * (i - 128)) + 128, 16, 240));

    for (int i = 0; i < samples; ++i)
        y[i] = L[y[i]];
    for (int i = 0; i < pairs; ++i) {
        u[i] = K[u[i]];
        v[i] = K[v[i]];
    }
    return 1;
}
