// DoRealRecvEx on a TCP connection over loopback: its four results, the bytes it
// counts on failure, and the closing flag that keeps the last error untouched.
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/RealRecv.h"

namespace {

// Runs a blocking receive with a time-out against a real socket pair and checks its result, its
// byte count and the last error together. The environment brings the SDK up before the first test
// and down after the last. The first test drives a table of cases, with a second thread sending or
// ending the connection while the receive waits. The second ends the connection before the call
// and passes a flag that decides whether a failure reaches the last error.
class SdkEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(GetGlobalCtrl()->InitSDK(), 0); }
    void TearDown() override { GetGlobalCtrl()->FiniSDK(); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

// A connected pair: the reader's end and the writer's end.
struct Pair {
    int reader = -1;
    int writer = -1;
    Pair()
    {
        int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(listener, 1), 0);
        socklen_t len = sizeof a;
        // The port was bound as 0, so the system picked one; it is read back here for connect.
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        reader = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Connecting before accept on one thread works because the kernel completes the handshake
        // into the listen backlog.
        EXPECT_EQ(connect(reader, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        writer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
    }
    ~Pair()
    {
        if (reader >= 0) {
            close(reader);
        }
        if (writer >= 0) {
            close(writer);
        }
    }
    void Write(const void* p, size_t n) { ASSERT_EQ(send(writer, p, n, MSG_NOSIGNAL), static_cast<ssize_t>(n)); }
    void Reset()
    {
        // Linger on with zero seconds makes close send a reset instead of an orderly end.
        linger l{1, 0};
        setsockopt(writer, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close(writer);
        // Keeps the destructor from closing the descriptor a second time.
        writer = -1;
    }
};

enum class End { None, Close, Reset };

struct Case {
    const char* name;
    size_t sentBefore;  // bytes written before the call
    size_t sentLater;   // bytes written while the call waits
    End end;            // then
    uint32_t wanted;
    int result;
    uint32_t got;
};

TEST(DoRealRecvEx, ResultsAndBytesCounted)
{
    const Case cases[] = {
        {"all there", 8, 0, End::None, 8, 0, 8},
        {"in two parts", 3, 5, End::None, 8, 0, 8},
        {"nothing: time-out", 0, 0, End::None, 8, 10, 0},
        {"a part, then time-out", 5, 0, End::None, 8, 10, 5},
        {"peer closes", 2, 0, End::Close, 8, 73, 2},
        {"peer resets", 0, 0, End::Reset, 8, 9, 0},
    };
    // Each row must give the same result and count for both values of the last argument.
    for (bool waitFirst : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (waitFirst ? ", waiting first" : ""));
            Pair p;
            uint8_t out[16];
            for (size_t i = 0; i < sizeof out; ++i) {
                // The bytes run from 1 to 16, never 0, so one that failed to arrive differs from
                // the zeroed input buffer.
                out[i] = static_cast<uint8_t>(i + 1);
            }
            p.Write(out, c.sentBefore);
            std::thread later([&] {
                // The pause lets the receive start waiting first: in the two-part row it has 3
                // bytes, and the 5 sent now make up the 8 wanted.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (c.sentLater != 0) {
                    p.Write(out + c.sentBefore, c.sentLater);
                }
                if (c.end == End::Close) {
                    shutdown(p.writer, SHUT_WR);
                } else if (c.end == End::Reset) {
                    p.Reset();
                }
            });
            SetLastErrorNumber(12345);
            uint8_t in[16] = {};
            // No row expects 99, so a count left unwritten shows up, even where 0 is wanted.
            uint32_t got = 99;
            // The time-out rows wait 300 ms; the others end long before 20 s.
            uint32_t timeout = c.result == 10 ? 300 : 20000;
            int rc = DoRealRecvEx(p.reader, in, c.wanted, &got, timeout, nullptr, nullptr, waitFirst);
            // Joined before the checks, since the thread uses p, out and c by reference and may
            // change p.writer.
            later.join();
            EXPECT_EQ(rc, c.result);
            // Success leaves the 12345 in place; a failure stores its own result, such as 73 when
            // the peer closes.
            EXPECT_EQ(GetLastErrorNumber(), c.result == 0 ? 12345u : static_cast<uint32_t>(c.result));
            EXPECT_EQ(got, c.got);
            EXPECT_EQ(std::memcmp(in, out, got), 0);
        }
    }
}

TEST(DoRealRecvEx, WhileClosingFailuresLeaveTheLastErrorAlone)
{
    std::atomic<uint32_t> closing{1};
    struct Row {
        End end;
        int result;
    };
    for (const Row& r : {Row{End::Close, 73}, Row{End::Reset, 9}, Row{End::None, 10}}) {
        SCOPED_TRACE(r.result);
        Pair p;
        if (r.end == End::Close) {
            shutdown(p.writer, SHUT_WR);
        } else if (r.end == End::Reset) {
            p.Reset();
        }
        SetLastErrorNumber(12345);
        uint8_t in[4];
        // The result still reports the failure while the flag is 1; only the last error stays as
        // it was. The null count pointer is accepted.
        EXPECT_EQ(DoRealRecvEx(p.reader, in, 4, nullptr, 100, &closing, nullptr), r.result);
        EXPECT_EQ(GetLastErrorNumber(), 12345u);
    }
    // The same flag at 0 lets the error through.
    closing = 0;
    Pair p;
    shutdown(p.writer, SHUT_WR);
    uint8_t in[4];
    EXPECT_EQ(DoRealRecvEx(p.reader, in, 4, nullptr, 100, &closing, nullptr), 73);
    EXPECT_EQ(GetLastErrorNumber(), 73u);
}

}  // namespace
