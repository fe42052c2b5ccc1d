// The enhancement filters, each on one YV12 picture in place (planes of the
// given pitches). `work` holds at least (width + 1) * (height + 1) 32-bit words.
#pragma once
#include <cstdint>

struct VieImage {
    int width, height;
    uint8_t* plane[3];  // Y, V, U
    int pitch[3];
};

struct VieValues {
    int brightness, contrast, saturation;          // 1, 2, 3
    int defog, defogR, defogG, defogB;             // 257..260
    int white, gamma, black;                       // 513, 514, 515
    int sharpen;                                   // 769
    int denoise, denoiseRadius, denoiseThreshold;  // 1281..1283
    int lowLight;                                  // 1025
    int hue, tint;                                 // 1537, 1538
};

void VieColour(VieImage& im, const VieValues& v);     // 0x01
void VieDefog(VieImage& im, const VieValues& v);      // 0x02
void VieLevels(VieImage& im, const VieValues& v);     // 0x04
void VieSharpen(VieImage& im, const VieValues& v, uint32_t* work);  // 0x08
void VieDenoise(VieImage& im, const VieValues& v, uint32_t* work);  // 0x10
void VieLowLight(VieImage& im, const VieValues& v);   // 0x20
void VieAutoContrast(VieImage& im);                   // 0x40
void VieHue(VieImage& im, const VieValues& v);        // 0x80
