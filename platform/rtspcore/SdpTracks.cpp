#include "SdpTracks.h"
#include "RtspText.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace rtspcore {

SdpTracks ParseSdpTracks(const std::string& sdp)
{
    SdpTracks out;
    std::istringstream in(sdp);
    std::string line;
    SdpTrack* cur = nullptr;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        size_t a = line.find_first_not_of(" \t");
        if (a == std::string::npos || a + 1 >= line.size() || line[a + 1] != '=')
            continue;
        char type = line[a];
        std::string value = line.substr(a + 2);
        if (type == 'm') {
            std::istringstream m(value);
            std::string media, port, proto, fmt;
            m >> media >> port >> proto >> fmt;
            SdpTrack t;
            t.kind = media == "video" ? MediaKind::Video : media == "audio" ? MediaKind::Audio : MediaKind::Other;
            t.payloadType = fmt.empty() ? -1 : int(ParseNumber(fmt.c_str(), 0, 127, -1));
            out.tracks.push_back(t);
            cur = &out.tracks.back();
        } else if (type == 'a') {
            if (value.compare(0, 8, "control:") == 0) {
                std::string c = value.substr(8);
                if (cur)
                    cur->control = c;
                else
                    out.sessionControl = c;
            } else if (cur && value.compare(0, 7, "rtpmap:") == 0) {
                std::istringstream r(value.substr(7));
                int pt = -1;
                std::string enc;
                r >> pt >> enc;
                if (pt == cur->payloadType)
                    cur->encoding = enc.substr(0, enc.find('/'));
            }
        }
    }
    return out;
}

std::string ResolveControl(const std::string& base, const std::string& control)
{
    if (control.empty() || control == "*")
        return base;
    size_t colon = control.find("://");
    if (colon != std::string::npos) {
        bool scheme = colon > 0;
        for (size_t i = 0; i < colon; ++i)
            if (!isalnum((unsigned char)control[i]))
                scheme = false;
        if (scheme)
            return control;
    }
    if (!base.empty() && base.back() == '/')
        return base + control;
    return base + "/" + control;
}

} // namespace rtspcore
