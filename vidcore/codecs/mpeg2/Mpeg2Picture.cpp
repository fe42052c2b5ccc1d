// Headers and extensions down to the slice header, reference rotation and
// the slice loop of one picture.
#include "codecs/mpeg2/Mpeg2Context.h"

#include "codecs/mpeg2/Mpeg2Macroblock.h"
#include "codecs/mpeg2/Mpeg2Tables.h"

#include <cstring>
#include <utility>

namespace {

// Parses the headers in front of a picture into the shared context, then reconstructs the picture
// slice by slice. Sequence header, picture header and picture coding extension must have been
// parsed before Mpeg2DecodePictureData, which reads the picture type, structure and matrices they
// leave behind. That function picks the target planes and calls DecodeSlice until a result other
// than SLICE_NEXT comes back. All steps share the one bit reader in the context, and a start code
// that is no slice is left in it for the caller.
void LoadMatrix(Mpeg2BitReader* r, uint8_t* matrix)
{
    for (int i = 0; i < 64; ++i)
        matrix[kMpeg2ZigzagScan[i]] = uint8_t(Mpeg2ReadBits(r, 8));
}

// Both scales are indexed by the 5-bit code, 0..31. In the linear case code 10 gives a scale of
// 20.
void SetQuantScale(MPEG2DEC_CONTEXT* ctx, int code)
{
    ctx->quantScale = ctx->qScaleType ? kMpeg2NonLinearQuant[code] : 2 * code;
}

enum SliceResult { SLICE_NEXT, SLICE_PICTURE_END, SLICE_ERROR };

// Decodes one slice. SLICE_NEXT is returned only after the slice's start code has been consumed,
// so the caller's loop moves forward even when the slice data is bad.
SliceResult DecodeSlice(MPEG2DEC_CONTEXT* ctx, Mpeg2Macroblock* mb)
{
    Mpeg2BitReader* br = &ctx->reader;
    if (!Mpeg2NextStartCode(br))
        return SLICE_PICTURE_END;
    // The window holds the whole 32-bit start code, so slice codes compare as 0x101..0x1AF, and
    // the low byte is the macroblock row counted from 1.
    const uint32_t code = br->window;
    // Any other start code ends the picture and stays in the reader for the
    // caller, so a following picture is handled with its own header.
    if (code < 0x101 || code > 0x1AF)
        return SLICE_PICTURE_END;
    Mpeg2SkipBits(br, 16);
    Mpeg2SkipBits(br, 16);

    int32_t extension = 0;
    // The low byte names at most 175 rows, so taller pictures send three more row bits, each step
    // worth 128 rows.
    if (ctx->roundedHeight > 2800)
        extension = int32_t(Mpeg2ReadBits(br, 3));
    SetQuantScale(ctx, int(Mpeg2ReadBits(br, 5)));
    if (Mpeg2ReadBits(br, 1)) {
        Mpeg2SkipBits(br, 8);  // intra_slice, slice_picture_id_enable, slice_picture_id
        while (Mpeg2ReadBits(br, 1))
            Mpeg2SkipBits(br, 8);
    }

    // Slices are independent: vector and DC predictors start afresh. Zero is right for dcPred
    // because it is stored minus its reset value.
    std::memset(mb, 0, sizeof *mb);
    int32_t increment = Mpeg2ReadIncrement(ctx);
    if (!increment)
        return SLICE_NEXT;
    // The first increment gives only the column and skips nothing. With 45 columns, code 0x102 and
    // increment 1 give (2 - 1) * 45 + 0 = 45, the start of the second row.
    int32_t address = (extension * 128 + int32_t(code & 0xFF) - 1) * ctx->mbCols + increment - 1;
    if (address >= ctx->mbCount)
        return SLICE_PICTURE_END;

    for (;;) {
        if (!Mpeg2DecodeMacroblock(ctx, mb, address))
            return SLICE_NEXT;
        const int32_t next = address + 1;
        // Tested before more bits are read, since nothing after the last macroblock belongs to
        // this picture.
        if (next == ctx->mbCount)
            return SLICE_PICTURE_END;
        // A start code prefix here ends the slice and must not be read as an increment; it stays
        // in place for the next call.
        if (Mpeg2ShowBits(br, 24) == 0x000001)
            return SLICE_NEXT;
        increment = Mpeg2ReadIncrement(ctx);
        if (!increment)
            return SLICE_NEXT;
        // An increment above 1 means skipped macroblocks, which still need reconstructing. After
        // address 9 an increment of 3 skips 10 and 11 and codes 12. The bound is tested for each
        // one, before it is written.
        for (int32_t k = 0; k < increment - 1; ++k) {
            if (next + k >= ctx->mbCount)
                return SLICE_ERROR;
            Mpeg2SkipMacroblock(ctx, mb, next + k);
        }
        address = next + increment - 1;
        if (address >= ctx->mbCount)
            return SLICE_ERROR;
    }
}

// Slices behind the end of a picture (an interlaced sequence codes its
// height in pairs of macroblock rows) belong to no picture: they are passed
// over, and the next other start code stays in the reader.
void SkipTrailingSlices(Mpeg2BitReader* br)
{
    // Consuming the 32 bits of the code makes the next search find a later one instead of the same
    // one again.
    while (Mpeg2NextStartCode(br) && br->window >= 0x101 && br->window <= 0x1AF) {
        Mpeg2SkipBits(br, 16);
        Mpeg2SkipBits(br, 16);
    }
}

}  // namespace

int32_t Mpeg2ParseSequenceHeader(MPEG2DEC_CONTEXT* ctx)
{
    Mpeg2BitReader* br = &ctx->reader;
    const int32_t w = int32_t(Mpeg2ReadBits(br, 12));
    const int32_t h = int32_t(Mpeg2ReadBits(br, 12));
    // The planes are fixed in size, so the coded size must round up to the same multiple of 16: a
    // height of 1080 matches 1088. A mismatch returns before either matrix changes.
    if (((w + 15) & ~15) != ctx->stride || ((h + 15) & ~15) != ctx->roundedHeight)
        return MPEG2DEC_E_STREAM;
    Mpeg2SkipBits(br, 8);   // aspect_ratio_information, frame_rate_code
    Mpeg2SkipBits(br, 19);  // bit_rate_value, marker_bit
    Mpeg2SkipBits(br, 11);  // vbv_buffer_size_value, constrained_parameters_flag
    // Without a transmitted matrix the default is restored, so a matrix from an earlier sequence
    // does not linger.
    if (Mpeg2ReadBits(br, 1))
        LoadMatrix(br, ctx->intraMatrix);
    else
        std::memcpy(ctx->intraMatrix, kMpeg2DefaultIntraMatrix, 64);
    if (Mpeg2ReadBits(br, 1))
        LoadMatrix(br, ctx->nonIntraMatrix);
    else
        std::memset(ctx->nonIntraMatrix, 16, 64);
    return MPEG2DEC_OK;
}

int32_t Mpeg2ParseExtension(MPEG2DEC_CONTEXT* ctx)
{
    Mpeg2BitReader* br = &ctx->reader;
    switch (Mpeg2ReadBits(br, 4)) {
    case 1:                    // sequence extension
        Mpeg2SkipBits(br, 9);  // profile_and_level_indication, progressive_sequence
        // chroma_format 1 is 4:2:0, the only layout accepted.
        if (Mpeg2ReadBits(br, 2) != 1)
            return MPEG2DEC_E_UNSUPPORTED;
        return MPEG2DEC_OK;
    case 3:  // quantiser matrix extension
        // Unlike in the sequence header, a matrix that is not sent keeps its present values.
        if (Mpeg2ReadBits(br, 1))
            LoadMatrix(br, ctx->intraMatrix);
        if (Mpeg2ReadBits(br, 1))
            LoadMatrix(br, ctx->nonIntraMatrix);
        return MPEG2DEC_OK;
    case 8:  // picture coding extension
        // Indexed [forward/backward][horizontal/vertical]; the reads follow the bitstream order
        // and cannot be rearranged.
        ctx->fCode[0][0] = int32_t(Mpeg2ReadBits(br, 4));
        ctx->fCode[0][1] = int32_t(Mpeg2ReadBits(br, 4));
        ctx->fCode[1][0] = int32_t(Mpeg2ReadBits(br, 4));
        ctx->fCode[1][1] = int32_t(Mpeg2ReadBits(br, 4));
        ctx->intraDcPrecision = int32_t(Mpeg2ReadBits(br, 2));
        ctx->pictureStructure = int32_t(Mpeg2ReadBits(br, 2));
        ctx->topFieldFirst = int32_t(Mpeg2ReadBits(br, 1));
        ctx->framePredFrameDct = int32_t(Mpeg2ReadBits(br, 1));
        ctx->concealmentMv = int32_t(Mpeg2ReadBits(br, 1));
        ctx->qScaleType = int32_t(Mpeg2ReadBits(br, 1));
        ctx->intraVlcFormat = int32_t(Mpeg2ReadBits(br, 1));
        // This choice is for coefficients; LoadMatrix uses the zigzag order whichever scan is set.
        ctx->scan = Mpeg2ReadBits(br, 1) ? kMpeg2AlternateScan : kMpeg2ZigzagScan;
        return MPEG2DEC_OK;
    case 5:
    case 9:
    case 10:  // scalable extensions
        return MPEG2DEC_E_UNSUPPORTED;
    default:
        return MPEG2DEC_OK;
    }
}

int32_t Mpeg2ParsePictureHeader(MPEG2DEC_CONTEXT* ctx)
{
    Mpeg2BitReader* br = &ctx->reader;
    Mpeg2SkipBits(br, 10);  // temporal_reference
    const int32_t type = int32_t(Mpeg2ReadBits(br, 3));
    ctx->pictureCodingType = type;
    Mpeg2SkipBits(br, 16);  // vbv_delay
    if (type < MPEG2_PICTURE_I || type > MPEG2_PICTURE_B)
        return MPEG2DEC_E_STREAM;
    // P and B pictures carry a forward vector flag and range code here, B pictures a backward pair
    // as well. They are passed over because the picture coding extension supplies the ranges.
    if (type >= MPEG2_PICTURE_P)
        Mpeg2SkipBits(br, 4);
    if (type == MPEG2_PICTURE_B)
        Mpeg2SkipBits(br, 4);
    // Each extra information byte is preceded by a 1 bit; a 0 bit ends the list.
    while (Mpeg2ReadBits(br, 1))
        Mpeg2SkipBits(br, 8);
    return MPEG2DEC_OK;
}

int32_t Mpeg2ParseGopHeader(MPEG2DEC_CONTEXT* ctx)
{
    Mpeg2SkipBits(&ctx->reader, 25);  // time code, closed_gop, broken_link: not used
    return MPEG2DEC_OK;
}

int32_t Mpeg2DecodePictureData(MPEG2DEC_CONTEXT* ctx)
{
    // Without a picture coding extension there is no picture structure.
    if (ctx->pictureStructure < MPEG2_TOP_FIELD) {
        SkipTrailingSlices(&ctx->reader);  // the picture's slices are passed over, not met again
        return MPEG2DEC_E_STREAM;
    }
    const bool field = ctx->pictureStructure != MPEG2_FRAME;
    ctx->mbCount = ctx->mbCols * ctx->mbRows;
    // A field holds half the macroblock rows of the frame: 45 x 36 = 1620 becomes 810.
    if (field)
        ctx->mbCount /= 2;

    if (ctx->pictureCodingType == MPEG2_PICTURE_B) {
        ctx->current = ctx->bPicture;
    } else {
        // The newer reference becomes the forward one, and the older one's planes are reused for
        // this picture. A second field must not swap, as it belongs in the same frame as the
        // first.
        if (!ctx->secondField)
            std::swap(ctx->forward, ctx->backward);
        ctx->current = ctx->backward;
    }
    // Bottom field lines start one frame line down. Only current is shifted, so the reference
    // origins stay at the top line.
    if (ctx->pictureStructure == MPEG2_BOTTOM_FIELD) {
        ctx->current.luma += ctx->stride;
        ctx->current.cb += ctx->stride / 2;
        ctx->current.cr += ctx->stride / 2;
    }

    Mpeg2Macroblock mb;
    for (;;) {
        switch (DecodeSlice(ctx, &mb)) {
        case SLICE_NEXT:
            continue;
        case SLICE_PICTURE_END:
            SkipTrailingSlices(&ctx->reader);
            return MPEG2DEC_OK;
        case SLICE_ERROR:
            return MPEG2DEC_E_STREAM;
        }
    }
}
