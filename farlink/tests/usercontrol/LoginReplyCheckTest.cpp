// The retry decision and the reply checks on built replies: the byte sum in both word
// orders, the version and session rules, and the short markers each refusal leaves
// on xrt's debug output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Crypto.h"
#include "base/usercontrol/LoginReply.h"

namespace {

// Picks the sum word the built reply carries: the right sum, the right sum with its bytes
// reversed, or the right sum plus one.
enum class Word { Sum, Swapped, Wrong };
// Picks the function Markers calls. Later stands for CheckLoginReply, the one of the three that
// also takes the previous decision.
enum class Fn { Decide, Reg3, Later };

struct Case {
    const char* name;
    Fn fn;
    // Reaches the code under test in Later rows alone; the other rows hold 0 here.
    uint32_t lastDecision;
    uint32_t status;
    uint32_t value;
    // Decides which body fields exist: with 0 neither session nor type is written, with 8 or 44
    // the session is but the type is not, and from 53 up both are.
    size_t bodyLength;
    uint32_t session;
    // Goes to body byte 52. Two Reg3 rows give it in decimal, so 20 and 21 there are 0x14 and
    // 0x15, not 0x20 and 0x21.
    uint8_t type;
    Word word;
    uint32_t outcome;
    const char* marker;  // "" for none
};

// Reverses the four bytes, so 0x01020304 becomes 0x04030201; applying it twice gives the first
// value back.
uint32_t Swap(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// Runs one check with the debug output on and sent to a file; returns what it wrote.
std::string Markers(const Case& c, uint32_t* outcome)
{
    // The filler is not zero, so the body bytes outside session and type count in a byte sum too.
    std::vector<uint8_t> body(c.bodyLength, 0x11);
    // Writes the session high byte first with shifts of 24, 16, 8 and 0: 0x10005 becomes 00 01 00
    // 05. The second bound keeps the loop off an empty body.
    for (size_t i = 0; i < 4 && i < body.size(); ++i) {
        body[i] = static_cast<uint8_t>(c.session >> (24 - 8 * i));
    }
    if (body.size() > 52) {
        body[52] = c.type;
    }
    // Must come after the body edits, since the sum covers the session and type bytes just
    // written.
    uint32_t sum = simdev::LoginByteSum(c.status, c.value, body.data(), body.size());
    // The reply points into body without copying it, so body has to live until the check has
    // returned.
    LOGIN_REPLY r = {c.status, c.word == Word::Sum ? sum : c.word == Word::Swapped ? Swap(sum) : sum + 1, c.value,
                     static_cast<uint32_t>(body.size()), body.data()};
    // A writable array, because mkstemp replaces the six X characters in place.
    char path[] = "/tmp/flkmarkersXXXXXX";
    int fd = mkstemp(path);
    // Pushes out earlier text first; left in the buffer, it would land in the file and be taken
    // for a marker.
    fflush(stderr);
    // This copy is the way back to the real stderr once descriptor 2 has been pointed at the file.
    int saved = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    setenv("FARLINK_DEBUG", "1", 1);
    *outcome = c.fn == Fn::Decide ? DecideLoginRetry(&r) : c.fn == Fn::Reg3 ? CheckLoginReplyReg3(&r)
                                                                          : CheckLoginReply(&r, c.lastDecision);
    // The variable is set around the one call, so debug output stays off for whatever runs next in
    // this process.
    unsetenv("FARLINK_DEBUG");
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    char buf[64];
    // Descriptors made by dup2 share one file offset, which the writes left at the end; without
    // the rewind the read would find nothing.
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    unlink(path);
    return text;
}

class LoginReplyChecks : public ::testing::TestWithParam<Case> {};

TEST_P(LoginReplyChecks, OutcomeAndMarker)
{
    const Case& c = GetParam();
    uint32_t outcome = 99;
    std::string markers = Markers(c, &outcome);
    EXPECT_EQ(c.outcome, outcome);
    // Compares the whole output, so an empty marker demands silence and an extra character fails
    // the row.
    EXPECT_EQ(c.marker, markers);
}

const uint32_t kOld = 0x02011A0D;
const uint32_t kNew = kLoginVersionNew;

// Rows with a wrong sum that still expect success, such as Decide100New and
// AfterChallengeNewVersion, pin down where the sum is not looked at. Others sit on either side of
// a limit: bodies of 59 and 60 bytes, sessions 0xFFFF and 0x20000 just outside the accepted range,
// and versions kNew - 1 and kNew.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginReplyChecks,
    ::testing::Values(
        Case{"Reg3Passes", Fn::Reg3, 0, 1, kOld, 60, 0x10005, 0x21, Word::Sum, LOGIN_CHECK_PASSED, ""},
        Case{"Reg3SwappedSum", Fn::Reg3, 0, 1, kOld, 60, 0x1007F, 0x21, Word::Swapped, LOGIN_CHECK_PASSED, ""},
        Case{"Reg3WrongSum", Fn::Reg3, 0, 1, kOld, 60, 0x10005, 0x21, Word::Wrong, LOGIN_CHECK_SUM, "3"},
        Case{"Reg3Length59", Fn::Reg3, 0, 1, kOld, 59, 0x10005, 0x21, Word::Sum, LOGIN_CHECK_LENGTH, "1"},
        Case{"Reg3Session20000", Fn::Reg3, 0, 1, kOld, 60, 0x20000, 0x21, Word::Sum, LOGIN_CHECK_USER_ID, "2"},
        Case{"Reg3SessionFFFF", Fn::Reg3, 0, 1, kOld, 60, 0xFFFF, 0x21, Word::Sum, LOGIN_CHECK_USER_ID, "2"},
        Case{"Reg3NewVersionAnySession", Fn::Reg3, 0, 1, kNew, 60, 0x20000, 0x21, Word::Sum, LOGIN_CHECK_VERSION, "4"},
        Case{"Reg3Type20At02011A0E", Fn::Reg3, 0, 1, 0x02011A0E, 60, 0x10005, 20, Word::Wrong, LOGIN_CHECK_PASSED, ""},
        Case{"Reg3At02011A0E", Fn::Reg3, 0, 1, 0x02011A0E, 60, 0x10005, 21, Word::Sum, LOGIN_CHECK_VERSION, "4"},
        Case{"DecideWrongPassword", Fn::Decide, 0, 3, kOld, 0, 0, 0, Word::Sum, LOGIN_RETRY_GIVE_UP, "7"},
        Case{"DecideStatus6", Fn::Decide, 0, 6, kOld, 0, 0, 0, Word::Sum, LOGIN_RETRY_GIVE_UP, "7"},
        Case{"Decide39Sum", Fn::Decide, 0, 39, kNew, 0, 0, 0, Word::Sum, LOGIN_RETRY_CIPHER, ""},
        Case{"Decide39Swapped", Fn::Decide, 0, 39, kNew, 8, 0x42, 0, Word::Swapped, LOGIN_RETRY_CIPHER, ""},
        Case{"Decide39Wrong", Fn::Decide, 0, 39, kNew, 0, 0, 0, Word::Wrong, LOGIN_CHECK_SUM, "6"},
        Case{"Decide100New", Fn::Decide, 0, 100, kNew, 44, 0, 0, Word::Wrong, LOGIN_RETRY_CHALLENGE, ""},
        Case{"Decide100Old", Fn::Decide, 0, 100, kNew - 1, 44, 0, 0, Word::Sum, LOGIN_CHECK_VERSION, "5"},
        Case{"DecideOther", Fn::Decide, 0, 47, kNew, 0, 0, 0, Word::Sum, LOGIN_CHECK_NONE, "8"},
        Case{"AfterChallengeNewVersion", Fn::Later, 1, 1, kNew, 80, 0x5A000001, 0, Word::Wrong, LOGIN_CHECK_PASSED, ""},
        Case{"AfterChallengeOldVersion", Fn::Later, 1, 1, kNew - 1, 80, 0x10001, 0, Word::Sum, LOGIN_CHECK_VERSION, "10"},
        Case{"LaterOldSessionOutside", Fn::Later, 1, 1, kOld, 80, 0x20000, 0, Word::Sum, LOGIN_CHECK_USER_ID, "9"},
        Case{"LaterUnknownDecision", Fn::Later, 0, 1, kNew, 80, 0x1, 0, Word::Sum, LOGIN_CHECK_NONE, "13"},
        Case{"CipherType42", Fn::Later, 2, 1, kNew, 80, 0xC0FFEE, 0x42, Word::Swapped, LOGIN_CHECK_PASSED, ""},
        Case{"CipherTypeB0", Fn::Later, 2, 1, kNew, 80, 0xC0FFEE, 0xB0, Word::Sum, LOGIN_CHECK_PASSED, ""},
        Case{"CipherOtherType", Fn::Later, 2, 1, kNew, 80, 0xC0FFEE, 0x99, Word::Sum, LOGIN_CHECK_VERSION, "12"},
        Case{"CipherOtherTypeMidVersion", Fn::Later, 2, 1, 0x02011A0E, 80, 0x10002, 0x99, Word::Sum, LOGIN_CHECK_PASSED, ""},
        Case{"CipherOtherTypeAt01061A0E", Fn::Later, 2, 1, 0x01061A0E, 80, 0x10002, 0x99, Word::Sum, LOGIN_CHECK_PASSED, ""},
        Case{"CipherWrongSum", Fn::Later, 2, 1, kNew, 80, 0xC0FFEE, 0x42, Word::Wrong, LOGIN_CHECK_SUM, "11"}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
