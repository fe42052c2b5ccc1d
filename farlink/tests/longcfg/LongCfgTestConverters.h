// Stand-in converters for the commands whose converter units are not built:
// each copies the wire record into the API record (the heat-map head and the
// GOP record also carry their data length, in host order, where the sessions
// read it) and fails for a record whose first byte is 0xEE. What the tests check
// is the sessions' delivery; the converters are their units' own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "module/longcfg/LongCfgConverters.h"

namespace longcfgtest {

const uint8_t kBadRecord = 0xEE;

inline int CopyConverter(WireSpan wire, ApiSpan api)
{
    if (wire.p == nullptr || wire.n == 0 || wire.p[0] == kBadRecord) {
        return -1;
    }
    std::memcpy(api.p, wire.p, size_t(std::min<uint64_t>(wire.n, api.cap)));
    return 0;
}

// The heat-map head's +20 is a data length, big-endian on the wire; the GOP
// record's length comes from wire +20 to +16, where the session reads it.
inline int HeatMapConverter(WireSpan wire, ApiSpan api)
{
    if (wire.p == nullptr || wire.n < 156 || api.cap < 156 || wire.p[0] == kBadRecord) {
        return -1;
    }
    std::memcpy(api.p, wire.p, 156);
    const uint32_t len = GetBe32(wire.p + 20);
    std::memcpy(api.p + 20, &len, 4);
    return 0;
}

inline int GopConverter(WireSpan wire, ApiSpan api)
{
    if (wire.p == nullptr || wire.n < 152 || api.cap < 152 || wire.p[0] == kBadRecord) {
        return -1;
    }
    std::memcpy(api.p, wire.p, 152);
    const uint32_t len = GetBe32(wire.p + 20);
    std::memcpy(api.p + 16, &len, 4);
    return 0;
}

inline int CopySendConverter(const uint8_t* api, uint32_t apiLen, uint8_t* wire, uint32_t wireLen)
{
    if (api == nullptr || apiLen == 0 || api[0] == kBadRecord) {
        return -1;
    }
    std::memcpy(wire, api, std::min(apiLen, wireLen));
    return 0;
}

// Registers the stand-ins where no converter is registered yet.
inline void RegisterStandInConverters()
{
    for (uint8_t i = 1; i < uint8_t(LongCfgConv::Count); ++i) {
        const LongCfgConv id = LongCfgConv(i);
        if (GetLongCfgConverter(id) != nullptr) {
            continue;
        }
        SetLongCfgConverter(id, id == LongCfgConv::HeatMapInfo     ? &HeatMapConverter
                                : id == LongCfgConv::GopInfoResult ? &GopConverter
                                                                   : &CopyConverter);
    }
    for (uint8_t i = 1; i < uint8_t(LongCfgSendConv::Count); ++i) {
        if (GetLongCfgSendConverter(LongCfgSendConv(i)) == nullptr) {
            SetLongCfgSendConverter(LongCfgSendConv(i), &CopySendConverter);
        }
    }
}

} // namespace longcfgtest
