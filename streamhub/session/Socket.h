#pragma once
// One socket with its two addresses, sending or receiving within a time-out.
#include <netinet/in.h>

#include <cstdint>

class Socket {
public:
    Socket();
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    virtual void Close();
    // Bytes sent, 0 on time-out, -1 on error. Time-out in microseconds.
    virtual int32_t Send(const void* data, int32_t len, int32_t timeoutUs);
    virtual int32_t Recv(void* buf, int32_t size, int32_t timeoutUs);
    virtual sockaddr_in GetLocalAddr() const { return local_; }
    virtual sockaddr_in GetRemoteAddr() const { return remote_; }
    virtual int32_t GetMtu() const { return mtu_; }

    int Handle() const { return fd_; }
    bool IsOpen() const { return open_ != 0; }

protected:
    // Prints the socket error line with the Windows number of errno.
    static void PrintError(int err);
    // 1 ready, 0 time-out, -1 error.
    int32_t Wait(short events, int32_t timeoutUs);

    uint8_t open_ = 0;
    int fd_ = -1;
    sockaddr_in local_{};
    sockaddr_in remote_{};
    int32_t mtu_ = 1500;
};
