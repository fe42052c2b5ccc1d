#include "Rtp.h"

int32_t Rtp::SendRtp(const uint8_t* packet, int32_t len, int32_t payloadType, int32_t timeoutUs)
{
    (void)payloadType;
    if (!open_ || !connected_)
        return 0;
    return Send(packet, len, timeoutUs) < 12 ? -1 : 0;
}
