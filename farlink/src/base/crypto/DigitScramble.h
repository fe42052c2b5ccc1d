// The digit scramble of login mode 0.
#pragma once

#include <cstdint>

// At most 10 characters and a NUL into output (11 bytes). -1 for length 0, with the
// output an empty text.
int ScramblePassword(const char* text, char* output, uint32_t length);
