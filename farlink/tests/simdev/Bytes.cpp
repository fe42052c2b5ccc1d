/*
 * Converts the text found in profile and script files to bytes and numbers, and bytes back to
 * lowercase hex.
 */
#include "Bytes.h"

#include <cerrno>
#include <cstdlib>

namespace simdev {

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHex(const std::string& text, Bytes& out)
{
    out.clear();
    // Holds the first digit of a pair, or -1 when none is waiting. Separators may split a pair: "1
    // 2" gives 0x12.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '\t')
            continue;
        int d = HexDigit(c);
        if (d < 0)
            return false;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(uint8_t(high << 4 | d));
            high = -1;
        }
    }
    return high < 0;
}

std::string ToHex(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

bool ParseNumber(const std::string& text, uint64_t& out)
{
    // strtoull would accept "-1" and wrap it to the largest value.
    if (text.empty() || text[0] == '-')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(text.c_str(), &end, 0);
    // Refuses overflow, text without digits and trailing characters such as "12x".
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return false;
    out = v;
    return true;
}

} // namespace simdev
