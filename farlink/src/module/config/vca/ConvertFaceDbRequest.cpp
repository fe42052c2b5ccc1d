// The request-only records of the face database: search and delete conditions.
// They go API to wire only; asked the other way they fail without an error.
#include <cstring>

#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/FaceDbCfg.h"

namespace {

// The four shorts end at 62 and the text starts at 66, so bytes 62 to 65 are not mapped. The text
// ends at 98, the length ConvertFaceRecordKey expects.
constexpr FieldDesc kFaceRecordKeyFields[] = {
    fld::Bytes(0, 0, 54),
    fld::Repeat(fld::U16(54, 54), 4, 2, 2),
    fld::Bytes(66, 66, 32),
};
FLK_RECORD(kFaceRecordKey, kFaceRecordKeyFields, kFaceRecordKeySize, kFaceRecordKeySize, 0, 0);

// The fields run without a gap: 52 bytes of words, then byte blocks ending at 76, 108 and 140.
constexpr FieldDesc kSnapRecordKeyFields[] = {
    fld::Repeat(fld::U32(0, 0), 13, 4, 4),
    fld::Bytes(52, 52, 24),
    fld::Bytes(76, 76, 32),
    fld::Bytes(108, 108, 32),
};
FLK_RECORD(kSnapRecordKey, kSnapRecordKeyFields, kSnapRecordKeySize, kSnapRecordKeySize, 0, 0);

// The picture info runs from 12 to 100, which is 88 bytes, with 64 to 67 unmapped between the
// shorts and the text.
constexpr FieldDesc kBlackListCondFields[] = {
    fld::U32(0, 0),
    fld::U32(4, 4),
    fld::Byte(8, 8),
    fld::Byte(9, 9),
    fld::Bytes(12, 12, 44),   // the face picture info: bytes, then four shorts and a text
    fld::Repeat(fld::U16(56, 56), 4, 2, 2),
    fld::Bytes(68, 68, 32),
};
FLK_RECORD(kBlackListCond, kBlackListCondFields, kBlackListCondSize, kBlackListCondSize, 0, 0);

constexpr FieldDesc kFaceMatchPicCondFields[] = {fld::Repeat(fld::U32(4, 4), 3, 4, 4)};
FLK_RECORD(kFaceMatchPicCond, kFaceMatchPicCondFields, 36, 36, 4, 4);
// Shares the field table above, so both conditions hold their three words at 4, 8 and 12; only the
// record size and the head differ.
FLK_RECORD(kFindMatchPicCond, kFaceMatchPicCondFields, 80, 80, 0, 0);

// Covers the part that does not vary. What lies from 80 on depends on the word at 76, so
// ConvertFaceMatchCond adds it afterwards.
constexpr FieldDesc kFaceMatchCondFields[] = {
    fld::Repeat(fld::U32(0, 0), 13, 4, 4),
    fld::Byte(52, 52),
    fld::U32(76, 76),
};
FLK_RECORD(kFaceMatchCond, kFaceMatchCondFields, kFaceMatchCondWire, kFaceMatchCondApi, 0, 0);

constexpr RecordPolicy kRequest{"face request", HeadForm::None, HeadCompare::Equal, ApiSizeRule::ApiSize,
                                ClearRule::Whole, 6, 17, false};

bool IsRequest(int direction) { return direction == CONV_API_TO_WIRE; }

// kind 0: a u32 at 4; kind 1: the key at 4; any other kind: the kind word only.
int ConvertDelRecord(const char* name, const RecordDesc& key, WireSpan wire, ApiSpan api, int direction)
{
    if (!IsRequest(direction)) {
        return -1;
    }
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    // Both buffers must hold the kind word and the whole key whatever the kind is. A face record
    // key of 98 bytes needs 102, even for kind 0, which uses only 8.
    const uint64_t size = 4 + uint64_t(key.wireSize);
    if (api.cap < size || wire.n < size) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    // Kind 0 and unknown kinds write little of the record, and a key table can have gaps. Clearing
    // first makes the remaining bytes go out as zero instead of old buffer contents.
    std::memset(wire.p, 0, size_t(size));
    const uint32_t kind = GetHost<uint32_t>(api.p);
    PutBe32(wire.p, kind);
    if (kind == 0) {
        PutBe32(wire.p + 4, GetHost<uint32_t>(api.p + 4));
    } else if (kind == 1) {
        // The key's own table is run 4 bytes in on both sides, after the kind word. The size test
        // above already covers this range.
        return RunFields(key, wire.p + 4, api.p + 4, direction);
    }
    return 0;
}

} // namespace

// No lengths are passed, so the caller must guarantee 98 bytes on both sides.
int ConvertFaceRecordKey(uint8_t* wire98, uint8_t* api98, int direction)
{
    return RunFields(kFaceRecordKey, wire98, api98, direction);
}

int ConvertSnapRecordKey(WireSpan wire, ApiSpan api, int direction)
{
    return IsRequest(direction) ? ConvertRecord(kSnapRecordKey, kRequest, wire, api, direction) : -1;
}

int ConvertDelFaceDBRecord(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertDelRecord("ConvertDelFaceDBRecord", kFaceRecordKey, wire, api, direction);
}

int ConvertDelSnapDBRecord(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertDelRecord("ConvertDelSnapDBRecord", kSnapRecordKey, wire, api, direction);
}

int ConvertBlackListCond(WireSpan wire, ApiSpan api, int direction)
{
    return IsRequest(direction) ? ConvertRecord(kBlackListCond, kRequest, wire, api, direction) : -1;
}

int ConvertFaceMatchPicCond(WireSpan wire, ApiSpan api, int direction)
{
    return IsRequest(direction)
               ? ConvertRecord(kFaceMatchPicCond, Len32Policy("ConvertFaceMatchPicCond"), wire, api, direction)
               : -1;
}

int ConvertFindMatchPicCond(WireSpan wire, ApiSpan api, int direction)
{
    return IsRequest(direction) ? ConvertRecord(kFindMatchPicCond, kRequest, wire, api, direction) : -1;
}

// Converts the fixed fields, then the variant at 80. A kind other than 0 or 1 adds nothing and
// still succeeds.
int ConvertFaceMatchCond(WireSpan wire, ApiSpan api, int direction)
{
    if (!IsRequest(direction)) {
        return -1;
    }
    if (ConvertRecord(kFaceMatchCond, kRequest, wire, api, direction) != 0) {
        return -1;
    }
    // The kind is read from the API record, which is the source here and is in host order.
    const uint32_t kind = GetHost<uint32_t>(api.p + 76);
    if (kind == 0) {
        // The model fills wire bytes 80 to 95 from API bytes 80 to 103, so both record sizes must
        // reach that far.
        return ConvertFaceModel(wire.p + 80, api.p + 80, direction);
    }
    if (kind == 1) {
        PutBe32(wire.p + 80, GetHost<uint32_t>(api.p + 80));
    }
    return 0;
}
