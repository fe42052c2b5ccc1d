// Macroblock decoding (ISO/IEC 13818-2, 4:2:0): modes, vectors, coded block
// pattern, coefficients, and the predictions and block placement that
// reconstruct it into the current picture.
#include "codecs/mpeg2/Mpeg2Macroblock.h"

#include "codecs/mpeg2/Mpeg2Dsp.h"
#include "codecs/mpeg2/Mpeg2Tables.h"

#include <cstdlib>
#include <cstring>

namespace {

// Peeks at the table's full index width but consumes just the length of the matched code. A length
// of 0 means no code matched and the reader has not moved, so callers test length before they
// trust value.
inline Mpeg2Vlc ReadVlc(Mpeg2BitReader* r, const Mpeg2VlcTable& t)
{
    const Mpeg2Vlc e = t.entries[Mpeg2ShowBits(r, t.bits)];
    if (e.length)
        Mpeg2SkipBits(r, e.length);
    return e;
}

inline int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Adds a decoded difference and wraps the result into [-16f, 16f). With rSize 1 (f = 2), code 3
// and residual 1, delta is 2 * 2 + 1 + 1 = 6; a predictor of 28 becomes 34, which wraps to -30.
// One correction is enough, since a code magnitude of 16 gives a delta of at most 16f.
void UpdatePredictor(int32_t* p, int code, int residual, int rSize)
{
    if (code == 0)
        return;
    const int f = 1 << rSize;
    const int delta = (std::abs(code) - 1) * f + residual + 1;
    if (code > 0) {
        *p += delta;
        if (*p >= 16 * f)
            *p -= 32 * f;
    } else {
        *p -= delta;
        if (*p < -16 * f)
            *p += 32 * f;
    }
}

// One motion vector component: motion_code, residual and predictor update.
void ReadComponent(Mpeg2BitReader* r, int32_t* p, int rSize)
{
    const Mpeg2Vlc e = ReadVlc(r, kMpeg2MotionCode);  // no code: 0, nothing consumed
    const int code = e.length ? e.value : 0;
    if (rSize < 0)
        rSize = 0;  // forbidden f_code 0
    int residual = 0;
    // The residual bits are present only for a non-zero code; reading them after a zero code would
    // put the reader out of step.
    if (rSize > 0 && code != 0)
        residual = int(Mpeg2ReadBits(r, rSize));
    UpdatePredictor(p, code, residual, rSize);
}

// Codes are 0 for no change, 10 for +1 and 11 for -1.
int ReadDmvector(Mpeg2BitReader* r)
{
    if (!Mpeg2ReadBits(r, 1))
        return 0;
    return Mpeg2ReadBits(r, 1) ? -1 : 1;
}

// Reads one vector in stream order: horizontal, its dual-prime correction, vertical, its
// correction. The result replaces the predictor in pmv, so the decoded vector is also the
// prediction for the next one.
void ReadVector(MPEG2DEC_CONTEXT* ctx, Mpeg2Macroblock* mb, int r, int s)
{
    Mpeg2BitReader* br = &ctx->reader;
    int32_t* v = mb->pmv[r][s];
    ReadComponent(br, &v[0], ctx->fCode[s][0] - 1);
    if (mb->dualPrime)
        mb->dmv[0] = ReadDmvector(br);
    // Field vectors in a frame picture are coded in field lines while pmv holds frame lines, so
    // the vertical predictor is halved first and doubled afterwards. A stored 7 becomes 3; with a
    // difference of +2 it is 5, stored as 10.
    if (mb->halve) {
        int32_t half = v[1] >> 1;
        ReadComponent(br, &half, ctx->fCode[s][1] - 1);
        v[1] = half * 2;
    } else {
        ReadComponent(br, &v[1], ctx->fCode[s][1] - 1);
    }
    if (mb->dualPrime)
        mb->dmv[1] = ReadDmvector(br);
}

// Index s is the direction, 0 forward and 1 backward. Each field select bit comes just before the
// vector it belongs to.
void ReadMotionVectors(MPEG2DEC_CONTEXT* ctx, Mpeg2Macroblock* mb, int s)
{
    Mpeg2BitReader* br = &ctx->reader;
    if (mb->vectorCount == 1) {
        if (!mb->frameFormat && !mb->dualPrime)
            mb->fieldSelect[0][s] = mb->fieldSelect[1][s] = int32_t(Mpeg2ReadBits(br, 1));
        ReadVector(ctx, mb, 0, s);
        // A single vector also fills the second predictor, so that a following macroblock with two
        // vectors starts both from it.
        mb->pmv[1][s][0] = mb->pmv[0][s][0];
        mb->pmv[1][s][1] = mb->pmv[0][s][1];
    } else {
        mb->fieldSelect[0][s] = int32_t(Mpeg2ReadBits(br, 1));
        ReadVector(ctx, mb, 0, s);
        mb->fieldSelect[1][s] = int32_t(Mpeg2ReadBits(br, 1));
        ReadVector(ctx, mb, 1, s);
    }
}

// Reads the macroblock type, motion type and transform type, and derives from them how many
// vectors follow and in which units. Returns 0 when no type code matches, before the other mode
// fields are changed.
int32_t ReadMacroblockModes(MPEG2DEC_CONTEXT* ctx, Mpeg2Macroblock* mb)
{
    Mpeg2BitReader* br = &ctx->reader;
    const Mpeg2VlcTable& t = ctx->pictureCodingType == MPEG2_PICTURE_I   ? kMpeg2MbTypeI
                             : ctx->pictureCodingType == MPEG2_PICTURE_P ? kMpeg2MbTypeP
                                                                         : kMpeg2MbTypeB;
    const Mpeg2Vlc e = ReadVlc(br, t);
    if (!e.length)
        return 0;
    mb->typeFlags = e.value;
    const bool framePicture = ctx->pictureStructure == MPEG2_FRAME;
    if (!(mb->typeFlags & (MPEG2_MB_FORWARD | MPEG2_MB_BACKWARD))) {
        // No motion type is coded here. Intra macroblocks with concealment vectors in a field
        // picture need type 1, because type 2 would there mean two vectors; in a frame picture
        // type 2 is the single frame vector.
        mb->motionType = (mb->typeFlags & MPEG2_MB_INTRA) && ctx->concealmentMv && !framePicture ? 1 : 2;
    } else if (framePicture && ctx->framePredFrameDct) {
        mb->motionType = 2;
    } else {
        mb->motionType = int32_t(Mpeg2ReadBits(br, 2));
    }
    // The same motion type means different things by picture structure. In frame pictures 1 is two
    // field vectors and 2 is one frame vector; in field pictures 1 is one 16x16 vector and 2 is
    // two 16x8 vectors. Type 3 is dual prime in both.
    if (framePicture) {
        mb->frameFormat = mb->motionType == 2;
        mb->vectorCount = mb->motionType == 1 ? 2 : 1;
        mb->halve = !mb->frameFormat;
    } else {
        mb->frameFormat = 0;
        mb->vectorCount = mb->motionType == 2 ? 2 : 1;
        mb->halve = 0;
    }
    mb->dualPrime = mb->motionType == 3;
    mb->dctType = 0;
    // The bit is coded only when field transforms are possible and the macroblock has
    // coefficients; otherwise dctType stays 0, the frame layout.
    if (framePicture && !ctx->framePredFrameDct && (mb->typeFlags & (MPEG2_MB_INTRA | MPEG2_MB_PATTERN)))
        mb->dctType = int32_t(Mpeg2ReadBits(br, 1));
    return 1;
}

// Copies a prediction whose half-sample neighbours reach past the plane
// through a small buffer, repeating the plane's last rows.
void PredictViaEdge(Mpeg2PredFn fn, const uint8_t* plane, int32_t planeSize, int32_t srcOff, uint8_t* dst,
                    int32_t stride, int rows, int width, int hx, int hy)
{
    // S is the row step of both buffers, since the routine takes one stride for source and
    // destination. The source has one extra row for vertical half-sample neighbours.
    enum { S = 32 };
    uint8_t src[(16 + 1) * S];
    uint8_t tmp[16 * S];
    for (int i = 0; i < rows + hy; ++i)
        for (int j = 0; j < width + hx; ++j) {
            int32_t idx = srcOff + i * stride + j;
            // Steps back by the caller's row step, which is two lines for a field, until the
            // offset lies in the plane.
            while (idx >= planeSize)
                idx -= stride;
            src[i * S + j] = plane[idx];
        }
    // The averaging routines read their destination, so the samples already predicted there must
    // be copied in before the call.
    for (int i = 0; i < rows; ++i)
        std::memcpy(tmp + i * S, dst + i * stride, size_t(width));
    fn(src, tmp, S, rows, hx, hy);
    for (int i = 0; i < rows; ++i)
        std::memcpy(dst + i * stride, tmp + i * S, size_t(width));
}

}  // namespace

// Predicts one block in one plane. Returns false and writes nothing when the block itself leaves
// the source or destination plane; when just its half-sample neighbours do, it goes through
// PredictViaEdge. The width must match the routine in fn, which is not told it.
bool Mpeg2PredictPlane(Mpeg2PredFn fn, const uint8_t* src, uint8_t* dst, int32_t planeSize, int32_t srcOff,
                       int32_t dstOff, int32_t stride, int rows, int width, int hx, int hy)
{
    // last sample of the region, counted from the plane start
    const int32_t span = (rows - 1) * stride + width - 1;
    // Offsets grow along the block, so testing its first and last sample covers the rest.
    if (srcOff < 0 || dstOff < 0 || srcOff + span >= planeSize || dstOff + span >= planeSize)
        return false;
    // The furthest neighbour lies hy rows and hx samples past the last one. With stride 64, 48
    // rows and a 16x16 block at row 32, column 0, the last sample is 3023; hy = 1 makes it 3087,
    // past the plane size of 3072, so the edge path is taken.
    if (srcOff + span + hy * stride + hx < planeSize)
        fn(src + srcOff, dst + dstOff, stride, rows, hx, hy);
    else
        PredictViaEdge(fn, src, planeSize, srcOff, dst + dstOff, stride, rows, width, hx, hy);
    return true;
}

namespace {

// One region: reference, source and destination field, row stride, luma
// rows, position, vector, and whether to average.
void PredictRegion(MPEG2DEC_CONTEXT* ctx, const MPEG2DEC_PLANES& ref, int srcField, int dstField, int32_t sp,
                   int rows, int x, int y, int mvx, int mvy, bool avg)
{
    // For field prediction sp is twice the stride, and sp / 2 then moves down one line to the
    // bottom field. Vectors are in half samples: the shift gives the whole part and the low bit
    // the half, so -3 is -2 plus a half.
    const int32_t lumaSize = ctx->stride * ctx->roundedHeight;
    // Vectors of skipped macroblocks are not clamped: offsets are formed wide.
    const int64_t wideOff = int64_t(sp) * (y + (mvy >> 1)) + x + (mvx >> 1) + (srcField ? sp / 2 : 0);
    // A start outside the plane leaves the region unpredicted. The test also makes the narrowing
    // to 32 bits below lossless.
    if (wideOff < 0 || wideOff >= lumaSize)
        return;
    const int32_t srcOff = int32_t(wideOff);
    const int32_t dstOff = sp * y + x + (dstField ? sp / 2 : 0);
    Mpeg2PredFn f16 = avg ? g_mpeg2Dsp.predAvg16.load(std::memory_order_relaxed)
                          : g_mpeg2Dsp.predPut16.load(std::memory_order_relaxed);
    if (!Mpeg2PredictPlane(f16, ref.luma, ctx->current.luma, lumaSize, srcOff, dstOff, sp, rows, 16, mvx & 1, mvy & 1))
        return;

    // Chroma has half the resolution, so the vector is halved, here by division that truncates
    // toward zero: -3 becomes -1, which is then split into -1 whole and one half sample, or -0.5.
    const int cx = mvx / 2, cy = mvy / 2;
    const int32_t c = sp / 2;
    const int32_t csrc = int32_t(int64_t(c) * ((y >> 1) + (cy >> 1)) + (x >> 1) + (cx >> 1) + (srcField ? c / 2 : 0));
    const int32_t cdst = c * (y >> 1) + (x >> 1) + (dstField ? c / 2 : 0);
    Mpeg2PredFn f8 = avg ? g_mpeg2Dsp.predAvg8.load(std::memory_order_relaxed)
                         : g_mpeg2Dsp.predPut8.load(std::memory_order_relaxed);
    // Both chroma planes share one geometry, so a refusal for cb holds for cr too.
    if (Mpeg2PredictPlane(f8, ref.cb, ctx->current.cb, lumaSize / 4, csrc, cdst, c, rows / 2, 8, cx & 1, cy & 1))
        Mpeg2PredictPlane(f8, ref.cr, ctx->current.cr, lumaSize / 4, csrc, cdst, c, rows / 2, 8, cx & 1, cy & 1);
}

// The forward reference of a field, or the first field of the current frame
// for the second field of a P frame.
const MPEG2DEC_PLANES& ForwardFor(const MPEG2DEC_CONTEXT* ctx, int fieldSelect)
{
    const int parity = ctx->pictureStructure == MPEG2_BOTTOM_FIELD ? 1 : 0;
    // Lines of the current field's own parity are still being decoded, so just the opposite parity
    // can come from the first field of this frame.
    if (ctx->pictureStructure != MPEG2_FRAME && ctx->pictureCodingType == MPEG2_PICTURE_P && ctx->secondField &&
        fieldSelect != parity)
        return ctx->backward;
    return ctx->forward;
}

// Builds the whole prediction in ctx->current from the vectors in mb->pmv. Field pictures use
// destination field 0 for either parity, here and in BlockPlaces, so ctx->current must already
// start at the field's first line.
void PredictMacroblock(MPEG2DEC_CONTEXT* ctx, const Mpeg2Macroblock* mb, bool clamp)
{
    const int32_t s2 = 2 * ctx->stride;
    const int x = mb->x, y = mb->y;
    const bool frame = ctx->pictureStructure == MPEG2_FRAME;
    const int parity = ctx->pictureStructure == MPEG2_BOTTOM_FIELD ? 1 : 0;

    int32_t v[2][2][2];
    // Clamping works on a copy, because pmv must keep the unclamped values as predictors for the
    // next macroblock.
    std::memcpy(v, mb->pmv, sizeof v);
    if (clamp) {
        // Limits in half samples that keep 16 columns inside the stride. For x = 16 and stride 64
        // the range is -32 to 64; the upper end starts the block at column 48.
        const int hMin = -2 * x, hMax = 2 * (ctx->stride - x) - 32;
        for (int r = 0; r < 2; ++r) {
            // In a field picture each vector keeps its own region inside the
            // field: the lower 16x8 half starts eight rows further down.
            const int ry = !frame && mb->motionType == 2 ? y + 8 * r : y;
            const int rows = !frame && mb->motionType == 2 ? 8 : 16;
            const int vMin = -2 * ry;
            const int vMax = frame ? 2 * (ctx->roundedHeight - y) : 2 * (ctx->roundedHeight / 2 - ry - rows);
            for (auto& s : v[r]) {
                s[0] = Clamp(s[0], hMin, hMax);
                s[1] = Clamp(s[1], vMin, vMax);
            }
        }
    }

    // A P macroblock without a forward flag is still predicted forward; its callers have zeroed
    // the vector by then.
    const bool fwd = (mb->typeFlags & MPEG2_MB_FORWARD) || ctx->pictureCodingType == MPEG2_PICTURE_P;
    const bool bwd = (mb->typeFlags & MPEG2_MB_BACKWARD) != 0;

    if (mb->motionType == 3) {
        if (!fwd)
            return;
        int32_t dp[2][2];
        // The vector is converted to field lines, then each field is predicted from its own parity
        // and averaged with the opposite one. The storing call must come before the averaging
        // call, which reads its output.
        if (frame) {
            const int mvx = v[0][0][0], mvy = v[0][0][1] >> 1;
            Mpeg2DualPrime(ctx, mvx, mvy, mb->dmv, dp);
            const int y2 = y >> 1;
            PredictRegion(ctx, ctx->forward, 0, 0, s2, 8, x, y2, mvx, mvy, false);
            PredictRegion(ctx, ctx->forward, 1, 0, s2, 8, x, y2, dp[0][0], dp[0][1], true);
            PredictRegion(ctx, ctx->forward, 1, 1, s2, 8, x, y2, mvx, mvy, false);
            PredictRegion(ctx, ctx->forward, 0, 1, s2, 8, x, y2, dp[1][0], dp[1][1], true);
        } else {
            const int mvx = v[0][0][0], mvy = v[0][0][1];
            Mpeg2DualPrime(ctx, mvx, mvy, mb->dmv, dp);
            PredictRegion(ctx, ctx->forward, parity, 0, s2, 16, x, y, mvx, mvy, false);
            // For a second field the opposite parity is the first field of the same frame, found
            // in ctx->backward.
            const MPEG2DEC_PLANES& other = ctx->secondField ? ctx->backward : ctx->forward;
            PredictRegion(ctx, other, !parity, 0, s2, 16, x, y, dp[0][0], dp[0][1], true);
        }
        return;
    }

    for (int s = 0; s < 2; ++s) {
        if (s == 0 ? !fwd : !bwd)
            continue;
        // Backward prediction averages only if the forward pass has already written the block;
        // alone, it stores.
        const bool avg = s == 1 && fwd;
        if (frame) {
            const MPEG2DEC_PLANES& ref = s == 0 ? ctx->forward : ctx->backward;
            // Two field vectors: each fills eight alternate lines of the macroblock. Their
            // vertical parts are kept in frame lines and halved here.
            if (mb->motionType == 1) {
                PredictRegion(ctx, ref, mb->fieldSelect[0][s], 0, s2, 8, x, y >> 1, v[0][s][0], v[0][s][1] >> 1, avg);
                PredictRegion(ctx, ref, mb->fieldSelect[1][s], 1, s2, 8, x, y >> 1, v[1][s][0], v[1][s][1] >> 1, avg);
            } else {
                PredictRegion(ctx, ref, 0, 0, ctx->stride, 16, x, y, v[0][s][0], v[0][s][1], avg);
            }
        } else {
            const int fs0 = mb->fieldSelect[0][s], fs1 = mb->fieldSelect[1][s];
            const MPEG2DEC_PLANES& ref0 = s == 0 ? ForwardFor(ctx, fs0) : ctx->backward;
            // Two 16x8 halves, each with its own field select and so possibly its own reference
            // frame.
            if (mb->motionType == 2) {
                const MPEG2DEC_PLANES& ref1 = s == 0 ? ForwardFor(ctx, fs1) : ctx->backward;
                PredictRegion(ctx, ref0, fs0, 0, s2, 8, x, y, v[0][s][0], v[0][s][1], avg);
                PredictRegion(ctx, ref1, fs1, 0, s2, 8, x, y + 8, v[1][s][0], v[1][s][1], avg);
            } else {
                PredictRegion(ctx, ref0, fs0, 0, s2, 16, x, y, v[0][s][0], v[0][s][1], avg);
            }
        }
    }
}

// Zero stands for mid grey, because the intra output stage adds 128 to each sample.
void ResetDc(Mpeg2Macroblock* mb)
{
    mb->dcPred[0] = mb->dcPred[1] = mb->dcPred[2] = 0;
}

// Addresses run in raster order: with 45 columns, address 47 is x = 32, y = 16. In a field picture
// y counts lines of the field.
void SetPosition(const MPEG2DEC_CONTEXT* ctx, Mpeg2Macroblock* mb, int32_t address)
{
    mb->x = 16 * (address % ctx->mbCols);
    mb->y = 16 * (address / ctx->mbCols);
}

// Destinations and strides of the six blocks.
void BlockPlaces(const MPEG2DEC_CONTEXT* ctx, const Mpeg2Macroblock* mb, uint8_t* dst[6], int32_t strides[6])
{
    const int32_t s = ctx->stride;
    const int x = mb->x, y = mb->y;
    int32_t cstride;
    if (ctx->pictureStructure == MPEG2_FRAME) {
        uint8_t* base = ctx->current.luma + s * y + x;
        // With the field transform, blocks 0 and 1 take the even lines and blocks 2 and 3 the odd
        // ones, so they start one line apart and step two. Otherwise the lower pair starts eight
        // lines down.
        if (mb->dctType) {
            dst[0] = base;
            dst[1] = base + 8;
            dst[2] = base + s;
            dst[3] = base + s + 8;
            strides[0] = strides[1] = strides[2] = strides[3] = 2 * s;
        } else {
            dst[0] = base;
            dst[1] = base + 8;
            dst[2] = base + 8 * s;
            dst[3] = base + 8 * s + 8;
            strides[0] = strides[1] = strides[2] = strides[3] = s;
        }
        cstride = s / 2;
    } else {
        // Rows of a field are two frame lines apart, so eight field rows down is 16 * s.
        uint8_t* base = ctx->current.luma + 2 * s * y + x;
        dst[0] = base;
        dst[1] = base + 8;
        dst[2] = base + 16 * s;
        dst[3] = base + 16 * s + 8;
        strides[0] = strides[1] = strides[2] = strides[3] = 2 * s;
        cstride = s;
    }
    // Chroma placement does not depend on dctType; in a frame picture its blocks use plain frame
    // lines.
    const int32_t coff = cstride * (y / 2) + x / 2;
    dst[4] = ctx->current.cb + coff;
    dst[5] = ctx->current.cr + coff;
    strides[4] = strides[5] = cstride;
}

}  // namespace

// Returns the distance to the next coded macroblock, or 0 when the bits hold no increment. Each
// escape adds 33, so one escape followed by a code of value 5 gives 38.
int32_t Mpeg2ReadIncrement(MPEG2DEC_CONTEXT* ctx)
{
    Mpeg2BitReader* br = &ctx->reader;
    int32_t increment = 0;
    for (;;) {
        const uint32_t code = Mpeg2ShowBits(br, 11);
        if (code == 0x008) {  // escape
            Mpeg2SkipBits(br, 11);
            increment += 33;
            continue;
        }
        if (code == 0x00F) {  // stuffing
            Mpeg2SkipBits(br, 11);
            continue;
        }
        // Smaller values match no increment code. The zero bits that lead a start code end up
        // here, and any escapes already counted are dropped.
        if (code < 0x018)
            return 0;
        const Mpeg2Vlc e = ReadVlc(br, kMpeg2MbaIncrement);
        return increment + e.value;
    }
}

// Derives the opposite-parity vectors from the coded one, scaled by field distance: half for the
// nearer field, three halves for the further, rounding halves away from zero. With the top field
// first, mvx 5 and a correction of 1 give 3 + 1 = 4 for the top field and 8 + 1 = 9 for the
// bottom. The vertical -1 or +1 offsets the line shift between parities.
void Mpeg2DualPrime(const MPEG2DEC_CONTEXT* ctx, int mvx, int mvy, const int32_t dmv[2], int32_t out[2][2])
{
    auto half = [](int v) { return (v + (v > 0 ? 1 : 0)) >> 1; };
    auto threeHalf = [](int v) { return (3 * v + (v > 0 ? 1 : 0)) >> 1; };
    if (ctx->pictureStructure != MPEG2_FRAME) {
        const int e = ctx->pictureStructure == MPEG2_TOP_FIELD ? -1 : 1;
        out[0][0] = half(mvx) + dmv[0];
        out[0][1] = half(mvy) + dmv[1] + e;
        out[1][0] = out[0][0];
        out[1][1] = out[0][1];
    } else if (ctx->topFieldFirst) {
        out[0][0] = half(mvx) + dmv[0];
        out[0][1] = half(mvy) + dmv[1] - 1;
        out[1][0] = threeHalf(mvx) + dmv[0];
        out[1][1] = threeHalf(mvy) + dmv[1] + 1;
    } else {
        out[0][0] = threeHalf(mvx) + dmv[0];
        out[0][1] = threeHalf(mvy) + dmv[1] - 1;
        out[1][0] = half(mvx) + dmv[0];
        out[1][1] = half(mvy) + dmv[1] + 1;
    }
}

// Decodes one intra block into coefficients in raster order, already dequantised. The block must
// be all zero on entry, since only non-zero positions and the DC are stored. Component is 0 for
// luma, 1 for cb and 2 for cr, each with its own DC predictor.
void Mpeg2DecodeIntraBlock(MPEG2DEC_CONTEXT* ctx, Mpeg2Macroblock* mb, int16_t* block, int component)
{
    Mpeg2BitReader* br = &ctx->reader;
    const Mpeg2Vlc sz = ReadVlc(br, component == 0 ? kMpeg2DcSizeLuma : kMpeg2DcSizeChroma);
    const int size = sz.value;
    int diff = 0;
    if (size > 0) {
        const int v = int(Mpeg2ReadBits(br, size));
        // Values with a clear top bit are negative. For size 3, bits 101 give 5, while 010 gives 2
        // - 7 = -5.
        diff = v < (1 << (size - 1)) ? v - ((1 << size) - 1) : v;
    }
    mb->dcPred[component] += diff;
    // Scales the predictor by 8, 4, 2 or 1 for precision 0 to 3; a predictor of 10 at precision 0
    // becomes 80.
    const int dc = Clamp(mb->dcPred[component] * (1 << (3 - ctx->intraDcPrecision)), -2048, 2047);
    block[0] = int16_t(dc);
    int sum = dc;

    const Mpeg2VlcTable& t = ctx->intraVlcFormat ? kMpeg2DctOne : kMpeg2DctZero;
    const uint8_t* scan = ctx->scan;
    const uint8_t* w = ctx->intraMatrix;
    const int qs = ctx->quantScale;
    for (int pos = 1;;) {
        const Mpeg2Vlc e = t.entries[Mpeg2ShowBits(br, 16)];
        if (!e.length)
            return;  // no code of the table: the block ends here
        Mpeg2SkipBits(br, e.length);
        if (e.value == MPEG2_DCT_EOB)
            break;
        int run, level;
        bool negative;
        if (e.value == MPEG2_DCT_ESCAPE) {
            run = int(Mpeg2ReadBits(br, 6));
            // The escaped level is 12-bit two's complement, split into sign and magnitude: 4091
            // becomes level 5, negative.
            const int field = int(Mpeg2ReadBits(br, 12));
            negative = field & 0x800;
            level = negative ? 4096 - field : field;
        } else {
            // The table packs level * 32 + run, so 67 is level 2 after 3 zeros.
            run = e.value % 32;
            level = e.value / 32;
            negative = Mpeg2ReadBits(br, 1);
        }
        pos += run;
        // A run past the last position ends the block with the coefficients stored so far, and
        // without the parity step below.
        if (pos > 63)
            return;
        const int idx = scan[pos];
        // Scaling and the cap work on the magnitude and the sign follows, so negative values
        // truncate toward zero as well. Level 3, weight 16 and scale 8 give 384 >> 4 = 24.
        int v = (level * w[idx] * qs) >> 4;
        if (v > 2047)
            v = 2047;
        if (negative)
            v = -v;
        block[idx] = int16_t(v);
        sum += v;
        ++pos;
    }
    // Mismatch control: an even coefficient sum flips the lowest bit of the last coefficient,
    // making the sum odd. A zero there becomes 1.
    if (!(sum & 1))
        block[63] ^= 1;
}

// Like the intra decoder, but position 0 is an ordinary coefficient, no DC predictor is used and
// the code table is fixed. The block must be zero on entry here too.
void Mpeg2DecodeInterBlock(MPEG2DEC_CONTEXT* ctx, int16_t* block)
{
    Mpeg2BitReader* br = &ctx->reader;
    const uint8_t* scan = ctx->scan;
    const uint8_t* w = ctx->nonIntraMatrix;
    const int qs = ctx->quantScale;
    int sum = 0;
    for (int pos = 0;;) {
        int run, level;
        bool negative;
        // A coded block cannot start with end-of-block, so a leading 1 bit at position 0 is free
        // to mean run 0, level 1. Later the same bit begins a normal table code.
        if (pos == 0 && Mpeg2ShowBits(br, 1)) {  // first-coefficient form: '1s'
            Mpeg2SkipBits(br, 1);
            run = 0;
            level = 1;
            negative = Mpeg2ReadBits(br, 1);
        } else {
            const Mpeg2Vlc e = kMpeg2DctZero.entries[Mpeg2ShowBits(br, 16)];
            if (!e.length)
                return;
            Mpeg2SkipBits(br, e.length);
            if (e.value == MPEG2_DCT_EOB)
                break;
            if (e.value == MPEG2_DCT_ESCAPE) {
                run = int(Mpeg2ReadBits(br, 6));
                const int field = int(Mpeg2ReadBits(br, 12));
                negative = field & 0x800;
                level = negative ? 4096 - field : field;
            } else {
                run = e.value % 32;
                level = e.value / 32;
                negative = Mpeg2ReadBits(br, 1);
            }
        }
        pos += run;
        if (pos > 63)
            return;
        const int idx = scan[pos];
        // The added 1 places the value mid-way in its quantiser step: level 1, weight 16 and scale
        // 4 give 3 * 64 >> 5 = 6.
        int v = ((2 * level + 1) * w[idx] * qs) >> 5;
        if (v > 2047)
            v = 2047;
        if (negative)
            v = -v;
        block[idx] = int16_t(v);
        sum += v;
        ++pos;
    }
    if (!(sum & 1))
        block[63] ^= 1;
}

// Reconstructs a macroblock that has no coded data, so its prediction is the final picture
// content. In a P picture the vector is zero; otherwise the type flags and vectors left in mb by
// the previous macroblock are used again.
void Mpeg2SkipMacroblock(MPEG2DEC_CONTEXT* ctx, Mpeg2Macroblock* mb, int32_t address)
{
    SetPosition(ctx, mb, address);
    ResetDc(mb);
    if (ctx->pictureCodingType == MPEG2_PICTURE_P) {
        mb->pmv[0][0][0] = mb->pmv[0][0][1] = 0;
        mb->pmv[1][0][0] = mb->pmv[1][0][1] = 0;
    }
    if (ctx->pictureStructure == MPEG2_FRAME) {
        mb->motionType = 2;
    } else {
        mb->motionType = 1;
        const int parity = ctx->pictureStructure == MPEG2_BOTTOM_FIELD ? 1 : 0;
        // A field picture predicts from the field of its own parity.
        mb->fieldSelect[0][0] = mb->fieldSelect[0][1] = parity;
    }
    PredictMacroblock(ctx, mb, false);
}

// Decodes one coded macroblock, taking the syntax elements in stream order, and reconstructs it in
// the current picture. Returns 0 if the type code is invalid and 1 otherwise. Predictors in mb
// carry over to the next call.
int32_t Mpeg2DecodeMacroblock(MPEG2DEC_CONTEXT* ctx, Mpeg2Macroblock* mb, int32_t address)
{
    Mpeg2BitReader* br = &ctx->reader;
    SetPosition(ctx, mb, address);
    if (!ReadMacroblockModes(ctx, mb))
        return 0;
    const int flags = mb->typeFlags;
    const bool intra = flags & MPEG2_MB_INTRA;
    const bool concealment = intra && ctx->concealmentMv;

    if (flags & MPEG2_MB_QUANT) {
        const int code = int(Mpeg2ReadBits(br, 5));
        // Stored in the context, so the new scale stays in force for later macroblocks. Code 5
        // gives 10 on the linear scale.
        ctx->quantScale = ctx->qScaleType ? kMpeg2NonLinearQuant[code] : 2 * code;
    }
    if ((flags & MPEG2_MB_FORWARD) || concealment)
        ReadMotionVectors(ctx, mb, 0);
    if (flags & MPEG2_MB_BACKWARD)
        ReadMotionVectors(ctx, mb, 1);
    if (concealment)
        Mpeg2SkipBits(br, 1);  // marker bit

    if (flags & MPEG2_MB_PATTERN) {
        const Mpeg2Vlc e = ReadVlc(br, kMpeg2Cbp);
        mb->cbp = e.length ? e.value : 0;
    } else {
        // Intra macroblocks code all six blocks without sending a pattern.
        mb->cbp = intra ? 63 : 0;
    }

    // An inter macroblock breaks the DC prediction chain, and an intra one breaks the vector chain
    // unless it carried concealment vectors, which remain as predictors.
    if (!intra)
        ResetDc(mb);
    else if (!concealment)
        std::memset(mb->pmv, 0, sizeof mb->pmv);

    // A P macroblock without a vector is predicted from the same position. The motion type must be
    // replaced, because the default of 2 would mean two 16x8 vectors in a field picture.
    if (ctx->pictureCodingType == MPEG2_PICTURE_P && !intra && !(flags & MPEG2_MB_FORWARD)) {
        mb->pmv[0][0][0] = mb->pmv[0][0][1] = 0;
        mb->pmv[1][0][0] = mb->pmv[1][0][1] = 0;
        if (ctx->pictureStructure == MPEG2_FRAME) {
            mb->motionType = 2;
        } else {
            mb->motionType = 1;
            mb->fieldSelect[0][0] = ctx->pictureStructure == MPEG2_BOTTOM_FIELD ? 1 : 0;
        }
    }

    uint8_t* dst[6];
    int32_t strides[6];
    BlockPlaces(ctx, mb, dst, strides);
    int16_t* coeffs = ctx->coeffs;
    if (intra) {
        // Blocks 0 to 3 are luma; b - 3 maps blocks 4 and 5 to components 1 and 2.
        for (int b = 0; b < 6; ++b)
            Mpeg2DecodeIntraBlock(ctx, mb, coeffs + 64 * b, b < 4 ? 0 : b - 3);
        g_mpeg2Dsp.idctPut.load(std::memory_order_relaxed)(coeffs, dst, strides);
        return 1;
    }

    // The prediction must be in place first, because the residual is added onto it.
    PredictMacroblock(ctx, mb, true);
    if (mb->cbp) {
        uint8_t* cdst[6];
        int32_t cstrides[6];
        int n = 0;
        for (int b = 0; b < 6; ++b) {
            // The highest of the six pattern bits is block 0. Coded blocks are packed at the front
            // of coeffs with matching destinations: pattern 36 selects blocks 0 and 3, stored as
            // entries 0 and 1 with n = 2. The output stage then clears exactly those n blocks.
            if (!(mb->cbp & (32 >> b)))
                continue;
            Mpeg2DecodeInterBlock(ctx, coeffs + 64 * n);
            cdst[n] = dst[b];
            cstrides[n] = strides[b];
            ++n;
        }
        g_mpeg2Dsp.idctAdd.load(std::memory_order_relaxed)(coeffs, cdst, cstrides, n);
    }
    return 1;
}
