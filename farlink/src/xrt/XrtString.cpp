/*
 * Parses and formats integers, and compares, searches and copies C strings. The 32-bit and 64-bit
 * parsers share one scanner, which returns a magnitude, a sign and an overflow flag; each parser
 * then applies the sign and its own overflow result. Case-blind comparison and search both end in
 * XRT_Strncasecmp. Null is checked in only some of the functions, so look before passing it on.
 */
#include "xrt/XrtBase.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// The 99 is above every accepted base, so a single "less than base" test rejects both foreign
// characters and digits too large for the base. 'G' gives 16 and ends a hexadecimal number; the
// terminating zero gives 99 and ends any number.
int DigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    return 99;
}

// Shared scanner: the magnitude, whether it overflowed `limit` (for the sign
// read), and the end pointer.
uint64_t Scan(const char* text, char** end, int base, uint64_t posLimit, uint64_t negLimit, bool* negative,
              bool* overflow)
{
    *negative = false;
    *overflow = false;
    // Set before any check, so a refused base or text without digits leaves end at the start. That
    // is how a caller tells a parsed 0 from no number.
    if (end)
        *end = const_cast<char*>(text);
    if (!text || base == 1 || base < 0 || base > 16)
        return 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '-' || *p == '+') {
        *negative = *p == '-';
        ++p;
    }
    // The prefix counts only when a hexadecimal digit follows. "0x1F" gives 31, but "0xg" gives 0
    // with end at the 'x'.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        // The leading 0 is not skipped, so a lone "0" still counts as a digit read; "010" gives 8.
        base = p[0] == '0' ? 8 : 10;
    }
    const uint64_t limit = *negative ? negLimit : posLimit;
    uint64_t value = 0;
    const char* first = p;
    for (; DigitValue(static_cast<unsigned char>(*p)) < base; ++p) {
        // Keep consuming digits after an overflow so that end lands behind the whole number.
        if (*overflow)
            continue;
        uint64_t d = static_cast<uint64_t>(DigitValue(static_cast<unsigned char>(*p)));
        // Tested before multiplying, so value cannot wrap. With limit 2147483647, base 10 and
        // value 214748364, a 7 still fits, while an 8 gives (2147483647 - 8) / 10 = 214748363 and
        // overflows.
        if (value > (limit - d) / static_cast<uint64_t>(base))
            *overflow = true;
        else
            value = value * static_cast<uint64_t>(base) + d;
    }
    if (p != first && end)
        *end = const_cast<char*>(p);
    return value;
}

} // namespace

int32_t XRT_Strtol(const char* text, char** end, int base)
{
    bool neg, over;
    uint64_t v = Scan(text, end, base, 0x7FFFFFFFull, 0x80000000ull, &neg, &over);
    if (over)
        return neg ? INT32_MIN : INT32_MAX;
    // Negated in 64 bits because the magnitude 2147483648 doesn't fit in int32_t.
    return neg ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
}

// Overflow returns -1 for either sign, where the 32-bit form clamps to its range. The text "-1"
// returns the same value.
int64_t XRT_Strtoll(const char* text, char** end, int base)
{
    bool neg, over;
    uint64_t v = Scan(text, end, base, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, &neg, &over);
    if (over)
        return -1;
    return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

int32_t XRT_Atoi(const char* text) { return XRT_Strtol(text, nullptr, 10); }
int64_t XRT_Atoi64(const char* text) { return XRT_Strtoll(text, nullptr, 10); }

// The caller's buffer needs up to 33 bytes in base 2 and 12 in base 10 ("-2147483648" and the
// terminator). In base 16, -1 gives "ffffffff".
char* XRT_Itoa(char* buf, int32_t value, int base)
{
    if (!buf || base < 2 || base > 36)
        return nullptr;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    char tmp[40];
    int n = 0;
    bool negative = base == 10 && value < 0;
    // Other bases write the value's 32-bit pattern.
    uint32_t u = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // The body runs at least once, so 0 gives "0". Digits come out lowest first and are copied
    // back in reverse.
    do {
        tmp[n++] = digits[u % static_cast<uint32_t>(base)];
        u /= static_cast<uint32_t>(base);
    } while (u != 0);
    char* p = buf;
    if (negative)
        *p++ = '-';
    while (n > 0)
        *p++ = tmp[--n];
    *p = '\0';
    return buf;
}

char* XRT_Strcpy(char* dst, const char* src) { return std::strcpy(dst, src); }
// As with strncpy, dst gets no terminator when src has n or more characters.
char* XRT_Strncpy(char* dst, const char* src, size_t n) { return std::strncpy(dst, src, n); }
// The caller releases the copy with free().
char* XRT_Strdup(const char* src) { return src ? strdup(src) : nullptr; }
char* XRT_Strndup(const char* src, size_t n) { return src ? strndup(src, n) : nullptr; }

int XRT_Strcmp(const char* a, const char* b)
{
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    while (*p && *p == *q) {
        ++p;
        ++q;
    }
    return *p - *q;
}

int XRT_Strncmp(const char* a, const char* b, size_t n)
{
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    for (; n > 0; --n, ++p, ++q) {
        if (*p != *q || !*p)
            return *p - *q;
    }
    return 0;
}

int XRT_Strcasecmp(const char* a, const char* b) { return XRT_Strncasecmp(a, b, static_cast<size_t>(-1)); }

// Folding to upper case decides the order of the characters between 'Z' and 'a': "a" sorts before
// "_" (65 - 95 = -30), where folding to lower case would put it after.
int XRT_Strncasecmp(const char* a, const char* b, size_t n)
{
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    for (; n > 0; --n, ++p, ++q) {
        int x = std::toupper(*p), y = std::toupper(*q);
        if (x != y || !*p)
            return x - y;
    }
    return 0;
}

char* XRT_Strchr(const char* p, int c) { return const_cast<char*>(std::strchr(p, c)); }
void* XRT_Memchr(const void* p, int c, size_t n) { return const_cast<void*>(std::memchr(p, c, n)); }
char* XRT_Strstr(const char* text, const char* pat) { return const_cast<char*>(std::strstr(text, pat)); }

// Here n is the number of pattern bytes to match, not a bound on text, and pat must have that many
// readable bytes. Searching "abcdef" for "cdx" with n = 2 finds "cdef".
char* XRT_Strnstr(const char* text, const char* pat, size_t n)
{
    if (!text || !pat)
        return nullptr;
    if (n == 0)
        return const_cast<char*>(text);
    size_t len = std::strlen(text);
    for (size_t i = 0; i + n <= len; ++i) {
        if (std::memcmp(text + i, pat, n) == 0)
            return const_cast<char*>(text + i);
    }
    return nullptr;
}

char* XRT_Strcasestr(const char* text, const char* pat)
{
    if (!text || !pat)
        return nullptr;
    size_t n = std::strlen(pat);
    for (const char* p = text;; ++p) {
        // Tested before the end check, so an empty pattern matches even in empty text. The
        // comparison stops at the terminator and never reads beyond text.
        if (XRT_Strncasecmp(p, pat, n) == 0)
            return const_cast<char*>(p);
        if (!*p)
            return nullptr;
    }
}

char* XRT_Strcat(char* dst, const char* src) { return std::strcat(dst, src); }
size_t XRT_Strlen(const char* s) { return std::strlen(s); }
char* XRT_Strrchr(const char* s, int c) { return const_cast<char*>(std::strrchr(s, c)); }
