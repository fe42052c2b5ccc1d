// The forward AES cipher with a chosen number of rounds, for tests that need
// encrypted streams: the inverse of the engine's decryption.
#pragma once
#include <cstdint>

namespace gs {
// Encrypts in place the whole 16-byte blocks of the first min(length, 4096) bytes.
void AesEncrypt(uint8_t* data, uint32_t length, const uint8_t* key, int rounds);
} // namespace gs
