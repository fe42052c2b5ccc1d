#include <emmintrin.h>

#include "h264/H264McSse2.h"
#include "orv264/dsp/OrvDspForms.h"

namespace {

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

void OrvDsp_LumaMcHalf_SSE2(uint8_t* dst, const uint8_t* ref, const int16_t* mv, int32_t refPitch, int32_t dstPitch)
{
    const int mx = mv[0], my = mv[1];
    if ((mx | my) & 1)
        return;
    const uint8_t* s = ref + (my >> 2) * refPitch + (mx >> 2);
    const bool h = (mx & 2) != 0, v = (my & 2) != 0;
    for (int y = 0; y < 16; ++y, s += refPitch, dst += dstPitch) {
        __m128i a = Load16(s);
        if (h)
            a = _mm_avg_epu8(a, Load16(s + 1));
        if (v) {
            __m128i c = Load16(s + refPitch);
            if (h)
                c = _mm_avg_epu8(c, Load16(s + refPitch + 1));
            a = _mm_avg_epu8(a, c);  // horizontal averages first
        }
        Store16(dst, a);
    }
}

void OrvDsp_LumaMc6Tap_SSE2(uint8_t* dst, const uint8_t* ref, const int16_t* mv, int32_t refPitch, int32_t dstPitch)
{
    H264DSP_LumaPut16x16_SSE2(ref, dst, refPitch, dstPitch, mv);
}

void OrvDsp_ChromaMc_SSE2(int32_t x, int32_t y, int32_t width, int32_t dstPitch, uint8_t* dst, const int16_t* mv,
                          const uint8_t* planeBase)
{
    const int pitch = width + 32;
    const int mx = mv[0], my = mv[1];
    const uint8_t* s = planeBase + (y + 16 + (my >> 3)) * pitch + x + 16 + (mx >> 3);
    const int xf = mx & 7, yf = my & 7;
    const __m128i wa = _mm_set1_epi16(int16_t((8 - xf) * (8 - yf)));
    const __m128i wb = _mm_set1_epi16(int16_t(xf * (8 - yf)));
    const __m128i wc = _mm_set1_epi16(int16_t((8 - xf) * yf));
    const __m128i wd = _mm_set1_epi16(int16_t(xf * yf));
    const __m128i r32 = _mm_set1_epi16(32);
    const __m128i zero = _mm_setzero_si128();
    // Products and sums stay below 64 * 255 + 32.
    __m128i top = _mm_unpacklo_epi8(Load8(s), zero);
    __m128i topR = _mm_unpacklo_epi8(Load8(s + 1), zero);
    for (int r = 0; r < 8; ++r, dst += dstPitch) {
        s += pitch;
        const __m128i bot = _mm_unpacklo_epi8(Load8(s), zero);
        const __m128i botR = _mm_unpacklo_epi8(Load8(s + 1), zero);
        __m128i sum = _mm_add_epi16(_mm_mullo_epi16(top, wa), _mm_mullo_epi16(topR, wb));
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(bot, wc));
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(botR, wd));
        sum = _mm_srli_epi16(_mm_add_epi16(sum, r32), 6);
        Store8(dst, _mm_packus_epi16(sum, sum));
        top = bot;
        topR = botR;
    }
}

void OrvDsp_Avg16x16_SSE2(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int32_t dstPitch)
{
    for (int r = 0; r < 16; ++r, dst += dstPitch, src0 += 16, src1 += 16)
        Store16(dst, _mm_avg_epu8(Load16(src0), Load16(src1)));
}

void OrvDsp_Avg8x8_SSE2(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int32_t dstPitch)
{
    for (int r = 0; r < 8; ++r, dst += dstPitch, src0 += 8, src1 += 8)
        Store8(dst, _mm_avg_epu8(Load8(src0), Load8(src1)));
}
