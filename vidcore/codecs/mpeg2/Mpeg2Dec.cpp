// The decoder's entry points: work memory, creation, the start-code
// dispatcher of the decode calls, output copies and the header probes the
// program and transport stream splitter uses.
#include "codecs/mpeg2/Mpeg2Dec.h"

#include "codecs/mpeg2/Mpeg2Context.h"
#include "codecs/mpeg2/Mpeg2Dsp.h"
#include "codecs/mpeg2/Mpeg2Tables.h"

#include <climits>
#include <cstring>

namespace {

const int32_t kVersion = 140516050;
const int32_t kFixedBytes = 5416;  // instance, matrices, coefficients, alignment

// Rounds up to a multiple of 16, so 1080 becomes 1088; the sum is 64-bit because v can come
// unchecked from the caller.
inline int32_t Round16(int32_t v)
{
    return int32_t((int64_t(v) + 15) & ~int64_t(15));
}

// Room for three 4:2:0 pictures of 1.5 bytes per luma sample, the two references and the B
// picture, plus the fixed part. 720 x 576 gives 622080 * 3 + 5416 = 1871656. Sizes beyond int32_t
// are capped.
int32_t MemSizeFor(int32_t width, int32_t height)
{
    const int64_t w = Round16(width), h = Round16(height);
    const int64_t size = ((h * w * 3) / 2) * 3 + kFixedBytes;
    return size > INT32_MAX ? INT32_MAX : int32_t(size);
}

MPEG2DEC_CONTEXT* Context(MPEG2DEC_HANDLE handle)
{
    return static_cast<MPEG2DEC_CONTEXT*>(handle);
}

// Hands out the next piece of work memory. The address itself is rounded up to 64, not the offset,
// so the arena base may have any alignment. A request that does not fit returns null and leaves
// arenaUsed as it was; pieces are never given back.
uint8_t* ArenaTake(MPEG2DEC_CONTEXT* ctx, int32_t bytes)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(ctx->arenaBase);
    const uintptr_t at = (base + uintptr_t(ctx->arenaUsed) + 63) & ~uintptr_t(63);
    const int64_t end = int64_t(at - base) + bytes;
    if (end >= ctx->arenaSize)
        return nullptr;
    ctx->arenaUsed = int32_t(end);
    return reinterpret_cast<uint8_t*>(at);
}

bool TakePlanes(MPEG2DEC_CONTEXT* ctx, MPEG2DEC_PLANES* p)
{
    const int32_t s = ctx->stride * ctx->roundedHeight;
    p->luma = ArenaTake(ctx, s + 64);
    p->cb = ArenaTake(ctx, s / 4 + 64);
    p->cr = ArenaTake(ctx, s / 4 + 64);
    return p->luma && p->cb && p->cr;
}

// The picture cropped to its size: luma rows of `width` bytes back to back,
// then the chroma planes at half width.
void CopyOut(const MPEG2DEC_CONTEXT* ctx, const MPEG2DEC_PLANES& src, uint8_t* luma, uint8_t* cb, uint8_t* cr)
{
    const int32_t w = ctx->width, h = ctx->height, s = ctx->stride;
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(luma + size_t(r) * w, src.luma + size_t(r) * s, size_t(w));
    // Halves round down, so a width of 45 gives 22 chroma columns, while the source rows are half
    // the padded stride apart.
    const int32_t cw = w / 2, ch = h / 2, cs = s / 2;
    for (int32_t r = 0; r < ch; ++r) {
        std::memcpy(cb + size_t(r) * cw, src.cb + size_t(r) * cs, size_t(cw));
        std::memcpy(cr + size_t(r) * cw, src.cr + size_t(r) * cs, size_t(cw));
    }
}

const MPEG2DEC_PLANES& FinishedPicture(const MPEG2DEC_CONTEXT* ctx)
{
    return ctx->pictureCodingType == MPEG2_PICTURE_B ? ctx->bPicture : ctx->backward;
}

// Whether the picture about to be decoded completes a frame.
bool CompletesFrame(const MPEG2DEC_CONTEXT* ctx)
{
    // Depends on secondField, so it has to be asked before AfterPicture flips that flag.
    return ctx->pictureStructure == MPEG2_FRAME || ctx->secondField;
}

// Flips between first and second field after a field picture; callers run it even when decoding
// failed, so the pairing moves on.
void AfterPicture(MPEG2DEC_CONTEXT* ctx)
{
    if (ctx->pictureStructure != MPEG2_FRAME)
        ctx->secondField ^= 1;
}

enum Dispatch { DISPATCH_HEADER, DISPATCH_SLICE, DISPATCH_FOREIGN, DISPATCH_SEQUENCE_END };

// Consumes the start code in the window and parses its header; a slice
// start code is left in the reader.
Dispatch DispatchStartCode(MPEG2DEC_CONTEXT* ctx, int32_t* result)
{
    Mpeg2BitReader* br = &ctx->reader;
    // Mpeg2NextStartCode has matched the upper 24 bits, so the window reads 0x000001xx and one
    // compare covers the whole code.
    const uint32_t code = br->window;
    const uint8_t* at = Mpeg2WindowStart(br);
    *result = MPEG2DEC_OK;
    if (code >= 0x101 && code <= 0x1AF) {
        Mpeg2Rewind(br, at);
        return DISPATCH_SLICE;
    }
    // Skipped in two halves because shifting the 32-bit window by 32 is undefined.
    Mpeg2SkipBits(br, 16);
    Mpeg2SkipBits(br, 16);
    switch (code) {
    case 0x100:
        *result = Mpeg2ParsePictureHeader(ctx);
        return DISPATCH_HEADER;
    case 0x1B3:
        *result = Mpeg2ParseSequenceHeader(ctx);
        return DISPATCH_HEADER;
    case 0x1B5:
        *result = Mpeg2ParseExtension(ctx);
        return DISPATCH_HEADER;
    case 0x1B8:
        *result = Mpeg2ParseGopHeader(ctx);
        return DISPATCH_HEADER;
    case 0x1B2:
        return DISPATCH_HEADER;  // user data: skipped by the next search
    case 0x1B7:
        return DISPATCH_SEQUENCE_END;
    // Codes without a case above, such as the system codes from 0x1B9 up, are reported as an error
    // the caller may override.
    default:
        *result = MPEG2DEC_E_STREAM;
        return DISPATCH_FOREIGN;
    }
}

bool Aligned16(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15) == 0;
}

}  // namespace

int32_t MPEG2DEC_GetMemSize(MPEG2DEC_PARAM* param)
{
    if (!param)
        return MPEG2DEC_E_ARGUMENT;
    param->workSize = MemSizeFor(param->width, param->height);
    return MPEG2DEC_OK;
}

// Lays the whole instance out in the caller's memory: padding to 64, the context, then the arena
// with three pictures, the matrices and the coefficients. That memory must outlive the handle. Too
// small a size or dimensions out of range put the needed size into workSize, and the handle is
// written only on success.
int32_t MPEG2DEC_Create(MPEG2DEC_PARAM* param, MPEG2DEC_HANDLE* handle)
{
    if (!param || !param->workMemory || !handle)
        return MPEG2DEC_E_ARGUMENT;
    const int32_t need = MemSizeFor(param->width, param->height);
    if (param->workSize < need) {
        param->workSize = need;
        return MPEG2DEC_E_ARGUMENT;
    }
    if (param->width <= 16 || param->width > 4096 || param->height <= 16 || param->height > 2048) {
        param->workSize = need;
        return MPEG2DEC_E_RANGE;
    }
    Mpeg2SelectRoutines();

    uint8_t* mem = static_cast<uint8_t*>(param->workMemory);
    const int32_t size = param->workSize;
    // Clearing gives the fields not set below their start value, such as secondField and the
    // counters at 0.
    std::memset(mem, 0, size_t(size));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(mem) + 63) & ~uintptr_t(63);
    const int64_t used = int64_t(start - reinterpret_cast<uintptr_t>(mem)) + int64_t(sizeof(MPEG2DEC_CONTEXT));
    if (used >= size)
        return MPEG2DEC_E_ARGUMENT;
    MPEG2DEC_CONTEXT* ctx = reinterpret_cast<MPEG2DEC_CONTEXT*>(start);
    ctx->arenaBase = mem + used;
    ctx->arenaSize = int32_t(size - used);
    ctx->arenaUsed = 0;

    ctx->width = param->width;
    ctx->height = param->height;
    ctx->stride = Round16(param->width);
    ctx->roundedHeight = Round16(param->height);
    ctx->mbCols = ctx->stride / 16;
    ctx->mbRows = ctx->roundedHeight / 16;
    ctx->outputMode = 3;
    ctx->skipLevel = 2;
    ctx->scan = kMpeg2ZigzagScan;

    if (!TakePlanes(ctx, &ctx->bPicture) || !TakePlanes(ctx, &ctx->forward) || !TakePlanes(ctx, &ctx->backward))
        return MPEG2DEC_E_ARGUMENT;
    uint8_t* matrices = ArenaTake(ctx, 128);
    int16_t* coeffs = reinterpret_cast<int16_t*>(ArenaTake(ctx, 768));
    if (!matrices || !coeffs)
        return MPEG2DEC_E_ARGUMENT;
    ctx->intraMatrix = matrices;
    ctx->nonIntraMatrix = matrices + 64;
    ctx->coeffs = coeffs;
    ctx->current = ctx->backward;
    *handle = ctx;
    return MPEG2DEC_OK;
}

// Decodes the whole input, which may hold several pictures; each completed frame overwrites the
// same output planes, so the last one remains. Apart from header errors, the status follows the
// last picture decoded. A lone first field yields MPEG2DEC_E_STREAM, but secondField stays in the
// context, so its partner can arrive in the next call.
int32_t MPEG2DEC_Decode(MPEG2DEC_HANDLE handle, MPEG2DEC_FRAME* frame)
{
    MPEG2DEC_CONTEXT* ctx = Context(handle);
    if (!ctx || !frame)
        return MPEG2DEC_E_HANDLE;
    // The output is a plain byte copy, so planes of any alignment are taken
    // (a chroma plane at 5/4 of an odd-sized luma plane is not 16-aligned).
    if (!frame->input || !frame->luma0 || !frame->cb0 || !frame->cr0)
        return MPEG2DEC_E_ARGUMENT;
    if (frame->inputLength < 4)
        return MPEG2DEC_E_STREAM;
    frame->widthOut = ctx->width;
    frame->heightOut = ctx->height;
    Mpeg2InitReader(&ctx->reader, frame->input, frame->inputLength);

    bool anyPicture = false, completed = false;
    while (Mpeg2NextStartCode(&ctx->reader)) {
        int32_t result;
        const Dispatch d = DispatchStartCode(ctx, &result);
        if (d == DISPATCH_FOREIGN) {
            // A system start code behind a decoded picture ends the input;
            // ahead of any picture it is refused.
            if (anyPicture)
                break;
            return result;
        }
        if (result != MPEG2DEC_OK)
            return result;
        if (d != DISPATCH_SLICE)
            continue;
        const bool completes = CompletesFrame(ctx);
        // The start code that ends the picture stays in the reader, so the next search finds it
        // again. A failed picture does not stop the loop.
        const int32_t r = Mpeg2DecodePictureData(ctx);
        completed = completes && r == MPEG2DEC_OK;
        AfterPicture(ctx);
        anyPicture = true;
        if (completed)
            CopyOut(ctx, FinishedPicture(ctx), frame->luma0, frame->cb0, frame->cr0);
    }
    return completed ? MPEG2DEC_OK : MPEG2DEC_E_STREAM;
}

// Decodes headers up to and including one picture, then returns and ignores the rest of the input.
// The result is 3 when a frame was completed and copied out, 2 after a first field, which writes
// no output planes.
int32_t MPEG2DEC_DecodePicture(MPEG2DEC_HANDLE handle, MPEG2DEC_PICTURE* picture)
{
    MPEG2DEC_CONTEXT* ctx = Context(handle);
    if (!ctx || !picture)
        return MPEG2DEC_E_HANDLE;
    if (!picture->input || !picture->planes || !picture->planes->luma || !picture->planes->cb ||
        !picture->planes->cr)
        return MPEG2DEC_E_ARGUMENT;
    if (picture->inputLength <= 0)
        return MPEG2DEC_E_RANGE;
    picture->cleared = 0;
    Mpeg2InitReader(&ctx->reader, picture->input, picture->inputLength);
    while (Mpeg2NextStartCode(&ctx->reader)) {
        int32_t result;
        const Dispatch d = DispatchStartCode(ctx, &result);
        if (d == DISPATCH_FOREIGN || d == DISPATCH_SEQUENCE_END)
            return MPEG2DEC_E_STREAM;
        if (result != MPEG2DEC_OK)
            return result;
        if (d != DISPATCH_SLICE)
            continue;
        const bool completes = CompletesFrame(ctx);
        const int32_t r = Mpeg2DecodePictureData(ctx);
        picture->codingType = ctx->pictureCodingType;
        AfterPicture(ctx);
        if (r != MPEG2DEC_OK)
            return r;
        if (!completes)
            return 2;
        CopyOut(ctx, FinishedPicture(ctx), picture->planes->luma, picture->planes->cb, picture->planes->cr);
        return 3;
    }
    return MPEG2DEC_E_STREAM;
}

namespace {

// Output slot and status of a picture for MPEG2DEC_DecodeUnits; false when
// the picture is not decoded.
bool ChooseSlot(const MPEG2DEC_CONTEXT* ctx, int32_t selection, int* slot, int* status)
{
    const int32_t type = ctx->pictureCodingType, mode = ctx->outputMode;
    *slot = 0;
    *status = 1;
    if (selection == 0 || type == MPEG2_PICTURE_I)
        return true;
    // Here only bit 0 of the mode counts: with it set, P goes to slot 1 and B to slot 0; without
    // it P goes to slot 0 and B is not decoded.
    if (selection == 1) {
        if (type == MPEG2_PICTURE_P) {
            if (mode & 1) {
                *slot = 1;
                *status = 0;
            }
            return true;
        }
        *status = 2;
        return (mode & 1) != 0;
    }
    if (type == MPEG2_PICTURE_P) {
        if (mode == 1 || mode == 2) {
            *slot = 1;
            *status = 0;
        } else if (mode == 3) {
            *slot = 2;
            *status = 0;
        }
        return true;
    }
    // bCounter was already raised for this picture: with frame pictures it is 2 at the first B
    // after a reference and 4 at the next. In mode 3 the order P B B thus fills slots 2, 0 and 1.
    if (ctx->bCounter <= 2) {
        if (mode == 1) {
            *status = 2;
            return true;
        }
        if (mode == 3) {
            *status = 0;
            return true;
        }
        return false;
    }
    if (mode == 2) {
        *status = 2;
        return true;
    }
    if (mode == 3) {
        *slot = 1;
        *status = 3;
        return true;
    }
    return false;
}

}  // namespace

// Looks only at the first start code of each unit, so headers and slice data have to come as
// separate units. All nine output planes must be present and 16-byte aligned, even those the
// selection leaves unused. An empty unit or one without a start code ends the call with 0.
int32_t MPEG2DEC_DecodeUnits(MPEG2DEC_HANDLE handle, const MPEG2DEC_UNIT* units, int32_t count, int32_t selection,
                             MPEG2DEC_FRAME* frame)
{
    MPEG2DEC_CONTEXT* ctx = Context(handle);
    if (!ctx || !units || !frame)
        return MPEG2DEC_E_ARGUMENT;
    uint8_t* const planes[9] = {frame->luma0, frame->cb0, frame->cr0, frame->luma1, frame->cb1,
                                frame->cr1,   frame->luma2, frame->cb2, frame->cr2};
    for (uint8_t* p : planes)
        if (!p || !Aligned16(p))
            return MPEG2DEC_E_ARGUMENT;
    if (selection < 0 || selection > 2 || count < 0)
        return MPEG2DEC_E_RANGE;

    int32_t status = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!units[i].input || units[i].inputLength <= 0)
            return 0;
        Mpeg2InitReader(&ctx->reader, units[i].input, units[i].inputLength);
        if (!Mpeg2NextStartCode(&ctx->reader))
            return 0;
        int32_t result;
        const Dispatch d = DispatchStartCode(ctx, &result);
        if (result != MPEG2DEC_OK)
            return result;
        if (d != DISPATCH_SLICE)
            continue;

        const bool completes = CompletesFrame(ctx);
        if (ctx->pictureCodingType == MPEG2_PICTURE_B) {
            if (completes)
                ctx->bCounter += 2;
        } else {
            ctx->bCounter = 0;
            if (completes)
                ctx->refCounter += 2;
        }
        int slot, chosen;
        if (!ChooseSlot(ctx, selection, &slot, &chosen))
            continue;
        const int32_t r = Mpeg2DecodePictureData(ctx);
        if (r != MPEG2DEC_OK) {
            AfterPicture(ctx);
            return r;
        }
        // A top field is decoded but not copied; it takes a bottom field or frame picture to reach
        // the output planes.
        if (ctx->pictureStructure == MPEG2_TOP_FIELD) {
            status = 0;
        } else {
            // A chosen status of 0 keeps the status of an earlier unit in this call.
            if (chosen > 0)
                status = chosen;
            CopyOut(ctx, FinishedPicture(ctx), planes[3 * slot], planes[3 * slot + 1], planes[3 * slot + 2]);
        }
        AfterPicture(ctx);
    }
    return status;
}

int32_t MPEG2DEC_SetOutputMode(MPEG2DEC_HANDLE handle, int32_t mode)
{
    if (!handle)
        return MPEG2DEC_E_ARGUMENT;
    Context(handle)->outputMode = mode & 3;
    return MPEG2DEC_OK;
}

int32_t MPEG2DEC_SetSkipLevel(MPEG2DEC_HANDLE handle, int32_t level)
{
    if (!handle)
        return MPEG2DEC_E_HANDLE;
    Context(handle)->skipLevel = level < 0 ? 0 : level;
    return MPEG2DEC_OK;
}

int32_t MPEG2DEC_EnableUserData(MPEG2DEC_HANDLE handle, int32_t flag)
{
    if (!handle)
        return MPEG2DEC_E_HANDLE;
    Context(handle)->userData = flag;
    return MPEG2DEC_OK;
}

// Gives the bytes MPEG2DEC_SaveReference writes: the three planes with 64 extra each, which for
// 720 x 576 is 414720 + 207360 + 192 = 622272.
int32_t MPEG2DEC_GetReferenceSize(MPEG2DEC_HANDLE handle, int32_t* size)
{
    if (!handle || !size)
        return MPEG2DEC_E_HANDLE;
    const MPEG2DEC_CONTEXT* ctx = Context(handle);
    const int32_t s = ctx->stride * ctx->roundedHeight;
    *size = s + 2 * (s / 4) + 192;
    return MPEG2DEC_OK;
}

// Writes luma, Cb and Cr back to back with no header, so the buffer needs the size from
// MPEG2DEC_GetReferenceSize.
int32_t MPEG2DEC_SaveReference(MPEG2DEC_HANDLE handle, uint8_t* buffer)
{
    if (!handle)
        return MPEG2DEC_E_HANDLE;
    if (!buffer)
        return MPEG2DEC_E_ARGUMENT;
    const MPEG2DEC_CONTEXT* ctx = Context(handle);
    const size_t s = size_t(ctx->stride) * size_t(ctx->roundedHeight);
    std::memcpy(buffer, ctx->backward.luma, s + 64);
    std::memcpy(buffer + s + 64, ctx->backward.cb, s / 4 + 64);
    std::memcpy(buffer + s + 64 + s / 4 + 64, ctx->backward.cr, s / 4 + 64);
    return MPEG2DEC_OK;
}

// Mirrors MPEG2DEC_SaveReference. Nothing in the buffer tells its dimensions, so it must come from
// an instance with the same rounded width and height.
int32_t MPEG2DEC_LoadReference(MPEG2DEC_HANDLE handle, const uint8_t* buffer)
{
    if (!handle)
        return MPEG2DEC_E_HANDLE;
    if (!buffer)
        return MPEG2DEC_E_ARGUMENT;
    const MPEG2DEC_CONTEXT* ctx = Context(handle);
    const size_t s = size_t(ctx->stride) * size_t(ctx->roundedHeight);
    std::memcpy(ctx->backward.luma, buffer, s + 64);
    std::memcpy(ctx->backward.cb, buffer + s + 64, s / 4 + 64);
    std::memcpy(ctx->backward.cr, buffer + s + 64 + s / 4 + 64, s / 4 + 64);
    return MPEG2DEC_OK;
}

int32_t MPEG2DEC_GetVersion()
{
    return kVersion;
}

// Reads the two 12-bit sizes behind a sequence start code at the very start of data; size needs
// room for two values. Bytes 2D 02 40 give 0x2D0 = 720 and 0x240 = 576.
int32_t MPEG2DEC_GetSequenceSize(const uint8_t* data, int32_t length, int32_t* size)
{
    if (!data)
        return MPEG2DEC_E_ARGUMENT;
    if (!size)
        return MPEG2DEC_E_HANDLE;
    if (length < 7)
        return MPEG2DEC_E_RANGE;
    // Anything but a sequence header would yield a made-up size.
    if (data[0] != 0 || data[1] != 0 || data[2] != 1 || data[3] != 0xB3)
        return MPEG2DEC_E_STREAM;
    size[0] = (int32_t(data[4]) << 4) | (data[5] >> 4);
    size[1] = (int32_t(data[5] & 0x0F) << 8) | data[6];
    return MPEG2DEC_OK;
}

// Looks for the first picture start code and reports its coding type as 0 for I, 1 for P, 2 for B.
// The type sits in the sixth byte, so a start code closer to the end than that is not found.
int32_t MPEG2DEC_ParseHeader(const uint8_t* data, int32_t length, int32_t* type)
{
    if (!data)
        return MPEG2DEC_E_ARGUMENT;
    if (!type)
        return MPEG2DEC_E_HANDLE;
    if (length < 4)
        return MPEG2DEC_E_STREAM;
    for (int32_t i = 0; i + 5 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] != 0)
            continue;
        // That field fills byte i + 4 and the top two bits of byte i + 5, which leaves the type in
        // bits 5 to 3: 0x10 gives 2, a P picture.
        const int coding = (data[i + 5] >> 3) & 7;  // behind the 10-bit temporal_reference
        if (coding < 1 || coding > 3)
            return MPEG2DEC_E_STREAM;
        *type = coding - 1;
        return MPEG2DEC_OK;
    }
    return MPEG2DEC_E_STREAM;
}
