// Link mode 2: the device's multicast stream, inside a network namespace made by
// multicast_netns.sh.
#include "Push.h"
#include "Script.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace simdev;

// Takes the stream from the receiving side: a UDP socket joins the group on loopback, a thread
// sends ten chunks of 300 bytes, and each datagram must carry the next sequence number.
TEST(SimdevMulticast, GroupReceivesEverySequencedChunk)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port; getsockname then writes it back into a, where the
    // sender finds it.
    a.sin_port = 0;
    inet_pton(AF_INET, "239.1.2.3", &a.sin_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ip_mreq m{};
    inet_pton(AF_INET, "239.1.2.3", &m.imr_multiaddr);
    inet_pton(AF_INET, "127.0.0.1", &m.imr_interface);
    // Joining comes before the sender thread starts, since a chunk sent earlier would be lost and
    // the sequence would not begin at 0.
    ASSERT_EQ(setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m), 0);

    std::string error;
    std::thread sender([&] { EXPECT_TRUE(SendMulticast("239.1.2.3", ntohs(a.sin_port), "127.0.0.1", 300, 10, 5, error)) << error; });
    for (int seq = 0; seq < 10; ++seq) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1) << "chunk " << seq;
        uint8_t buf[2048];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        ASSERT_EQ(n, 300);
        EXPECT_EQ(CheckStreamChunk(buf, size_t(n)), seq);
    }
    sender.join();
    close(fd);
}
