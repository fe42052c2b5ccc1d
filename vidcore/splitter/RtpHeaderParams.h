// The RTP payload types and clocks a session description gave, carried in
// the reserved bytes 24..39 of a media header of system format 4, so that
// the RTP splitter takes the server's dynamic payload types instead of its
// fixed defaults. A header without the tag carries none.
//
// offset 24: "RTPM"; 28: video payload type; 29: audio payload type (0xFF:
// none); 30..31: 0; 32: video clock (Hz, LE32); 36: audio clock (Hz, LE32).
#pragma once
#include <cstdint>

#include "splitter/ByteOrder.h"

struct RTP_HEADER_PARAMS {
    uint32_t nVideoPayloadType; // 0xFF none
    uint32_t nAudioPayloadType;
    uint32_t nVideoClock;       // Hz, 0 none
    uint32_t nAudioClock;
};

enum : uint32_t { RTP_HEADER_PARAMS_OFFSET = 24, RTP_HEADER_NO_PT = 0xFF };

inline void WriteRtpHeaderParams(uint8_t* header, const RTP_HEADER_PARAMS& p)
{
    uint8_t* b = header + RTP_HEADER_PARAMS_OFFSET;
    b[0] = 'R';
    b[1] = 'T';
    b[2] = 'P';
    b[3] = 'M';
    b[4] = (uint8_t)p.nVideoPayloadType;
    b[5] = (uint8_t)p.nAudioPayloadType;
    b[6] = b[7] = 0;
    WriteLE32(b + 8, p.nVideoClock);
    WriteLE32(b + 12, p.nAudioClock);
}

// False (and nothing written) when the header carries no parameters.
inline bool ReadRtpHeaderParams(const uint8_t* header, RTP_HEADER_PARAMS* p)
{
    const uint8_t* b = header + RTP_HEADER_PARAMS_OFFSET;
    if (b[0] != 'R' || b[1] != 'T' || b[2] != 'P' || b[3] != 'M')
        return false;
    p->nVideoPayloadType = b[4] <= 127 ? (uint32_t)b[4] : (uint32_t)RTP_HEADER_NO_PT;
    p->nAudioPayloadType = b[5] <= 127 ? (uint32_t)b[5] : (uint32_t)RTP_HEADER_NO_PT;
    p->nVideoClock = ReadLE32(b + 8);
    p->nAudioClock = ReadLE32(b + 12);
    return true;
}
