#pragma once
// Blocking-with-deadline socket helpers; every wait also watches a stop descriptor
// so that another thread can end it at once.
#include <chrono>
#include <string>

namespace rtspcore {

using Clock = std::chrono::steady_clock;

enum class IoResult { Ok, Closed, Error, Timeout, Aborted };

struct LocalBind {
    std::string ipv4;  // empty: any
    std::string ipv6;  // empty: any
    int port = 0;      // fixed local port, 0 none
    int rangeLo = 0;   // a range to take a local port from, 0 none
    int rangeHi = 0;
};

class TcpConn {
public:
    TcpConn() = default;
    ~TcpConn() { Close(); }
    TcpConn(const TcpConn&) = delete;
    TcpConn& operator=(const TcpConn&) = delete;

    // Connect with a deadline; Ok, Error (refused, unreachable, unresolvable),
    // Timeout or Aborted.
    IoResult Connect(const std::string& host, int port, Clock::time_point deadline, int stopFd,
                     const LocalBind& bind);
    IoResult SendAll(const std::string& data, Clock::time_point deadline, int stopFd);
    // Reads what is there into the buffer, waiting up to the deadline.
    IoResult Fill(Clock::time_point deadline, int stopFd);
    // Reads without waiting; for a descriptor poll said is readable.
    IoResult FillNow();
    void Close();
    int Fd() const { return m_fd; }
    bool Open() const { return m_fd >= 0; }
    int Family() const { return m_family; }

    std::string in;

private:
    int m_fd = -1;
    int m_family = 0;
};

// Waits for fd to become readable (events POLLIN) or writable (POLLOUT).
IoResult WaitFd(int fd, short events, Clock::time_point deadline, int stopFd);

int MsUntil(Clock::time_point deadline);

} // namespace rtspcore
