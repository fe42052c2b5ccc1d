// Transport-stream data made of each input form, read back by ffprobe and
// FFmpeg's decode, whole and cut at every key frame.
#include <gtest/gtest.h>

#include "RemuxSources.h"

using namespace rmxt;

namespace {

class TsOutput : public ::testing::TestWithParam<int> {};

TEST_P(TsOutput, ReadsAndDecodesAsTheSourceAlsoAcrossARewind)
{
    Source s = MakeSource(GetParam());
    std::vector<Record> recs = rmxt::Run(s.recording, RMXL_TARGET_TS, 2);
    ASSERT_GT(recs.size(), 3u) << s.name;
    EXPECT_EQ(0, CheckSource("ts", recs, s, 2)) << s.name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, TsOutput, ::testing::Range(0, SOURCE_COUNT),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(MakeSource(i.param).name); });

} // namespace
