// One ORV264 picture: its 20-byte header, the fields or the frame it holds,
// the level-90 slice header, the reference sets and the crop copy.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "orv264/Orv264Internal.h"
#include "orv264/dsp/OrvDsp.h"

namespace {

constexpr uint16_t kPicI = 0x1003, kPicP = 0x1004, kPicB = 0x1005;

// Built from single bytes, so alignment and the byte order of the machine do not matter. The
// unsigned casts keep the shift by 24 out of the sign bit.
int32_t Le32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Level-90 slice header. `noted` is the slice type known before it.
int ParseSliceHeader(ORV264DEC_CONTEXT* ctx, int noted)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    H264DEC_SkipBits(bs, 1);  // first mb in slice
    int32_t st = H264DEC_ReadUe(bs);
    // Types 5 to 9 repeat 0 to 4, so 7 becomes 2. The value is stored as read, which means the
    // ORV_SLICE constants must keep the numbering of the stream.
    if (st >= 5)
        st -= 5;
    if (st < 0 || st > 2)
        return 0;
    ctx->sliceType = st;
    H264DEC_SkipBits(bs, 1);  // pic parameter set id
    const uint32_t frameNum = H264DEC_ReadBits(bs, 11);
    // Inferred from type and frame number. It decides whether an extra id follows and whether the
    // reference marking takes 2 bits or 1, so a wrong answer would shift all later fields.
    const bool idr = st == ORV_SLICE_I && frameNum == 0;
    if (ctx->interlaced) {
        const uint32_t fieldPic = H264DEC_ReadBits(bs, 1);
        // For interlaced streams the parity in the stream replaces the one DecodeField was given,
        // and the output area and reference set follow it.
        ctx->parity = fieldPic ? int32_t(H264DEC_ReadBits(bs, 1)) : 0;
    }
    if (idr)
        H264DEC_ReadUe(bs);  // idr_pic_id
    // Drops the lowest bit, so fields coded as 12 and 13 both count as picture 6.
    ctx->poc = int32_t(H264DEC_ReadBits(bs, 14) >> 1);
    if (ctx->parity == 0 && st != ORV_SLICE_B) {
        if (st == ORV_SLICE_P && ctx->poc < ctx->lastAnchorPoc)
            return 0;
        ctx->anchorDistance = ctx->poc - ctx->lastAnchorPoc;
        ctx->lastAnchorPoc = ctx->poc;
    }
    if (st == ORV_SLICE_I) {
        ctx->flags |= ORV_FLAG_6TAP | ORV_FLAG_H264_SCALE;
        ctx->anchorDistance = 1;
        ctx->deblockMode = 2;
    }
    ctx->chromaFieldOffset = ctx->interlaced && st == ORV_SLICE_P && noted == ORV_SLICE_I ? 2 : 0;
    if (st == ORV_SLICE_B) {
        H264DEC_SkipBits(bs, 1);  // direct_spatial_mv_pred_flag: always temporal
        const int32_t td = ctx->anchorDistance;
        // The distance is a divisor below; B pictures without a usable anchor distance are
        // refused.
        if (td == 0)
            return 0;
        const int32_t tx = (16384 + std::abs(td / 2)) / td;
        // Distance from the earlier anchor to this picture. With anchors at 4 and 8 and a B
        // picture at 5, td is 4 and tb is 1; tx is 16386 / 4 = 4096 and the scale (4096 + 32) >> 6
        // = 64, a quarter of 256.
        const int32_t tb = td + ctx->poc - ctx->lastAnchorPoc;
        int32_t dsf = (tb * tx + 32) >> 6;
        ctx->directScale = dsf < -1024 ? -1024 : dsf > 1023 ? 1023 : dsf;
    }
    if (st != ORV_SLICE_I)
        H264DEC_SkipBits(bs, 2);  // num ref idx active override, ref pic list reordering l0
    if (st == ORV_SLICE_B)
        H264DEC_SkipBits(bs, 1);  // reordering l1
    else
        H264DEC_SkipBits(bs, idr ? 2 : 1);  // reference marking
    // A damaged header can give any difference; no slice QP lies beyond what the
    // picture header's byte holds, and the sum must not overflow.
    const int64_t qp = 26 + int64_t(H264DEC_ReadSe(bs));
    if (qp < -128 || qp > 127)
        return 0;
    ctx->qp = int(qp);
    return 1;
}

// Exchanges plane pointers only, without copying samples. Slot 1 is where UpdateReferences stores
// the newest anchor.
void SwapAnchors(ORV264_REF_SET* set)
{
    std::swap(set->refY[0], set->refY[1]);
    std::swap(set->refU[0], set->refU[1]);
    std::swap(set->refV[0], set->refV[1]);
}

// Copies a w x h plane into a padded reference plane and replicates its
// edges `border` samples outward.
void StorePadded(uint8_t* padded, const uint8_t* src, int w, int h, int border)
{
    // The padded plane must hold (w + 2 * border) x (h + 2 * border) samples; the source is
    // tightly packed with pitch w.
    const int pitch = w + 2 * border;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = padded + size_t(y + border) * size_t(pitch);
        std::memcpy(row + border, src + size_t(y) * size_t(w), size_t(w));
        std::memset(row, row[border], size_t(border));
        std::memset(row + border + w, row[border + w - 1], size_t(border));
    }
    // These rows already have their side borders, so copying them whole also fills the corners.
    const uint8_t* first = padded + size_t(border) * size_t(pitch);
    const uint8_t* last = padded + size_t(border + h - 1) * size_t(pitch);
    for (int y = 0; y < border; ++y) {
        std::memcpy(padded + size_t(y) * size_t(pitch), first, size_t(pitch));
        std::memcpy(padded + size_t(border + h + y) * size_t(pitch), last, size_t(pitch));
    }
}

void UpdateReferences(ORV264DEC_CONTEXT* ctx)
{
    ORV264_REF_SET* set = &ctx->sets[ctx->parity];
    // Normally the slots swap first: the previous anchor moves to slot 0 and the oldest planes are
    // overwritten. With refMode set and refPhase other than 2, slot 1 is overwritten in place.
    if (!(ctx->refMode && ctx->refPhase != 2))
        SwapAnchors(set);
    const int W = ctx->codedWidth, H = ctx->codedHeight;
    StorePadded(set->refY[1], ctx->curY, W, H, kOrvLumaBorder);
    StorePadded(set->refU[1], ctx->curU, W / 2, H / 2, kOrvChromaBorder);
    StorePadded(set->refV[1], ctx->curV, W / 2, H / 2, kOrvChromaBorder);
}

// One field (parity 1: the bottom field) or the frame.
int DecodeField(ORV264DEC_CONTEXT* ctx, const uint8_t* data, int64_t length, uint8_t* const target[3], int parity)
{
    // Taken before ParseSliceHeader can change it. For a second field this is the type the first
    // field ended with.
    const int noted = ctx->sliceType;
    H264DEC_InitBitReaderAt(&ctx->bs, data, uint32_t(length));
    ctx->parity = parity;
    if (ctx->level == 90 && !ParseSliceHeader(ctx, noted))
        return 0;
    // The bottom field of an I picture is a P field predicted from the top field.
    bool replaced = false;
    ORV264_REF_SET* bottom = &ctx->sets[1];
    // Kept so that the borrowed top-field pointers can be undone on both the failing and the
    // normal path.
    uint8_t* saved[3] = {bottom->refY[1], bottom->refU[1], bottom->refV[1]};
    if (noted == ORV_SLICE_I && ctx->parity == 1) {
        ctx->sliceType = ORV_SLICE_P;
        bottom->refY[1] = ctx->sets[0].refY[1];
        bottom->refU[1] = ctx->sets[0].refU[1];
        bottom->refV[1] = ctx->sets[0].refV[1];
        replaced = true;
    }
    if (!ORV264_SetupFactors(ctx)) {
        if (replaced) {
            bottom->refY[1] = saved[0];
            bottom->refU[1] = saved[1];
            bottom->refV[1] = saved[2];
        }
        return 0;
    }
    const int W = ctx->codedWidth, H = ctx->codedHeight;
    // Fields are stored one after the other, not interleaved: the bottom field starts a whole
    // field of samples into each plane, and chroma planes are a quarter of the luma size.
    const size_t lumaField = size_t(W) * size_t(H);
    ctx->curY = target[0] + (ctx->parity ? lumaField : 0);
    ctx->curU = target[1] + (ctx->parity ? lumaField / 4 : 0);
    ctx->curV = target[2] + (ctx->parity ? lumaField / 4 : 0);
    ORV264_REF_SET* set = &ctx->sets[ctx->parity];
    ctx->curSet = set;
    const size_t M = size_t(ctx->mbCount);
    // Level-20 inter macroblocks write no intra modes, so without this their neighbours would
    // predict from modes of an earlier field.
    if (ctx->sliceType != ORV_SLICE_I)
        std::memset(ctx->intraModes, 0, (ctx->flags & ORV_FLAG_8X8) ? M * 4 : M * 16);
    // A B field leaves colMv and mbByte alone, because its direct vectors come from the anchor's
    // motion stored there.
    if (ctx->sliceType == ORV_SLICE_B) {
        for (int l = 0; l < 2; ++l) {
            std::memset(ctx->listMv[l], 0, M * 4);
            std::memset(ctx->directMv[l], 0, M * 4);
            std::memset(ctx->refFlag[l], 0xFF, M);
        }
        // Counts B pictures since the last P picture. Only the top field counts, so both fields of
        // a picture share one index.
        if (ctx->parity == 0)
            ++ctx->bIndex;
    } else {
        // An I anchor has no motion: B pictures after it predict direct from zero vectors.
        std::memset(set->colMv, 0, M * 4);
        std::memset(set->mbByte, 0xFF, M);
        if (ctx->sliceType == ORV_SLICE_P) {
            ctx->bIndex = 0;
            // In phase 1 the slots trade places before parsing, so the older anchor sits in slot
            // 1. A borrowed top-field reference must stay where it is.
            if (ctx->refPhase == 1 && !replaced)
                SwapAnchors(set);
        }
    }
    ctx->parseMb = ctx->level == 90 ? ORV264_ParseMbLevel90 : ORV264_ParseMbLevel20;
    // A failure does not end the function here: filtering, restoring the pointers and updating the
    // references still happen, and the caller gets the 0 afterwards.
    const int result = ORV264_MacroblockLoop(ctx);
    // Mode 7 turns the filter off, and B pictures are filtered only when deblockB is set.
    if (!(ctx->sliceType == ORV_SLICE_B && !ctx->deblockB) && ctx->deblockMode != 7)
        ORV264_LoopFilter(ctx);
    // Must happen before UpdateReferences. Otherwise the bottom set would still point at the top
    // field's plane and write the new field over it.
    if (replaced) {
        bottom->refY[1] = saved[0];
        bottom->refU[1] = saved[1];
        bottom->refV[1] = saved[2];
    }
    // Runs after the loop filter, so later pictures predict from filtered samples.
    if (ctx->sliceType != ORV_SLICE_B)
        UpdateReferences(ctx);
    ctx->lastQp = ctx->qp;
    return result;
}

void CropCopy(const ORV264DEC_CONTEXT* ctx, uint8_t* const planes[3])
{
    // The output planes are packed at the display width, while the internal ones keep the coded
    // width as pitch.
    const int W = ctx->codedWidth, w = ctx->displayWidth, h = ctx->displayHeight;
    for (int y = 0; y < h; ++y)
        std::memcpy(planes[0] + size_t(y) * size_t(w), ctx->internalY + size_t(y) * size_t(W), size_t(w));
    for (int y = 0; y < h / 2; ++y) {
        std::memcpy(planes[1] + size_t(y) * size_t(w / 2), ctx->internalU + size_t(y) * size_t(W / 2), size_t(w / 2));
        std::memcpy(planes[2] + size_t(y) * size_t(w / 2), ctx->internalV + size_t(y) * size_t(W / 2), size_t(w / 2));
    }
}

}  // namespace

int ORV264_DecodePicture(ORV264DEC_CONTEXT* ctx, const uint8_t* header, int64_t avail, uint8_t* const planes[3],
                         int64_t* consumed)
{
    if (avail < 20)
        return 0;
    const uint16_t type = uint16_t(header[0] | header[1] << 8);
    const uint16_t version = uint16_t(header[2] | header[3] << 8);
    const int32_t secondField = Le32(header + 4);
    const uint32_t flags = uint32_t(Le32(header + 8));
    const int8_t qp = int8_t(header[12]);
    const int8_t mode = int8_t(header[13]);
    const int32_t length = Le32(header + 16);
    // A length that does not fit leaves *consumed untouched. Past this check it is set, even if
    // decoding fails later, so the caller can still step over the picture.
    if (length < 0 || length > avail - 20)
        return 0;
    *consumed = 20 + int64_t(length);
    ctx->qp = qp;
    ctx->flags = flags;
    ctx->reserved[0] = int8_t(header[14]);
    ctx->reserved[1] = int8_t(header[15]);
    if (mode > 7)
        return 0;
    ctx->deblockMode = mode;
    if (type == kPicI) {
        ctx->sliceType = ORV_SLICE_I;
        if (version > 7)
            return 0;
        ctx->version = version;
        ctx->level = (flags & ORV_FLAG_LEVEL90) ? 90 : 20;
        ctx->inBandHeader = ctx->level == 90;
    } else if (type == kPicP) {
        ctx->sliceType = ORV_SLICE_P;
    } else if (type == kPicB) {
        ctx->sliceType = ORV_SLICE_B;
    } else {
        return 0;
    }
    if (type == kPicI) {
        ctx->refMode = (flags & ORV_FLAG_REFMODE) ? 1 : 0;
        if (ctx->refMode)
            ctx->refPhase = 1;
    } else if (type == kPicP && (flags & ORV_FLAG_REFMODE) && ctx->refMode == 1) {
        if (ctx->refPhase == 2)
            ctx->refMode = ctx->refPhase = 0;
        else
            ctx->refPhase = 1;
    }
    // The field flag must agree with the context's interlaced setting, since buffer layout and the
    // number of fields depend on it.
    if (((flags & ORV_FLAG_FIELD) != 0) != (ctx->interlaced != 0))
        return 0;
    if (type == kPicI)
        ctx->singleField = 0;
    if (flags & ORV_FLAG_SINGLE_FIELD)
        ctx->singleField = 1;

    // When internal planes exist, decoding goes there at the coded size and CropCopy fills the
    // caller's planes at the end.
    const bool crop = ctx->internalY != nullptr;
    uint8_t* const internal[3] = {ctx->internalY, ctx->internalU, ctx->internalV};
    uint8_t* const* target = crop ? internal : planes;
    const uint8_t* data = header + 20;
    if (!DecodeField(ctx, data, length, target, 0))
        return 0;
    const int firstType = ctx->sliceType;
    if (ctx->interlaced && !ctx->singleField) {
        // The bottom field must start and end inside the picture's data.
        if (secondField <= 0 || secondField >= length)
            return 0;
        if (!DecodeField(ctx, data + secondField, length - secondField, target, 1))
            return 0;
    }
    ctx->sliceType = firstType;
    if ((flags & ORV_FLAG_SINGLE_FIELD) && ctx->interlaced) {
        const int W = ctx->codedWidth, H = ctx->codedHeight;
        const size_t luma = size_t(W) * size_t(H);
        // With just one field in the data, the second half of each plane is produced from the
        // first.
        ORVDSP(FieldInterpolate)(target[0], target[0] + luma, W, H);
        ORVDSP(FieldInterpolate)(target[1], target[1] + luma / 4, W / 2, H / 2);
        ORVDSP(FieldInterpolate)(target[2], target[2] + luma / 4, W / 2, H / 2);
    }
    ctx->refPhase = ctx->refPhase == 1 ? 2 : 0;
    if (crop)
        CropCopy(ctx, planes);
    return 1;
}

// Smooths luma between successive output frames. The count must be at least 1, as the last entry
// is read straight away.
void ORV264_TemporalFilterFrame(ORV264DEC_CONTEXT* ctx, uint8_t* const (*planes)[3], int count, int iFrame)
{
    const int qp = ctx->lastQp;
    const bool lastIsI = ctx->frameSliceTypes[count - 1] == ORV_SLICE_I;
    // Output planes narrower than the coded size cannot carry the coded pitch.
    if (qp < 7 || ctx->internalY) {
        // Recorded even when nothing is filtered, because the next call needs to know what came
        // before its first frame.
        ctx->lastOutputWasI = lastIsI;
        return;
    }
    const double f = qp <= 14 ? 1.5 : qp <= 19 ? 1.75 : 2.0;
    // Grows with QP and is at least 1, since lower QPs returned above. QP 20 gives 2.0 * 14 = 28
    // and thresholds of 224, 448 and 896.
    const int v = int(f * (qp - 6));
    alignas(16) uint16_t thresholds[12];
    for (int k = 0; k < 4; ++k) {
        thresholds[k] = uint16_t(8 * v);
        thresholds[4 + k] = uint16_t(16 * v);
        thresholds[8 + k] = uint16_t(32 * v);
    }
    const int W = ctx->codedWidth, H = ctx->codedHeight;
    // One entry per 4x4 block plus a border one entry wide on all sides, hence the + 1 offsets
    // further down.
    const int mapPitch = W / 4 + 2, mapRows = H / 4 + 2;
    const size_t lumaField = size_t(W) * size_t(H);
    for (int parity = 0; parity <= (ctx->interlaced ? 1 : 0); ++parity) {
        ORV264_REF_SET* set = &ctx->sets[parity];
        uint16_t* map = set->filterState;
        for (int k = 0; k < count; ++k) {
            const bool prevI = k == 0 ? ctx->lastOutputWasI != 0 : ctx->frameSliceTypes[k - 1] == ORV_SLICE_I;
            if (prevI && ctx->frameSliceTypes[k] == ORV_SLICE_I)
                continue;
            uint8_t* cur = planes[k][0] + (parity ? lumaField : 0);
            // The first frame is compared with the luma saved by the previous call, later ones
            // with the frame before them, which this loop has already handled.
            const uint8_t* prev = k == 0 ? set->prevOutY : planes[k - 1][0] + (parity ? lumaField : 0);
            for (int my = 0; my < ctx->mbHeight; ++my)
                for (int mx = 0; mx < ctx->mbWidth; ++mx) {
                    const int mb = my * ctx->mbWidth + mx;
                    const ORV264_MV mv = set->colMv[mb];
                    uint16_t* entry = map + size_t(4 * my + 1) * size_t(mapPitch) + size_t(4 * mx + 1);
                    // Filtering is limited to inter macroblocks that move by less than one sample,
                    // 3 quarter samples at most, unless iFrame lifts the test. The vectors are
                    // those of the last anchor and serve all frames of the call.
                    if (iFrame || (set->mbByte[mb] == 0 && std::abs(mv.x) <= 3 && std::abs(mv.y) <= 3)) {
                        const size_t off = size_t(16 * my) * size_t(W) + size_t(16 * mx);
                        ORVDSP(TemporalFilter)(cur + off, prev + off, W, entry, mapPitch, thresholds);
                    } else {
                        // Macroblocks that are not filtered get the largest threshold as their
                        // state.
                        for (int r = 0; r < 4; ++r)
                            for (int c = 0; c < 4; ++c)
                                entry[r * mapPitch + c] = uint16_t(32 * v);
                    }
                }
            // Rows are extended first and columns second, so the corners take values that are
            // already filled in.
            for (int c = 0; c < mapPitch; ++c) {
                map[c] = map[mapPitch + c];
                map[size_t(mapRows - 1) * size_t(mapPitch) + size_t(c)] =
                    map[size_t(mapRows - 2) * size_t(mapPitch) + size_t(c)];
            }
            for (int r = 0; r < mapRows; ++r) {
                map[size_t(r) * size_t(mapPitch)] = map[size_t(r) * size_t(mapPitch) + 1];
                map[size_t(r) * size_t(mapPitch) + size_t(mapPitch - 1)] =
                    map[size_t(r) * size_t(mapPitch) + size_t(mapPitch - 2)];
            }
        }
        // Saved after filtering, as the comparison frame for the first frame of the next call.
        std::memcpy(set->prevOutY, planes[count - 1][0] + (parity ? lumaField : 0), lumaField);
    }
    ctx->lastOutputWasI = lastIsI;
}
