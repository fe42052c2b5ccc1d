// 6148/6149: four 684-byte blocks whose second part depends on the block's type.
// A get reads every block as type 1 but for the value at 40, which types 2 and
// 3 hold as a full word; a set writes the part its API type names.
#include <cstring>

#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/familyb/PlainCfg.h"

namespace {

using namespace fld;

// The blocks end at 12 + 4 * 684 = 2748. No field covers the remaining 128 bytes, so they stay
// zero after the clear in either direction.
constexpr uint32_t kSize = 2876, kBlocks = 4, kBlockSize = 684, kFirstBlock = 12;

// Offsets in the block tables count from the start of a block, not of the record. The word at 36
// is the type that selects the other tables.
constexpr FieldDesc kCommonFields[] = {Byte(0, 0),     Bytes(4, 4, 32), U32(36, 36),    U32(540, 540),
                                       Byte(544, 544), U16(548, 548),   U16(550, 550),  U16(552, 552),
                                       U16(554, 554)};
FLK_RECORD(kCommon, kCommonFields, kBlockSize, kBlockSize, 0, 0);
// Type 1 without the value at 40.
constexpr FieldDesc kType1Fields[] = {U32(44, 44),     Bytes(48, 48, 32), Byte(80, 80),     Byte(81, 81),
                                      Bytes(112, 112, 32), U32(144, 144), Byte(148, 148), Bytes(180, 180, 32),
                                      Byte(212, 212),  Repeat(Bytes(244, 244, 32), 4, 64, 63)};
FLK_RECORD(kType1, kType1Fields, kBlockSize, kBlockSize, 0, 0);
constexpr FieldDesc kByte40Fields[] = {Byte(40, 40)};
FLK_RECORD(kByte40, kByte40Fields, kBlockSize, kBlockSize, 0, 0);
// The word at 44 is also in kType1Fields. A get of type 2 or 3 converts it twice from the same
// wire bytes, with the same result.
constexpr FieldDesc kWords40Fields[] = {U32(40, 40), U32(44, 44)};
FLK_RECORD(kWords40, kWords40Fields, kBlockSize, kBlockSize, 0, 0);
constexpr FieldDesc kHeadFields[] = {U32(4, 4), U32(8, 8)};
FLK_RECORD(kHead, kHeadFields, kSize, kSize, 4, 4);

} // namespace

int ConvertCfg6148(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertCfg6148";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    const bool get = direction == CONV_WIRE_TO_API;
    if (wire.n < kSize) {
        return ConvFail(name, get ? 6 : 17, "size", wire.n);
    }
    if (api.cap < kSize) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    if (get) {
        // Checked before the clear, so a wrong length leaves the API record untouched. Byte 2 is
        // carried across as it is, and byte 3 stays zero.
        if (GetBe16(wire.p) != kSize) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", GetBe16(wire.p));
        }
        std::memset(api.p, 0, kSize);
        PutHost<uint16_t>(api.p, uint16_t(kSize));
        api.p[2] = wire.p[2];
    } else {
        const uint16_t size = GetHost<uint16_t>(api.p);
        if (size != kSize) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", size);
        }
        std::memset(wire.p, 0, kSize);
        PutBe16(wire.p, uint16_t(kSize));
        wire.p[2] = api.p[2];
    }
    RunFields(kHead, wire.p, api.p, direction);
    for (uint32_t b = 0; b < kBlocks; ++b) {
        uint8_t* w = wire.p + kFirstBlock + kBlockSize * b;
        uint8_t* a = api.p + kFirstBlock + kBlockSize * b;
        RunFields(kCommon, w, a, direction);
        // The type must come from the source side in that side's byte order: big-endian from the
        // wire on a get, host order from the API record on a set.
        const uint32_t type = get ? GetBe32(w + 36) : GetHost<uint32_t>(a + 36);
        if (get) {
            RunFields(kType1, w, a, direction);
            // The choice matters because a wire word 00 00 00 05 at 40 would give 0 if only its
            // first byte were taken.
            RunFields(type == 2 || type == 3 ? kWords40 : kByte40, w, a, direction);
        } else if (type == 1) {
            RunFields(kType1, w, a, direction);
            RunFields(kByte40, w, a, direction);
        } else if (type == 2 || type == 3) {
            RunFields(kWords40, w, a, direction);
        }
    }
    return 0;
}
