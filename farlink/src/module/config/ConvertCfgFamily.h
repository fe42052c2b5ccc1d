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

struct FamilyKey {
    uint32_t key;
    const char* name;
    FamilyMember member;   // nullptr: built by a later issue; the family declines the key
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
