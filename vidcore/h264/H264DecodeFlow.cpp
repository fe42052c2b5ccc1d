#include "h264/H264DecodeFlow.h"

#include "h264/H264Bitstream.h"
#include "h264/H264Dec.h"
#include "h264/H264DecContext.h"

namespace {

enum class SliceResult { Broken, Partial, PictureDone, Restart };

// One slice NAL unit with the reader behind its header.
SliceResult DecodeSliceNal(H264DEC_CONTEXT* ctx)
{
    // first_mb_in_slice is 0 exactly when the first bit is 1.
    if (H264DEC_PeekBits(&ctx->bs, 1) == 1 && !ctx->secondFieldPending) {
        H264DEC_PICTURE* pic = H264DEC_GetFreePicture(ctx);
        if (!pic)
            return SliceResult::Restart;
        ctx->curPic = pic;
        pic->nalRefIdc = ctx->nalRefIdc;
    }
    if (!ctx->curPic)
        return SliceResult::Restart;
    // Slice headers and slice data are not decoded yet: the slice counts as
    // broken and its picture is abandoned.
    H264DEC_AbandonPicture(ctx, ctx->curPic);
    return SliceResult::Broken;
}

}  // namespace

void H264DEC_AbandonPicture(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* pic)
{
    H264DEC_ReleasePicture(ctx, pic, 0, 0);
    for (int i = ctx->shortCount - 1; i >= 0; --i)
        if (ctx->shortTerm[i] == pic)
            H264DEC_DropShortTerm(ctx, i);
    for (int i = 0; i < kH264MaxRefFrames; ++i)
        if (ctx->longTerm[i] == pic)
            H264DEC_DropLongTerm(ctx, i);
}

uint32_t H264DEC_DecodeAccessUnit(H264DEC_CONTEXT* ctx, H264DEC_IO* io)
{
    ctx->secondFieldPending = 0;
    ctx->topFieldSeen = 0;
    ctx->bottomFieldSeen = 0;
    io->frameInfo->missingField = 0;
    bool error = false;
    bool complete = false;

    uint8_t* buf = io->input;
    uint32_t remain = io->inputLength;
    for (;;) {
        uint32_t start = 0;
        int type = 0;
        uint32_t length = H264DEC_FindNalUnit(buf, remain, &start, &type);
        if (!length)
            break;
        uint8_t* nal = buf + start;
        uint32_t removed = H264DEC_RemoveEmulationPrevention(nal, length);
        ctx->nalRefIdc = uint8_t(H264DEC_InitBitReader(&ctx->bs, nal, length - removed));
        ctx->idr = type == 5;
        switch (type) {
        case 1:
        case 5:
            switch (DecodeSliceNal(ctx)) {
            case SliceResult::Restart:
                return H264DEC_ERR_RESTART;
            case SliceResult::Broken:
                error = true;
                complete = false;
                break;
            case SliceResult::Partial:
                complete = false;
                break;
            case SliceResult::PictureDone:
                complete = true;
                break;
            }
            break;
        case 7:
            if (!H264DEC_ParseSps(ctx))
                error = true;
            break;
        case 8:
            if (!H264DEC_ParsePps(ctx))
                error = true;
            break;
        default:
            break;
        }
        buf += start + length;
        remain -= start + length;
    }

    int32_t expected = ctx->mbCount;
    if (ctx->fieldCoded)
        expected = ctx->mbCount / 2 * (ctx->topFieldSeen + ctx->bottomFieldSeen);
    if (ctx->mbDecoded == 0 && !error)
        return H264DEC_NO_OUTPUT;
    if (ctx->mbDecoded != expected || expected == 0 || !complete)
        return H264DEC_ERR_BROKEN;
    // Pictures are not output yet; a complete picture cannot arise above.
    return H264DEC_ERR_BROKEN;
}
