#pragma once
// A datagram socket on a local address and port, connected to one peer.
#include "Socket.h"

class Udp : public Socket {
public:
    // 1 opened, 0 failed (also when already open).
    virtual int32_t Open(const char* localAddress, int32_t port);
    // 1 connected, 0 failed.
    virtual int32_t Connect(const char* remoteAddress, int32_t port);
    virtual int32_t Read(void* buf, int32_t size, int32_t timeoutUs);
    virtual int32_t Write(const void* data, int32_t len, int32_t timeoutUs);

    bool IsConnected() const { return connected_ != 0; }

protected:
    bool GroupSetup(const char* text);
    int32_t connected_ = 0;
};
