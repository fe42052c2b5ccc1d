// The V41 stream-source union and the three V41 records that carry it. The V41
// records refuse a wrong length or size with error 17 in both directions.
#include <cstring>

#include "module/config/decoder/ConvertDecoderMatrixParam.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

constexpr uint32_t kSrc = kDecStreamSrcV41Size;

// Kind 1: a stream by address; the channel is both the word at 112 and the byte at 206.
constexpr FieldDesc kSrcByAddrFields[] = {
    fld::U16(68, 68),         fld::Byte(70, 70),    fld::Byte(76, 76),   fld::Bytes(77, 77, 32),
    fld::U32(112, 112),       fld::Bytes(140, 140, 64), fld::U16(204, 204), fld::Bytes(206, 206, 8),
};
// The two offsets of a field are the wire's and the caller's. The union is laid out alike on both
// sides; bytes that are not listed stay zero from the clear in ConvertDecStreamSrcV41.
FLK_RECORD(kSrcByAddr, kSrcByAddrFields, kSrc, kSrc, 0, 0);
// Kind 2: carried as it is.
constexpr FieldDesc kSrcPlainFields[] = {fld::Bytes(0, 0, 241)};
FLK_RECORD(kSrcPlain, kSrcPlainFields, kSrc, kSrc, 0, 0);
// Kind 3: the whole union copied, four numbers turned.
constexpr FieldDesc kSrcUrlFields[] = {
    fld::Bytes(0, 0, 132), fld::U16(132, 132), fld::Bytes(134, 134, 2), fld::U32(136, 136),
    fld::Bytes(140, 140, 80), fld::U16(220, 220), fld::Bytes(222, 222, 70), fld::U16(292, 292),
    fld::Bytes(294, 294, 6),
};
FLK_RECORD(kSrcUrl, kSrcUrlFields, kSrc, kSrc, 0, 0);

// The word and the byte stand for the same channel: an empty one takes the other.
void MirrorChannel(uint32_t* word, uint8_t* byte)
{
    // Word 0 with byte 7 becomes word 7. Word 300 with byte 0 stays as it is, since 300 does not
    // fit a byte. When both are set they are left alone, even if they differ.
    if (*byte != 0 && *word == 0) {
        *word = *byte;
    } else if (*byte == 0 && *word >= 1 && *word <= 255) {
        *byte = uint8_t(*word);
    }
}

constexpr FieldDesc kDynamicDecodeV41Fields[] = {fld::Byte(4, 4)};
// The table stops at the kind byte: the layout of the union at 8 depends on that kind, so it is
// converted in a second step.
FLK_RECORD(kDynamicDecodeV41, kDynamicDecodeV41Fields, kDynamicDecodeV41Size, kDynamicDecodeV41Size, 4, 4);

constexpr FieldDesc kLoopEntryFields[] = {fld::Byte(0, 0), fld::Byte(1, 1)};
// An entry holds its kind in byte 1 and the 300-byte union from byte 4 on, which makes up the
// stride of 304.
FLK_RECORD(kLoopEntry, kLoopEntryFields, 304, 304, 0, 0);
constexpr FieldDesc kLoopDecChanInfoV41Fields[] = {
    fld::U32(4, 4),
    fld::Nested(8, 8, &kLoopEntry, 64, 304, 304),
};
FLK_RECORD(kLoopDecChanInfoV41, kLoopDecChanInfoV41Fields, kLoopDecChanInfoV41Size, kLoopDecChanInfoV41Size, 4, 4);

constexpr FieldDesc kDecChanInfoV41Fields[] = {
    fld::Byte(4, 4),          fld::U32(308, 308),       fld::Repeat(fld::U32(312, 312), 12, 4, 4),
    fld::Bytes(360, 360, 128), fld::U32(488, 488),      fld::U16(492, 492),
    fld::U16(494, 494),       fld::Ipv4Host(496, 496),  fld::Byte(520, 640),
    fld::Bytes(523, 641, 4),  fld::Byte(527, 645),      fld::Bytes(528, 648, 32),
};
// The union fills bytes 8 to 307 and is left out here. The address takes more room in the caller's
// record, so wire byte 520 lands at 640. Wire bytes 521 and 522 are not carried.
FLK_RECORD(kDecChanInfoV41, kDecChanInfoV41Fields, kDecChanInfoV41Wire, kDecChanInfoV41Api, 4, 4);

constexpr RecordPolicy V41Policy(const char* name)
{
    return RecordPolicy{name, HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole, 17, 17, true};
}
constexpr RecordPolicy kDynamicDecodeV41Policy = V41Policy("ConvertDynamicDecodeV41");
constexpr RecordPolicy kLoopDecChanInfoV41Policy = V41Policy("ConvertLoopDecChanInfoV41");
constexpr RecordPolicy kDecChanInfoV41Policy = V41Policy("ConvertDecChanInfoV41");

// The kind byte of a record: the wire's on a get, the API record's on a set.
uint8_t KindOf(const uint8_t* wire, const uint8_t* api, uint32_t off, int direction)
{
    // Takes the kind from the side being read, so it matches the union that is about to be
    // converted.
    return direction == CONV_WIRE_TO_API ? wire[off] : api[off];
}

} // namespace

// Converts one union in place of its record. The kind picks the field table; a kind other than 1,
// 2 or 3 leaves the destination union zeroed and reports nothing.
void ConvertDecStreamSrcV41(uint8_t kind, uint8_t* wire300, uint8_t* api300, int direction)
{
    const bool get = direction == CONV_WIRE_TO_API;
    // The tables for kinds 1 and 2 do not cover the whole union, so without this clear old bytes
    // would remain in the gaps.
    std::memset(get ? api300 : wire300, 0, kSrc);
    const RecordDesc* arm = kind == 1 ? &kSrcByAddr : kind == 2 ? &kSrcPlain : kind == 3 ? &kSrcUrl : nullptr;
    if (arm == nullptr) {
        return;
    }
    RunFields(*arm, wire300, api300, direction);
    if (kind != 1) {
        return;
    }
    // On a get the pair is evened out in the caller's record, where the word is already in host
    // order.
    if (get) {
        uint32_t word = GetHost<uint32_t>(api300 + 112);
        MirrorChannel(&word, &api300[206]);
        PutHost<uint32_t>(api300 + 112, word);
    } else {
        // On a set the pair is evened out in local copies, so the caller's record keeps its
        // values. The results then replace what the field pass wrote to the wire.
        uint32_t word = GetHost<uint32_t>(api300 + 112);
        uint8_t byte = api300[206];
        MirrorChannel(&word, &byte);
        PutBe32(wire300 + 112, word);
        wire300[206] = byte;
    }
}

int ConvertDynamicDecodeV41(WireSpan wire, ApiSpan api, int direction)
{
    // The record pass goes first: it checks the size word and clears the destination, which would
    // wipe a union converted earlier.
    if (ConvertRecord(kDynamicDecodeV41, kDynamicDecodeV41Policy, wire, api, direction) != 0) {
        return -1;
    }
    ConvertDecStreamSrcV41(KindOf(wire.p, api.p, 4, direction), wire.p + 8, api.p + 8, direction);
    return 0;
}

int ConvertLoopDecChanInfoV41(WireSpan wire, ApiSpan api, int direction)
{
    if (ConvertRecord(kLoopDecChanInfoV41, kLoopDecChanInfoV41Policy, wire, api, direction) != 0) {
        return -1;
    }
    for (uint32_t i = 0; i < 64; ++i) {
        // Entry 0 starts at 8 and entry 63 at 19160. The kinds are independent, so one list can
        // mix different unions.
        const uint32_t at = 8 + 304 * i;
        ConvertDecStreamSrcV41(KindOf(wire.p, api.p, at + 1, direction), wire.p + at + 4, api.p + at + 4, direction);
    }
    return 0;
}

int ConvertDecChanInfoV41(WireSpan wire, ApiSpan api, int direction)
{
    if (ConvertRecord(kDecChanInfoV41, kDecChanInfoV41Policy, wire, api, direction) != 0) {
        return -1;
    }
    // The kind is byte 4 and the union follows at 8 on both sides; the shift in this record begins
    // after the union.
    ConvertDecStreamSrcV41(KindOf(wire.p, api.p, 4, direction), wire.p + 8, api.p + 8, direction);
    return 0;
}
