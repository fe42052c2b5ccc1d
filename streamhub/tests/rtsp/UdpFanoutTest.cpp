// The UDP fan-out's two pieces: the chunks a packet's players are cut into
// and shared between threads, and the batched sends to many sockets.
#include "RtspUdpFanout.h"
#include "Udp.h"
#include "UdpSendBatch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Every player is taken exactly once a packet, by one thread, and a thread's
// batch is never used by two at once, however many helpers are woken and
// however the player count falls against the chunk size.
TEST(RtspUdpFanoutTest, EveryPlayerOnceByOneThreadEachRound)
{
    RtspUdpFanout fanout(3);
    const size_t sizes[] = {0, 1, 63, 64, 65, 129, 400, 2000};
    const int wakes[] = {0, 1, 2, 3, 7};
    std::vector<int> seen(2000, 0);
    std::vector<std::atomic<int>> inUse(2000);
    std::atomic<int> overlaps{0};
    for (int round = 0; round < 300; ++round) {
        size_t n = sizes[round % 8];
        int wake = wakes[round % 5];
        std::fill(seen.begin(), seen.end(), 0);
        std::vector<UdpSendBatch*> batches;
        std::mutex m;
        fanout.Run(n, [&](size_t b, size_t e, UdpSendBatch* batch) {
            ASSERT_LE(b, e);
            ASSERT_LE(e, n);
            for (size_t i = b; i < e; ++i) {
                if (inUse[i].exchange(1) != 0)
                    overlaps.fetch_add(1);
                ++seen[i]; // plain: a second thread on the same player is a race
                inUse[i].store(0);
            }
            std::lock_guard<std::mutex> g(m);
            batches.push_back(batch);
        }, wake);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(1, seen[i]) << "round " << round << " player " << i;
        for (size_t i = n; i < seen.size(); ++i)
            ASSERT_EQ(0, seen[i]);
        for (UdpSendBatch* b : batches)
            ASSERT_NE(nullptr, b);
    }
    EXPECT_EQ(0, overlaps.load());
}

int Receiver(int* port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    *port = ntohs(a.sin_port);
    return fd;
}

// More sockets than one submission takes, shared bytes and copies mixed,
// and a copy dropped: each socket's peer gets exactly its own datagram.
TEST(UdpSendBatchTest, EachSocketSendsItsOwnDatagram)
{
    const int count = 600;
    std::vector<int> rx(count);
    std::vector<std::unique_ptr<Udp>> tx;
    for (int i = 0; i < count; ++i) {
        int port = 0;
        rx[static_cast<size_t>(i)] = Receiver(&port);
        ASSERT_GE(rx[static_cast<size_t>(i)], 0);
        tx.emplace_back(new Udp);
        ASSERT_EQ(1, tx.back()->Open("127.0.0.1", 0));
        ASSERT_EQ(1, tx.back()->Connect("127.0.0.1", port));
    }
    std::vector<uint8_t> shared(1400);
    for (size_t i = 0; i < shared.size(); ++i)
        shared[i] = static_cast<uint8_t>(i * 7);
    for (int round = 0; round < 2; ++round) {
        UdpSendBatch batch;
        for (int i = 0; i < count; ++i) {
            if (i % 3 == 0) {
                batch.Add(tx[static_cast<size_t>(i)].get(), shared.data(), static_cast<int32_t>(shared.size()), 500000);
                continue;
            }
            uint8_t* c = batch.Copy(shared.data(), 100, 20);
            c[0] = static_cast<uint8_t>(i);
            c[1] = static_cast<uint8_t>(i >> 8);
            c[100] = 0xAA; // into the room after the packet
            if (i % 3 == 1)
                batch.AddCopy(tx[static_cast<size_t>(i)].get(), 101, 500000);
            else
                batch.DropCopy();
        }
        batch.Flush();
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            uint8_t buf[2048];
            ssize_t n = recv(rx[static_cast<size_t>(i)], buf, sizeof buf, MSG_DONTWAIT);
            if (i % 3 == 0) {
                ASSERT_EQ(static_cast<ssize_t>(shared.size()), n);
                ASSERT_EQ(0, memcmp(buf, shared.data(), shared.size()));
            } else if (i % 3 == 1) {
                ASSERT_EQ(101, n);
                ASSERT_EQ(static_cast<uint8_t>(i), buf[0]);
                ASSERT_EQ(static_cast<uint8_t>(i >> 8), buf[1]);
                ASSERT_EQ(0, memcmp(buf + 2, shared.data() + 2, 98));
                ASSERT_EQ(0xAA, buf[100]);
            } else {
                ASSERT_LT(n, 0); // dropped: nothing sent
            }
            ASSERT_LT(recv(rx[static_cast<size_t>(i)], buf, sizeof buf, MSG_DONTWAIT), 0);
        }
    }
    for (int fd : rx)
        close(fd);
}

} // namespace
