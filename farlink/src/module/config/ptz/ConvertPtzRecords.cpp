/*
 * Converts counted preset, cruise and output items between big-endian wire buffers and host-order
 * API records. Preset and cruise calls share one loop, which clears the target, checks each item's
 * size word and runs a per-item function that lists its fields once for both directions. The
 * output items have their own converter, because their head is versioned and their later fields
 * depend on flag bytes. The converters get no buffer lengths, so the Member functions compare
 * count and item size with both buffers before calling them. A direct caller must have made sure
 * of that room itself.
 */
#include "module/config/ptz/ConvertPtzRecords.h"
#include "module/config/ConfigBaseFun.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConvertBaseParam.h"

namespace {

// Holds the two ends of one item and the direction, so a field list written once serves both get
// and set. Offsets count from the start of the item, and values pass through memcpy, so the API
// side needs no alignment.
struct Mover {
    uint8_t* w;   // wire item
    uint8_t* a;   // API item
    bool get;
    void U32(uint32_t wo, uint32_t ao) const
    {
        if (get) {
            const uint32_t v = wire::GetBe32(w + wo);
            std::memcpy(a + ao, &v, 4);
        } else {
            uint32_t v;
            std::memcpy(&v, a + ao, 4);
            wire::PutBe32(w + wo, v);
        }
    }
    void U16(uint32_t wo, uint32_t ao) const
    {
        if (get) {
            const uint16_t v = wire::GetBe16(w + wo);
            std::memcpy(a + ao, &v, 2);
        } else {
            uint16_t v;
            std::memcpy(&v, a + ao, 2);
            wire::PutBe16(w + wo, v);
        }
    }
    // Thousandths on the wire, a float in the API.
    void Milli(uint32_t wo, uint32_t ao) const
    {
        if (get) {
            const float f = NetShortToFloat(w + wo);
            std::memcpy(a + ao, &f, 4);
        } else {
            float f;
            std::memcpy(&f, a + ao, 4);
            FloatToNetShort(w + wo, f);
        }
    }
    void Byte(uint32_t wo, uint32_t ao) const
    {
        if (get) {
            a[ao] = w[wo];
        } else {
            w[wo] = a[ao];
        }
    }
};

// Starts at 4 because the loop in Items handles the size word at 0. Each Milli takes 2 wire bytes
// but 4 API bytes, which is why wire offsets 10 and 12 become 12 and 16.
void PresetItem(const Mover& m)
{
    m.U32(4, 4);
    m.Milli(8, 8);
    m.Milli(10, 12);
    m.U16(12, 16);
}

void CruiseItem(const Mover& m)
{
    m.U32(4, 4);
    for (uint32_t k = 0; k < 32; ++k) {
        // An entry has two Milli fields, so it grows from 44 to 48 bytes. Entry 1 starts at 52 on
        // the wire and 56 in the API, and the 32 entries end at 1416 and 1544, within both item
        // sizes.
        const uint32_t wo = 8 + 44 * k, ao = 8 + 48 * k;
        m.U32(wo, ao);
        m.U32(wo + 4, ao + 4);
        m.Milli(wo + 8, ao + 8);
        m.Milli(wo + 10, ao + 12);
        m.Byte(wo + 12, ao + 16);
        m.Byte(wo + 13, ao + 17);
        m.U16(wo + 14, ao + 18);
    }
}

int Items(uint32_t count, uint8_t* wire, uint8_t* api, int direction, uint32_t wireSize, uint32_t apiSize,
          void (*fn)(const Mover&), const char* text)
{
    if (wire == nullptr || api == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    const bool get = direction != 0;
    const uint32_t n = count == 0 ? 1 : count;
    // The whole target is cleared before any size word is read. Three presets clear 144 API bytes
    // on a get or 132 wire bytes on a set.
    std::memset(get ? api : wire, 0, size_t(n) * (get ? apiSize : wireSize));
    for (uint32_t i = 0; i < n; ++i) {
        Mover m{wire + size_t(i) * wireSize, api + size_t(i) * apiSize, get};
        uint32_t stated;
        if (get) {
            stated = wire::GetBe32(m.w);
        } else {
            std::memcpy(&stated, m.a, 4);
        }
        // Each side states its own size: a preset must say 44 on the wire and 48 in the API.
        if (stated != (get ? wireSize : apiSize)) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, text, int(count), int(stated));
            return Refuse(get ? 6 : 17);
        }
        // The target gets its own size, not the source's, so a preset read as 44 is stored as 48.
        if (get) {
            std::memcpy(m.a, &apiSize, 4);
        } else {
            wire::PutBe32(m.w, wireSize);
        }
        fn(m);
    }
    return 0;
}

int Member(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api, uint32_t wireSize, uint32_t apiSize,
           int (*fn)(uint32_t, uint8_t*, uint8_t*, int))
{
    // The product is formed in 64 bits, so a large count cannot wrap and pass the capacity test.
    // Two presets need 96 API bytes and 88 wire bytes.
    const uint64_t n = ctx->dwCount == 0 ? 1 : ctx->dwCount;
    if (ctx->dwCount == 0xFFFFFFFF || wire.p == nullptr || api.p == nullptr || api.cap < n * apiSize) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (wire.n < n * wireSize) {
        return Refuse(ctx->dwDirection != 0 ? 6 : 17);
    }
    // The raw count is passed on, and Items turns 0 into one item again, matching the n checked
    // here.
    return fn(ctx->dwCount, wire.p, api.p, int(ctx->dwDirection));
}

} // namespace

int ConvertPresetCfg(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    return Items(count, wire, api, direction, kPresetWireSize, kPresetApiSize, PresetItem,
                 "ConvertPresetCfg IDCount[%d] size[%d] is wrong");
}

int ConvertPtzCruiseCfg(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    return Items(count, wire, api, direction, kCruiseWireSize, kCruiseApiSize, CruiseItem,
                 "ConvertPtzCruiseCfg IDCount[%d] size[%d] is wrong");
}

int ConvertIOOutItem(uint8_t* wire, uint8_t* api, int direction)
{
    const bool get = direction != 0;
    if (get) {
        // The versioned head: the 16-bit length and the high byte counting 0xFFFF each.
        const uint32_t length = wire::GetBe16(wire) + uint32_t(wire[3]) * 0xFFFF;
        if (length < kIoOutItemSize) {
            return Refuse(FLK_ERR_VERSION_MISMATCH);
        }
        std::memset(api, 0, kIoOutItemSize);
        std::memcpy(api, &length, 4);
    } else {
        std::memset(wire, 0, kIoOutItemSize);
        uint32_t size;
        std::memcpy(&size, api, 4);
        if (size != kIoOutItemSize) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        // Only the first two bytes are written. The fourth stays zero from the clear, so the head
        // reads back as exactly 264.
        wire::PutBe16(wire, uint16_t(kIoOutItemSize));
    }
    uint8_t* dst = get ? api : wire;
    const uint8_t* src = get ? wire : api;
    dst[4] = src[4];
    // Byte 4 must be 1 for anything further to be carried over, and byte 15 guards the four bytes
    // at 16 in the same way. Otherwise the call succeeds with the rest of the target zero.
    if (src[4] != 1) {
        return 0;
    }
    // These four bytes are copied in the same order both ways, with no byte swap.
    std::memcpy(dst + 8, src + 8, 4);
    dst[15] = src[15];
    if (src[15] != 1) {
        return 0;
    }
    std::memcpy(dst + 16, src + 16, 4);
    return 0;
}

int ConvertBatchIOOutCfg(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ConvertBatchIOOutCfg buffer is NULL");
        return Refuse(FLK_ERR_PARAMETER);
    }
    // A count of 0 converts nothing and succeeds here, unlike the preset and cruise converters.
    for (uint32_t i = 0; i < count; ++i) {
        if (ConvertIOOutItem(wire + size_t(i) * kIoOutItemSize, api + size_t(i) * kIoOutItemSize, direction) != 0) {
            return -1;
        }
    }
    return 0;
}

int MemberPresetCfg(CONFIG_PARAM* c, WireSpan w, ApiSpan a)
{
    return Member(c, w, a, kPresetWireSize, kPresetApiSize, ConvertPresetCfg);
}

int MemberPtzCruiseCfg(CONFIG_PARAM* c, WireSpan w, ApiSpan a)
{
    return Member(c, w, a, kCruiseWireSize, kCruiseApiSize, ConvertPtzCruiseCfg);
}

int MemberBatchIOOutCfg(CONFIG_PARAM* c, WireSpan w, ApiSpan a)
{
    const uint64_t n = c->dwCount == 0 ? 1 : c->dwCount;
    if (c->dwCount == 0xFFFFFFFF || w.p == nullptr || a.p == nullptr || a.cap < n * kIoOutItemSize) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (w.n < n * kIoOutItemSize) {
        return Refuse(c->dwDirection != 0 ? 6 : 17);
    }
    // Passes the adjusted n, because the batch loop would take a raw 0 as no items.
    return ConvertBatchIOOutCfg(uint32_t(n), w.p, a.p, int(c->dwDirection));
}
