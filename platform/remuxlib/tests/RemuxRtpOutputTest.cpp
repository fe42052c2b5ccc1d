// RTP made of each input form, read back by GStreamer's depayloaders and a
// header reader written apart from the C++.
#include <gtest/gtest.h>

#include "RemuxSources.h"

using namespace rmxt;

namespace {

class RtpOutput : public ::testing::TestWithParam<int> {};

TEST_P(RtpOutput, PacketsDepayloadToTheSourcesAccessUnitsAlsoAcrossARewind)
{
    Source s = MakeSource(GetParam());
    ASSERT_GT(s.recording.size(), 40u) << s.name;
    std::vector<Record> recs = rmxt::Run(s.recording, RMXL_TARGET_RTP, 2);
    ASSERT_GT(recs.size(), 3u) << s.name;
    EXPECT_EQ(0, CheckSource("rtp", recs, s, 2)) << s.name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, RtpOutput, ::testing::Range(0, SOURCE_COUNT),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(MakeSource(i.param).name); });

} // namespace
