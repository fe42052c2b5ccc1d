// The static RTP payload types a session description may name without an
// rtpmap line, as media-header codec codes with their clocks. Header only:
// Castdesk's probe reads descriptions the same way.
#pragma once
#include <cstdint>

struct RtpStaticPayload {
    uint32_t nCodec;
    uint32_t nClockRate; // Hz
};

// False for a payload type the table does not hold.
inline bool FindStaticPayload(uint32_t payloadType, RtpStaticPayload* out)
{
    switch (payloadType) {
    case 0: *out = {0x7110, 8000}; return true;  // G.711 mu-law
    case 8: *out = {0x7111, 8000}; return true;  // G.711 A-law
    case 14: *out = {0x2000, 90000}; return true; // MPEG audio
    case 26: *out = {4, 90000}; return true;      // MJPEG
    default: return false;
    }
}
