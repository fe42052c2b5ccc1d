/*
 * Reduces a text to a position-weighted 32-bit sum, multiplies it and writes the product's decimal
 * digits through a substitution table.
 */
#include "base/crypto/DigitScramble.h"

#include <cstdio>
#include <cstring>

#include "base/DeviceProtocolValues.h"

int ScramblePassword(const char* text, char* output, uint32_t length)
{
    if (length == 0 || text == nullptr) {
        if (output != nullptr) {
            output[0] = '\0';
        }
        return -1;
    }
    uint32_t sum = 0;
    for (uint32_t i = 1; i <= length; ++i) {
        // The text's bytes count as signed 8-bit values.
        int32_t c = static_cast<int8_t>(static_cast<uint8_t>(text[i - 1]));
        // Positions count from 1 and sums wrap at 32 bits. "AB" gives (1*65)^1 = 64 plus (2*66)^2
        // = 134, so 198.
        sum += (i * static_cast<uint32_t>(c)) ^ i;
    }
    uint32_t product = sum * devproto::kScrambleMultiplier;
    char digits[11];
    int n = std::snprintf(digits, sizeof digits, "%u", product);
    for (int i = 0; i < n; ++i) {
        output[i] = devproto::kScrambleDigits[digits[i] - '0'];
    }
    output[n] = '\0';
    explicit_bzero(digits, sizeof digits);
    return 0;
}
