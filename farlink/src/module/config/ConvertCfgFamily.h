// The converter family chain: fifteen families in a fixed order, each a map
// from its key (API command or config id) to a record converter. A family
// answers 0 when it converted the record, non-zero otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

typedef int (*ConfigFamily)(CONFIG_PARAM* ctx);

struct FamilySlot {
    const char* name;
    ConfigFamily fn;   // nullptr: not built yet, declines every key
};
constexpr size_t kFamilySlotCount = 15;
extern const FamilySlot kFamilySlots[kFamilySlotCount];

// A key's converter, called with the context it unpacks its arguments from and
// the two records as spans.
typedef int (*FamilyMember)(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);

// What a key's converter is given after (wire, API, direction), as its family
// passes it; a member reads these from the context.
enum FamilyArgs : uint8_t {
    ARGS_PLAIN,
    ARGS_VERSION,                 // the device version
    ARGS_SUPPORT_AB,              // supportA, supportB
    ARGS_USER_CHANNEL,            // user ID, channel
    ARGS_RECORD_VERSION,          // recordVersion
    ARGS_RECORD_VERSION_CHANNEL,  // recordVersion, channel
    ARGS_CONST_ZERO,              // a constant 0
    ARGS_A_3368,                  // no direction: wire, API, user ID, channel, 1
    ARGS_A_16401,                 // no direction: user ID, channel, wire, API
    ARGS_USER_CHANNEL_RV,         // user ID, channel, recordVersion
    ARGS_COUNT_FIRST_RV_LAST,     // count first, recordVersion last
    ARGS_3400,                    // by configId: the older converter, or the newer one with recordVersion
    ARGS_COUNT,                   // count first, then wire, API, direction
    ARGS_COUNT_NO_DIRECTION,      // count, wire, API
    ARGS_ALL_ITEMS_FIRST,         // allItems, count, wire, API, direction
    ARGS_ALL_ITEMS_LAST,          // count, wire, API, direction, allItems
    ARGS_COUNT_RV,                // count, wire, API, direction, recordVersion
    ARGS_COUNT_RV_STATUS_OFFSET,  // ... recordVersion and the address of statusOffset
    ARGS_9117,                    // the converter of 9115 with allItems 0 and a count of 1
    ARGS_USER_FIRST,              // user ID, wire, API, direction
    ARGS_USER_FIRST_NEWER_ONLY,   // the same, only above 0x030125DD
};

struct FamilyKey {
    uint32_t key;
    const char* name;
    FamilyMember member;   // nullptr: not built yet; the family declines the key
    FamilyArgs args;
};

struct FamilyKeyMap {
    const char* family;
    bool byConfigId;       // false: keyed by the API command
    const FamilyKey* keys;
    size_t count;
};
extern const FamilyKeyMap kFamilyKeyMaps[];
extern const size_t kFamilyKeyMapCount;

// The spans a member gets: the wire bytes really there (the reply on a get, the
// buffer made for the set) and the API record's capacity.
WireSpan ContextWire(const CONFIG_PARAM* ctx);
ApiSpan ContextApi(const CONFIG_PARAM* ctx);

int ConvertCfgFamilyEntry(CONFIG_PARAM* ctx);
int ConvertCfgFamilyC(CONFIG_PARAM* ctx);
int ConvertCfgFamilyD(CONFIG_PARAM* ctx);
int ConvertCfgFamilyB(CONFIG_PARAM* ctx);
int ConvertCfgFamilyUser(CONFIG_PARAM* ctx);
int ConvertCfgFamilyA(CONFIG_PARAM* ctx);
