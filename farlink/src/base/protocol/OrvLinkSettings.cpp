/*
 * Keeps the two time-outs as atomics and turns growing and shrinking into one virtual call, which
 * a link kind answers by running ScaleSocketBufferSizes on its own socket.
 */
#include "base/protocol/OrvLinkSettings.h"

int IOrvLinkSettings::ResizeSocketBuffer(uint32_t sendFactor, uint32_t recvFactor)
{
    return ScaleSocketBuffers(sendFactor, recvFactor, false);
}

int IOrvLinkSettings::ShrinkSocketBuffer(uint32_t sendDivisor, uint32_t recvDivisor)
{
    return ScaleSocketBuffers(sendDivisor, recvDivisor, true);
}

int IOrvLinkSettings::SetRecvTimeout(uint32_t ms)
{
    m_dwRecvTimeout.store(ms);
    return 0;
}

int IOrvLinkSettings::SetCommandTimeout(uint32_t ms)
{
    m_dwCommandTimeout.store(ms);
    return 0;
}

int ScaleSocketBufferSizes(XRT_SOCKET_T s, uint32_t sendBy, uint32_t recvBy, bool divide)
{
    int32_t sizes[2] = {0, 0};
    int rc = XRT_GetBuffSize(s, &sizes[0], &sizes[1]);
    const uint32_t by[2] = {sendBy, recvBy};
    int32_t wanted[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        if (by[i] != 0) {
            // A reported 200000 times 3 gives v 600000, so 300000 is asked for; divided by 4 it
            // gives 50000, so 25000. The 64-bit product cannot overflow before it is halved.
            int64_t v = divide ? sizes[i] / static_cast<int64_t>(by[i]) : static_cast<int64_t>(sizes[i]) * by[i];
            // Linux keeps twice the size asked for, and reports what it keeps.
            wanted[i] = static_cast<int32_t>(v / 2);
        }
    }
    if (rc == 0) {
        rc = XRT_SetBuffSize(s, wanted[0], wanted[1]);
    }
    return rc == 0 ? 0 : -1;
}
