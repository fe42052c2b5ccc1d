// Port pools on loopback: ports come out in order, only after a test bind, and
// a port held elsewhere rotates to the back.
#include <arpa/inet.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "base/QueuePort/PortPool.h"

namespace {

// A socket of the kind bound to 127.0.0.1:port, or -1.
int Hold(CPortPool::Kind kind, uint16_t port)
{
    int fd = socket(AF_INET, kind == CPortPool::kTcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    if (kind == CPortPool::kTcp) {
        listen(fd, 1);
    }
    return fd;
}

// The first of n consecutive ports that bind now, starting near a place of
// this process's own so that parallel runs rarely meet. The search stays below
// the kernel's ephemeral range: tests running beside this one can hold most of
// that range with their clients' connections and TIME_WAIT entries.
uint16_t FreeRange(CPortPool::Kind kind, int n)
{
    const uint32_t start = 10000 + (getpid() % 1000) * 20;
    for (uint32_t k = 0; k < 22000; k += 17) {
        const uint32_t base = 10000 + (start - 10000 + k) % 22000;
        bool all = true;
        for (int i = 0; i < n && all; ++i) {
            int fd = Hold(kind, static_cast<uint16_t>(base + i));
            all = fd >= 0;
            if (fd >= 0) {
                close(fd);
            }
        }
        if (all) {
            return static_cast<uint16_t>(base);
        }
    }
    return 0;
}

class PortPoolKinds : public ::testing::TestWithParam<CPortPool::Kind> {};

TEST_P(PortPoolKinds, GetsInOrderUntilEmptyAndTakesBackReleased)
{
    CPortPool pool(GetParam());
    uint16_t base = FreeRange(GetParam(), 3);
    ASSERT_NE(0, base);
    ASSERT_EQ(0, pool.Create(base, base + 2));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(base + i, pool.Get(2, "127.0.0.1", nullptr));
    }
    EXPECT_EQ(0, pool.Get(2, "127.0.0.1", nullptr));
    pool.Release(base + 1);
    EXPECT_EQ(base + 1, pool.Get(2, "127.0.0.1", nullptr));

    pool.Release(base);
    pool.Destroy();
    EXPECT_EQ(0, pool.Get(2, "127.0.0.1", nullptr));
}

TEST_P(PortPoolKinds, APortHeldElsewhereMovesToTheBack)
{
    CPortPool pool(GetParam());
    uint16_t base = FreeRange(GetParam(), 3);
    ASSERT_NE(0, base);
    int held = Hold(GetParam(), base);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, pool.Create(base, base + 2));

    EXPECT_EQ(base + 1, pool.Get(2, "127.0.0.1", nullptr));
    EXPECT_EQ(2u, pool.Count()) << "the held port went back into the ring";
    EXPECT_EQ(base + 2, pool.Get(2, "127.0.0.1", nullptr));
    EXPECT_EQ(0, pool.Get(2, "127.0.0.1", nullptr)) << "every remaining port fails its bind";
    EXPECT_EQ(1u, pool.Count());

    close(held);
    EXPECT_EQ(base, pool.Get(2, "127.0.0.1", nullptr));
}

INSTANTIATE_TEST_SUITE_P(TcpAndUdp, PortPoolKinds, ::testing::Values(CPortPool::kTcp, CPortPool::kUdp));

TEST(PortPool, RangesAndTheRingLimit)
{
    struct Case {
        uint16_t low;
        uint16_t high;
        int result;
        uint32_t count;
    };
    const Case cases[] = {
        {10000, 20000, 0, 599},  // 10000..10598
        {5000, 5000, 0, 1},
        {5002, 5000, -1, 0},
        {65530, 65535, 0, 6},
    };
    CPortPool pool(CPortPool::kTcp);
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, pool.Create(c.low, c.high)) << c.low;
        EXPECT_EQ(c.count, pool.Count()) << c.low;
    }
    // A full ring drops a release.
    ASSERT_EQ(0, pool.Create(10000, 20000));
    pool.Release(30000);
    EXPECT_EQ(599u, pool.Count());
}

TEST(PortPool, ProbesOnIPv6Loopback)
{
    CPortPool pool(CPortPool::kTcp);
    uint16_t base = FreeRange(CPortPool::kTcp, 1);
    ASSERT_NE(0, base);
    ASSERT_EQ(0, pool.Create(base, base));
    uint8_t loop6[16] = {};
    loop6[15] = 1;
    uint16_t got = pool.Get(23, nullptr, loop6);
    if (got == 0) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    EXPECT_EQ(base, got);
}

}  // namespace
