/*
 * Holds the plain routines that interpolate a prediction block from a reference plane and average
 * two such blocks. The half-sample, 4-tap and chroma routines split a vector into whole samples by
 * an arithmetic shift and a fraction from the low bits, which also suits negative vectors: a luma
 * component of -1 gives sample -1 plus fraction 3, that is -1 + 3/4. Positions are not clamped, so
 * the samples a filter touches around the block must lie in the plane.
 */
#include "orv264/dsp/OrvMc.h"

#include "h264/H264Mc.h"
#include "orv264/dsp/OrvDspForms.h"

// Row 3 is row 1 mirrored. The rows add up to 1, 64, 16 and 64, which is 1 << ORV264_4TAP_SHIFT,
// so flat areas keep their value.
const int8_t ORV264_4TAP_TAPS[4][4] = {
    {0, 1, 0, 0},
    {-4, 53, 18, -3},
    {-1, 9, 9, -1},
    {-3, 18, 53, -4},
};
const uint8_t ORV264_4TAP_SHIFT[4] = {0, 6, 4, 6};

namespace {

inline uint8_t Clip255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

inline int Tap4(const int8_t* t, const uint8_t* s, int step)
{
    return t[0] * s[-step] + t[1] * s[0] + t[2] * s[step] + t[3] * s[2 * step];
}

}  // namespace

void OrvDsp_LumaMcHalf_C(uint8_t* dst, const uint8_t* ref, const int16_t* mv, int32_t refPitch, int32_t dstPitch)
{
    const int mx = mv[0], my = mv[1];
    if ((mx | my) & 1)
        return;  // quarter positions are not defined in this mode
    const uint8_t* s = ref + (my >> 2) * refPitch + (mx >> 2);
    const bool h = (mx & 2) != 0, v = (my & 2) != 0;
    for (int y = 0; y < 16; ++y, s += refPitch, dst += dstPitch) {
        const uint8_t* b = s + refPitch;
        for (int x = 0; x < 16; ++x) {
            // The diagonal case averages two rounded averages, which differs from (a + b + c + d +
            // 2) >> 2: samples 0, 1 above 0, 0 give 1, not 0.
            int out;
            if (!h && !v)
                out = s[x];
            else if (!v)
                out = (s[x] + s[x + 1] + 1) >> 1;
            else if (!h)
                out = (s[x] + b[x] + 1) >> 1;
            else
                out = (((s[x] + s[x + 1] + 1) >> 1) + ((b[x] + b[x + 1] + 1) >> 1) + 1) >> 1;
            dst[x] = uint8_t(out);
        }
    }
}

void OrvDsp_LumaMc4Tap_C(uint8_t* dst, const uint8_t* ref, const int16_t* mv, int32_t refPitch, int32_t dstPitch)
{
    const int mx = mv[0], my = mv[1];
    const uint8_t* s = ref + (my >> 2) * refPitch + (mx >> 2);
    const int xf = mx & 3, yf = my & 3;
    const int8_t* th = ORV264_4TAP_TAPS[xf];
    const int8_t* tv = ORV264_4TAP_TAPS[yf];
    const int sh = ORV264_4TAP_SHIFT[xf], sv = ORV264_4TAP_SHIFT[yf];
    for (int y = 0; y < 16; ++y, s += refPitch, dst += dstPitch) {
        if (xf == 0 && yf == 0) {
            for (int x = 0; x < 16; ++x)
                dst[x] = s[x];
        } else if (yf == 0) {
            // The horizontal pass rounds half down (7 or 31).
            for (int x = 0; x < 16; ++x)
                dst[x] = Clip255((Tap4(th, s + x, 1) + (1 << (sh - 1)) - 1) >> sh);
        } else if (xf == 0) {
            // The vertical pass rounds half up (8 or 32): samples 1, 1, 0, 0 at fraction 2 sum to
            // 8 and give (8 + 8) >> 4 = 1, where the horizontal pass gives 0.
            for (int x = 0; x < 16; ++x)
                dst[x] = Clip255((Tap4(tv, s + x, refPitch) + (1 << (sv - 1))) >> sv);
        } else {
            // The second shift is fixed at 7 and the first takes the rest of sv + sh, so s1 is 1,
            // 3 or 5. Intermediates stay unclipped: a flat 100 at fractions 2, 2 gives 1600, then
            // 800, then (12800 + 63) >> 7 = 100.
            const int s1 = sv + sh - 7;
            int t[19];
            // t[k] belongs to column k - 1, so t[x] to t[x + 3] are the columns x - 1 to x + 2
            // that the horizontal taps need.
            for (int k = 0; k < 19; ++k)
                t[k] = (Tap4(tv, s + k - 1, refPitch) + (1 << (s1 - 1))) >> s1;
            for (int x = 0; x < 16; ++x) {
                int sum = th[0] * t[x] + th[1] * t[x + 1] + th[2] * t[x + 2] + th[3] * t[x + 3];
                dst[x] = Clip255((sum + 63) >> 7);
            }
        }
    }
}

// The 6-tap mode is H.264's luma interpolation; the H.264 kernels compute it.
void OrvDsp_LumaMc6Tap_C(uint8_t* dst, const uint8_t* ref, const int16_t* mv, int32_t refPitch, int32_t dstPitch)
{
    H264DSP_LumaPut16x16_C(ref, dst, refPitch, dstPitch, mv);
}

void OrvDsp_ChromaMc_C(int32_t x, int32_t y, int32_t width, int32_t dstPitch, uint8_t* dst, const int16_t* mv,
                       const uint8_t* planeBase)
{
    const int pitch = width + 32;
    const int mx = mv[0], my = mv[1];
    const uint8_t* s = planeBase + (y + 16 + (my >> 3)) * pitch + x + 16 + (mx >> 3);
    const int xf = mx & 7, yf = my & 7;
    // The weights add up to 64, so the result is at most 255 and needs no clip; fractions 3, 0
    // give 40, 24, 0, 0. Row 8 and column 8 are read even at weight 0.
    const int wa = (8 - xf) * (8 - yf), wb = xf * (8 - yf), wc = (8 - xf) * yf, wd = xf * yf;
    for (int r = 0; r < 8; ++r, s += pitch, dst += dstPitch) {
        const uint8_t* b = s + pitch;
        for (int c = 0; c < 8; ++c)
            dst[c] = uint8_t((wa * s[c] + wb * s[c + 1] + wc * b[c] + wd * b[c + 1] + 32) >> 6);
    }
}

void OrvDsp_Avg16x16_C(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int32_t dstPitch)
{
    for (int r = 0; r < 16; ++r, dst += dstPitch, src0 += 16, src1 += 16)
        for (int c = 0; c < 16; ++c)
            dst[c] = uint8_t((src0[c] + src1[c] + 1) >> 1);
}

void OrvDsp_Avg8x8_C(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int32_t dstPitch)
{
    for (int r = 0; r < 8; ++r, dst += dstPitch, src0 += 8, src1 += 8)
        for (int c = 0; c < 8; ++c)
            dst[c] = uint8_t((src0[c] + src1[c] + 1) >> 1);
}
