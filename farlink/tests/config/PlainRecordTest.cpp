// The base unit's small fixed records against the vectors of their own
// description: each head form, size errors, the record that clears nothing,
// 3007's angles offset by 360; then one of them through both chains.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/familyb/Ability625.h"
#include "module/config/familyb/PlainCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using Bytes = std::vector<uint8_t>;

namespace {

typedef int (*Conv)(WireSpan, ApiSpan, int);

const std::map<std::string, Conv>& Table()
{
    static const std::map<std::string, Conv> t = {
        {"ConvertCfg155649", ConvertCfg155649}, {"ConvertCfg2034", ConvertCfg2034},   {"ConvertCfg3019", ConvertCfg3019},   {"ConvertCfg6140", ConvertCfg6140},
        {"ConvertCfg3303", ConvertCfg3303},     {"ConvertCfg3305", ConvertCfg3305},   {"ConvertCfg3307", ConvertCfg3307},
        {"ConvertCfg3309", ConvertCfg3309},     {"ConvertCfg6405", ConvertCfg6405},   {"ConvertCfg6136", ConvertCfg6136},
        {"ConvertCfg6152", ConvertCfg6152},     {"ConvertCfg9120", ConvertCfg9120},   {"ConvertCfg9122", ConvertCfg9122},
        {"ConvertCfg9124", ConvertCfg9124},     {"ConvertCfg9127", ConvertCfg9127},   {"ConvertCfg12333", ConvertCfg12333},
        {"ConvertCfg12334", ConvertCfg12334},   {"ConvertCfg20592", ConvertCfg20592}, {"ConvertCfg3263", ConvertCfg3263},
        {"ConvertCfg3007", ConvertCfg3007},     {"ConvertCfg6148", ConvertCfg6148},
    };
    return t;
}

} // namespace

TEST(PlainRecords, BothDirectionsMatchTheVectors)
{
    auto cases = cfgtest::LoadVectors("plain.vec");
    ASSERT_GT(cases.size(), 150u);
    std::map<std::string, int> seen;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Conv conv = Table().at(c.Text("conv"));
        const bool get = c.Text("dir") == "get";
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        Bytes in = c.Bytes("in"), out = c.Bytes("before");
        SetLastErrorNumber(0);
        int r = get ? conv(WireSpan{in.data(), in.size()}, ApiSpan{out.data(), out.size()}, 1)
                    : conv(WireSpan{out.data(), out.size()}, ApiSpan{in.data(), in.size()}, 0);
        EXPECT_EQ(error == 0 ? 0 : -1, r);
        EXPECT_EQ(error, GetLastErrorNumber());
        EXPECT_EQ(c.Bytes("out"), out);
        ++seen[c.Text("conv")];
    }
    EXPECT_EQ(Table().size(), seen.size());
}

TEST(PlainRecords, ThroughTheChains)
{
    // 3257 (config id 12333) takes any wire length but 0.
    Bytes out(260, 0xEE), reply(260, 0);
    reply[1] = 9;
    reply[4] = 0x41, reply[8] = 0x45;
    CONFIG_PARAM c = cfgtest::GetContext(3257, 0x04002000, 1, out.data(), 260);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
    ASSERT_EQ(12333u, c.dwInterCommand);
    c.lpWireBuffer = reply.data();
    c.dwDVRReturn = 260;
    c.lpSdkBuffer = out.data();
    ASSERT_EQ(1, cfgtest::RunFamilies(&c));
    EXPECT_EQ(260u, GetHost<uint32_t>(out.data()));
    EXPECT_EQ(0x41, out[4]);
    EXPECT_EQ(0x45, out[8]);
    EXPECT_EQ(0, out[9]);
    reply[1] = 0;
    EXPECT_EQ(0, cfgtest::RunFamilies(&c));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

// Ability 625 converts only a whole record each way it can be held: a span one
// byte short, a null buffer or the caller-to-device direction is refused with
// 17 and nothing is written.
TEST(PlainRecords, Ability625NeedsTheWholeRecord)
{
    Bytes wire(kAbility625Size), api(kAbility625Size, 0xEE);
    for (size_t i = 0; i < wire.size(); ++i) {
        wire[i] = uint8_t(i * 7 + 3);
    }
    const Bytes untouched = api;
    struct Case {
        uint64_t wireBytes, apiBytes;
        bool nullWire;
        int direction;
    } refused[] = {{kAbility625Size - 1, kAbility625Size, false, 1}, {kAbility625Size, kAbility625Size - 1, false, 1},
                   {kAbility625Size, kAbility625Size, true, 1}, {kAbility625Size, kAbility625Size, false, 0}};
    for (const Case& c : refused) {
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertAbility625(WireSpan{c.nullWire ? nullptr : wire.data(), c.wireBytes},
                                        ApiSpan{api.data(), c.apiBytes}, c.direction));
        EXPECT_EQ(17u, GetLastErrorNumber());
        EXPECT_EQ(untouched, api);
    }
    ASSERT_EQ(0, ConvertAbility625(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 1));
    EXPECT_EQ(kAbility625Size, GetHost<uint32_t>(api.data()));
    // The last code word of the last block turned, the bytes after the codes as they came.
    const size_t last = 660 * 7 + 16 + 4 * 127;
    EXPECT_EQ(uint32_t(wire[last]) << 24 | uint32_t(wire[last + 1]) << 16 | uint32_t(wire[last + 2]) << 8 | wire[last + 3],
              GetHost<uint32_t>(api.data() + last));
    EXPECT_EQ(Bytes(wire.begin() + last + 4, wire.end()), Bytes(api.begin() + last + 4, api.end()));
}
