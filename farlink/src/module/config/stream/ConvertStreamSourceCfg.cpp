// The stream source record (wire 260, API 304): a union chosen by the kind
// byte at 4; kinds other than 0, 4 and 6 carry only size and kind.
#include <cstring>
#include <initializer_list>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/stream/ConvertStreamRecords.h"

namespace {

// The count that asks for the whole list.
constexpr uint32_t kAll = 0xFFFFFFFF;

// Copies fields between the two layouts, swapping words to or from network order. Source and
// target offsets are separate because the API layout is longer from the address of kind 0 onwards.
struct Side {
    uint8_t* dst;
    const uint8_t* src;
    bool get;
    uint32_t Read32(uint32_t o) const
    {
        if (get) {
            return wire::GetBe32(src + o);
        }
        uint32_t v;
        std::memcpy(&v, src + o, 4);
        return v;
    }
    void Word(uint32_t from, uint32_t to) const
    {
        const uint32_t v = Read32(from);
        if (get) {
            std::memcpy(dst + to, &v, 4);
        } else {
            wire::PutBe32(dst + to, v);
        }
    }
    void Half(uint32_t from, uint32_t to) const
    {
        uint16_t v;
        if (get) {
            v = wire::GetBe16(src + from);
            std::memcpy(dst + to, &v, 2);
        } else {
            std::memcpy(&v, src + from, 2);
            wire::PutBe16(dst + to, v);
        }
    }
    void Byte(uint32_t from, uint32_t to) const { dst[to] = src[from]; }
    // A bounded string copy: up to the first zero, at most the width.
    void Text(uint32_t at, uint32_t width) const
    {
        // The rest of the field stays zero from the clearing of the target. A text that fills the
        // whole width is copied without a closing zero.
        const void* end = std::memchr(src + at, 0, width);
        const size_t n = end != nullptr ? size_t(static_cast<const uint8_t*>(end) - (src + at)) : width;
        std::memcpy(dst + at, src + at, n);
    }
};

// Wire and API offsets of kind 0 past its address record.
struct Moved {
    uint32_t wire, api;
    uint8_t width;   // 1 byte, 2 a 16-bit word, 4 a 32-bit word, 24 bytes copied
};
// Each API offset is the wire offset plus 120, since the address slot at 124 takes 24 bytes on the
// wire and 144 in the API record: 148 becomes 268.
constexpr Moved kKind0Tail[] = {{148, 268, 2}, {150, 270, 1}, {151, 271, 1}, {152, 272, 4},
                                {156, 276, 1}, {157, 277, 1}, {160, 280, 24}};

// Needs both items by side, not just source and target, because ConvertIpAddr takes the wire
// address first in either direction.
void Kind0(const Side& s, uint8_t* wireItem, uint8_t* apiItem)
{
    for (uint32_t o : {8u, 9u, 10u}) {
        s.Byte(o, o);
    }
    s.Text(12, 32);
    s.Text(44, 16);
    s.Text(60, 64);
    ConvertIpAddr(wireItem + 124, reinterpret_cast<char*>(apiItem + 124), s.get ? 1 : 0, 1);
    if (!s.get) {
        // Clears the last four bytes of the wire address slot, 144 to 147, after the address
        // conversion so that they go out as zero whatever it left there.
        std::memset(wireItem + 144, 0, 4);
    }
    for (const Moved& m : kKind0Tail) {
        const uint32_t from = s.get ? m.wire : m.api, to = s.get ? m.api : m.wire;
        switch (m.width) {
        case 1: s.Byte(from, to); break;
        case 2: s.Half(from, to); break;
        case 4: s.Word(from, to); break;
        // The 24-byte run is copied as it stands, without swapping.
        default: std::memcpy(s.dst + to, s.src + from, m.width); break;
        }
    }
}

// All offsets are the same on both sides, so no offset table is needed.
void Kind6(const Side& s)
{
    s.Byte(8, 8);
    s.Text(12, 64);
    s.Half(76, 76);
    s.Byte(78, 78);
    s.Text(112, 64);
    s.Half(176, 176);
    for (uint32_t o : {178u, 179u, 180u, 181u}) {
        s.Byte(o, o);
    }
    s.Text(184, 32);
    s.Text(216, 16);
}

} // namespace

// Clears the target, then for each record checks the source's size word, writes the target's,
// copies the kind byte and lets it choose the fields. A wrong size ends the loop, with that record
// and the later ones left zero.
int ConvertStreamSourceCfg(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    if (count == kAll) {
        return 0;
    }
    if (wire == nullptr || api == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const bool get = direction != 0;
    const uint32_t n = count == 0 ? 1 : count;
    const uint32_t srcSize = get ? kStreamSourceWireSize : kStreamSourceApiSize;
    const uint32_t dstSize = get ? kStreamSourceApiSize : kStreamSourceWireSize;
    std::memset(get ? api : wire, 0, size_t(n) * dstSize);
    for (uint32_t i = 0; i < n; ++i) {
        // The two sides advance by different strides: record 2 starts at wire byte 520 and API
        // byte 608.
        uint8_t* w = wire + size_t(i) * kStreamSourceWireSize;
        uint8_t* a = api + size_t(i) * kStreamSourceApiSize;
        const Side s{get ? a : w, get ? w : a, get};
        const uint32_t stated = s.Read32(0);
        // The size word must be that of the source layout, 260 on a get and 304 on a set.
        if (stated != srcSize) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "ConvertStreamRecordStatus IDCount[%d] size[%d] is wrong",
                        int(count), int(stated));
            return -1;
        }
        // The target states its own size, not the source's: 304 in host order on a get, 260 in
        // network order on a set.
        if (get) {
            std::memcpy(a, &dstSize, 4);
        } else {
            wire::PutBe32(w, dstSize);
        }
        s.Byte(4, 4);
        switch (s.src[4]) {
        case 0: Kind0(s, w, a); break;
        case 4:
            // The text starts right after byte 8 and takes 9 to 248, within both record sizes.
            s.Byte(8, 8);
            s.Text(9, 240);
            break;
        case 6: Kind6(s); break;
        default: break;
        }
    }
    return 0;
}

// Checks that both spans hold all records before the raw-pointer converter runs, each side against
// its own record size.
int MemberStreamSourceCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    // Comes before the span checks, so this count succeeds even with null buffers.
    if (ctx->dwCount == kAll) {
        return 0;   // the whole list asks for no records
    }
    // 64 bits wide, so that the products with the record sizes cannot wrap.
    const uint64_t n = ctx->dwCount == 0 ? 1 : ctx->dwCount;
    if (wire.p == nullptr || api.p == nullptr || api.cap < n * kStreamSourceApiSize) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (wire.n < n * kStreamSourceWireSize) {
        SetLastErrorNumber(ctx->dwDirection != 0 ? 6 : 17);
        return -1;
    }
    return ConvertStreamSourceCfg(ctx->dwCount, wire.p, api.p, int(ctx->dwDirection));
}
