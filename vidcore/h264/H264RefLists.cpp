#include <algorithm>
#include <vector>
#include <cstdlib>
#include <cstring>

#include "h264/H264Bitstream.h"
#include "h264/H264DecContext.h"
#include "h264/H264Motion.h"
#include "h264/H264PictureBorder.h"
#include "h264/H264SliceHeader.h"
#include "h264/H264Weight.h"

namespace {

inline int64_t Clip3(int64_t lo, int64_t hi, int64_t v) { return v < lo ? lo : v > hi ? hi : v; }

bool IsLongEntry(const H264DEC_PICTURE& e) { return e.longTermMark != 0; }

// Order count of a reference as a field list sees it: the pair's smaller
// count when both fields are marked, else the marked field's own.
int32_t FieldModePoc(const H264DEC_PICTURE* p)
{
    if (p->refMark == 3)
        return std::min(p->fieldPoc[0], p->fieldPoc[1]);
    return p->refMark == 2 ? p->fieldPoc[1] : p->fieldPoc[0];
}

// Short-term references for a B list: those at or before `cur` (below it
// for frames) nearest first, then the later ones nearest first; list 1 the
// other way round. Equal counts keep their short-term list order.
int OrderByPoc(H264DEC_PICTURE** refs, int n, int32_t cur, bool field, int list, H264DEC_PICTURE** out)
{
    auto poc = [field](const H264DEC_PICTURE* p) { return field ? FieldModePoc(p) : p->poc; };
    auto before = [&](const H264DEC_PICTURE* p) { return field ? poc(p) <= cur : poc(p) < cur; };
    std::vector<H264DEC_PICTURE*> early, late;
    for (int i = 0; i < n; ++i)
        (before(refs[i]) ? early : late).push_back(refs[i]);
    std::stable_sort(early.begin(), early.end(),
                     [&](const H264DEC_PICTURE* a, const H264DEC_PICTURE* b) { return poc(a) > poc(b); });
    std::stable_sort(late.begin(), late.end(),
                     [&](const H264DEC_PICTURE* a, const H264DEC_PICTURE* b) { return poc(a) < poc(b); });
    int k = 0;
    const auto& first = list == 0 ? early : late;
    const auto& second = list == 0 ? late : early;
    for (H264DEC_PICTURE* p : first)
        out[k++] = p;
    for (H264DEC_PICTURE* p : second)
        out[k++] = p;
    return k;
}

int LongTermFrames(H264DEC_CONTEXT* ctx, bool field, H264DEC_PICTURE** out)
{
    int n = 0;
    for (int i = 0; i < kH264MaxRefFrames; ++i) {
        H264DEC_PICTURE* p = ctx->longTerm[i];
        if (p && (field ? p->refMark != 0 : p->refMark == 3))
            out[n++] = p;
    }
    return n;
}

void ExtendFrame(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* p)
{
    if (p->borderState == 4)
        return;
    H264DEC_PadReferenceRows(p->luma, ctx->padWidth, ctx->padHeight, ctx->lumaPitch, 0);
    H264DEC_PadReferenceRowsChroma(p->chroma, ctx->padWidth, ctx->padHeight / 2, ctx->lumaPitch, 0);
    p->borderState = 4;
}

void ExtendFields(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* p)
{
    for (int parity = 1; parity <= 2; ++parity) {
        if (!(p->refMark & parity) || (p->borderState != 4 && (p->borderState & parity)))
            continue;
        // Frame rows beside the picture would be overwritten by field rows.
        if (p->borderState == 4)
            p->borderState = 0;
        int shift = parity == 2 ? ctx->lumaPitch : 0;
        H264DEC_PadReferenceRows(p->luma + shift, ctx->padWidth, ctx->padHeight / 2, ctx->lumaPitch, 1);
        H264DEC_PadReferenceRowsChroma(p->chroma + shift, ctx->padWidth, ctx->padHeight / 4, ctx->lumaPitch, 1);
        p->borderState |= parity;
    }
}

}  // namespace

void H264DEC_ExtendReferences(H264DEC_CONTEXT* ctx)
{
    H264DEC_PICTURE* refs[2 * kH264MaxRefFrames];
    int n = 0;
    for (int i = 0; i < ctx->shortCount; ++i)
        if (ctx->shortTerm[i])
            refs[n++] = ctx->shortTerm[i];
    for (int i = 0; i < kH264MaxRefFrames; ++i)
        if (ctx->longTerm[i])
            refs[n++] = ctx->longTerm[i];
    for (int i = 0; i < n; ++i) {
        if (ctx->fieldPic)
            ExtendFields(ctx, refs[i]);
        else
            ExtendFrame(ctx, refs[i]);
    }
}

void H264DEC_CopyFrameEntry(const H264DEC_PICTURE* frame, H264DEC_PICTURE* out)
{
    *out = *frame;
    out->picNum = frame->longTermMark ? frame->longTermFrameIdx : frame->frameNum;
}

void H264DEC_CopyFieldEntry(H264DEC_CONTEXT* ctx, const H264DEC_PICTURE* frame, int parity, H264DEC_PICTURE* out)
{
    *out = *frame;
    int64_t base = frame->longTermMark ? frame->longTermFrameIdx : frame->frameNum;
    out->picNum = parity == ctx->picStructure ? 2 * base + 1 : 2 * base;
    out->refMark = uint8_t(parity);
    out->longTermMark = uint8_t(frame->longTermMark & parity);
    out->structure = uint8_t(parity);
    out->poc = frame->fieldPoc[parity - 1];
    if (parity == 2) {
        out->luma = frame->luma + ctx->lumaPitch;
        out->chroma = frame->chroma + ctx->lumaPitch;
    }
}

int H264DEC_AlternateFields(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* const* frames, int count, H264DEC_PICTURE* out)
{
    const int same = ctx->picStructure, other = 3 - same;
    int i = 0, j = 0, n = 0;
    int want = same;
    for (;;) {
        int& at = want == same ? i : j;
        while (at < count && !(frames[at]->refMark & want))
            ++at;
        if (at >= count) {
            // One parity ran out: the rest of the other parity in frame order.
            int rest = want == same ? other : same;
            int& r = want == same ? j : i;
            for (; r < count; ++r)
                if (frames[r]->refMark & rest)
                    H264DEC_CopyFieldEntry(ctx, frames[r], rest, &out[n++]);
            return n;
        }
        H264DEC_CopyFieldEntry(ctx, frames[at], want, &out[n++]);
        ++at;
        want = want == same ? other : same;
    }
}

int H264DEC_BuildFieldList(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* const* frames, int shortCount, int longCount,
                           H264DEC_PICTURE* out)
{
    int n = H264DEC_AlternateFields(ctx, frames, shortCount, out);
    return n + H264DEC_AlternateFields(ctx, frames + shortCount, longCount, out + n);
}

int H264DEC_BuildRefLists(H264DEC_CONTEXT* ctx)
{
    const bool field = ctx->fieldPic != 0;
    std::memset(ctx->initList, 0, sizeof(ctx->initList));
    int lengths[2] = {0, 0};
    if (ctx->sliceType != 2) {
        H264DEC_PICTURE* shorts[kH264MaxRefFrames];
        int ns = 0;
        for (int i = 0; i < ctx->shortCount; ++i) {
            H264DEC_PICTURE* p = ctx->shortTerm[i];
            if (p && (field ? p->refMark != 0 : p->refMark == 3))
                shorts[ns++] = p;
        }
        H264DEC_PICTURE* longs[kH264MaxRefFrames];
        int nl = LongTermFrames(ctx, field, longs);
        for (int l = 0; l < ctx->numLists; ++l) {
            H264DEC_PICTURE* frames[2 * kH264MaxRefFrames];
            int n = ns;
            if (ctx->sliceType == 1)
                n = OrderByPoc(shorts, ns, ctx->curPoc, field, l, frames);
            else
                std::copy(shorts, shorts + ns, frames);
            std::copy(longs, longs + nl, frames + n);
            H264DEC_PICTURE* list = ctx->initList[l];
            if (field) {
                lengths[l] = H264DEC_BuildFieldList(ctx, frames, n, nl, list);
            } else {
                for (int i = 0; i < n + nl; ++i)
                    H264DEC_CopyFrameEntry(frames[i], &list[i]);
                lengths[l] = n + nl;
            }
        }
        if (ctx->sliceType == 1)
            H264DEC_SwapList1(ctx, lengths[1]);
    }
    // Entries past the active size, and missing ones, stay empty.
    for (int l = 0; l < 2; ++l)
        for (int i = std::min(lengths[l], ctx->numRefIdxActive[l]); i < kH264ListEntries; ++i)
            std::memset(&ctx->initList[l][i], 0, sizeof(H264DEC_PICTURE));
    std::memcpy(ctx->refList, ctx->initList, sizeof(ctx->refList));
    return 1;
}

int32_t H264DEC_DistScaleFactor(int32_t curPoc, int32_t poc0, int32_t poc1)
{
    if (poc0 == poc1)
        return kH264DirectUnscaled;
    int64_t td = Clip3(-128, 127, int64_t(poc1) - poc0);
    int64_t tb = Clip3(-128, 127, int64_t(curPoc) - poc0);
    int64_t tx = (16384 + std::llabs(td / 2)) / td;
    return int32_t(Clip3(-1024, 1023, (tb * tx + 32) >> 6));
}

int H264DEC_ModifyRefLists(H264DEC_CONTEXT* ctx)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    const bool field = ctx->fieldPic != 0;
    for (int l = 0; l < ctx->numLists; ++l) {
        if (!H264DEC_ReadBits(bs, 1))
            continue;
        const int active = ctx->numRefIdxActive[l];
        // One spare entry: insertion shifts the list before the duplicate goes.
        H264DEC_PICTURE tmp[kH264ListEntries + 1];
        std::memcpy(tmp, ctx->refList[l], sizeof(ctx->refList[l]));
        std::memset(&tmp[kH264ListEntries], 0, sizeof(H264DEC_PICTURE));
        int64_t pred = ctx->currPicNum;
        int refIdx = 0;
        for (int commands = 0;; ++commands) {
            int32_t idc = H264DEC_ReadUe(bs);
            if (idc == 3)
                break;
            if (commands >= active)
                return 0;
            H264DEC_PICTURE entry;
            int parity = 3;
            if (idc == 0 || idc == 1) {
                int64_t diff = int64_t(H264DEC_ReadUe(bs)) + 1;
                if (diff > ctx->maxPicNum)
                    return 0;
                pred += idc == 0 ? -diff : diff;
                if (pred < 0)
                    pred += ctx->maxPicNum;
                if (pred >= ctx->maxPicNum)
                    pred -= ctx->maxPicNum;
                int64_t frameNum = H264DEC_FieldParity(ctx, pred, &parity);
                H264DEC_PICTURE* found = nullptr;
                for (int i = ctx->shortCount - 1; i >= 0 && !found; --i) {
                    H264DEC_PICTURE* p = ctx->shortTerm[i];
                    if (p && p->frameNum == frameNum && (p->refMark & parity) == parity)
                        found = p;
                }
                if (!found)
                    return 0;
                if (field)
                    H264DEC_CopyFieldEntry(ctx, found, parity, &entry);
                else
                    H264DEC_CopyFrameEntry(found, &entry);
            } else if (idc == 2) {
                int64_t num = H264DEC_ReadUe(bs);
                int64_t slot = H264DEC_FieldParity(ctx, num, &parity);
                if (slot < 0 || slot >= kH264MaxRefFrames)
                    return 0;
                H264DEC_PICTURE* p = ctx->longTerm[slot];
                if (!p || (p->refMark & parity) != parity)
                    return 0;
                if (field)
                    H264DEC_CopyFieldEntry(ctx, p, parity, &entry);
                else
                    H264DEC_CopyFrameEntry(p, &entry);
            } else {
                return 0;
            }
            for (int c = active; c > refIdx; --c)
                tmp[c] = tmp[c - 1];
            tmp[refIdx++] = entry;
            int n = refIdx;
            for (int c = refIdx; c <= active; ++c) {
                const H264DEC_PICTURE& e = tmp[c];
                bool same = e.luma && IsLongEntry(e) == IsLongEntry(entry) && e.picNum == entry.picNum;
                if (!same)
                    tmp[n++] = tmp[c];
            }
        }
        std::memcpy(ctx->refList[l], tmp, sizeof(ctx->refList[l]));
        for (int i = active; i < kH264ListEntries; ++i)
            std::memset(&ctx->refList[l][i], 0, sizeof(H264DEC_PICTURE));
    }

    // Every slice records its lists in its picture, so that B pictures
    // taking it as co-located picture (reference B pictures too) find the
    // references its vectors point at, slice by slice.
    H264DEC_RecordColocatedLists(ctx);

    if (ctx->sliceType == 1 && !ctx->directSpatial) {
        const H264DEC_PICTURE& col = ctx->refList[1][0];
        for (int i = 0; i < kH264ListEntries; ++i)
            ctx->distScale[i] = i < ctx->numRefIdxActive[0]
                                    ? H264DEC_DistScaleFactor(ctx->curPoc, ctx->refList[0][i].poc, col.poc)
                                    : 0;
        // The co-located slices' references as the current list 0 sees
        // them: a frame's field of the current parity for a field over a
        // frame, the frame holding a field for a frame over a field pair.
        int parity = 0;
        const int mode = H264DEC_ColocatedMode(ctx, &parity);
        const int colHalf = mode == kH264ColFrameToField ? 0 : parity;
        const intptr_t pitch = ctx->lumaPitch;
        const intptr_t shift = mode == kH264ColFrameToField && ctx->picStructure == 2 ? pitch : 0;
        const int pool = col.pool % kH264PictureRecords;
        const int sets = ctx->colocSets[pool][colHalf];
        std::memset(ctx->colocMap, 0, sizeof(ctx->colocMap));
        for (int s = 0; s < sets; ++s)
            for (int l = 0; l < 2; ++l) {
                const uint8_t* const* recorded = ctx->colocRefs[pool][colHalf][s][l];
                uint8_t* map = ctx->colocMap[s][l];
                for (int j = 0; j < kH264ListEntries; ++j) {
                    if (!recorded[j])
                        continue;
                    for (int i = 0; i < ctx->numRefIdxActive[0]; ++i) {
                        const uint8_t* e = ctx->refList[0][i].luma;
                        if (e == recorded[j] + shift ||
                            (mode == kH264ColFieldToFrame && e + pitch == recorded[j])) {
                            map[j] = uint8_t(i);
                            break;
                        }
                    }
                }
            }
    }
    return 1;
}

void H264DEC_RecordColocatedLists(H264DEC_CONTEXT* ctx)
{
    H264DEC_PICTURE* cur = ctx->curPic;
    const int pool = cur->pool % kH264PictureRecords, half = ctx->picStructure == 2 ? 1 : 0;
    const uint8_t* lists[2][kH264ListEntries];
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < kH264ListEntries; ++i)
            lists[l][i] = (l == 0 || ctx->sliceType == 1) && i < ctx->numRefIdxActive[l] ? ctx->refList[l][i].luma
                                                                                      : nullptr;
    // Slices of one picture mostly share their lists: one set serves them all.
    uint8_t& count = ctx->colocSets[pool][half];
    int s = 0;
    while (s < count && std::memcmp(ctx->colocRefs[pool][half][s], lists, sizeof(lists)) != 0)
        ++s;
    if (s == count) {
        // Beyond the last set, later slices share it and take it over.
        if (count < kH264ColocSets)
            ++count;
        else
            s = kH264ColocSets - 1;
        std::memcpy(ctx->colocRefs[pool][half][s], lists, sizeof(lists));
    }
    ctx->colocSet = uint8_t(s);
}

void H264DEC_ImplicitWeights(H264DEC_CONTEXT* ctx)
{
    const int idc = ctx->curPps->weighted_bipred_idc;
    if (idc == 2) {
        ctx->lumaLog2Denom = ctx->chromaLog2Denom = 5;
        ctx->lumaRound = ctx->chromaRound = 16;
        for (int l = 0; l < 2; ++l)
            for (int i = 0; i < kH264ListEntries; ++i)
                for (int c = 0; c < 3; ++c) {
                    ctx->weight[l][i][c] = 32;
                    ctx->offset[l][i][c] = 0;
                }
    }
    if (idc != 1 && idc != 2)
        return;
    for (int i = 0; i < ctx->numRefIdxActive[0]; ++i) {
        for (int j = 0; j < ctx->numRefIdxActive[1]; ++j) {
            for (int c = 0; c < 3; ++c) {
                int w0 = 32, w1 = 32;
                if (idc == 1) {
                    w0 = ctx->weight[0][i][c];
                    w1 = ctx->weight[1][j][c];
                } else {
                    const H264DEC_PICTURE& p0 = ctx->refList[0][i];
                    const H264DEC_PICTURE& p1 = ctx->refList[1][j];
                    H264DEC_ImplicitPairWeight(ctx->curPoc, p0.poc, p1.poc, IsLongEntry(p0), IsLongEntry(p1), &w0,
                                               &w1);
                }
                ctx->pairWeight[i][j][c][0] = int16_t(w0);
                ctx->pairWeight[i][j][c][1] = int16_t(w1);
            }
        }
    }
}

void H264DEC_CompleteRefLists(H264DEC_CONTEXT* ctx)
{
    H264DEC_PICTURE* spare = &ctx->pictures[ctx->refCount];
    if (spare == ctx->curPic)
        spare = &ctx->pictures[ctx->refCount + 1];
    for (auto& list : ctx->refList)
        for (H264DEC_PICTURE& e : list)
            if (!e.luma || !e.chroma) {
                e.luma = spare->luma;
                e.chroma = spare->chroma;
                e.refBytes = spare->refBytes;
                e.shapes = spare->shapes;
                e.vectors = spare->vectors;
            }
}

void H264DEC_SaveSliceRefs(H264DEC_CONTEXT* ctx)
{
    int s = ctx->sliceCounter;
    if (s < 0 || s >= kH264MaxSlices)
        return;
    for (int i = 0; i < kH264ListEntries; ++i) {
        ctx->sliceRefs[s][i] = ctx->refList[0][i].luma;
        ctx->sliceRefs[s][kH264ListEntries + i] = ctx->refList[1][i].luma;
    }
}
