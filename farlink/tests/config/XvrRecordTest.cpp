// The recorder unit's records against the vectors of their own description:
// the conditions of the long-configuration starts, found by their command,
// with every wire byte written and the short conditions refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/xvr/XvrConditions.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

TEST(XvrRecords, StartConditionsMatchTheVectors)
{
    auto cases = LoadVectors("xvr_conditions.vec");
    ASSERT_GE(cases.size(), 20u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartCondConverter conv = FindStartCondConverter(uint32_t(std::stoul(c.Text("cmd"))));
        ASSERT_NE(nullptr, conv);
        Bytes api = c.Bytes("api");
        Bytes wire(std::stoul(c.Text("wiresize")), 0x5C);
        SetLastErrorNumber(0);
        const int r = conv(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 0);
        if (c.Has("error")) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(17u, GetLastErrorNumber());
            continue;
        }
        ASSERT_EQ(0, r) << GetLastErrorNumber();
        EXPECT_EQ(c.Bytes("wire"), wire);
    }
    EXPECT_EQ(nullptr, FindStartCondConverter(2060)) << "not a recorder condition";
}

TEST(XvrRecords, TheReadingDirectionOfTheStartConditions)
{
    Bytes wire(4868, 0x11), api(4868, 0x22);
    WireSpan w{wire.data(), wire.size()};
    ApiSpan a{api.data(), api.size()};
    // Conditions only go out: reading converts nothing.
    for (StartCondConverter conv : {ConvertFindNasDirectory, ConvertXVRCond6408, ConvertGetIpv6ListCond}) {
        EXPECT_EQ(0, conv(w, a, 1));
        EXPECT_EQ(Bytes(4868, 0x22), api);
    }
    EXPECT_EQ(-1, ConvertXVRCond5101(w, a, 1));
    // 6172 reads into a zeroed 292-byte record.
    ASSERT_EQ(0, ConvertXVRCond6172(w, a, 1));
    EXPECT_EQ(Bytes(260, 0x11), Bytes(api.begin(), api.begin() + 260));
    EXPECT_EQ(Bytes(32, 0), Bytes(api.begin() + 260, api.begin() + 292));
    // The room record both ways keeps its first byte only.
    ASSERT_EQ(0, ConvertInquestRoom(w, a, 1));
    EXPECT_EQ(0x11, api[0]);
    EXPECT_EQ(Bytes(23, 0), Bytes(api.begin() + 1, api.begin() + 24));
    // Null buffers: 17.
    EXPECT_EQ(-1, ConvertXVRCond5101(WireSpan{nullptr, 0}, a, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(-1, ConvertStreamInfoCond6174(w, ApiSpan{nullptr, 0}, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
}
