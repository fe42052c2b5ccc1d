// HMAC (RFC 2104) over MD5 with the process-wide pad bytes (the standard ones unless a
// key record changed them).
#pragma once

#include <cstdint>

void HmacMd5(const uint8_t* data, uint32_t length, const uint8_t* key, uint32_t keyLength, uint8_t out[16]);
