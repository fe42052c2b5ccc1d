// SSE2 form of the SaveMacroblockEdges slot: whole rows are loaded (they
// were just stored whole by the reconstruction) and the right columns are
// gathered by unpacking, instead of one byte load per row.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstddef>

#include "h264/H264DecContext.h"
#include "h264/H264MbReconstruct.h"

namespace {

inline __m128i Row(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

void H264DSP_SaveMacroblockEdges_SSE2(H264DEC_CONTEXT* ctx, const uint8_t* luma, const uint8_t* chroma)
{
    const ptrdiff_t stride = ctx->curStride;
    const int mbX = ctx->mbX;
    uint8_t* lumaSave = ctx->lumaSave + 16 * mbX;
    uint8_t* chromaSave = ctx->chromaSave + 16 * mbX;
    uint8_t* left = ctx->leftCache;
    // Cache hints for the next 64-byte lines of this row of macroblocks, a
    // quarter of their rows per macroblock, so that the prediction finds
    // them cached when it writes there (the slice loop gives these hints
    // itself in fast slices).
    if (!ctx->fastStrengths) {
        const int quarter = mbX & 3;
        const uint8_t* l = luma + 64 + 4 * quarter * stride;
        const uint8_t* c = chroma + 64 + 2 * quarter * stride;
        _mm_prefetch(reinterpret_cast<const char*>(l), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(l + stride), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(l + 2 * stride), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(l + 3 * stride), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(c), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(c + stride), _MM_HINT_T0);
    }
    // Byte 15 of luma rows 0..15: each unpack keeps the high halves, so the
    // wanted bytes gather at the top of the register. Written out, so that
    // every step stays in registers; the last row is also the saved bottom.
    const uint8_t* p = luma;
    const __m128i l14 = Row(p + 14 * stride), l15 = Row(p + 15 * stride);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaSave), l15);
    const __m128i b0 = _mm_unpackhi_epi8(Row(p), Row(p + stride));
    const __m128i b1 = _mm_unpackhi_epi8(Row(p + 2 * stride), Row(p + 3 * stride));
    const __m128i b2 = _mm_unpackhi_epi8(Row(p + 4 * stride), Row(p + 5 * stride));
    const __m128i b3 = _mm_unpackhi_epi8(Row(p + 6 * stride), Row(p + 7 * stride));
    p += 8 * stride;
    const __m128i b4 = _mm_unpackhi_epi8(Row(p), Row(p + stride));
    const __m128i b5 = _mm_unpackhi_epi8(Row(p + 2 * stride), Row(p + 3 * stride));
    const __m128i b6 = _mm_unpackhi_epi8(Row(p + 4 * stride), Row(p + 5 * stride));
    const __m128i b7 = _mm_unpackhi_epi8(l14, l15);
    const __m128i d0 = _mm_unpackhi_epi32(_mm_unpackhi_epi16(b0, b1), _mm_unpackhi_epi16(b2, b3));
    const __m128i d1 = _mm_unpackhi_epi32(_mm_unpackhi_epi16(b4, b5), _mm_unpackhi_epi16(b6, b7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left), _mm_unpackhi_epi64(d0, d1));
    // Bytes 14 and 15 (the last Cb/Cr pair) of chroma rows 0..7.
    const __m128i c7 = Row(chroma + 7 * stride);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chromaSave), c7);
    const __m128i w0 = _mm_unpackhi_epi16(Row(chroma), Row(chroma + stride));
    const __m128i w1 = _mm_unpackhi_epi16(Row(chroma + 2 * stride), Row(chroma + 3 * stride));
    const __m128i w2 = _mm_unpackhi_epi16(Row(chroma + 4 * stride), Row(chroma + 5 * stride));
    const __m128i w3 = _mm_unpackhi_epi16(Row(chroma + 6 * stride), c7);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left + 16),
                     _mm_unpackhi_epi64(_mm_unpackhi_epi32(w0, w1), _mm_unpackhi_epi32(w2, w3)));
}
