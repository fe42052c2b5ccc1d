/*
 * Converts the condition of commands 3387 to 3391 from the caller's form to the device's. A common
 * size word is checked and rewritten, then the command picks the converter for the body behind it.
 * Refusals made here set FLK_ERR_PARAMETER and return -1.
 */
#include "module/config/count/ConvertCfg3387Cond.h"

#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertIpAddr.h"
#include "module/config/device/DeviceCfg.h"
#include "module/config/device/FixedCfgA.h"

namespace {

constexpr uint32_t kBody3390 = 532;

int Refuse17()
{
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    return -1;
}

// The address texts into their 20-byte form, the IPv4 word as a host-order integer.
int AddrHostOrder(uint8_t* wire20, const uint8_t* api144)
{
    char texts[kIpAddrApiSize];
    std::memcpy(texts, api144, sizeof texts);
    // The caller's block holds the IPv4 text at 0 and the IPv6 text at 16; the wire form has them
    // at 0 and 4.
    ConvertIpv6Addr(wire20 + 4, texts + 16, 0);
    ConvertIpv4Addr(wire20, texts, 0, 1);
    return 0;
}

void Copy(uint8_t* wire, const uint8_t* api, uint32_t at, uint32_t n) { std::memcpy(wire + at, api + at, n); }

} // namespace

int ConvertCfg3390Body(uint8_t* wire, const uint8_t* api)
{
    uint32_t size = 0;
    if (wire == nullptr || api == nullptr) {
        return Refuse17();
    }
    std::memcpy(&size, api, 4);
    if (size != kBody3390) {
        return Refuse17();
    }
    std::memset(wire, 0, kBody3390);
    wire::PutBe16(wire, uint16_t(kBody3390));
    wire[4] = api[4];
    wire[5] = api[5];
    uint16_t port = 0;
    std::memcpy(&port, api + 6, 2);
    wire::PutBe16(wire + 6, port);
    // The address texts at 8 become their 20-byte form; 28 to 71 stay as copied.
    Copy(wire, api, 8, 64);
    // Must follow the copy, which would otherwise overwrite the converted address with text.
    AddrHostOrder(wire + 8, api + 8);
    // The fields keep the caller's offsets, so 72 to 151, the rest of the 144-byte address block,
    // stays zero.
    Copy(wire, api, 152, 32);
    Copy(wire, api, 184, 16);
    Copy(wire, api, 200, 64);
    Copy(wire, api, 264, 64);
    Copy(wire, api, 328, 6);
    return 0;
}

int ConvertCfg3387Cond(uint32_t command, WireSpan wire, ApiSpan api, uint8_t)
{
    // Both capacities are checked before the size word is read or anything is written.
    if (wire.p == nullptr || api.p == nullptr || wire.n < kCfg3387CondWire || api.cap < kCfg3387CondApi) {
        return Refuse17();
    }
    uint32_t size = 0;
    std::memcpy(&size, api.p, 4);
    if (size != kCfg3387CondApi) {
        return Refuse17();
    }
    std::memset(wire.p, 0, kCfg3387CondWire);
    wire::PutBe16(wire.p, uint16_t(kCfg3387CondWire));
    // The body converters may write into their API record; they get a copy.
    std::vector<uint8_t> body(api.p + 4, api.p + kCfg3387CondApi);
    uint8_t* w = wire.p + 4;
    // The room left behind the 4-byte head, so a converter is not told it may fill the whole span.
    const uint64_t wireRoom = kCfg3387CondWire - 4;
    switch (command) {
    case 3387: return ConvertCfg4132(WireSpan{w, wireRoom}, ApiSpan{body.data(), body.size()}, 0);
    case 3388: ConvertIpcChanItem(w, body.data(), 0); return 0;
    case 3389: return ConvertCfg4180(WireSpan{w, wireRoom}, ApiSpan{body.data(), body.size()}, 0);
    case 3390: return ConvertCfg3390Body(w, body.data());
    case 3391: return AddrHostOrder(w, body.data());
    default: return Refuse17();
    }
}
