// The serial channel's sends that meet a device which stops reading, on the
// real time base: the send's wait (3.6 s) must end before the thread's packet
// send gives up (5 s), with room to spare on a loaded machine.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "SerialTestSupport.h"

using serialtest::Pattern;
using serialtest::Received;
using simdev::Bytes;

namespace {

const bool kRealTime = setenv("FARLINK_TIME_SCALE", "1", 1) == 0;
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

class NetSerialWait : public serialtest::SerialTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kRealTime);
        SerialTest::SetUp();
    }
};

// A device that accepts the start and then reads nothing: a large send fills
// the socket buffers and the thread's packet send blocks.
simdev::Rule DeafRule(std::shared_ptr<simdev::SerialLog> log)
{
    simdev::Rule r = serialtest::EchoRule(kSerialStartCommand, std::move(log));
    r.channelDeaf = true;
    return r;
}

TEST_F(NetSerialWait, StopDuringASendWaitsForIt)
{
    auto log = std::make_shared<simdev::SerialLog>();
    Script().Add(DeafRule(log));
    Received got;
    int32_t h = -1;
    ASSERT_EQ(Start(kSerialStartCommand, 1, &got, &h), 0) << GetLastErrorNumber();
    const Bytes big = Pattern(32 << 20, 5);
    std::atomic<int> sendReturned{0};
    std::atomic<int> sendResult{1};
    std::thread sender([&] {
        sendResult = Send(h, 0, big);
        sendReturned = 1;
    });
    // The send holds the slot while it waits for the thread.
    ASSERT_TRUE(usertest::WaitUntil(
        [&] {
            if (XRT_MutexTryLock(CNetSerialModule::SlotLock(h)) != 0)
                return true;
            XRT_MutexUnlock(CNetSerialModule::SlotLock(h));
            return false;
        },
        10000));
    EXPECT_EQ(E()->SerialStop(h), 0);
    EXPECT_EQ(sendReturned.load(), 1);
    sender.join();
    EXPECT_EQ(sendResult.load(), -1);
    EXPECT_TRUE(LinksBack());
}

TEST_F(NetSerialWait, ASendThatOutlivesItsWaitNeverReadsTheCallersBuffer)
{
    auto log = std::make_shared<simdev::SerialLog>();
    Script().Add(DeafRule(log));
    Received got;
    int32_t h = -1;
    ASSERT_EQ(Start(kSerialStartCommand, 1, &got, &h), 0) << GetLastErrorNumber();
    const uint64_t conn = Connections(kSerialStartCommand).back();
    const size_t n = 32 << 20;
    {
        // Freed as soon as the send gives up: AddressSanitizer reports any later read of it.
        std::unique_ptr<uint8_t[]> data(new uint8_t[n]);
        const Bytes pattern = Pattern(n, 11);
        std::memcpy(data.get(), pattern.data(), n);
        EXPECT_EQ(E()->SerialSend(h, 3, data.get(), uint32_t(n)), -1);
        std::memset(data.get(), 0xEE, n);
        data.reset();
    }
    // The device reads again: the thread goes on with the rest of the send.
    ASSERT_TRUE(m_dev->ResumeReading(conn));
    ASSERT_TRUE(usertest::WaitUntil([&] { return got.JoinedSize() >= n; }, 60000));
    EXPECT_EQ(log->Joined(conn), Pattern(n, 11));
    EXPECT_EQ(E()->SerialStop(h), 0);
    EXPECT_TRUE(LinksBack());
}

} // namespace
