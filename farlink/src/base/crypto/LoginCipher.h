// The double-width block transform over single DES and its two uses: the login
// fields of the cipher login form and the listen module's registration field.
#pragma once

#include <cstdint>

// One 16-byte block under a 16-byte key; in and out may be the same block.
void DoubleWidthEncrypt(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]);
void DoubleWidthDecrypt(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]);

// Pads the data with zero bytes to whole blocks (in the caller's buffer) and
// encrypts it under the login key. -1 with nothing written when either capacity
// is below the padded length.
int CipherEncryptLoginField(uint8_t* data, uint32_t dataCapacity, uint32_t length, uint8_t* out, uint32_t outCapacity,
                            uint32_t* outLength);
// Whole blocks under the listen key; data and out may be the same buffer.
int CipherDecryptListenField(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outCapacity,
                             uint32_t* outLength);
