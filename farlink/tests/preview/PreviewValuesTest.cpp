// Picture levels, the OSD time, and the push-mode router read by one thread
// while others write it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "module/preview/PushModeRouter.h"
#include "module/preview/VideoEffect.h"

namespace {

TEST(VideoEffect, LevelsAndDeviceBytes)
{
    // Indexed by level. Levels 1 to 10 are the real range; 0 gives the lowest byte, and 11 and 12
    // give the highest.
    const uint8_t bytes[] = {0, 0, 25, 50, 75, 100, 128, 160, 192, 224, 255, 255, 255};
    for (uint32_t level = 0; level <= 12; ++level) {
        EXPECT_EQ(bytes[level], VideoEffectLevelToDevice(level)) << level;
    }
    // A byte maps to the highest level whose own byte does not exceed it: 99 lies between 75 and
    // 100 and gives 4, while 100 gives 5.
    const uint32_t pairs[][2] = {{0, 1}, {24, 1}, {25, 2}, {99, 4}, {100, 5}, {127, 5}, {254, 9}, {255, 10}};
    for (const auto& p : pairs) {
        EXPECT_EQ(p[1], VideoEffectDeviceToLevel(uint8_t(p[0]))) << p[0];
    }
    // Level 0 is left out because it shares byte 0 with level 1 and comes back as 1.
    for (uint32_t level = 1; level <= 10; ++level) {
        EXPECT_EQ(level, VideoEffectDeviceToLevel(VideoEffectLevelToDevice(level)));
    }
}

TEST(VideoEffect, OsdTimeUnpacks)
{
    // From the top: 6 bits of years since 2000, 4 of month, 5 of day, 5 of hour, 6 of minute and 6
    // of second.
    const uint32_t packed = (26u << 26) | (12u << 22) | (16u << 17) | (23u << 12) | (59u << 6) | 58u;
    uint32_t t[6] = {};
    UnpackOsdTime(packed, t);
    const uint32_t expected[6] = {2026, 12, 16, 23, 59, 58};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(expected[i], t[i]) << i;
    }
    // Fields are not checked against the calendar: all ones give year 2000 + 63 and month 15.
    UnpackOsdTime(0xFFFFFFFFu, t);
    EXPECT_EQ(2063u, t[0]);
    EXPECT_EQ(15u, t[1]);
    EXPECT_EQ(63u, t[5]);
}

TEST(PushModeRouter, EntriesByHandleAndStreamId)
{
    std::unique_ptr<CPushModeRouter> r(new CPushModeRouter);
    EXPECT_FALSE(r->AnyInUse());
    EXPECT_EQ(-1, r->Find(0x1234));
    r->Set(7, 0x1234);
    r->Set(511, 0x99);
    // Handles run from 0 to 511, so 512 and -1 are ignored and 0x77 is never found.
    r->Set(512, 0x77);
    r->Set(-1, 0x77);
    EXPECT_TRUE(r->AnyInUse());
    EXPECT_EQ(7, r->Find(0x1234));
    EXPECT_EQ(511, r->Find(0x99));
    EXPECT_EQ(-1, r->Find(0x77));
    EXPECT_EQ(-1, r->Find(0)) << "0 marks a free entry";
    r->Clear(7);
    r->Clear(600);
    EXPECT_EQ(-1, r->Find(0x1234));
    r->Clear(511);
    EXPECT_FALSE(r->AnyInUse());

    const uint8_t packet[8] = {0x80, 0x60, 0, 1, 0, 0, 0x12, 0x34};
    EXPECT_EQ(0x1234u, PushPacketStreamId(packet, 8));
    // A packet shorter than 8 bytes gives 0, which Find never matches.
    EXPECT_EQ(0u, PushPacketStreamId(packet, 7));
}

TEST(PushModeRouter, ReadWhileWritten)
{
    std::unique_ptr<CPushModeRouter> r(new CPushModeRouter);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop.load()) {
            for (uint32_t id = 1; id <= 8; ++id) {
                // Id n is only ever stored at handle n * 10, so a reader may see that handle or
                // -1, but no other.
                int32_t s = r->Find(id);
                if (s != -1 && s != int32_t(id * 10)) {
                    ++wrong;
                }
            }
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                // Writer t owns ids 1 + t and 5 + t, so no two writers touch the same entry.
                for (uint32_t id = 1 + t; id <= 8; id += 4) {
                    r->Set(int32_t(id * 10), id);
                    r->Clear(int32_t(id * 10));
                }
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    // Set only after the writers are joined, which keeps the reader running throughout their work.
    stop.store(true);
    reader.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_FALSE(r->AnyInUse());
}

}  // namespace
