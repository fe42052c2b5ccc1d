// The link every device job opens, against the simulated device: the command
// and its body, the parked receive thread, a link on a socket the device
// opened (the push-mode connect-back), the bounded re-login, the open error a
// module asks for, and the words of short messages.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "JobTestSupport.h"
#include "base/baseengine/DeviceJobLink.h"

using namespace jobtest;
using simdev::Bytes;
using simdev::JobStatusMessage;
using simdev::Step;

namespace {

const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

const uint32_t kCommand = 0x111115;

// Builds jobs whose deliveries go to a collector, so that a test can see what the receive thread
// passed on and when.
class DeviceJobLink : public JobTest {
protected:
    DEVICE_JOB_LINK Job(const Bytes& body)
    {
        // The job holds only a pointer to its body, so the bytes are kept in the fixture. The next
        // call of Job replaces them, and a job built earlier must not be opened after that.
        m_body = body;
        DEVICE_JOB_LINK job;
        job.user = m_user;
        job.index = 1;
        job.command = kCommand;
        job.body = m_body.data();
        job.bodyLength = uint32_t(m_body.size());
        job.callback = &linktest::Collector::Callback;
        job.owner = &m_collector;
        return job;
    }
    Bytes m_body;
    linktest::Collector m_collector;
};

TEST_F(DeviceJobLink, SendsTheCommandAndDeliversOnlyOnceResumed)
{
    Script().Add(simdev::JobRule(kCommand, {1, 2, 3, 4}, {Step(0, JobStatusMessage(5, {6}))}));
    // -1 means no link. A successful open stores the handle here and a close puts -1 back, which
    // makes the word ready for another open.
    std::atomic<int32_t> link{-1};
    ASSERT_EQ(OpenDeviceJobLink(Job({1, 2, 3, 4}), &link), 0) << GetLastErrorNumber();
    ASSERT_GE(link.load(), 0);
    // 16 bytes and a message of three words, 12 bytes, have left the device. The silence checked
    // next is therefore due to the parked thread and not to a slow device.
    ASSERT_TRUE(DeviceSent(Connections(kCommand).back(), 16 + 12));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_collector.List().empty()) << "parked until resumed";
    // A second open on the same word is refused.
    EXPECT_EQ(OpenDeviceJobLink(Job({1, 2, 3, 4}), &link), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u);
    // Despite the function's name, 1 lets the receive thread run. The message that came in while
    // it was parked is delivered, not lost.
    ASSERT_EQ(SuspendRecvInConnection(link.load(), 1), 0);
    ASSERT_TRUE(m_collector.WaitFor([](const std::vector<linktest::Delivery>& l) { return !l.empty(); }));
    EXPECT_EQ(simdev::ToHex(m_collector.List()[0].data), simdev::ToHex(JobStatusMessage(5, {6})));
    CloseDeviceJobLink(&link, 1);
    EXPECT_EQ(link.load(), -1);
    // A second close finds -1 and must leave the number of links right.
    CloseDeviceJobLink(&link, 1);
    EXPECT_TRUE(LinksBack());
}

TEST_F(DeviceJobLink, RefusalsReLoginsAndTheOpenErrorAModuleAsksFor)
{
    std::atomic<int32_t> link{-1};
    // 30 three times, then the job: three re-logins are allowed.
    Script().Add(simdev::RefuseRule(kCommand, 30, 3));
    Script().Add(simdev::JobRule(kCommand, {}, {}));
    ASSERT_EQ(OpenDeviceJobLink(Job({}), &link), 0);
    // Three refused attempts and the accepted one make four connections.
    EXPECT_EQ(Connections(kCommand).size(), 4u);
    CloseDeviceJobLink(&link, 1);
    // A device that always answers 30 ends the open after the bound.
    Script().Clear();
    Script().Add(simdev::RefuseRule(kCommand, 30, -1));
    const size_t before = Connections(kCommand).size();
    EXPECT_EQ(OpenDeviceJobLink(Job({}), &link), -1);
    // The first attempt and three re-logins, four again; a fourth refusal ends the open and leaves
    // the word at -1.
    EXPECT_EQ(Connections(kCommand).size() - before, 4u);
    EXPECT_EQ(link.load(), -1);
    // A device that cannot be reached: the module's own error when it names one.
    m_dev.reset();
    DEVICE_JOB_LINK job = Job({});
    job.openError = 7;
    EXPECT_EQ(OpenDeviceJobLink(job, &link), -1);
    EXPECT_EQ(GetLastErrorNumber(), 7u);
    EXPECT_TRUE(LinksBack());
}

TEST_F(DeviceJobLink, ALinkOnASocketTheDeviceOpenedSendsNothingAndReceives)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // The port stays 0, so the system picks a free one, and getsockname below reads which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    // Goes out with the connection, before a link exists on it, so it has to be kept until the
    // receive thread is resumed.
    const Bytes first = JobStatusMessage(28, {1, 30});
    const uint64_t conn = m_dev->Connect("127.0.0.1", ntohs(a.sin_port), first, false, false);
    ASSERT_NE(conn, 0u);
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // The accepted socket does not depend on the listener, which is closed ahead of the check so
    // that it is not left open if accept failed.
    close(listener);
    ASSERT_GE(fd, 0);
    // The job still names a command and a body, so the empty record of received bytes further down
    // shows that attach holds them back.
    DEVICE_JOB_LINK job = Job({9, 9, 9, 9});
    job.attach = 1;
    job.pushSocket = fd;
    std::atomic<int32_t> link{-1};
    ASSERT_EQ(OpenDeviceJobLink(job, &link), 0) << GetLastErrorNumber();
    ASSERT_EQ(SuspendRecvInConnection(link.load(), 1), 0);
    ASSERT_TRUE(m_collector.WaitFor([](const std::vector<linktest::Delivery>& l) { return !l.empty(); }));
    const Bytes second = JobStatusMessage(29);
    // Sent only after the first message was delivered, so the two arrive as separate deliveries in
    // a known order.
    ASSERT_TRUE(m_dev->Send(conn, second));
    ASSERT_TRUE(m_collector.WaitFor([](const std::vector<linktest::Delivery>& l) { return l.size() >= 2; }));
    const std::vector<linktest::Delivery> got = m_collector.List();
    EXPECT_TRUE(got[0].data == first);
    EXPECT_TRUE(got[1].data == second);
    EXPECT_TRUE(m_dev->GetRecorder().ReceivedBytes(conn).empty()) << "no command on a device's own connection";
    CloseDeviceJobLink(&link, 1);
    // The test never closes the accepted socket itself; closing the link has to do it.
    EXPECT_TRUE(ClientClosed(conn));
    EXPECT_TRUE(LinksBack());
}

TEST(DeviceJobWord, WordsAShortMessageLacksReadAsZero)
{
    const uint8_t m[10] = {0, 0, 0, 10, 0x12, 0x34, 0x56, 0x78, 0xAA, 0xBB};
    // A word needs all four of its bytes: in ten bytes the last one starts at 6, and 7 gives 0.
    // The two huge offsets test the arithmetic: 0xFFFFFFFE + 4 wraps to 2 in 32 bits, which would
    // look as if it lay inside the message.
    const struct {
        uint32_t length, at, word;
    } cases[] = {{10, 0, 10},         {10, 4, 0x12345678}, {10, 6, 0x5678AABB}, {10, 7, 0},
                 {8, 4, 0x12345678},  {7, 4, 0},           {3, 0, 0},           {0, 0, 0},
                 {10, 0xFFFFFFFE, 0}, {10, 0xFFFFFFFF, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceJobWord(m, c.length, c.at), c.word) << c.length << "/" << c.at;
    }
    // A null message reads as 0 even when the length claims ten bytes.
    EXPECT_EQ(DeviceJobWord(nullptr, 10, 0), 0u);
}

} // namespace
