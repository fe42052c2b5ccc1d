/*
 * Checks the caller's arguments, builds a decoder instance inside the caller's block and hands
 * access units to the decode flow. H264DEC_GetMemSize runs first, because H264DEC_Create reads the
 * size it wrote; both apply the same parameter checks. The handle is the address of the context
 * record within the block, which the later calls cast back. Decoding clears the watermark tags
 * before each access unit, so H264DEC_GetUserData reports on the latest one. Probing a sequence
 * header needs no instance.
 */
#include <cstring>
#include <new>

#include "h264/H264Dec.h"
#include "h264/H264DecContext.h"
#include "h264/H264DecodeFlow.h"
#include "h264/H264Dsp.h"
#include "h264/H264SliceData.h"
#include "h264/H264TemporalFilter.h"

namespace {

// Next multiple of 16, for example 1080 to 1088; a multiple of 16 stays as it is.
constexpr int32_t RoundUp16(int32_t v) { return (v + 15) & ~15; }

// Checks shared by GetMemSize and Create; 1 when the record may be used.
uint32_t CheckParam(const H264DEC_PARAM* param)
{
    if (!param || !param->refCount)
        return H264DEC_ERR_NULL;
    int32_t refs = *param->refCount;
    if (refs > kH264MaxRefFrames || refs < 0)
        return H264DEC_ERR_REFS;
    // A picture has at least one macroblock; rounding must not overflow.
    if (param->width <= 0 || param->height <= 0 || param->width > 0x7FFFFF00 || param->height > 0x7FFFFF00)
        return H264DEC_ERR_PARAM;
    return H264DEC_OK;
}

bool HasTag(const uint8_t* p)
{
    return (p[0] == 'Z' || p[0] == 'U') && p[1] == 'W' && p[2] == 'M' && p[3] == 'I';
}

// Total size of a tagged block: the little-endian 16-bit payload length at bytes 4 and 5, plus 6
// for the tag and the length itself. Bytes 0x10, 0x01 give 272 + 6 = 278.
uint32_t TaggedLength(const uint8_t* p)
{
    return uint32_t(p[4] | (p[5] << 8)) + 6;
}

H264DEC_CONTEXT* Ctx(H264DEC_HANDLE h)
{
    return static_cast<H264DEC_CONTEXT*>(h);
}

}  // namespace

uint32_t H264DEC_GetMemSize(H264DEC_PARAM* param)
{
    uint32_t r = CheckParam(param);
    if (r != H264DEC_OK)
        return r;
    H264DEC_SIZING s{uint64_t(RoundUp16(param->width)), uint64_t(RoundUp16(param->height)), *param->refCount,
                     kH264MemoryLimit, 0};
    if (!H264DEC_SizeMemory(&s))
        return H264DEC_ERR_PARAM;
    // The slack covers the up to 63 bytes that H264DEC_Create skips for alignment. The total stays
    // below 1 GiB, so the sum fits 32 bits.
    param->memorySize = uint32_t(s.total + kH264AlignSlack);
    return H264DEC_OK;
}

uint32_t H264DEC_Create(H264DEC_PARAM* param, H264DEC_HANDLE* handle)
{
    if (!param || !handle)
        return H264DEC_ERR_NULL;
    uint32_t r = CheckParam(param);
    if (r != H264DEC_OK)
        return r;
    H264DSP_Init();
    *handle = nullptr;
    // Errors from here on leave a null handle; the earlier ones leave the caller's variable
    // untouched.
    if (!param->memory)
        return H264DEC_ERR_NULL;

    uint8_t* block = static_cast<uint8_t*>(param->memory);
    // Clears memorySize bytes, so the caller must have allocated at least that many.
    std::memset(block, 0, param->memorySize);
    // Bytes to the next 64-byte boundary: an address ending in 0x10 gives 48, an aligned one gives
    // 64 & 63 = 0.
    uintptr_t shift = (64 - (reinterpret_cast<uintptr_t>(block) & 63)) & 63;
    // Carving stops at the end of the caller's block, not at size bytes past
    // the aligned start.
    if (param->memorySize < shift + sizeof(H264DEC_CONTEXT))
        return H264DEC_ERR_PARAM;
    H264DEC_CONTEXT* ctx = new (block + shift) H264DEC_CONTEXT;
    ctx->base = block + shift;
    ctx->limit = param->memorySize - shift;
    ctx->cursor = 0;

    ctx->width = param->width;
    ctx->height = param->height;
    ctx->outWidth = param->width;
    ctx->outHeight = param->height;
    ctx->padWidth = RoundUp16(param->width);
    ctx->padHeight = RoundUp16(param->height);
    ctx->mbWidth = ctx->padWidth / 16;
    ctx->mbHeight = ctx->padHeight / 16;
    ctx->mbCount = ctx->mbWidth * ctx->mbHeight;
    ctx->cols4x4 = (ctx->padWidth / 4) | 1;
    ctx->refCount = *param->refCount;
    // 32 border bytes on each side; interleaved chroma rows are as wide as luma rows.
    ctx->lumaPitch = ctx->padWidth + 64;
    ctx->sliceType = 2;  // I
    ctx->picStructure = 3;
    std::memset(ctx->sps, 0xFF, sizeof(ctx->sps));
    std::memset(ctx->pps, 0xFF, sizeof(ctx->pps));

    if (!H264DEC_CarveMemory(ctx))
        return H264DEC_ERR_PARAM;
    H264DEC_InitRefLists(ctx);
    H264DEC_InitMbLoop(ctx);
    H264DEC_ResetTemporalFilter(ctx);
    *handle = ctx;
    return H264DEC_OK;
}

uint32_t H264DEC_SetPostProcess0(H264DEC_HANDLE handle, int value)
{
    H264DEC_CONTEXT* ctx = Ctx(handle);
    if (!ctx)
        return H264DEC_ERR_NULL;
    // Only the low byte counts, so 256 switches the filter off.
    uint8_t flag = uint8_t(value & 0xFF);
    // Switching the noise filter on starts it afresh.
    if (flag && !ctx->postProcess0)
        H264DEC_ResetTemporalFilter(ctx);
    ctx->postProcess0 = flag;
    return H264DEC_OK;
}

uint32_t H264DEC_SetPostProcess1(H264DEC_HANDLE handle, int value)
{
    H264DEC_CONTEXT* ctx = Ctx(handle);
    if (!ctx)
        return H264DEC_ERR_NULL;
    ctx->postProcess1 = uint8_t(value & 0xFF);
    return H264DEC_OK;
}

uint32_t H264DEC_EnableUserData(H264DEC_HANDLE handle, int value)
{
    H264DEC_CONTEXT* ctx = Ctx(handle);
    if (!ctx)
        return H264DEC_ERR_NULL;
    ctx->userData = value != 0;
    return H264DEC_OK;
}

uint32_t H264DEC_GetUserData(H264DEC_HANDLE handle, uint8_t** block)
{
    H264DEC_CONTEXT* ctx = Ctx(handle);
    if (!ctx || !block)
        return H264DEC_ERR_NULL;
    if (!ctx->userData)
        return 0;
    // Upper bound for a block in wmMode: 1920x1088 gives 119 * 67 = 7973 bytes, a picture one
    // macroblock wide or high gives 0.
    uint32_t modeRoom = uint32_t((ctx->mbWidth - 1) * (ctx->mbHeight - 1));
    // A tagged block here wins over one in wmCoeff. If its stated length exceeds the room, the
    // result is 0 although the address is already set.
    if (HasTag(ctx->wmMode)) {
        *block = ctx->wmMode;
        uint32_t len = TaggedLength(ctx->wmMode);
        return len <= modeRoom ? len : 0;
    }
    *block = ctx->wmCoeff;
    if (HasTag(ctx->wmCoeff)) {
        uint32_t len = TaggedLength(ctx->wmCoeff);
        return len <= uint32_t(4 * ctx->mbCount) ? len : 0;
    }
    // Without a tag the write position serves as the length, so a nonzero result does not imply a
    // tagged block.
    return ctx->wmCoeffPos;
}

uint32_t H264DEC_ParseSequenceHeader(uint8_t* data, uint32_t length, H264DEC_SEQ_INFO* info)
{
    if (!info || !info->detail)
        return H264DEC_ERR_NULL;
    if (!data)
        return H264DEC_ERR_PARAM;
    info->width = 0;
    info->height = 0;
    std::memset(info->detail, 0, sizeof(*info->detail));
    uint32_t removed = H264DEC_RemoveEmulationPrevention(data, length);
    uint32_t shortened = length - removed;
    H264DEC_BITSTREAM bs;
    // Skips the NAL header byte. With length 30 and 2 bytes removed, 27 bytes or 216 bits remain;
    // the tests for zero keep the unsigned subtraction from wrapping.
    H264DEC_InitBitReaderAt(&bs, data + (shortened ? 1 : 0), shortened ? shortened - 1 : 0);
    bs.payloadBits = int32_t(shortened ? (shortened - 1) * 8 : 0);
    return H264DEC_ProbeSps(&bs, info);
}

uint32_t H264DEC_Decode(H264DEC_HANDLE handle, H264DEC_IO* io)
{
    H264DEC_CONTEXT* ctx = Ctx(handle);
    if (!ctx || !io || !io->frameInfo)
        return H264DEC_ERR_NULL;
    // Null counts as misaligned, so a missing plane yields H264DEC_ERR_PARAM.
    auto misaligned = [](const uint8_t* p) { return !p || (reinterpret_cast<uintptr_t>(p) & 15) != 0; };
    if (!io->input || misaligned(io->y) || misaligned(io->cb) || misaligned(io->cr))
        return H264DEC_ERR_PARAM;
    // Wiping the four tag bytes is enough to keep HasTag from matching the previous unit's block.
    std::memset(ctx->wmCoeff, 0, 4);
    std::memset(ctx->wmMode, 0, 4);
    ctx->wmCoeffPos = 0;
    ctx->iSliceSeen = 0;
    ctx->mbDecoded = 0;
    return H264DEC_DecodeAccessUnit(ctx, io);
}
