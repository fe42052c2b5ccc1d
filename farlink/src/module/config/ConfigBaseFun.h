// The configuration dispatch: the selector chain that settles, for an API
// command, the config id, the device command, both sizes and the older-device
// road; the command table behind the selectors; the road table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FlkErrors.h"  // Refuse takes these
#include "module/config/ConfigParam.h"

// Device-version thresholds (compared as unsigned numbers).
constexpr uint32_t kVerWire104 = 0x010214CE;      // command 104: wire 532 above, else 196
constexpr uint32_t kVerOldest = 0x0104155E;       // 200-203 and the oldest forms of 4175, 4177
constexpr uint32_t kVerCompress204 = 0x01061A0E;  // 204/205
constexpr uint32_t kVerExactOld = 0x0200191B;     // treated as the oldest for 204/205 and 1040/1041
constexpr uint32_t kVerExactNew = 0x020224D1;     // takes the current 1040/1041
constexpr uint32_t kVerMain = 0x0300209C;         // the main boundary of the 1000 series
constexpr uint32_t kVerV31 = 0x030125DE;          // 1038/1039, 1060/1061, 3392/3393, 4221
constexpr uint32_t kVerV40 = 0x040028C1;          // 1100/1101, 6179/6180, 6187/6188, 6192

// Selector results.
enum { SEL_NOT_MINE = -2, SEL_FAILED = -1, SEL_FILLED = 0, SEL_SERVED = 1 };

// Sets the last error and returns SEL_FAILED (-1), the failure of converters and selectors.
int Refuse(uint32_t error);
// A row rule that hands the command on to later selectors.
constexpr int SEL_CLEAR_AND_DECLINE = -3;

typedef int (*ConfigSelector)(CONFIG_PARAM* ctx);

struct SelectorSlot {
    const char* name;
    ConfigSelector fn;   // nullptr: not built yet, answers -2
};
constexpr size_t kSelectorSlotCount = 79;
extern const SelectorSlot kSelectorSlots[kSelectorSlotCount];

void ApplyLocalRecordVersion(CONFIG_PARAM* ctx);

// ---- the command table ----

enum : uint32_t {
    ROW_CH = 1,            // the channel travels as the condition
    ROW_VAR = 2,           // variable reply length
    ROW_VR_GET = 4,        // the get asks for the versioned reply
    ROW_LO = 8,            // link option
    ROW_RV = 16,           // recordVersion = rv
    ROW_SET_SETS_API = 32, // the set also sets (and checks) the API size
    ROW_EXACT = 64,        // the caller's size must be exactly the API size
    ROW_LOCAL_RV = 128,    // runs ApplyLocalRecordVersion
};

// A row whose config id is the one the export preset (0, or the API command).
constexpr uint32_t kPresetId = 0xFFFFFFFF;

// When a row leaves its current form for its road.
enum class RoadWhen : uint8_t {
    Never,
    Below,         // deviceVersion < version
    AtOrBelow,     // deviceVersion <= version
    WithoutBit,    // support byte lacks the mask
    Custom,        // the row's own rule (the selector decides)
    Always,
};

struct CmdRow {
    uint32_t apiGet;       // 0: no get
    uint32_t apiSet;       // 0: no set
    uint32_t configIdGet;
    uint32_t configIdSet;
    uint32_t devGet;
    uint32_t devSet;
    uint32_t apiSize;
    uint32_t wireSize;
    uint32_t getFlags;
    uint32_t setFlags;
    RoadWhen when;
    uint32_t version;
    uint32_t roadId;       // config id of the road table row, 0 for none
    uint8_t rv;
    ConfigSupport support;
    uint8_t mask;
};

struct SelectorRows {
    const char* selector;
    const CmdRow* rows;
    size_t count;
};
// The rows of the single-record commands, by selector in chain order.
extern const SelectorRows kSelectorRows[];
extern const size_t kSelectorRowsCount;
// Walks rows as the table's own selectors do (units with rows of their own).
int SelectCmdRows(CONFIG_PARAM* ctx, const CmdRow* rows, size_t n);

// ---- the road table ----

// An adapter between an older API record and the newer one: direction 1 older
// to newer. 0, or -1 with the last error set.
typedef int (*RoadAdapter)(uint8_t* older, uint8_t* newer, int direction);
struct RoadRow;
// A road that does more than fetch and convert one older record.
typedef int (*RoadRunner)(CONFIG_PARAM* ctx, const RoadRow& road);

struct RoadRow {
    uint32_t configId;
    uint32_t apiGet, apiSet;             // the newer commands the road serves
    uint32_t olderGet, olderSet, olderSize;
    uint32_t altGet, altSet, altSize;    // the second older form, 0 when none
    bool channelZero;
    RoadAdapter adapter;                 // both nullptr: not built yet (error 23)
    RoadRunner runner;
    const char* adapterName;
    bool built;                          // its adapters exist

};
extern const RoadRow kRoadRows[];
extern const size_t kRoadRowCount;
const RoadRow* FindRoadRow(uint32_t configId, uint32_t apiCommand);

// Runs the older road of a row: 1 served, -1 failed with the last error set.
int RunRoad(CONFIG_PARAM* ctx, const CmdRow& row);

// The roads with rules of their own, given their adapters (nullptr: 23).
// 1008/1009: the schedule codes 13 and 3 of older firmware.
int RunScheduleCodeRoad(CONFIG_PARAM* ctx, const RoadRow& road, RoadAdapter legacy);
// 1038/1039: 230/231, falling back to 102/103 on error 23; to1156 converts the
// 1156-byte record and the caller's, to376 the 376-byte record and the 1156-byte one.
int RunFallbackRoad4198(CONFIG_PARAM* ctx, const RoadRow& road, RoadAdapter to1156, RoadAdapter to376);
int Road4202(CONFIG_PARAM* ctx, const RoadRow& road);
int Road4198(CONFIG_PARAM* ctx, const RoadRow& road);
// 1000/1001 and 1010/1011 with their extra exchanges over the user's link.
int Road4174(CONFIG_PARAM* ctx, const RoadRow& road);
int Road4208(CONFIG_PARAM* ctx, const RoadRow& road);

#include "module/config/ConfigSelectors.h"
