// A device that falls silent after the reply, on the scaled time base: six
// receive time-outs end the search with 1004, after the records it had sent;
// a log search goes on after the device's failure until they run out.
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

TEST(SearchTimeout, ALogSearchAnswers1002AfterTheDeviceFailureUntilTheTimeOutsRunOut)
{
    // The database search runs on a link with a receive thread (the operation logs of
    // 0x30E00 and 0x111000 go over the completion-queue link, which reports no time-outs).
    ASSERT_TRUE(kScaled);
    simdev::Device dev(SearchDeviceOptions());
    const int32_t user = usertest::LoginUser("127.0.0.2", dev.TcpPort());
    ASSERT_GE(user, 0);
    const VectorCase req = LoadVectors("logreq_11501F_0").front();
    const VectorCase rec = LoadVectors("logrec_11501F_0").front();
    dev.GetScript().Add(simdev::SearchRule(0x11501F, req.Bytes("request"),
                                           {simdev::SearchRecordsMessage({rec.Bytes("wire")}),
                                            simdev::SearchStatusMessage(simdev::kSearchFailed)}));
    const int32_t h = StartSearch(user, 0x11501F, req.Bytes("cond"), kSearchKindLog);
    ASSERT_GE(h, 0) << LastError();
    // Poll answers 1000 and 1002 until another answer: the record, then 1004 once the
    // time-outs ran out, never the recording search's 1004 at the device's failure.
    CNetSearchEngine* e = GetNetSearchEngineInstance();
    size_t records = 0, waits = 0;
    int32_t code = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        Bytes out(128);
        ASSERT_EQ(0, e->FindNext(h, kSearchKindLog, out.data(), 128, &code));
        if (code == kFindSuccess) {
            EXPECT_EQ(rec.Bytes("api128"), out);
            ++records;
        } else if (code == kFindSearching) {
            if (records != 0) {
                ++waits;
            }
        } else {
            break;
        }
    }
    EXPECT_EQ(kFindException, code);
    EXPECT_EQ(1u, records);
    // Six receive time-outs of 500 ms on this time base: the polls meanwhile said 1002.
    EXPECT_GE(waits, 1u);
    EXPECT_EQ(0, e->FindClose(h, kSearchKindLog));
    GetUserCtrl()->DelUser(user);
}
