// The playback cursor: the group scan of a recording, and where each control
// command moves the stream, including bodies it refuses and the ends.
#include <gtest/gtest.h>

#include <functional>

#include "Bytes.h"
#include "Playback.h"

namespace {

using simdev::Bytes;

// 50 groups, a key group every 10, 40 ms apart: GOPs start at 0, 10, 20, 30, 40.
std::shared_ptr<const simdev::PlaybackSource> Source()
{
    return std::make_shared<simdev::PlaybackSource>(simdev::MakeGroupRecording(50, 10, 300, 5));
}

// The group numbers of the messages until message 21 (-1 stands for it).
std::vector<int> Drain(simdev::PlaybackCursor& c)
{
    std::vector<int> out;
    // An empty message ends the drain. The cap of 200 bounds a cursor that never runs dry; the
    // longest expected run here has 51 entries.
    for (Bytes m = c.Next(); !m.empty() && out.size() < 200; m = c.Next()) {
        const uint32_t type = simdev::GetBe32(&m[4]);
        // The type word is at byte 4 and, for a group message, the group number is 68 bytes past
        // byte 8.
        out.push_back(type == 21 ? -1 : int(simdev::GetBe32(&m[8 + 68])));
    }
    return out;
}

// Builds the expected drain from half-open runs kept in the order given: {20, 30} then {10, 20}
// gives 20 to 29, then 10 to 19, then -1 for the closing message.
std::vector<int> Seq(std::initializer_list<std::pair<int, int>> runs, bool end = true)
{
    std::vector<int> out;
    for (auto [from, to] : runs) {
        for (int g = from; g < to; ++g) {
            out.push_back(g);
        }
    }
    if (end) {
        out.push_back(-1);
    }
    return out;
}

Bytes Percent(uint32_t p)
{
    Bytes b;
    simdev::AppendBe32(b, p);
    return b;
}

// A time body counted from the default PlaybackTime. At 40 ms a group, Time(1) falls on group 25,
// inside the GOP that starts at 20, while Time(30) is far past the 2 s the recording lasts. The
// seconds are added without a carry into minutes.
Bytes Time(uint32_t secondsAfterStart)
{
    simdev::PlaybackTime t;
    t.second += secondsAfterStart;
    return simdev::EncodePlaybackTime(t);
}

TEST(PlaybackGroups, TheScanFindsTheWrittenGroupsAndRefusesACutOne)
{
    const auto src = Source();
    const std::vector<simdev::PlaybackGroup> found = simdev::ScanGroups(src->data);
    ASSERT_EQ(found.size(), src->groups.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].offset, src->groups[i].offset);
        EXPECT_EQ(found[i].length, src->groups[i].length);
        EXPECT_EQ(found[i].key, src->groups[i].key);
        // The clock counts 1/64 s: the time read back is at most one tick early.
        EXPECT_LE(found[i].ms, src->groups[i].ms);
        // One tick is 15.625 ms, so rounding down loses less than 16 ms. The check before this one
        // rules out a time read back too late.
        EXPECT_LT(src->groups[i].ms - found[i].ms, 16u);
    }
    // A recording cut at its end yields no groups at all, rather than the whole groups that
    // precede the cut.
    for (size_t cut : {size_t(1), size_t(20), size_t(48 + 10)}) {
        Bytes d(src->data.begin(), src->data.end() - long(cut));
        EXPECT_TRUE(simdev::ScanGroups(d).empty()) << cut;
    }
}

TEST(PlaybackGroups, EachCommandMovesTheStreamWhereItSays)
{
    using Move = std::function<std::string(simdev::PlaybackCursor&)>;
    // One command given to a fresh cursor, and the full drain it must lead to. A refused command
    // shows as the unchanged run from group 0.
    struct Case {
        const char* name;
        bool reverse;
        // Null means that no command is given. The string a command returns is not compared; the
        // stream alone decides the case.
        Move move;
        std::vector<int> want;
    } cases[] = {
        {"no command", false, nullptr, Seq({{0, 50}})},
        {"percent 0", false, [](simdev::PlaybackCursor& c) { return c.SetPercent(Percent(0)); }, Seq({{0, 50}})},
        {"percent 100: only the end", false, [](simdev::PlaybackCursor& c) { return c.SetPercent(Percent(100)); },
         Seq({})},
        {"percent 101 refused", false, [](simdev::PlaybackCursor& c) { return c.SetPercent(Percent(101)); },
         Seq({{0, 50}})},
        {"percent without a body refused", false, [](simdev::PlaybackCursor& c) { return c.SetPercent({}); },
         Seq({{0, 50}})},
        {"time inside a GOP: from its key group", false,
         [](simdev::PlaybackCursor& c) { return c.SetTime(Time(1)); }, Seq({{20, 50}})},
        {"time past the end: the last GOP", false, [](simdev::PlaybackCursor& c) { return c.SetTime(Time(30)); },
         Seq({{40, 50}})},
        {"a short time refused", false,
         [](simdev::PlaybackCursor& c) { return c.SetTime(Bytes(20, 0)); }, Seq({{0, 50}})},
        {"reverse from the start", false, [](simdev::PlaybackCursor& c) { return c.Reverse(Time(0)); },
         Seq({{0, 10}})},
        {"reverse from a time", false, [](simdev::PlaybackCursor& c) { return c.Reverse(Time(1)); },
         Seq({{20, 30}, {10, 20}, {0, 10}})},
        {"a reverse start", true, nullptr, Seq({{40, 50}, {30, 40}, {20, 30}, {10, 20}, {0, 10}})},
        {"forward from a reverse start", true, [](simdev::PlaybackCursor& c) { return c.Forward(Time(1)); },
         Seq({{20, 50}})},
        {"percent 100 in reverse: from the end", true,
         [](simdev::PlaybackCursor& c) { return c.SetPercent(Percent(100)); },
         Seq({{40, 50}, {30, 40}, {20, 30}, {10, 20}, {0, 10}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own cursor, so a position or an end reached in one case cannot leak
        // into the next.
        simdev::PlaybackCursor cur(Source(), c.reverse);
        if (c.move) {
            c.move(cur);
        }
        EXPECT_EQ(Drain(cur), c.want);
        // Tells a cursor that reached its end from one that Drain merely stopped at its cap.
        EXPECT_TRUE(cur.Ended());
    }
}

TEST(PlaybackGroups, AJumpAfterTheEndStartsAgain)
{
    simdev::PlaybackCursor cur(Source(), false);
    // The messages are dropped here; the drain serves to bring the cursor to its end.
    Drain(cur);
    ASSERT_TRUE(cur.Ended());
    cur.SetPercent(Percent(0));
    EXPECT_FALSE(cur.Ended());
    // The closing message must come a second time too, since Seq adds -1 after group 49.
    EXPECT_EQ(Drain(cur), Seq({{0, 50}}));
}

} // namespace
