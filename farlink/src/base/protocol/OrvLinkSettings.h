// What both private-protocol link kinds share: the receive and command time-outs
// the owner sets, and the scaling of the socket's buffers.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/protocol/CommandInterface.h"
#include "xrt/XrtSocket.h"

class IOrvLinkSettings : public ICommandInterface {
public:
    int ResizeSocketBuffer(uint32_t sendFactor, uint32_t recvFactor) override;
    int ShrinkSocketBuffer(uint32_t sendDivisor, uint32_t recvDivisor) override;
    int SetRecvTimeout(uint32_t ms) override;
    int SetCommandTimeout(uint32_t ms) override;

protected:
    // Scales both buffers of the link's socket under the kind's socket guard
    // (ScaleSocketBufferSizes); 12 without a socket.
    virtual int ScaleSocketBuffers(uint32_t sendBy, uint32_t recvBy, bool divide) = 0;

    std::atomic<uint32_t> m_dwRecvTimeout{5000};
    std::atomic<uint32_t> m_dwCommandTimeout{0};
};

// Each buffer of s multiplied by its factor (divide: divided by it); a factor
// of 0 passes 0 for that buffer to XRT_SetBuffSize. 0 or -1.
int ScaleSocketBufferSizes(XRT_SOCKET_T s, uint32_t sendBy, uint32_t recvBy, bool divide);
