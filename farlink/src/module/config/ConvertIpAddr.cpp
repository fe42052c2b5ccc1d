/*
 * Turns an address pair into text and back; an all-zero IPv6 address becomes empty text, while an
 * all-zero IPv4 address becomes 0.0.0.0.
 */
#include "module/config/ConvertIpAddr.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

#include "base/protocol/WireBytes.h"

int ConvertIpAddr(uint8_t* wire20, char* api144, int direction)
{
    if (direction != 0) {
        std::memset(api144, 0, kIpAddrApiSize);
        const uint32_t v4 = wire::GetBe32(wire20);
        std::snprintf(api144, 16, "%u.%u.%u.%u", v4 >> 24, (v4 >> 16) & 0xFF, (v4 >> 8) & 0xFF, v4 & 0xFF);
        static const uint8_t kNone[16] = {};
        if (std::memcmp(wire20 + 4, kNone, 16) != 0) {
            inet_ntop(AF_INET6, wire20 + 4, api144 + 16, 128);
        }
        return 0;
    }
    std::memset(wire20, 0, kIpAddrWireSize);
    // The extra byte ends a text that fills all 16 characters. Text that does not parse leaves its
    // address zero, and the result is still 0.
    char text[17] = {};
    std::memcpy(text, api144, 16);
    in_addr a;
    if (inet_pton(AF_INET, text, &a) == 1) {
        std::memcpy(wire20, &a.s_addr, 4);
    }
    char text6[129] = {};
    std::memcpy(text6, api144 + 16, 128);
    in6_addr a6;
    if (inet_pton(AF_INET6, text6, &a6) == 1) {
        std::memcpy(wire20 + 4, &a6, 16);
    }
    return 0;
}
