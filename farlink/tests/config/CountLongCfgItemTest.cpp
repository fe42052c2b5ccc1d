// The monitoring items of the long-configuration session, as the session calls
// them by their converter ids, against the vectors of their own description;
// records shorter than their wire size are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/count/ConvertLongCfgItems.h"
#include "module/longcfg/LongCfgConverters.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using cfgtest::VectorCase;
using Bytes = std::vector<uint8_t>;

namespace {

// Names the converter for each wire command that the lc_ vectors may carry. A command without a
// case yields None, and the test below then asks the registry for that, so a vector with a new
// command needs a case here first.
LongCfgConv ConverterOf(uint32_t command)
{
    switch (command) {
    case 0x113025: return LongCfgConv::GetIpv6ListCfg;
    case 0x115077: return LongCfgConv::GetEctChannelState;
    case 0x115109: return LongCfgConv::VqdPlan;
    case 0x115114: return LongCfgConv::MonitorIdVqd;
    case 0x116281: return LongCfgConv::Cfg0x116281;
    default: return LongCfgConv::None;
    }
}

} // namespace

TEST(CountLongCfgItems, RegisteredConvertersMatchTheDescription)
{
    const std::vector<VectorCase> cases = LoadVectors("count.vec", "lc_");
    ASSERT_FALSE(cases.empty()) << "count.vec missing";
    for (const VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        // The text is read in base 10, so 0x113025 must stand in the vector as 1126437; a
        // hexadecimal spelling would stop at the x and give 0.
        const uint32_t cmd = uint32_t(std::stoul(v.Text("cmd")));
        const LONGCFG_RECORD_CONVERTER fn = GetLongCfgConverter(ConverterOf(cmd));
        ASSERT_NE(nullptr, fn);
        Bytes wire = v.Bytes("wire");
        const Bytes before = wire;
        const size_t apiSize = std::stoul(v.Text("api_size"));
        // The 0xCC fill makes a byte that the converter fails to write show up in the comparison.
        Bytes api(apiSize, 0xCC);
        const int r = fn(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()});
        // A vector without api is a refusal: the converter must return -1 and nothing else is
        // checked.
        if (!v.Has("api")) {
            EXPECT_EQ(-1, r);
            continue;
        }
        ASSERT_EQ(0, r);
        const Bytes want = v.Bytes("api");
        EXPECT_EQ(want, api);
        EXPECT_EQ(before, wire);
        // A caller's buffer one byte short is refused.
        Bytes small(apiSize - 1);
        EXPECT_EQ(-1, fn(WireSpan{wire.data(), wire.size()}, ApiSpan{small.data(), small.size()}));
    }
}

TEST(CountLongCfgItems, DirectionsAndNullRecords)
{
    uint8_t wire[308] = {}, api[1028] = {};
    EXPECT_EQ(0, ConvertGetIpv6ListCfg(wire, api, 0));
    EXPECT_EQ(0, ConvertGetEctChannelState(wire, api, 0));
    EXPECT_EQ(-1, ConvertVqdPlan(wire, api, 0));
    EXPECT_EQ(-1, MonitorIdVqd(wire, api, 0));
    for (int i = 0; i < 148; ++i) {
        api[i] = uint8_t(i);
    }
    ASSERT_EQ(0, ConvertCfg0x116281(wire, api, 0));
    // api[128] holds 128, so the zero expected in wire[128] shows that the copy ends after 128
    // bytes.
    EXPECT_EQ(0, std::memcmp(wire, api, 128));
    EXPECT_EQ(0, wire[128]);
    int (*fns[])(uint8_t*, uint8_t*, int) = {ConvertGetIpv6ListCfg, ConvertGetEctChannelState, ConvertVqdPlan,
                                             MonitorIdVqd, ConvertCfg0x116281};
    for (auto fn : fns) {
        // The error is cleared before each call, so the 17 must come from that very call and not
        // from the one before.
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, fn(nullptr, api, 1));
        EXPECT_EQ(17u, GetLastErrorNumber());
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, fn(wire, nullptr, 1));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}
