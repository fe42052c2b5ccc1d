// Stopping and destroying a server that is busy.
#include "LogCapture.h"
#include "ShubApi.h"
#include "ShubIocpServer.h"
#include "ShubServer.h"
#include "TestClient.h"
#include "TestSession.h"

#include <gtest/gtest.h>

#include <vector>

using namespace shubtest;

// Both tests drive one server through the SHUB_ calls, with raw loopback sockets as its load. The
// first stops it while a handler is held at a gate, and expects a restart to work only once that
// run has ended. The second destroys it with clients still connected and compares thread counts.
TEST(ShubWindDown, StopWithOpenConnectionsAndABusyHandlerThenStartAgain)
{
    RegisterTestServerTypes();
    LogCapture log;
    int port = FreePort();
    ASSERT_EQ(0, SHUB_Create(SHUB_SERVER_RTSP, port));
    SHUB_IocpServer* engine = SHUB_Server::Engine();
    engine->SetBindAddress("127.0.0.1");
    for (int round = 0; round < 50; ++round) {
        // The wait for slowEntered below wants exactly 1, so each round has to count from zero.
        TheEvents().Reset();
        ASSERT_EQ(0, SHUB_Start(4)) << round;
        std::vector<int> fds;
        for (int i = 0; i < 200; ++i) {
            int fd = Connect(port);
            ASSERT_GE(fd, 0) << round;
            fds.push_back(fd);
        }
        // Shut before SLOW is sent, or the handler could finish before the stop.
        TheEvents().SetGate(false);
        ASSERT_TRUE(SendAll(fds.back(), "SLOW\n"));
        ASSERT_TRUE(TheEvents().WaitFor([] { return TheEvents().slowEntered == 1; })) << round;
        ASSERT_EQ(0, SHUB_Stop()) << round;
        // The held handler keeps the old run alive, so this start is refused.
        EXPECT_EQ(static_cast<int32_t>(0x80000004), SHUB_Start(4)) << round;
        TheEvents().SetGate(true);
        ASSERT_TRUE(engine->WaitStopped(20000)) << round;
        // The run closed every connection it held.
        std::string rest;
        EXPECT_TRUE(ReadToEof(fds.front(), &rest)) << round;
        for (int fd : fds)
            close(fd);
    }
    ASSERT_EQ(0, SHUB_Start(4));
    int fd = Connect(port);
    EXPECT_EQ("last\n", Echo(fd, "last\n"));
    close(fd);
    EXPECT_EQ(0, SHUB_Destory());
}

TEST(ShubWindDown, DestroyWithConnectionsOpenEndsTheRunAndLeavesNoThread)
{
    RegisterTestServerTypes();
    LogCapture log;
    int before = ThreadCount();
    int port = FreePort();
    ASSERT_EQ(0, SHUB_Create(SHUB_SERVER_RTSP, port));
    SHUB_Server::Engine()->SetBindAddress("127.0.0.1");
    ASSERT_EQ(0, SHUB_Start(8));
    std::vector<int> fds;
    for (int i = 0; i < 50; ++i) {
        fds.push_back(Connect(port));
        // A completed connect proves only that the kernel queued it; the echo proves the server is
        // serving it.
        ASSERT_EQ("e\n", Echo(fds.back(), "e\n"));
    }
    // Output still queued for some of them.
    for (int i = 0; i < 50; i += 5)
        ASSERT_TRUE(SendAll(fds[static_cast<size_t>(i)], "BIG\n"));
    EXPECT_GT(ThreadCount(), before);
    EXPECT_EQ(0, SHUB_Destory());
    // Nothing waits here, so the threads must be gone when SHUB_Destory returns.
    EXPECT_EQ(before, ThreadCount());
    EXPECT_TRUE(LogCapture::Contains("Server is shutdown."));
    for (int fd : fds) {
        EXPECT_TRUE(ReadToEof(fd, nullptr, 30000));
        close(fd);
    }
}
