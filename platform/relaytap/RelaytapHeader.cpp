/*
 * Turns the parsed tracks of a description into a fixed 40-byte header, written as hexadecimal
 * text. MediaHeaderHex picks the tracks and places their codes, and CodecOf chooses each code by
 * payload number or by encoding name, which SameName compares without regard to case.
 */
#include "RelaytapHeader.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace relaytap {

namespace {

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

// Static payload types by number, dynamic ones by their rtpmap name.
int CodecOf(const rtspcore::SdpTrack& t)
{
    // In this range the rtpmap name is ignored: type 26 gives 4 even if the description calls it
    // H264.
    if (t.payloadType >= 0 && t.payloadType <= 95) {
        switch (t.payloadType) {
        case 0: return 0x7110;
        case 8: return 0x7111;
        case 14: return 0x2000;
        case 26: return 4;
        default: return 0;
        }
    }
    if (SameName(t.encoding, "H264"))
        return 0x100;
    if (SameName(t.encoding, "MP4V-ES"))
        return 3;
    if (SameName(t.encoding, "MPEG4-GENERIC"))
        return 0x2001;
    return 0;
}

} // namespace

std::string MediaHeaderHex(const rtspcore::SdpTracks& tracks)
{
    uint8_t h[40] = {};
    memcpy(h, "ZQWB", 4);
    h[8] = 4;
    int taken = 0;
    for (const rtspcore::SdpTrack& t : tracks.tracks) {
        if (t.kind == rtspcore::MediaKind::Other)
            continue;
        // The third audio or video track ends the loop; other kinds do not count. Of two tracks of
        // the same kind the second overwrites the first.
        if (taken++ == 2)
            break;
        // A negative payload type gives code 0.
        int codec = t.payloadType < 0 ? 0 : CodecOf(t);
        int off = t.kind == rtspcore::MediaKind::Audio ? 12 : 10;
        // Low byte first, so 0x7110 is stored as 10 71.
        h[off] = uint8_t(codec & 0xff);
        h[off + 1] = uint8_t((codec >> 8) & 0xff);
    }
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : h) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

} // namespace relaytap
