// The vehicle GPS query and the session's type-20 item against the vectors of
// their own description: the time checks before a set and after a get, the
// mode that is neither, and the item's words and time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/its/VehicleCfg.h"
#include "module/longcfg/LongCfgConverters.h"
#include "VectorFile.h"

using Bytes = std::vector<uint8_t>;

TEST(VehicleRecords, BothDirectionsMatchTheVectors)
{
    auto cases = cfgtest::LoadVectors("vehicle.vec");
    ASSERT_GT(cases.size(), 10u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool get = c.Text("dir") == "get";
        Bytes in = c.Bytes("in"), out = c.Bytes("before");
        SetLastErrorNumber(99);
        WireSpan w = get ? WireSpan{in.data(), in.size()} : WireSpan{out.data(), out.size()};
        ApiSpan a = get ? ApiSpan{out.data(), out.size()} : ApiSpan{in.data(), in.size()};
        const int r = c.Text("conv") == "gps" ? ConvertVehicleGpsInfo(w, a, get ? 1 : 0) : ConvertCfg14577(w, a, 1);
        EXPECT_EQ(std::stoi(c.Text("result")), r);
        // Success and another mode leave the last error alone.
        const bool untouched = r == 0 || c.Text("error") == "none";
        EXPECT_EQ(untouched ? 99u : uint32_t(std::stoul(c.Text("error"))), GetLastErrorNumber());
        EXPECT_EQ(c.Bytes("out"), out);
    }
    // The session reads its type-20 items with this converter.
    EXPECT_NE(nullptr, GetLongCfgConverter(LongCfgConv::Cfg14577));
}
