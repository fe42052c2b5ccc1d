// A device that falls silent after the reply, on the scaled time base: six
// receive time-outs end the search with 1004, after the records it had sent;
// a log search goes on after the device's failure until they run out. Each on
// a link with a receive thread, which reports each time-out, and on the
// completion-queue link, which reports none: there the search counts the
// silence itself.
#include "SearchTestSupport.h"

using namespace querytest;
using linktest::LastError;

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;
const bool kUtc = setenv("TZ", "UTC0", 1) == 0;
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

} // namespace

TEST(SearchTimeout, SixSilentReceivesEndTheSearchWith1004)
{
    struct Row {
        uint32_t command;
        const char* request;
        const char* records;
        uint32_t size;
    };
    const Row rows[] = {
        {0x30D06, "req_30D06_UTC_0", "30D06", 40},   // receive thread
        {0x30100, "req_30100_UTC_1", "30100", 152},  // completion queue
        {0x111040, "req_111040_UTC_3", "111040", 188},
    };
    ASSERT_TRUE(kScaled && kUtc);
    simdev::Device dev(SearchDeviceOptions());
    const int32_t user = usertest::LoginUser("127.0.0.2", dev.TcpPort());
    ASSERT_GE(user, 0);
    for (const Row& row : rows) {
        const VectorCase req = LoadVectors(row.request).front();
        auto recs = RecordCases(row.records);
        dev.GetScript().Clear();
        dev.GetScript().Add(simdev::SearchRule(row.command, req.Bytes("request"),
                                               {simdev::SearchRecordsMessage({recs[0].Bytes("wire")})}));
        const int32_t h = StartSearch(user, row.command, req.Bytes("cond"));
        ASSERT_GE(h, 0) << std::hex << row.command << " " << LastError();
        PollResult r = Poll(h, row.size, false, 60000);
        EXPECT_EQ(1u, r.records.size()) << std::hex << row.command;
        EXPECT_EQ(kFindException, r.last) << std::hex << row.command;
        EXPECT_EQ(kFindException, Poll(h, row.size).last) << std::hex << row.command;
        EXPECT_EQ(0, GetNetSearchEngineInstance()->FindClose(h, kSearchKindFile));
    }
    GetUserCtrl()->DelUser(user);
}

TEST(SearchTimeout, ALogSearchAnswers1002AfterTheDeviceFailureUntilTheTimeOutsRunOut)
{
    struct Row {
        uint32_t command;
        const char* request;
        const char* record;
        uint32_t size;
        const char* api;
    };
    const Row rows[] = {
        {0x11501F, "logreq_11501F_0", "logrec_11501F_0", 128, "api128"},  // receive thread
        {0x30E00, "logreq_30E00_0", "logrec_30E00_0", 100, "api100"},    // completion queue
    };
    ASSERT_TRUE(kScaled);
    simdev::Device dev(SearchDeviceOptions());
    const int32_t user = usertest::LoginUser("127.0.0.2", dev.TcpPort());
    ASSERT_GE(user, 0);
    CNetSearchEngine* e = GetNetSearchEngineInstance();
    for (const Row& row : rows) {
        const VectorCase req = LoadVectors(row.request).front();
        const VectorCase rec = LoadVectors(row.record).front();
        dev.GetScript().Clear();
        dev.GetScript().Add(simdev::SearchRule(row.command, req.Bytes("request"),
                                               {simdev::SearchRecordsMessage({rec.Bytes("wire")}),
                                                simdev::SearchStatusMessage(simdev::kSearchFailed)}));
        const int32_t h = StartSearch(user, row.command, req.Bytes("cond"), kSearchKindLog);
        ASSERT_GE(h, 0) << std::hex << row.command << " " << LastError();
        // Poll answers 1000 and 1002 until another answer: the record, then 1004 once the
        // time-outs ran out, never the recording search's 1004 at the device's failure.
        size_t records = 0, waits = 0;
        int32_t code = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            Bytes out(row.size);
            ASSERT_EQ(0, e->FindNext(h, kSearchKindLog, out.data(), row.size, &code));
            if (code == kFindSuccess) {
                EXPECT_EQ(rec.Bytes(row.api), out) << std::hex << row.command;
                ++records;
            } else if (code == kFindSearching) {
                if (records != 0) {
                    ++waits;
                }
            } else {
                break;
            }
        }
        EXPECT_EQ(kFindException, code) << std::hex << row.command;
        EXPECT_EQ(1u, records) << std::hex << row.command;
        // Six receive time-outs of 500 ms on this time base: the polls meanwhile said 1002.
        EXPECT_GE(waits, 1u) << std::hex << row.command;
        EXPECT_EQ(0, e->FindClose(h, kSearchKindLog));
    }
    GetUserCtrl()->DelUser(user);
}
