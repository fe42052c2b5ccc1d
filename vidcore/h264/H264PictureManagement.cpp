#include <algorithm>

#include "h264/H264Bitstream.h"
#include "h264/H264DecContext.h"
#include "h264/H264PictureBorder.h"
#include "h264/H264SliceHeader.h"

namespace {

// Releases and removes the oldest short-term reference, or, with none, the
// long-term one in the lowest occupied slot.
void DropOldest(H264DEC_CONTEXT* ctx)
{
    if (ctx->shortCount > 0) {
        int i = ctx->shortCount - 1;
        H264DEC_PICTURE* p = ctx->shortTerm[i];
        H264DEC_ReleasePicture(ctx, p, 0, p == ctx->curPic);
        H264DEC_DropShortTerm(ctx, i);
        return;
    }
    for (int i = 0; i < kH264MaxRefFrames; ++i)
        if (ctx->longTerm[i]) {
            H264DEC_PICTURE* p = ctx->longTerm[i];
            H264DEC_ReleasePicture(ctx, p, 0, p == ctx->curPic);
            H264DEC_DropLongTerm(ctx, i);
            return;
        }
}

void InsertShortTerm(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* pic)
{
    // The list never holds more than the pool can keep apart from the
    // current picture and a spare: the oldest leaves through release.
    while (ctx->shortCount + ctx->longCount >= std::max(ctx->refCount, 1) && ctx->shortCount + ctx->longCount > 0)
        DropOldest(ctx);
    for (int i = std::min<int>(ctx->shortCount, kH264MaxRefFrames - 1); i > 0; --i)
        ctx->shortTerm[i] = ctx->shortTerm[i - 1];
    ctx->shortTerm[0] = pic;
    if (ctx->shortCount < kH264MaxRefFrames)
        ++ctx->shortCount;
}

void ReleaseLongSlot(H264DEC_CONTEXT* ctx, int slot)
{
    H264DEC_PICTURE* p = ctx->longTerm[slot];
    if (!p)
        return;
    H264DEC_ReleasePicture(ctx, p, 0, p == ctx->curPic);
    H264DEC_DropLongTerm(ctx, slot);
}

int64_t ExpectedPoc(const H264DEC_SPS* sps, int64_t absFrameNum, bool reference)
{
    int64_t expected = 0;
    int cycle = sps->num_ref_frames_in_pic_order_cnt_cycle;
    if (absFrameNum > 0) {
        int64_t delta = 0;
        for (int i = 0; i < cycle; ++i)
            delta += sps->offset_for_ref_frame[i];
        int64_t count = (absFrameNum - 1) / cycle;
        int64_t inCycle = (absFrameNum - 1) % cycle;
        expected = count * delta;
        for (int i = 0; i <= inCycle; ++i)
            expected += sps->offset_for_ref_frame[i];
    }
    if (!reference)
        expected += sps->offset_for_non_ref_pic;
    return expected;
}

}  // namespace

void H264DEC_DecodePicOrderCnt(H264DEC_CONTEXT* ctx)
{
    const H264DEC_SPS* sps = ctx->curSps;
    H264DEC_PICTURE* pic = ctx->curPic;
    const bool reference = ctx->nalRefIdc != 0;
    const int structure = ctx->picStructure;
    int64_t top = 0, bottom = 0;

    if (sps->pic_order_cnt_type == 0) {
        int64_t prevMsb = ctx->prevPocMsb, prevLsb = ctx->prevPocLsb;
        if (ctx->idr) {
            prevMsb = prevLsb = 0;
        } else if (ctx->mmco5Last) {
            prevMsb = 0;
            prevLsb = ctx->mmco5Bottom ? 0 : ctx->mmco5TopPoc;
        }
        int64_t maxLsb = int64_t(1) << sps->log2_max_pic_order_cnt_lsb;
        int64_t lsb = ctx->pocLsb;
        int64_t msb = prevMsb;
        if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2)
            msb = prevMsb + maxLsb;
        else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2)
            msb = prevMsb - maxLsb;
        ctx->pocMsb = int32_t(msb);
        top = msb + lsb;
        bottom = structure == 3 ? top + ctx->deltaPocBottom : top;
        if (reference) {
            ctx->prevPocMsb = int32_t(msb);
            ctx->prevPocLsb = int32_t(lsb);
        }
    } else {
        int64_t prevOffset = ctx->prevFrameNumOffset;
        int64_t prevFrameNum = ctx->prevRefFrameNum;
        if (ctx->mmco5Last)
            prevOffset = prevFrameNum = 0;
        int64_t offset = 0;
        if (!ctx->idr)
            offset = prevOffset + (ctx->frameNum < prevFrameNum ? ctx->maxFrameNum : 0);
        ctx->frameNumOffset = int32_t(offset);
        if (sps->pic_order_cnt_type == 1) {
            int64_t absFrameNum = sps->num_ref_frames_in_pic_order_cnt_cycle ? offset + ctx->frameNum : 0;
            if (!reference && absFrameNum > 0)
                --absFrameNum;
            int64_t expected = ExpectedPoc(sps, absFrameNum, reference);
            if (structure == 2) {
                bottom = top = expected + sps->offset_for_top_to_bottom_field + ctx->deltaPoc[0];
            } else {
                top = expected + ctx->deltaPoc[0];
                bottom = top + sps->offset_for_top_to_bottom_field;
                if (structure == 3)
                    bottom += ctx->deltaPoc[1];
                else
                    bottom = top;
            }
        } else {
            int64_t t = ctx->idr ? 0 : 2 * (offset + ctx->frameNum) - (reference ? 0 : 1);
            top = bottom = t;
        }
    }
    ctx->prevRefFrameNum = ctx->frameNum;
    ctx->prevFrameNumOffset = ctx->frameNumOffset;

    if (structure == 3) {
        pic->fieldPoc[0] = int32_t(top);
        pic->fieldPoc[1] = int32_t(bottom);
        pic->poc = std::min(pic->fieldPoc[0], pic->fieldPoc[1]);
        ctx->curPoc = pic->poc;
        return;
    }
    int32_t own = int32_t(structure == 1 ? top : bottom);
    pic->fieldPoc[structure - 1] = own;
    ctx->curPoc = own;
    // The second field of a pair gives the pair the smaller of both counts.
    pic->poc = ctx->secondFieldPending ? own : std::min(pic->fieldPoc[0], pic->fieldPoc[1]);
}

int H264DEC_FillFrameNumGap(H264DEC_CONTEXT* ctx)
{
    H264DEC_PICTURE* cur = ctx->curPic;
    const int32_t frameNum = ctx->frameNum;
    const int32_t deltas[2] = {ctx->deltaPoc[0], ctx->deltaPoc[1]};
    const uint8_t structure = ctx->picStructure, fieldPic = ctx->fieldPic, pending = ctx->secondFieldPending;
    const uint8_t nalRefIdc = ctx->nalRefIdc;
    ctx->deltaPoc[0] = ctx->deltaPoc[1] = 0;
    int inserted = 0;
    bool ok = true;
    for (int32_t n = (ctx->prevRefFrameNum + 1) % ctx->maxFrameNum; n != frameNum; n = (n + 1) % ctx->maxFrameNum) {
        H264DEC_PICTURE* p = H264DEC_GetFreePicture(ctx);
        if (!p) {
            ok = false;
            break;
        }
        p->structure = 3;
        p->refMark = 3;
        p->frameNum = n;
        p->nalRefIdc = 1;
        if (ctx->curSps->pic_order_cnt_type != 0) {
            ctx->curPic = p;
            ctx->frameNum = n;
            ctx->picStructure = 3;
            ctx->fieldPic = 0;
            ctx->nalRefIdc = 1;
            H264DEC_DecodePicOrderCnt(ctx);
        }
        if (ctx->curSps->max_num_ref_frames < ctx->shortCount + ctx->longCount + 1)
            DropOldest(ctx);
        ctx->curPic = cur;
        InsertShortTerm(ctx, p);
        ctx->mmco5Last = 0;
        ctx->prevRefFrameNum = n;
        ++inserted;
    }
    ctx->curPic = cur;
    ctx->frameNum = frameNum;
    ctx->deltaPoc[0] = deltas[0];
    ctx->deltaPoc[1] = deltas[1];
    ctx->picStructure = structure;
    ctx->fieldPic = fieldPic;
    ctx->secondFieldPending = pending;
    ctx->nalRefIdc = nalRefIdc;
    if (!ok)
        return 0;
    return inserted < ctx->curSps->max_num_ref_frames || ctx->sliceType == 2 || ctx->longCount > 0;
}

int H264DEC_CheckFrameNumGap(H264DEC_CONTEXT* ctx)
{
    int32_t prev = ctx->prevRefFrameNum;
    bool gap = ctx->frameNum != prev && ctx->frameNum != (prev + 1) % ctx->maxFrameNum;
    if (gap) {
        if (!ctx->curSps->gaps_in_frame_num_value_allowed_flag) {
            H264DEC_DecodePicOrderCnt(ctx);
            return 0;
        }
        if (!H264DEC_FillFrameNumGap(ctx))
            return 0;
    }
    H264DEC_DecodePicOrderCnt(ctx);
    return 1;
}

int H264DEC_ParseRefPicMarking(H264DEC_CONTEXT* ctx, H264DEC_BITSTREAM* bs)
{
    ctx->mmcoCount = 0;
    if (ctx->idr) {
        H264DEC_ReadBits(bs, 1);  // no_output_of_prior_pics_flag: there is no output queue
        if (H264DEC_ReadBits(bs, 1))
            ctx->mmco[ctx->mmcoCount++] = {6, 0, 0};
        return 1;
    }
    if (H264DEC_ReadBits(bs, 1)) {
        while (ctx->mmcoCount < kH264MaxMmco) {
            int32_t op = H264DEC_ReadUe(bs);
            if (op == 0)
                break;
            if (op > 6)
                return 0;
            H264DEC_CONTEXT::Mmco m{uint8_t(op), 0, 0};
            if (op == 1 || op == 3) {
                int64_t diff = H264DEC_ReadUe(bs);
                int64_t x = (int64_t(ctx->currPicNum) - diff - 1) % ctx->maxPicNum;
                m.picNum = int32_t(x < 0 ? x + ctx->maxPicNum : x);
            }
            if (op == 2)
                m.picNum = H264DEC_ReadUe(bs);
            if (op == 3 || op == 6 || op == 4) {
                m.index = H264DEC_ReadUe(bs);
                if (m.index > 15)
                    return 0;
            }
            ctx->mmco[ctx->mmcoCount++] = m;
        }
        return 1;
    }
    // Sliding window, made an operation here; the second field of a pair
    // joins its first field and removes nothing.
    bool firstOrFrame = ctx->picStructure == 3 || ctx->secondFieldPending;
    int limit = std::max<int>(ctx->curSps->max_num_ref_frames, 1);
    if (ctx->shortCount > 0 && ctx->shortCount + ctx->longCount >= limit && firstOrFrame) {
        int32_t oldest = ctx->shortTerm[ctx->shortCount - 1]->frameNum;
        if (ctx->picStructure == 3) {
            ctx->mmco[ctx->mmcoCount++] = {1, oldest, 0};
        } else {
            ctx->mmco[ctx->mmcoCount++] = {1, 2 * oldest, 0};
            ctx->mmco[ctx->mmcoCount++] = {1, 2 * oldest + 1, 0};
        }
    }
    return 1;
}

int H264DEC_MarkReferences(H264DEC_CONTEXT* ctx)
{
    H264DEC_PICTURE* pic = ctx->curPic;
    const int structure = ctx->picStructure;
    const bool field = structure != 3;
    const bool reference = ctx->nalRefIdc != 0;
    // The second field of a pair whose first field is already marked.
    const bool pairedSecond = field && pic->refMark != 0;
    ctx->mmco5Last = 0;
    ctx->mmco5Bottom = structure == 2;

    if (ctx->idr && !pairedSecond)
        H264DEC_FlushReferences(ctx);

    int result = 1;
    bool longTermPlaced = false, mmco5 = false;
    if (reference) {
        pic->nalRefIdc = std::max(pic->nalRefIdc, ctx->nalRefIdc);
        for (int k = 0; k < ctx->mmcoCount && result; ++k) {
            const H264DEC_CONTEXT::Mmco& m = ctx->mmco[k];
            int parity = 3;
            switch (m.op) {
            case 1: {
                int64_t fn = H264DEC_FieldParity(ctx, m.picNum, &parity);
                int index = 0;
                H264DEC_PICTURE* p = H264DEC_FindShortTerm(ctx, int32_t(fn), &index);
                if (p) {
                    H264DEC_ReleasePicture(ctx, p, parity ^ 3, p == pic);
                    if (p->refMark == 0)
                        H264DEC_DropShortTerm(ctx, index);
                }
                break;
            }
            case 2: {
                int64_t slot = H264DEC_FieldParity(ctx, m.picNum, &parity);
                if (slot >= 0 && slot < kH264MaxRefFrames && ctx->longTerm[slot]) {
                    H264DEC_PICTURE* p = ctx->longTerm[slot];
                    H264DEC_ReleasePicture(ctx, p, parity ^ 3, p == pic);
                    if (p->refMark == 0)
                        H264DEC_DropLongTerm(ctx, int(slot));
                }
                break;
            }
            case 3: {
                int64_t fn = H264DEC_FieldParity(ctx, m.picNum, &parity);
                H264DEC_PICTURE* held = ctx->longTerm[m.index];
                if (field && held && held->frameNum == fn)
                    break;  // the pair's other field went there already
                ReleaseLongSlot(ctx, m.index);
                int index = 0;
                H264DEC_PICTURE* p = H264DEC_FindShortTerm(ctx, int32_t(fn), &index);
                if (p && ctx->longCount < ctx->refCount) {
                    H264DEC_DropShortTerm(ctx, index);
                    ctx->longTerm[m.index] = p;
                    ++ctx->longCount;
                    p->longTermMark = p->refMark;
                    p->longTermFrameIdx = m.index;
                }
                break;
            }
            case 4:
                for (int slot = m.index; slot < kH264MaxRefFrames; ++slot)
                    ReleaseLongSlot(ctx, slot);
                break;
            case 5:
                H264DEC_FlushReferences(ctx);
                mmco5 = true;
                break;
            case 6: {
                bool inSlot = ctx->longTerm[m.index] == pic;
                if (!field || !pairedSecond || (!inSlot && pic->refMark == 0)) {
                    if (!inSlot) {
                        ReleaseLongSlot(ctx, m.index);
                        ctx->longTerm[m.index] = pic;
                        ++ctx->longCount;
                    }
                    pic->longTermFrameIdx = m.index;
                }
                pic->refMark |= uint8_t(structure);
                pic->longTermMark |= uint8_t(structure);
                longTermPlaced = true;
                break;
            }
            default:
                result = 0;
                break;
            }
        }
    }

    if (mmco5) {
        // The picture now counts as frame 0 with its order counts rebased.
        pic->frameNum = 0;
        pic->picNum = 0;
        ctx->prevRefFrameNum = 0;
        ctx->prevFrameNumOffset = 0;
        int32_t temp = field ? ctx->curPoc : pic->poc;
        if (field) {
            pic->fieldPoc[structure - 1] = 0;
            pic->poc = pairedSecond ? std::min(pic->fieldPoc[0], pic->fieldPoc[1]) : 0;
        } else {
            pic->fieldPoc[0] -= temp;
            pic->fieldPoc[1] -= temp;
            pic->poc -= temp;
        }
        ctx->curPoc = field ? 0 : pic->poc;
        ctx->mmco5Last = 1;
        ctx->mmco5TopPoc = structure == 2 ? 0 : pic->fieldPoc[0];
        // The next picture of order-count type 0 starts from these values
        // even when non-reference pictures come in between.
        ctx->prevPocMsb = 0;
        ctx->prevPocLsb = structure == 2 ? 0 : pic->fieldPoc[0];
    }

    if (reference && !longTermPlaced) {
        if (pairedSecond) {
            pic->refMark |= uint8_t(structure);
            if (pic->longTermMark)
                pic->longTermMark |= uint8_t(structure);
        } else {
            if (ctx->curSps->max_num_ref_frames < ctx->shortCount + ctx->longCount)
                DropOldest(ctx);
            pic->longTermMark = 0;
            pic->refMark = uint8_t(structure);
            InsertShortTerm(ctx, pic);
        }
    }

    if (pic->refMark)
        H264DEC_PadDecodedColumns(ctx, pic, structure);
    return result;
}
