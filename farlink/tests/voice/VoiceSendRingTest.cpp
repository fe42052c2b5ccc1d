// The talk's send ring: frames in order, the wrap at the end, and a full ring
// whose newest frame is replaced while older frames still come out in order.
#include <gtest/gtest.h>

#include <vector>

#include "module/voice/VoiceSendRing.h"

namespace {

std::vector<uint8_t> Frame(uint32_t length, uint8_t mark)
{
    std::vector<uint8_t> f(length);
    for (uint32_t i = 0; i < length; ++i) {
        f[i] = static_cast<uint8_t>(mark + i * 7);
    }
    return f;
}

}  // namespace

TEST(VoiceSendRing, FramesComeOutInOrderAcrossTheWrap)
{
    CVoiceSendRing ring;
    std::vector<uint8_t> out(164);
    EXPECT_FALSE(ring.Read(out.data(), 164)) << "empty";
    // 164-byte frames, read as they come: the positions wrap many times.
    for (uint8_t n = 0; n < 100; ++n) {
        const auto f = Frame(164, n);
        ring.Write(f.data(), 164);
        ASSERT_TRUE(ring.Read(out.data(), 164)) << int(n);
        ASSERT_EQ(f, out) << int(n);
        EXPECT_EQ(ring.WritePosition(), ring.ReadPosition());
    }
    // Fewer bytes than asked: nothing is taken.
    const auto f = Frame(84, 1);
    ring.Write(f.data(), 84);
    EXPECT_FALSE(ring.Read(out.data(), 164));
    EXPECT_EQ(84u, ring.Used());
}

TEST(VoiceSendRing, AFullRingReplacesTheNewestFrame)
{
    CVoiceSendRing ring;
    const uint32_t kFrame = 164;
    // 19 frames fit below 3200 bytes (3116); the 20th would reach the read position.
    for (uint8_t n = 0; n < 19; ++n) {
        const auto f = Frame(kFrame, n);
        ring.Write(f.data(), kFrame);
    }
    EXPECT_EQ(19 * kFrame, ring.Used());
    for (uint8_t n = 19; n < 25; ++n) {
        const auto f = Frame(kFrame, n);
        ring.Write(f.data(), kFrame);
        EXPECT_EQ(19 * kFrame, ring.Used()) << "the write position stays";
    }
    std::vector<uint8_t> out(kFrame);
    for (uint8_t n = 0; n < 18; ++n) {
        ASSERT_TRUE(ring.Read(out.data(), kFrame));
        EXPECT_EQ(Frame(kFrame, n), out) << "older frames in order";
    }
    ASSERT_TRUE(ring.Read(out.data(), kFrame));
    EXPECT_EQ(Frame(kFrame, 24), out) << "the last frame written took the newest place";
    EXPECT_FALSE(ring.Read(out.data(), kFrame));
}

// A frame that ends exactly at the buffer's end, and a full ring whose
// newest frame lies across the end: the replacement wraps backwards too.
TEST(VoiceSendRing, ReplacementAcrossTheEnd)
{
    CVoiceSendRing ring;
    std::vector<uint8_t> out(3200);
    const auto a = Frame(3000, 3);
    ring.Write(a.data(), 3000);
    ASSERT_TRUE(ring.Read(out.data(), 3000));
    // Read at 3000: a 200-byte frame ends at the end and wraps the write position to 0.
    const auto b = Frame(200, 5);
    ring.Write(b.data(), 200);
    EXPECT_EQ(0u, ring.WritePosition());
    const auto c = Frame(100, 9);
    ring.Write(c.data(), 100);  // 0..100
    EXPECT_EQ(100u, ring.WritePosition());
    // 2900 more bytes would reach the read position at 3000: replaced backwards from 100.
    const auto d = Frame(2950, 11);
    ring.Write(d.data(), 2950);
    EXPECT_EQ(100u, ring.WritePosition());
    ASSERT_TRUE(ring.Read(out.data(), 300));
    std::vector<uint8_t> got(out.begin(), out.begin() + 300);
    // The replacement covered [3200 - 2850, 3200) and [0, 100): all 300 bytes are its last 300.
    EXPECT_EQ(std::vector<uint8_t>(d.end() - 300, d.end()), got);
}
