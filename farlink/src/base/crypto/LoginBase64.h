// Base64 (RFC 4648 alphabet, "=" padding) in the forms the login and the
// configuration records use.
#pragma once

#include <cstdint>

// CR LF after every 80 characters; no terminating NUL. The number of characters
// written, or -1 for null data, null output or length 0. The output needs
// 4 * ceil(length / 3) + 2 * (length / 60) bytes.
int Base64EncodeWrapped(const uint8_t* data, uint32_t length, char* output);
// Skips CR and LF between groups, takes characters outside the alphabet as 0 and
// ends a group early at "=" in its third or fourth place; writes a NUL after the
// bytes. The number of bytes decoded, or -1 for null text, null output or length 0.
int Base64Decode(const char* text, uint8_t* output, uint32_t textLength);
// The number of bytes Base64Decode would write for the text, without its NUL.
uint32_t Base64DecodedLength(const char* text, uint32_t textLength);
