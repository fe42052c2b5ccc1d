// The user account records. Each user's rights word feeds two runs of flags
// (bits 0-11 and 12-31) from the same wire word, which a field list cannot
// express, so the runner converts the rest and the word is done here.
#include "module/config/device/UserCfg.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

constexpr uint32_t kNameLen = 32;

struct UserForm {
    const RecordDesc* desc;
    const RecordPolicy* policy;
    uint32_t users;
    uint32_t wireEntry;
    uint32_t apiEntry;
    uint32_t lowRun;     // API offset of the 12 flags of bits 0-11, within the entry
    uint32_t highRun;    // the 20 flags of bits 12-31
    uint32_t flagWidth;  // 4 (u32 flags) or 1 (byte flags)
};

constexpr uint32_t kRightsWire = 48;

constexpr FieldDesc kUser16Fields[] = {
    fld::Bytes(0, 0, 32), fld::Bytes(32, 32, 16), fld::Ipv4Host(52, 304), fld::Bytes(56, 320, 6),
};
FLK_RECORD(kUser16, kUser16Fields, 64, 328, 0, 0);
constexpr FieldDesc kUserCfgFields[] = {fld::Nested(4, 4, &kUser16, 16, 64, 328)};
FLK_RECORD(kUserCfg, kUserCfgFields, 1028, 5252, 4, 4);
constexpr RecordPolicy kUserCfgPolicy = Len32Policy("ConvertUserCfg");

constexpr FieldDesc kUser16ExFields[] = {
    fld::Bytes(0, 0, 32), fld::Bytes(32, 32, 16), fld::U32(52, 176),       fld::U32(56, 312),
    fld::U32(60, 308),    fld::Ipv4Host(64, 316), fld::Bytes(68, 332, 6),
};
FLK_RECORD(kUser16Ex, kUser16ExFields, 76, 340, 0, 0);
constexpr FieldDesc kUserCfgExFields[] = {fld::Nested(4, 4, &kUser16Ex, 16, 76, 340)};
FLK_RECORD(kUserCfgEx, kUserCfgExFields, 1220, 5444, 4, 4);
constexpr RecordPolicy kUserCfgExPolicy = Len32Policy("ConvertUserCfgEx");

// The eight 64-bit fields sit 16 bytes apart on the wire; their API places are
// not in the same order.
constexpr FieldDesc kUser32Fields[] = {
    fld::Scrambled(0, 0, 32), fld::Scrambled(32, 32, 16),
    fld::Flags(52, 112, 64),  fld::Flags(68, 304, 64),     fld::Flags(84, 368, 64),  fld::Flags(100, 176, 64),
    fld::Flags(116, 240, 64), fld::Flags(132, 432, 64),    fld::Flags(148, 496, 64), fld::Flags(164, 560, 64),
    fld::Ipv4Host(180, 624),  fld::Ipv6(184, 640),         fld::Bytes(204, 768, 4),  fld::Bytes(208, 772, 6),
};
FLK_RECORD(kUser32, kUser32Fields, 244, 792, 0, 0);
constexpr FieldDesc kUserCfgV30Fields[] = {fld::Nested(4, 4, &kUser32, 32, 244, 792)};
FLK_RECORD(kUserCfgV30, kUserCfgV30Fields, 7812, 25348, 4, 4);
constexpr RecordPolicy kUserCfgV30Policy = Len32Policy("ConvertUserCfgV30");

constexpr UserForm kForm16{&kUserCfg, &kUserCfgPolicy, 16, 64, 328, 48, 176, 4};
constexpr UserForm kForm16Ex{&kUserCfgEx, &kUserCfgExPolicy, 16, 76, 340, 48, 180, 4};
constexpr UserForm kForm32{&kUserCfgV30, &kUserCfgV30Policy, 32, 244, 792, 48, 80, 1};

size_t NameLen(const uint8_t* name) { return strnlen(reinterpret_cast<const char*>(name), kNameLen); }

// Two users with the same non-empty name (names end at their first NUL).
bool HasDuplicateName(const UserForm& f, const uint8_t* api)
{
    for (uint32_t i = 0; i < f.users; ++i) {
        const uint8_t* a = api + 4 + i * f.apiEntry;
        size_t la = NameLen(a);
        if (la == 0) {
            continue;
        }
        for (uint32_t j = i + 1; j < f.users; ++j) {
            const uint8_t* b = api + 4 + j * f.apiEntry;
            if (NameLen(b) == la && std::memcmp(a, b, la) == 0) {
                return true;
            }
        }
    }
    return false;
}

bool FlagAt(const uint8_t* p, uint32_t width) { return (width == 4 ? GetHost<uint32_t>(p) : p[0]) & 1; }
void PutFlag(uint8_t* p, uint32_t width, bool v)
{
    width == 4 ? PutHost<uint32_t>(p, v ? 1 : 0) : void(p[0] = v ? 1 : 0);
}

void ConvertRights(const UserForm& f, uint8_t* wire, uint8_t* api, int direction)
{
    for (uint32_t u = 0; u < f.users; ++u) {
        uint8_t* w = wire + 4 + u * f.wireEntry + kRightsWire;
        uint8_t* a = api + 4 + u * f.apiEntry;
        uint32_t word = direction == CONV_WIRE_TO_API ? GetBe32(w) : 0;
        for (uint32_t bit = 0; bit < 32; ++bit) {
            uint8_t* flag = bit < 12 ? a + f.lowRun + bit * f.flagWidth : a + f.highRun + (bit - 12) * f.flagWidth;
            if (direction == CONV_WIRE_TO_API) {
                PutFlag(flag, f.flagWidth, (word >> bit) & 1);
            } else if (FlagAt(flag, f.flagWidth)) {
                word |= 1u << bit;
            }
        }
        if (direction != CONV_WIRE_TO_API) {
            PutBe32(w, word);
        }
    }
}

int ConvertUsers(const UserForm& f, WireSpan wire, ApiSpan api, int direction)
{
    // Duplicate names are refused before anything else is looked at or written.
    if (direction != CONV_WIRE_TO_API && api.p != nullptr && api.cap >= f.desc->apiSize &&
        HasDuplicateName(f, api.p)) {
        return ConvFail(f.policy->name, FLK_ERR_USER_NAME_EXISTS, "user name", 0);
    }
    if (ConvertRecord(*f.desc, *f.policy, wire, api, direction) != 0) {
        return -1;
    }
    ConvertRights(f, wire.p, api.p, direction);
    return 0;
}

} // namespace

int ConvertUserCfg(WireSpan wire, ApiSpan api, int direction) { return ConvertUsers(kForm16, wire, api, direction); }

int ConvertUserCfgEx(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertUsers(kForm16Ex, wire, api, direction);
}

int ConvertUserCfgV30(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertUsers(kForm32, wire, api, direction);
}

int ConvertUserCfgUpgrade(uint8_t* api5252, uint8_t* api5444, int direction)
{
    if (api5252 == nullptr || api5444 == nullptr) {
        return ConvNullBuffer("ConvertUserCfgUpgrade");
    }
    // The record written carries its size, so the older set road sends a record
    // that the older command accepts.
    direction != 0 ? PutHost<uint32_t>(api5444, 5444) : PutHost<uint32_t>(api5252, 5252);
    for (uint32_t u = 0; u < 16; ++u) {
        uint8_t* o = api5252 + 4 + u * 328;
        uint8_t* n = api5444 + 4 + u * 340;
        if (direction != 0) {
            std::memcpy(n, o, 48);               // name, password
            std::memcpy(n + 48, o + 48, 128);    // first run of flags
            std::memcpy(n + 180, o + 176, 128);  // second run
            std::memcpy(n + 316, o + 304, 16);   // address text
            std::memcpy(n + 332, o + 320, 6);    // hardware address
            PutHost<uint32_t>(n + 176, 65535);
            PutHost<uint32_t>(n + 308, 65535);
            PutHost<uint32_t>(n + 312, 65535);
        } else {
            std::memcpy(o, n, 48);
            std::memcpy(o + 48, n + 48, 128);
            std::memcpy(o + 176, n + 180, 128);
            std::memcpy(o + 304, n + 316, 16);
            std::memcpy(o + 320, n + 332, 6);
        }
    }
    return 0;
}
