// Presets, cruise routes and I/O output items both ways against the vectors of
// their own description: thousandths as floats, all 32 cruise points, the I/O
// item's versioned head and its two kind bytes, a bad item stopping the batch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ptz/ConvertPtzRecords.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using cfgtest::VectorCase;
using Bytes = std::vector<uint8_t>;

TEST(CountPtzRecords, AgainstTheDescription)
{
    constexpr uint32_t kUntouched = 4242;
    const std::vector<VectorCase> cases = LoadVectors("count.vec", "ptz_");
    ASSERT_EQ(24u, cases.size());
    for (const VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        const std::string kind = v.Text("kind");
        int (*fn)(uint32_t, uint8_t*, uint8_t*, int) = kind == "preset"   ? ConvertPresetCfg
                                                       : kind == "cruise" ? ConvertPtzCruiseCfg
                                                                          : ConvertBatchIOOutCfg;
        const bool get = v.Text("get") == "1";
        Bytes src = v.Bytes("src");
        const Bytes keep = src, want = v.Bytes("out");
        Bytes out = v.Has("before") ? v.Bytes("before") : Bytes(want.size(), 0xA5);
        SetLastErrorNumber(kUntouched);
        const uint32_t count = uint32_t(std::stoul(v.Text("count")));
        const int r = get ? fn(count, src.data(), out.data(), 1) : fn(count, out.data(), src.data(), 0);
        EXPECT_EQ(std::stoi(v.Text("result")), r);
        EXPECT_EQ(v.Text("error") == "keep" ? kUntouched : uint32_t(std::stoul(v.Text("error"))), GetLastErrorNumber());
        EXPECT_EQ(want, out);
        EXPECT_EQ(keep, src);
    }
    Bytes one(kPresetApiSize);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertPresetCfg(1, nullptr, one.data(), 1));
    EXPECT_EQ(17u, GetLastErrorNumber());
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertBatchIOOutCfg(1, one.data(), nullptr, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
}
