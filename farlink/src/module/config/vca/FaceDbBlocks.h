// The face picture info and black-list info block descriptors, for the records
// that embed them. Each unit holds its own copy: a nested descriptor needs its
// block as a constant.
#pragma once

#include "module/config/engine/FieldKinds.h"

static constexpr FieldDesc kFacePicInfoFields[] = {
    fld::Bytes(0, 0, 44),
    fld::Repeat(fld::U16(44, 44), 4, 2, 2),
    fld::Bytes(56, 56, 32),
};
static FLK_RECORD(kFacePicInfo, kFacePicInfoFields, 88, 88, 0, 0);

static constexpr FieldDesc kBlackListInfoFields[] = {
    fld::U32(4, 4),
    fld::U32(8, 8),
    fld::Byte(12, 12),
    fld::Byte(13, 13),
    fld::Nested(16, 16, &kFacePicInfo, 1, 88, 88),
    fld::Bytes(124, 124, 32),
};
static FLK_RECORD(kBlackListInfo, kBlackListInfoFields, 156, 156, 0, 0);
