/*
 * Converts batches of 1020-byte items whose layout depends on a type byte at offset 4. The tables
 * are built from the inside out: a field list for each type, the arms that map a type value to its
 * list, then the record that places the union at offset 8. The member function takes count and
 * direction from the context, and ConvertBatch walks the items by these tables.
 */
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/familyc/FamilyCCfg.h"

namespace {

using namespace fld;

// The part behind the type, from offset 8.
constexpr FieldDesc kType0Fields[] = {Bytes(0, 0, 3),    Bytes(4, 4, 32),   Bytes(36, 36, 16),
                                      Bytes(52, 52, 64), U16(116, 116),     Bytes(118, 118, 2),
                                      U32(120, 120),     Bytes(124, 124, 2), Bytes(128, 128, 32)};
// The last field ends at 128 + 32 = 160, the record size; a field added behind it needs both sizes
// raised.
FLK_RECORD(kType0, kType0Fields, 160, 160, 0, 0);
constexpr FieldDesc kType4Fields[] = {Byte(0, 0), Bytes(1, 1, 240), Byte(241, 241), U16(242, 242), Byte(244, 244)};
FLK_RECORD(kType4, kType4Fields, 245, 245, 0, 0);
constexpr FieldDesc kType6Fields[] = {Byte(0, 0),         Bytes(4, 4, 64),    U16(68, 68),         Byte(70, 70),
                                      Bytes(72, 72, 64),  U16(136, 136),      Bytes(138, 138, 4),  Bytes(144, 144, 32),
                                      Bytes(176, 176, 16)};
FLK_RECORD(kType6, kType6Fields, 192, 192, 0, 0);
constexpr FieldDesc kType7Fields[] = {Bytes(0, 0, 2),     Bytes(4, 4, 256),   U32(260, 260),      Bytes(264, 264, 32),
                                      Bytes(296, 296, 16), Bytes(312, 312, 64), U16(376, 376)};
FLK_RECORD(kType7, kType7Fields, 378, 378, 0, 0);
constexpr FieldDesc kType8Fields[] = {Bytes(0, 0, 2),     Byte(2, 2),          Bytes(4, 4, 256),   U32(260, 260),
                                      Bytes(264, 264, 32), Bytes(296, 296, 16), Bytes(312, 312, 64), U16(376, 376),
                                      U16(378, 378),      Bytes(380, 380, 32)};
FLK_RECORD(kType8, kType8Fields, 412, 412, 0, 0);
// Types 1, 2, 3 and 5 have no arm.
constexpr UnionArm kArms[] = {{0, &kType0}, {4, &kType4}, {6, &kType6}, {7, &kType7}, {8, &kType8}};
// The byte at 4 selects the arm, and 8 + 1012 = 1020 closes the record.
constexpr FieldDesc kFields[] = {Byte(4, 4), Union(8, 8, 1012, 1012, 4, 4, kArms)};
FLK_RECORD(kStreamSrc, kFields, 1020, 1020, 4, 4);

constexpr RecordPolicy Policy()
{
    RecordPolicy p = Len32Policy("ConvertStreamSrcInfoV40");
    p.head = HeadForm::Len16Any;
    return p;
}
constexpr RecordPolicy kPolicy = Policy();
constexpr BatchRule kRule{BatchZero::NoItem, false, false, true};

} // namespace

int ConvertStreamSrcInfoV40(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    // Tested before the buffers are looked at, so this count succeeds even with empty spans.
    if (count == 0xFFFFFFFFu) {
        return 0;
    }
    return ConvertBatch(kStreamSrc, kPolicy, kRule, count, wire, api, direction, nullptr);
}

int MemberStreamSrcInfoV40(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertStreamSrcInfoV40(ctx->dwCount, wire, api, int(ctx->dwDirection));
}
