// Compiled only by the tests: a descriptor the validator must refuse.
#include "module/config/engine/FieldKinds.h"

constexpr FieldDesc kFields[] = {
    fld::U32(4, 4),
#if defined(OUT_OF_RANGE)
    fld::Bytes(60, 8, 8),   // wire bytes 60..67 of a 64-byte record
#elif defined(CLASH)
    fld::U16(8, 6),         // writes API bytes 6..7, which the field below also writes
    fld::U32(12, 4),
#else
    fld::Bytes(56, 8, 8),
#endif
};
FLK_RECORD(kRecord, kFields, 64, 32, 4, 4);
