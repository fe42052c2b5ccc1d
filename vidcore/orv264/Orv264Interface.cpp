// ORV264DEC_ entry points: sizing and carving the caller's block, options,
// user data and the frame loop over the pictures of one frame.
#include <cstring>

#include "orv264/Orv264Dec.h"
#include "orv264/Orv264Internal.h"
#include "orv264/dsp/OrvDsp.h"

namespace {

// Total_zeros lookup widths (4x4 blocks, TotalCoeff 1..15).
const uint8_t kTotalZerosBits[15] = {9, 6, 6, 5, 5, 6, 6, 6, 6, 5, 4, 4, 3, 2, 1};
constexpr uint32_t kCoeffTokenBytes = 9216;

// Hands out consecutive areas, each size rounded up to 64 bytes (100 takes 128), so areas stay
// 64-byte aligned as long as base + offset starts aligned. A failed take leaves offset alone, so a
// later smaller one may still succeed; ok stays false, which is why it is tested once at the end.
struct Carver {
    uintptr_t base;
    uint64_t capacity;
    uint64_t offset;
    bool ok = true;
    uint8_t* take(uint64_t bytes)
    {
        bytes = (bytes + 63) & ~uint64_t(63);
        const uint64_t next = offset + bytes;
        // An area that ends exactly at the capacity is refused too, so the block must be at least
        // one byte larger than what is carved.
        if (next >= capacity) {
            ok = false;
            return nullptr;
        }
        uint8_t* p = reinterpret_cast<uint8_t*>(base + offset);
        offset = next;
        return p;
    }
};

struct Geometry {
    int32_t W, H, F;
    uint32_t M;
    bool interlaced;
    bool crop;
};

// Interlaced heights are rounded twice, since half of a multiple of 16 need not be one: 360 gives
// a frame of 368, half is 184, so H is 192 and F is 384. F then differs from the display height
// and crop is set.
Geometry GeometryOf(int32_t width, int32_t height, bool interlaced)
{
    Geometry g{};
    g.W = (width + 15) & ~15;
    const int32_t frame = (height + 15) & ~15;
    // A field is a whole number of macroblock rows too.
    g.H = interlaced ? ((frame / 2 + 15) & ~15) : frame;
    g.F = interlaced ? 2 * g.H : g.H;
    g.M = uint32_t(g.W / 16) * uint32_t(g.H / 16);
    g.interlaced = interlaced;
    g.crop = g.W != width || g.F != height;
    return g;
}

void CarveRefSet(Carver& c, const Geometry& g, ORV264_REF_SET* set)
{
    // The border of 32 samples on each side adds 64 to both dimensions. A quarter of the product
    // is exactly a chroma plane of (W / 2 + 32) by (H / 2 + 32).
    const uint64_t lumaRef = uint64_t(g.W + 64) * uint64_t(g.H + 64);
    set->colMv = reinterpret_cast<ORV264_MV*>(c.take(uint64_t(g.M) * 4));
    set->mbByte = c.take(g.M);
    set->refY[0] = c.take(lumaRef);
    set->refY[1] = c.take(lumaRef);
    set->refU[0] = c.take(lumaRef / 4);
    set->refV[0] = c.take(lumaRef / 4);
    set->refU[1] = c.take(lumaRef / 4);
    set->refV[1] = c.take(lumaRef / 4);
    set->prevOutY = c.take(uint64_t(g.W) * uint64_t(g.H));
    set->filterState =
        reinterpret_cast<uint16_t*>(c.take(uint64_t(g.H / 4 + 2) * uint64_t(g.W / 4 + 2) * 2));
}

// Carves every area after the instance; false when the block is too small.
bool CarveLayout(Carver& c, const Geometry& g, ORV264DEC_CONTEXT* ctx)
{
    // 24 counts per macroblock plus one extra entry at the left end: W = 720 gives 46 entries,
    // 1104 bytes.
    const uint64_t row = uint64_t(g.W / 16 + 1) * 24;
    ctx->nzRow[0] = reinterpret_cast<int8_t*>(c.take(row));
    ctx->nzRow[1] = reinterpret_cast<int8_t*>(c.take(row));
    ctx->mbInfo = reinterpret_cast<ORV264_MB_INFO*>(c.take(uint64_t(g.M) * 4));
    ctx->intraModes = reinterpret_cast<int8_t*>(c.take(uint64_t(g.M) * 16));
    ctx->refFlag[0] = c.take(g.M);
    ctx->refFlag[1] = c.take(g.M);
    ctx->directMv[0] = reinterpret_cast<ORV264_MV*>(c.take(uint64_t(g.M) * 4));
    ctx->directMv[1] = reinterpret_cast<ORV264_MV*>(c.take(uint64_t(g.M) * 4));
    ctx->listMv[0] = reinterpret_cast<ORV264_MV*>(c.take(uint64_t(g.M) * 4));
    ctx->listMv[1] = reinterpret_cast<ORV264_MV*>(c.take(uint64_t(g.M) * 4));
    for (int k = 0; k < 15; ++k)
        ctx->totalZerosTables[k] = c.take(uint64_t(2) << kTotalZerosBits[k]);
    ctx->coeffTokenTables = c.take(kCoeffTokenBytes);
    CarveRefSet(c, g, &ctx->sets[0]);
    // Without interlacing the second set copies the pointers, not the areas, so both sets reach
    // the same memory.
    if (g.interlaced)
        CarveRefSet(c, g, &ctx->sets[1]);
    else
        ctx->sets[1] = ctx->sets[0];
    ctx->watermarkSize = uint32_t(uint64_t(g.W) * uint64_t(g.F) / 256 * 4);
    ctx->watermark = c.take(ctx->watermarkSize);
    if (g.crop) {
        const uint64_t luma = uint64_t(g.W) * uint64_t(g.F);
        ctx->internalY = c.take(luma);
        ctx->internalU = c.take(luma / 4);
        ctx->internalV = c.take(luma / 4);
    }
    return c.ok;
}

constexpr uint64_t kInstanceBytes = (sizeof(ORV264DEC_CONTEXT) + 63) & ~uint64_t(63);

ORV264DEC_CONTEXT* Ctx(void* handle)
{
    return static_cast<ORV264DEC_CONTEXT*>(handle);
}

}  // namespace

int32_t ORV264DEC_GetMemSize(ORV264DEC_PARAM* param)
{
    if (!param || !param->interlace)
        return ORV264DEC_ERR_ARG;
    if (param->width <= 0 || param->height <= 0 || (param->width & 15))
        return ORV264DEC_ERR_SIZE;
    const Geometry g = GeometryOf(param->width, param->height, *param->interlace != 0);
    // Sized on a scratch record: only the offsets are used.
    ORV264DEC_CONTEXT scratch;
    // With base 0 the pointers stored in the scratch record are bare offsets and must not be
    // dereferenced. The offset starts behind the instance so that its bytes are counted.
    Carver c{0, kOrvMemoryCapacity, kInstanceBytes};
    if (!CarveLayout(c, g, &scratch)) {
        param->memSize = 0;
        return ORV264DEC_ERR_MEMORY;
    }
    // The slack covers up to 63 bytes lost to aligning the caller's memory and the spare byte that
    // take() insists on.
    param->memSize = uint32_t(c.offset + kOrvAlignSlack);
    return ORV264DEC_OK;
}

// The instance lives inside the caller's memory, so the handle is valid only as long as that block
// is. *handle is written only on success.
int32_t ORV264DEC_Create(ORV264DEC_PARAM* param, void** handle)
{
    OrvDsp_Init();
    if (!param || !handle || !param->interlace)
        return ORV264DEC_ERR_ARG;
    if (!param->memory)
        return ORV264DEC_ERR_MEMORY;
    const bool interlaced = *param->interlace != 0;
    if (interlaced && param->height < 350)
        return ORV264DEC_ERR_SIZE;
    if (param->width <= 0 || param->height <= 0)
        return ORV264DEC_ERR_SIZE;
    const uintptr_t base = reinterpret_cast<uintptr_t>(param->memory);
    const uintptr_t start = (base + 63) & ~uintptr_t(63);
    if (uint64_t(start - base) + kInstanceBytes >= param->memSize)
        return ORV264DEC_ERR_MEMORY;
    // Clearing gives the fields not set below their start values: options off, and null internal
    // planes when nothing is cropped.
    std::memset(param->memory, 0, param->memSize);
    auto* ctx = reinterpret_cast<ORV264DEC_CONTEXT*>(start);
    const Geometry g = GeometryOf(param->width, param->height, interlaced);
    ctx->codedWidth = g.W;
    ctx->codedHeight = g.H;
    ctx->frameHeight = g.F;
    ctx->displayWidth = param->width;
    ctx->displayHeight = param->height;
    ctx->interlaced = interlaced ? 1 : 0;
    ctx->mbWidth = g.W / 16;
    ctx->mbHeight = g.H / 16;
    ctx->mbCount = int32_t(g.M);
    ctx->skipLevel = 2;
    ctx->level = 20;
    ctx->sliceType = ORV_SLICE_I;
    ctx->lastAnchorSliceType = ORV_SLICE_I;
    ctx->lastOutputWasI = 0;
    Carver c{base, param->memSize, uint64_t(start - base) + kInstanceBytes};
    if (!CarveLayout(c, g, ctx))
        return ORV264DEC_ERR_MEMORY;
    // Both coefficient-count rows: the entry left of the first macroblock is absent.
    std::memset(ctx->nzRow[0], 0x80, 24);
    std::memset(ctx->nzRow[1], 0x80, 24);
    // The cleared value 0 would mark every macroblock as inter from a P picture before one was
    // decoded.
    for (int s = 0; s < 2; ++s)
        std::memset(ctx->sets[s].mbByte, 0xFF, g.M);
    *handle = ctx;
    return ORV264DEC_OK;
}

int32_t ORV264DEC_SetPostProcess1(void* handle, int32_t value)
{
    if (!handle)
        return ORV264DEC_ERR_ARG;
    Ctx(handle)->deblockB = value;
    return ORV264DEC_OK;
}

int32_t ORV264DEC_SetPostProcess0(void* handle, int32_t value)
{
    if (!handle)
        return ORV264DEC_ERR_ARG;
    Ctx(handle)->temporalFilter = value;
    return ORV264DEC_OK;
}

int32_t ORV264DEC_SetSkipLevel(void* handle, int32_t level)
{
    if (!handle)
        return ORV264DEC_ERR_ARG;
    // Upper limit on the B pictures decoded per frame. It needs no clamp at the top, because
    // Decode takes the smaller of this and the frame's own count.
    Ctx(handle)->skipLevel = level < 0 ? 0 : level;
    return ORV264DEC_OK;
}

int32_t ORV264DEC_EnableUserData(void* handle, int32_t value)
{
    if (!handle)
        return ORV264DEC_ERR_ARG;
    Ctx(handle)->userData = value;
    return ORV264DEC_OK;
}

// *data points into the instance's own buffer, so the bytes must be used before the next Decode.
// When the result is 0 or an error, *data is not written.
int32_t ORV264DEC_GetUserData(void* handle, const uint8_t** data)
{
    if (!handle || !data)
        return ORV264DEC_ERR_ARG;
    ORV264DEC_CONTEXT* ctx = Ctx(handle);
    if (!ctx->userData || ctx->watermarkSize < 6)
        return 0;
    const uint8_t* w = ctx->watermark;
    if (std::memcmp(w, "ZWMI", 4) != 0 && std::memcmp(w, "UWMI", 4) != 0)
        return 0;
    // Low byte first: bytes 44 and 1 give 44 + 256 = 300.
    const int32_t length = w[4] | (w[5] << 8);
    const int64_t limit = int64_t(ctx->codedWidth) * ctx->codedHeight / 256 * 4 - 8;
    if (length > limit)
        return 0;
    *data = w + 6;
    return length;
}

// The data holds the anchor first and then the B pictures, but the anchor goes to the last output
// slot and the B pictures to the slots before it. With a PBB frame and skip level 1, the anchor
// fills planes[1], the first B fills planes[0], and the second B is not decoded. After an error
// pictureCount may already be set, so the result has to be checked first.
int32_t ORV264DEC_Decode(void* handle, ORV264DEC_IO* io)
{
    if (!handle || !io || !io->frameInfo)
        return ORV264DEC_ERR_ARG;
    if (!io->data)
        return ORV264DEC_ERR_MEMORY;
    ORV264DEC_CONTEXT* ctx = Ctx(handle);
    int bCount;
    switch (io->frameInfo->frameType) {
    case ORV264_FRAME_I:
    case ORV264_FRAME_P:
        bCount = 0;
        break;
    case ORV264_FRAME_PB:
        bCount = 1;
        break;
    case ORV264_FRAME_PBB:
        bCount = 2;
        break;
    default:
        return ORV264DEC_ERR_FRAMETYPE;
    }
    // Planes are required for every picture of the frame type, even those the skip level leaves
    // unfilled.
    for (int k = 0; k <= bCount; ++k)
        for (int p = 0; p < 3; ++p) {
            const uintptr_t a = reinterpret_cast<uintptr_t>(io->planes[k][p]);
            if (!a || (a & 15))
                return ORV264DEC_ERR_MEMORY;
        }
    const int n = bCount < ctx->skipLevel ? bCount : ctx->skipLevel;
    io->frameInfo->pictureCount = n + 1;
    io->frameInfo->interlaced = ctx->interlaced;
    io->width = ctx->displayWidth;
    io->height = ctx->displayHeight;
    ctx->watermarkIndex = 0;
    // Breaks the tag that GetUserData compares, so a frame without a watermark does not report the
    // previous one.
    ctx->watermark[0] = 0;

    // Every picture must lie inside the data the caller gave.
    const uint8_t* at = io->data;
    int64_t left = io->dataLength;
    int64_t used = 0;
    if (!ORV264_DecodePicture(ctx, at, left, io->planes[n], &used))
        return ORV264DEC_ERR_PICTURE;
    // Kept aside because each B picture decoded below replaces ctx->sliceType.
    const int anchorType = ctx->sliceType;
    ctx->frameSliceTypes[n] = anchorType;
    // Counts the B pictures in the frame, not the ones decoded: a PBB frame gives 3 at any skip
    // level.
    ctx->anchorDistance = bCount + 1;
    for (int k = 0; k < n; ++k) {
        at += used;
        left -= used;
        if (!ORV264_DecodePicture(ctx, at, left, io->planes[k], &used))
            return ORV264DEC_ERR_PICTURE;
        ctx->frameSliceTypes[k] = ctx->sliceType;
    }
    if (ctx->temporalFilter)
        ORV264_TemporalFilterFrame(ctx, io->planes, n + 1, io->frameInfo->frameType == ORV264_FRAME_I);
    // Updated after the filter call, which therefore runs while the field still describes the
    // previous frame's anchor.
    ctx->lastAnchorSliceType = anchorType;
    return ORV264DEC_OK;
}
