// A recording that begins inside a group of pictures, fed in passes as a file
// task feeds it: after every rewind the RTP output waits for a key frame
// again, so no picture goes out whose references were left behind.
#include <gtest/gtest.h>

#include <set>

#include "GroupStreamWriter.h"
#include "PsRecordingWriter.h"
#include "RemuxTestSupport.h"

using namespace rmxt;

namespace {

TEST(Rewind, OutputWaitsForAKeyFrameAfterEveryRewind)
{
    std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(ReadAll(FixturePath("v.264")));
    ASSERT_EQ(50u, aus.size());
    ASSERT_TRUE(aus[0].idr && aus[12].idr && !aus[5].idr);
    // From the sixth picture on: seven pictures before the first key frame.
    std::vector<gs::AccessUnit> cut(aus.begin() + 5, aus.end());
    gs::PsRecordingOptions o;
    o.width = 160;
    o.height = 120;
    Bytes rec = gs::BuildPsRecording(cut, nullptr, o);
    const int passes = 3;
    std::vector<Record> recs = rmxt::Run(rec, RMXL_TARGET_RTP, passes);
    // Pictures sent: one time stamp each; each pass from its key frame on.
    std::vector<uint32_t> stamps;
    bool keyFirst = true;
    for (const Record& r : recs) {
        if (r.type != 2 || r.data.size() < 12)
            continue;
        uint32_t ts = r.data[4] << 24 | r.data[5] << 16 | r.data[6] << 8 | r.data[7];
        if (stamps.empty() || stamps.back() != ts) {
            if (stamps.empty() || (ts - stamps.back()) > 4000)
                keyFirst = keyFirst && r.kind == 3; // the first picture of a pass
            stamps.push_back(ts);
        }
    }
    EXPECT_EQ(static_cast<size_t>(passes) * (45 - 7), stamps.size());
    EXPECT_TRUE(keyFirst);
}

} // namespace
