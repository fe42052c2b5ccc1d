// Small text helpers for parsing RTSP and HTTP headers.
#pragma once
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace rtspcore {

inline std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Without leading blanks, and without trailing blanks or carriage return.
inline std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// The leading decimal number of peer text (blanks before it allowed), or
// `fallback` when there is none or it lies outside [lo, hi].
inline long ParseNumber(const char* text, long lo, long hi, long fallback)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < lo || v > hi)
        return fallback;
    return v;
}

} // namespace rtspcore
