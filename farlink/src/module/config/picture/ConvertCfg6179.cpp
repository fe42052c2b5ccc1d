// The extended channel picture record of commands 6179/6180: a fixed part and
// five lists of channel numbers behind it, and its moves to and from the
// 7752-byte picture record for devices that only know that one.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "export/include/FlkPictureCfg.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/picture/PictureCfg.h"

#define EXO(f) uint32_t(offsetof(FLK_PICCFG_EX, f))
#define OFS(T, f) uint32_t(offsetof(T, f))

// Each row gives the wire offset of the count, the caller's offset of the list and its capacity.
// The row order is also the order of the lists behind the fixed part. With all lists full, 17,024
// numbers add 68,096 bytes to the fixed 3432, more than a 16-bit length can hold.
const Cfg6179List kCfg6179Lists[5] = {
    {176, EXO(struList1.lList), 4128},
    {480, EXO(struList2.lList), 4128},
    {2692, EXO(struGrid.lList3), 4128},
    {2924, EXO(struGrid.lList4), 512},
    {3012, EXO(struList3.lList), 4128},
};

namespace {

// The lists begin directly behind this offset, and each listed number adds 4 bytes.
constexpr uint32_t kFixedWire = 3432;
constexpr uint32_t kApiSize = sizeof(FLK_PICCFG_EX);

constexpr FieldDesc kTriggerFields[] = {
    fld::Bytes(0, 0, 3),
    fld::U16(4, OFS(FLK_PIC_TRIGGER, wValue4)),
};
FLK_RECORD(kTrigger, kTriggerFields, 8, sizeof(FLK_PIC_TRIGGER), 0, 0);

// An entry is 44 bytes on the wire and 52 for the caller, so the grid block steps the two sides by
// different strides.
constexpr FieldDesc kAreaFields[] = {
    fld::Byte(0, 0),
    fld::RectF(4, OFS(FLK_PIC_AREA, fRect)),
    fld::Byte(12, OFS(FLK_PIC_AREA, byValue20)),
    fld::Byte(13, OFS(FLK_PIC_AREA, byValue21)),
    fld::Byte(20, OFS(FLK_PIC_AREA, byValue28)),
    fld::Byte(21, OFS(FLK_PIC_AREA, byValue29)),
    fld::Byte(28, OFS(FLK_PIC_AREA, byValue36)),
    fld::Byte(29, OFS(FLK_PIC_AREA, byValue37)),
};
FLK_RECORD(kArea, kAreaFields, 44, sizeof(FLK_PIC_AREA), 0, 0);

// List capacities travel from the device to the caller only; counts are the
// record converter's.
constexpr FieldDesc kListBlockFields[] = {
    fld::U32(0, OFS(FLK_PIC_LISTBLOCK, dwValue0)),
    fld::U32(4, OFS(FLK_PIC_LISTBLOCK, dwValue4)),
    fld::OneWay(fld::U32(8, OFS(FLK_PIC_LISTBLOCK, dwCapacity)), DIR_GET),
    fld::Bytes(16, OFS(FLK_PIC_LISTBLOCK, bySchedule), 224),
};
FLK_RECORD(kListBlock, kListBlockFields, 304, sizeof(FLK_PIC_LISTBLOCK), 0, 0);

#define GRD(f) OFS(FLK_PIC_GRIDBLOCK, f)
// The flag grid takes 64 * 12 = 768 bytes on the wire, which is where the next byte field starts.
// The byExtendedOnly byte decides later whether the record can be reduced to the plain picture
// record.
constexpr FieldDesc kGridFields[] = {
    fld::Repeat(fld::Flags(0, GRD(byGrid), 96), 64, 12, 96),
    fld::Byte(768, GRD(byFlag6144)),
    fld::Byte(772, GRD(byMode6148)),
    fld::Nested(776, GRD(struTrigger), &kTrigger, 2, 8, 8),
    fld::Nested(792, GRD(struArea), &kArea, 24, 44, 52),
    fld::Byte(1908, GRD(byFlag7476)),
    fld::Byte(1909, GRD(byFlag7477)),
    fld::Byte(1910, GRD(byExtendedOnly)),
    fld::U32(1912, GRD(dwValue7480)),
    fld::OneWay(fld::U32(1916, GRD(dwCapacity3)), DIR_GET),
    fld::Bytes(1924, GRD(bySchedule), 224),
    fld::OneWay(fld::U32(2148, GRD(dwCapacity4)), DIR_GET),
};
#undef GRD
FLK_RECORD(kGridBlock, kGridFields, 2220, sizeof(FLK_PIC_GRIDBLOCK), 0, 0);

#define LB3(f) OFS(FLK_PIC_LISTBLOCK3, f)
constexpr FieldDesc kListBlock3Fields[] = {
    fld::U32(0, LB3(dwValue0)),
    fld::Repeat(fld::U16(4, LB3(wValue4)), 4, 2, 2),
    fld::U32(12, LB3(dwValue12)),
    fld::OneWay(fld::U32(16, LB3(dwCapacity)), DIR_GET),
    fld::Bytes(24, LB3(bySchedule), 224),
};
#undef LB3
FLK_RECORD(kListBlock3, kListBlock3Fields, 312, sizeof(FLK_PIC_LISTBLOCK3), 0, 0);

// The nested blocks lie end to end on the wire: 164 + 304 = 468, 468 + 304 = 772, 772 + 2220 =
// 2992 and 2992 + 312 = 3304, the offset of the last field. Changing the size of one block moves
// all that follow, including the count offsets in kCfg6179Lists.
constexpr FieldDesc kFixedFields[] = {
    fld::Bytes(4, EXO(sChanName), 32),
    fld::U32(36, EXO(dwValue36)),
    fld::U32(104, EXO(dwValue104)),
    fld::U16(108, EXO(wPosX108)),
    fld::U16(110, EXO(wPosY110)),
    fld::U32(112, EXO(dwValue112)),
    fld::Repeat(fld::U16(116, EXO(wGroups116)), 16, 2, 2),
    fld::U32(148, EXO(dwValue148)),
    fld::U16(152, EXO(wPosX152)),
    fld::U16(154, EXO(wPosY154)),
    fld::Bytes(156, EXO(byFlags156), 6),
    fld::Nested(164, EXO(struList1), &kListBlock, 1, 304, sizeof(FLK_PIC_LISTBLOCK)),
    fld::Nested(468, EXO(struList2), &kListBlock, 1, 304, sizeof(FLK_PIC_LISTBLOCK)),
    fld::Nested(772, EXO(struGrid), &kGridBlock, 1, 2220, sizeof(FLK_PIC_GRIDBLOCK)),
    fld::Nested(2992, EXO(struList3), &kListBlock3, 1, 312, sizeof(FLK_PIC_LISTBLOCK3)),
    fld::Bytes(3304, EXO(byFlags77012), 3),
};
FLK_RECORD(kFixed, kFixedFields, kFixedWire, kApiSize, 4, 4);

// Gives the block converters that can be called on their own the null check that RunFields is not
// relied on for. They neither check lengths nor clear the target.
int Sub(const char* name, const RecordDesc& d, uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return ConvNullBuffer(name);
    }
    return RunFields(d, wire, api, direction);
}

// The lists are read and written as int32_t in place, so the caller's record must be aligned for
// that type.
int32_t* ListAt(uint8_t* api, int i) { return reinterpret_cast<int32_t*>(api + kCfg6179Lists[i].apiListOff); }
const int32_t* ListAt(const uint8_t* api, int i)
{
    return reinterpret_cast<const int32_t*>(api + kCfg6179Lists[i].apiListOff);
}

// Looks through the whole capacity and does not stop at the first -1, so a list with gaps counts
// in full: 3, -1, 7 and then -1 to the end gives 2.
uint32_t CountListed(const uint8_t* api, int i)
{
    const int32_t* l = ListAt(api, i);
    uint32_t n = 0;
    for (uint32_t k = 0; k < kCfg6179Lists[i].capacity; ++k) {
        n += l[k] != -1;
    }
    return n;
}

} // namespace

int ConvertTriggerBlock(uint8_t* wire, uint8_t* api, int direction)
{
    return Sub("ConvertTriggerBlock", kTrigger, wire, api, direction);
}
int ConvertAreaEntry(uint8_t* wire, uint8_t* api, int direction)
{
    return Sub("ConvertAreaEntry", kArea, wire, api, direction);
}
int ConvertListBlock(uint8_t* wire, uint8_t* api, int direction)
{
    return Sub("ConvertListBlock", kListBlock, wire, api, direction);
}
int ConvertGridBlock(uint8_t* wire, uint8_t* api, int direction)
{
    return Sub("ConvertGridBlock", kGridBlock, wire, api, direction);
}
int ConvertListBlock3(uint8_t* wire, uint8_t* api, int direction)
{
    return Sub("ConvertListBlock3", kListBlock3, wire, api, direction);
}

int ConvertCfg6179Fixed(uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return ConvNullBuffer("ConvertCfg6179Fixed");
    }
    // Only the caller's side is prepared here; on a set the wire buffer must have been cleared
    // before the call.
    if (direction == CONV_WIRE_TO_API) {
        std::memset(api, 0, kApiSize);
        PutHost<uint32_t>(api, kApiSize);
        for (int i = 0; i < 5; ++i) {
            // Bytes of 0xFF make every entry -1, the mark for an unused place. The list copies
            // that follow overwrite just the received numbers, so the remaining places stay
            // unused.
            std::memset(ListAt(api, i), 0xFF, 4ull * kCfg6179Lists[i].capacity);
        }
    }
    return RunFields(kFixed, wire, api, direction);
}

// Gives the room a set needs for this record, by the same count that ConvertCfg6179 makes itself:
// five listed numbers give 3432 + 20 = 3452. The record must be complete and not null, as neither
// is checked.
uint64_t Cfg6179SetWireLength(const uint8_t* rec6179)
{
    uint64_t n = 0;
    for (int i = 0; i < 5; ++i) {
        n += CountListed(rec6179, i);
    }
    return kFixedWire + 4 * n;
}

int ConvertCfg6179(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    // On a get the version byte must be 0, so the record is always converted whole.
    static const char* const name = "ConvertCfg6179";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction == CONV_WIRE_TO_API) {
        // The head and all five counts lie in the fixed part, so this must hold before any of them
        // is read.
        if (wire.n < kFixedWire) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        VersionedHead h = ReadVersionedHead(wire.p);
        if (h.version != 0) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "version", h.version);
        }
        // The counts come from the device: each within its list, and the head's total
        // exactly what was received, before any list is copied.
        uint64_t sum = 0;
        uint32_t counts[5];
        for (int i = 0; i < 5; ++i) {
            counts[i] = GetBe32(wire.p + kCfg6179Lists[i].wireCountOff);
            if (counts[i] > kCfg6179Lists[i].capacity) {
                return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "count", counts[i]);
            }
            sum += counts[i];
        }
        // The head, the counts and the received length must all agree, so surplus bytes are
        // refused just like missing ones. Counts of 2 and 1 with three empty lists call for 3432 +
        // 12 = 3444.
        if (h.total != kFixedWire + 4 * sum || h.total != wire.n) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", h.total);
        }
        // The last check before the first write; up to here a refused reply leaves the caller's
        // record unchanged.
        if (api.cap < kApiSize) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
        }
        // Must run before the list copies, because it clears the whole record and fills the lists
        // with -1.
        if (ConvertCfg6179Fixed(wire.p, api.p, direction) != 0) {
            return -1;
        }
        // The lists are packed without gaps, so each one starts where the previous ended and an
        // empty list takes no room.
        uint64_t pos = kFixedWire;
        for (int i = 0; i < 5; ++i) {
            if (ConvertInt32Array(wire.p + pos, ListAt(api.p, i), counts[i], direction, nullptr) != 0) {
                return -1;
            }
            pos += 4ull * counts[i];
        }
        return 0;
    }
    // Four bytes are enough to place the version byte; the full length is checked once it is
    // known.
    if (wire.n < 4) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", wire.n);
    }
    wire.p[2] = recordVersion;
    // With a non-zero version, that byte is all this call writes: the caller's record is not
    // examined and the rest of the wire buffer keeps its content.
    if (recordVersion != 0) {
        return 0;
    }
    if (api.cap < kApiSize) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    uint32_t sz = GetHost<uint32_t>(api.p);
    if (sz != kApiSize) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", sz);
    }
    uint32_t counts[5];
    uint64_t total = kFixedWire;
    // Counting comes first because the total is needed for the room check and for the head, both
    // of which precede the list copies.
    for (int i = 0; i < 5; ++i) {
        counts[i] = CountListed(api.p, i);
        total += 4ull * counts[i];
    }
    if (wire.n < total) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", wire.n);
    }
    // Clears no more than the bytes in use, including the version byte set above, which the head
    // written next puts back as 0.
    std::memset(wire.p, 0, total);
    WriteVersionedHead(wire.p, total, 0);
    if (ConvertCfg6179Fixed(wire.p, api.p, direction) != 0) {
        return -1;
    }
    uint64_t pos = kFixedWire;
    for (int i = 0; i < 5; ++i) {
        // The field tables leave out the count words, so they are filled in here from the caller's
        // lists.
        PutBe32(wire.p + kCfg6179Lists[i].wireCountOff, counts[i]);
        // The whole capacity is passed because listed numbers may have -1 between them, while pos
        // moves on by the counted numbers alone.
        ConvertInt32Array(wire.p + pos, ListAt(api.p, i), kCfg6179Lists[i].capacity, direction, nullptr);
        pos += 4ull * counts[i];
    }
    return 0;
}

// ---- moves between the 7752-byte record and the extended one ----

namespace {

#define PIC(f) uint32_t(offsetof(FLK_PICCFG, f))
// Both records are in host order, so a move is a plain copy and one table serves both ways.
struct PlainMove {
    uint32_t from;   // in the 7752-byte record
    uint32_t to;     // in the extended record
    uint32_t len;
};
// Step 1 of the expansion and its inverse.
constexpr PlainMove kHeadMoves[] = {
    {PIC(sChanName), EXO(sChanName), 32},
    {PIC(dwValue36), EXO(dwValue36), 4},
    {PIC(byBlock40), EXO(byBlock40), 64},
    {PIC(dwValue104), EXO(dwValue104), 4},
    {PIC(wPosX108), EXO(wPosX108), 2},
    {PIC(wPosY110), EXO(wPosY110), 2},
    {PIC(dwValue7640), EXO(dwValue112), 4},
    {PIC(wRects7644), EXO(wGroups116), 32},
    {PIC(dwValue7676), EXO(dwValue148), 4},
    {PIC(wPosX7680), EXO(wPosX152), 2},
    {PIC(wPosY7682), EXO(wPosY154), 2},
    {PIC(byBytes7684), EXO(byFlags156), 6},
    {PIC(byBytes7692), EXO(byFlags77012), 3},
    // Steps 2 and 3: the words and schedules of list blocks 1 and 2.
    {PIC(dwValue116), EXO(struList1.dwValue4), 4},
    {PIC(byTable216), EXO(struList1.bySchedule), 224},
    {PIC(dwValue444), EXO(struList2.dwValue4), 4},
    {PIC(byTable544), EXO(struList2.bySchedule), 224},
};
// Steps 4 and 5.
constexpr PlainMove kTailMoves[] = {
    {PIC(byGrid768), EXO(struGrid.byGrid), 6144},
    {PIC(byBytes6912), EXO(struGrid.byFlag6144), 1},
    {PIC(byBytes6912) + 1, EXO(struGrid.byFlag7476), 1},
    {PIC(byBytes6912) + 2, EXO(struGrid.byFlag7477), 1},
    {PIC(dwValue6916), EXO(struGrid.dwValue7480), 4},
    {PIC(byTable7016), EXO(struGrid.bySchedule), 224},
    {PIC(dwValue7304), EXO(struList3.dwValue0), 4},
    {PIC(wRect7308), EXO(struList3.wValue4), 8},
    {PIC(dwValue7316), EXO(struList3.dwValue12), 4},
    {PIC(byTable7416), EXO(struList3.bySchedule), 224},
};

// The plain record holds one byte per channel, the extended one a list of channel numbers. base
// links the two: with a base of 1, flag 0 stands for number 1 and flag 63 for number 64.
struct FlagList {
    uint32_t flags;   // byte array in the 7752-byte record
    uint32_t count;   // its flags
    int list;         // which of the five lists
    int32_t base;     // the number of flag 0
};
constexpr FlagList kFlagLists[] = {
    {PIC(byFlags120), 96, 0, 0},
    {PIC(byFlags448), 96, 1, 0},
    {PIC(byFlags6920), 96, 2, 0},
    {PIC(byFlags7240), 64, 3, 1},
    {PIC(byFlags7320), 96, 4, 0},
};
#undef PIC

// src is always the record being read: expanding copies from "from" to "to", reducing copies from
// "to" back to "from".
void Moves(const PlainMove* m, size_t n, const uint8_t* src, uint8_t* dst, bool expand)
{
    for (size_t i = 0; i < n; ++i) {
        if (expand) {
            std::memcpy(dst + m[i].to, src + m[i].from, m[i].len);
        } else {
            std::memcpy(dst + m[i].from, src + m[i].to, m[i].len);
        }
    }
}

void ListToFlags(const uint8_t* rec6179, uint8_t* rec1002, const FlagList& f)
{
    const int32_t* l = ListAt(rec6179, f.list);
    // Unlike CountListed, this stops at the first -1, so numbers behind a gap do not become flags.
    for (uint32_t k = 0; k < kCfg6179Lists[f.list].capacity && l[k] != -1; ++k) {
        // Widened to 64 bits so that subtracting the base cannot overflow for the lowest number.
        // Numbers without a flag are dropped silently: with base 1 and 64 flags, both 0 and 65 go.
        int64_t idx = int64_t(l[k]) - f.base;
        if (idx >= 0 && idx < int64_t(f.count)) {
            rec1002[f.flags + idx] = 1;
        }
    }
}

} // namespace

int ExpandCfg1002To6179(const uint8_t* rec1002, uint8_t* rec6179)
{
    if (rec1002 == nullptr || rec6179 == nullptr) {
        return ConvNullBuffer("ExpandCfg1002To6179");
    }
    // The caller's buffer must hold the whole extended record; its size word is set here, and the
    // source's size word is not checked.
    std::memset(rec6179, 0, kApiSize);
    PutHost<uint32_t>(rec6179, kApiSize);
    for (int i = 0; i < 5; ++i) {
        std::memset(ListAt(rec6179, i), 0xFF, 4ull * kCfg6179Lists[i].capacity);
    }
    Moves(kHeadMoves, sizeof kHeadMoves / sizeof kHeadMoves[0], rec1002, rec6179, true);
    Moves(kTailMoves, sizeof kTailMoves / sizeof kTailMoves[0], rec1002, rec6179, true);
    // A single byte in the plain record becomes a full word here, which is why these two are not
    // in the move tables.
    PutHost<uint32_t>(rec6179 + EXO(struList1.dwValue0), rec1002[offsetof(FLK_PICCFG, byValue112)]);
    PutHost<uint32_t>(rec6179 + EXO(struList2.dwValue0), rec1002[offsetof(FLK_PICCFG, byValue440)]);
    // The capacities tell how many channels the plain record can flag, 96 or 64, not how many
    // entries the extended lists have room for.
    PutHost<uint32_t>(rec6179 + EXO(struList1.dwCapacity), 96);
    PutHost<uint32_t>(rec6179 + EXO(struList2.dwCapacity), 96);
    PutHost<uint32_t>(rec6179 + EXO(struGrid.dwCapacity3), 96);
    PutHost<uint32_t>(rec6179 + EXO(struGrid.dwCapacity4), 64);
    PutHost<uint32_t>(rec6179 + EXO(struList3.dwCapacity), 96);
    for (const FlagList& f : kFlagLists) {
        int32_t* l = ListAt(rec6179, f.list);
        uint32_t n = 0;
        for (uint32_t i = 0; i < f.count; ++i) {
            // List 1 takes flags that are exactly 1, the others any non-zero byte.
            bool on = f.list == 0 ? rec1002[f.flags + i] == 1 : rec1002[f.flags + i] != 0;
            if (on) {
                // Numbers are packed in ascending order from the front: flags 0 and 5 give 0, 5
                // and then -1, or 1 and 6 with a base of 1. A list has more places than there are
                // flags, so n stays within it.
                l[n++] = int32_t(i) + f.base;
            }
        }
    }
    return 0;
}

// The plain record is the first argument here as in the expansion, but now it is the output.
// Channels beyond its flags are lost without an error.
int ReduceCfg6179To1002(uint8_t* rec1002, const uint8_t* rec6179)
{
    if (rec1002 == nullptr || rec6179 == nullptr) {
        return ConvNullBuffer("ReduceCfg6179To1002");
    }
    std::memset(rec1002, 0, sizeof(FLK_PICCFG));
    PutHost<uint32_t>(rec1002, sizeof(FLK_PICCFG));
    Moves(kHeadMoves, sizeof kHeadMoves / sizeof kHeadMoves[0], rec6179, rec1002, false);
    // Just the low byte fits, so a word of 0x101 arrives as 1.
    rec1002[offsetof(FLK_PICCFG, byValue112)] = uint8_t(GetHost<uint32_t>(rec6179 + EXO(struList1.dwValue0)));
    rec1002[offsetof(FLK_PICCFG, byValue440)] = uint8_t(GetHost<uint32_t>(rec6179 + EXO(struList2.dwValue0)));
    ListToFlags(rec6179, rec1002, kFlagLists[0]);
    ListToFlags(rec6179, rec1002, kFlagLists[1]);
    // Such a record has no plain equivalent. The test comes after the head moves and the first two
    // lists, so on this failure the output is already partly filled and must not be used as a
    // complete record.
    if (rec6179[EXO(struGrid.byExtendedOnly)] != 0) {
        return ConvFail("ReduceCfg6179To1002", FLK_ERR_PARAMETER, "extended only", rec6179[EXO(struGrid.byExtendedOnly)]);
    }
    Moves(kTailMoves, sizeof kTailMoves / sizeof kTailMoves[0], rec6179, rec1002, false);
    // The other three lists wait for the test above, together with the grid and the blocks in the
    // tail moves.
    for (int i = 2; i < 5; ++i) {
        ListToFlags(rec6179, rec1002, kFlagLists[i]);
    }
    return 0;
}
