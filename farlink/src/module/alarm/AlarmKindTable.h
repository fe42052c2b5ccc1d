// The alarm kinds of the alarm channel as data: kind, handler, converter,
// message command and application record size.
#pragma once

#include <cstdint>

#include "module/alarm/AlarmParts.h"
#include "module/config/engine/ConvSpan.h"

enum class AlarmHandler : uint8_t {
    KeepAlive,     // kind 2: not logged, nothing delivered
    Dropped,       // accepted and dropped
    Fixed,         // one record of a fixed size
    Snap,          // kind 23: whole, or the head of a fragment assembly
    SnapFragment,
    SnapEnd,
    DefendDev,     // kind 144, older or V40 form by the arming parameter
    InfoV40,       // kind 147 with its lists
    Kind170,       // confirmed, then delivered above 756 bytes
    Kind171,       // delivered only at 368 bytes
    Kind137,       // delivered, then confirmed to the device
    Trailing,      // one block: the record, then copies of its parts
    NotBuilt,      // kinds whose converters are not here yet
};

// A fixed-size converter: device record (the bytes there), application record of the row's size.
typedef int (*ALARM_CONVERT_FN)(WireSpan wire, uint8_t* api);

struct ALARM_KIND_ROW {
    uint32_t kind;
    AlarmHandler handler;
    ALARM_CONVERT_FN convert;  // null: the converter is not built yet
    uint32_t command;
    uint32_t recordSize;
    const char* converterName;
    // Parts behind the record: checked against the bytes received, and with
    // copyParts copied behind the record, its pointers naming the copies.
    ALARM_PARTS_FN parts;
    bool copyParts;
};

// The row of a kind, or null for a kind the table does not hold.
const ALARM_KIND_ROW* FindAlarmKind(uint32_t kind);
const ALARM_KIND_ROW* AlarmKindRows(uint32_t* count);
