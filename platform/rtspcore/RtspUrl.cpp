#include "RtspUrl.h"
#include "RtspText.h"

#include <cctype>
#include <cstdlib>

namespace rtspcore {

namespace {

std::string PercentDecode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && isxdigit((unsigned char)s[i + 1]) &&
            isxdigit((unsigned char)s[i + 2])) {
            out += char(strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

std::string RtspUrl::RequestUri() const
{
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::string out = scheme + "://" + h;
    if (hasPort)
        out += ":" + std::to_string(port);
    return out + path;
}

UrlResult ParseRtspUrl(const std::string& text, RtspUrl& out)
{
    out = RtspUrl();
    size_t sep = text.find("://");
    if (sep == std::string::npos || sep == 0)
        return UrlResult::Malformed;
    for (size_t i = 0; i < sep; ++i) {
        char c = text[i];
        if (!(isalnum((unsigned char)c) || c == '+' || c == '-' || c == '.'))
            return UrlResult::Malformed;
        out.scheme += char(tolower((unsigned char)c));
    }
    if (out.scheme != "rtsp")
        return UrlResult::UnsupportedScheme;

    std::string rest = text.substr(sep + 3);
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    out.path = slash == std::string::npos ? "/" : rest.substr(slash);

    size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        std::string info = authority.substr(0, at);
        authority = authority.substr(at + 1);
        size_t colon = info.find(':');
        out.user = PercentDecode(info.substr(0, colon));
        if (colon != std::string::npos)
            out.password = PercentDecode(info.substr(colon + 1));
        out.hasUserInfo = true;
    }

    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos)
            return UrlResult::Malformed;
        out.host = authority.substr(1, close - 1);
        std::string tail = authority.substr(close + 1);
        if (!tail.empty()) {
            if (tail[0] != ':')
                return UrlResult::Malformed;
            portText = tail.substr(1);
            out.hasPort = true;
        }
    } else {
        size_t colon = authority.find(':');
        out.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            out.hasPort = true;
        }
    }
    if (out.host.empty())
        return UrlResult::Malformed;
    for (char c : out.host)
        if (isspace((unsigned char)c))
            return UrlResult::Malformed;
    if (out.hasPort) {
        if (portText.empty() || portText.size() > 5)
            return UrlResult::Malformed;
        for (char c : portText)
            if (!isdigit((unsigned char)c))
                return UrlResult::Malformed;
        out.port = int(ParseNumber(portText.c_str(), 0, 99999, 0));
        if (out.port < 1 || out.port > 65535)
            return UrlResult::Malformed;
    }
    return UrlResult::Ok;
}

} // namespace rtspcore
