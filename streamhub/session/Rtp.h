#pragma once
// A UDP client track: sends RTP packets to one player, protected as SRTP
// when the player asked for it.
#include "ShubApi.h"
#include "Udp.h"

#include <cstdint>

class SHUB_SrtpContext;

class Rtp : public Udp {
public:
    // Room a protected packet may need beyond its length.
    static constexpr int32_t kTagRoom = 20;

    ~Rtp() override;

    // RTP is never received.
    virtual int32_t RecvRtp(void*, int32_t, int32_t*, uint32_t*, int32_t*, int32_t*, int32_t) { return 0; }
    // packet has kTagRoom bytes of room after len when protect is set, and
    // is protected in place. 0 sent (or nothing to send to), -1 when
    // protection failed (nothing is sent) or fewer than 12 bytes went out.
    virtual int32_t SendRtp(uint8_t* packet, int32_t len, int32_t payloadType, bool protect, int32_t timeoutUs);
    // SendRtp's first half: protects in place as SendRtp does and gives the
    // length to send. 1 to be sent, 0 nothing to send to, -1 not to be sent.
    int32_t PrepareRtp(uint8_t* packet, int32_t* len, int32_t payloadType, bool protect);

    // Makes the SRTP context on first use and adds the stream: 1, or 0 for
    // missing parameters or no memory.
    int32_t AttachSrtp(const SHUB_SRTP_PARAM* param);
    bool HasSrtp() const { return srtp_ != nullptr; }

    // What the session keeps with each of its sockets.
    bool audio = false;
    int32_t rtpPort = 0;

private:
    SHUB_SrtpContext* srtp_ = nullptr;
};
