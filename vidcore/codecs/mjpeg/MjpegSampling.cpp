/*
 * Packs the sampling factors of three components into one code, a nibble per factor, and derives
 * block size, padding and chroma halving from it. NormaliseSamplingCode builds the code and
 * IsKnownSamplingCode screens it. The other functions read the nibbles back, and since PaddedSize
 * divides by the first two, they must not be zero.
 */
#include "codecs/mjpeg/MjpegState.h"

namespace mjpeg {

uint32_t NormaliseSamplingCode(const int h[3], const int v[3])
{
    int hh[3], vv[3];
    // A direction drops its factor of 2 only if all three values are 0 or 2: gray 2x2 and gray 1x1
    // both give 0x11000000, while 2x2, 1x1, 1x1 stays 0x22111100.
    bool hHalf = true, vHalf = true;
    for (int i = 0; i < 3; ++i) {
        hh[i] = h[i] & 15;
        vv[i] = v[i] & 15;
        if (hh[i] != 0 && hh[i] != 2)
            hHalf = false;
        if (vv[i] != 0 && vv[i] != 2)
            vHalf = false;
    }
    uint32_t code = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t hd = static_cast<uint32_t>(hHalf ? hh[i] / 2 : hh[i]);
        const uint32_t vd = static_cast<uint32_t>(vHalf ? vv[i] / 2 : vv[i]);
        code |= hd << (28 - 8 * i);
        code |= vd << (24 - 8 * i);
    }
    return code;
}

bool IsKnownSamplingCode(uint32_t code)
{
    switch (code) {
    case kCodeGray:
    case kCode444:
    case kCode440:
    case kCode422:
    case kCode420:
    case kCodeMixedA:
    case kCodeMixedB:
        return true;
    default:
        return false;
    }
}

void SamplingBlockGroup(uint32_t code, int* mw, int* mh)
{
    // The first component's factors give the block group of every known code.
    *mw = 8 * static_cast<int>((code >> 28) & 15);
    *mh = 8 * static_cast<int>((code >> 24) & 15);
}

void PaddedSize(uint32_t code, int width, int height, int* pw, int* ph)
{
    int mw, mh;
    SamplingBlockGroup(code, &mw, &mh);
    if (width % mw == 0 && height % mh == 0) {
        *pw = width;
        *ph = height;
    } else {
        *pw = (width + mw - 1) / mw * mw;
        *ph = (height + mh - 1) / mh * mh;
    }
}

// For 2x1, 1x1, 1x1 the chroma is already halved across, so hs is 0 and vs is 1. An absent
// component has zero factors and gets 0.
void HalvingShifts(uint32_t code, int hs[3], int vs[3])
{
    hs[0] = vs[0] = 0;
    for (int i = 1; i < 3; ++i) {
        const int h = static_cast<int>((code >> (28 - 8 * i)) & 15);
        const int v = static_cast<int>((code >> (24 - 8 * i)) & 15);
        const int h1 = static_cast<int>((code >> 28) & 15);
        const int v1 = static_cast<int>((code >> 24) & 15);
        // A component at the luma rate in a direction is halved in it; one at
        // half the luma rate already has the 4:2:0 rate.
        hs[i] = (h != 0 && h == h1) ? 1 : 0;
        vs[i] = (v != 0 && v == v1) ? 1 : 0;
    }
}

}  // namespace mjpeg
