#include "SdpMediaHeader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace rtspcore {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Leading decimal digits, at most 9 of them: values from the network never overflow.
int ToInt(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    int v = 0;
    for (int i = 0; i < 9 && *p >= '0' && *p <= '9'; ++i, ++p)
        v = v * 10 + (*p - '0');
    return v;
}

bool SameName(const std::string& a, const char* b)
{
    size_t n = strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (toupper((unsigned char)a[i]) != toupper((unsigned char)b[i]))
            return false;
    return true;
}

// Next token of at most 63 characters; false at the end of the value.
bool Token(const std::string& v, size_t& pos, std::string& tok)
{
    while (pos < v.size() && IsSpace(v[pos]))
        ++pos;
    if (pos >= v.size())
        return false;
    tok.clear();
    while (pos < v.size() && !IsSpace(v[pos])) {
        if (tok.size() < 63)
            tok += v[pos];
        ++pos;
    }
    return true;
}

void StaticPayload(SdpMedium& m)
{
    switch (m.payloadType) {
    case 0: m.codec = 0x7110; m.clockRate = 8000; break;
    case 8: m.codec = 0x7111; m.clockRate = 8000; break;
    case 14: m.codec = 0x2000; m.clockRate = 90000; break;
    case 26: m.codec = 4; m.clockRate = 90000; break;
    default: break;
    }
}

void ParseRtpmap(SdpMedium& m, const std::string& rest)
{
    size_t pos = 0;
    while (pos < rest.size() && IsSpace(rest[pos]))
        ++pos;
    std::string name;
    while (pos < rest.size() && rest[pos] != '/' && rest[pos] != ' ')
        name += rest[pos++];
    if (m.payloadType >= 96) {
        if (SameName(name, "H264"))
            m.codec = 0x100;
        else if (SameName(name, "MP4V-ES"))
            m.codec = 3;
        else if (SameName(name, "MPEG4-GENERIC"))
            m.codec = 0x2001;
    }
    if (pos < rest.size() && rest[pos] == '/') {
        m.clockRate = ToInt(rest.c_str() + pos + 1);
        size_t second = rest.find('/', pos + 1);
        if (second != std::string::npos)
            m.channels = ToInt(rest.c_str() + second + 1);
    }
}

void ParseLine(char type, const std::string& value, SdpSession& s, bool& lastWasTaken)
{
    size_t pos = 0;
    std::string tok;
    if (type == 'm') {
        lastWasTaken = false;
        if (!Token(value, pos, tok) || s.count >= 2)
            return;
        int kind = tok == "audio" ? 0 : tok == "video" ? 1 : -1;
        if (kind < 0)
            return;
        SdpMedium m;
        m.kind = kind;
        std::string skip;
        Token(value, pos, skip);
        Token(value, pos, skip);
        if (Token(value, pos, tok)) {
            m.payloadType = ToInt(tok.c_str());
            if (m.payloadType <= 95)
                StaticPayload(m);
        }
        s.media[s.count++] = m;
        lastWasTaken = true;
    } else if (type == 'b' && value.compare(0, 3, "AS:") == 0) {
        // Bandwidth of the medium above, in kilobits per second.
        if (s.count > 0 && lastWasTaken)
            s.media[s.count - 1].bitRate = (ToInt(value.c_str() + 3) > 2000000 ? 2000000 : ToInt(value.c_str() + 3)) * 1000;
    } else if (type == 'a' && value.compare(0, 7, "rtpmap:") == 0) {
        pos = 7;
        if (!Token(value, pos, tok))
            return;
        int pt = ToInt(tok.c_str());
        for (int i = 0; i < s.count; ++i) {
            if (s.media[i].payloadType == pt) {
                ParseRtpmap(s.media[i], value.substr(pos));
                break;
            }
        }
    }
}

} // namespace

SdpSession ParseSdpSession(const char* text, size_t length)
{
    SdpSession s;
    bool lastWasTaken = false;
    if (!text)
        return s;
    size_t i = 0;
    while (i < length && text[i]) {
        while (i < length && text[i] && IsSpace(text[i]))
            ++i;
        if (i >= length || !text[i])
            break;
        char type = text[i++];
        if (i < length && text[i] == '=')
            ++i;
        std::string value;
        while (i < length && text[i] && text[i] != '\r' && text[i] != '\n') {
            if (value.size() < 16383)
                value += text[i];
            ++i;
        }
        ParseLine(type, value, s, lastWasTaken);
        while (i < length && text[i] && text[i] != '\n')
            ++i;
        if (i < length && text[i] == '\n')
            ++i;
    }
    return s;
}

MediaHeader BuildHeaderFromSession(const SdpSession& s)
{
    MediaHeader h{};
    memcpy(h.data(), "ZQWB", 4);
    h[8] = 4;
    for (int i = 0; i < s.count; ++i) {
        int off = s.media[i].kind == 0 ? 12 : 10;
        h[off] = uint8_t(s.media[i].codec & 0xff);
        h[off + 1] = uint8_t((s.media[i].codec >> 8) & 0xff);
    }
    return h;
}

MediaHeader BuildHeaderFromSdp(const std::string& sdp)
{
    return BuildHeaderFromSession(ParseSdpSession(sdp.data(), sdp.size()));
}

std::string MediaHeaderHex(const MediaHeader& header)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : header) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

} // namespace rtspcore
