// The counted commands that the selector answers or serves with other
// commands, through the selector chain as the device-config exports fill the
// context: 9113 to 9117 from the user's login data and a scripted matrix
// status and decoder ability, 6021/6022 with their probe on the simulated
// device and the single-record fallback, 1018 through the cruise query. The
// other exports are recording stand-ins answering from the description's
// vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../usercontrol/UserTableTestSupport.h"
#include "ConfigDriver.h"
#include "VectorFile.h"
#include "module/config/count/CountRoads.h"

using namespace logintest;
using namespace usertest;
using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// A count asking for all items at once. It is no use as a factor for buffer lengths, so
// MatrixCountsThatLie sizes the condition as for one item; a served answer begins with a 32-bit
// number of entries.
constexpr uint32_t kAll = 0xFFFFFFFF;
const char kFile[] = "count.vec";

uint32_t U(const cfgtest::VectorCase& v, const char* k) { return uint32_t(std::stoul(v.Text(k))); }

// What the matrix status, ability and cruise stand-ins answer, and what they were asked.
struct Scripted {
    Bytes status;
    // Keyed by ability type; Ability answers only if the stored length equals the length asked
    // for.
    std::map<uint32_t, Bytes> abilities;
    // Left empty, it makes the cruise query fail with 12.
    Bytes cruise;
    Bytes workState;
    uint32_t workStateError = 0;
    std::vector<std::string> asked;
    // Channel and route of each cruise query in turn, so two values per call.
    std::vector<int32_t> cruiseArgs;
};
Scripted* g_script = nullptr;

int32_t StatusV41(int32_t, void* out)
{
    g_script->asked.push_back("status");
    std::memcpy(out, g_script->status.data(), g_script->status.size());
    return 1;
}

int32_t Ability(int32_t, uint32_t type, char*, uint32_t, char* out, uint32_t outLen)
{
    g_script->asked.push_back("ability " + std::to_string(type) + " " + std::to_string(outLen));
    auto a = g_script->abilities.find(type);
    // An ability that is not scripted, or is scripted in another length, fails with 23.
    if (a == g_script->abilities.end() || a->second.size() != outLen) {
        SetLastErrorNumber(23);
        return 0;
    }
    std::memcpy(out, a->second.data(), outLen);
    return 1;
}

int32_t Cruise(int32_t, int32_t channel, int32_t route, void* out)
{
    g_script->asked.push_back("cruise");
    g_script->cruiseArgs.push_back(channel);
    g_script->cruiseArgs.push_back(route);
    if (g_script->cruise.empty()) {
        SetLastErrorNumber(12);
        return 0;
    }
    // A fixed length is copied, so a scripted cruise must hold at least kPtzCruiseSize bytes.
    std::memcpy(out, g_script->cruise.data(), kPtzCruiseSize);
    return 1;
}

int32_t WorkState(int32_t, void* out)
{
    g_script->asked.push_back("work state");
    if (g_script->workStateError != 0) {
        SetLastErrorNumber(g_script->workStateError);
        return 0;
    }
    std::memcpy(out, g_script->workState.data(), g_script->workState.size());
    SetLastErrorNumber(0);
    return 1;
}

class CountRoads : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_device.reset(new simdev::Device(Options("base old\n" + std::string(kAccount))));
        AddRule("cmd=0x10200 status=1");
        m_id = LoginUser("127.0.0.2", m_device->TcpPort());
        // If the login fails, the rest of SetUp and the test body are skipped, but TearDown still
        // runs; that is why it checks m_id.
        ASSERT_GE(m_id, 0);
        // Taken after the login, so SentCommands leaves out the requests of the login itself.
        m_mark = m_device->GetRecorder().Requests().size();
        g_script = &m_script;
        ConfigReentry r = GetConfigReentry();
        r.MatrixGetDeviceStatus_V41 = &StatusV41;
        r.GetDeviceAbility = &Ability;
        r.GetPTZCruise = &Cruise;
        r.GetDVRWorkState_V30 = &WorkState;
        RegisterConfigReentry(&r);
    }
    void TearDown() override
    {
        g_script = nullptr;
        // The user is deleted while the device still exists; m_device goes only with the fixture
        // itself.
        if (m_id >= 0) {
            GetUserCtrl()->DelUser(m_id);
        }
    }
    void AddRule(const std::string& text) { m_device->GetScript().Add(MakeRule(text)); }
    std::vector<uint32_t> SentCommands()
    {
        std::vector<uint32_t> out;
        for (const simdev::Request& r : m_device->GetRecorder().RequestsFrom(m_mark)) {
            // 0x10200, which SetUp scripts for the whole fixture, is left out, so tests can
            // compare the list exactly.
            if (r.head.command != 0x10200) {
                out.push_back(r.head.command);
            }
        }
        return out;
    }
    // The login data bytes 265 to 268 the local answers read.
    void SetLoginCounts(const Bytes& four)
    {
        DEVICE_SUMMARY s = *GetUserCtrl()->GetDevSummaryByIndex(m_id);
        // Login byte 265 lies at offset 49, as the summary starts at byte 216; the four values
        // fill offsets 49 to 52.
        std::memcpy(reinterpret_cast<uint8_t*>(&s) + (265 - 216), four.data(), 4);
        ASSERT_EQ(0, GetUserCtrl()->SetDevSummaryByIndex(m_id, &s));
    }
    // The context as FLK_GetDeviceConfig / FLK_SetDeviceConfig fill it.
    CONFIG_PARAM Device(uint32_t command, bool get, uint32_t count, Bytes& cond, Bytes& rec, Bytes& status)
    {
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.lUserID = m_id;
        c.dwCommand = c.dwInterCommand = command;
        c.dwCount = count == 0 ? 1 : count;
        c.bNeedCond = 1;
        c.dwDirection = get ? 1 : 0;
        // The context keeps raw pointers into the caller's vectors, so these must outlive it and
        // must not be resized before the selectors run.
        c.lpCondBuffer = cond.empty() ? nullptr : cond.data();
        c.dwCondBufferSize = c.struSendProBuf.dwLen = uint32_t(cond.size());
        // A get names an output buffer; a set names its record as the SDK buffer and gives the
        // condition's length as the parameter offset.
        if (get) {
            c.lpOutBuffer = rec.data();
            c.dwOutBufferSize = uint32_t(rec.size());
        } else {
            c.lpSdkBuffer = rec.data();
            c.dwSdkBufSize = uint32_t(rec.size());
            c.dwParamOffset = uint32_t(cond.size());
            c.dwStatusListSize = 4 * c.dwCount;
        }
        c.lpStatusList = status.data();
        return c;
    }

    std::unique_ptr<simdev::Device> m_device;
    int32_t m_id = -1;
    size_t m_mark = 0;
    Scripted m_script;
};

TEST_F(CountRoads, MatrixItemsAnsweredFromTheLoginDataAndTheStatus)
{
    const auto cases = CachedVectors(kFile, "road_local_");
    ASSERT_EQ(19u, cases.size());
    for (const cfgtest::VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        cfgtest::RecordingExports exports;
        ConfigReentry r = GetConfigReentry();
        r.MatrixGetDeviceStatus_V41 = &StatusV41;
        r.GetDeviceAbility = &Ability;
        RegisterConfigReentry(&r);
        // A fresh script also empties asked, which the last check of each case relies on.
        m_script = Scripted{};
        m_script.status = v.Bytes("status");
        if (v.Has("ability")) {
            Bytes a = v.Bytes("ability");
            // The length of the vector's ability decides its type: kDecoderAbility624Size makes it
            // 624, any other length 608.
            m_script.abilities[a.size() == kDecoderAbility624Size ? 624 : 608] = a;
        }
        SetLoginCounts(v.Bytes("info"));
        const uint32_t count = U(v, "count");
        Bytes cond = v.Bytes("cond"), out(U(v, "buf"), 0xA5), status(4 * (count == kAll ? 1 : count), 0);
        CONFIG_PARAM c = Device(U(v, "cmd"), true, count, cond, out, status);
        c.wDevType = uint16_t(U(v, "dev_type"));
        SetLastErrorNumber(0);
        const int result = cfgtest::RunSelectors(&c);
        EXPECT_EQ(int(std::stol(v.Text("result"))), result);
        // Here keep means that the error is not checked at all.
        if (v.Text("error") != "keep") {
            EXPECT_EQ(U(v, "error"), GetLastErrorNumber());
        }
        EXPECT_EQ(v.Bytes("out"), out);
        EXPECT_EQ(v.Bytes("st"), status);
        // Nothing goes to the device, and a refused item asks for nothing.
        EXPECT_TRUE(SentCommands().empty());
        EXPECT_TRUE(exports.calls.empty());
        const bool badItem = v.name.find("9117_0") != std::string::npos || v.name.find("9117_9") != std::string::npos;
        EXPECT_EQ(badItem, m_script.asked.empty());
    }
}

// Login counts, ability groups and buffers that do not fit: a refusal or
// entries within the caller's buffer, never a read past the status record.
TEST_F(CountRoads, MatrixCountsThatLie)
{
    // The fixed seed gives the same 300 rounds on every run, so a failure can be repeated. Adding
    // or removing one rng call changes the values drawn after it.
    std::mt19937 rng(0x9113);
    m_script.status.assign(kMatrixStatusSize, 0x5A);
    for (int round = 0; round < 300; ++round) {
        Bytes a608(kDecoderAbility608Size), a624(kDecoderAbility624Size);
        for (uint8_t& b : a608) {
            // About a quarter of the bytes take any value and the rest stay under 12, so plausible
            // tables with some wild entries come up often.
            b = uint8_t(rng() % 4 == 0 ? rng() : rng() % 12);
        }
        for (uint8_t& b : a624) {
            b = uint8_t(rng() % 4 == 0 ? rng() : rng() % 8);
        }
        m_script.abilities[608] = a608;
        m_script.abilities[624] = a624;
        SetLoginCounts({uint8_t(rng()), uint8_t(rng()), uint8_t(rng() % 40), uint8_t(rng())});
        const uint32_t cmd = 9113 + rng() % 5;
        const uint32_t count = rng() % 3 == 0 ? kAll : 1 + rng() % 6;
        // The condition may be up to two bytes longer than the count needs (8 to 10 bytes for two
        // items), while the 8 status words cover the largest plain count, 6.
        Bytes cond(4 * (count == kAll ? 1 : count) + rng() % 3), out(rng() % 4000), status(4 * 8);
        for (uint8_t& b : cond) {
            b = uint8_t(rng() % 40);
        }
        // An empty output still needs a valid pointer, so one byte stands behind it; the length in
        // the context is set back to 0 below.
        Bytes holder = out.empty() ? Bytes(1) : out;
        CONFIG_PARAM c = Device(cmd, true, count, cond, holder, status);
        c.dwOutBufferSize = uint32_t(out.size());
        c.wDevType = rng() % 2 ? 201 : 0;
        const int r = cfgtest::RunSelectors(&c);
        ASSERT_TRUE(r == SEL_SERVED || r == SEL_FAILED) << r;
        if (r == SEL_SERVED && count == kAll) {
            uint32_t n;
            std::memcpy(&n, holder.data(), 4);
            EXPECT_LE(n, 32u);
        }
    }
}

TEST_F(CountRoads, MatrixItemsWithTheBitGoToTheDevice)
{
    Bytes cond(8, 1), out(2 * 52), status(8);
    CONFIG_PARAM c = Device(9113, true, 2, cond, out, status);
    // This bit turns the local answer into a device exchange: the selector only fills the context
    // and leaves the sending to its caller.
    SetConfigSupport(&c, SUPPORT_D, 0x20);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(0x111940u, c.dwCommToDVR);
    // 56 bytes per item for two items, 4 more each than the 52 in the caller's buffer.
    EXPECT_EQ(112u, c.dwExpectRecvLen);
    EXPECT_TRUE(m_script.asked.empty());
    // Without the bit and without a status to read: the stand-in's failure is the call's.
    ConfigReentry r = GetConfigReentry();
    r.MatrixGetDeviceStatus_V41 = nullptr;
    RegisterConfigReentry(&r);
    CONFIG_PARAM d = Device(9113, true, 2, cond, out, status);
    SetLastErrorNumber(0);
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&d));
    EXPECT_EQ(23u, GetLastErrorNumber());
}

TEST_F(CountRoads, StreamStatusProbedOnceThenTheCountedExchange)
{
    // A device that answers the probe: the counted exchange follows as sized.
    AddRule("cmd=0x116021 status=1 body=" + std::string(96, '0'));
    cfgtest::RecordingExports exports;
    Bytes cond(2 * 72, 0), out(40), status(8);
    CONFIG_PARAM c = Device(6021, true, 2, cond, out, status);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
    // Only the probe has gone out; the counted exchange is still to be sent from the filled
    // context.
    EXPECT_EQ((std::vector<uint32_t>{0x116021}), SentCommands());
    EXPECT_EQ(0x116021u, c.dwCommToDVR);
    EXPECT_EQ(48u, c.dwExpectRecvLen);
    EXPECT_EQ(0, c.byVarLenReply);
    EXPECT_TRUE(exports.calls.empty());

    // Another refusal than "not supported": 6021 takes a reply of any length, 6022 goes on as it is.
    m_device->GetScript().Clear();
    // Clear also drops the rule from SetUp, so it is added again.
    AddRule("cmd=0x10200 status=1");
    AddRule("cmd=0x116021 status=12");
    AddRule("cmd=0x116022 status=12");
    CONFIG_PARAM d = Device(6021, true, 2, cond, out, status);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&d));
    EXPECT_EQ(1, d.byVarLenReply);
    Bytes in(40);
    CONFIG_PARAM e = Device(6022, false, 2, cond, in, status);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&e));
    EXPECT_EQ(0, e.byVarLenReply);
    EXPECT_EQ(0x116022u, e.dwCommToDVR);
    EXPECT_TRUE(exports.calls.empty());

    // Sizes are checked before anything is sent.
    const size_t before = SentCommands().size();
    CONFIG_PARAM f = Device(6021, true, 2, cond, out, status);
    // Two records of 20 bytes need 40, so 39 is one short.
    f.dwOutBufferSize = 39;
    SetLastErrorNumber(0);
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&f));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(before, SentCommands().size());
}

TEST_F(CountRoads, StreamStatusFallsBackToTheSingleRecords)
{
    // Status 13 on the probe sends both commands to the single records 6013 and 6014; the 12 of
    // the test before did not.
    AddRule("cmd=0x116021 status=13");
    AddRule("cmd=0x116022 status=13");
    auto get = CachedVectors(kFile, "road_6021_");
    auto set = CachedVectors(kFile, "road_6022_");
    ASSERT_EQ(2u, get.size());
    for (const cfgtest::VectorCase& v : get) {
        SCOPED_TRACE(v.name);
        cfgtest::RecordingExports exports;
        exports.answers[6013] = v.Bytes("record");
        // The 0xEE in the status shows that success is written as zero and not just left out.
        Bytes cond = v.Bytes("cond"), out(20, 0xA5), status(4, 0xEE);
        CONFIG_PARAM c = Device(6021, true, 1, cond, out, status);
        SetLastErrorNumber(0);
        const int result = cfgtest::RunSelectors(&c);
        if (v.Text("error") != "keep") {
            EXPECT_EQ(SEL_FAILED, result);
            EXPECT_EQ(U(v, "error"), GetLastErrorNumber());
            EXPECT_TRUE(exports.calls.empty());
            continue;
        }
        ASSERT_EQ(SEL_SERVED, result);
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(6013u, exports.calls[0].command);
        EXPECT_EQ(int32_t(U(v, "channel")), exports.calls[0].channel);
        EXPECT_EQ(v.Bytes("item"), out);
        EXPECT_EQ(Bytes(4, 0), status);
        // The single record's failure: 23 fails the call, another error is the item's.
        exports.failures[6013] = 23;
        CONFIG_PARAM d = Device(6021, true, 1, cond, out, status);
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&d));
        EXPECT_EQ(23u, GetLastErrorNumber());
        exports.failures[6013] = 47;
        CONFIG_PARAM e = Device(6021, true, 1, cond, out, status);
        EXPECT_EQ(SEL_SERVED, cfgtest::RunSelectors(&e));
        // The item's status word is compared byte by byte in little-endian order, so 47 stands in
        // the first byte.
        EXPECT_EQ(Bytes({47, 0, 0, 0}), status);
    }
    for (const cfgtest::VectorCase& v : set) {
        SCOPED_TRACE(v.name);
        cfgtest::RecordingExports exports;
        Bytes cond = v.Bytes("cond"), in = v.Bytes("item"), keep = in, status(4, 0xEE);
        CONFIG_PARAM c = Device(6022, false, 1, cond, in, status);
        SetLastErrorNumber(0);
        const int result = cfgtest::RunSelectors(&c);
        EXPECT_EQ(keep, in);
        if (v.Text("error") != "keep") {
            EXPECT_EQ(SEL_FAILED, result);
            EXPECT_EQ(U(v, "error"), GetLastErrorNumber());
            EXPECT_TRUE(exports.calls.empty());
            continue;
        }
        ASSERT_EQ(SEL_SERVED, result);
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_TRUE(exports.calls[0].set);
        EXPECT_EQ(6014u, exports.calls[0].command);
        EXPECT_EQ(0, exports.calls[0].channel);
        EXPECT_EQ(v.Bytes("record"), exports.calls[0].body);
        EXPECT_EQ(Bytes(4, 0), status);
    }
    // Each call probed the device once.
    for (uint32_t cmd : SentCommands()) {
        // The single records went through the exports, so nothing but the two probe commands may
        // show up here.
        EXPECT_TRUE(cmd == 0x116021 || cmd == 0x116022) << std::hex << cmd;
    }
}

TEST_F(CountRoads, CruiseReadByTheConditionsChannelAndRoute)
{
    auto v = CachedVectors(kFile, "road_1018").at(0);
    m_script.cruise = v.Bytes("cruise");
    Bytes cond = v.Bytes("cond"), out(1604, 0xA5), status(4, 0xEE);
    CONFIG_PARAM c = Device(1018, true, 1, cond, out, status);
    // A channel other than 0 in cruiseArgs can then only come from the condition.
    c.lChannel = 0;
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
    EXPECT_EQ((std::vector<int32_t>{int32_t(U(v, "channel")), int32_t(U(v, "route"))}), m_script.cruiseArgs);
    EXPECT_EQ(v.Bytes("record"), out);
    EXPECT_EQ(Bytes(4, 0), status);
    EXPECT_TRUE(SentCommands().empty());

    // The query's failure is the call's; with the bit the device is asked 0x113310.
    m_script.cruise.clear();
    CONFIG_PARAM d = Device(1018, true, 1, cond, out, status);
    SetLastErrorNumber(0);
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&d));
    CONFIG_PARAM e = Device(1018, true, 1, cond, out, status);
    SetConfigSupport(&e, SUPPORT_F, 0x10);
    EXPECT_EQ(SEL_FILLED, cfgtest::RunSelectors(&e));
    EXPECT_EQ(0x113310u, e.dwCommToDVR);
    // Two queries in all, the served one and the failed one; the call with the bit set made none.
    EXPECT_EQ(2u, m_script.cruiseArgs.size() / 2);
}

TEST_F(CountRoads, WorkStateWidenedIntoTheCallersRecord)
{
    auto v = CachedVectors(kFile, "road_6189").at(0);
    m_script.workState = v.Bytes("state");
    Bytes none, out(kWorkStateRecordSize, 0xA5), status(4, 0xEE);
    CONFIG_PARAM c = Device(6189, true, 1, none, out, status);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(v.Bytes("record"), out);
    EXPECT_EQ(Bytes(4, 0), status);
    // A query refused by the device: the item's error, the record widened from nothing.
    m_script.workStateError = 12;
    CONFIG_PARAM d = Device(6189, true, 1, none, out, status);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
    EXPECT_EQ(Bytes({12, 0, 0, 0}), status);
    EXPECT_EQ(Bytes({0x18, 0x7B, 0x07, 0x00}), Bytes(out.begin(), out.begin() + 4));
    // No link at all, a buffer of another size, a set: the call fails.
    const struct {
        bool get;
        // error is scripted into the query, size is the caller's buffer, want the last error after
        // the call. Errors 7 and 10 fail the whole call, whereas the 12 above went into the item's
        // status.
        uint32_t error, size, want;
    } rows[] = {{true, 7, kWorkStateRecordSize, 7}, {true, 10, kWorkStateRecordSize, 10},
                {true, 0, kWorkStateRecordSize + 1, 17}, {false, 0, kWorkStateRecordSize, 17}};
    for (const auto& r : rows) {
        m_script.workStateError = r.error;
        Bytes rec(r.size);
        CONFIG_PARAM e = Device(6189, r.get, 1, none, rec, status);
        SetLastErrorNumber(0);
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&e));
        EXPECT_EQ(r.want, GetLastErrorNumber());
    }
    EXPECT_TRUE(SentCommands().empty());
}

TEST_F(CountRoads, AlarmListsThroughTheOlderRecord)
{
    auto v = CachedVectors(kFile, "road_6190").at(0);
    cfgtest::RecordingExports exports;
    exports.answers[1280] = v.Bytes("older");
    Bytes cond = v.Bytes("cond"), out(kAlarmListsRecordSize, 0xA5), status(4, 0xEE);
    CONFIG_PARAM c = Device(6190, true, 1, cond, out, status);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(v.Bytes("newer"), out);
    EXPECT_EQ(Bytes(4, 0), status);
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_EQ(1280u, exports.calls[0].command);
    EXPECT_EQ(int32_t(U(v, "channel")), exports.calls[0].channel);

    // The set runs the other way: the newer record is cut down to the older one and sent as 1281,
    // and the caller's record must come back unchanged.
    Bytes in = v.Bytes("newer"), keep = in;
    CONFIG_PARAM d = Device(6191, false, 1, cond, in, status);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
    ASSERT_EQ(2u, exports.calls.size());
    EXPECT_TRUE(exports.calls[1].set);
    EXPECT_EQ(1281u, exports.calls[1].command);
    EXPECT_EQ(int32_t(U(v, "channel")), exports.calls[1].channel);
    EXPECT_EQ(v.Bytes("reduced"), exports.calls[1].body);
    EXPECT_EQ(keep, in);

    // A set names its channel by the condition; without one nothing is sent.
    Bytes none;
    CONFIG_PARAM e = Device(6191, false, 1, none, in, status);
    SetLastErrorNumber(0);
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&e));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // Still the two calls from above, so the refusal came before any export was used.
    EXPECT_EQ(2u, exports.calls.size());
    EXPECT_TRUE(SentCommands().empty());
}

} // namespace
