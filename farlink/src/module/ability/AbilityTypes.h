// The ability request and the device description handed to the dispatch.
#pragma once

#include <cstddef>
#include <cstdint>

// Lives only in memory: natural layout.
struct AbilityConvertRequest {
    uint32_t type;
    uint32_t deviceStatus;  // 0: the device answered; else the request's error number
    const char* reply;      // device text, or a host-form record when structFormat is 1
    char* output;           // receives the zero-terminated result
    const char* input;      // caller's request text, or null
    uint8_t structFormat;
    uint32_t replyLength;
    uint32_t outputLength;
    uint32_t inputLength;
};

// The device configuration record of command 1100 at 0, room for the IP
// channel configuration of command 1062 at 180.
struct AbilityConvertContext {
    uint8_t deviceCfg[180];
    uint8_t ipChannelCfg[50792];
};
static_assert(sizeof(AbilityConvertContext) == 50972, "conversion context size");
static_assert(offsetof(AbilityConvertContext, ipChannelCfg) == 180, "IP channel record offset");

// Fields of the device configuration read here (host order).
namespace AbilityCtx {
const size_t kSerialOffset = 44;
const size_t kSerialLength = 48;
const size_t kSoftwareVersionOffset = 92;
const size_t kBuildDateOffset = 96;
const size_t kHardDiskNumOffset = 122;
const size_t kDeviceTypeOffset = 123;
const size_t kAnalogChanNumOffset = 124;
const size_t kExtDeviceTypeOffset = 138;
}  // namespace AbilityCtx

typedef void (*AbilityLogCallback)(int level, const char* text);
