/*
 * Gives tests a blocking TCP client made of free functions around a plain descriptor. Connect sets
 * the socket time-outs that later bound each send, while the readers work against their own
 * overall deadline, polling with the time still left before every recv. The readers keep no buffer
 * between calls, so ReadN and ReadLine take no more from the socket than they return.
 */
#pragma once
// Raw-socket clients on loopback, every call bounded in time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace shubtest {

// Returns a descriptor the caller must close, or -1 on failure.
inline int Connect(int port, int timeoutMs = 10000)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A short send continues from off. On false, part of s may already have gone out. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE that would end the test process.
inline bool SendAll(int fd, const std::string& s)
{
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Reads until n bytes, EOF or the time-out.
inline std::string ReadN(int fd, size_t n, int timeoutMs = 10000)
{
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[65536];
    while (out.size() < n) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) != 1)
            break;
        size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
        ssize_t r = recv(fd, buf, want, 0);
        if (r <= 0)
            break;
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

// Reads one byte at a time so that nothing after the line feed is consumed. A result without a
// final line feed means that EOF, an error or the time-out came first.
inline std::string ReadLine(int fd, int timeoutMs = 10000)
{
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char c;
    while (out.empty() || out.back() != '\n') {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) != 1)
            break;
        if (recv(fd, &c, 1, 0) != 1)
            break;
        out.push_back(c);
    }
    return out;
}

// Reads everything until EOF; false when the time-out came first.
inline bool ReadToEof(int fd, std::string* out, int timeoutMs = 10000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[65536];
    for (;;) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) != 1)
            return false;
        ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r == 0)
            return true;
        // A reset also counts as the end of the connection; other errors return false. Bytes
        // received before that stay in out.
        if (r < 0)
            return errno == ECONNRESET;
        if (out)
            out->append(buf, static_cast<size_t>(r));
    }
}

inline std::string Echo(int fd, const std::string& line)
{
    if (!SendAll(fd, line))
        return "";
    return ReadLine(fd);
}

} // namespace shubtest
