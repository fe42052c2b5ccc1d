// The pacing schedule: the waits of the published packets, on a test clock.
#include <gtest/gtest.h>

#include <vector>

#include "CodecInfo.h"
#include "PacingClock.h"

namespace {

// The clock and the schedule count in nanoseconds and the tables below in milliseconds, so values
// are scaled by this on the way in and out.
constexpr int64_t MS = 1000000;

// Packets sent at once after their wait (no work in between): the wait of
// each in ms, -1 for none.
std::vector<int64_t> Waits(const std::vector<uint32_t>& stamps)
{
    // A new schedule for each list, so its first stamp has no reference and gives -1.
    CPacingSchedule s;
    int64_t now = 5 * MS;
    std::vector<int64_t> waits;
    for (uint32_t ts : stamps) {
        int64_t due = 0;
        if (s.Due(ts, now, &due)) {
            waits.push_back((due - now) / MS);
            // Stepping the clock to the due time plays the wait. For {1000, 1040} the first packet
            // goes at 5 ms, the second is due at 45 ms, and 40 is recorded.
            now = due;
        } else {
            // Due returning false means "send now", kept apart from a wait of 0 ms.
            waits.push_back(-1);
        }
    }
    return waits;
}

TEST(Pacing, ExamplesWaitByTheTimeStampDifference)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> stamps;
        std::vector<int64_t> waits;
    };
    // The limit lies between 999, which waits, and 1000, which is taken as a break in the stream.
    // After a step back, 4000 becomes the reference, so 4040 waits 40. The last case needs
    // unsigned 32-bit subtraction: 0x18 - 0xFFFFFFF0 is 0x28, or 40.
    const Case cases[] = {
        {"40 ms apart", {1000, 1040}, {-1, 40}},
        {"same stamp", {1000, 1000}, {-1, -1}},
        {"jump of 1500", {1000, 2500}, {-1, -1}},
        {"jump of exactly 1000", {1000, 2000}, {-1, -1}},
        {"999 still waits", {1000, 1999}, {-1, 999}},
        {"backwards, then from the new reference", {5000, 4000, 4040}, {-1, -1, 40}},
        {"wrap of the 32-bit stamp", {0xFFFFFFF0u, 0x18}, {-1, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.waits, Waits(c.stamps)) << c.name;
}

// A clock whose time moves only by waits and by work the test adds.
struct TestClock {
    int64_t now = 0;
    int64_t waited = 0;
};

TEST(Pacing, WaitsOf250FramesAt25FpsAddUpToTenSeconds)
{
    CPacingSchedule s;
    TestClock c;
    // 251 packets make 250 gaps of 40 ms, as the first goes without a wait. The tolerance below is
    // one frame.
    for (int i = 0; i < 251; ++i) {
        int64_t due = 0;
        if (s.Due(static_cast<uint32_t>(1000 + 40 * i), c.now, &due)) {
            c.waited += due - c.now;
            c.now = due;
        }
    }
    EXPECT_NEAR(10000.0, c.waited / 1e6, 40.0);
}

// 5 ms of work after every packet: each packet still goes at its due time,
// and the 1500th is not late.
TEST(Pacing, WorkBetweenPacketsDoesNotAddUp)
{
    CPacingSchedule s;
    TestClock c;
    // A start other than zero shows that due times count from the clock's reading at the first
    // packet.
    c.now = 77 * MS;
    int64_t start = c.now;
    for (int i = 0; i <= 1500; ++i) {
        int64_t due = 0;
        if (s.Due(static_cast<uint32_t>(40 * i), c.now, &due))
            c.now = due;
        // Due times must come from the reference, not from the previous call. Frame 1 goes at 117
        // ms, work moves the clock to 122, and frame 2 is still due at 157, a wait of 35. Counting
        // from the call would add 5 ms a frame, 7.5 s by the last.
        ASSERT_EQ(start + i * 40 * MS, c.now) << "frame " << i;
        c.now += 5 * MS;
    }
}

// A pause of ten seconds: the next packet goes at once, and from there the
// stream's pace again (no catching up at full speed).
TEST(Pacing, ResumeAfterAPauseGoesOnAtTheStreamsPace)
{
    CPacingSchedule s;
    TestClock c;
    int64_t resumed = -1;
    for (int i = 0; i < 100; ++i) {
        // Frame 49 went at 1960 ms, so after its work and the pause the clock reads 11961 ms, long
        // past the 2000 ms at which frame 50 was due.
        if (i == 50)
            c.now += 10000 * MS;
        int64_t due = 0;
        bool waits = s.Due(static_cast<uint32_t>(40 * i), c.now, &due);
        if (i == 50) {
            EXPECT_FALSE(waits);
            resumed = c.now;
        } else if (i > 50) {
            ASSERT_TRUE(waits) << "frame " << i;
            // Frame 50 is the new reference: frame 51 is due at 11961 + 40 = 12001 ms, not at the
            // old 2040.
            EXPECT_EQ(resumed + (i - 50) * 40 * MS, due) << "frame " << i;
        }
        if (waits)
            c.now = due;
        c.now += MS;
    }
}

TEST(Pacing, ReanchorStartsTheScheduleAtTheNextPacket)
{
    CPacingSchedule s;
    int64_t due = 0;
    EXPECT_FALSE(s.Due(1000, 0, &due));
    EXPECT_TRUE(s.Due(1040, 0, &due));
    EXPECT_EQ(40 * MS, due);
    s.Reanchor();
    EXPECT_FALSE(s.Due(1080, 500 * MS, &due));
    // The packet at 500 ms is the reference now, so a stamp 40 later is due at 540 ms. Against the
    // first reference it would have been 120 ms.
    EXPECT_TRUE(s.Due(1120, 500 * MS, &due));
    EXPECT_EQ(540 * MS, due);
}

TEST(Pacing, MonotonicWaitEndsEarlyWhenWoken)
{
    CMonotonicPacingClock c;
    int64_t t0 = c.NowNs();
    EXPECT_TRUE(c.WaitUntil(t0 + 2 * MS));
    EXPECT_GE(c.NowNs(), t0 + 2 * MS);
    // Wake comes before the wait it ends, so it has to be remembered until Rearm. If it were lost,
    // the next wait would last its full hour.
    c.Wake();
    int64_t t1 = c.NowNs();
    EXPECT_FALSE(c.WaitUntil(t1 + 3600000 * MS));
    c.Rearm();
    // A deadline already reached counts as reached, so true again shows that Rearm has cleared the
    // wake.
    EXPECT_TRUE(c.WaitUntil(c.NowNs()));
}

// Lays out a codec block: two payload types, N, the SPS, M, the PPS, with the numbers as
// little-endian 32-bit words. N and M are passed apart from the vectors so that a test can state
// lengths that don't match the bytes.
std::vector<uint8_t> Block(uint32_t vpt, uint32_t apt, const std::vector<uint8_t>& sps, uint32_t n,
                           const std::vector<uint8_t>& pps, uint32_t m)
{
    std::vector<uint8_t> b;
    auto le = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    le(vpt);
    le(apt);
    le(n);
    b.insert(b.end(), sps.begin(), sps.end());
    le(m);
    b.insert(b.end(), pps.begin(), pps.end());
    return b;
}

TEST(CodecInfo, LengthsAreCheckedAgainstTheRecord)
{
    const std::vector<uint8_t> sps = {0, 0, 0, 1, 0x67, 0x42, 0, 0x0D}, pps = {0, 0, 0, 1, 0x68, 0xCE};
    CodecInfo info;
    std::vector<uint8_t> good = Block(96, 8, sps, 8, pps, 6);
    ASSERT_TRUE(ParseCodecInfo(good.data(), static_cast<uint32_t>(good.size()), &info));
    EXPECT_EQ(96u, info.videoPayloadType);
    EXPECT_EQ(8u, info.audioPayloadType);
    EXPECT_EQ(sps, info.sps);
    EXPECT_EQ(pps, info.pps);
    // The same info is used again, so the empty SPS below also shows that a parse replaces what
    // the one before it left.
    std::vector<uint8_t> empty = Block(96, 0xFFFFFFFFu, {}, 0, {}, 0);
    EXPECT_TRUE(ParseCodecInfo(empty.data(), static_cast<uint32_t>(empty.size()), &info));
    EXPECT_TRUE(info.sps.empty());
    struct Bad {
        const char* name;
        std::vector<uint8_t> block;
    };
    // The good block is 12 + 8 + 4 + 6 = 30 bytes, 18 of them after the three words. N = 19 runs
    // one past the end, and N = 15 leaves 3 bytes where M needs 4. N = 0xFFFFFFF8 plus 12 wraps to
    // 4 in 32 bits, so a check that adds in that width would let it through.
    const Bad bad[] = {
        {"N past the end", Block(96, 8, sps, 8 + 4 + 6 + 1, pps, 6)},
        {"N leaves no room for M", Block(96, 8, sps, 8 + 4 + 6 - 3, pps, 6)},
        {"N huge", Block(96, 8, sps, 0xFFFFFFF8u, pps, 6)},
        {"M past the end", Block(96, 8, sps, 8, pps, 7)},
        {"M huge", Block(96, 8, sps, 8, pps, 0xFFFFFFFFu)},
        {"no room for M", std::vector<uint8_t>(good.begin(), good.begin() + 12 + 8 + 3)},
        {"shorter than the three words", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
    };
    for (const Bad& c : bad) {
        CodecInfo out;
        EXPECT_FALSE(ParseCodecInfo(c.block.data(), static_cast<uint32_t>(c.block.size()), &out)) << c.name;
        // With a bad M the SPS before it is well formed, yet nothing of it may show in the output
        // after a failure.
        EXPECT_TRUE(out.sps.empty() && out.pps.empty()) << c.name;
    }
}

} // namespace
