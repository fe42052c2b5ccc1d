// The process-wide login key and HMAC pad bytes, and the key record that replaces
// them. Both are read and replaced whole under one small lock, so a login never
// sees a half-written key.
#pragma once

#include <cstdint>

// Copies of the settings in force; the caller wipes its copy of the key.
void GetLoginKey(uint8_t key[16]);
void GetHmacPadBytes(uint8_t* inner, uint8_t* outer);

void SetHmacPadBytes(uint8_t inner, uint8_t outer);
// Applies a 128-byte key record: 0, or -1 with nothing changed (a wrong size, a
// record that does not decode, or a time stamp more than 60 s old).
int SetLoginKeyRecord(const uint8_t* record, uint32_t size);
