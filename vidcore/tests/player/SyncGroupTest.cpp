// Synchronised playback groups: the decision for a frame against the group's
// reference time, the table's slots, and two recordings 5 s apart played in
// one group, measured from their display callbacks.
#include <gtest/gtest.h>

#include <algorithm>

#include "PlayerTestModules.h"
#include "SeekTestEngine.h"
#include "player/SyncGroup.h"

using namespace seektest;

namespace {

QD_SYSTEM_TIME At(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QD_SYSTEM_TIME{(uint16_t)y, (uint16_t)mo, 0, (uint16_t)d, (uint16_t)h, (uint16_t)mi, (uint16_t)s, (uint16_t)ms};
}

int64_t DayMs(const QD_SYSTEM_TIME& t)
{
    return (int64_t)t.wHour * 3600000 + t.wMinute * 60000 + t.wSecond * 1000 + t.wMilliseconds;
}

} // namespace

TEST(SyncGroup, DayOfYear)
{
    EXPECT_EQ(DayOfYear(2023, 1, 1), 1);
    EXPECT_EQ(DayOfYear(2023, 12, 31), 365);
    EXPECT_EQ(DayOfYear(2024, 12, 31), 366);
    EXPECT_EQ(DayOfYear(2024, 3, 1), 61);
    EXPECT_EQ(DayOfYear(1900, 3, 1), 60) << "1900 is no leap year";
    EXPECT_EQ(DayOfYear(2000, 3, 1), 61) << "2000 is one";
    EXPECT_EQ(DayOfYear(2023, 2, 29), 0);
    EXPECT_EQ(DayOfYear(2023, 13, 1), 0);
}

TEST(SyncGroup, Decisions)
{
    const QD_SYSTEM_TIME ref = At(2014, 6, 5, 10, 0, 0, 0);
    struct Case {
        const char* what;
        QD_SYSTEM_TIME ref, frame;
        uint32_t elapsed;
        float speed;
        bool backward;
        int32_t decision;
    } cases[] = {
        {"due now", ref, At(2014, 6, 5, 10, 0, 1, 0), 1000, 1.0f, false, SYC_SHOULD_PLAY},
        {"15 ms early still plays", ref, At(2014, 6, 5, 10, 0, 1, 0), 985, 1.0f, false, SYC_SHOULD_PLAY},
        {"16 ms early waits", ref, At(2014, 6, 5, 10, 0, 1, 0), 984, 1.0f, false, SYC_SHOULD_WAIT},
        {"late becomes the reference", ref, At(2014, 6, 5, 10, 0, 1, 0), 1016, 1.0f, false, SYC_UPDATA_SYSTIME},
        {"5 s ahead waits", ref, At(2014, 6, 5, 10, 0, 5, 0), 0, 1.0f, false, SYC_SHOULD_WAIT},
        {"40 s ahead waits long", ref, At(2014, 6, 5, 10, 0, 40, 0), 0, 1.0f, false, SYC_SHOULD_LONG_WAIT},
        {"earlier in the day", ref, At(2014, 6, 5, 9, 59, 59, 999), 0, 1.0f, false, SYC_UPDATA_SYSTIME},
        {"earlier day", ref, At(2014, 6, 4, 23, 0, 0, 0), 0, 1.0f, false, SYC_UPDATA_SYSTIME},
        {"earlier year", ref, At(2013, 12, 31, 23, 0, 0, 0), 0, 1.0f, false, SYC_UPDATA_SYSTIME},
        {"twice the speed halves the offset", ref, At(2014, 6, 5, 10, 0, 2, 0), 1000, 2.0f, false, SYC_SHOULD_PLAY},
        {"half speed doubles it", ref, At(2014, 6, 5, 10, 0, 1, 0), 2000, 0.5f, false, SYC_SHOULD_PLAY},
        {"backward negates it", ref, At(2014, 6, 5, 10, 0, 1, 0), 0, 1.0f, true, SYC_UPDATA_SYSTIME},
        // 31 December to 1 January is one day; 28 February to 1 March two in a leap year.
        {"over the new year", At(2013, 12, 31, 23, 59, 59, 990), At(2014, 1, 1, 0, 0, 0, 0), 10, 1.0f, false,
         SYC_SHOULD_PLAY},
        {"over a leap day", At(2024, 2, 28, 0, 0, 0, 0), At(2024, 3, 1, 0, 0, 0, 0), 2 * 86400000u, 1.0f, false,
         SYC_SHOULD_PLAY},
        {"no leap day", At(2023, 2, 28, 0, 0, 0, 0), At(2023, 3, 1, 0, 0, 0, 0), 86400000u, 1.0f, false,
         SYC_SHOULD_PLAY},
        // 25 days and more: the offset no longer fits 31 bits.
        {"25 days ahead", ref, At(2014, 6, 30, 10, 0, 0, 0), 0, 1.0f, false, SYC_SHOULD_LONG_WAIT},
        {"40 days ahead, due", ref, At(2014, 7, 15, 10, 0, 0, 0), 40u * 86400000u, 1.0f, false, SYC_SHOULD_PLAY},
        {"a year and a day ahead", ref, At(2015, 6, 6, 10, 0, 0, 0), 0, 1.0f, false, SYC_SHOULD_LONG_WAIT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncDecide(c.ref, c.elapsed, c.frame, c.speed, c.backward), c.decision) << c.what;
}

TEST(SyncGroup, SlotsOfAGroup)
{
    SyncTable_PlayerCreated();
    for (int32_t v = 0; v < 16; ++v)
        EXPECT_EQ(SyncTable_Join(1, 100 + v), v);
    EXPECT_EQ(SyncTable_Join(1, 100 + 3), 3) << "a member keeps its slot";
    EXPECT_EQ(SyncTable_Join(1, 200), -1) << "a seventeenth member";
    EXPECT_EQ(SyncTable_Join(2, 200), 0) << "other groups are apart";
    SyncTable_Free(1, 5);
    EXPECT_FALSE(SyncTable_IsMember(1, 105));
    EXPECT_EQ(SyncTable_Join(1, 200), 5);
    SyncTable_Free(7, 0); // out of range: left alone
    SyncTable_Free(1, 16);
    for (int32_t s = 0; s < 16; ++s)
        SyncTable_SetStatus(1, s, SYC_SHOULD_LONG_WAIT);
    EXPECT_TRUE(SyncTable_AllLongWait(1));
    SyncTable_SetStatus(1, 2, SYC_SHOULD_WAIT);
    EXPECT_FALSE(SyncTable_AllLongWait(1));
    SyncTable_PlayerDeleted();
}

namespace {

// Recordings of the seek clip over and over, starting at a given wall time.
std::string WriteRecording(gs::TempDir& dir, const char* name, int repeats, int second)
{
    std::vector<gs::AccessUnit> one = SeekClipUnits(), all;
    for (int i = 0; i < repeats; ++i)
        all.insert(all.end(), one.begin(), one.end());
    gs::BuildOptions opt = gs::RecordingOptions();
    opt.start.hour = 10;
    opt.start.minute = 0;
    opt.start.second = second;
    gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
    rec.AddStream(gs::BuildH264GroupStream(all, opt));
    std::string path = dir.File(name);
    return gs::WriteRecordingFile(path, {&rec}) ? path : std::string();
}

// For every frame B showed that A showed as well (the same wall time), how
// far apart the two were presented, in milliseconds of the players' clock.
std::vector<int64_t> Distances(const std::vector<Shown>& a, const std::vector<Shown>& b, int64_t factor)
{
    std::vector<int64_t> out;
    for (const Shown& sb : b) {
        for (const Shown& sa : a) {
            if (DayMs(sa.abs) != DayMs(sb.abs))
                continue;
            int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(sb.at - sa.at).count();
            out.push_back(us * factor / 1000);
            break;
        }
    }
    return out;
}

// A member out of step is off by whole frames on most of them; a late
// wake-up of a loaded machine puts a single one outside.
size_t WithinOneFrame(const std::vector<int64_t>& d)
{
    return (size_t)std::count_if(d.begin(), d.end(), [](int64_t x) { return x > -40 && x < 40; });
}

} // namespace

TEST(SyncGroup, TwoRecordingsFiveSecondsApartPlayInStep)
{
    // Real time: a frame is 40 ms, so the scheduling delays of a heavily
    // loaded machine (load averages of 30 and more) stay inside one frame.
    constexpr int64_t kFactor = 1;
    FastClock clock(kFactor);
    SetPlayerClock(&clock);
    {
        Factory factory;
        gs::TempDir dir;
        std::string pa = WriteRecording(dir, "a.rec", 9, 0), pb = WriteRecording(dir, "b.rec", 3, 5);
        ASSERT_FALSE(pa.empty());
        ASSERT_FALSE(pb.empty());
        FilePlayer a, b;
        ASSERT_EQ(a.Open(pa, 1), QD_OK);
        ASSERT_EQ(b.Open(pb, 2), QD_OK);
        ASSERT_EQ(QD_SetSyncGroup(a.h, 0), QD_OK);
        ASSERT_EQ(QD_SetSyncGroup(b.h, 0), QD_OK);
        EXPECT_EQ(QD_SetSyncGroup(b.h, 4), QD_ERR_PARAM);
        ASSERT_EQ(QD_Play(a.h), QD_OK);
        ASSERT_EQ(QD_Play(b.h), QD_OK);
        EXPECT_EQ(QD_SetSyncGroup(a.h, 1), QD_ERR_STATE) << "joining while playing";
        // B's first frame waits about 5 s of A's play; then both run in step.
        ASSERT_TRUE(WaitFor([&] { return b.shown.Count() >= 40; }, 20000));
        std::vector<int64_t> d = Distances(a.shown.Since(0), b.shown.Since(1), kFactor);
        ASSERT_GE(d.size(), 30u);
        EXPECT_GE(WithinOneFrame(d), d.size() * 4 / 5);

        // After a pause of both, the group resynchronises within a few frames.
        ASSERT_EQ(QD_Pause(a.h, 1), QD_OK);
        ASSERT_EQ(QD_Pause(b.h, 1), QD_OK);
        size_t fromA = a.shown.Count(), fromB = b.shown.Count();
        ASSERT_EQ(QD_Pause(a.h, 0), QD_OK);
        ASSERT_EQ(QD_Pause(b.h, 0), QD_OK);
        ASSERT_TRUE(WaitFor([&] { return b.shown.Count() >= fromB + 25; }, 20000));
        d = Distances(a.shown.Since(fromA), b.shown.Since(fromB + 3), kFactor);
        ASSERT_GE(d.size(), 15u);
        EXPECT_GE(WithinOneFrame(d), d.size() * 4 / 5);

        // Both sought to the same wall time (10:00:06, each by its own
        // position) while paused: they run on in step from there.
        ASSERT_EQ(QD_Pause(a.h, 1), QD_OK);
        ASSERT_EQ(QD_Pause(b.h, 1), QD_OK);
        QD_POS_INFO at;
        at.nValue = 6000;
        ASSERT_EQ(QD_SetPlayPosition(a.h, QD_POS_TIME, at), QD_OK);
        at.nValue = 1000;
        ASSERT_EQ(QD_SetPlayPosition(b.h, QD_POS_TIME, at), QD_OK);
        EXPECT_EQ(a.shown.Last().abs.wSecond, 6);
        EXPECT_EQ(b.shown.Last().abs.wSecond, 6);
        fromA = a.shown.Count();
        fromB = b.shown.Count();
        ASSERT_EQ(QD_Pause(a.h, 0), QD_OK);
        ASSERT_EQ(QD_Pause(b.h, 0), QD_OK);
        ASSERT_TRUE(WaitFor([&] { return b.shown.Count() >= fromB + 25; }, 20000));
        d = Distances(a.shown.Since(fromA), b.shown.Since(fromB + 3), kFactor);
        ASSERT_GE(d.size(), 15u);
        EXPECT_GE(WithinOneFrame(d), d.size() * 4 / 5);

        // Leaving: a stopped member keeps its slot until it is closed.
        ASSERT_EQ(QD_Stop(b.h), QD_OK);
        EXPECT_EQ(QD_SetSyncGroup(b.h, 0xFFFFFFFFu), QD_OK);
        EXPECT_TRUE(SyncTable_IsMember(0, 2));
        EXPECT_EQ(QD_Close(b.h), QD_OK);
        EXPECT_FALSE(SyncTable_IsMember(0, 2));
        EXPECT_EQ(QD_SetSyncGroup(b.h, 0xFFFFFFFFu), QD_ERR_PARAM) << "no longer a member";
        EXPECT_EQ(QD_SetSyncGroup(a.h, 0xFFFFFFFFu), QD_OK) << "leaving while playing";
        EXPECT_FALSE(SyncTable_IsMember(0, 1));
    }
    SetPlayerClock(nullptr);
}
