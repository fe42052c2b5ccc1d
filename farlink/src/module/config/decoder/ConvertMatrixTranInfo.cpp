// The matrix transmission tables (old and V30 forms, and the adapters between
// them for older devices), one camera of the camera list, and the V41 remote-play
// record narrowed for older devices. The transmission tables check no size: the
// calls ask the device for exactly these lengths.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/decoder/ConvertDecoderMatrixParam.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Each table is an 8-byte head and 64 entries. The old form therefore ends at 8 + 64 x 20 = 1288
// on the wire and 8 + 64 x 32 = 2056 in the API record, the V30 form at 8 + 64 x 104 = 6664 and 8
// + 64 x 224 = 14344.
constexpr uint32_t kEntries = 64;

// Byte 0 of a wire entry is written as 1 and never read back.
constexpr FieldDesc kTranEntryFields[] = {
    fld::ConstWire(0, 1, 1), fld::Bytes(1, 0, 3),   fld::Ipv4Host(4, 4), fld::U16(8, 20),
    fld::U16Raw(10, 22),     fld::U32Raw(12, 24),  fld::U32Raw(16, 28),
};
// The address is 4 bytes on the wire and 16 bytes of text in the API record, so the fields behind
// it shift by 12: the u16 at wire 8 is at API 20, the raw word at wire 16 at API 28.
FLK_RECORD(kTranEntry, kTranEntryFields, 20, 32, 0, 0);
constexpr FieldDesc kTranInfoFields[] = {
    fld::ConstWire(0, 4, kTranInfoWire), fld::ConstApi(0, 4, kTranInfoApi), fld::Bytes(4, 4, 2), fld::U16Raw(6, 6),
    fld::Nested(8, 8, &kTranEntry, kEntries, 20, 32),
};
FLK_RECORD(kTranInfo, kTranInfoFields, kTranInfoWire, kTranInfoApi, 0, 0);

constexpr FieldDesc kTranEntryV30Fields[] = {
    fld::ConstWire(0, 1, 1), fld::Bytes(1, 0, 3),     fld::Ipv4Host(4, 4),    fld::U16(28, 148), fld::Byte(30, 150),
    fld::U32Raw(32, 152),    fld::U32Raw(36, 156),   fld::Bytes(40, 160, 32), fld::Bytes(72, 192, 16),
};
FLK_RECORD(kTranEntryV30, kTranEntryV30Fields, 104, 224, 0, 0);
constexpr FieldDesc kTranInfoV30Fields[] = {
    fld::ConstWire(0, 4, kTranInfoV30Wire), fld::ConstApi(0, 4, kTranInfoV30Api), fld::Bytes(4, 4, 2),
    fld::U16Raw(6, 6), fld::Nested(8, 8, &kTranEntryV30, kEntries, 104, 224),
};
FLK_RECORD(kTranInfoV30, kTranInfoV30Fields, kTranInfoV30Wire, kTranInfoV30Api, 0, 0);

// An older device's reply read into the V30 API record.
constexpr FieldDesc kTranEntryReplyFields[] = {
    fld::Bytes(1, 0, 3), fld::Ipv4Host(4, 4), fld::U16(8, 148), fld::Bytes(12, 152, 5),
};
// The five raw bytes from wire 12 fill the word at API 152 and the first byte of the word at 156.
// API bytes 160 to 207, which the V30 wire entry does supply, have no source here.
FLK_RECORD(kTranEntryReply, kTranEntryReplyFields, 20, 224, 0, 0);
constexpr FieldDesc kTranInfoReplyFields[] = {
    fld::ConstApi(0, 4, kTranInfoV30Api),
    fld::Bytes(4, 4, 2),
    fld::Nested(8, 8, &kTranEntryReply, kEntries, 20, 224),
};
// The old wire size is paired with the V30 API size. The table has no constant for the wire side,
// so it can serve the reading direction only.
FLK_RECORD(kTranInfoReply, kTranInfoReplyFields, kTranInfoWire, kTranInfoV30Api, 0, 0);

// The policy handles no head and leaves the API size word alone, which is why the field tables
// write the size words themselves as constants. The numbers 6 and 17 are the errors for the wire
// side and the caller's side.
constexpr RecordPolicy NoHeadPolicy(const char* name)
{
    return RecordPolicy{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17,
                        false};
}
constexpr RecordPolicy kTranInfoPolicy = NoHeadPolicy("ConvertMatrixTranInfo");
constexpr RecordPolicy kTranInfoV30Policy = NoHeadPolicy("ConvertMatrixTranInfoV30");
constexpr RecordPolicy kTranInfoReplyPolicy = NoHeadPolicy("ConvertMatrixTranInfoV30Reply");

// One camera: the bytes at 134 and 135 are only read.
constexpr FieldDesc kCameraListFields[] = {
    fld::Byte(4, 4),           fld::Ipv4Host(8, 8),         fld::U16(32, 152),
    fld::Byte(34, 154),        fld::Ipv4Host(104, 224),     fld::U16(128, 368),
    fld::Bytes(130, 370, 4),   fld::OneWay(fld::Bytes(134, 374, 2), DIR_GET),
    fld::Bytes(136, 376, 100), fld::Bytes(236, 476, 16),
};
// Each address widens the API record by 120 bytes, so the u16 at wire 32 is at API 152 and the one
// at wire 128, behind the second address, at API 368.
FLK_RECORD(kCameraList, kCameraListFields, kCameraListInfoWire, kCameraListInfoApi, 4, 4);
constexpr RecordPolicy kCameraListPolicy = Len32Policy("ConvertCameraListInfo");

struct Move {
    uint32_t to, from, len;
};

// Builds a smaller host record from a larger one by a list of byte copies. The move list is not
// checked against the two sizes, so each range in it must lie inside srcNeed and dstSize. The
// buffers must not overlap, because the target is cleared before the source is read.
int Narrow(const char* name, const uint8_t* src, uint64_t srcSize, uint32_t srcNeed, uint8_t* dst, uint64_t dstCap,
           uint32_t dstSize, const Move* moves, size_t count)
{
    if (src == nullptr || dst == nullptr) {
        return ConvNullBuffer(name);
    }
    if (srcSize < srcNeed || dstCap < dstSize) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", srcSize < srcNeed ? srcSize : dstCap);
    }
    std::memset(dst, 0, dstSize);
    // The target gets its own size here. The moves start at offset 4, so the larger source size
    // never lands in it.
    PutHost<uint32_t>(dst, dstSize);
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(dst + moves[i].to, src + moves[i].from, moves[i].len);
    }
    return 0;
}

} // namespace

int ConvertMatrixTranInfo(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kTranInfo, kTranInfoPolicy, wire, api, direction);
}

int ConvertMatrixTranInfoV30(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kTranInfoV30, kTranInfoV30Policy, wire, api, direction);
}

int ConvertMatrixTranInfoV30Reply(WireSpan wire, ApiSpan api, int direction)
{
    // Refused before any buffer is touched, since the reply table cannot build a wire record.
    if (direction != CONV_WIRE_TO_API) {
        return ConvFail("ConvertMatrixTranInfoV30Reply", FLK_ERR_PARAMETER, "direction", uint64_t(direction));
    }
    return ConvertRecord(kTranInfoReply, kTranInfoReplyPolicy, wire, api, direction);
}

int CopyMatrixTranInfoV30(const uint8_t* v30Api, uint64_t v30Size, uint8_t* oldApi, uint64_t oldCap)
{
    // One move for the head and four for each entry make 257, which must grow with any move added
    // to the loop.
    Move moves[1 + 4 * kEntries];
    size_t n = 0;
    moves[n++] = Move{4, 4, 4};   // the head bytes
    for (uint32_t i = 0; i < kEntries; ++i) {
        // For entry 1, o is 40 and v is 232: the text goes from 236 to 44, the two bytes from 380
        // to 60 and the five bytes from 384 to 64. The last three bytes of the old entry stay
        // zero.
        const uint32_t o = 8 + 32 * i, v = 8 + 224 * i;
        moves[n++] = Move{o, v, 3};
        moves[n++] = Move{o + 4, v + 4, 16};   // the IPv4 text
        moves[n++] = Move{o + 20, v + 148, 2};
        moves[n++] = Move{o + 24, v + 152, 5};
    }
    return Narrow("CopyMatrixTranInfoV30", v30Api, v30Size, kTranInfoV30Api, oldApi, oldCap, kTranInfoApi, moves, n);
}

int ConvertCameraListInfo(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCameraList, kCameraListPolicy, wire, api, direction);
}

int ConvertRemotePlayV41(const uint8_t* v41Api, uint64_t v41Size, uint8_t* oldApi, uint64_t oldCap)
{
    // Source bytes 20 to 147 are left out, so from target offset 20 on each source offset is 128
    // higher: 20 comes from 148 and 124 from 252. The moves join without gaps from 4 to 251.
    static const Move kMoves[] = {
        {4, 4, 16},   {20, 148, 2}, {22, 150, 1}, {23, 151, 1},   {24, 152, 32},
        {56, 184, 16}, {72, 200, 4}, {76, 204, 48}, {124, 252, 128},
    };
    return Narrow("ConvertRemotePlayV41", v41Api, v41Size, kRemotePlayV41Api, oldApi, oldCap, kRemotePlayApi, kMoves,
                  sizeof kMoves / sizeof kMoves[0]);
}
