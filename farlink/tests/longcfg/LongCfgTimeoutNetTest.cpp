// A device that falls silent on the scaled time base: six receive time-outs of
// 5 s (30 s with the defaults) fail the exchange with state 1002, and the
// records taken before stay readable.
#include "LongCfgNetFixture.h"

using namespace longcfgtest;
using linktest::LastError;

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

using LongCfgTimeout = LongCfgNet;

} // namespace

TEST_F(LongCfgTimeout, SixSilentReceivesGiveState1002)
{
    ASSERT_TRUE(kScaled);
    const auto recs = Records(2, 136, 5);
    Script(0x113025, Record(76, 1), {simdev::Send(simdev::LongCfgRecords(1001, recs), 1)});
    Reports rep;
    const int32_t h = Start(0x113025, Record(76, 1), &rep);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_EQ(1u, WaitAcks(1).size());
    EXPECT_EQ(0u, StateOf(h));
    EXPECT_TRUE(WaitState(h, kLongCfgStateFailed, 60000));
    const Drained d = Drain(h, 136, 2);
    EXPECT_EQ((std::vector<Bytes>{ConvertedBy(0x113025, recs[0], 136), ConvertedBy(0x113025, recs[1], 136)}),
              d.records);
    EXPECT_EQ(0, Close(h));
}

TEST_F(LongCfgTimeout, ASendTheDeviceNeverReadsFailsWith8)
{
    ASSERT_TRUE(kScaled);
    simdev::LongCfgExchange e;
    e.stopReading = true;
    Script(0x115075, {}, e);
    const int32_t h = Start(0x115075, {});
    ASSERT_GE(h, 0) << LastError();
    // Far more than the socket buffers hold: pieces go partly until one goes not at all.
    Bytes big(64 << 20, 0x5A);
    simdev::PutBe32(big.data(), uint32_t(big.size()));
    EXPECT_EQ(-1, m_engine->SendRemoteConfig(h, 3, big.data(), uint32_t(big.size())));
    EXPECT_EQ(8u, LastError());
    EXPECT_EQ(0, Close(h));
}
