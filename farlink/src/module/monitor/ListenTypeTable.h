// The alarm types that arrive on a listener, as data: prefix form, how the
// records are laid out, converter, message command and application record size.
#pragma once

#include <cstdint>

#include "module/alarm/AlarmParts.h"
#include "module/config/engine/ConvSpan.h"

enum class ListenLayout : uint8_t {
    Each,        // records of one device size, as many as fit whole
    One,         // one record
    OwnLength,   // records that start with their own 16-bit length (network order)
    Unchanged,   // the record area, unconverted
    DefendV40,   // the defend-device alarm with its separate list
    InfoV40,     // the V40 alarm with its lists in one block
    Ignored,     // nothing is delivered
    NotBuilt,    // the converter is not here yet
};

// A listener converter: device record (the bytes there), application record of
// the row's size; the third argument is unused by the converters built so far.
typedef int (*LISTEN_CONVERT_FN)(WireSpan wire, uint8_t* api, int network);

struct LISTEN_TYPE_ROW {
    uint8_t type;
    uint8_t prefix;           // 0 or 1
    ListenLayout layout;
    LISTEN_CONVERT_FN convert;
    uint32_t command;
    uint32_t recordSize;      // application record
    uint32_t deviceSize;      // device record (Each)
    bool confirm137;          // a confirmation follows the delivery
    const char* converterName;
    // Parts behind the record, as on the alarm channel.
    ALARM_PARTS_FN parts;
    bool copyParts;
};

const LISTEN_TYPE_ROW* FindListenType(uint8_t type);
const LISTEN_TYPE_ROW* ListenTypeRows(uint32_t* count);
