// The recorder unit's records against the vectors of their own description:
// the conditions of the long-configuration starts, found by their command,
// with every wire byte written and the short conditions refused.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <map>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/xvr/XvrCfg.h"
#include "module/config/xvr/XvrConditions.h"
#include "module/config/xvr/XvrLongCfgItems.h"
#include "module/config/xvr/XvrRemoteCtrl.h"
#include "module/config/remote/RemoteCtrlRecords.h"
#include "ConfigDriver.h"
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
        // The buffer has exactly the expected size and is filled with 0x5C, so the comparison at
        // the end also finds bytes that were never written.
        Bytes wire(std::stoul(c.Text("wiresize")), 0x5C);
        SetLastErrorNumber(0);
        const int r = conv(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 0);
        // Each failing vector is expected to give 17; the value of its "error" entry is not read.
        if (c.Has("error")) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(17u, GetLastErrorNumber());
            continue;
        }
        ASSERT_EQ(0, r) << GetLastErrorNumber();
        EXPECT_EQ(c.Bytes("wire"), wire);
    }
    // A lookup that finds nothing answers null, so a caller has to test the pointer before calling
    // through it.
    EXPECT_EQ(nullptr, FindStartCondConverter(2060)) << "not a recorder condition";
}

TEST(XvrRecords, TheReadingDirectionOfTheStartConditions)
{
    // Different fills show where a byte came from: 0x11 was copied from the wire, 0x22 was left
    // alone, and 0 was cleared by the converter.
    Bytes wire(4868, 0x11), api(4868, 0x22);
    WireSpan w{wire.data(), wire.size()};
    ApiSpan a{api.data(), api.size()};
    // Conditions only go out: reading converts nothing.
    for (StartCondConverter conv : {ConvertFindNasDirectory, ConvertXVRCond6408, ConvertGetIpv6ListCond}) {
        // Reading is answered with 0 and not with an error, so the return value alone does not
        // tell that anything was converted.
        EXPECT_EQ(0, conv(w, a, 1));
        EXPECT_EQ(Bytes(4868, 0x22), api);
    }
    // This condition differs from the three above: the reading direction is refused.
    EXPECT_EQ(-1, ConvertXVRCond5101(w, a, 1));
    // 6172 reads into a zeroed 292-byte record.
    ASSERT_EQ(0, ConvertXVRCond6172(w, a, 1));
    EXPECT_EQ(Bytes(260, 0x11), Bytes(api.begin(), api.begin() + 260));
    // The wire supplies 260 bytes; the remaining 32 of the 292 must be cleared, or the caller's
    // old 0x22 would still be there.
    EXPECT_EQ(Bytes(32, 0), Bytes(api.begin() + 260, api.begin() + 292));
    // The room record both ways keeps its first byte only.
    ASSERT_EQ(0, ConvertInquestRoom(w, a, 1));
    EXPECT_EQ(0x11, api[0]);
    // One byte carried and 23 cleared make up the 24-byte record.
    EXPECT_EQ(Bytes(23, 0), Bytes(api.begin() + 1, api.begin() + 24));
    // Null buffers: 17.
    EXPECT_EQ(-1, ConvertXVRCond5101(WireSpan{nullptr, 0}, a, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(-1, ConvertStreamInfoCond6174(w, ApiSpan{nullptr, 0}, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

namespace {

typedef int (*Conv)(WireSpan, ApiSpan, int);

// Maps the name in a vector to its converter. An unknown name makes at() throw, which fails the
// test instead of skipping the case, so a converter named in new vectors must be added to the
// table.
Conv XvrConverter(const std::string& name)
{
    static const std::map<std::string, Conv> m = {
        {"ConvertXVRCfg6214", ConvertXVRCfg6214},
        {"ConvertXVRCfg6218", ConvertXVRCfg6218},
        {"ConvertXVRCfg6168", ConvertXVRCfg6168},
        {"ConvertXVRCfg6170", ConvertXVRCfg6170},
        {"ConvertXVRCfg6175", ConvertXVRCfg6175},
        {"ConvertMRDSearchResult", ConvertMRDSearchResult},
        {"ConvertAccessDeviceChannelInfo", ConvertAccessDeviceChannelInfo},
        {"ConvertPreviewSwitchCfg", ConvertPreviewSwitchCfg},
    };
    return m.at(name);
}

// Planted as the last error before a call. If it is still there after a refusal, the converter
// refused without setting an error.
const uint32_t kMarker = 555;

} // namespace

TEST(XvrRecords, RecordsMatchTheVectorsBothWays)
{
    auto cases = LoadVectors("xvr_records.vec", "rec_");
    ASSERT_GE(cases.size(), 60u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Conv conv = XvrConverter(c.Text("conv"));
        SetLastErrorNumber(kMarker);
        if (c.name.find("_get_") != std::string::npos) {
            // The API buffer starts with the vector's "before" bytes, not with a fill, because the
            // result may depend on what the caller had there.
            Bytes wire = c.Bytes("wire"), api = c.Bytes("before");
            const int r = conv(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 1);
            const uint32_t e = uint32_t(std::stoul(c.Text("error")));
            EXPECT_EQ(e == 0 ? 0 : -1, r);
            if (e != 0) {
                EXPECT_EQ(e, GetLastErrorNumber());
            }
            // Checked after failures as well, so the vectors also fix how much of the caller's
            // record a refused reply may have changed.
            EXPECT_EQ(c.Bytes("after"), api);
            continue;
        }
        Bytes api = c.Bytes("api");
        // The wire buffer takes the API record's size, so a set vector here needs both forms to be
        // equally long.
        Bytes wire(api.size(), 0x5C);
        const int r = conv(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 0);
        if (c.Has("error")) {
            EXPECT_EQ(-1, r);
            const uint32_t e = uint32_t(std::stoul(c.Text("error")));
            // An error of 0 in a failing set vector means that the converter returns -1 but leaves
            // the last error alone, so the marker must still be there.
            EXPECT_EQ(e == 0 ? kMarker : e, GetLastErrorNumber());
            continue;
        }
        ASSERT_EQ(0, r) << GetLastErrorNumber();
        EXPECT_EQ(c.Bytes("wire"), wire);
    }
}

TEST(XvrRecords, UserRightRecordsStopAtTheFirstWrongSize)
{
    auto cases = LoadVectors("xvr_records.vec", "right_");
    ASSERT_GE(cases.size(), 7u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), api = c.Bytes("before");
        // The direction comes from the vector, and both buffers start with given contents, since
        // either can be the destination.
        const int direction = std::stoi(c.Text("dir"));
        SetLastErrorNumber(kMarker);
        const int r = ConvertUserRightCfg(uint32_t(std::stoul(c.Text("count"))), WireSpan{wire.data(), wire.size()},
                                          ApiSpan{api.data(), api.size()}, direction);
        const uint32_t e = uint32_t(std::stoul(c.Text("error")));
        EXPECT_EQ(e == 0 ? 0 : -1, r);
        if (e != 0) {
            EXPECT_EQ(e, GetLastErrorNumber());
        }
        // The destination is compared, even after an error. Records converted before the wrong one
        // stay in place, and those behind it keep their earlier bytes.
        EXPECT_EQ(c.Bytes("after"), direction == 1 ? api : wire);
    }
}

TEST(XvrRecords, TheSelectorsOf6214And6218)
{
    struct Row {
        uint32_t command, dev, size;
        int direction;
    } rows[] = {{6214, 0x116214, 40, 1}, {6215, 0x116215, 40, 0}, {6218, 0x116218, 36, 1}, {6219, 0x116219, 36, 0}};
    // Each pair has the reading command first and the writing command after it; both are handled
    // by one selector.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwCommand = r.command;
        c.dwDirection = uint32_t(r.direction);
        c.bChanAsCond = 1;
        // A write announces its record size and has it checked. A read starts from 0, and the
        // selector has to fill the size in.
        c.dwSdkBufSize = r.direction == 0 ? r.size : 0;
        // The size serves as the key here: 40 belongs to 6214 and 6215, 36 to 6218 and 6219.
        ConfigSelector sel = r.size == 40 ? GetXVRCmdInfo6214 : GetXVRCmdInfo6218;
        ASSERT_EQ(SEL_FILLED, sel(&c));
        EXPECT_EQ(r.command, c.dwInterCommand);
        EXPECT_EQ(r.dev, c.dwCommToDVR);
        EXPECT_EQ(r.size, c.dwTempBufSize);
        EXPECT_EQ(r.size, c.dwSdkBufSize);
        EXPECT_EQ(0, c.bChanAsCond) << "the channel flag is cleared";
        if (r.direction == 0) {
            // A single byte too many is refused, so the size must match exactly and is not just a
            // minimum.
            c.dwSdkBufSize = r.size + 1;
            SetLastErrorNumber(0);
            EXPECT_EQ(SEL_FAILED, sel(&c));
            EXPECT_EQ(17u, GetLastErrorNumber());
        }
        // Through the family chain: the record of the same id.
        Bytes wire(r.size, 0), api(r.size, 0);
        // The wire record starts with a 16-bit big-endian size, while the API record checked below
        // starts with a 32-bit one in host order.
        PutBe16(wire.data(), uint16_t(r.size));
        wire[4] = 9;
        CONFIG_PARAM g;
        std::memset(&g, 0, sizeof g);
        g.dwInterCommand = r.command;
        g.dwCommand = r.command;
        // The direction is 1 for all four rows, so the ids of the writing commands must find the
        // same record converter and read with it.
        g.dwDirection = 1;
        g.lpWireBuffer = wire.data();
        g.dwDVRReturn = r.size;
        g.lpSdkBuffer = api.data();
        g.dwSdkBufSize = r.size;
        EXPECT_EQ(1, cfgtest::RunFamilies(&g));
        EXPECT_EQ(r.size, GetHost<uint32_t>(api.data()));
    }
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    // 6216 lies between the two pairs and belongs to neither. SEL_NOT_MINE differs from
    // SEL_FAILED: the command is not claimed, rather than refused.
    c.dwCommand = 6216;
    EXPECT_EQ(SEL_NOT_MINE, GetXVRCmdInfo6214(&c));
    EXPECT_EQ(SEL_NOT_MINE, GetXVRCmdInfo6218(&c));
}

TEST(XvrRecords, LongConfigurationResultsMatchTheVectors)
{
    auto cases = LoadVectors("xvr_items.vec");
    ASSERT_GE(cases.size(), 15u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string conv = c.Text("conv");
        // Only the 6230 control has vectors for writing; the other converters take no direction
        // and always read.
        const bool set = c.name.find("ctrl6230set") != std::string::npos;
        Bytes wire = set ? Bytes(84, 0x5C) : c.Bytes("wire");
        // When reading, the buffer gets the size of the converter's API record: 6656, 2304, 152,
        // or 84 for the 6230 control. A new converter needs its size here and its branch below, or
        // it would be run as 6230.
        Bytes api = set ? c.Bytes("api") : Bytes(conv == "ConvertStreamInfoItem" ? 6656 : conv == "ConvertXVRLongCfgItem2" ? 2304 : conv == "ConvertGopInfoResult" ? 152 : 84, 0x5C);
        WireSpan w{wire.data(), wire.size()};
        ApiSpan a{api.data(), api.size()};
        int r;
        if (conv == "ConvertStreamInfoItem") {
            r = ConvertStreamInfoItem(w, a);
        } else if (conv == "ConvertXVRLongCfgItem2") {
            r = ConvertXVRLongCfgItem2(w, a);
        } else if (conv == "ConvertGopInfoResult") {
            r = ConvertGopInfoResult(w, a);
        } else {
            r = ConvertXVRCtrl6230(w, a, set ? 0 : 1);
        }
        if (c.Has("error")) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(uint32_t(std::stoul(c.Text("error"))), GetLastErrorNumber());
            continue;
        }
        ASSERT_EQ(0, r) << GetLastErrorNumber();
        // The destination is the wire for a write and the API record for a read.
        EXPECT_EQ(set ? c.Bytes("wire") : c.Bytes("api"), set ? wire : api);
    }
}

TEST(XvrRecords, RemoteControlRowsBuildTheirBodiesThroughTheChainMembers)
{
    auto cases = LoadVectors("xvr_remote.vec");
    ASSERT_GE(cases.size(), 40u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api");
        REMOTE_CTRL_PARAM p;
        std::memset(&p, 0, sizeof p);
        p.dwCommand = uint32_t(std::stoul(c.Text("cmd")));
        p.lpSdkBuffer = api.data();
        p.dwSdkBufSize = uint32_t(api.size());
        // The table lookup has to come first: it fills in the device command and the body size,
        // from which the wire buffer is then allocated.
        ASSERT_EQ(SEL_FILLED, GetXVRRemoteCtrlCmdInfo(&p));
        EXPECT_EQ(uint32_t(std::stoul(c.Text("dev"))), p.dwCommToDVR);
        // Allocated at exactly the size the row announces, so a body that does not match that size
        // shows up in the comparison.
        Bytes wire(p.dwTempBufSize, 0x5C);
        p.lpWireBuffer = wire.data();
        SetLastErrorNumber(0);
        const int r = ConvertXVRRemoteCtrlParam(&p);
        if (c.Has("error")) {
            EXPECT_NE(0, r);
            EXPECT_EQ(17u, GetLastErrorNumber());
            continue;
        }
        ASSERT_EQ(0, r) << GetLastErrorNumber();
        EXPECT_EQ(c.Bytes("wire"), wire);
        // A caller record shorter than the row's is refused by the table.
        p.dwSdkBufSize = uint32_t(api.size() - 1);
        // The same parameter block is used again with one byte less, which the lookup refuses
        // before any conversion.
        EXPECT_EQ(SEL_FAILED, GetXVRRemoteCtrlCmdInfo(&p));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
    // 6213 sends no body; a command not the unit's is not claimed.
    REMOTE_CTRL_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.dwCommand = 6213;
    p.dwSdkBufSize = 50;
    ASSERT_EQ(SEL_FILLED, GetXVRRemoteCtrlCmdInfo(&p));
    EXPECT_EQ(0x116213u, p.dwCommToDVR);
    EXPECT_EQ(0u, p.dwTempBufSize);
    // The caller's announced 50 bytes are reset to 0 along with the body size, so nothing of the
    // record is left to convert.
    EXPECT_EQ(0u, p.dwSdkBufSize);
    p.dwCommand = 2036;
    EXPECT_EQ(SEL_NOT_MINE, GetXVRRemoteCtrlCmdInfo(&p));
    // The converter refuses an unclaimed command by itself, even if the selector's answer is
    // ignored.
    EXPECT_EQ(-1, ConvertXVRRemoteCtrlParam(&p));
}

// 6144's record goes to the device only: read back it converts nothing and
// answers 0; a null buffer is 17.
TEST(XvrRecords, TheStreamRecordOf6144OnlyTravelsToTheDevice)
{
    // Two different fills, so a copy in either direction would be noticed.
    Bytes api(kCfg6144Size, 0x42), wire(kCfg6144Size, 0xEE);
    EXPECT_EQ(0, ConvertCfg6144(wire.data(), api.data(), 1));
    EXPECT_EQ(Bytes(kCfg6144Size, 0xEE), wire);
    EXPECT_EQ(Bytes(kCfg6144Size, 0x42), api);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertCfg6144(nullptr, api.data(), 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // Past the 144 bytes it carries the device record stays zero.
    ASSERT_EQ(0, ConvertCfg6144(wire.data(), api.data(), 0));
    EXPECT_EQ(Bytes(kCfg6144Size - 144, 0), Bytes(wire.begin() + 144, wire.end()));
    // The caller's record is all 0x42, so this big-endian 72 can only have been written by the
    // converter, not copied.
    EXPECT_EQ((Bytes{0, 0, 0, 72}), Bytes(wire.begin(), wire.begin() + 4));
}

TEST(XvrRecords, MutationFuzzOfTheDeviceRecordsStaysInsideTheSpans)
{
    std::mt19937 rng(6214);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Pairs of converter name and valid reply; the name selects the call in the loop below.
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (auto& c : LoadVectors("xvr_records.vec", "rec_")) {
        if (c.name.find("_get_0") != std::string::npos) {
            seeds.emplace_back(c.Text("conv"), c.Bytes("wire"));
        }
    }
    for (auto& c : LoadVectors("xvr_items.vec")) {
        // A reply without an expected API record is left out, so mutations start from replies that
        // convert.
        if (c.name.find("_0") != std::string::npos && c.Has("wire") && !c.Has("api")) {
            continue;
        }
        // Vectors for writing are excluded, because their wire bytes are a result and not a device
        // reply.
        if (c.name.find("_0") != std::string::npos && c.name.find("set") == std::string::npos) {
            seeds.emplace_back(c.Text("conv"), c.Bytes("wire"));
        }
    }
    // Guards against a filter that no longer matches the vector names, which would leave the loop
    // below with little or nothing to do.
    ASSERT_GE(seeds.size(), 10u);
    for (auto& s : seeds) {
        for (int i = 0; i < 200 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = s.second;
            for (int e = 1 + int(rng() % 8); e > 0; --e) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 8));
            }
            // Cutting w keeps its old capacity, so a read beyond the new end could stay within the
            // same allocation. The fresh copy is normally allocated at its own length, which lets
            // a memory checker notice such a read. The output of 6656 bytes fits the largest
            // record used in the tests above.
            Bytes exact(w), api(6656, 0);
            WireSpan ws{exact.data(), exact.size()};
            ApiSpan as{api.data(), api.size()};
            int r;
            if (s.first == "ConvertStreamInfoItem") {
                r = ConvertStreamInfoItem(ws, as);
            } else if (s.first == "ConvertXVRLongCfgItem2") {
                r = ConvertXVRLongCfgItem2(ws, as);
            } else if (s.first == "ConvertGopInfoResult") {
                r = ConvertGopInfoResult(ws, as);
            } else if (s.first == "ConvertXVRCtrl6230") {
                r = ConvertXVRCtrl6230(ws, as, 1);
            } else {
                // All other seeds come from the record vectors, whose names the table knows; a
                // name missing there would throw.
                r = XvrConverter(s.first)(ws, as, 1);
            }
            // A mutated reply may still be valid, so both results are allowed and the output is
            // not compared.
            EXPECT_TRUE(r == 0 || r == -1) << s.first;
        }
    }
}
