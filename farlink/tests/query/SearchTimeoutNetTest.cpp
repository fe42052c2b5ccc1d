// A device that falls silent after the reply, on the scaled time base: six
// receive time-outs end the search with 1004, after the records it had sent.
// The inquest search runs on a link with a receive thread, which reports each
// time-out; the commands on the completion-queue link get no time-out reports.
#include "SearchTestSupport.h"

using namespace querytest;
using linktest::LastError;

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

} // namespace

TEST(SearchTimeout, SixSilentReceivesEndTheSearchWith1004)
{
    ASSERT_TRUE(kScaled);
    simdev::Device dev(SearchDeviceOptions());
    const int32_t user = usertest::LoginUser("127.0.0.2", dev.TcpPort());
    ASSERT_GE(user, 0);
    const VectorCase req = LoadVectors("req_30D06_UTC_0").front();
    auto recs = RecordCases("30D06");
    dev.GetScript().Add(simdev::SearchRule(0x30D06, req.Bytes("request"),
                                           {simdev::SearchRecordsMessage({recs[0].Bytes("wire")})}));
    const int32_t h = StartSearch(user, 0x30D06, req.Bytes("cond"));
    ASSERT_GE(h, 0) << LastError();
    PollResult r = Poll(h, 40, false, 60000);
    EXPECT_EQ(1u, r.records.size());
    EXPECT_EQ(kFindException, r.last);
    EXPECT_EQ(kFindException, Poll(h, 40).last);
    EXPECT_EQ(0, GetNetSearchEngineInstance()->FindClose(h, kSearchKindFile));
    GetUserCtrl()->DelUser(user);
}
