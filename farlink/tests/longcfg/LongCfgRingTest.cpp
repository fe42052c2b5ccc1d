// The record ring without a device: records split at the end of the ring, a
// full ring refusing without writing, asks that do not match what is there, and
// the packet plan of the file commands.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "module/longcfg/LongCfgRing.h"
#include "module/longcfg/LongCfgSession.h"

namespace {

std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = uint8_t(seed + i * 13);
    }
    return v;
}

} // namespace

TEST(LongCfgRing, RecordsComeOutAsTheyWentInAcrossTheEnd)
{
    CLongCfgRing ring;
    ASSERT_TRUE(ring.Allocate(1000));
    std::vector<uint8_t> out(400);
    // Three rounds move the positions past the end several times, at odd offsets.
    for (int round = 0; round < 9; ++round) {
        const auto a = Pattern(300, uint8_t(round)), b = Pattern(397, uint8_t(round + 50));
        ASSERT_TRUE(ring.PushRecord(a.data(), 300));
        ASSERT_TRUE(ring.PushRecord(b.data(), 397));
        EXPECT_EQ(697u, ring.Readable());
        ASSERT_TRUE(ring.PopRecord(out.data(), 300));
        EXPECT_EQ(a, std::vector<uint8_t>(out.begin(), out.begin() + 300));
        ASSERT_TRUE(ring.PopRecord(out.data(), 397));
        EXPECT_EQ(b, std::vector<uint8_t>(out.begin(), out.begin() + 397));
        EXPECT_EQ(0u, ring.Readable());
    }
}

TEST(LongCfgRing, AFullRingRefusesAndAReadMakesRoom)
{
    CLongCfgRing ring;
    ASSERT_TRUE(ring.Allocate(1024));
    const auto rec = Pattern(100, 1);
    int pushed = 0;
    while (ring.PushRecord(rec.data(), 100)) {
        ++pushed;
    }
    EXPECT_EQ(10, pushed);
    // Refused twice over without a change: a record that would reach the read position.
    EXPECT_EQ(1000u, ring.Readable());
    EXPECT_FALSE(ring.PushRecord(rec.data(), 24));
    EXPECT_TRUE(ring.PushRecord(rec.data(), 23));
    std::vector<uint8_t> out(100);
    ASSERT_TRUE(ring.PopRecord(out.data(), 100));
    EXPECT_EQ(rec, out);
    EXPECT_TRUE(ring.PushRecord(rec.data(), 100));
    EXPECT_FALSE(ring.PushRecord(rec.data(), 1));
}

TEST(LongCfgRing, AnAskForMoreThanIsThereMovesNothing)
{
    CLongCfgRing ring;
    ASSERT_TRUE(ring.Allocate(256));
    const auto rec = Pattern(200, 9);
    ASSERT_TRUE(ring.PushRecord(rec.data(), 200));
    std::vector<uint8_t> out(256, 0xCD);
    EXPECT_FALSE(ring.PopRecord(out.data(), 201));
    EXPECT_FALSE(ring.PopRecord(out.data(), 0));
    EXPECT_EQ(std::vector<uint8_t>(256, 0xCD), out);
    EXPECT_EQ(200u, ring.Readable());
    // No boundaries: two asks of 100 take the one record of 200.
    ASSERT_TRUE(ring.PopRecord(out.data(), 100));
    ASSERT_TRUE(ring.PopRecord(out.data() + 100, 100));
    EXPECT_EQ(rec, std::vector<uint8_t>(out.begin(), out.begin() + 200));
}

TEST(LongCfgFilePackets, TheFirstPacketCarriesTheLengthWordAndTheRestFollowAtPacketSize)
{
    struct Case {
        uint64_t file;
        uint32_t packet;
        std::vector<uint32_t> sizes;
    };
    const Case cases[] = {
        {1000, 36864, {1004}},
        {40000, 36864, {36864, 3140}},
        {36860, 36864, {36864}},
        {36861, 36864, {36864, 1}},
        {0, 36864, {4}},
        {3000, 1452, {1452, 1452, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto sizes = CLongCfgSession::FilePacketSizes(c.file, c.packet);
        EXPECT_EQ(c.sizes, sizes);
        EXPECT_EQ(c.file + 4, std::accumulate(sizes.begin(), sizes.end(), uint64_t(0)));
    }
}
