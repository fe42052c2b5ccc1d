#include "h264/H264WeightSse2.h"

#include <emmintrin.h>

namespace {

// Rows of Bytes (16 or 8) bytes; weights and offsets as 16-bit lanes that
// alternate for chroma (Cb in even lanes).
template <int Bytes, int Rows>
void Weigh(uint8_t* dst, const uint8_t* src, int dstPitch, __m128i w, __m128i o, int shift)
{
    const __m128i round = _mm_set1_epi16(int16_t(shift >= 1 ? 1 << (shift - 1) : 0));
    const __m128i count = _mm_cvtsi32_si128(shift >= 1 ? shift : 0);
    const __m128i z = _mm_setzero_si128();
    auto lanes = [&](__m128i p) {
        __m128i v = _mm_adds_epi16(_mm_mullo_epi16(p, w), round);
        return _mm_adds_epi16(_mm_sra_epi16(v, count), o);
    };
    for (int y = 0; y < Rows; ++y, dst += dstPitch, src += 16) {
        if (Bytes == 16) {
            const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(src));
            const __m128i r = _mm_packus_epi16(lanes(_mm_unpacklo_epi8(p, z)), lanes(_mm_unpackhi_epi8(p, z)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), r);
        } else {
            const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(lanes(_mm_unpacklo_epi8(p, z)), z));
        }
    }
}

template <int Bytes, int Rows>
void BiWeigh(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int dstPitch, __m128i w0, __m128i w1, __m128i o,
             int shift)
{
    const __m128i round = _mm_set1_epi16(int16_t(shift >= 1 ? 1 << (shift - 1) : 0));
    const __m128i count = _mm_cvtsi32_si128(shift >= 1 ? shift : 0);
    const __m128i z = _mm_setzero_si128();
    auto lanes = [&](__m128i p0, __m128i p1) {
        __m128i v = _mm_adds_epi16(_mm_mullo_epi16(p0, w0), _mm_mullo_epi16(p1, w1));
        v = _mm_adds_epi16(v, round);
        return _mm_adds_epi16(_mm_sra_epi16(v, count), o);
    };
    for (int y = 0; y < Rows; ++y, dst += dstPitch, src0 += 16, src1 += 16) {
        if (Bytes == 16) {
            const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(src0));
            const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(src1));
            const __m128i r = _mm_packus_epi16(lanes(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z)),
                                               lanes(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), r);
        } else {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src0));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src1));
            const __m128i r = _mm_packus_epi16(lanes(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z)), z);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), r);
        }
    }
}

inline __m128i Pair(const int32_t* v) { return _mm_set_epi16(int16_t(v[1]), int16_t(v[0]), int16_t(v[1]), int16_t(v[0]),
                                                             int16_t(v[1]), int16_t(v[0]), int16_t(v[1]), int16_t(v[0])); }
inline __m128i One(int v) { return _mm_set1_epi16(int16_t(v)); }

}  // namespace

#define H264_LUMA_WEIGHT_SSE2(shape, bytes, rows)                                                              \
    void H264DSP_LumaWeight##shape##_SSE2(uint8_t* dst, const uint8_t* src, int dstPitch, int w, int o,       \
                                          int shift)                                                         \
    {                                                                                                        \
        Weigh<bytes, rows>(dst, src, dstPitch, One(w), One(o), shift);                                       \
    }                                                                                                        \
    void H264DSP_LumaBiWeight##shape##_SSE2(uint8_t* dst, const uint8_t* src0, const uint8_t* src1,         \
                                            int dstPitch, int w0, int w1, int o, int shift)                  \
    {                                                                                                        \
        BiWeigh<bytes, rows>(dst, src0, src1, dstPitch, One(w0), One(w1), One(o), shift);                    \
    }
#define H264_CHROMA_WEIGHT_SSE2(shape, bytes, rows)                                                            \
    void H264DSP_ChromaWeight##shape##_SSE2(uint8_t* dst, const uint8_t* src, int dstPitch, const int32_t* w, \
                                            const int32_t* o, int shift)                                     \
    {                                                                                                        \
        Weigh<bytes, rows>(dst, src, dstPitch, Pair(w), Pair(o), shift);                                     \
    }                                                                                                        \
    void H264DSP_ChromaBiWeight##shape##_SSE2(uint8_t* dst, const uint8_t* src0, const uint8_t* src1,       \
                                              int dstPitch, const int32_t* w0, const int32_t* w1,            \
                                              const int32_t* o, int shift)                                   \
    {                                                                                                        \
        BiWeigh<bytes, rows>(dst, src0, src1, dstPitch, Pair(w0), Pair(w1), Pair(o), shift);                 \
    }

H264_LUMA_WEIGHT_SSE2(16x16, 16, 16)
H264_LUMA_WEIGHT_SSE2(16x8, 16, 8)
H264_LUMA_WEIGHT_SSE2(8x16, 8, 16)
H264_LUMA_WEIGHT_SSE2(8x8, 8, 8)
H264_CHROMA_WEIGHT_SSE2(8x8, 16, 8)
H264_CHROMA_WEIGHT_SSE2(8x4, 16, 4)
H264_CHROMA_WEIGHT_SSE2(4x8, 8, 8)
H264_CHROMA_WEIGHT_SSE2(4x4, 8, 4)
