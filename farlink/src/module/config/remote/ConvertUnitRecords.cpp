// Records that the decoder, alarm-host and video-control units' tables call:
// a u32 size, then fields at the same offsets on both sides.
#include <cstring>
#include <initializer_list>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "module/config/ConvertStreamInfo.h"
#include "module/config/remote/RemoteCtrlRecords.h"

namespace {

// The names mix units: U8, U16 and U32 count bits, while Raw32 is a block of 32 bytes copied
// without a change of order.
enum class F : uint8_t { U8, U16, U32, Raw32 };
struct Field {
    F kind;
    uint32_t at;
};

int Convert(uint8_t* wire, uint8_t* api, int direction, uint32_t size, const Field* fields, size_t n,
            uint32_t getError, uint32_t setError)
{
    // One loop serves both directions by choosing source and destination, so a field list is
    // written once. Offsets are not checked against size: every field listed must end within the
    // record.
    if (wire == nullptr || api == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const bool get = direction != 0;
    uint32_t stated;
    if (get) {
        stated = wire::GetBe32(wire);
    } else {
        std::memcpy(&stated, api, 4);
    }
    // A mismatch is found before the destination is touched. The error number depends on the
    // direction because the two callers report a wrong API size differently.
    if (stated != size) {
        SetLastErrorNumber(get ? getError : setError);
        return -1;
    }
    uint8_t* dst = get ? api : wire;
    const uint8_t* src = get ? wire : api;
    // Bytes that no field covers would otherwise keep whatever the buffer held, such as 5 to 7 and
    // 25 to 27 in the 1722 record.
    std::memset(dst, 0, size);
    if (get) {
        std::memcpy(dst, &size, 4);
    } else {
        wire::PutBe32(dst, size);
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t o = fields[i].at;
        switch (fields[i].kind) {
        case F::U8:
            dst[o] = src[o];
            break;
        case F::Raw32:
            std::memcpy(dst + o, src + o, 32);
            break;
        case F::U16: {
            uint16_t v;
            if (get) {
                v = wire::GetBe16(src + o);
                std::memcpy(dst + o, &v, 2);
            } else {
                std::memcpy(&v, src + o, 2);
                wire::PutBe16(dst + o, v);
            }
            break;
        }
        case F::U32: {
            uint32_t v;
            if (get) {
                v = wire::GetBe32(src + o);
                std::memcpy(dst + o, &v, 4);
            } else {
                std::memcpy(&v, src + o, 4);
                wire::PutBe32(dst + o, v);
            }
            break;
        }
        }
    }
    return 0;
}

const Field k1722[] = {{F::U8, 4},   {F::U32, 8},  {F::U32, 12}, {F::U32, 16},
                       {F::U16, 20}, {F::U16, 22}, {F::U8, 24},  {F::U32, 28}};
// The fields end at byte 43 of a 76-byte record; the remainder is always delivered as zero.
const Field k2013[] = {{F::Raw32, 4}, {F::U16, 36}, {F::U8, 38}, {F::U32, 40}};

} // namespace

int ConvertCfg1722(uint8_t* wire, uint8_t* api, int direction)
{
    return Convert(wire, api, direction, 48, k1722, sizeof k1722 / sizeof k1722[0], 6, 17);
}

int ConvertCfg2013(uint8_t* wire, uint8_t* api, int direction)
{
    return Convert(wire, api, direction, 76, k2013, sizeof k2013 / sizeof k2013[0], 6, 6);
}

namespace {

int Fail6147(uint32_t error)
{
    SetLastErrorNumber(error);
    return -1;
}

constexpr uint32_t k6147Size = 1296;
struct Text6147 {
    uint16_t off, width;
};
// Each width includes the closing zero, so the entries of width 4 carry at most three characters.
// The gaps between entries, such as 472 to 599, are not copied.
constexpr Text6147 k6147Texts[] = {{52, 32},  {84, 4},   {88, 64},  {152, 64}, {216, 64}, {280, 64}, {344, 64},
                                   {408, 64}, {600, 4},  {604, 64}, {668, 64}, {732, 64}, {796, 64}, {860, 64},
                                   {924, 64}, {1132, 32}};

// A width other than 2 is treated as 4. The value passes through a local variable because the
// offsets give no promise of alignment.
void Move6147(const uint8_t* src, uint8_t* dst, uint32_t off, uint32_t width, bool get)
{
    if (width == 2) {
        uint16_t v;
        if (get) {
            v = wire::GetBe16(src + off);
            std::memcpy(dst + off, &v, 2);
        } else {
            std::memcpy(&v, src + off, 2);
            wire::PutBe16(dst + off, v);
        }
        return;
    }
    uint32_t v;
    if (get) {
        v = wire::GetBe32(src + off);
        std::memcpy(dst + off, &v, 4);
    } else {
        std::memcpy(&v, src + off, 4);
        wire::PutBe32(dst + off, v);
    }
}

} // namespace

int ConvertCfg6147(uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return Fail6147(FLK_ERR_PARAMETER);
    }
    const bool get = direction != 0;
    const uint8_t* src = get ? wire : api;
    uint8_t* dst = get ? api : wire;
    std::memset(dst, 0, k6147Size);
    // Both head words are written as constants and never compared with the source, so a caller who
    // needs the size checked must do it first, as MemberCfg6147 does for the buffer lengths.
    const uint32_t head[2] = {k6147Size, 44};
    for (uint32_t k = 0; k < 2; ++k) {
        if (get) {
            std::memcpy(dst + 4 * k, &head[k], 4);
        } else {
            wire::PutBe32(dst + 4 * k, head[k]);
        }
    }
    Move6147(src, dst, 8, 2, get);
    Move6147(src, dst, 10, 2, get);
    dst[12] = src[12];
    Move6147(src, dst, 48, 4, get);
    // Copying stops at the first zero, so leftover bytes behind a text are not passed on; the
    // earlier clearing supplies the zeros.
    for (const Text6147& t : k6147Texts) {
        // Up to width - 1 characters, so that the text always ends with a zero.
        for (uint32_t i = 0; i + 1 < t.width && src[t.off + i] != 0; ++i) {
            dst[t.off + i] = src[t.off + i];
        }
    }
    for (uint32_t at : {1116u, 1124u}) {
        Move6147(src, dst, at, 2, get);   // the year; the other six bytes as they are
        std::memcpy(dst + at + 2, src + at + 2, 6);
    }
    std::memcpy(dst + 1164, src + 1164, 4);
    return 0;
}

int MemberCfg6147(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    // The converter clears and reads a full 1296 bytes on both sides without knowing any length,
    // so both spans are measured here. A short caller's buffer is a parameter error in either
    // direction, while the error for a short wire depends on the direction.
    if (wire.p == nullptr || api.p == nullptr || api.cap < k6147Size) {
        return Fail6147(FLK_ERR_PARAMETER);
    }
    if (wire.n < k6147Size) {
        return Fail6147(ctx->dwDirection != 0 ? 6 : 17);
    }
    return ConvertCfg6147(wire.p, api.p, int(ctx->dwDirection));
}

int ConvertCfg6144(uint8_t* wire, const uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The null check stands above this, so a missing buffer is an error even in the direction that
    // converts nothing.
    if (direction != 0) {
        return 0;
    }
    std::memset(wire, 0, kCfg6144Size);
    // The identifier is copied into a local object so that it is properly aligned for
    // ConvertStreamInfo, whatever address the caller's bytes have.
    FLK_STREAM_INFO id;
    std::memcpy(&id, api, sizeof id);
    ConvertStreamInfo(wire, &id, 0);
    // Reading with GetLe32 fixes the caller's side as little-endian, independent of the host.
    // After the 64 raw bytes that follow, 144 to 271 remain zero.
    wire::PutBe32(wire + 72, wire::GetLe32(api + 72));
    wire::PutBe32(wire + 76, wire::GetLe32(api + 76));
    std::memcpy(wire + 80, api + 80, 64);
    return 0;
}
