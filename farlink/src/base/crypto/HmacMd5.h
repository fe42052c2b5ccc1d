// HMAC (RFC 2104) over MD5 with the process-wide pad bytes (0x36 and 0x5C unless a
// key record changed them).
#pragma once

#include <cstdint>

void HmacMd5(const uint8_t* data, uint32_t length, const uint8_t* key, uint32_t keyLength, uint8_t out[16]);
