// The parts of a video-wall scene reply: the head, the wall parts (the matrix
// records of the wall), the window parts (one source or a list of 16) and the
// tail parts. The scene call walks the parts; each converter takes one.
#include <cstring>

#include "module/config/decoder/DisplayCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/matrix/MatrixCfg.h"

namespace {

// The head: the fields up to +56; the caller's array pointers behind them stay as they are.
constexpr FieldDesc kHeadFields[] = {
    fld::Bytes(4, 4, 32), fld::Byte(36, 36),     fld::U16Raw(37, 37), fld::Byte(39, 39),
    fld::U16(40, 40),     fld::U16(42, 42),      fld::Bytes(44, 44, 12),
};
FLK_RECORD(kHead, kHeadFields, kSceneHeadWire, kSceneHeadApi, 4, 4);
// Nothing is cleared because the record is the caller's own head, larger than the 56 wire bytes,
// and clearing it would lose the pointers. The API size word is still the full 80.
constexpr RecordPolicy kHeadPolicy{"ConvertSceneCfgHead", HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize,
                                   ClearRule::Nothing, 6, 17, true};

// Window kind 1: one source.
constexpr FieldDesc kWinOneFields[] = {
    fld::Byte(8, 8),           fld::U16Raw(9, 9),        fld::Byte(11, 11),        fld::IpPair(12, 12, true),
    fld::U16(36, 156),         fld::Byte(38, 158),       fld::Bytes(39, 159, 4),   fld::Byte(43, 163),
    fld::IpPair(44, 164, true), fld::U16(68, 308),       fld::Bytes(70, 310, 5),   fld::Bytes(75, 315, 4),
    fld::Byte(79, 319),        fld::Bytes(80, 320, 32),  fld::Bytes(112, 352, 16),
};
// An address pair takes 24 bytes on the wire and 144 in the API record. The shift is therefore 120
// behind the first pair (36 to 156) and 240 behind the second (68 to 308).
FLK_RECORD(kWinOne, kWinOneFields, kSceneWinWire, kSceneWinApi, 0, 0);

// Window kind 2: sixteen sources.
constexpr FieldDesc kWinEntryFields[] = {
    fld::Bytes(0, 0, 2),       fld::Bytes(3, 3, 3),      fld::Byte(7, 7),          fld::IpPair(8, 8, true),
    fld::U16(32, 152),         fld::Byte(34, 154),       fld::Bytes(35, 155, 4),   fld::Byte(39, 159),
    fld::IpPair(40, 160, true), fld::U16(64, 304),       fld::Bytes(66, 306, 5),   fld::Bytes(71, 311, 4),
    fld::Byte(75, 315),        fld::Bytes(76, 316, 32),  fld::Bytes(108, 348, 16),
};
// The same layout as the single source from its first address on, but 4 bytes earlier on both
// sides. The last run ends the entry exactly: 108 + 16 = 124 and 348 + 16 = 364.
FLK_RECORD(kWinEntry, kWinEntryFields, 124, 364, 0, 0);
constexpr FieldDesc kWinListFields[] = {
    fld::U16(8, 8),
    fld::U16Raw(10, 10),
    fld::Nested(12, 12, &kWinEntry, 16, 124, 364),
    fld::U32Raw(1996, 5836),
};
// Sixteen entries from offset 12 end at 12 + 16 x 124 = 1996 and 12 + 16 x 364 = 5836, where the
// last raw word completes the 2000 and 5840 bytes.
FLK_RECORD(kWinList, kWinListFields, kSceneWinWire, kSceneWinApi, 0, 0);

constexpr FieldDesc kWinFields[] = {fld::Bytes(0, 0, 6)};
// The six bytes both kinds share, under the full window sizes, so that this first pass covers the
// whole part and not just these bytes.
FLK_RECORD(kWin, kWinFields, kSceneWinWire, kSceneWinApi, 0, 0);
constexpr RecordPolicy kWinPolicy{"ConvertSceneCfgWin", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero,
                                  ClearRule::Whole, 6, 17, false};

constexpr FieldDesc kTailFields[] = {
    fld::Bytes(0, 0, 2),      fld::U16Raw(2, 2),         fld::Bytes(4, 4, 8),   fld::U32(12, 12),
    fld::Bytes(16, 16, 108),  fld::Bytes(124, 124, 7),   fld::Repeat(fld::U16(132, 132), 4, 2, 2),
};
// Both sides use the same offsets. The four u16 values from 132 end at 140, and byte 131 belongs
// to no field, so it stays zero in the cleared target.
FLK_RECORD(kTail, kTailFields, kSceneTailSize, kSceneTailSize, 0, 0);
constexpr RecordPolicy kTailPolicy{"ConvertSceneCfgTail", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero,
                                   ClearRule::Whole, 6, 17, false};

} // namespace

int ConvertSceneCfgHead(ApiSpan api, WireSpan wire, int direction)
{
    return ConvertRecord(kHead, kHeadPolicy, wire, api, direction);
}

// Unlike the other parts, the wall goes through the matrix converters and has no field table, so
// its null and size checks are made here.
int ConvertSceneCfgWall(ApiSpan api, WireSpan wire, int direction)
{
    if (api.p == nullptr || wire.p == nullptr) {
        return ConvNullBuffer("ConvertSceneCfgWall");
    }
    if (api.cap < kSceneWallSize || wire.n < kSceneWallSize) {
        return ConvFail("ConvertSceneCfgWall", direction ? 6 : 17, "size", direction ? wire.n : api.cap);
    }
    uint8_t* to = direction != 0 ? api.p : wire.p;
    const uint8_t* from = direction != 0 ? wire.p : api.p;
    // A record whose own size word is wrong stays zero; the part still converts.
    std::memset(to, 0, kSceneWallSize);
    // The first four bytes are copied raw, without a byte swap.
    std::memcpy(to, from, 4);
    for (uint32_t i = 0; i < 32; ++i) {
        // The 32 records of 40 bytes run from 4 to 4 + 32 x 40 = 1284, where the larger record of
        // 1232 bytes begins and ends the part at 2516.
        const uint32_t at = 4 + 40 * i;
        ConvertMatrixCfg501(WireSpan{wire.p + at, 40}, ApiSpan{api.p + at, 40}, direction);
    }
    ConvertMatrixCfg411(WireSpan{wire.p + 1284, 1232}, ApiSpan{api.p + 1284, 1232}, direction);
    return 0;
}

// Converts in two passes, and the order matters: the first checks the spans, clears the target and
// copies the shared bytes, the second adds the fields of the kind. RunFields takes bare pointers
// and relies on the first pass for the sizes.
int ConvertSceneCfgWin(ApiSpan api, WireSpan wire, int direction)
{
    if (ConvertRecord(kWin, kWinPolicy, wire, api, direction) != 0) {
        return -1;
    }
    // The kind is read from the source side, byte 0 in both records.
    const uint8_t kind = direction != 0 ? wire.p[0] : api.p[0];
    if (kind == 1) {
        return RunFields(kWinOne, wire.p, api.p, direction);
    }
    if (kind == 2) {
        return RunFields(kWinList, wire.p, api.p, direction);
    }
    // A part of another kind is no error; it carries its first six bytes and zeros.
    return 0;
}

int ConvertSceneCfgTail(ApiSpan api, WireSpan wire, int direction)
{
    return ConvertRecord(kTail, kTailPolicy, wire, api, direction);
}
