// The alarm linkage units shared by the linkage record and the auxiliary alarm
// result: a channel mask of 16 wire / 100 API bytes (count, 96 flags) and 64
// flags of 8 wire bytes. Offsets are within the unit.
#pragma once

#include "module/config/engine/FieldKinds.h"

namespace linkunit {

#define FLK_LINK_MASK(w, a) fld::U32(w, a), fld::Flags(w + 4, a + 4, 96)

constexpr FieldDesc kFullFields[] = {
    fld::Bytes(0, 0, 32), fld::Byte(32, 32), fld::Byte(33, 33), FLK_LINK_MASK(36, 36), fld::Flags(56, 136, 64),
};
FLK_RECORD(kFull, kFullFields, 64, 200, 0, 0);

constexpr FieldDesc kLiteFields[] = {
    fld::Bytes(0, 0, 32), fld::Byte(32, 32), FLK_LINK_MASK(36, 36), fld::Flags(56, 136, 64),
};
FLK_RECORD(kLite, kLiteFields, 64, 200, 0, 0);

constexpr FieldDesc kExFields[] = {
    fld::Bytes(0, 0, 32), fld::Byte(32, 32), FLK_LINK_MASK(36, 36), fld::Flags(56, 136, 64), fld::Bytes(72, 200, 224),
};
FLK_RECORD(kEx, kExFields, 296, 424, 0, 0);

constexpr FieldDesc kShortFields[] = {
    fld::Byte(0, 0), FLK_LINK_MASK(4, 4), fld::Flags(24, 104, 64),
};
FLK_RECORD(kShort, kShortFields, 32, 168, 0, 0);

#undef FLK_LINK_MASK

} // namespace linkunit
