/*
 * Converts between bytes and Base64 text: encoding hands the work to rtspcore and copies the
 * result to a heap buffer, while decoding maps the characters itself and gathers four six-bit
 * values into three bytes.
 */
#include "base/globalcontrol/Base64Text.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Base64.h"

namespace {

int Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

char* Base64EncodeText(uint32_t length, const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    if (length == 0) {
        length = static_cast<uint32_t>(std::strlen(text));
    }
    // Room for the padded groups and a closing zero: 4 bytes give 16 / 3 + 4 = 9, just enough for
    // 8 characters and the terminator.
    size_t size = static_cast<size_t>(length) * 4 / 3 + 4;
    char* out = static_cast<char*>(std::calloc(size, 1));
    if (out == nullptr) {
        return nullptr;
    }
    std::string encoded = rtspcore::Base64Encode(std::string(text, length));
    std::memcpy(out, encoded.data(), encoded.size());
    return out;
}

uint32_t Base64DecodeText(uint8_t* out, const char* text)
{
    if (out == nullptr || text == nullptr) {
        return 0;
    }
    uint32_t written = 0;
    uint32_t acc = 0;
    int have = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        int v = Value(*p);
        if (v < 0) {
            continue;
        }
        acc = (acc << 6) | static_cast<uint32_t>(v);
        if (++have == 4) {
            out[written++] = static_cast<uint8_t>(acc >> 16);
            out[written++] = static_cast<uint8_t>(acc >> 8);
            out[written++] = static_cast<uint8_t>(acc);
            acc = 0;
            have = 0;
        }
    }
    // A last group cut short by its padding still carries one or two bytes.
    if (have == 2) {
        // Two characters hold 12 bits and the upper 8 are the byte: "QQ" leaves 0x410, which
        // shifts down to 0x41.
        out[written++] = static_cast<uint8_t>(acc >> 4);
    } else if (have == 3) {
        out[written++] = static_cast<uint8_t>(acc >> 10);
        out[written++] = static_cast<uint8_t>(acc >> 2);
    }
    return written;
}
