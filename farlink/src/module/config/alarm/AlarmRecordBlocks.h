// Blocks that several alarm records hold: the device address block and the
// value-and-rectangle block, as field lists of the record engine. A record list
// can only point at a block of its own translation unit in a constant
// expression, so each unit that needs them says FLK_ALARM_BLOCKS() inside its
// unnamed namespace.
#pragma once

#include <cstddef>

#include "export/include/FlkAlarmRecords.h"
#include "module/config/engine/FieldKinds.h"

#define FLK_ALARM_BLOCKS()                                                                                      \
    constexpr FieldDesc kDevAddrFields[] = {                                                                     \
        fld::IpPair(0, uint32_t(offsetof(ALARM_DEV_ADDR, sIpV4)), true),                                         \
        fld::U16(24, uint32_t(offsetof(ALARM_DEV_ADDR, wPort))),                                                 \
        fld::Byte(26, uint32_t(offsetof(ALARM_DEV_ADDR, byValue146))),                                           \
        fld::Byte(27, uint32_t(offsetof(ALARM_DEV_ADDR, byValue147))),                                           \
    };                                                                                                           \
    FLK_RECORD(kDevAddr, kDevAddrFields, 28, sizeof(ALARM_DEV_ADDR), 0, 0);                                      \
    constexpr FieldDesc DevAddr(uint32_t w, uint32_t a)                                                          \
    {                                                                                                            \
        return fld::Nested(w, a, &kDevAddr, 1, 28, sizeof(ALARM_DEV_ADDR));                                      \
    }                                                                                                            \
    constexpr FieldDesc kRectBlockFields[] = {                                                                   \
        fld::U32(0, uint32_t(offsetof(ALARM_RECT_BLOCK, dwValue))),                                              \
        fld::RectF(4, uint32_t(offsetof(ALARM_RECT_BLOCK, fRect))),                                              \
    };                                                                                                           \
    FLK_RECORD(kRectBlock, kRectBlockFields, 12, sizeof(ALARM_RECT_BLOCK), 0, 0)
