/*
 * Converts between bytes and Base64 text. Encoding takes the library's unbroken text and copies it
 * out with line breaks added. Decoding and length counting share one walk, so the count matches
 * what a decode writes, and a caller can size its buffer first.
 */
#include "base/crypto/LoginBase64.h"

#include <cstring>
#include <string>

#include "Base64.h"

namespace {

const uint32_t kGroupsPerLine = 20;

uint32_t Value(char c)
{
    if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

// One walk for both the count and the decode (output null: count only).
uint32_t Decode(const char* text, uint32_t textLength, uint8_t* out)
{
    uint32_t written = 0;
    uint32_t at = 0;
    while (at < textLength) {
        if (text[at] == '\r' || text[at] == '\n') {
            ++at;
            continue;
        }
        // A group cut short by the end of the text ends like one cut by "=".
        char c[4];
        for (uint32_t i = 0; i < 4; ++i) {
            c[i] = at + i < textLength ? text[at + i] : '=';
        }
        at += 4;
        // Two characters already give one byte: "QQ==" has the values 16 and 16, so v is 0x410000
        // and its top byte is 0x41, "A".
        uint32_t v = Value(c[0]) << 18 | Value(c[1]) << 12;
        uint32_t bytes = 1;
        if (c[2] != '=') {
            v |= Value(c[2]) << 6;
            bytes = 2;
            if (c[3] != '=') {
                v |= Value(c[3]);
                bytes = 3;
            }
        }
        if (out != nullptr) {
            for (uint32_t i = 0; i < bytes; ++i) {
                out[written + i] = static_cast<uint8_t>(v >> (16 - 8 * i));
            }
        }
        written += bytes;
        // A short group ends the data, and text after it is ignored.
        if (bytes < 3) {
            break;
        }
    }
    return written;
}

}  // namespace

int Base64EncodeWrapped(const uint8_t* data, uint32_t length, char* output)
{
    if (data == nullptr || output == nullptr || length == 0) {
        return -1;
    }
    std::string encoded = rtspcore::Base64Encode(std::string(reinterpret_cast<const char*>(data), length));
    // A line of 80 characters stands for 60 bytes. The second loop condition keeps a padded last
    // line from getting a CR LF: 59 bytes also encode to 80 characters, but 80 / 4 * 3 = 60
    // exceeds 59, so the line stays open. With 60 bytes it is closed.
    const size_t lineChars = kGroupsPerLine * 4;
    size_t pos = 0;
    size_t written = 0;
    // A CR LF follows every full line of 20 complete groups.
    while (encoded.size() - pos >= lineChars && (pos + lineChars) / 4 * 3 <= length) {
        std::memcpy(output + written, encoded.data() + pos, lineChars);
        written += lineChars;
        output[written++] = '\r';
        output[written++] = '\n';
        pos += lineChars;
    }
    std::memcpy(output + written, encoded.data() + pos, encoded.size() - pos);
    written += encoded.size() - pos;
    // The temporary text still holds the input in encoded form, so it is wiped before it is freed.
    explicit_bzero(&encoded[0], encoded.size());
    return static_cast<int>(written);
}

int Base64Decode(const char* text, uint8_t* output, uint32_t textLength)
{
    if (text == nullptr || output == nullptr || textLength == 0) {
        return -1;
    }
    uint32_t n = Decode(text, textLength, output);
    // The output needs one byte more than the decoded count.
    output[n] = 0;
    return static_cast<int>(n);
}

uint32_t Base64DecodedLength(const char* text, uint32_t textLength)
{
    return text == nullptr ? 0 : Decode(text, textLength, nullptr);
}
