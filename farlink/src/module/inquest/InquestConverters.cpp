/*
 * Converts inquest records in both directions with a single field list per record. Begin picks
 * source and target from the direction and clears the target, and the returned Carry then moves
 * each field, swapping words and copying bytes. Since one list serves both ways, a changed offset
 * affects sending and receiving alike. Fields not listed reach the target as zero. The V30ToV40
 * converter sets up its own Carry because its two forms differ in size and offsets.
 */
#include "module/inquest/InquestConverters.h"

#include <cstring>
#include <initializer_list>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/ConvSpan.h"

namespace {

// One direction of a conversion: from the source form to the target form.
struct Carry {
    const uint8_t* src;
    uint8_t* dst;
    bool toApi;

    // Only the side named by toApi is in host order: the source is read as big-endian when going
    // to the application, and the target is written as big-endian otherwise.
    void W32(uint32_t srcAt, uint32_t dstAt) const
    {
        if (toApi) {
            PutHost<uint32_t>(dst + dstAt, GetBe32(src + srcAt));
        } else {
            PutBe32(dst + dstAt, GetHost<uint32_t>(src + srcAt));
        }
    }
    void W32(uint32_t at) const { W32(at, at); }
    void W16(uint32_t srcAt, uint32_t dstAt) const
    {
        if (toApi) {
            PutHost<uint16_t>(dst + dstAt, GetBe16(src + srcAt));
        } else {
            PutBe16(dst + dstAt, GetHost<uint16_t>(src + srcAt));
        }
    }
    void W16(uint32_t at) const { W16(at, at); }
    void Bytes(uint32_t srcAt, uint32_t dstAt, uint32_t n) const { std::memcpy(dst + dstAt, src + srcAt, n); }
    void Bytes(uint32_t at, uint32_t n) const { Bytes(at, at, n); }
    // A 32-bit word written in the target's order.
    void Put32(uint32_t at, uint32_t v) const
    {
        if (toApi) {
            PutHost<uint32_t>(dst + at, v);
        } else {
            PutBe32(dst + at, v);
        }
    }
};

// The target must hold targetSize bytes and must not overlap the source, which would be wiped
// before it is read.
Carry Begin(uint8_t* wire, uint8_t* api, int direction, uint32_t targetSize)
{
    Carry c{direction != 0 ? wire : api, direction != 0 ? api : wire, direction != 0};
    std::memset(c.dst, 0, targetSize);
    return c;
}

} // namespace

int ConvertInquestCDRWScheme(uint8_t* wire, uint8_t* api, int direction)
{
    const Carry c = Begin(wire, api, direction, kInquestCDRWSchemeSize);
    // The size word is set, not carried, so a wrong size in the source is neither passed on nor
    // reported.
    c.Put32(0, kInquestCDRWSchemeSize);
    c.W32(4);
    // The 64 words fill offsets 8 to 263. After the word at 264, bytes 268 to 291 are not carried
    // and stay zero.
    for (uint32_t i = 0; i < 64; ++i) {
        c.W32(8 + 4 * i);
    }
    c.W32(264);
    c.W32(292);
    c.W32(296);
    c.W32(300);
    c.Bytes(304, 64);
    return 0;
}

int ConvertInquestFileEntry(uint8_t* wire, uint8_t* api, int direction)
{
    const Carry c = Begin(wire, api, direction, kInquestFileEntrySize);
    c.Bytes(0, 36);
    c.W32(36);
    return 0;
}

int ConvertInquestFileList(uint8_t* wire, uint8_t* api, int direction)
{
    const Carry c = Begin(wire, api, direction, kInquestFileListSize);
    c.W32(0);
    for (uint32_t i = 0; i < 20; ++i) {
        // Entries are 40 bytes apart: the last starts at 764 and ends at 804, where the closing
        // words begin. Each nested call clears only its own entry, so words already carried
        // survive.
        const uint32_t at = 4 + kInquestFileEntrySize * i;
        ConvertInquestFileEntry(wire + at, api + at, direction);
    }
    c.W32(804);
    c.W32(808);
    return 0;
}

int ConvertInquestCDWState(uint8_t* wire, uint8_t* api, int direction)
{
    const Carry c = Begin(wire, api, direction, kInquestCDWStateSize);
    c.W32(0);
    for (uint32_t e = 0; e < 4; ++e) {
        // An entry takes 24 bytes: five words, one byte and three bytes left zero. Four of them
        // end at 100.
        const uint32_t at = 4 + 24 * e;
        for (uint32_t w = 0; w < 5; ++w) {
            c.W32(at + 4 * w);
        }
        c.Bytes(at + 20, 1);
    }
    c.W16(100);
    c.Bytes(102, 5);
    return 0;
}

int ConvertInquestPIPStatus(uint8_t* wire, uint8_t* api, int direction)
{
    const Carry c = Begin(wire, api, direction, kInquestPIPStatusSize);
    c.Bytes(0, 3);
    for (uint32_t e = 0; e < 3; ++e) {
        const uint32_t at = 4 + 8 * e;
        c.Bytes(at, 1);
        c.W16(at + 4);
        c.W16(at + 6);
    }
    return 0;
}

int ConvertInquestPIPStatusV40(uint8_t* wire, uint8_t* api, int direction)
{
    // The size is checked before Begin clears anything, so a refused record leaves the target
    // untouched.
    const uint16_t size = direction != 0 ? GetBe16(wire) : GetHost<uint16_t>(api);
    if (size != kInquestPIPStatusV40Size) {
        SetLastErrorNumber(direction != 0 ? 6 : 17);
        return -1;
    }
    const Carry c = Begin(wire, api, direction, kInquestPIPStatusV40Size);
    c.Bytes(4, 4);
    for (uint32_t e = 0; e < 16; ++e) {
        // Sixteen entries of 44 bytes end at 744, the record size. Only the first byte and the
        // four 16-bit values at 4 to 11 of each are carried.
        const uint32_t at = 40 + 44 * e;
        c.Bytes(at, 1);
        for (uint32_t w = 0; w < 4; ++w) {
            c.W16(at + 4 + 2 * w);
        }
    }
    return 0;
}

int ConvertInquestPIPStatusV30ToV40(uint8_t* wire28, uint8_t* api744, int direction)
{
    // Only the long form has a size word to check, so the test applies just when it is the source.
    if (direction == 0 && GetHost<uint16_t>(api744) != kInquestPIPStatusV40Size) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const bool toApi = direction != 0;
    Carry c{toApi ? wire28 : api744, toApi ? api744 : wire28, toApi};
    std::memset(c.dst, 0, toApi ? kInquestPIPStatusV40Size : kInquestPIPStatusSize);
    const uint32_t wireBase = 0;
    const uint32_t apiBase = 4;
    // The three leading bytes sit at 0 in the short form and at 4 in the long one.
    c.Bytes(toApi ? wireBase : apiBase, toApi ? apiBase : wireBase, 3);
    if (toApi) {
        // The short form has no byte for offset 7, so it is set here, after the memset that would
        // clear it.
        api744[7] = 3;
    }
    for (uint32_t k = 0; k < 3; ++k) {
        // Entry 1 lies at 12 in the short form and at 84 in the long. Towards the wire, entries 3
        // to 15 of the long form are dropped.
        const uint32_t w = 4 + 8 * k;
        const uint32_t a = 40 + 44 * k;
        const uint32_t from = toApi ? w : a;
        const uint32_t to = toApi ? a : w;
        c.Bytes(from, to, 1);
        c.W16(from + 4, to + 4);
        c.W16(from + 6, to + 6);
    }
    return 0;
}

int ConvertInquestSecretKey(uint8_t* wire, uint8_t* api, int direction)
{
    // Only 16 of the 80 bytes are carried; the other 64 stay zero.
    const Carry c = Begin(wire, api, direction, kInquestSecretKeySize);
    // The key's words are bytes to the device: no byte-order change.
    c.Bytes(0, 16);
    return 0;
}

int ConvertInquestSystemInfo(uint8_t* wire, uint8_t* api, int direction)
{
    const Carry c = Begin(wire, api, direction, kInquestSystemInfoSize);
    c.W32(0);
    c.W32(4);
    c.W32(8);
    for (uint32_t at : {12u, 44u}) {
        c.W16(at);
        c.W16(at + 2);
    }
    c.W32(76);
    // The two blocks are 48 bytes apart, and nothing is written from offset 285 to the end at 320.
    for (uint32_t at : {200u, 248u}) {
        c.Bytes(at, 32);
        if (c.src[at + 33] == 0 || c.src[at + 33] == 1) {
            c.Bytes(at + 32, 1);
        }
        c.Bytes(at + 33, 4);
    }
    return 0;
}
