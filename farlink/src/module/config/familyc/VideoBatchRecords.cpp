/*
 * Converts the records of five batch commands between wire and caller form. The converters check
 * the buffers, let Hold compare both spans with the item count, and then step through the items at
 * fixed strides, clearing each destination before it is filled so that bytes no field covers are
 * zero. 6105 and 3248 work both ways, while the others convert only what the device sent. The
 * member functions pass the context's count, and its direction where the converter takes one.
 */
#include "module/config/familyc/VideoBatchRecords.h"

#include <cstring>

#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/VcaNestedBlocks.h"

namespace {

// The source is big-endian when reading from the device and host order when sending; the two
// offsets may differ, as they do in 5081.
void Swap32(const uint8_t* src, uint8_t* dst, bool toHost)
{
    if (toHost) {
        PutHost<uint32_t>(dst, GetBe32(src));
    } else {
        PutBe32(dst, GetHost<uint32_t>(src));
    }
}

// Both spans must hold n items; a short wire is the device's fault (6), a short
// caller record the caller's (17).
bool Hold(const char* name, uint64_t n, WireSpan wire, uint32_t wireItem, ApiSpan api, uint32_t apiItem, bool get)
{
    // The 64-bit n keeps the products from wrapping. Two items of 5081 need 2 * 1096 = 2192 wire
    // bytes and 2 * 1336 = 2672 caller bytes.
    if (wire.n < n * wireItem) {
        ConvFail(name, get ? 6 : 17, "wire bytes", wire.n);
        return false;
    }
    if (api.cap < n * apiItem) {
        ConvFail(name, FLK_ERR_PARAMETER, "caller bytes", api.cap);
        return false;
    }
    return true;
}

constexpr uint32_t k6105 = 36, k5057 = 292, k5081Wire = 1096, k5081Api = 1336, k20000 = 32, k3248 = 68;

} // namespace

int ConvertCfg6105(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("ConvertCfg6105");
    }
    // Raised before Hold, so a count of 0 still demands 36 bytes on both sides.
    const uint64_t n = count == 0 ? 1 : count;
    const bool get = direction != 0;
    if (!Hold("ConvertCfg6105", n, wire, k6105, api, k6105, get)) {
        return -1;
    }
    uint8_t* src = get ? wire.p : api.p;
    uint8_t* dst = get ? api.p : wire.p;
    // Six words fill 24 of an item's 36 bytes; the last 12 stay zero from here.
    std::memset(dst, 0, n * k6105);
    for (uint64_t i = 0; i < n; ++i) {
        for (uint32_t k = 0; k < 6; ++k) {
            Swap32(src + i * k6105 + 4 * k, dst + i * k6105 + 4 * k, get);
        }
    }
    return 0;
}

int ConvertCfg5057(uint32_t count, WireSpan wire, ApiSpan api)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("ConvertCfg5057");
    }
    if (!Hold("ConvertCfg5057", count, wire, k5057, api, k5057, true)) {
        return -1;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* w = wire.p + i * k5057;
        uint8_t* a = api.p + i * k5057;
        std::memset(a, 0, k5057);
        // A larger total is accepted, yet the walk still steps 292 bytes to the next item. The
        // caller's item is already cleared, so a refused one reads as zeros.
        if (ReadVersionedHead(w).total < k5057) {
            return ConvFail("ConvertCfg5057", FLK_ERR_VERSION_MISMATCH, "length", ReadVersionedHead(w).total);
        }
        PutHost<uint32_t>(a, k5057);
        std::memcpy(a + 4, w + 4, 32);
        // Ends at byte 39; the rest of the 292 stays zero.
        std::memcpy(a + 36, w + 36, 3);
    }
    return 0;
}

int ConvertCfg5081(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    // Tested before the pointers, so the sending direction succeeds even with null buffers.
    if (direction == 0) {
        return 0;
    }
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("ConvertCfg5081");
    }
    if (!Hold("ConvertCfg5081", count, wire, k5081Wire, api, k5081Api, true)) {
        return -1;
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* w = wire.p + i * k5081Wire;
        uint8_t* a = api.p + i * k5081Api;
        std::memset(a, 0, k5081Api);
        // Here the size is a full 32-bit word and must match exactly, unlike the minimum total in
        // 5057.
        if (GetBe32(w) != k5081Wire) {
            return ConvFail("ConvertCfg5081", FLK_ERR_VERSION_MISMATCH, "size", GetBe32(w));
        }
        PutHost<uint32_t>(a, k5081Api);
        std::memcpy(a + 4, w + 4, 32);
        Swap32(w + 36, a + 36, true);
        // The two sides drift apart here: an address block spans 64 wire bytes (40 to 104) and 184
        // caller bytes (40 to 224). After two blocks the caller's offsets are 240 ahead, 408
        // against 168, and stay so to the end, 1336 against 1096.
        ConvertIPAddrBlock(w + 40, a + 40, 1);
        ConvertIPAddrBlock(w + 104, a + 224, 1);
        for (uint32_t k = 0; k < 4; ++k) {
            Swap32(w + 168 + 4 * k, a + 408 + 4 * k, true);
        }
        // 99 words are 396 bytes, which leads from 184 to 580 on the wire and from 424 to 820 for
        // the caller.
        for (uint32_t k = 0; k < 99; ++k) {
            Swap32(w + 184 + 4 * k, a + 424 + 4 * k, true);
        }
        std::memcpy(a + 820, w + 580, 160);
        std::memcpy(a + 980, w + 740, 96);
        Swap32(w + 836, a + 1076, true);
        std::memcpy(a + 1080, w + 840, 256);
    }
    return 0;
}

int ConvertCfg20000(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    // Returns without setting an error here, and before the pointers are looked at.
    if (direction == 0) {
        return -1;
    }
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("ConvertCfg20000");
    }
    if (!Hold("ConvertCfg20000", count, wire, k20000, api, k20000, true)) {
        return -1;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* w = wire.p + i * k20000;
        uint8_t* a = api.p + i * k20000;
        std::memset(a, 0, k20000);
        // The 16-bit length must be exactly 32; a mismatch is reported as a parameter error, not
        // as a version mismatch as in 5057 and 5081.
        if (GetBe16(w) != k20000) {
            return ConvFail("ConvertCfg20000", FLK_ERR_PARAMETER, "length", GetBe16(w));
        }
        PutHost<uint32_t>(a, k20000);
        Swap32(w + 4, a + 4, true);
        a[8] = w[8];
    }
    return 0;
}

int ConvertCfg3248(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("ConvertCfg3248");
    }
    const bool get = direction != 0;
    if (!Hold("ConvertCfg3248", count, wire, k3248, api, k3248, get)) {
        return -1;
    }
    // The destination is cleared before the source's head is checked, so a refused item leaves
    // zeros. A get accepts a total of 68 or more, while a set needs the caller's size word to be
    // exactly 68.
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* w = wire.p + i * k3248;
        uint8_t* a = api.p + i * k3248;
        if (get) {
            std::memset(a, 0, k3248);
            if (ReadVersionedHead(w).total < k3248) {
                return ConvFail("ConvertCfg3248", FLK_ERR_VERSION_MISMATCH, "length", ReadVersionedHead(w).total);
            }
            PutHost<uint32_t>(a, k3248);
            a[4] = w[4];
        } else {
            std::memset(w, 0, k3248);
            if (GetHost<uint32_t>(a) != k3248) {
                return ConvFail("ConvertCfg3248", FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(a));
            }
            WriteVersionedHead(w, k3248, 0);
            w[4] = a[4];
        }
    }
    return 0;
}

int MemberCfg6105(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg6105(ctx->dwCount, wire, api, int(ctx->dwDirection));
}

int MemberCfg5057(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api) { return ConvertCfg5057(ctx->dwCount, wire, api); }

int MemberCfg5081(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg5081(ctx->dwCount, wire, api, int(ctx->dwDirection));
}

int MemberCfg20000(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg20000(ctx->dwCount, wire, api, int(ctx->dwDirection));
}

int MemberCfg3248(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg3248(ctx->dwCount, wire, api, int(ctx->dwDirection));
}
