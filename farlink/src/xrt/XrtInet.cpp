// Address texts by xrt's own rules (white space removed, the IPv4-compatible and
// IPv4-mapped forms, the longest zero run), which differ from the C library's in
// a few corner cases.
#include "xrt/XrtSocket.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Reads exactly four decimal parts from n characters, without needing a terminator, so ParseIPv6
// can pass it a piece of a longer text. Leading zeros are read as decimal: "010" is 10. On
// failure, out may already hold the first parts.
bool ParseIPv4(const char* s, size_t n, uint8_t out[4])
{
    int part = 0;
    int value = 0;
    int digits = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            ++digits;
            // Checked after each digit, so value stays small and cannot overflow however many
            // digits follow.
            if (value > 255)
                return false;
        } else if (c == '.') {
            // Refuses an empty part, as in "1..2.3", and a fourth dot.
            if (digits == 0 || part == 3)
                return false;
            out[part++] = static_cast<uint8_t>(value);
            value = 0;
            digits = 0;
        } else {
            return false;
        }
    }
    // The last part has no dot after it, so it is checked and stored here: "1.2.3" stops with part
    // at 2 and fails.
    if (part != 3 || digits == 0)
        return false;
    out[3] = static_cast<uint8_t>(value);
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strips white space, splits the text at its colons into 16-bit groups, notes where "::" stood,
// and then spreads the groups over eight places. out is written only once the whole text has been
// accepted.
bool ParseIPv6(const char* text, uint8_t out[16])
{
    char s[257];
    size_t n = 0;
    int colons = 0;
    for (const char* p = text; *p && n < 256; ++p) {
        if (std::isspace(static_cast<unsigned char>(*p)))
            continue;
        if (*p == ':')
            ++colons;
        s[n++] = *p;
    }
    s[n] = '\0';
    if (colons > 9)
        return false;
    uint16_t groups[8];
    int count = 0;
    int mark = -1;
    const int parts = colons + 1;
    size_t start = 0;
    for (int part = 0; part < parts; ++part) {
        size_t end = start;
        while (end < n && s[end] != ':')
            ++end;
        size_t len = end - start;
        const char* p = s + start;
        if (len == 0) {
            // A leading or trailing "::" yields two empty parts. The one at the very edge is
            // ignored and the inner one sets the mark, so "::1" splits into "", "", "1" and marks
            // 0.
            if (part != 0 && part != parts - 1) {
                // A second "::" would leave the length of each zero run undecided.
                if (mark >= 0)
                    return false;
                // The number of groups read so far, which is where the zeros go in.
                mark = count;
            }
        } else if (len <= 4 && [&] {
                       // One to four characters must all be hex digits; "1.2" is short enough but
                       // fails on the dot.
                       for (size_t i = 0; i < len; ++i) {
                           if (HexValue(p[i]) < 0)
                               return false;
                       }
                       return true;
                   }()) {
            if (count >= 8)
                return false;
            uint16_t g = 0;
            for (size_t i = 0; i < len; ++i)
                g = static_cast<uint16_t>(g << 4 | HexValue(p[i]));
            groups[count++] = g;
        } else if (len >= 7 && len <= 15) {
            uint8_t v4[4];
            // A dotted address, 7 to 15 characters long, fills two groups, so at most six may come
            // before it.
            if (count > 6 || !ParseIPv4(p, len, v4))
                return false;
            groups[count++] = static_cast<uint16_t>(v4[0] << 8 | v4[1]);
            groups[count++] = static_cast<uint16_t>(v4[2] << 8 | v4[3]);
        } else {
            return false;
        }
        start = end + 1;
    }
    // Fewer than eight groups are complete only if a "::" stands for the rest.
    if (count < 8 && mark < 0)
        return false;
    uint16_t full[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (mark < 0) {
        std::memcpy(full, groups, sizeof full);
    } else {
        for (int i = 0; i < mark; ++i)
            full[i] = groups[i];
        // Groups after the mark move to the end. "2001:db8::1" has count 3 and mark 2, so tail is
        // 1 and the last group lands in full[7], with zeros in full[2] to full[6].
        int tail = count - mark;
        for (int i = 0; i < tail; ++i)
            full[8 - tail + i] = groups[mark + i];
    }
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = static_cast<uint8_t>(full[i] >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(full[i]);
    }
    return true;
}

} // namespace

// Returns 0 or -1, and writes the address bytes in network order: 4 for IPv4, 16 for IPv6.
int XRT_InetPton(int family, const char* text, void* out)
{
    if (!text || !out)
        return -1;
    if (family == XRT_AF_INET)
        return ParseIPv4(text, std::strlen(text), static_cast<uint8_t*>(out)) ? 0 : -1;
    if (family == XRT_AF_INET6)
        return ParseIPv6(text, static_cast<uint8_t*>(out)) ? 0 : -1;
    return -1;
}

// Builds the text in a local buffer first, so buf is untouched when the family is unknown or len
// is too small.
char* XRT_InetNtop(int family, const void* src, char* buf, size_t len)
{
    if (!src || !buf)
        return nullptr;
    const auto* b = static_cast<const uint8_t*>(src);
    char text[64];
    if (family == XRT_AF_INET) {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    } else if (family == XRT_AF_INET6) {
        uint16_t g[8];
        for (int i = 0; i < 8; ++i)
            g[i] = static_cast<uint16_t>(b[2 * i] << 8 | b[2 * i + 1]);
        int bestStart = -1, bestLen = 0;
        for (int i = 0; i < 8;) {
            if (g[i] != 0) {
                ++i;
                continue;
            }
            int j = i;
            while (j < 8 && g[j] == 0)
                ++j;
            // Strictly longer, so the first of two equal zero runs is the one shortened.
            if (j - i > bestLen) {
                bestStart = i;
                bestLen = j - i;
            }
            i = j;
        }
        // A single zero group is printed as "0", not as "::".
        if (bestLen < 2)
            bestStart = -1;
        char* p = text;
        // Six leading zero groups give the IPv4-compatible form, and five followed by ffff the
        // mapped one. The run must be exactly that long: "::1" has seven zero groups and stays in
        // hex.
        if (bestStart == 0 && (bestLen == 6 || (bestLen == 5 && g[5] == 0xffff))) {
            std::sprintf(p, bestLen == 6 ? "::%u.%u.%u.%u" : "::ffff:%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
        } else {
            for (int i = 0; i < 8; ++i) {
                if (i == bestStart) {
                    *p++ = ':';
                    if (i == 0)
                        *p++ = ':';
                    // Together with the loop's ++i this skips the run. The group before it has
                    // already written one colon, so only a run at the start needs two.
                    i += bestLen - 1;
                    continue;
                }
                p += std::sprintf(p, "%x", g[i]);
                if (i < 7)
                    *p++ = ':';
            }
            *p = '\0';
        }
    } else {
        return nullptr;
    }
    if (std::strlen(text) + 1 > len)
        return nullptr;
    std::memcpy(buf, text, std::strlen(text) + 1);
    return buf;
}

int XRT_InetAddr(const char* text, void* out)
{
    if (!text)
        return -1;
    // A colon cannot occur in an IPv4 text, so its presence alone picks the family.
    return XRT_InetPton(std::strchr(text, ':') ? XRT_AF_INET6 : XRT_AF_INET, text, out);
}

int XRT_ParseDottedIPv4(const char* text, uint32_t* out)
{
    if (!text || !out)
        return 0;
    uint32_t v = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (*p < '0' || *p > '9')
            return 0;
        uint32_t n = 0;
        while (*p >= '0' && *p <= '9') {
            n = n * 10 + static_cast<uint32_t>(*p - '0');
            if (n > 255)
                return 0;
            ++p;
        }
        v = v << 8 | n;
        if (part < 3) {
            if (*p != '.')
                return 0;
            ++p;
        }
    }
    // Anything after the fourth part, even a blank, makes the text invalid.
    if (*p != '\0')
        return 0;
    *out = v;
    return 1;
}
