// The per-stream records both ways against the vectors of their own
// description: the stream source's kinds, record-type and stream-type mappings, bit 7 of stream kind 2,
// a wrong size word stopping the batch, the status record's single item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/stream/ConvertStreamRecords.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using cfgtest::VectorCase;
using Bytes = std::vector<uint8_t>;

TEST(CountStreamRecords, AgainstTheDescription)
{
    constexpr uint32_t kUntouched = 4242;
    const std::vector<VectorCase> cases = LoadVectors("count.vec", "st_");
    ASSERT_FALSE(cases.empty()) << "count.vec missing";
    for (const VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        const std::string kind = v.Text("kind");
        int (*fn)(uint32_t, uint8_t*, uint8_t*, int) = kind == "plan"     ? ConvertStreamRecordPlan
                                                       : kind == "status" ? ConvertStreamRecordStatus
                                                       : kind == "source" ? ConvertStreamSourceCfg
                                                                          : ConvertMutiStreamCompressionParam;
        const bool get = v.Text("get") == "1";
        Bytes src = v.Bytes("src");
        const Bytes before = src;
        const Bytes want = v.Bytes("out");
        Bytes out(want.size(), 0xA5);
        if (kind == "status" && std::stoul(v.Text("count")) > 1) {
            std::fill(out.begin(), out.end(), 0);   // untouched, as the description writes it
        }
        SetLastErrorNumber(kUntouched);
        const uint32_t count = uint32_t(std::stoul(v.Text("count")));
        const int r = get ? fn(count, src.data(), out.data(), 1) : fn(count, out.data(), src.data(), 0);
        EXPECT_EQ(std::stoi(v.Text("result")), r);
        EXPECT_EQ(v.Text("error") == "keep" ? kUntouched : uint32_t(std::stoul(v.Text("error"))), GetLastErrorNumber());
        size_t at = 0;
        while (at < want.size() && at < out.size() && want[at] == out[at]) {
            ++at;
        }
        EXPECT_EQ(want, out) << "first difference at " << at;
        EXPECT_EQ(before, src);
    }
}
