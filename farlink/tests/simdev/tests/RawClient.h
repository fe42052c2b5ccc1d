// A raw-socket client of the simulated device for tests: blocking reads with a bound,
// and what the end of a connection looked like.
#pragma once

#include "Bytes.h"

#include <cstdint>
#include <string>

namespace simdev_test {

enum class End { Open, Fin, Reset };

class RawClient {
public:
    RawClient() = default;
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // 0 on success, else the errno of the connect.
    int Connect(const std::string& host, uint16_t port, int timeoutMs = 5000);
    bool Send(const simdev::Bytes& b);
    // Reads until n bytes are in, the peer ends, or timeoutMs of real time pass.
    simdev::Bytes Read(size_t n, int timeoutMs = 5000);
    // Reads what one receive call gives once something is there.
    simdev::Bytes ReadSome(int timeoutMs = 5000);
    // Waits for the end of the connection, up to timeoutMs; Open when it did not end.
    End WaitEnd(int timeoutMs = 5000);
    End Ended() const { return end_; }
    void Close();
    int Fd() const { return fd_; }
    uint32_t LocalIPv4Value() const;  // a<<24|b<<16|c<<8|d of the local address

private:
    int fd_ = -1;
    End end_ = End::Open;
};

// Request heads as a client writes them.
simdev::Bytes CommandHead(uint32_t command, uint32_t session, const simdev::Bytes& body, uint32_t clientIPv4,
                          uint8_t version = 90);
simdev::Bytes LoginHead(uint32_t command, uint8_t version, const simdev::Bytes& body, uint32_t clientIPv4);

} // namespace simdev_test
