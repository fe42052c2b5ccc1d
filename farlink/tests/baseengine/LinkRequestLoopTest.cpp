// The request loop: re-login on 30 and redirect on 955, each at most three
// times per attempt, then the last reply's error.
#include <gtest/gtest.h>

#include <vector>

#include "base/baseengine/LinkRequestLoop.h"
#include "base/globalcontrol/LastError.h"

namespace {

// Runs LinkRequestLoop against a list of canned replies, with no device or network. Script
// supplies the three steps as lambdas that count their calls, and Run returns the loop's result.
// Each table row gets a fresh Script, so the counts start at zero, and is then checked for result,
// calls and, where given, the last error.
struct Script {
    std::vector<uint32_t> replies;  // 1 = accepted; else the status, with error status + 1000
    int relogonResult = 0;
    int redirectResult = 0;
    size_t sent = 0;
    int relogons = 0;
    int redirects = 0;

    int Run()
    {
        LINK_REQUEST_STEPS steps;
        steps.openAndSend = [this](uint32_t* status) {
            // Past the end, the last reply repeats, so {30} answers 30 on every send. The list
            // must not be empty, or size() - 1 wraps round.
            uint32_t r = replies[sent < replies.size() ? sent : replies.size() - 1];
            ++sent;
            if (r == 1) {
                return 0;
            }
            *status = r;
            // Set on each refusal, so a final 1030 shows that the fourth send's error replaced the
            // 7 left by the third re-login.
            SetLastErrorNumber(r + 1000);
            return -1;
        };
        steps.followRedirect = [this] {
            ++redirects;
            SetLastErrorNumber(5);
            return redirectResult;
        };
        steps.relogon = [this](int32_t user) {
            EXPECT_EQ(6, user);
            ++relogons;
            SetLastErrorNumber(7);
            return relogonResult;
        };
        return LinkRequestLoop(6, steps);
    }
};

TEST(LinkRequestLoopTest, Cases)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> replies;
        int relogonResult, redirectResult;
        int result;
        size_t sent;
        int relogons, redirects;
        uint32_t error;  // 0: not checked
    };
    // The row with three of each needs seven sends, 3 + 3 retries after the first, which shows
    // that the two limits are counted separately.
    const Case cases[] = {
        {"accepted at once", {1}, 0, 0, 0, 1, 0, 0, 0},
        {"re-login then accepted", {30, 1}, 0, 0, 0, 2, 1, 0, 0},
        {"redirect then accepted", {955, 1}, 0, 0, 0, 2, 0, 1, 0},
        {"three of each, then accepted", {30, 955, 30, 955, 30, 955, 1}, 0, 0, 0, 7, 3, 3, 0},
        {"30 for ever", {30}, 0, 0, -1, 4, 3, 0, 1030},
        {"955 for ever", {955}, 0, 0, -1, 4, 0, 3, 1955},
        {"failed re-login ends it with its error", {30}, -1, 0, -1, 1, 1, 0, 7},
        {"failed redirect ends it with its error", {955}, 0, -1, -1, 1, 0, 1, 5},
        {"another status ends it", {30, 47}, 0, 0, -1, 2, 1, 0, 1047},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script s;
        s.replies = c.replies;
        s.relogonResult = c.relogonResult;
        s.redirectResult = c.redirectResult;
        EXPECT_EQ(c.result, s.Run());
        EXPECT_EQ(c.sent, s.sent);
        EXPECT_EQ(c.relogons, s.relogons);
        EXPECT_EQ(c.redirects, s.redirects);
        if (c.error != 0) {
            EXPECT_EQ(c.error, GetLastErrorNumber());
        }
    }
}

}  // namespace
