/*
 * Tests the engine over real loopback connections, without the exported server functions around
 * it. Each test starts an engine through the fixture, sends text lines such as SLOW, BIG or MULTI
 * that make the test handler act in a certain way, and checks what the sockets receive, what the
 * handlers recorded in TheEvents() and what was logged. Server work runs on other threads, so
 * results that no reply announces are waited for, and the recorded lists are read under their
 * mutex. Closing the gate holds a SLOW handler in the middle of its task, which makes overlapping
 * events repeatable.
 */
#include "EngineFixture.h"
#include "ShubSession.h"
#include "ShubSessionTable.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

using namespace shubtest;

namespace {

// Builds a connection id with the index in the low 16 bits and the generation above it: Id(1024,
// 1) is 65536 + 1024 = 66560. The first connection of an engine gets index 1024, generation 0.
uint32_t Id(uint32_t index, uint32_t gen) { return (gen << 16) | index; }

} // namespace

TEST_F(EngineFixture, EchoesAndNamesBothEnds)
{
    StartEngine();
    int fd = Connect(port_);
    ASSERT_GE(fd, 0);
    EXPECT_EQ("hello\n", Echo(fd, "hello\n"));
    EXPECT_EQ("two\n", Echo(fd, "two\n"));
    {
        std::lock_guard<std::recursive_mutex> g(TheEvents().m);
        ASSERT_EQ(1u, TheEvents().peers.size());
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        // The client's own local port is the remote port the server sees, so the recorded text can
        // be predicted from this side.
        EXPECT_EQ("127.0.0.1 127.0.0.1 " + std::to_string(ntohs(sa.sin_port)), TheEvents().peers[0]);
    }
    close(fd);
    // The server notices the close some time after the client's call, so the log entry has to be
    // waited for.
    EXPECT_TRUE(TheEvents().WaitFor([] { return !TheEvents().log.empty() && TheEvents().log.back() == "close " + std::to_string(Id(1024, 0)); }));
    // The log names the port the engine was made with, 0, and not the one the system chose.
    EXPECT_TRUE(LogCapture::WaitFor("Listen on port [0]"));
    EXPECT_TRUE(LogCapture::WaitFor("has been created to accept socket"));
}

TEST_F(EngineFixture, IdsReuseTheIndexWithTheNextGenerationAndIgnoreLateCompletions)
{
    StartEngine();
    int a = Connect(port_);
    ASSERT_GE(a, 0);
    EXPECT_EQ(Id(1024, 0), IdOf(a));
    int b = Connect(port_);
    EXPECT_EQ(Id(1025, 0), IdOf(b));
    close(a);
    // The index is free only once the server has closed its side. Connecting earlier could give c
    // a different index than 1024.
    ASSERT_TRUE(TheEvents().WaitFor([] { return TheEvents().Count("close") == 1; }));
    int c = Connect(port_);
    EXPECT_EQ(Id(1024, 1), IdOf(c));
    // A completion that arrives for the old id finds no connection.
    static SHUB_IoOperation stale;
    // Static storage keeps the operation valid however late a worker takes it from the port.
    stale.kind = 1;
    ASSERT_TRUE(engine_->PostToPort(0, Id(1024, 0), &stale));
    stale.kind = 2;
    ASSERT_TRUE(engine_->PostToPort(0, Id(1024, 0), &stale));
    // c now holds index 1024 with generation 1. Its echo shows that completions for generation 0
    // did not reach it, and the send below shows that the old id is refused as well.
    EXPECT_EQ("still\n", Echo(c, "still\n"));
    EXPECT_EQ(static_cast<int32_t>(0x80000100), SHUB_SendToSession(Id(1024, 0), 0, "x", 0, nullptr));
    close(b);
    close(c);
    EXPECT_TRUE(TheEvents().WaitFor([] { return TheEvents().Count("close") == 3; }));
    EXPECT_TRUE(LogCapture::WaitFor("session(1024.0) close, r "));
    EXPECT_TRUE(LogCapture::WaitFor("session(1024.1) close, r "));
}

TEST_F(EngineFixture, TheConnectionOverTheLimitGetsTheBusyTextAndTheOthersKeepWorking)
{
    StartEngine();
    std::vector<int> fds;
    for (int i = 0; i < 256; ++i) {
        int fd = Connect(port_);
        ASSERT_GE(fd, 0);
        // Waiting for the echo makes sure this connection is counted before the next one arrives.
        ASSERT_EQ("n" + std::to_string(i) + "\n", Echo(fd, "n" + std::to_string(i) + "\n"));
        fds.push_back(fd);
    }
    int extra = Connect(port_);
    ASSERT_GE(extra, 0);
    std::string got;
    EXPECT_TRUE(ReadToEof(extra, &got));
    // The busy text ends with one line break and the engine adds another, the empty line that ends
    // an HTTP header. Then it closes the connection.
    EXPECT_EQ("HTTP/1.1 500 Sorry, server is busy now!\r\n\r\n", got);
    close(extra);
    // Samples 18 of the 256 connections, from 0 to 255, so both the first and the last are
    // included.
    for (size_t i = 0; i < fds.size(); i += 15)
        EXPECT_EQ("again\n", Echo(fds[i], "again\n"));
    // The refused connection never got as far as a handler start, though the log line below counts
    // it: 257 against a limit of 256.
    EXPECT_EQ(256, TheEvents().Count("start"));
    EXPECT_TRUE(LogCapture::WaitFor("System busy, session.count 257 [256], queue.length 0 [100]"));
    for (int fd : fds)
        close(fd);
}

TEST_F(EngineFixture, PipelinedRequestWaitsForThePreviousRecord)
{
    StartEngine();
    int fd = Connect(port_);
    TheEvents().SetGate(false);
    // Both lines go out in one send, so "next" can already be at the server while the first
    // handler is held.
    ASSERT_TRUE(SendAll(fd, "SLOW a\nnext\n"));
    ASSERT_TRUE(TheEvents().WaitFor([] { return TheEvents().slowEntered == 1; }));
    {
        std::lock_guard<std::recursive_mutex> g(TheEvents().m);
        EXPECT_EQ(1, TheEvents().handled);
    }
    TheEvents().SetGate(true);
    EXPECT_EQ("SLOW a\n", ReadLine(fd));
    EXPECT_EQ("next\n", ReadLine(fd));
    close(fd);
}

TEST_F(EngineFixture, PeerThatClosesWhileItsHandlerRunsIsClosedAfterTheRecord)
{
    StartEngine();
    int fd = Connect(port_);
    TheEvents().SetGate(false);
    ASSERT_TRUE(SendAll(fd, "SLOW b\n"));
    ASSERT_TRUE(TheEvents().WaitFor([] { return TheEvents().slowEntered == 1; }));
    // Closes only the sending half. The server sees the end of the stream, yet the client can
    // still receive the reply that the handler has not sent so far.
    shutdown(fd, SHUT_WR);
    // Give the end-of-stream time to reach the server while the handler runs.
    ASSERT_TRUE(TheEvents().WaitFor([] { return false; }, 100) == false);
    TheEvents().SetGate(true);
    std::string got;
    EXPECT_TRUE(ReadToEof(fd, &got));
    EXPECT_EQ("SLOW b\n", got);
    EXPECT_TRUE(TheEvents().WaitFor([] { return TheEvents().Count("close") == 1; }));
    close(fd);
}

// The handler asks for the close while much of its reply is still unsent, so the engine must send
// all of it before closing.
TEST_F(EngineFixture, BigReplyOfAClosingHandlerArrivesWhole)
{
    StartEngine();
    int fd = Connect(port_);
    ASSERT_TRUE(SendAll(fd, "BIG\n"));
    std::string got;
    EXPECT_TRUE(ReadToEof(fd, &got, 30000));
    ASSERT_EQ(kBigReply, got.size());
    // Counting wrong bytes gives one failure with a total, instead of one for each byte.
    size_t bad = 0;
    for (size_t i = 0; i < got.size(); ++i)
        bad += got[i] != BigByte(i);
    EXPECT_EQ(0u, bad);
    close(fd);
}

TEST_F(EngineFixture, InputAfterACloseRequestIsDroppedAndLogged)
{
    StartEngine();
    int fd = Connect(port_);
    ASSERT_TRUE(SendAll(fd, "CLOSE now\nextra\nthird line here!!\n"));
    std::string got;
    EXPECT_TRUE(ReadToEof(fd, &got));
    EXPECT_EQ("CLOSE now\n", got);
    EXPECT_TRUE(TheEvents().WaitFor([] { return TheEvents().Count("close") == 1; }));
    // The dropped record has 18 bytes. The log shows the first 15, "third line here", and the 3B
    // matches what is left: two exclamation marks and the line break.
    EXPECT_TRUE(LogCapture::WaitFor("session(1024.0) status is 2, ignore [third line here...] (3B)"));
    close(fd);
}

TEST_F(EngineFixture, SendToSessionQueuesBothPieces)
{
    StartEngine();
    int fd = Connect(port_);
    uint32_t id = IdOf(fd);
    ASSERT_EQ(Id(1024, 0), id);
    // A length of 0 or less: the text up to its NUL.
    EXPECT_EQ(0, SHUB_SendToSession(id, 0, "head-", 4, "bodyXXXX"));
    EXPECT_EQ(0, SHUB_SendToSession(id, -1, "!\n", 0, nullptr));
    EXPECT_EQ("head-body!\n", ReadLine(fd));
    // Three ids without a connection give the same error: the right index with a later generation,
    // an index not handed out, and a number below the first index.
    EXPECT_EQ(static_cast<int32_t>(0x80000100), SHUB_SendToSession(Id(1024, 1), 0, "x", 0, nullptr));
    EXPECT_EQ(static_cast<int32_t>(0x80000100), SHUB_SendToSession(Id(1030, 0), 0, "x", 0, nullptr));
    EXPECT_EQ(static_cast<int32_t>(0x80000100), SHUB_SendToSession(5, 0, "x", 0, nullptr));
    close(fd);
}

TEST_F(EngineFixture, MessageToSeveralConnectionsIsDoneOnceAfterTheLast)
{
    StartEngine();
    int from = Connect(port_);
    int to[3];
    uint32_t ids[3];
    for (int i = 0; i < 3; ++i) {
        to[i] = Connect(port_);
        ids[i] = IdOf(to[i]);
    }
    int gone = Connect(port_);
    uint32_t goneId = IdOf(gone);
    close(gone);
    // The id must be dead before it is used as a destination, or the message might still count as
    // delivered.
    ASSERT_TRUE(TheEvents().WaitFor([] { return TheEvents().Count("close") == 1; }));
    struct Case {
        std::vector<uint32_t> dests;
        int delivered;
        int failed;
    };
    // The closed connection stands in the middle of the second list, so the test shows that a
    // failed destination does not keep the later one from getting the message.
    const Case cases[] = {
        {{ids[0], ids[1], ids[2]}, 3, 0},
        {{ids[2], goneId, ids[0]}, 2, 1},
    };
    int n = 0;
    for (const Case& k : cases) {
        std::string line = "MULTI";
        for (uint32_t d : k.dests)
            line += " " + std::to_string(d);
        line += "\n";
        ASSERT_TRUE(SendAll(from, line));
        for (int i = 0; i < 3; ++i)
            if (std::find(k.dests.begin(), k.dests.end(), ids[i]) != k.dests.end())
                EXPECT_EQ(line, ReadLine(to[i]));
        ++n;
        // The record a finished message leaves behind: the line, then the delivered, failed and
        // result values. The second case ends in |d2|f1|r0.
        std::string expect = line + "|d" + std::to_string(k.delivered) + "|f" + std::to_string(k.failed) + "|r0";
        ASSERT_TRUE(TheEvents().WaitFor([&] {
            return std::count(TheEvents().done.begin(), TheEvents().done.end(), expect) >= 1;
        })) << line;
        // Exactly once, even after a moment more.
        TheEvents().WaitFor([] { return false; }, 100);
        std::lock_guard<std::recursive_mutex> g(TheEvents().m);
        EXPECT_EQ(1, std::count(TheEvents().done.begin(), TheEvents().done.end(), expect));
    }
    EXPECT_TRUE(LogCapture::WaitFor("session(" + std::to_string(goneId & 0xFFFF) + "." +
                                     std::to_string(goneId >> 16) + ") invalid, unknown TO"));
    close(from);
    for (int fd : to)
        close(fd);
}

// Three connections take the indexes 1024 (watcher), 1025 (chatty) and 1026 (silent), and only the
// last may time out while the loop runs. The watcher is named as the one to be told of it.
TEST_F(EngineFixture, SilentConnectionTimesOutAndEveryByteRearmsTheDeadline)
{
    // 60 s scaled to 1.5 s.
    setenv("STREAMHUB_TIME_SCALE", "0.025", 1);
    StartEngine(60);
    unsetenv("STREAMHUB_TIME_SCALE");
    int watcher = Connect(port_);
    uint32_t watcherId = IdOf(watcher);
    {
        std::lock_guard<std::recursive_mutex> g(TheEvents().m);
        TheEvents().timeoutNotify = watcherId;
    }
    int chatty = Connect(port_);
    uint32_t chattyId = IdOf(chatty);
    int silent = Connect(port_);
    uint32_t silentId = IdOf(silent);
    // The chatty peer sends one byte every 0.25 s for 2.5 s, longer than the
    // time-out; the watcher keeps talking too and hears of the time-out.
    std::string notice;
    // The time-out notice can arrive between a request and its echo, so lines are read until the
    // echo comes and a notice is kept for later. A fatal assertion here leaves only the lambda,
    // not the test.
    auto echoWatcher = [&] {
        ASSERT_TRUE(SendAll(watcher, "w\n"));
        for (int k = 0; k < 3; ++k) {
            std::string l = ReadLine(watcher);
            if (l == "w\n")
                return;
            if (l.compare(0, 11, "timeout of ") == 0)
                notice = l;
            else
                FAIL() << l;
        }
    };
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(SendAll(chatty, "x"));
        echoWatcher();
        TheEvents().WaitFor([] { return false; }, 250);
        // The single bytes make no complete line, so they get no reply but still move the
        // deadline. After five rounds the line break completes them to "xxxxx\n".
        if (i == 4) {
            ASSERT_TRUE(SendAll(chatty, "\n"));
            EXPECT_EQ("xxxxx\n", ReadLine(chatty));
        }
    }
    std::string got;
    EXPECT_TRUE(ReadToEof(silent, &got));
    EXPECT_EQ("", got); // its own messages are not delivered
    EXPECT_TRUE(TheEvents().WaitFor([&] {
        auto& l = TheEvents().log;
        auto t = std::find(l.begin(), l.end(), "timeout " + std::to_string(silentId));
        // The search for the close starts at the time-out entry, so the order of the two is
        // checked as well.
        return t != l.end() && std::find(t, l.end(), "close " + std::to_string(silentId)) != l.end();
    }));
    {
        auto l = TheEvents().Log();
        // Has to be checked before the chatty peer goes quiet for good, since it times out at the
        // end of the test.
        EXPECT_EQ(0, std::count(l.begin(), l.end(), "timeout " + std::to_string(chattyId)));
    }
    // The notice may have come after the last echo, in which case it is still waiting in the
    // socket.
    if (notice.empty())
        notice = ReadLine(watcher);
    EXPECT_EQ("timeout of " + std::to_string(silentId) + "\n", notice);
    EXPECT_TRUE(LogCapture::WaitFor("session(1026.0) timeout, r "));
    // The timed-out connection is no longer valid as sender or as receiver, so the message it sent
    // to itself fails both ways. It is still reported as done exactly once, with 0 delivered and 1
    // failed.
    EXPECT_TRUE(LogCapture::WaitFor("session(1026.0) invalid, unknown FROM"));
    EXPECT_TRUE(LogCapture::WaitFor("session(1026.0) invalid, unknown TO"));
    EXPECT_TRUE(TheEvents().WaitFor([] {
        return std::count(TheEvents().done.begin(), TheEvents().done.end(), "timeout-self\n|d0|f1|r0") == 1;
    }));
    // The chatty peer, once silent, times out as well.
    std::string rest;
    EXPECT_TRUE(ReadToEof(chatty, &rest));
    close(silent);
    close(chatty);
    close(watcher);
}
