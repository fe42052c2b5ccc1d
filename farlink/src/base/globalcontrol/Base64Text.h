// Base64 texts (RFC 4648 alphabet, "=" padding) for the RTSP authorisation
// and the configuration paths.
#pragma once

#include <cstdint>

// A zero-filled heap text (free()) of length * 4 / 3 + 4 bytes holding the
// Base64 form of length bytes of text; length 0 takes the text's own length.
// Null for a null text or no memory.
char* Base64EncodeText(uint32_t length, const char* text);
// Decodes text into out, skipping every character outside the alphabet and
// "=". The number of bytes written; 0 for a null or empty text.
uint32_t Base64DecodeText(uint8_t* out, const char* text);
