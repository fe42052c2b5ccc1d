// The two forms of asking a resolve server where a device is (or what a device at an
// address is called): a private little-endian exchange and an HTTP POST with XML.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xrt/XrtSocket.h"

const uint32_t kResolveByName = 1;
const uint32_t kResolveByAddress = 2;
// The caller's address text area of both forms, terminator included.
const uint32_t kResolveAddressText = 16;

struct RESOLVE_QUERY {
    uint32_t dwQueryType;  // kResolveByName or kResolveByAddress
    XRT_ADDR_T struServerAddr;
    union {
        char sNickName[32];
        XRT_ADDR_T struDevAddr;  // by address
    };
    uint8_t byRes[4];
    char sSerialNumber[48];
};

struct RESOLVE_RESULT {
    uint8_t byReplyKind;  // 1 address and port, 3 a name
    uint8_t byRes1[3];
    uint32_t dwWordA;
    uint32_t dwWordB;
    uint32_t dwRes2;
    union {
        struct {
            char sAddress[kResolveAddressText];
            uint16_t wPort;
        } struAddress;
        char sName[32];
    };
};

int QueryDeviceIPByPrivate(const RESOLVE_QUERY* query, RESOLVE_RESULT* result);
// The serial form when serial and serialFlag are given, else the nick-name form under
// the same rule. addressOut holds kResolveAddressText bytes.
int QueryDeviceIPByHttp(const char* serverHost, uint16_t serverPort, const char* nickName, uint16_t nickNameFlag,
                        const char* serial, uint16_t serialFlag, char* addressOut, int* portOut);
