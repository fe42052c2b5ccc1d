// Single DES on 8-byte blocks (FIPS 46-3), the building block of the login cipher.
#pragma once

#include <cstdint>

struct DES_KEY_SCHEDULE {
    uint64_t subkeys[16];  // 48-bit round keys, in encryption order
};

// Parity bits of the key are ignored, as the standard allows.
void DesSetKey(const uint8_t key[8], DES_KEY_SCHEDULE* schedule);
// in and out may be the same block.
void DesEncryptBlock(const DES_KEY_SCHEDULE* schedule, const uint8_t in[8], uint8_t out[8]);
void DesDecryptBlock(const DES_KEY_SCHEDULE* schedule, const uint8_t in[8], uint8_t out[8]);
