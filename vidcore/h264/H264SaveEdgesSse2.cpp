// SSE2 form of the SaveMacroblockEdges slot: whole rows are loaded (they
// were just stored whole by the reconstruction) and the right columns are
// gathered by unpacking, instead of one byte load per row.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstring>

#include "h264/H264DecContext.h"
#include "h264/H264MbReconstruct.h"

namespace {

inline __m128i Row(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

void H264DSP_SaveMacroblockEdges_SSE2(H264DEC_CONTEXT* ctx, const uint8_t* luma, const uint8_t* chroma)
{
    const int stride = ctx->curStride;
    // Cache hints for the next 64-byte lines of this row of macroblocks, a
    // quarter of their rows per macroblock, so that the prediction finds
    // them cached when it writes there (the slice loop gives these hints
    // itself in fast slices).
    if (!ctx->fastStrengths) {
        const int quarter = ctx->mbX & 3;
        const uint8_t* l = luma + 64 + 4 * quarter * stride;
        const uint8_t* c = chroma + 64 + 2 * quarter * stride;
        for (int r = 0; r < 4; ++r)
            _mm_prefetch(reinterpret_cast<const char*>(l + r * stride), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(c), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(c + stride), _MM_HINT_T0);
    }
    std::memcpy(ctx->lumaSave + 16 * ctx->mbX, luma + 15 * stride, 16);
    std::memcpy(ctx->chromaSave + 16 * ctx->mbX, chroma + 7 * stride, 16);
    // Byte 15 of luma rows 0..15: each unpack keeps the high halves, so the
    // wanted bytes gather at the top of the register.
    __m128i b[8], w[4], d[2];
    for (int k = 0; k < 8; ++k)
        b[k] = _mm_unpackhi_epi8(Row(luma + 2 * k * stride), Row(luma + (2 * k + 1) * stride));
    for (int k = 0; k < 4; ++k)
        w[k] = _mm_unpackhi_epi16(b[2 * k], b[2 * k + 1]);
    for (int k = 0; k < 2; ++k)
        d[k] = _mm_unpackhi_epi32(w[2 * k], w[2 * k + 1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ctx->leftCache), _mm_unpackhi_epi64(d[0], d[1]));
    // Bytes 14 and 15 (the last Cb/Cr pair) of chroma rows 0..7.
    __m128i cw[4], cd[2];
    for (int k = 0; k < 4; ++k)
        cw[k] = _mm_unpackhi_epi16(Row(chroma + 2 * k * stride), Row(chroma + (2 * k + 1) * stride));
    for (int k = 0; k < 2; ++k)
        cd[k] = _mm_unpackhi_epi32(cw[2 * k], cw[2 * k + 1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ctx->leftCache + 16), _mm_unpackhi_epi64(cd[0], cd[1]));
}
