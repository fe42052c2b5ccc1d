// Script files and the pieces of a scripted answer.
#include "Jobs.h"
#include "Script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace simdev;

namespace {

TEST(SimdevScript, FileRulesAndErrors)
{
    char path[] = "/tmp/simdev-script-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Just the unique name is needed, because the streams below reopen the file by path.
    close(fd);
    {
        std::ofstream f(path);
        f << "# a comment\n"
             "rule cmd=0x20000 match=0:0102 status=1 body=aabb uses=2\n"
             "rule cmd=0x30000 stream=push push-version=5 push-head=24 chunk=64 chunks=3 rate=1000\n"
             "rule malformed raw=00 close\n";
    }
    Script s;
    std::string error;
    ASSERT_TRUE(LoadScript(path, s, error)) << error;
    Rule r;
    // match=0:0102 wants the bytes 01 02 at offset 0. This miss must not consume one of the rule's
    // two uses, as both are still there for the takes that follow.
    EXPECT_FALSE(s.Take(0x20000, false, Bytes{1, 3}, r));
    ASSERT_TRUE(s.Take(0x20000, false, Bytes{1, 2, 9}, r));
    // The total of 18 is 16 head bytes plus the 2 body bytes; the status 1 is the big-endian word
    // at 8.
    EXPECT_EQ(r.reply.Encode(), (Bytes{0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0xaa, 0xbb}));
    ASSERT_TRUE(s.Take(0x20000, false, Bytes{1, 2}, r));
    EXPECT_FALSE(s.Take(0x20000, false, Bytes{1, 2}, r));  // two uses
    ASSERT_TRUE(s.Take(0x30000, false, {}, r));
    EXPECT_EQ(r.stream.kind, StreamKind::Push);
    EXPECT_EQ(r.stream.pushHeadLength, 24);
    EXPECT_EQ(r.stream.rate, 1000u);
    // A malformed request is matched through the flag, with no command number to go by.
    ASSERT_TRUE(s.Take(0, true, {}, r));
    EXPECT_TRUE(r.faults.close);

    {
        std::ofstream f(path);
        f << "rule cmd=0x1\nrule status=1\n";
    }
    EXPECT_FALSE(LoadScript(path, s, error));
    EXPECT_NE(error.find(":2:"), std::string::npos) << error;
    for (const char* bad : {"cmd=x", "cmd=1 split=a", "cmd=1 stream=video", "cmd=1 chunk=2", "cmd=1 body=abc"}) {
        std::vector<std::string> words;
        std::string w;
        // Splits at spaces. The terminator is handled like a space first, so that the last word is
        // pushed before the loop ends.
        for (const char* p = bad;; ++p) {
            if (*p == ' ' || !*p) {
                words.push_back(w);
                w.clear();
                if (!*p)
                    break;
            } else {
                w.push_back(*p);
            }
        }
        EXPECT_FALSE(ParseRule(words, r, error)) << bad;
    }
    unlink(path);
}

// Each ability type gets its own record; a type without a rule goes on to the
// rules after them.
TEST(SimdevScript, AbilityQueriesAreAnsweredByType)
{
    Script s;
    // 768 is 0x00000300, so this rule answers a body that starts 00 00 03 00, whatever bytes
    // follow the type word.
    s.Add(AbilityRule(768, Bytes{7, 6}));
    s.Add(AbilityRule(0x01020304, Bytes{}, 12));
    Rule general;
    general.command = 0x11000;
    general.reply = ReplySpec::Status(1, Bytes{9});
    // The general rule goes in last because it has no type to match; placed first it would fit
    // these queries too.
    s.Add(general);
    Rule r;
    ASSERT_TRUE(s.Take(0x11000, false, Bytes{0, 0, 3, 0, 0xAA}, r));
    EXPECT_EQ(r.reply.body, (Bytes{7, 6}));
    ASSERT_TRUE(s.Take(0x11000, false, Bytes{1, 2, 3, 4}, r));
    EXPECT_EQ(12u, r.reply.status);
    // 00 00 03 01 is type 769, which has no record of its own, so the general reply is given.
    ASSERT_TRUE(s.Take(0x11000, false, Bytes{0, 0, 3, 1}, r));
    EXPECT_EQ(r.reply.body, (Bytes{9}));
    ASSERT_TRUE(s.Take(0x11000, false, Bytes{0, 0, 3}, r)) << "a body shorter than the type word";
    EXPECT_EQ(r.reply.body, (Bytes{9}));
    EXPECT_FALSE(s.Take(0x11001, false, Bytes{0, 0, 3, 0}, r));
}

// Unscaled, 10 units give 10,000,000 ns, so a unit is one millisecond; a scale of 0.1 gives
// 1,000,000. Text that is not a number counts as no scale. The results change between calls, so
// the variable must be read afresh each time.
TEST(SimdevScript, DeviceTimeFollowsTheScale)
{
    unsetenv("FARLINK_TIME_SCALE");
    EXPECT_EQ(DeviceTimeToNs(10), 10000000);
    setenv("FARLINK_TIME_SCALE", "0.1", 1);
    EXPECT_EQ(DeviceTimeToNs(10), 1000000);
    setenv("FARLINK_TIME_SCALE", "junk", 1);
    EXPECT_EQ(DeviceTimeToNs(10), 10000000);
    // The environment belongs to the whole process, so a scale left set would alter the timing of
    // later tests.
    unsetenv("FARLINK_TIME_SCALE");
}

TEST(SimdevScript, HttpRepliesWithAndWithoutLength)
{
    // The temporary replies live until the end of the full expression, so the pointer is still
    // valid while the string copies from it.
    std::string with(reinterpret_cast<const char*>(HttpReplyBytes("<a/>", true).data()), HttpReplyBytes("<a/>", true).size());
    EXPECT_NE(with.find("Content-Length: 4\r\n\r\n<a/>"), std::string::npos);
    Bytes without = HttpReplyBytes("<a/>", false);
    EXPECT_EQ(std::string(without.begin(), without.end()).find("Content-Length"), std::string::npos);
    Bytes padded = HttpReplyBytes("<a/>", true, 2100);
    EXPECT_GE(padded.size(), 2100u);
    std::string p(padded.begin(), padded.end());
    size_t body = p.find("\r\n\r\n") + 4;
    // The declared length must include the padding. 16 is the length of "Content-Length: ", so the
    // substring is the digits up to the line end.
    EXPECT_EQ(std::to_string(padded.size() - body), p.substr(p.find("Content-Length: ") + 16, p.find("\r\n", p.find("Content-Length: ")) - p.find("Content-Length: ") - 16));
}

TEST(SimdevScript, StreamChunksCheckEveryByte)
{
    Bytes c(50);
    FillStreamChunk(c.data(), c.size(), 77);
    EXPECT_EQ(CheckStreamChunk(c.data(), c.size()), 77);
    // One flipped bit in the middle of the chunk must be enough to lose the sequence number.
    c[30] ^= 1;
    EXPECT_EQ(CheckStreamChunk(c.data(), c.size()), -1);
}

} // namespace
