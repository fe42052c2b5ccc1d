// The alarm-host records against the vectors of their own description: both
// directions byte for byte with what each leaves alone, the refusals (a device
// length or caller size one off, the wrong direction, a record cut short), and
// a bounded mutation fuzz of every device-to-caller converter.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/alarmhost/AlarmHostCfg.h"
#include "module/config/alarmhost/ConvertNetAlarmHost.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/engine/FieldKinds.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// The common shape of the converters: device bytes, caller bytes and direction, with 0 for success
// and -1 for a refusal.
typedef int (*Conv)(WireSpan, ApiSpan, int);

// The converter has no direction of its own, so this wrapper gives it the common shape. The other
// direction returns -1 and leaves the error number alone, which a vector writes as error 0.
int LongItem(WireSpan w, ApiSpan a, int direction)
{
    return direction == CONV_WIRE_TO_API ? ConvertAlarmHostLongCfgItem(w, a) : -1;
}
// The counterpart for a record that goes only to the device: a get is refused here without an
// error number.
int Cond2060(WireSpan w, ApiSpan a, int direction)
{
    return direction == CONV_API_TO_WIRE ? ConvertAlarmHostCond2060(w, a) : -1;
}

// The keys are the names the vectors carry under "conv". The map is built once and returned by
// reference, so the iterators of two separate calls belong to the same map and may be compared.
const std::map<std::string, Conv>& Converters()
{
    static const std::map<std::string, Conv> m = {
        {"ConvertAlarmDeviceUser", ConvertAlarmDeviceUser},
        {"ConvertKeyboardUser", ConvertKeyboardUser},
        {"ConvertOperateUser", ConvertOperateUser},
        {"ConvertAirConditionParam", ConvertAirConditionParam},
        {"ConvertDeviceProtoItem", ConvertDeviceProtoItem},
        {"ConvertDeviceTypeItem", ConvertDeviceTypeItem},
        {"ConvertAlarmChanList", ConvertAlarmChanList},
        {"ConvertAlarmHostReportMode", ConvertAlarmHostReportMode},
        {"ConvertAlarmHostLongCfgItem", LongItem},
        {"ConvertAlarmHostLongCfgItem2", ConvertAlarmHostLongCfgItem2},
        {"ConvertAlarmHostCond2060", Cond2060},
    };
    return m;
}

WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

// Written as the error number before a call. If it is still there after a refusal, the converter
// has set no error.
const uint32_t kMarker = 777;

// Runs one vector case; the converter's result must match its vector: the
// image after the call, or the error (0: refused without touching the error).
void RunCase(const cfgtest::VectorCase& c, Conv conv, bool get)
{
    // "before" is the starting image of whichever side gets written: the caller record on a get,
    // the wire record on a set. Bytes the converter must leave alone therefore show up in the
    // comparison with the expected image.
    Bytes wire = get ? c.Bytes("wire") : c.Bytes("before");
    Bytes api = get ? c.Bytes("before") : c.Bytes("api");
    SetLastErrorNumber(kMarker);
    const int r = conv(W(wire), A(api), get ? CONV_WIRE_TO_API : CONV_API_TO_WIRE);
    if (c.Has("error")) {
        EXPECT_EQ(-1, r);
        const uint32_t e = uint32_t(std::stoul(c.Text("error")));
        EXPECT_EQ(e == 0 ? kMarker : e, GetLastErrorNumber());
        return;
    }
    // A failure that prints 777 here is a refusal that set no error number.
    ASSERT_EQ(0, r) << GetLastErrorNumber();
    if (get) {
        EXPECT_EQ(c.Bytes("api"), api);
    } else {
        EXPECT_EQ(c.Bytes("wire"), wire);
    }
}

} // namespace

TEST(AlarmHostRecords, DirectRecordsMatchTheVectorsBothWays)
{
    auto cases = LoadVectors("alarmhost_direct.vec");
    ASSERT_FALSE(cases.empty());
    std::map<std::string, int> seen;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto it = Converters().find(c.Text("conv"));
        ASSERT_NE(Converters().end(), it);
        // Only names found in the table are counted, so equal sizes at the end mean that both hold
        // the same names. A converter added to the table without vectors fails the test.
        ++seen[it->first];
        RunCase(c, it->second, c.name.find("_get_") != std::string::npos);
    }
    EXPECT_EQ(Converters().size(), seen.size()) << "every converter has its cases";
}

TEST(AlarmHostRecords, AbilityReadsInvertedBitsAsTheVectorsSay)
{
    auto cases = LoadVectors("alarmhost_ability.vec");
    ASSERT_GE(cases.size(), 7u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), api(220, 0);
        SetLastErrorNumber(kMarker);
        const int r = ConvertAlarmHostAbility(W(wire), A(api), CONV_WIRE_TO_API);
        if (c.Has("error")) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(6u, GetLastErrorNumber());
            continue;
        }
        ASSERT_EQ(0, r);
        EXPECT_EQ(c.Bytes("api"), api);
        // The marker is set again so that the check below speaks of the refused set call alone and
        // not of the get before it.
        SetLastErrorNumber(kMarker);
        EXPECT_EQ(-1, ConvertAlarmHostAbility(W(wire), A(api), CONV_API_TO_WIRE));
        EXPECT_EQ(kMarker, GetLastErrorNumber()) << "the set direction is refused without an error";
    }
}

// Each row goes through three refusals: a device record one byte short, a caller record one byte
// short, and no device record at all. The first gives 6 when reading from the device and 17 when
// writing to it; the other two give 17 in both directions.
TEST(AlarmHostRecords, RecordsCutShortOrMissingAreRefused)
{
    struct Row {
        const char* name;
        size_t wire, api;
        int direction;
        uint32_t error;  // for a device record one byte short
    } rows[] = {
        {"ConvertAlarmDeviceUser", 212, 440, 1, 6},   {"ConvertKeyboardUser", 200, 1080, 1, 6},
        {"ConvertOperateUser", 116, 116, 1, 6},       {"ConvertAlarmHostReportMode", 44, 44, 1, 6},
        {"ConvertDeviceTypeItem", 20, 20, 1, 6},      {"ConvertAlarmHostLongCfgItem", 84, 84, 1, 6},
        {"ConvertAlarmChanList", 64, 512, 0, 17},     {"ConvertAirConditionParam", 16, 16, 0, 17},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Conv conv = Converters().at(r.name);
        Bytes wire(r.wire - 1, 0), api(r.api, 0);
        if (r.direction == 1 && wire.size() >= 4) {
            // The first word claims the full length while the last byte is missing: in the first
            // row it says 212 and 211 bytes are there.
            PutBe32(wire.data(), uint32_t(r.wire));
        }
        // The caller's own size word is right, in host order, so the short wire buffer is what is
        // left to refuse.
        PutHost<uint32_t>(api.data(), uint32_t(r.api));
        EXPECT_EQ(-1, conv(W(wire), A(api), r.direction));
        EXPECT_EQ(r.error, GetLastErrorNumber());
        // A caller record one byte short is 17 either way.
        Bytes full(r.wire, 0), small(r.api - 1, 0);
        EXPECT_EQ(-1, conv(W(full), A(small), r.direction));
        EXPECT_EQ(17u, GetLastErrorNumber());
        EXPECT_EQ(-1, conv(WireSpan{nullptr, 0}, A(api), r.direction));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}

// The generator has a fixed seed, so a failure can be repeated. The deadline is shared by all
// seeds: on a slow machine the later ones get fewer rounds or none, and the test still ends.
TEST(AlarmHostRecords, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(94);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::pair<Conv, Bytes>> seeds;
    for (auto& c : LoadVectors("alarmhost_direct.vec")) {
        // Only vectors that convert without error serve as seeds, so that mutations start from a
        // record that gets past the first checks.
        if (c.name.find("_get_0") != std::string::npos && !c.Has("error")) {
            seeds.emplace_back(Converters().at(c.Text("conv")), c.Bytes("wire"));
        }
    }
    auto ability = LoadVectors("alarmhost_ability.vec", "ability_get_0").at(0).Bytes("wire");
    seeds.emplace_back(ConvertAlarmHostAbility, ability);
    // Guards against a renamed case or a missing file leaving the loop with next to nothing to do.
    ASSERT_GE(seeds.size(), 8u);
    for (auto& s : seeds) {
        for (int i = 0; i < 400 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = s.second;
            for (int e = 1 + int(rng() % 8); e > 0; --e) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 4 == 0) {
                // The new length runs from 0 to seven bytes more than before; bytes added at the
                // end are zero.
                w.resize(rng() % (w.size() + 8));
            }
            // A shrunk vector keeps its old capacity. The copy is allocated for its own size, so a
            // memory checker can see a read past the end.
            Bytes exact(w), api(1080, 0);
            const int r = s.first(W(exact), A(api), CONV_WIRE_TO_API);
            EXPECT_TRUE(r == 0 || r == -1);
            if (r == 0) {
                // A cut record may never succeed: whatever bytes were changed, 0 requires at least
                // the length of the seed.
                EXPECT_GE(exact.size(), s.second.size());
            }
        }
    }
}

namespace {

// A record of the configuration dispatch through the unit's family member, as
// the configuration exports hand it over.
int RunConfigRecord(const std::string& cfg, bool get, Bytes& wire, Bytes& api)
{
    // The context only points at the two vectors, so the conversion writes straight into them and
    // they must outlive the call. Fields not named here stay zero.
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    // Record 16391 has two caller forms, told apart by the command. Command 1190 stands for the
    // plain one and 2072 for the one the vectors call "16391ex"; the selector test gives them 2652
    // and 4132 caller bytes for the same 340 on the wire.
    const bool ex = cfg == "16391ex";
    c.dwInterCommand = ex ? 16391 : uint32_t(std::stoul(cfg));
    c.dwCommand = ex ? 2072 : c.dwInterCommand == 16391 ? 1190 : c.dwInterCommand;
    c.dwDirection = get ? 1 : 0;
    c.lpWireBuffer = wire.data();
    // The whole wire vector counts both as the bytes received and as the size of the buffer.
    c.dwDVRReturn = uint32_t(wire.size());
    c.dwTempBufSize = uint32_t(wire.size());
    c.lpSdkBuffer = api.data();
    c.dwSdkBufSize = uint32_t(api.size());
    return ConvertAlarmHostParam(&c);
}

} // namespace

TEST(AlarmHostRecords, ConfigRecordsMatchTheVectorsThroughTheDispatcher)
{
    auto cases = LoadVectors("alarmhost_config.vec");
    ASSERT_GE(cases.size(), 300u);
    std::map<std::string, int> seen;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool get = c.name.find("_get_") != std::string::npos;
        Bytes wire = get ? c.Bytes("wire") : c.Bytes("before");
        Bytes api = get ? c.Bytes("before") : c.Bytes("api");
        // Counted by the text of the key, so 16391 and 16391ex are two records among the 35.
        ++seen[c.Text("cfg")];
        SetLastErrorNumber(kMarker);
        const int r = RunConfigRecord(c.Text("cfg"), get, wire, api);
        if (c.Has("error")) {
            EXPECT_EQ(-1, r);
            const uint32_t e = uint32_t(std::stoul(c.Text("error")));
            EXPECT_EQ(e == 0 ? kMarker : e, GetLastErrorNumber());
            continue;
        }
        ASSERT_EQ(0, r) << GetLastErrorNumber();
        EXPECT_EQ(get ? c.Bytes("api") : c.Bytes("wire"), get ? api : wire);
    }
    EXPECT_EQ(35u, seen.size()) << "every record of the dispatch has its cases";
    CONFIG_PARAM foreign;
    std::memset(&foreign, 0, sizeof foreign);
    // A record of another family gives -2, apart from the -1 of a failed conversion, so a caller
    // can tell "not mine" from "refused". The buffers are null here: the answer must come from the
    // record number alone.
    foreign.dwInterCommand = 4174;
    EXPECT_EQ(-2, ConvertAlarmHostParam(&foreign));
}

// In these vectors "wire" and "before" are the device and caller sides in both directions, and
// "after" is the expected image of the side that gets written.
TEST(AlarmHostRecords, PointConfigurationsAndEntryListsMatchTheVectors)
{
    auto cases = LoadVectors("alarmhost_lists.vec");
    ASSERT_GE(cases.size(), 25u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int direction = std::stoi(c.Text("dir"));
        const uint32_t count = uint32_t(std::stoul(c.Text("count")));
        const uint32_t all = uint32_t(std::stoul(c.Text("all")));
        Bytes wire = c.Bytes("wire"), api = c.Bytes("before");
        Bytes exact(wire);
        SetLastErrorNumber(kMarker);
        int r;
        if (c.Text("kind") == "point") {
            r = ConvertAlarmHostPointCfg(count, W(exact), A(api), direction);
        } else if (c.Text("kind") == "new") {
            r = ConvertAlarmHostEntryList(count, W(exact), A(api), direction, all);
        } else {
            r = ConvertAlarmHostEntryListOld(count, W(exact), A(api), direction, all);
        }
        // Every case here has an "error" entry and 0 means success. In the other vector files
        // success is the missing entry, and 0 there means a refusal that sets no error.
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        EXPECT_EQ(error == 0 ? 0 : -1, r);
        if (error != 0) {
            EXPECT_EQ(error, GetLastErrorNumber());
        }
        // What was converted before a refusal stays converted.
        EXPECT_EQ(c.Bytes("after"), direction == 1 ? api : exact);
    }
}

namespace {

// Everything else is zero: no buffers, no condition and no support bits. A test that needs one of
// them sets it on the returned copy.
CONFIG_PARAM HostContext(uint32_t command, uint32_t version, uint32_t count, int direction)
{
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCommand = command;
    c.dwDevVersion = version;
    c.dwCount = count;
    c.dwDirection = uint32_t(direction);
    return c;
}

} // namespace

// The selector turns a command into the record number, device command and sizes for the exchange.
// The dwInterCommand it fills is what ConvertAlarmHostParam later dispatches on, so a wrong row
// here would convert the right bytes as the wrong record.
TEST(AlarmHostRecords, TheSelectorFillsItsRowsAsTheTableSays)
{
    // A get and its set can share one record: 1181 and 1180 both lead to 16384 with 188 wire
    // bytes, but the get fills in the caller size and the set keeps the preset one.
    struct Row {
        uint32_t command;
        int direction;
        uint32_t configId, dev, wire, api;  // api 0: the preset stays
        int ch;
    } rows[] = {
        {1181, 1, 16384, 0x111220, 188, 188, 1},   {1180, 0, 16384, 0x111221, 188, 0, 1},
        {1183, 1, 16387, 0x11122D, 280, 728, 1},   {1190, 1, 16391, 0x1111D6, 340, 2652, 0},
        {1193, 1, 16386, 0x1111D7, 80, 172, 0},    {1196, 1, 16416, 0x111242, 72, 72, 1},
        {1197, 0, 16416, 0x111243, 72, 0, 1},      {2001, 1, 16419, 0x111250, 120, 664, 1},
        {2006, 0, 2006, 0x11125D, 744, 1344, 0},   {2010, 0, 2010, 0x111264, 112, 112, 1},
        {2020, 1, 2020, 0x11126E, 8, 8, 1},        {2048, 0, 2048, 0x111284, 260, 260, 1},
        {2063, 1, 2063, 0x111293, 80, 80, 1},      {2069, 0, 2069, 0x112006, 1284, 1284, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        CONFIG_PARAM c = HostContext(r.command, 0x05000000, 0, r.direction);
        c.dwSdkBufSize = 7777;   // what a set export presets
        ASSERT_EQ(SEL_FILLED, GetAlarmHostCmdInfo(&c));
        EXPECT_EQ(r.configId, c.dwInterCommand);
        EXPECT_EQ(r.dev, c.dwCommToDVR);
        EXPECT_EQ(r.wire, c.dwTempBufSize);
        EXPECT_EQ(r.api == 0 ? 7777u : r.api, c.dwSdkBufSize);
        EXPECT_EQ(r.ch, c.bChanAsCond);
    }
    CONFIG_PARAM c = HostContext(1000, 0x05000000, 0, 1);
    EXPECT_EQ(SEL_NOT_MINE, GetAlarmHostCmdInfo(&c));
    // 2072 by supportC bit 0x10.
    c = HostContext(2072, 0x05000000, 0, 1);
    ASSERT_EQ(SEL_FILLED, GetAlarmHostCmdInfo(&c));
    EXPECT_EQ(16391u, c.dwInterCommand);
    EXPECT_EQ(0x1111D6u, c.dwCommToDVR);
    EXPECT_EQ(340u, c.dwTempBufSize);
    EXPECT_EQ(4132u, c.dwSdkBufSize);
    // The context is built afresh, so no value from the previous fill can pass for a result of
    // this one.
    c = HostContext(2072, 0x05000000, 0, 1);
    SetConfigSupport(&c, SUPPORT_C, 0x10);
    ASSERT_EQ(SEL_FILLED, GetAlarmHostCmdInfo(&c));
    EXPECT_EQ(16400u, c.dwInterCommand);
    EXPECT_EQ(0x111296u, c.dwCommToDVR);
    EXPECT_EQ(520u, c.dwTempBufSize);
    // The point configurations: the sizes by count.
    c = HostContext(2058, 0x05000000, 3, 1);
    ASSERT_EQ(SEL_FILLED, GetAlarmHostCmdInfo(&c));
    // For 3 entries: 3 x 136 = 408 bytes of records, 4 + 3 x 80 = 244 to send, and a reply of 408
    // + 12 = 420 with a 4-byte status for each entry.
    EXPECT_EQ(408u, c.dwTempBufSize);
    EXPECT_EQ(244u, c.struSendProBuf.dwLen);
    EXPECT_EQ(420u, c.dwExpectRecvLen);
    EXPECT_EQ(12u, c.dwStatusListSize);
    c = HostContext(2059, 0x05000000, 3, 0);
    ASSERT_EQ(SEL_FILLED, GetAlarmHostCmdInfo(&c));
    // A write sends the same 244 bytes followed by the 408 of records, 652 in all, and gets back
    // only the 12 bytes of status.
    EXPECT_EQ(652u, c.struSendProBuf.dwLen);
    EXPECT_EQ(12u, c.dwExpectRecvLen);
    c = HostContext(2050, 0x05000000, 0, 1);
    ASSERT_EQ(SEL_FILLED, GetAlarmHostCmdInfo(&c));
    EXPECT_EQ(4u, c.struSendProBuf.dwLen);
    EXPECT_EQ(552u, c.dwExpectRecvLen);
}

TEST(AlarmHostRecords, TheEntryListRowsChooseTheirFormAndCheckTheirBuffers)
{
    std::vector<uint8_t> out(13248 * 2), cond(1024);
    // The last version with the older form and the first with the newer one, so the pair pins the
    // border exactly.
    const uint32_t kOld = 0x04013048, kNew = 0x04013049;
    // Builds a read of the entry list. A condSize of 0 also makes the condition pointer null, as
    // for a caller who gives no condition.
    auto get = [&](uint32_t version, uint32_t count, uint32_t outSize, uint32_t condSize) {
        CONFIG_PARAM c = HostContext(2064, version, count, 1);
        c.lpOutBuffer = out.data();
        c.dwOutBufferSize = outSize;
        c.lpCondBuffer = condSize ? cond.data() : nullptr;
        c.dwCondBufferSize = condSize;
        return c;
    };
    // Older devices: 17 entries are refused, 16 take 16 x 44 and 16 x 828.
    CONFIG_PARAM c = get(kOld, 17, 17 * 828, 0);
    SetLastErrorNumber(0);
    EXPECT_EQ(SEL_FAILED, GetAlarmHostCmdInfo(&c));
    EXPECT_EQ(17u, GetLastErrorNumber());
    c = get(kOld, 16, 16 * 828, 0);
    ASSERT_EQ(SEL_FILLED, GetAlarmHostCmdInfo(&c));
    EXPECT_EQ(2066u, c.dwInterCommand);
    EXPECT_EQ(0x111260u, c.dwCommToDVR);
    EXPECT_EQ(16u * 44, c.dwTempBufSize);
    EXPECT_EQ(16u * 828, c.dwSdkBufSize);
    EXPECT_EQ(16u * 44 + 4, c.dwExpectRecvLen);
    c = get(kOld, 16, 16 * 828 - 1, 0);
    EXPECT_EQ(SEL_FAILED, GetAlarmHostCmdInfo(&c));
    // A count of 0xFFFFFFFF asks for all entries and is sized as the full 16: 16 x 44 = 704 on the
    // wire, 4 more for the reply, and 16 x 828 = 13248 for the caller.
    c = get(kOld, 0xFFFFFFFF, 13248, 0);
    ASSERT_EQ(SEL_FILLED, GetAlarmHostCmdInfo(&c));
    EXPECT_EQ(704u, c.dwTempBufSize);
    EXPECT_EQ(13248u, c.dwSdkBufSize);
    EXPECT_EQ(708u, c.dwExpectRecvLen);
    EXPECT_EQ(1u, c.dwAllItems);
    // Newer devices: by condition; all entries in the 1792-byte reply.
    c = get(kNew, 5, 5 * 828, 20);
    ASSERT_EQ(SEL_FILLED, GetAlarmHostCmdInfo(&c));
    EXPECT_EQ(2064u, c.dwInterCommand);
    EXPECT_EQ(0x111294u, c.dwCommToDVR);
    EXPECT_EQ(5u * 112, c.dwTempBufSize);
    EXPECT_EQ(5u * 116, c.dwExpectRecvLen);
    // The request is 4 bytes plus 5 x 4 of condition. The reply carries 116 bytes for each entry,
    // 112 of record and 4 of status; the status list comes first, so the records start at 20.
    EXPECT_EQ(24u, c.struSendProBuf.dwLen);
    EXPECT_EQ(20u, c.dwParamOffset);
    EXPECT_EQ(20u, c.dwStatusListSize);
    EXPECT_EQ(1, c.bNeedCond);
    // Five entries need 20 bytes of condition and 19 are given.
    c = get(kNew, 5, 5 * 828, 19);
    EXPECT_EQ(SEL_FAILED, GetAlarmHostCmdInfo(&c));
    // 257 entries would need 1028 bytes of condition, 4 more than the 1024 given, while the output
    // size is large enough.
    c = get(kNew, 257, 257 * 828, 1024);
    EXPECT_EQ(SEL_FAILED, GetAlarmHostCmdInfo(&c));
    c = get(kNew, 0xFFFFFFFF, 13248, 0);
    ASSERT_EQ(SEL_FILLED, GetAlarmHostCmdInfo(&c));
    // All entries are 16 x 112 = 1792 bytes with no status words in front, and the request is 4
    // bytes because no condition goes with it.
    EXPECT_EQ(1792u, c.dwTempBufSize);
    EXPECT_EQ(1792u, c.dwExpectRecvLen);
    EXPECT_EQ(4u, c.struSendProBuf.dwLen);
    EXPECT_EQ(1u, c.dwAllItems);

    // Writes: -1 is refused on any device; the form by version 0x04013048.
    for (uint32_t version : {kOld, kNew}) {
        CONFIG_PARAM s = HostContext(2065, version, 0xFFFFFFFF, 0);
        s.lpSdkBuffer = out.data();
        s.dwSdkBufSize = uint32_t(out.size());
        s.lpCondBuffer = cond.data();
        s.dwCondBufferSize = uint32_t(cond.size());
        SetLastErrorNumber(0);
        EXPECT_EQ(SEL_FAILED, GetAlarmHostCmdInfo(&s));
        EXPECT_EQ(17u, GetLastErrorNumber());
        // The same context is used again after the refusal, so a failed call must not leave it in
        // a state that spoils the next one.
        s.dwCount = 3;
        ASSERT_EQ(SEL_FILLED, GetAlarmHostCmdInfo(&s));
        // The size is set to what 3 entries need, 2484, although the caller's buffer is much
        // larger.
        EXPECT_EQ(3u * 828, s.dwSdkBufSize);
        if (version == kNew) {
            EXPECT_EQ(2065u, s.dwInterCommand);
            EXPECT_EQ(0x111295u, s.dwCommToDVR);
            EXPECT_EQ(3u * 112, s.dwTempBufSize);
            // 4 bytes in front, then 4 of condition and 112 of record for each of the 3 entries:
            // 352.
            EXPECT_EQ(3u * 116 + 4, s.struSendProBuf.dwLen);
            EXPECT_EQ(16u, s.dwExpectRecvLen);
        } else {
            EXPECT_EQ(2067u, s.dwInterCommand);
            EXPECT_EQ(0x111261u, s.dwCommToDVR);
            EXPECT_EQ(3u * 44, s.dwTempBufSize);
            // The older form sends no condition: 3 x 44 bytes of records behind a 4-byte word,
            // hence the offset of 4 below.
            EXPECT_EQ(3u * 44 + 4, s.struSendProBuf.dwLen);
            EXPECT_EQ(4u, s.dwParamOffset);
        }
    }
}

TEST(AlarmHostRecords, MutationFuzzOfTheDispatchAndTheListsStaysInsideTheSpans)
{
    std::mt19937 rng(9494);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Takes its record by value, so the vector's own bytes stay as they are for the next round.
    auto mutate = [&](Bytes w) {
        for (int e = 1 + int(rng() % 8); e > 0; --e) {
            // A record may be empty, and a remainder by a size of 0 is undefined.
            if (!w.empty()) {
                w[rng() % w.size()] = uint8_t(rng());
            }
        }
        if (rng() % 4 == 0) {
            w.resize(rng() % (w.size() + 8));
        }
        return w;
    };
    for (auto& c : LoadVectors("alarmhost_config.vec")) {
        if (c.name.find("_get_0") == std::string::npos || c.Has("error")) {
            continue;
        }
        for (int i = 0; i < 60 && std::chrono::steady_clock::now() < deadline; ++i) {
            // The caller buffer has exactly the size of the vector's image, so a write past that
            // record leaves the allocation.
            Bytes w = mutate(c.Bytes("wire")), api(c.Bytes("before").size(), 0);
            const int r = RunConfigRecord(c.Text("cfg"), true, w, api);
            EXPECT_TRUE(r == 0 || r == -1) << c.name;
        }
    }
    // The entry lists with the device's count as it comes, all-entries mode too.
    for (auto& c : LoadVectors("alarmhost_lists.vec")) {
        if (std::stoi(c.Text("dir")) != 1) {
            continue;
        }
        for (int i = 0; i < 60 && std::chrono::steady_clock::now() < deadline; ++i) {
            // 13600 is 100 point records of 136 bytes and also covers the 16 x 828 = 13248 of a
            // full entry list.
            Bytes w = mutate(c.Bytes("wire")), api(13600, 0);
            const uint32_t all = rng() % 2;
            // In all-entries mode the count comes from the first word of the mutated reply and may
            // be anything up to 0xFFFFFFFF, as a device could send it. Otherwise it is 0 to 19,
            // which goes past the 16 entries a list holds on older devices.
            const uint32_t count = w.size() >= 4 && all ? GetBe32(w.data()) : uint32_t(rng() % 20);
            WireSpan ws{w.data(), w.size()};
            ApiSpan as{api.data(), api.size()};
            int r;
            if (c.Text("kind") == "point") {
                // The remainder keeps the count at 99 or less, so the records, at most 99 x 136 =
                // 13464 bytes, fit the 13600 handed over.
                r = ConvertAlarmHostPointCfg(count % 100, ws, ApiSpan{api.data(), 136 * 100}, 1);
            } else if (c.Text("kind") == "new") {
                r = ConvertAlarmHostEntryList(count, ws, as, 1, all);
            } else {
                r = ConvertAlarmHostEntryListOld(count, ws, as, 1, all);
            }
            EXPECT_TRUE(r == 0 || r == -1) << c.name;
        }
    }
}
