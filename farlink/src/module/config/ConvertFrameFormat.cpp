/*
 * Converts frame-format records in two ways. Most are described by field tables, each entry giving
 * the wire offset first and the API offset second, which Run hands to the record engine with a
 * size policy; the protocol list runs its entry table directly, slot by slot. The lifts between
 * older and newer API records are written out as copies instead, because both sides are in host
 * order and only positions change. Larger records nest the descriptors of smaller blocks, so a
 * change to a block reaches each record that nests it.
 */
#include "module/config/ConvertFrameFormat.h"

#include <cstring>
#include <initializer_list>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// ---- frame format and its V30 form ----

constexpr FieldDesc kFrameFields[] = {
    fld::Ipv4Host(8, 4),
    fld::U32(12, 20),
    fld::U32(4, 24),
    fld::U32(16, 28),
    fld::U32(20, 32),
    fld::Bytes(24, 36, 12),
    fld::Repeat(fld::U32(36, 48), 6, 4, 4),
    fld::Bytes(60, 72, 120),
};
// The two sides order their first fields differently: the address is at 8 on the wire and at 4 in
// the API. Its text takes 16 bytes there against four, which is the whole difference between 180
// and 192.
FLK_RECORD(kFrame, kFrameFields, kFrameFormatWire, kFrameFormatApi, 4, 4);

// The address pair fills 4 to 148 in the API but ends before 28 on the wire, so each later field
// lies 120 bytes further on in the API, as 28 to 148 and 200 to 320.
constexpr FieldDesc kFrameV30Fields[] = {
    fld::IpPair(4, 4, true),
    fld::Repeat(fld::U32(28, 148), 4, 4, 4),
    fld::Bytes(44, 164, 12),
    fld::Repeat(fld::U32(56, 176), 6, 4, 4),
    fld::Bytes(80, 200, 120),
    fld::U16(200, 320),
    fld::U16(202, 322),
};
FLK_RECORD(kFrameV30, kFrameV30Fields, kFrameFormatV30Wire, kFrameFormatV30Api, 4, 4);

// ---- ATM frame format V30: its inner blocks ----

constexpr FieldDesc kHeadFields[] = {
    fld::Byte(0, 0), fld::U32(4, 4), fld::Bytes(8, 8, 12), fld::Bytes(20, 20, 3),
};
// The head ends at 23, while the blocks that nest it place their next part at 32; no field carries
// bytes 23 to 31.
FLK_RECORD(kHead, kHeadFields, 23, 23, 0, 0);

constexpr FieldDesc kDetailFields[] = {
    fld::Byte(0, 0),      fld::Repeat(fld::U32(4, 4), 3, 4, 4), fld::Byte(16, 16), fld::Bytes(20, 20, 12),
    fld::U32(32, 32),     fld::U32(36, 36),
};
FLK_RECORD(kDetail, kDetailFields, 40, 40, 0, 0);

constexpr FieldDesc kFieldFields[] = {fld::Byte(0, 0), fld::U32(4, 4), fld::U32(8, 8)};
FLK_RECORD(kField, kFieldFields, 12, 12, 0, 0);

// Nests one block at the same offset and length on both sides.
#define SUB(off, desc, len) fld::Nested(off, off, &desc, 1, len, len)

constexpr FieldDesc kFrameBlockFields[] = {
    SUB(0, kHead, 23), SUB(32, kDetail, 40), SUB(80, kField, 12), fld::Bytes(100, 100, 12),
};
FLK_RECORD(kFrameBlock, kFrameBlockFields, 120, 120, 0, 0);

constexpr FieldDesc kFieldBlockFields[] = {
    SUB(0, kHead, 23), SUB(32, kField, 12), fld::Bytes(52, 52, 12), fld::Bytes(64, 64, 12), fld::Byte(76, 76),
};
FLK_RECORD(kFieldBlock, kFieldBlockFields, 84, 84, 0, 0);

// Text block A at 32: its last byte comes from the wire only.
constexpr FieldDesc kFrameBlockAFields[] = {
    SUB(0, kHead, 23),     fld::Bytes(32, 32, 4), fld::U32(56, 56),    fld::U32(60, 60),
    fld::OneWay(fld::Byte(64, 64), DIR_GET),      SUB(92, kField, 12),
};
FLK_RECORD(kFrameBlockA, kFrameBlockAFields, 120, 120, 0, 0);

constexpr FieldDesc kFrameBlockBFields[] = {
    SUB(0, kHead, 23), fld::Byte(32, 32), fld::Byte(56, 56), fld::U32(60, 60),   fld::U32(64, 64),
    fld::Byte(68, 68), fld::Byte(72, 72), SUB(92, kField, 12),
};
FLK_RECORD(kFrameBlockB, kFrameBlockBFields, 120, 120, 0, 0);

constexpr FieldDesc kFlagBlockFields[] = {fld::Flags(0, 0, 64), fld::U32(8, 64), fld::Byte(12, 68)};
// The 64 flags take eight bytes on the wire and a byte each in the API, so the word after them is
// at 8 against 64 and the block is 56 bytes longer in the API.
FLK_RECORD(kFlagBlock, kFlagBlockFields, 24, 80, 0, 0);

// After the address pair the API offsets run 120 ahead of the wire (64 to 184). After the flag
// block they run 176 ahead (1536 to 1712), that block being 56 bytes longer. The last 132 bytes on
// each side belong to no field.
constexpr FieldDesc kAtmFields[] = {
    fld::ConstApi(0, 4, kAtmFrameFormatV30Api),
    fld::ConstWire(0, 4, kAtmFrameFormatV30Wire),
    fld::Byte(4, 4),
    fld::Byte(5, 5),   // then 1 and 2 exchanged
    fld::Bytes(8, 8, 32),
    fld::IpPair(40, 40, true),
    fld::U16(64, 184),
    fld::U32(68, 188),
    fld::Bytes(72, 192, 2),      // the address block: two bytes and two position runs
    fld::Bytes(76, 196, 12),
    fld::Bytes(88, 208, 12),
    fld::Bytes(112, 232, 3),     // the rule block: passed
    fld::Bytes(116, 236, 16),
    fld::Nested(144, 264, &kFrameBlock, 1, 120, 120),
    fld::Nested(264, 384, &kFieldBlock, 12, 84, 84),
    fld::Nested(1272, 1392, &kFrameBlock, 2, 120, 120),
    fld::Nested(1512, 1632, &kFlagBlock, 1, 24, 80),
    fld::Nested(1536, 1712, &kFrameBlockA, 1, 120, 120),
    fld::Nested(1656, 1832, &kFrameBlockB, 1, 120, 120),
};
FLK_RECORD(kAtm, kAtmFields, kAtmFrameFormatV30Wire, kAtmFrameFormatV30Api, 0, 0);

#undef SUB

// ---- ATM protocol list ----

constexpr FieldDesc kEntryFields[] = {fld::U32(0, 0), fld::Bytes(4, 4, 32)};
FLK_RECORD(kEntry, kEntryFields, 36, 36, 0, 0);

// The wire's 1025 entries in a row go to four API tables of 256 behind their
// counts, entry 1024 after the fourth; the wire's four counts follow the entries.
constexpr uint32_t kTableEntries = 256;
constexpr uint32_t kTableBytes = kTableEntries * 36;
constexpr uint32_t kWireCounts = 4 + 1025 * 36;
// This gives 4 + 4 * (4 + 9216) = 36884, and the 36 bytes of the entry end the record at 36920. On
// the wire the counts start at 36904 and end at the same total.
constexpr uint32_t kApiLastEntry = 4 + 4 * (4 + kTableBytes);

// With no head form, the size words come from the two constant entries that open kAtmFields, one
// for each side.
constexpr RecordPolicy kNoCheck{"atm record", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero,
                                ClearRule::Whole, 6, 17, false};

// The span lengths come from the descriptor, not from the caller, so both buffers must really hold
// the full record.
int Run(const RecordDesc& d, const RecordPolicy& pol, uint8_t* wire, uint8_t* api, int direction)
{
    return ConvertRecord(d, pol, WireSpan{wire, d.wireSize}, ApiSpan{api, d.apiSize}, direction);
}

// The exchange is its own inverse, so it serves both directions: 1 gives 2, 2 gives 1, and 3 stays
// 3.
uint8_t Exchange12(uint8_t v)
{
    return v == 1 ? 2 : v == 2 ? 1 : v;
}

} // namespace

int ConvertFrameFormat(uint8_t* wire180, uint8_t* api192, int direction)
{
    return Run(kFrame, Len32Policy("ConvertFrameFormat"), wire180, api192, direction);
}

int ConvertFrameFormatV30Ipv6(uint8_t* wire228, uint8_t* api348, int direction)
{
    return Run(kFrameV30, Len32Policy("ConvertFrameFormatV30Ipv6"), wire228, api348, direction);
}

int ConvertFrameFormatV30(uint8_t* api192, uint8_t* api348, int direction)
{
    if (api192 == nullptr || api348 == nullptr) {
        return ConvNullBuffer("ConvertFrameFormatV30");
    }
    if (direction != CONV_API_TO_WIRE) {
        if (GetHost<uint32_t>(api192) != kFrameFormatApi) {
            return ConvFail("ConvertFrameFormatV30", FLK_ERR_VERSION_MISMATCH, "size", GetHost<uint32_t>(api192));
        }
        std::memset(api348, 0, kFrameFormatV30Api);
        PutHost<uint32_t>(api348, kFrameFormatV30Api);
        std::memcpy(api348 + 4, api192 + 4, 16);
        // These 52 bytes are four words, a 12-byte run and six words (16 + 12 + 24), in the same
        // order in both records. The longer record has 128 bytes of IPv6 text before them, at 20,
        // which stay zero.
        std::memcpy(api348 + 148, api192 + 20, 52);
        std::memcpy(api348 + 200, api192 + 72, 120);
        PutHost<uint16_t>(api348 + 320, 0xFFFF);
        PutHost<uint16_t>(api348 + 322, 0xFFFF);
        return 0;
    }
    if (GetHost<uint32_t>(api348) != kFrameFormatV30Api) {
        return ConvFail("ConvertFrameFormatV30", FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(api348));
    }
    // Going down, the IPv6 text and the 16-bit values at 320 and 322 have no place in the shorter
    // record and are dropped.
    std::memset(api192, 0, kFrameFormatApi);
    PutHost<uint32_t>(api192, kFrameFormatApi);
    std::memcpy(api192 + 4, api348 + 4, 16);
    std::memcpy(api192 + 20, api348 + 148, 52);
    std::memcpy(api192 + 72, api348 + 200, 120);
    return 0;
}

int ConvertAtmFrameFormatV30(uint8_t* wire1908, uint8_t* api2084, int direction)
{
    if (Run(kAtm, kNoCheck, wire1908, api2084, direction) != 0) {
        return -1;
    }
    // The exchange is made in the record just written, where the byte is at 5 on either side, so
    // the caller's source stays as it was.
    uint8_t* to = direction == CONV_WIRE_TO_API ? api2084 : wire1908;
    to[5] = Exchange12(to[5]);
    return 0;
}

int ConvertAtmFrameFormatV30Old(uint8_t* a, uint8_t* b, int direction)
{
    if (a == nullptr || b == nullptr) {
        return ConvNullBuffer("ConvertAtmFrameFormatV30Old");
    }
    auto word = [](uint8_t* p, uint32_t off) { return GetHost<uint32_t>(p + off); };
    auto put = [](uint8_t* p, uint32_t off, uint32_t v) { PutHost<uint32_t>(p + off, v); };
    if (direction == CONV_WIRE_TO_API) {
        std::memset(b, 0, kAtmFrameFormatV30Api);
        put(b, 0, kAtmFrameFormatV30Api);
        b[4] = 1;
        std::memcpy(b + 40, a + 4, 16);
        b[5] = a[24];
        put(b, 188, word(a, 20));
        b[232] = 1;   // the rule block
        b[234] = a[28];
        for (uint32_t k = 0; k < 3; ++k) {
            put(b, 236 + 4 * k, word(a, 36 + 4 * k));
        }
        b[264] = 1;   // the first frame block: head, then detail
        put(b, 268, word(a, 56));
        // Derived from the word at 52: 0 gives 1, and 7 gives 2. The way back does not read this
        // byte, since the word itself is kept at 332.
        b[296] = word(a, 52) != 0 ? 2 : 1;
        put(b, 300, word(a, 60));
        put(b, 328, word(a, 48));
        put(b, 332, word(a, 52));
        for (uint32_t i = 0; i < 12; ++i) {
            b[384 + 84 * i] = 1;
            put(b, 388 + 84 * i, word(a, 64));
        }
        for (uint32_t i = 0; i < 5; ++i) {
            // The start 856 is 384 + 5 * 84 + 52, the 12-byte run at 52 in field block 5, counted
            // from 0. The five packed runs at 72, 84 and on so land in blocks 5 to 9.
            std::memcpy(b + 856 + 84 * i, a + 72 + 12 * i, 12);
        }
        // In the ATM layout these are the first address-block byte, the first detail byte of each
        // of the two later frame blocks (1392 + 32 and 1512 + 32), and the flag block's byte 68.
        for (uint32_t off : {192u, 1424u, 1544u, 1700u}) {
            b[off] = 255;
        }
        return 0;
    }
    put(a, 0, kFrameFormatApi);
    std::memcpy(a + 4, b + 40, 16);
    put(a, 24, b[5]);
    if (word(b, 188) != 1025) {
        put(a, 20, word(b, 188));
    }
    for (uint32_t k = 0; k < 3; ++k) {
        put(a, 36 + 4 * k, word(b, 236 + 4 * k));
    }
    put(a, 28, b[234]);
    put(a, 32, uint32_t(strnlen(reinterpret_cast<const char*>(a + 36), kFrameFormatApi - 36)));
    put(a, 56, word(b, 268));
    put(a, 52, word(b, 332));
    put(a, 48, word(b, 328));
    put(a, 60, word(b, 300));
    put(a, 64, word(b, 388));
    for (uint32_t i = 0; i < 5; ++i) {
        std::memcpy(a + 72 + 12 * i, b + 856 + 84 * i, 12);
    }
    // Taken after the five runs are in place; the limit of 120 keeps the scan inside the 192-byte
    // record.
    put(a, 68, uint32_t(strnlen(reinterpret_cast<const char*>(a + 72), kFrameFormatApi - 72)));
    return 0;
}

int ConvertAtmProtocol(uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return ConvNullBuffer("ConvertAtmProtocol");
    }
    const bool get = direction == CONV_WIRE_TO_API;
    std::memset(get ? api : wire, 0, kAtmProtocolLength);
    get ? PutHost<uint32_t>(api, kAtmProtocolLength) : PutBe32(wire, kAtmProtocolLength);
    for (uint32_t t = 0; t < 4; ++t) {
        // For table 1 the wire entries start at 4 + 36 * 256 = 9220, while the API has the table's
        // count at 9224 and its entries from 9228.
        uint8_t* wireCount = wire + kWireCounts + 4 * t;
        uint8_t* apiCount = api + 4 + t * (4 + kTableBytes);
        get ? PutHost<uint32_t>(apiCount, GetBe32(wireCount)) : PutBe32(wireCount, GetHost<uint32_t>(apiCount));
        // All 256 slots are converted whatever the count says; the count is carried over without
        // being checked or used as a limit.
        for (uint32_t i = 0; i < kTableEntries; ++i) {
            RunFields(kEntry, wire + 4 + 36 * (t * kTableEntries + i), apiCount + 4 + 36 * i, direction);
        }
    }
    return RunFields(kEntry, wire + 4 + 36 * 1024, api + kApiLastEntry, direction);
}
