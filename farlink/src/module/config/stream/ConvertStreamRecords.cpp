/*
 * Converts counted arrays of fixed-size records between network and host byte order, for record
 * plans, record status and stream compression. The Member functions check the spans of a command
 * and call the public converters, which take raw pointers without lengths. Those pass a record
 * size and a per-item function to one shared loop, which clears the target, checks each size word
 * and lets the function move the fields. Both layouts of a record have the same size and offsets,
 * so a field an item function does not move stays zero.
 */
#include "module/config/stream/ConvertStreamRecords.h"
#include "module/config/ConfigBaseFun.h"

#include <cstring>
#include <initializer_list>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"

namespace {

// A count of 0 stands for a single record, both here and in the bounds check of Member.
uint32_t Items(uint32_t count) { return count == 0 ? 1 : count; }

// Moves words between the two byte orders: get reads network order and writes host order.
struct Mover {
    uint8_t* dst;
    const uint8_t* src;
    bool get;
    // Gives the value in host order in both directions, so callers can compare it directly.
    uint32_t U32(uint32_t o) const
    {
        if (get) {
            return wire::GetBe32(src + o);
        }
        uint32_t v;
        std::memcpy(&v, src + o, 4);
        return v;
    }
    void Put32(uint32_t o, uint32_t v) const
    {
        if (get) {
            std::memcpy(dst + o, &v, 4);
        } else {
            wire::PutBe32(dst + o, v);
        }
    }
    void Word(uint32_t o) const { Put32(o, U32(o)); }
    void Half(uint32_t o) const
    {
        uint16_t v;
        if (get) {
            v = wire::GetBe16(src + o);
            std::memcpy(dst + o, &v, 2);
        } else {
            std::memcpy(&v, src + o, 2);
            wire::PutBe16(dst + o, v);
        }
    }
    void Byte(uint32_t o) const { dst[o] = src[o]; }
};

// The devices' record type 9 is the caller's 6, and back.
uint8_t RecordType(uint8_t v) { return v == 9 ? 6 : v == 6 ? 9 : v; }

// Moves the fields after the size word; the loop has already handled that word and cleared the
// target.
typedef void (*ItemFn)(const Mover& m);

// The text must take two ints, the count and the stated size. A null buffer is refused before
// anything is written.
int Items(uint32_t count, uint8_t* wire, uint8_t* api, int direction, uint32_t size, ItemFn fn, const char* text)
{
    if (wire == nullptr || api == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    const bool get = direction != 0;
    const uint32_t n = Items(count);
    uint8_t* dst = get ? api : wire;
    const uint8_t* src = get ? wire : api;
    // Clears all items up front, so when one has a wrong size, it and those after it are left as
    // zeros.
    std::memset(dst, 0, size_t(n) * size);
    for (uint32_t i = 0; i < n; ++i) {
        Mover m{dst + size_t(i) * size, src + size_t(i) * size, get};
        const uint32_t stated = m.U32(0);
        if (stated != size) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, text, int(count), int(stated));
            return -1;
        }
        m.Put32(0, size);
        fn(m);
    }
    return 0;
}

// Seven groups: a four-byte head each from 12, then eight slots of eight bytes each from 40. Group
// 6, slot 7 lies at 40 + 384 + 56 = 480, which ends right before the words at 488.
void PlanItem(const Mover& m)
{
    m.Word(8);
    for (uint32_t d = 0; d < 7; ++d) {
        m.Half(12 + 4 * d);
        m.dst[14 + 4 * d] = RecordType(m.src[14 + 4 * d]);
        for (uint32_t s = 0; s < 8; ++s) {
            const uint32_t at = 40 + 64 * d + 8 * s;
            // These four bytes keep their order in both directions; only the type byte after them
            // is translated.
            std::memcpy(m.dst + at, m.src + at, 4);
            m.dst[at + 4] = RecordType(m.src[at + 4]);
        }
    }
    for (uint32_t o : {488u, 492u, 496u}) {
        m.Word(o);
    }
    for (uint32_t o : {500u, 501u, 502u, 503u, 506u, 508u}) {
        m.Byte(o);
    }
    m.Half(504);
}

void StatusItem(const Mover& m)
{
    m.Byte(4);
    m.Byte(5);
    m.Word(8);
}

// Stream type: the caller's 0 and 1 are the device's 1 and 3; for stream
// kind 2 bit 7 is a flag of its own and rides along.
void CompressionItem(const Mover& m)
{
    // Read through U32 so that the comparisons with 2 below hold in either direction.
    const uint32_t kind = m.U32(4);
    m.Put32(4, kind);
    const uint8_t t = m.src[8];
    const uint8_t flag = kind == 2 ? (t & 0x80) : 0;
    const uint8_t low = kind == 2 ? (t & 0x7F) : t;
    // For kind 2, device byte 0x83 splits into flag 0x80 and type 3, and the caller gets 0x81; a
    // set turns 0x81 back into 0x83. For other kinds the whole byte is the type.
    const uint8_t mapped = m.get ? (low == 1 ? 0 : 1) : (low != 0 ? 3 : 1);
    m.dst[8] = uint8_t(mapped | flag);
    for (uint32_t o : {9u, 10u, 11u, 22u, 23u, 24u, 25u, 26u, 27u, 29u, 30u, 31u}) {
        m.Byte(o);
    }
    m.Word(12);
    m.Word(16);
    m.Half(20);
}

// Guards the converters, which cannot check lengths themselves. The record count is 64 bits wide
// so that n * size does not wrap.
int Member(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api, uint32_t size,
           int (*fn)(uint32_t, uint8_t*, uint8_t*, int))
{
    const uint64_t n = Items(ctx->dwCount);
    if (ctx->dwCount == 0xFFFFFFFF || wire.p == nullptr || api.p == nullptr || api.cap < n * size) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // A short wire buffer is error 6 on a get, where it is the input, and 17 on a set.
    if (wire.n < n * size) {
        return Refuse(ctx->dwDirection != 0 ? 6 : 17);
    }
    return fn(ctx->dwCount, wire.p, api.p, int(ctx->dwDirection));
}

} // namespace

int ConvertStreamRecordPlan(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    return Items(count, wire, api, direction, kStreamRecordPlanSize, PlanItem,
                 "ConvertStreamRecordStatus IDCount[%d] size[%d] is wrong");
}

int ConvertStreamRecordStatus(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    // A count of 0 still passes and converts one record.
    if (count > 1) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    return Items(count, wire, api, direction, kStreamRecordStatusSize, StatusItem,
                 "ConvertStreamRecordStatus IDCount[%d] size[%d] is wrong");
}

int ConvertMutiStreamCompressionParam(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    return Items(count, wire, api, direction, kMultiStreamCompressionSize, CompressionItem,
                 "ConvertMutiStreamCompressionParam IDCount[%d] size[%d] is wrong");
}

int MemberStreamRecordPlan(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return Member(ctx, w, a, kStreamRecordPlanSize, ConvertStreamRecordPlan);
}

int MemberStreamRecordStatus(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return Member(ctx, w, a, kStreamRecordStatusSize, ConvertStreamRecordStatus);
}

int MemberMutiStreamCompression(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return Member(ctx, w, a, kMultiStreamCompressionSize, ConvertMutiStreamCompressionParam);
}
