// The composite record in its two forms. The kind byte at +4 picks the union;
// the 304-byte form keeps an address in one of three slots by what it reads as.
#include "module/config/matrix/CompositeCfg6018.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/ConvSpan.h"
#include "xrt/XrtSocket.h"

namespace {

// One run of bytes that both forms hold unchanged, so a single table serves both directions. For
// example {124, 268, 2} pairs bytes 124 to 125 of the wide form with 268 to 269 of the narrow one.
struct Span {
    uint16_t wide, narrow, len;   // offset in the 1020-byte form, in the 304-byte form, bytes
};

// The wide bytes 60 to 123 are left out on purpose: they hold the address text, whose place in the
// narrow form is chosen at run time.
constexpr Span kKind0[] = {
    {8, 8, 3},     {12, 12, 32},   {44, 44, 16},   {124, 268, 2}, {126, 270, 1},
    {127, 271, 1}, {128, 272, 4},  {132, 276, 1},  {133, 277, 1}, {136, 280, 24},
};
constexpr Span kKind4[] = {{8, 8, 252}};
// Bytes 80 to 111 of the narrow form have no partner here. They stay zero going down and are
// dropped going up.
constexpr Span kKind6[] = {
    {8, 8, 1},      {12, 12, 64},   {76, 76, 2},    {78, 78, 1},    {80, 112, 64},
    {144, 176, 2},  {146, 178, 4},  {152, 184, 32}, {184, 216, 16},
};

constexpr uint32_t kAddrWide = 60, kAddrLen = 64;
// The three slots lie end to end: 60 to 123, 124 to 139 and 140 to 203.
constexpr uint32_t kSlotName = 60, kSlotV4 = 124, kSlotV4Len = 16, kSlotV6 = 140;

template <size_t N> void Move(const Span (&spans)[N], uint8_t* wide, uint8_t* narrow, bool toNarrow)
{
    for (const Span& s : spans) {
        if (toNarrow) {
            std::memcpy(narrow + s.narrow, wide + s.wide, s.len);
        } else {
            std::memcpy(wide + s.wide, narrow + s.narrow, s.len);
        }
    }
}

// Which slot of the 304-byte form an address text goes to.
uint32_t SlotOf(const uint8_t* text64, uint16_t port)
{
    // One byte longer than the field, because a text that fills all 64 bytes has no terminator of
    // its own.
    char text[kAddrLen + 1];
    std::memcpy(text, text64, kAddrLen);
    text[kAddrLen] = 0;
    XRT_ADDR_T addr;
    // Only the return code matters here; the parsed address is thrown away. Text that reads as
    // neither family counts as a name.
    if (XRT_MakeAddrByString(XRT_AF_INET, text, port, &addr) == 0) {
        return kSlotV4;
    }
    if (XRT_MakeAddrByString(XRT_AF_INET6, text, port, &addr) == 0) {
        return kSlotV6;
    }
    return kSlotName;
}

bool Empty(const uint8_t* p, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

int ConvertCompositeCfg6018Form(uint8_t* wide, uint8_t* narrow, int direction)
{
    if (wide == nullptr || narrow == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const bool toNarrow = direction == 0;
    const uint8_t* from = toNarrow ? wide : narrow;
    const uint32_t fromSize = toNarrow ? kComposite1020Size : kComposite304Size;
    // Checked before the target is touched, so a refused call leaves the target as it was.
    if (GetHost<uint32_t>(from) != fromSize) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    uint8_t* to = toNarrow ? narrow : wide;
    const uint32_t toSize = toNarrow ? kComposite304Size : kComposite1020Size;
    // Clearing matters beyond the gaps in the tables: the way back finds the address by looking
    // for a slot that is not all zero, so unused slots must be zero. The two buffers must not
    // overlap.
    std::memset(to, 0, toSize);
    PutHost<uint32_t>(to, toSize);
    to[4] = from[4];
    switch (from[4]) {
    case 0:
        Move(kKind0, wide, narrow, toNarrow);
        if (toNarrow) {
            const uint32_t slot = SlotOf(wide + kAddrWide, GetHost<uint16_t>(wide + 124));
            std::memcpy(narrow + slot, wide + kAddrWide, slot == kSlotV4 ? kSlotV4Len : kAddrLen);
        } else if (!Empty(narrow + kSlotV4, kSlotV4Len)) {
            std::memcpy(wide + kAddrWide, narrow + kSlotV4, kSlotV4Len);
        } else if (!Empty(narrow + kSlotV6, kAddrLen)) {
            std::memcpy(wide + kAddrWide, narrow + kSlotV6, kAddrLen);
        } else {
            std::memcpy(wide + kAddrWide, narrow + kSlotName, kAddrLen);
        }
        break;
    case 4:
        Move(kKind4, wide, narrow, toNarrow);
        break;
    case 6:
        Move(kKind6, wide, narrow, toNarrow);
        break;
    // Another kind still succeeds, but carries only the size word and the kind byte.
    default:
        break;
    }
    return 0;
}
