// The address block descriptor (wire 44, API 56), for the records that embed
// it. Each unit holds its own copy: a nested descriptor needs its block as a
// constant.
#pragma once

#include "module/config/engine/FieldKinds.h"

static constexpr FieldDesc kIpAddrBlockFields[] = {
    fld::U32(0, 0),
    fld::U32(4, 4),
    fld::Repeat(fld::U16(8, 8), 7, 2, 2),
    fld::Repeat(fld::U16(24, 24), 7, 2, 2),
    fld::Ipv4Host(40, 40),   // the last part in the first byte
};
static FLK_RECORD(kIpAddrBlock, kIpAddrBlockFields, 44, 56, 0, 0);
