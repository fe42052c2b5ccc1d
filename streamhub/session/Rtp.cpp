/*
 * Prepares and sends RTP packets on one UDP socket, encrypting them in place with an SRTP context
 * this object owns. SendRtp goes through PrepareRtp and sends only when that returns 1.
 */
#include "Rtp.h"

#include "ShubSrtpContext.h"

#include <new>

Rtp::~Rtp()
{
    delete srtp_;
    srtp_ = nullptr;
}

int32_t Rtp::AttachSrtp(const SHUB_SRTP_PARAM* param)
{
    if (!param)
        return 0;
    if (!srtp_)
        srtp_ = new (std::nothrow) SHUB_SrtpContext;
    if (!srtp_)
        return 0;
    srtp_->AddStream(param);
    return 1;
}

int32_t Rtp::PrepareRtp(uint8_t* packet, int32_t* len, int32_t payloadType, bool protect)
{
    if (protect && srtp_ && payloadType != 112 && *len >= 12) {
        uint32_t ssrc = static_cast<uint32_t>(packet[8]) << 24 | packet[9] << 16 | packet[10] << 8 | packet[11];
        // The tag's room is part of the length given to Protect, but joins *len only on success:
        // 200 bytes with a room of 10 become 210.
        int32_t room = srtp_->TagRoom(ssrc);
        // A packet that cannot be protected is not sent at all.
        if (srtp_->Protect(packet, *len + room) != 0)
            return -1;
        *len += room;
    }
    return open_ && connected_ ? 1 : 0;
}

int32_t Rtp::SendRtp(uint8_t* packet, int32_t len, int32_t payloadType, bool protect, int32_t timeoutUs)
{
    int32_t ready = PrepareRtp(packet, &len, payloadType, protect);
    if (ready <= 0)
        return ready;
    return Send(packet, len, timeoutUs) < 12 ? -1 : 0;
}
