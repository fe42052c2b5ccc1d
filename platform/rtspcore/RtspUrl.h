#pragma once
// rtsp://[user[:password]@]host[:port][/path] as the client needs it.
#include <string>

namespace rtspcore {

struct RtspUrl {
    std::string scheme;   // lower case
    std::string user;     // percent-decoded
    std::string password; // percent-decoded
    bool hasUserInfo = false;
    std::string host;     // without brackets for IPv6
    int port = 554;
    bool hasPort = false;
    std::string path;     // from the first "/" on, "/" when none

    // The URL as sent in requests: never carries the credentials.
    std::string RequestUri() const;
};

enum class UrlResult { Ok, Malformed, UnsupportedScheme };

UrlResult ParseRtspUrl(const std::string& text, RtspUrl& out);

} // namespace rtspcore
