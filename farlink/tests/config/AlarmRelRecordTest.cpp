// 3403/3404 against the vectors of their own description: the lists by the
// device's counts bounded by the list and the bytes received, the status offset
// moved past every item and kept within the reply, the set's lists up to -1.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/familyc/FamilyCCfg.h"
#include "VectorFile.h"

using Bytes = std::vector<uint8_t>;

TEST(AlarmRelRecords, MatchTheVectors)
{
    auto cases = cfgtest::LoadVectors("alarmrel.vec");
    ASSERT_GE(cases.size(), 10u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = uint32_t(std::stoul(c.Text("count")));
        const bool get = c.Text("dir") == "get";
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        Bytes in = c.Bytes("in");
        Bytes want = c.Bytes("out");
        Bytes out(want.size(), 0);
        // The reply as received: nothing readable past it.
        std::unique_ptr<uint8_t[]> wire(new uint8_t[in.size() + 1]);
        std::memcpy(wire.get(), in.data(), in.size());
        uint32_t offset = uint32_t(std::stoul(c.Text("offset")));
        SetLastErrorNumber(0);
        int r = get ? ConvertBatchAlarmRelCfg(n, WireSpan{wire.get(), in.size()}, ApiSpan{out.data(), out.size()}, 1,
                                              0, &offset)
                    : ConvertBatchAlarmRelCfg(n, WireSpan{out.data(), out.size()}, ApiSpan{in.data(), in.size()}, 0,
                                              0, nullptr);
        EXPECT_EQ(error == 0 ? 0 : -1, r);
        EXPECT_EQ(error, GetLastErrorNumber());
        EXPECT_EQ(want, out);
        if (get) {
            // A failed call leaves the status offset where it was.
            EXPECT_EQ(uint32_t(std::stoul(c.Text(error == 0 ? "after" : "offset"))), offset);
        }
    }
}

TEST(FixedItemRecords, MatchTheVectors)
{
    auto cases = cfgtest::LoadVectors("fixeditems.vec");
    ASSERT_GE(cases.size(), 7u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = uint32_t(std::stoul(c.Text("count")));
        const bool get = c.Text("dir") == "get";
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        Bytes in = c.Bytes("in"), want = c.Bytes("out");
        Bytes out(want.size(), 0);
        WireSpan w = get ? WireSpan{in.data(), in.size()} : WireSpan{out.data(), out.size()};
        ApiSpan a = get ? ApiSpan{out.data(), out.size()} : ApiSpan{in.data(), in.size()};
        SetLastErrorNumber(0);
        const int r = c.Text("conv") == "3126" ? ConvertCfg3126(n, w, a, get ? 1 : 0, 0) : ConvertCfg1018(n, w, a);
        EXPECT_EQ(error == 0 ? 0 : -1, r);
        EXPECT_EQ(error, GetLastErrorNumber());
        EXPECT_EQ(want, out);
    }
}
