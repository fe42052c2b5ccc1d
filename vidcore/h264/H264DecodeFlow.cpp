#include "h264/H264DecodeFlow.h"

#include "h264/H264Bitstream.h"
#include "h264/H264Dec.h"
#include "h264/H264DecContext.h"
#include "h264/H264PictureBorder.h"
#include "h264/H264SliceData.h"
#include "h264/H264SliceHeader.h"
#include "h264/H264TemporalFilter.h"

namespace {

enum class SliceResult { Broken, Partial, PictureDone, Restart };

// Drops the picture being decoded after a failure. A picture whose first
// field is already a reference keeps that field: the failure is not its own.
void DropCurrent(H264DEC_CONTEXT* ctx)
{
    H264DEC_PICTURE* pic = ctx->curPic;
    ctx->curPic = nullptr;
    if (pic && pic->refMark == 0)
        H264DEC_AbandonPicture(ctx, pic);
}

// One slice NAL unit with the reader behind its header. `done` receives the
// picture the slice completed.
SliceResult DecodeSliceNal(H264DEC_CONTEXT* ctx, bool* error, H264DEC_PICTURE** done)
{
    // first_mb_in_slice is 0 exactly when the first bit is 1.
    if (H264DEC_PeekBits(&ctx->bs, 1) == 1 && !ctx->secondFieldPending) {
        // A picture left incomplete by earlier slices is given up; were it
        // kept, its buffer would never return to the pool.
        DropCurrent(ctx);
        H264DEC_PICTURE* pic = H264DEC_GetFreePicture(ctx);
        if (!pic)
            return SliceResult::Restart;
        ctx->curPic = pic;
        ctx->pictureStarted = 1;
        pic->nalRefIdc = ctx->nalRefIdc;
        H264DEC_StartRowPadding(ctx);
    }
    if (!ctx->curPic) {
        // Nothing to continue: before any picture the instance is useless,
        // after one the slice is just lost.
        if (!ctx->pictureStarted)
            return SliceResult::Restart;
        *error = true;
        return SliceResult::Broken;
    }
    if (!H264DEC_ParseSliceHeader(ctx)) {
        *error = true;
        DropCurrent(ctx);
        return SliceResult::Broken;
    }
    if (ctx->sliceType != 1)
        ctx->bRun = 0;
    else if (ctx->firstMb == 0)
        ctx->bRun += ctx->fieldPic ? 1 : 2;

    // The kernels leave no MMX state behind on this platform, so nothing
    // needs clearing after the slice.
    H264DEC_StartSliceData(ctx);
    H264DEC_CheckRowPadding(ctx);
    const auto result = H264DEC_DecodeSliceData(ctx);
    ctx->padMbNext = ctx->mbY * ctx->mbWidth + ctx->mbX + 1;
    switch (result) {
    case H264_SLICE_LAST:
        if (!H264DEC_MarkReferences(ctx))
            *error = true;
        *done = ctx->curPic;
        if (!ctx->secondFieldPending)
            ctx->curPic = nullptr;
        return SliceResult::PictureDone;
    case H264_SLICE_PARTIAL:
        return SliceResult::Partial;
    default:
        *error = true;
        DropCurrent(ctx);
        return SliceResult::Broken;
    }
}

// Frees every picture in use that is not a reference picture; the samples
// stay for the output copy.
void ReleaseUnreferenced(H264DEC_CONTEXT* ctx)
{
    for (int i = 0; i < ctx->refCount + 2; ++i) {
        H264DEC_PICTURE* p = &ctx->pictures[i];
        if (p->structure != 0 && p->nalRefIdc == 0)
            H264DEC_ReleasePicture(ctx, p, 0, 0);
    }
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
    H264DEC_PICTURE* done = nullptr;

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
            switch (DecodeSliceNal(ctx, &error, &done)) {
            case SliceResult::Restart:
                return H264DEC_ERR_RESTART;
            case SliceResult::Broken:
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
    // A picture that ended in this call is never continued by a later one.
    if (complete)
        ctx->curPic = nullptr;

    int32_t expected = ctx->mbCount;
    if (ctx->fieldCoded)
        expected = ctx->mbCount / 2 * (ctx->topFieldSeen + ctx->bottomFieldSeen);
    if (ctx->mbDecoded == 0 && !error)
        return H264DEC_NO_OUTPUT;
    if (ctx->mbDecoded != expected || expected == 0 || !complete || !done)
        return H264DEC_ERR_BROKEN;

    if (ctx->bRun != 0 || done->nalRefIdc == 0)
        ReleaseUnreferenced(ctx);
    ctx->outputSource = H264LumaOrigin(ctx, done->luma);
    if (ctx->postProcess0)
        H264DEC_TemporalFilter(ctx, done);
    if (ctx->fieldCoded) {
        if (!ctx->topFieldSeen)
            io->frameInfo->missingField = 1;
        else if (!ctx->bottomFieldSeen)
            io->frameInfo->missingField = 2;
    }
    H264DEC_OutputPicture(ctx, done, io);
    return error ? H264DEC_ERR_BROKEN : H264DEC_OK;
}
