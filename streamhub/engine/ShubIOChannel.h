#pragma once
// How the engine reads a connection's socket and writes its output.
#include <sys/uio.h>

#include <cstdint>

struct SHUB_Session;

class SHUB_IOChannel {
public:
    virtual ~SHUB_IOChannel() = default;
    virtual int32_t Init(int socket) = 0;
    // Bytes read into the session's input, 0 when the peer closed, negative
    // on error (the error is left in cport::LastError).
    virtual int32_t Receive(SHUB_Session* s) = 0;
    // Sends the head of the session's output list, up to 16 gathered pieces
    // at a time; finished messages leave the list.
    virtual int32_t Transmit(SHUB_Session* s);
    // Bytes sent or -1.
    virtual int32_t WriteVector(const struct iovec* v, int count) = 0;

    static constexpr int kMaxGather = 16;
};

class SHUB_DefaultIOChannel : public SHUB_IOChannel {
public:
    // The channel never closes the socket.
    int32_t Init(int socket) override
    {
        socket_ = socket;
        return 0;
    }
    int32_t Receive(SHUB_Session* s) override;
    int32_t WriteVector(const struct iovec* v, int count) override;
    int Socket() const { return socket_; }

private:
    int socket_ = -1;
};

class SHUB_IOChannelFactory {
public:
    virtual ~SHUB_IOChannelFactory() = default;
    virtual SHUB_IOChannel* CreateChannel() = 0;
};

class SHUB_DefaultIOChannelFactory : public SHUB_IOChannelFactory {
public:
    SHUB_IOChannel* CreateChannel() override { return new SHUB_DefaultIOChannel; }
};
