#pragma once
// A UDP client track: sends RTP packets to one player.
#include "Udp.h"

#include <cstdint>

class Rtp : public Udp {
public:
    // RTP is never received.
    virtual int32_t RecvRtp(void*, int32_t, int32_t*, uint32_t*, int32_t*, int32_t*, int32_t) { return 0; }
    // 0 sent (or nothing to send to), -1 when fewer than 12 bytes went out.
    virtual int32_t SendRtp(const uint8_t* packet, int32_t len, int32_t payloadType, int32_t timeoutUs);

    // What the session keeps with each of its sockets.
    bool audio = false;
    int32_t rtpPort = 0;
};
