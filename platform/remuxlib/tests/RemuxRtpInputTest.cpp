// RTP input, as a recording and one packet per call, into both targets.
#include <gtest/gtest.h>

#include "RemuxSources.h"

using namespace rmxt;

namespace {

// The parameter is a row of kRtpCases. Each row runs through both tests, except that one without
// video skips the second.
class RtpInput : public ::testing::TestWithParam<int> {};

TEST_P(RtpInput, RtpOutputDepayloadsToTheSourcesUnits)
{
    const RtpCase& c = kRtpCases[GetParam()];
    std::vector<Record> recs = RunRtp(c, RMXL_TARGET_RTP, 2);
    ASSERT_GT(recs.size(), 3u) << c.name;
    // The pass count repeats the one given to RunRtp, so the two change together.
    EXPECT_EQ(0, CheckRtp("rtp", recs, c, 2)) << c.name;
}

TEST_P(RtpInput, TransportStreamOfTheVideoDecodesAsTheSource)
{
    const RtpCase& c = kRtpCases[GetParam()];
    if (!c.video)
        GTEST_SKIP() << "G.711 has no transport-stream form";
    std::vector<Record> recs = RunRtp(c, RMXL_TARGET_TS, 2);
    ASSERT_GT(recs.size(), 3u) << c.name;
    EXPECT_EQ(0, CheckRtp("ts", recs, c, 2)) << c.name;
}

// Runs rows 0 to RTP_CASE_COUNT - 1; the count must not exceed the table.
INSTANTIATE_TEST_SUITE_P(Captures, RtpInput, ::testing::Range(0, RTP_CASE_COUNT),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(kRtpCases[i.param].name); });

} // namespace
