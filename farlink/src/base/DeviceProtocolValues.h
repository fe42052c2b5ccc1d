// The values of the device protocol that the wire leaves open and that this SDK and
// its devices must share, plus the run-time key of global control's buffer XOR.
// They are kept here and nowhere else, and no log line prints them.
#pragma once

#include <cstdint>

namespace devproto {

// The login key in force until a key record replaces it.
extern const uint8_t kDefaultLoginKey[16];
extern const uint8_t kDefaultHmacInnerPad;
extern const uint8_t kDefaultHmacOuterPad;

// The digit scramble: multiplier of the character sum, and the character each
// decimal digit 0..9 becomes.
extern const uint32_t kScrambleMultiplier;
extern const char kScrambleDigits[10];

// The mask of account fields in configuration records.
extern const uint32_t kConfigMask;

// The listen module's key, assembled on the caller's stack; the caller wipes it.
void BuildListenKey(uint8_t key[16]);
// The firmware package key, assembled on the caller's stack; the caller wipes it.
void BuildPackageKey(uint8_t key[16]);
// The key of global control's buffer XOR; no device shares it.
void BuildRuntimeKey(uint8_t key[16]);

}  // namespace devproto
