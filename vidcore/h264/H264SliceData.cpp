#include "h264/H264SliceData.h"

#include "h264/H264Bitstream.h"
#include "h264/H264DecContext.h"
#include "h264/H264SliceHeader.h"

namespace {

constexpr int kIPcm = 25;  // mb_type of I_PCM in an I slice

// pcm_sample_luma and pcm_sample_chroma straight into the picture.
void ReadPcm(H264DEC_CONTEXT* ctx, int mbX, int mbY)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    H264DEC_AlignToByte(bs);
    const int stride = ctx->curStride;
    const int shift = ctx->picStructure == 2 ? ctx->lumaPitch : 0;
    uint8_t* luma = H264LumaOrigin(ctx, ctx->curPic->luma) + shift + 16 * mbY * stride + 16 * mbX;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            luma[y * stride + x] = uint8_t(H264DEC_ReadBits(bs, 8));
    uint8_t* chroma = H264ChromaOrigin(ctx, ctx->curPic->chroma) + shift + 8 * mbY * stride + 16 * mbX;
    for (int c = 0; c < 2; ++c)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                chroma[y * stride + 2 * x + c] = uint8_t(H264DEC_ReadBits(bs, 8));
}

}  // namespace

void H264DEC_StartSliceData(H264DEC_CONTEXT* ctx)
{
    H264DEC_CompleteRefLists(ctx);
    H264DEC_SaveSliceRefs(ctx);
    if (ctx->sliceType == 1 && (ctx->curPps->weighted_bipred_idc || ctx->curPps->weighted_pred_flag))
        H264DEC_ImplicitWeights(ctx);
}

int H264DEC_DecodeSliceData(H264DEC_CONTEXT* ctx)
{
    // So far only CAVLC I slices of I_PCM macroblocks decode; the other
    // macroblock layers come with their own routines.
    if (ctx->curPps->entropy_coding_mode_flag || ctx->sliceType != 2)
        return H264_SLICE_FAILED;
    const int mbWidth = ctx->mbWidth;
    const int mbHeight = ctx->fieldPic ? ctx->mbHeight / 2 : ctx->mbHeight;
    H264DEC_BITSTREAM* bs = &ctx->bs;
    for (int mb = ctx->firstMb; mb < mbWidth * mbHeight; ++mb) {
        if (H264DEC_ReadUe(bs) != kIPcm)
            return H264_SLICE_FAILED;
        ReadPcm(ctx, mb % mbWidth, mb / mbWidth);
        if (int64_t(bs->pos) > int64_t(bs->payloadBits) + 64)
            return H264_SLICE_FAILED;
        ++ctx->mbDecoded;
        if (int64_t(bs->pos) >= int64_t(bs->payloadBits))
            return mb + 1 == mbWidth * mbHeight ? H264_SLICE_LAST : H264_SLICE_PARTIAL;
    }
    return H264_SLICE_LAST;
}
