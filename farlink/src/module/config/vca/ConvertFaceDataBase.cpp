// Face database, data base and black-list records without pictures behind them.
#include <algorithm>
#include <cstring>

#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/FaceDbBlocks.h"
#include "module/config/vca/FaceDbCfg.h"
#include "module/config/vca/VcaBlocks.h"

namespace {

// The two points take four wire bytes each but eight API bytes, which is why the record grows from
// 16 to 24.
constexpr FieldDesc kFaceModelFields[] = {
    fld::U32(0, 0),
    fld::U32(4, 4),
    fld::Repeat(fld::PointF(8, 8), 2, 4, 8),
};
FLK_RECORD(kFaceModel, kFaceModelFields, 16, 24, 0, 0);

// The nested picture block is 88 bytes on both sides, so it never shifts the fields that follow
// it.
#define PIC_INFO(w, a) fld::Nested(w, a, &kFacePicInfo, 1, 88, 88)

// The black-list info block (156 bytes) at 4.
constexpr FieldDesc kFastBlackListFields[] = {
    fld::U32(8, 8),
    fld::U32(12, 12),
    fld::Byte(16, 16),
    fld::Byte(17, 17),
    PIC_INFO(20, 20),
    fld::Bytes(128, 128, 32),
    fld::U32(180, 180),
};
FLK_RECORD(kFastBlackList, kFastBlackListFields, 312, 312, 4, 4);

// API offsets drift from the wire ones because the nested blocks grow: the polygon is 16 bytes
// further on, and the three words after it are 56 further on.
constexpr FieldDesc kDetectImageFields[] = {
    fld::Byte(4, 4),
    fld::Byte(5, 5),
    fld::Nested(28, 28, &kVcaSizeFilter, 1, kVcaSizeFilterWire, kVcaSizeFilterApi),
    fld::Nested(48, 64, &kVcaPolygon, 1, kVcaPolygonWire, kVcaPolygonApi),
    fld::Repeat(fld::U32(92, 148), 3, 4, 4),
};
FLK_RECORD(kDetectImage, kDetectImageFields, 144, 204, 4, 4);

// The face model at 116 is 8 bytes longer in the API record, so each later field moves by 8: 152
// becomes 160 and 184 becomes 192.
constexpr FieldDesc kFaceDbRecordFields[] = {
    fld::U32(4, 4),
    PIC_INFO(8, 8),
    fld::Nested(116, 116, &kFaceModel, 1, 16, 24),
    fld::Bytes(152, 160, 32),
    fld::Bytes(184, 192, 64),
};
FLK_RECORD(kFaceDbRecord, kFaceDbRecordFields, 280, 288, 4, 4);

// The mapped fields share their offsets on both sides even though the API record is four bytes
// longer.
constexpr FieldDesc kFastFaceDbRecordFields[] = {
    PIC_INFO(4, 4),
    fld::Bytes(112, 112, 32),
    fld::Bytes(144, 144, 64),
    fld::U32(208, 208),
};
FLK_RECORD(kFastFaceDbRecord, kFastFaceDbRecordFields, 292, 296, 4, 4);

constexpr FieldDesc kDelDataBaseFields[] = {fld::U32(4, 4), fld::U32(8, 8)};
FLK_RECORD(kDelDataBase, kDelDataBaseFields, 76, 76, 4, 4);

constexpr FieldDesc kDataBaseParamFields[] = {
    fld::U32(4, 4),
    fld::U32(8, 8),
    fld::Bytes(12, 12, 32),
    fld::Bytes(44, 44, 64),
};
FLK_RECORD(kDataBaseParam, kDataBaseParamFields, 128, 128, 4, 4);

// Thirteen words fill the 52 bytes exactly, with no size word in front.
constexpr FieldDesc kFaceSearchCondFields[] = {fld::Repeat(fld::U32(0, 0), 13, 4, 4)};
FLK_RECORD(kFaceSearchCond, kFaceSearchCondFields, 52, 52, 0, 0);

// Only the first 36 of the 52 fixed bytes are mapped. The second word, at 4, is the picture length
// that ConvertFaceSearchResult reads again from the wire.
constexpr FieldDesc kFaceSearchResultFields[] = {fld::Repeat(fld::U32(0, 0), 9, 4, 4)};
FLK_RECORD(kFaceSearchResult, kFaceSearchResultFields, 52, kFaceSearchResultApi, 0, 0);

#undef PIC_INFO

// For the search records, whose tables map offset 0 as ordinary data. A policy with a length head
// would take that first data word for a size.
constexpr RecordPolicy kNoHead{"face record", HeadForm::None, HeadCompare::Equal, ApiSizeRule::ApiSize,
                               ClearRule::Whole, 6, 17, false};

} // namespace

// Works on bare pointers with no lengths to check, so the caller must guarantee 88 bytes on each
// side.
int ConvertFacePicInfo(uint8_t* wire88, uint8_t* api88, int direction)
{
    return RunFields(kFacePicInfo, wire88, api88, direction);
}

// The caller must guarantee 16 wire bytes and 24 API bytes. ConvertFaceMatchCond calls this for
// the variable part of its record.
int ConvertFaceModel(uint8_t* wire16, uint8_t* api24, int direction)
{
    return RunFields(kFaceModel, wire16, api24, direction);
}

int ConvertDetectImageParam(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kDetectImage, Len32Policy("ConvertDetectImageParam"), wire, api, direction);
}

int ConvertFastBlackListPara(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kFastBlackList, Len32Policy("ConvertFastBlackListPara"), wire, api, direction);
}

int ConvertFaceDBRecord(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kFaceDbRecord, Len32Policy("ConvertFaceDBRecord"), wire, api, direction);
}

int ConvertFastFaceDBRecord(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kFastFaceDbRecord, Len32Policy("ConvertFastFaceDBRecord"), wire, api, direction);
}

int ConvertDelDataBase(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kDelDataBase, Len32Policy("ConvertDelDataBase"), wire, api, direction);
}

int ConvertDataBaseParam(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kDataBaseParam, Len32Policy("ConvertDataBaseParam"), wire, api, direction);
}

int ConvertFaceSearchCond(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != CONV_API_TO_WIRE) {
        return -1;   // a request only
    }
    return ConvertRecord(kFaceSearchCond, kNoHead, wire, api, direction);
}

// Converts the fixed 52 bytes first, then copies the picture behind them. A picture cut short is
// accepted here, so the caller may find a length larger than the bytes that were copied.
int ConvertFaceSearchResult(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != CONV_WIRE_TO_API) {
        return -1;   // a reply only
    }
    if (ConvertRecord(kFaceSearchResult, kNoHead, wire, api, direction) != 0) {
        return -1;
    }
    // The picture bytes that really arrived, at most the room the record has; the
    // length keeps the device's value.
    const uint64_t claimed = GetBe32(wire.p + 4);
    // With 1000 bytes claimed and a 552-byte reply, 500 are copied if the record has that much
    // room. The subtraction is unsigned and needs wire.n to be at least 52, or it would wrap to a
    // huge value.
    const uint64_t n = std::min<uint64_t>({claimed, kFaceSearchPictureMax, wire.n - 52});
    std::memcpy(api.p + 52, wire.p + 52, size_t(n));
    return 0;
}
