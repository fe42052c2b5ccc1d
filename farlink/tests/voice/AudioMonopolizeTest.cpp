// The exclusive audio input: one owner at a time, and only the owner frees it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../base/LogCapture.h"
#include "base/globalcontrol/LastError.h"
#include "module/voice/AudioMonopolize.h"

namespace {

// One call and what it must give: enter chooses between EnterAudioIn and LeaveAudioIn, and error
// is the number expected afterwards.
struct Step {
    bool enter;
    int32_t owner;
    int result;
    uint32_t error;  // 0: not checked (success)
};

}  // namespace

TEST(AudioMonopolize, OneOwnerAtATime)
{
    LastErrorSlotCreate();
    flktest::LogCapture log;
    // The steps share one owner state, so their order matters. While the input is held, a second
    // enter fails with 69, even by the holder, and so does a leave by another owner. Once it is
    // free, a leave fails with 12. The last steps leave it free for the next test.
    const Step steps[] = {
        {true, 3, 0, 0},     {true, 512, -1, 69}, {true, 3, -1, 69},   {false, 512, -1, 69},
        {false, 3, 0, 0},    {true, 512, 0, 0},   {false, 512, 0, 0},  {false, 512, -1, 12},
        {false, 3, -1, 12},
    };
    int n = 0;
    for (const Step& s : steps) {
        SetLastErrorNumber(0);
        EXPECT_EQ(s.result, s.enter ? EnterAudioIn(s.owner) : LeaveAudioIn(s.owner)) << "step " << n;
        // Compared on successes too: they must leave the 0 set before the call.
        EXPECT_EQ(s.error, GetLastErrorNumber()) << "step " << n;
        ++n;
    }
    const std::string text = log.Finish();
    for (const char* line : {"Enter audio in success:3", "Enter audio in failed:512", "Enter audio in failed:3",
                             "Leave audio in success:3", "Enter audio in success:512", "Leave audio in success:512"}) {
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
    }
}

// Many would-be owners at once: exactly one wins each round.
TEST(AudioMonopolize, RacingEntersHaveOneWinner)
{
    LastErrorSlotCreate();
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> winners{0};
        std::atomic<int32_t> winner{-1};
        std::vector<std::thread> threads;
        // No thread leaves within the round, so the other three must fail however late they run.
        for (int32_t owner = 0; owner < 4; ++owner) {
            threads.emplace_back([&, owner] {
                if (EnterAudioIn(owner) == 0) {
                    ++winners;
                    winner = owner;
                }
            });
        }
        for (auto& t : threads) {
            t.join();
        }
        ASSERT_EQ(1, winners.load());
        // Frees the input for the next round, where otherwise no thread could win.
        ASSERT_EQ(0, LeaveAudioIn(winner.load()));
    }
}
