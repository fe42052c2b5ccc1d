// The login cryptography as the device needs it, from nettle's primitives.
#pragma once

#include "Bytes.h"

#include <cstdint>
#include <string>

namespace simdev {

// Single DES (FIPS 46-3) on one 8-byte block.
void DesEncryptBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]);
void DesDecryptBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]);

// The double-width transform on one 16-byte block under a 16-byte key: DES under the key's
// first half on both 8-byte halves, a swap of bytes 4..7 with 8..11, the inverse under
// the second half, the swap again, DES under the first half.
void DoubleWidthEncrypt(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]);
void DoubleWidthDecrypt(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]);

Bytes Md5(const Bytes& data);
// HMAC over MD5 with the given pad bytes (0x36/0x5C give standard HMAC-MD5).
Bytes HmacMd5(const Bytes& data, const Bytes& key, uint8_t innerPad = 0x36, uint8_t outerPad = 0x5C);

std::string Base64Encode(const Bytes& data);
// Standard alphabet; CR and LF are skipped. False on any other stray character.
bool Base64Decode(const std::string& text, Bytes& out);

// The 32-bit sum of the bytes of status, value and body.
uint32_t LoginByteSum(uint32_t status, uint32_t value, const uint8_t* body, size_t n);

struct ProtocolValues;

// The digit scramble of login mode 0; empty for an empty text.
std::string ScramblePassword(const std::string& text, const ProtocolValues& v);

// A key record (32 little-endian words) that carries key, pad bytes and time stamp.
Bytes MakeLoginKeyRecord(const uint8_t key[16], uint8_t innerPad, uint8_t outerPad, uint64_t stamp,
                         uint32_t seed);

} // namespace simdev
