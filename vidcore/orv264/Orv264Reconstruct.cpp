// Reconstruction of one parsed macroblock: prediction (intra or from the
// reference set) and residual through the routine table.
#include <cstring>

#include "orv264/Orv264Internal.h"
#include "orv264/Orv264IntraPred.h"
#include "orv264/dsp/OrvDsp.h"

namespace {

// Intra passes these where other paths pass ctx->lumaFactors. A factor of 1 leaves a value as it
// is, so 16x16 coefficients must already be scaled when they reach ctx->coeffs.
const int16_t kUnitFactors[8] = {1, 1, 1, 1, 1, 1, 1, 1};

// The 4-tap flag is tested first and wins if both flags are set; with neither set the half-sample
// routine is used.
OrvLumaMcFn LumaMc(const ORV264DEC_CONTEXT* ctx)
{
    if (ctx->flags & ORV_FLAG_4TAP)
        return ORVDSP(LumaMc4Tap);
    if (ctx->flags & ORV_FLAG_6TAP)
        return ORVDSP(LumaMc6Tap);
    return ORVDSP(LumaMcHalf);
}

// Stands for either a macroblock inside the picture or the stack buffers of PredictBoth, so the
// pitches travel with the pointers.
struct Target {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int pitchY, pitchC;
};

// One direction's prediction from anchor `which` (0 older, 1 newer).
void Predict(const ORV264DEC_CONTEXT* ctx, int which, ORV264_MV mv, int chromaOffset, const Target& t)
{
    // Decoded vectors are held inside the padded anchors already; derived ones
    // (scaled direct vectors of a damaged stream) may not be. Past the border
    // every sample is the edge's, so holding them there changes no picture.
    mv = ORV264_ClampMv(ctx, mv);
    const ORV264_REF_SET* set = ctx->curSet;
    const int W = ctx->codedWidth, X = 16 * ctx->mbX, Y = 16 * ctx->mbY;
    const int refPitch = W + 2 * kOrvLumaBorder;
    // Anchor planes carry a border on every side, so the macroblock's origin lies kOrvLumaBorder
    // rows down and the same number of samples in. The vector is not applied here; it goes to the
    // routine in lv.
    const uint8_t* ref = set->refY[which] + size_t(Y + kOrvLumaBorder) * size_t(refPitch) + size_t(X + kOrvLumaBorder);
    const int16_t lv[2] = {mv.x, mv.y};
    LumaMc(ctx)(t.y, ref, lv, refPitch, t.pitchY);
    // Only the vertical chroma component takes the offset. P prediction passes
    // ctx->chromaFieldOffset, while the list and direct vectors pass 0.
    const int16_t cv[2] = {mv.x, int16_t(mv.y + chromaOffset)};
    // Unlike luma, the chroma routine gets the block position and the plane's base pointer, not a
    // pointer to the block.
    ORVDSP(ChromaMc)(X / 2, Y / 2, W / 2, t.pitchC, t.u, cv, set->refU[which]);
    ORVDSP(ChromaMc)(X / 2, Y / 2, W / 2, t.pitchC, t.v, cv, set->refV[which]);
}

// Each direction is predicted into its own tightly packed buffer (pitch 16 for luma, 8 for
// chroma), and the picture is written only by the averaging.
void PredictBoth(const ORV264DEC_CONTEXT* ctx, ORV264_MV mv0, ORV264_MV mv1, const Target& pic)
{
    alignas(16) uint8_t y0[256], y1[256], u0[64], u1[64], v0[64], v1[64];
    Predict(ctx, 0, mv0, 0, Target{y0, u0, v0, 16, 8});
    Predict(ctx, 1, mv1, 0, Target{y1, u1, v1, 16, 8});
    ORVDSP(Avg16x16)(pic.y, y0, y1, pic.pitchY);
    ORVDSP(Avg8x8)(pic.u, u0, u1, pic.pitchC);
    ORVDSP(Avg8x8)(pic.v, v0, v1, pic.pitchC);
}

void ChromaResidual(ORV264DEC_CONTEXT* ctx, const Target& pic)
{
    // The low four bits of cbp are the luma quadrants, so any chroma bit makes the value at least
    // 16: cbp 15 has all luma and no chroma.
    if (ctx->cbp < 16)
        return;
    // Luma fills the first 16 blocks of 16 coefficients, so U starts at 256 and V, four blocks
    // later, at 320.
    ORVDSP(IdctChromaAdd)(pic.u, ctx->coeffs + 16 * 16, ctx->chromaFactors, pic.pitchC);
    ORVDSP(IdctChromaAdd)(pic.v, ctx->coeffs + 16 * 20, ctx->chromaFactors, pic.pitchC);
}

void InterResidual(ORV264DEC_CONTEXT* ctx, const Target& pic)
{
    const bool t8 = ctx->flags & ORV_FLAG_8X8;
    for (int q = 0; q < 4; ++q) {
        if (!(ctx->cbp & (1 << q)))
            continue;
        uint8_t* dst = pic.y + size_t(8 * (q >> 1)) * size_t(pic.pitchY) + size_t(8 * (q & 1));
        // With 8x8 transforms quadrant q owns 64 consecutive coefficients. With 4x4 the blocks lie
        // in raster order, so the quadrant's first block must be worked out: q = 3 gives 2 + 8 =
        // block 10, offset 160.
        if (t8)
            ORVDSP(Idct8x8Add)(dst, ctx->coeffs + 64 * q, ctx->lumaFactors, pic.pitchY);
        else
            ORVDSP(Idct4x4Quad)(dst, ctx->coeffs + 16 * (2 * (q & 1) + 8 * (q >> 1)), ctx->lumaFactors, pic.pitchY);
    }
    ChromaResidual(ctx, pic);
}

// Availability of 4x4 block b (raster) of the macroblock.
int BlockAvail(const ORV264DEC_CONTEXT* ctx, int b)
{
    const int bx = b & 3, by = b >> 2;
    int avail = 0;
    if (bx > 0 || ctx->mbX > 0)
        avail |= ORV_AVAIL_LEFT;
    if (by > 0 || ctx->mbY > 0) {
        avail |= ORV_AVAIL_ABOVE;
        // The clear bits are blocks whose upper-right neighbour comes later in H.264 coding order
        // or lies in the macroblock to the right. Block 5 is one: its neighbour, block 2, is coded
        // after it, even though the raster loop in Intra has already rebuilt it.
        static const uint16_t kUpRight = 0x5757;  // raster blocks 0, 1, 2, 4, 6, 8, 9, 10, 12, 14
        if ((kUpRight >> b) & 1)
            avail |= ORV_AVAIL_ABOVE_RIGHT;
        // Block 3 looks into the macroblock above and to the right, which does not exist in the
        // last column.
        if (b == 3 && ctx->mbX < ctx->mbWidth - 1)
            avail |= ORV_AVAIL_ABOVE_RIGHT;
    }
    if ((avail & ORV_AVAIL_LEFT) && (avail & ORV_AVAIL_ABOVE))
        avail |= ORV_AVAIL_ABOVE_LEFT;
    return avail;
}

// In the 4x4 and 8x8 cases each block gets its residual before the next is predicted, because
// later blocks predict from the finished samples of earlier ones. Splitting this into two passes
// would change the picture.
void Intra(ORV264DEC_CONTEXT* ctx, const Target& pic)
{
    const ORV264_MB_INFO* info = &ctx->mbInfo[ctx->mbIndex];
    const int W = ctx->codedWidth;
    int mbAvail = (ctx->mbX > 0 ? ORV_AVAIL_LEFT : 0) | (ctx->mbY > 0 ? ORV_AVAIL_ABOVE : 0);
    if (info->kind == ORV_MB_INTRA4 && (ctx->flags & ORV_FLAG_8X8)) {
        const int pitch8 = W / 8;
        for (int q = 0; q < 4; ++q) {
            const int qx = q & 1, qy = q >> 1;
            int avail = 0;
            if (qx || ctx->mbX > 0)
                avail |= ORV_AVAIL_LEFT;
            if (qy || ctx->mbY > 0)
                avail |= ORV_AVAIL_ABOVE;
            // Modes are stored one per 8x8 block here, W / 8 to a row: mbX = 1, mbY = 0, q = 3
            // reads row 1, column 3. The 4x4 case uses the same array with W / 4 to a row.
            const int mode =
                ctx->intraModes[size_t(2 * ctx->mbY + qy) * size_t(pitch8) + size_t(2 * ctx->mbX + qx)];
            uint8_t* dst = pic.y + size_t(8 * qy) * size_t(pic.pitchY) + size_t(8 * qx);
            ORV264_IntraNxNLevel20(mode, 8, dst, pic.pitchY, avail);
            if (ctx->cbp & (1 << q))
                ORVDSP(Idct8x8Add)(dst, ctx->coeffs + 64 * q, ctx->lumaFactors, pic.pitchY);
        }
    } else if (info->kind == ORV_MB_INTRA4) {
        const int pitch4 = W / 4;
        for (int b = 0; b < 16; ++b) {
            const int bx = b & 3, by = b >> 2;
            const int mode = ctx->intraModes[size_t(4 * ctx->mbY + by) * size_t(pitch4) + size_t(4 * ctx->mbX + bx)];
            uint8_t* dst = pic.y + size_t(4 * by) * size_t(pic.pitchY) + size_t(4 * bx);
            const int avail = BlockAvail(ctx, b);
            if (ctx->level == 90)
                ORV264_Intra4x4Level90(mode, dst, pic.pitchY, avail);
            else
                ORV264_IntraNxNLevel20(mode, 4, dst, pic.pitchY, avail);
            // codedBits has one bit per raster block, finer than cbp; a block without its bit
            // keeps the bare prediction.
            if (info->codedBits & (1u << b))
                ORVDSP(Idct4x4Add)(dst, ctx->coeffs + 16 * b, ctx->lumaFactors, pic.pitchY);
        }
    } else {
        ORV264_Intra16x16(ctx->intra16Mode, pic.y, pic.pitchY, mbAvail);
        // Neither cbp nor codedBits is consulted, since in H.264 a 16x16 block with no AC
        // coefficients can still have a DC value. All 256 coefficients must therefore be valid,
        // zero where nothing was coded.
        for (int b = 0; b < 16; ++b) {
            uint8_t* dst = pic.y + size_t(4 * (b >> 2)) * size_t(pic.pitchY) + size_t(4 * (b & 3));
            ORVDSP(Idct4x4Add)(dst, ctx->coeffs + 16 * b, kUnitFactors, pic.pitchY);
        }
    }
    ORV264_IntraChroma(ctx->chromaMode, pic.u, pic.pitchC, mbAvail);
    ORV264_IntraChroma(ctx->chromaMode, pic.v, pic.pitchC, mbAvail);
    ChromaResidual(ctx, pic);
}

}  // namespace

// A result of 0 copies or predicts from the newer anchor, 1 averages both anchors, and neither
// adds a residual. Other values go by the macroblock's kind.
void ORV264_Reconstruct(ORV264DEC_CONTEXT* ctx, int result)
{
    const int W = ctx->codedWidth, X = 16 * ctx->mbX, Y = 16 * ctx->mbY;
    const Target pic{ctx->curY + size_t(Y) * size_t(W) + size_t(X),
                     ctx->curU + size_t(Y / 2) * size_t(W / 2) + size_t(X / 2),
                     ctx->curV + size_t(Y / 2) * size_t(W / 2) + size_t(X / 2), W, W / 2};
    const int mb = ctx->mbIndex;
    const ORV264_MB_INFO* info = &ctx->mbInfo[mb];
    const bool level20 = ctx->level != 90;
    if (result == 0) {
        // Outside level 90 this is a plain copy from the same position in the newer anchor. The
        // source pitch includes the borders, the destination pitch does not.
        if (level20) {
            const ORV264_REF_SET* set = ctx->curSet;
            const int rp = W + 2 * kOrvLumaBorder, cp = W / 2 + 2 * kOrvChromaBorder;
            const uint8_t* ry = set->refY[1] + size_t(Y + kOrvLumaBorder) * size_t(rp) + size_t(X + kOrvLumaBorder);
            const size_t co = size_t(Y / 2 + kOrvChromaBorder) * size_t(cp) + size_t(X / 2 + kOrvChromaBorder);
            for (int r = 0; r < 16; ++r)
                std::memcpy(pic.y + size_t(r) * size_t(W), ry + size_t(r) * size_t(rp), 16);
            for (int r = 0; r < 8; ++r) {
                std::memcpy(pic.u + size_t(r) * size_t(W / 2), set->refU[1] + co + size_t(r) * size_t(cp), 8);
                std::memcpy(pic.v + size_t(r) * size_t(W / 2), set->refV[1] + co + size_t(r) * size_t(cp), 8);
            }
        } else {
            Predict(ctx, 1, ctx->curSet->colMv[mb], ctx->chromaFieldOffset, pic);
        }
        return;
    }
    // Chosen before result is looked at, because both the result 1 path and the B paths below read
    // mv0 and mv1.
    const bool direct20 = level20 && info->kind == ORV_MB_SKIP_DIRECT;
    const ORV264_MV* mv0 = direct20 ? ctx->directMv[0] : ctx->listMv[0];
    const ORV264_MV* mv1 = direct20 ? ctx->directMv[1] : ctx->listMv[1];
    if (result == 1) {
        PredictBoth(ctx, mv0[mb], mv1[mb], pic);
        return;
    }
    // Tested before the slice type, so intra macroblocks take this path in P and B slices alike.
    if (info->kind == ORV_MB_INTRA4 || info->kind == ORV_MB_INTRA16) {
        Intra(ctx, pic);
        return;
    }
    // P vectors are read from the reference set's colMv, not from listMv.
    if (ctx->sliceType == ORV_SLICE_P)
        Predict(ctx, 1, ctx->curSet->colMv[mb], ctx->chromaFieldOffset, pic);
    else if (ctx->direction == 0)
        Predict(ctx, 0, mv0[mb], 0, pic);
    else if (ctx->direction == 1)
        Predict(ctx, 1, mv1[mb], 0, pic);
    else
        PredictBoth(ctx, mv0[mb], mv1[mb], pic);
    InterResidual(ctx, pic);
}
