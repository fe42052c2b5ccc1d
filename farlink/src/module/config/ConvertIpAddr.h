// An IP address record between its wire form {IPv4 32-bit in network order
// at +0, IPv6 16 bytes at +4} and its API form {IPv4 text of 16 characters at
// +0, IPv6 text of 128 characters at +16}.
#pragma once

#include <cstdint>

const uint32_t kIpAddrWireSize = 20;
const uint32_t kIpAddrApiSize = 144;

// direction 1: wire to API; 0: API to wire. 0.
int ConvertIpAddr(uint8_t* wire20, char* api144, int direction);
