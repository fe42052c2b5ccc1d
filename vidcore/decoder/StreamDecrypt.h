// AES decryption (the inverse cipher of AES-128) with a variable number of
// rounds, in ECB over at most the first 4096 bytes of a buffer. 10 rounds is
// standard AES-128; the streams also use a 3-round form.
#pragma once
#include <cstdint>

enum : uint32_t { AES_MAX_DECRYPT_BYTES = 4096, AES_BLOCK_BYTES = 16 };

// Fills the schedule, (rounds + 1) x 16 bytes, from the 16-byte key.
void AES_KeyExpansion(const uint8_t* key, uint8_t* schedule, int rounds);
// Decrypts in place the whole 16-byte blocks of the first min(length, 4096) bytes.
void AES_DecryptData(uint8_t* data, uint32_t length, const uint8_t* schedule, int rounds);

void AES_AddRoundKey(uint8_t* state, const uint8_t* roundKey);
void AES_InvShiftSubBytes(uint8_t* state);
void AES_InvMixColumnsSubBytes(uint8_t* state);
