#include "h264/H264SliceData.h"

#include <cstring>

#include "h264/H264Bitstream.h"
#include "h264/H264IntraPred.h"
#include "h264/H264DecContext.h"
#include "h264/H264Dsp.h"
#include "h264/H264MbCabac.h"
#include "h264/H264MbCavlc.h"
#include "h264/H264MbInter.h"
#include "h264/H264Motion.h"
#include "h264/H264MbReconstruct.h"
#include "h264/H264PictureBorder.h"
#include "h264/H264SliceHeader.h"
#include "h264/H264Tables.h"

namespace {

inline H264DEC_MB_INFO* MbRow(H264DEC_CONTEXT* ctx, int sel)
{
    return reinterpret_cast<H264DEC_MB_INFO*>(ctx->mbRows[sel & 1]);
}

}  // namespace

bool H264DEC_KeepsColocated(const H264DEC_CONTEXT* ctx)
{
    // Baseline allows no B slices; a stream that says Baseline yet orders its
    // pictures by count (types 0 and 1, which B pictures need) keeps the
    // records, so that a mislabelled one still plays right. The noise filter
    // needs them in any case.
    return !ctx->curSps || ctx->curSps->profile_idc != 66 || ctx->curSps->pic_order_cnt_type != 2 ||
           ctx->bSliceSeen || ctx->postProcess0;
}

void H264DEC_InitAvailability(H264DEC_CONTEXT* ctx)
{
    const int mw = ctx->mbWidth;
    const int a = ctx->mbX;
    uint8_t* first = ctx->availability[0];
    uint8_t* later = ctx->availability[1];
    first[0] = 0;
    for (int x = 1; x < mw; ++x)
        first[x] = 1;
    if (a > 0) {
        first[a] &= uint8_t(~1);
        first[a - 1] |= 4;  // the row below sees the slice's first macroblock above-right
    }
    for (int x = 0; x < mw; ++x)
        later[x] = 15;
    // A picture one macroblock wide has neither left nor right neighbours.
    later[0] = mw == 1 ? 2 : 6;
    if (mw > 1)
        later[mw - 1] = 11;
    ctx->availRow = first;
}

void H264DEC_InitMbLoop(H264DEC_CONTEXT* ctx)
{
    ctx->lumaAbove = ctx->rowCache[0];
    ctx->lumaSave = ctx->rowCache[1];
    ctx->chromaAbove = ctx->rowCache[2];
    ctx->chromaSave = ctx->rowCache[3];
    ctx->mbRowSel = 0;
    ctx->skipRun = -1;
    H264DEC_InitIntraTable(ctx);
}

void H264DEC_StartSliceData(H264DEC_CONTEXT* ctx)
{
    H264DEC_CompleteRefLists(ctx);
    H264DEC_SaveSliceRefs(ctx);
    H264DEC_SelectStrengthForms(ctx);
    if (ctx->sliceType == 1 && (ctx->curPps->weighted_bipred_idc || ctx->curPps->weighted_pred_flag))
        H264DEC_ImplicitWeights(ctx);

    ctx->mbRowsCur = ctx->fieldPic ? ctx->mbHeight / 2 : ctx->mbHeight;
    ctx->mbY = ctx->firstMb / ctx->mbWidth;
    ctx->mbX = ctx->firstMb % ctx->mbWidth;
    ctx->skipRun = -1;
    H264DEC_InitAvailability(ctx);
    ctx->scan4x4 = ctx->fieldPic ? kH264FieldCol4x4 : kH264ZigzagCol4x4;
    ctx->scan8x8 = ctx->fieldPic ? kH264FieldCol8x8 : kH264ZigzagCol8x8;
    ctx->decodeMb = ctx->curPps->entropy_coding_mode_flag ? H264DEC_DecodeMbCabac : H264DEC_DecodeMbCavlc;
    ctx->motionInfoCavlc = H264DEC_MotionCavlcMb;
    ctx->interPredict = ctx->weighted ? H264DEC_InterPredictWeighted : H264DEC_InterPredictPlain;
}

void H264DEC_StartRow(H264DEC_CONTEXT* ctx, int firstColumn)
{
    if (firstColumn == 0) {
        ctx->mbRowSel ^= 1;
        uint8_t* t = ctx->lumaAbove;
        ctx->lumaAbove = ctx->lumaSave;
        ctx->lumaSave = t;
        t = ctx->chromaAbove;
        ctx->chromaAbove = ctx->chromaSave;
        ctx->chromaSave = t;
    }
    ctx->curMb = reinterpret_cast<uint8_t*>(MbRow(ctx, ctx->mbRowSel) + firstColumn);
    ctx->aboveMb = MbRow(ctx, ctx->mbRowSel ^ 1) + firstColumn;
}

namespace {

// Cache hints 64 bytes ahead, a quarter of the rows per macroblock: the area
// this row is about to write and the same area of each list's first
// reference, which low motion reads. Apart from the context loader, which
// then saves no registers on its way.
__attribute__((noinline)) void PrefetchRows(H264DEC_CONTEXT* ctx, int stride)
{
    const int mbX = ctx->mbX;
    const int row = 4 * (mbX & 3);
    const ptrdiff_t luma = ctx->mbLuma - ctx->curPic->luma + row * stride + 64;
    const ptrdiff_t chroma = ctx->mbChroma - ctx->curPic->chroma + (row / 2) * stride + 64;
    const H264PrefetchFn rows4 = H264_SLOT(Prefetch4Rows), rows2 = H264_SLOT(Prefetch2Rows);
    rows4(ctx->curPic->luma + luma, stride);
    rows2(ctx->curPic->chroma + chroma, stride);
    for (int l = 0; l < (ctx->sliceType == 1 ? 2 : 1); ++l) {
        const H264DEC_PICTURE& ref = ctx->refList[l][0];
        if (!ref.luma)
            continue;
        rows4(ref.luma + luma, stride);
        rows2(ref.chroma + chroma, stride);
    }
}

}  // namespace

void H264DEC_LoadMbContext(H264DEC_CONTEXT* ctx, int mbX, int mbY)
{
    const int mw = ctx->mbWidth;
    int avail = ctx->availRow[mbX];
    if ((avail & 8) && (mbY - 1) * mw + mbX - 1 < ctx->firstMb)
        avail &= ~8;
    ctx->mbAvail = uint8_t(avail);
    ctx->mbX = mbX;
    ctx->mbY = mbY;

    H264DEC_MB_INFO* mb = reinterpret_cast<H264DEC_MB_INFO*>(ctx->curMb);
    mb->mbX = uint8_t(mbX);
    mb->mbY = uint8_t(mbY);
    mb->slice = uint16_t(ctx->sliceCounter);

    const int stride = ctx->curStride;
    const int shift = ctx->picStructure == 2 ? ctx->lumaPitch : 0;
    ctx->mbLuma = H264LumaOrigin(ctx, ctx->curPic->luma) + shift + 16 * mbY * stride + 16 * mbX;
    ctx->mbChroma = H264ChromaOrigin(ctx, ctx->curPic->chroma) + shift + 8 * mbY * stride + 16 * mbX;
    if (ctx->fastStrengths)
        PrefetchRows(ctx, stride);

    // Counts: the left column from the previous macroblock's right column
    // (still in the cache) or marked absent, the macroblock's own cleared.
    // Written out row by row: the compiler keeps such loops rolled.
    int8_t* nz = ctx->nzLuma + kH264CacheOrigin;
    int8_t* cb = ctx->nzChroma[0] + kH264CacheOrigin;
    int8_t* cr = ctx->nzChroma[1] + kH264CacheOrigin;
    if (avail & 1) {
        nz[-1] = nz[3];
        nz[7] = nz[11];
        nz[15] = nz[19];
        nz[23] = nz[27];
        cb[-1] = cb[1];
        cb[7] = cb[9];
        cr[-1] = cr[1];
        cr[7] = cr[9];
    } else {
        nz[-1] = nz[7] = nz[15] = nz[23] = kH264NotAvailable;
        cb[-1] = cb[7] = cr[-1] = cr[7] = kH264NotAvailable;
    }
    const uint32_t zero = 0;
    std::memcpy(nz, &zero, 4);
    std::memcpy(nz + 8, &zero, 4);
    std::memcpy(nz + 16, &zero, 4);
    std::memcpy(nz + 24, &zero, 4);
    std::memcpy(cb, &zero, 2);
    std::memcpy(cb + 8, &zero, 2);
    std::memcpy(cr, &zero, 2);
    std::memcpy(cr + 8, &zero, 2);
    if (avail & 2) {
        const H264DEC_MB_INFO* up = ctx->aboveMb;
        std::memcpy(nz - 8, up->nzLuma, 4);
        std::memcpy(cb - 8, up->nzCb, 2);
        std::memcpy(cr - 8, up->nzCr, 2);
    } else {
        std::memset(nz - 8, kH264NotAvailable, 4);
        std::memset(cb - 8, kH264NotAvailable, 2);
        std::memset(cr - 8, kH264NotAvailable, 2);
    }
    if (ctx->sliceType != 2)
        H264DEC_LoadMotionNeighbours(ctx, avail, mbX);
}

void H264DEC_LoadModeNeighbours(H264DEC_CONTEXT* ctx)
{
    const int avail = ctx->mbAvail;
    const H264DEC_MB_INFO* mb = reinterpret_cast<const H264DEC_MB_INFO*>(ctx->curMb);
    int8_t* modes = ctx->modeCache + kH264CacheOrigin;
    const bool constrained = ctx->curPps->constrained_intra_pred_flag;
    // A neighbour's 4x4 modes: its own for I_NxN, DC for other intra types
    // and for inter types unless intra prediction is constrained. The left
    // macroblock's own modes are still in the cache's right column.
    auto modeFill = [constrained](uint16_t type) -> int8_t {
        return (type & H264_MB_INTRA_ANY) || !constrained ? 2 : -1;
    };
    if (avail & 1) {
        const uint16_t leftType = mb[-1].mbType;
        if (!(leftType & H264_MB_INTRA_NXN)) {
            const int8_t fill = modeFill(leftType);
            for (int r = 0; r < 4; ++r)
                modes[8 * r - 1] = fill;
        } else {
            for (int r = 0; r < 4; ++r)
                modes[8 * r - 1] = modes[8 * r + 3];
        }
    } else {
        for (int r = 0; r < 4; ++r)
            modes[8 * r - 1] = -1;
    }
    if (avail & 2) {
        const H264DEC_MB_INFO* up = ctx->aboveMb;
        if (up->mbType & H264_MB_INTRA_NXN)
            std::memcpy(modes - 8, up->intraModes, 4);
        else
            std::memset(modes - 8, modeFill(up->mbType), 4);
    } else {
        std::memset(modes - 8, -1, 4);
    }
}

void H264DEC_StoreColocated(H264DEC_CONTEXT* ctx, int mbY, int mbX)
{
    const int mw = ctx->mbWidth;
    const int idx = (mw << ctx->fieldPic) * mbY + mbX + (ctx->picStructure == 2 ? mw : 0);
    const H264DEC_MB_INFO* mb = reinterpret_cast<const H264DEC_MB_INFO*>(ctx->curMb);
    H264DEC_PICTURE* pic = ctx->curPic;
    // The noise filter's flags below come from the stored vectors.
    H264DEC_StoreColocatedMotion(&ctx->motionCache, mb->mbType, ctx->colocSet, &pic->shapes[idx],
                                 &pic->refBytes[4 * idx], &pic->vectors[32 * idx]);
    if (!ctx->postProcess0)
        return;
    const bool intra = mb->mbType & H264_MB_INTRA_ANY;
    const int16_t* vec = pic->vectors + 32 * idx;
    // The noise filter walks a field on its own: the bottom field's bytes
    // follow all of the top field's.
    const int own = mw * mbY + mbX + (ctx->picStructure == 2 ? ctx->mbCount / 2 : 0);
    uint8_t* statics = ctx->staticFlags + 16 * own;
    for (int b = 0; b < 16; ++b)
        statics[b] = !intra && vec[2 * b] >= -3 && vec[2 * b] <= 3 && vec[2 * b + 1] >= -3 && vec[2 * b + 1] <= 3;
    ctx->mbQp[own] = mb->qp;
}

int H264DEC_DecodeMacroblock(H264DEC_CONTEXT* ctx, int16_t* coeffs)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    int ok = ctx->decodeMb(ctx, coeffs);
    if (ok && ctx->curPps->entropy_coding_mode_flag)
        ctx->cabacEnd = uint8_t(H264DEC_DecodeTerminate(&ctx->cabac));
    if (!ok || int64_t(bs->pos) > int64_t(bs->payloadBits) + 64) {
        // Whatever a refused macroblock left must not reach the next one.
        std::memset(ctx->coeffs, 0, sizeof(ctx->coeffs));
        std::memset(ctx->dc16, 0, sizeof(ctx->dc16));
        return 0;
    }
    H264DEC_ReconstructMacroblock(ctx, coeffs);
    return 1;
}

int H264DEC_DecodeSliceData(H264DEC_CONTEXT* ctx)
{
    if (!ctx->decodeMb)
        return H264_SLICE_FAILED;
    const bool cabac = ctx->curPps->entropy_coding_mode_flag;
    if (cabac && !H264DEC_StartCabacSlice(ctx))
        return H264_SLICE_FAILED;
    const int mw = ctx->mbWidth;
    const int mh = ctx->mbRowsCur;
    const int startX = ctx->mbX;
    // The pattern row switches after the column before the slice's start.
    const int switchAfter = startX > 0 ? startX - 1 : mw - 1;
    H264DEC_BITSTREAM* bs = &ctx->bs;
    // Only direct prediction and the noise filter read the co-located records.
    const bool storeColocated = ctx->nalRefIdc && H264DEC_KeepsColocated(ctx);
    bool firstRow = true;
    for (int y = ctx->mbY; y < mh; ++y) {
        const int x0 = firstRow ? startX : 0;
        H264DEC_StartRow(ctx, x0);
        for (int x = x0; x < mw; ++x) {
            H264DEC_LoadMbContext(ctx, x, y);
            if (!H264DEC_DecodeMacroblock(ctx, ctx->coeffs))
                return H264_SLICE_FAILED;
            if (storeColocated)
                H264DEC_StoreColocated(ctx, y, x);
            ctx->curMb += kH264MbInfoSize;
            ++ctx->aboveMb;
            ++ctx->mbDecoded;
            if (x == switchAfter && (!firstRow || startX == 0))
                ctx->availRow = ctx->availability[1];
            if (x == mw - 1 && ctx->padByRow)
                H264DEC_PadMbRow(ctx, y);
            if (cabac ? ctx->cabacEnd != 0 : int64_t(bs->pos) >= int64_t(bs->payloadBits) && ctx->skipRun <= 0)
                return (y == mh - 1 && x == mw - 1) ? H264_SLICE_LAST : H264_SLICE_PARTIAL;
        }
        firstRow = false;
    }
    return H264_SLICE_LAST;
}
