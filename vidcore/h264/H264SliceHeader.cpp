/*
 * Reads a slice header from the bitstream in the context and turns it into the state that
 * macroblock decoding runs on. The main parser finds the parameter sets, then calls helpers that
 * all advance the same bit position, so their order is the syntax order and a field read wrongly
 * shifts everything after it. Results go straight into the context and the current picture; a
 * return of 0 refuses the slice but leaves the values already written. The QP setter consumes no
 * bits and derives the dequantisation and deblocking tables last, from fields the others have
 * filled.
 */
#include "h264/H264SliceHeader.h"

#include "h264/H264Bitstream.h"
#include "h264/H264DecContext.h"
#include "h264/H264Tables.h"

namespace {

inline int64_t Clip3(int64_t lo, int64_t hi, int64_t v) { return v < lo ? lo : v > hi ? hi : v; }

// Log2 sizes beyond the standard's 16 bits would make frame numbers and
// order counts overflow; such slices are refused.
constexpr int kMaxLog2Size = 16;

}  // namespace

// Needs curSps, firstMb and the idr flag to be set already, since it both parses and checks
// against them.
int H264DEC_ParseFrameNum(H264DEC_CONTEXT* ctx)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    const H264DEC_SPS* sps = ctx->curSps;
    if (sps->log2_max_frame_num > kMaxLog2Size)
        return 0;
    int32_t frameNum = int32_t(H264DEC_ReadBits(bs, sps->log2_max_frame_num));
    ctx->maxFrameNum = 1 << sps->log2_max_frame_num;
    int fieldPic = 0, bottom = 0;
    if (!sps->frame_mbs_only_flag) {
        fieldPic = int(H264DEC_ReadBits(bs, 1));
        if (fieldPic)
            bottom = int(H264DEC_ReadBits(bs, 1));
    }
    ctx->fieldPic = uint8_t(fieldPic);
    ctx->fieldCoded = uint8_t(fieldPic);
    // 1 is a top field, 2 a bottom field and 3 a whole frame.
    ctx->picStructure = uint8_t(fieldPic ? (bottom ? 2 : 1) : 3);
    // A field's rows lie on alternate lines of the frame buffer, so stepping down one field row
    // skips two frame lines.
    ctx->curStride = fieldPic ? 2 * ctx->lumaPitch : ctx->lumaPitch;
    // With an unchanged frame number the flag flips only at macroblock 0, so further slices of the
    // same field leave it alone.
    if (fieldPic) {
        if (bottom)
            ctx->bottomFieldSeen = 1;
        else
            ctx->topFieldSeen = 1;
        // A new frame number starts a pair; the pair's second field clears it.
        if (frameNum != ctx->prevRefFrameNum)
            ctx->secondFieldPending = 1;
        else if (ctx->firstMb == 0)
            ctx->secondFieldPending ^= 1;
    } else {
        ctx->secondFieldPending = 0;
    }
    // A field holds half the frame's macroblocks, so the start address is checked against the
    // smaller count before anything is located by it.
    int32_t mbs = fieldPic ? ctx->mbCount / 2 : ctx->mbCount;
    if (ctx->firstMb >= mbs)
        return 0;
    // Fields are numbered in a doubled range, with same-parity ones odd: frame number 5 of 16
    // gives currPicNum 11 of 32.
    ctx->maxPicNum = fieldPic ? 2 * ctx->maxFrameNum : ctx->maxFrameNum;
    ctx->currPicNum = fieldPic ? 2 * frameNum + 1 : frameNum;
    if (ctx->idr) {
        if (frameNum != 0)
            return 0;
        // Cleared only after the field pairing above has compared with the old value.
        ctx->prevRefFrameNum = 0;
    }
    ctx->frameNum = frameNum;
    ctx->curPic->frameNum = frameNum;
    ctx->curPic->structure = ctx->picStructure;
    return 1;
}

int H264DEC_ParseRefIdxOverride(H264DEC_CONTEXT* ctx)
{
    const H264DEC_PPS* pps = ctx->curPps;
    int64_t l0 = pps->num_ref_idx_l0_default_active;
    int64_t l1 = pps->num_ref_idx_l1_default_active;
    if (ctx->sliceType != 2) {
        if (H264DEC_ReadBits(&ctx->bs, 1)) {
            // The stream codes the count minus one; adding in 64 bits keeps a huge code from
            // wrapping past the limit check below.
            l0 = int64_t(H264DEC_ReadUe(&ctx->bs)) + 1;
            if (ctx->sliceType == 1)
                l1 = int64_t(H264DEC_ReadUe(&ctx->bs)) + 1;
        }
    }
    if (ctx->sliceType == 0)
        l1 = 0;
    if (ctx->sliceType == 2)
        l0 = l1 = 0;
    // Each reference frame can serve as two fields, hence the doubled limit.
    int64_t limit = ctx->fieldPic ? 32 : 16;
    if (l0 > limit || l1 > limit)
        return 0;
    ctx->numRefIdxActive[0] = int32_t(l0);
    ctx->numRefIdxActive[1] = int32_t(l1);
    ctx->curPic->activeCount[0] = uint8_t(l0);
    ctx->curPic->activeCount[1] = uint8_t(l1);
    return 1;
}

// Fills both lists with weights that change nothing: with a denominator of 5 the weight is 32, and
// 32 >> 5 is 1. The denominators must be set before the call.
void H264DEC_SetDefaultWeights(H264DEC_CONTEXT* ctx)
{
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < kH264ListEntries; ++i)
            for (int c = 0; c < 3; ++c) {
                ctx->weight[l][i][c] = 1 << (c == 0 ? ctx->lumaLog2Denom : ctx->chromaLog2Denom);
                ctx->offset[l][i][c] = 0;
            }
}

int H264DEC_ParsePredWeightTable(H264DEC_CONTEXT* ctx)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    int32_t lumaDenom = H264DEC_ReadUe(bs);
    int32_t chromaDenom = H264DEC_ReadUe(bs);
    // The standard's range; a larger denominator would shift past the word.
    if (lumaDenom > 7 || chromaDenom > 7)
        return 0;
    ctx->lumaLog2Denom = lumaDenom;
    ctx->chromaLog2Denom = chromaDenom;
    // Half the divisor, for rounding: 5 gives 16. Zero is kept apart because it would shift by -1.
    ctx->lumaRound = lumaDenom ? 1 << (lumaDenom - 1) : 0;
    ctx->chromaRound = chromaDenom ? 1 << (chromaDenom - 1) : 0;
    // Comes after the denominators and before the loop, so that entries whose flags are 0 keep
    // neutral weights.
    H264DEC_SetDefaultWeights(ctx);
    int lists = ctx->sliceType == 1 && ctx->curPps->weighted_bipred_idc == 1 ? 2 : 1;
    for (int l = 0; l < lists; ++l) {
        for (int i = 0; i < ctx->numRefIdxActive[l]; ++i) {
            if (H264DEC_ReadBits(bs, 1)) {
                ctx->weight[l][i][0] = H264DEC_ReadSe(bs);
                ctx->offset[l][i][0] = H264DEC_ReadSe(bs);
            }
            // One flag covers both chroma components.
            if (H264DEC_ReadBits(bs, 1)) {
                for (int c = 1; c < 3; ++c) {
                    ctx->weight[l][i][c] = H264DEC_ReadSe(bs);
                    ctx->offset[l][i][c] = H264DEC_ReadSe(bs);
                }
            }
        }
    }
    return 1;
}

// Must run before H264DEC_SetQp, which adds the offsets to its table indices.
int H264DEC_ParseDeblockParams(H264DEC_CONTEXT* ctx)
{
    // Without the PPS control flag nothing is coded, which means filtering on with zero offsets.
    ctx->deblockIdc = 0;
    ctx->filterOffsetA = ctx->filterOffsetB = 0;
    if (ctx->curPps->deblocking_filter_control_present_flag) {
        ctx->deblockIdc = H264DEC_ReadUe(&ctx->bs);
        if (ctx->deblockIdc != 1) {
            int32_t a = H264DEC_ReadSe(&ctx->bs);
            int32_t b = H264DEC_ReadSe(&ctx->bs);
            if (a < -6 || a > 6 || b < -6 || b > 6)
                return 0;
            // The stream carries half the offset, so a coded 3 becomes 6 and the range is -12 to
            // 12.
            ctx->filterOffsetA = 2 * a;
            ctx->filterOffsetB = 2 * b;
        }
    }
    ctx->deblockOn = ctx->deblockIdc != 1;
    // Unfiltered reference B pictures would make every later prediction
    // drift, so only non-reference B slices follow the post-process switch.
    if (ctx->sliceType == 1 && !ctx->postProcess1 && !ctx->nalRefIdc)
        ctx->deblockOn = 0;
    return 1;
}

// Moves the QP by a delta and rebuilds all that depends on it; a change of 0 just rebuilds.
void H264DEC_SetQp(H264DEC_CONTEXT* ctx, int change)
{
    // The QP wraps within 0..51: 50 plus 5 gives 107 % 52 = 3. The remainder keeps the sign of a
    // large negative delta, so it is lifted back below.
    int64_t q = (int64_t(ctx->qp) + change + 52) % 52;
    if (q < 0)
        q += 52;
    ctx->qp = int32_t(q);
    const H264DEC_PPS* pps = ctx->curPps;
    int32_t offsets[2] = {pps->chroma_qp_index_offset, pps->second_chroma_qp_index_offset};
    for (int c = 0; c < 2; ++c)
        ctx->qpc[c] = kH264ChromaQp[Clip3(0, 51, ctx->qp + offsets[c])];
    const int32_t qps[3] = {ctx->qp, ctx->qpc[0], ctx->qpc[1]};
    for (int c = 0; c < 3; ++c) {
        ctx->qpMod6[c] = qps[c] % 6;
        // With scaling matrices the level-scale tables carry the weights; the
        // vectors then only hold normAdjust for QP mod 6.
        int row = ctx->scalingInUse ? ctx->qpMod6[c] : qps[c];
        ctx->dequant4x4[c] = kH264Dequant.flat4x4[row];
    }
    ctx->dequant8x8 = kH264Dequant.flat8x8[ctx->scalingInUse ? ctx->qpMod6[0] : ctx->qp];
    // The thresholds below are a single set per colour component, so they are refreshed only while
    // the QP is uniform.
    if (ctx->qpVaries)
        return;
    for (int c = 0; c < 3; ++c) {
        // Clipped to stay inside the tables: QP 50 with offset 6 indexes 51, not 56.
        int indexA = int(Clip3(0, 51, qps[c] + ctx->filterOffsetA));
        int indexB = int(Clip3(0, 51, qps[c] + ctx->filterOffsetB));
        ctx->alpha[c] = kH264Alpha[indexA];
        ctx->beta[c] = kH264Beta[indexB];
        for (int bs = 0; bs < 4; ++bs)
            ctx->tc0[c][bs] = kH264Tc0[indexA][bs];
    }
}

int H264DEC_ParseSliceHeader(H264DEC_CONTEXT* ctx)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    int32_t firstMb = H264DEC_ReadUe(bs);
    int32_t type = H264DEC_ReadUe(bs);
    if (type > 4)
        type -= 5;
    if (type > 2)
        return 0;  // SP, SI or unknown
    ctx->firstMb = firstMb;
    ctx->notAtMb0 = firstMb > 0;
    ctx->sliceType = uint8_t(type);
    ctx->numLists = uint8_t(type == 2 ? 0 : type == 0 ? 1 : 2);
    if (type == 2)
        ctx->iSliceSeen = 1;
    else if (type == 1)
        ctx->bSliceSeen = 1;

    H264DEC_PPS* pps = H264DEC_FindPps(ctx->pps, ctx->ppsCount, H264DEC_ReadUe(bs));
    if (!pps)
        return 0;
    H264DEC_SPS* sps = H264DEC_FindSps(ctx->sps, ctx->spsCount, pps->seq_parameter_set_id);
    if (!sps)
        return 0;
    if (sps != ctx->curSps)
        ctx->mmco5Last = 0;
    // Set before the helpers run, as they read the parameter sets through the context.
    ctx->curPps = pps;
    ctx->curSps = sps;
    ctx->scalingInUse = pps->scaling_matrix_present || sps->scaling_matrix_present;

    if (!H264DEC_ParseFrameNum(ctx))
        return 0;
    if (ctx->idr)
        H264DEC_ReadUe(bs);  // idr_pic_id

    // Cleared first, because a slice that does not send these deltas must not inherit the previous
    // slice's.
    ctx->deltaPocBottom = 0;
    ctx->deltaPoc[0] = ctx->deltaPoc[1] = 0;
    bool framePocDelta = pps->bottom_field_pic_order_in_frame_present_flag && !ctx->fieldPic;
    if (sps->pic_order_cnt_type == 0) {
        if (sps->log2_max_pic_order_cnt_lsb > kMaxLog2Size)
            return 0;
        ctx->pocLsb = int32_t(H264DEC_ReadBits(bs, sps->log2_max_pic_order_cnt_lsb));
        if (framePocDelta)
            ctx->deltaPocBottom = H264DEC_ReadSe(bs);
    } else if (sps->pic_order_cnt_type == 1 && !sps->delta_pic_order_always_zero_flag) {
        ctx->deltaPoc[0] = H264DEC_ReadSe(bs);
        if (framePocDelta)
            ctx->deltaPoc[1] = H264DEC_ReadSe(bs);
    }
    // Read and dropped: redundant slices are decoded like primary ones, and
    // skipping the field keeps the rest of the header in step.
    if (pps->redundant_pic_cnt_present_flag)
        H264DEC_ReadUe(bs);

    if (firstMb == 0 && !H264DEC_CheckFrameNumGap(ctx))
        return 0;

    ctx->directSpatial = 0;
    if (type == 1)
        ctx->directSpatial = uint8_t(H264DEC_ReadBits(bs, 1));
    // The list building below works from these counts, and the weight table loops over them.
    if (!H264DEC_ParseRefIdxOverride(ctx))
        return 0;
    H264DEC_ExtendReferences(ctx);
    if (!H264DEC_BuildRefLists(ctx) || !H264DEC_ModifyRefLists(ctx))
        return 0;

    // Also set for implicit B weighting (idc 2), which sends no table; H264DEC_StartSliceData has
    // those weights computed later.
    ctx->weighted = uint8_t((pps->weighted_pred_flag && type == 0) || (pps->weighted_bipred_idc != 0 && type == 1));
    if ((pps->weighted_pred_flag && type == 0) || (pps->weighted_bipred_idc == 1 && type == 1)) {
        if (!H264DEC_ParsePredWeightTable(ctx))
            return 0;
    } else {
        ctx->lumaLog2Denom = ctx->chromaLog2Denom = 0;
        ctx->lumaRound = ctx->chromaRound = 0;
        H264DEC_SetDefaultWeights(ctx);
    }

    if (ctx->nalRefIdc && !H264DEC_ParseRefPicMarking(ctx, bs))
        return 0;

    ctx->cabacInitIdc = 0;
    if (pps->entropy_coding_mode_flag && type != 2) {
        int32_t idc = H264DEC_ReadUe(bs);
        if (idc > 2)
            return 0;
        ctx->cabacInitIdc = uint8_t(idc);
    }

    // Summed in 64 bits so that an extreme delta is refused by the range check rather than
    // wrapped.
    int64_t qp = int64_t(pps->pic_init_qp) + H264DEC_ReadSe(bs);
    if (qp < 0 || qp > 51)
        return 0;
    ctx->lastMbQpDelta = 0;

    // Macroblock 0 starts a new count of slices; the macroblock records are stamped with this
    // number.
    if (firstMb == 0) {
        ctx->sliceCounter = 0;
        ctx->qpVaries = 0;
        if (type == 2)
            ctx->wmModePos = 0;
    } else {
        if (ctx->sliceCounter + 1 >= kH264MaxSlices)
            return 0;
        ++ctx->sliceCounter;
        // Compares with the QP left by earlier decoding, so it must precede the assignment below.
        if (qp != ctx->qp)
            ctx->qpVaries = 1;
    }
    ctx->qp = int32_t(qp);

    if (!H264DEC_ParseDeblockParams(ctx))
        return 0;
    H264DEC_SetQp(ctx, 0);
    return 1;
}
