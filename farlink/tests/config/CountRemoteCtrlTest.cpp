// The remote-control members through the table chain and the converter chain
// in their order, as the remote-control export runs them, against the bodies
// of their own description: 3402 in both device forms, the tool group with
// 9032 on both roads (the older one through the matrix remote-play export),
// 20001's mask, 3313's version rule and the 0x116301 start.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigReentry.h"
#include "module/config/ConfigRemoteCtrlChain.h"
#include "module/config/camera/IpcCfg.h"
#include "module/config/remote/RemoteCtrlRecords.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using cfgtest::VectorCase;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kUntouched = 4242;

uint32_t U(const VectorCase& v, const char* k) { return uint32_t(std::stoul(v.Text(k))); }

struct Sent {
    int result = 0;     // as the export sees it: 1 done, 0 filled, -1 failed
    uint32_t error = 0;
    uint32_t dev = 0;
    Bytes body;
    bool converted = false;
};

// The export's two chains over one context.
Sent RunChains(uint32_t command, Bytes& api, uint8_t supportC, uint8_t supportE)
{
    REMOTE_CTRL_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.lUserID = 3;
    c.dwCommand = command;
    c.lpSdkBuffer = api.data();
    c.dwSdkBufSize = uint32_t(api.size());
    c.bChanAsCond = 1;
    SetConfigSupport(&c, SUPPORT_C, supportC);
    SetConfigSupport(&c, SUPPORT_E, supportE);
    SetLastErrorNumber(kUntouched);
    Sent s;
    s.result = -2;
    for (const RemoteCtrlSlot& slot : kRemoteCtrlSlots) {
        if (slot.fn != nullptr && (s.result = slot.fn(&c)) >= -1) {
            break;
        }
    }
    s.error = GetLastErrorNumber();
    if (s.result != 0) {
        return s;
    }
    Bytes wire(c.dwTempBufSize, 0xEE);
    c.lpWireBuffer = wire.data();
    for (const RemoteCtrlConverterSlot& slot : kRemoteCtrlConverterSlots) {
        if (slot.fn != nullptr && slot.fn(&c) == 0) {
            s.converted = true;
            break;
        }
    }
    s.error = GetLastErrorNumber();
    s.dev = c.dwCommToDVR;
    s.body = wire;
    // The tool group clears the channel flag of its own commands and no other.
    EXPECT_EQ(command == 6403 || command == 6404 || command == 9032 ? 0 : 1, c.bChanAsCond);
    return s;
}

// The matrix remote-play export as the older 9032 road calls it.
struct RemotePlay {
    static RemotePlay* self;
    int32_t user = -1;
    uint32_t channel = 0;
    Bytes record;
    uint32_t failWith = 0;
    RemotePlay()
    {
        self = this;
        ConfigReentry r{};
        r.MatrixSetRemotePlay = &Play;
        r.GetLastError = &Last;
        RegisterConfigReentry(&r);
    }
    ~RemotePlay()
    {
        RegisterConfigReentry(nullptr);
        self = nullptr;
    }
    static int32_t Play(int32_t u, uint32_t ch, void* rec)
    {
        self->user = u;
        self->channel = ch;
        const uint8_t* p = static_cast<const uint8_t*>(rec);
        self->record.assign(p, p + 252);
        SetLastErrorNumber(self->failWith);
        return self->failWith == 0;
    }
    static uint32_t Last() { return GetLastErrorNumber(); }
};
RemotePlay* RemotePlay::self = nullptr;

} // namespace

TEST(CountRemoteCtrl, ChainsBuildTheDescribedBodies)
{
    size_t ran = 0;
    for (const char* prefix :
         {"rc_3402", "rc_20001", "rc_20002", "rc_6403", "rc_6404", "rc_9032_new", "rc_6138", "rc_6144"}) {
        for (const VectorCase& v : LoadVectors("count.vec", prefix)) {
            SCOPED_TRACE(v.name);
            Bytes api = v.Bytes("api");
            const Bytes before = api;
            const Sent s = RunChains(U(v, "cmd"), api, v.Has("supc") ? uint8_t(U(v, "supc")) : 0,
                               v.Has("supe") ? uint8_t(U(v, "supe")) : 0);
            ++ran;
            EXPECT_EQ(before, api);
            if (std::stoi(v.Text("result")) != 0) {
                // Refused in the table (nothing to send) or by the converter.
                EXPECT_TRUE(s.result == -1 || !s.converted);
                EXPECT_EQ(U(v, "error"), s.error);
                continue;
            }
            ASSERT_EQ(0, s.result) << s.error;
            EXPECT_TRUE(s.converted);
            EXPECT_EQ(U(v, "dev"), s.dev);
            EXPECT_EQ(v.Bytes("body"), s.body);
        }
    }
    EXPECT_GT(ran, 20u);
}

TEST(CountRemoteCtrl, TheOlder9032RoadGoesThroughTheMatrixRemotePlay)
{
    for (const VectorCase& v : LoadVectors("count.vec", "rc_9032_old")) {
        SCOPED_TRACE(v.name);
        RemotePlay play;
        Bytes api = v.Bytes("api");
        const Sent s = RunChains(9032, api, 0, 0);
        if (std::stoi(v.Text("result")) != 0) {
            EXPECT_EQ(-1, s.result);
            EXPECT_EQ(U(v, "error"), s.error);
            EXPECT_TRUE(play.record.empty());
            continue;
        }
        EXPECT_EQ(1, s.result);
        EXPECT_EQ(0u, s.error);
        EXPECT_EQ(3, play.user);
        EXPECT_EQ(U(v, "dec"), play.channel);
        EXPECT_EQ(v.Bytes("record"), play.record);
    }
    // A failing remote play fails the call with its error; without the export: 23.
    Bytes api(428, 0);
    api[0] = 0xAC;
    api[1] = 0x01;
    {
        RemotePlay play;
        play.failWith = 47;
        const Sent s = RunChains(9032, api, 0, 0);
        EXPECT_EQ(-1, s.result);
        EXPECT_EQ(47u, s.error);
    }
    const Sent s = RunChains(9032, api, 0, 0);
    EXPECT_EQ(-1, s.result);
    EXPECT_EQ(23u, s.error);
}

TEST(CountRemoteCtrl, ShortCallerRecordsAreRefusedBeforeAnyRead)
{
    for (uint32_t command : {3402u, 6403u, 6404u, 9032u, 20001u, 20002u}) {
        SCOPED_TRACE(command);
        Bytes api(20, 0);
        const Sent s = RunChains(command, api, 0x20, 0x04);
        EXPECT_EQ(-1, s.result);
        EXPECT_EQ(17u, s.error);
    }
    Bytes api(8, 0);
    EXPECT_EQ(-2, RunChains(12345, api, 0, 0).result);
}

TEST(CountRemoteCtrl, VersionRuleAndStartRecord)
{
    for (const VectorCase& v : LoadVectors("count.vec", "rc_3313")) {
        SCOPED_TRACE(v.name);
        Bytes api = v.Bytes("api"), wire(12, 0xEE);
        ASSERT_EQ(0, ConvertCfg3313(wire.data(), api.data(), 0, U(v, "version")));
        EXPECT_EQ(v.Bytes("body"), wire);
    }
    for (const VectorCase& v : LoadVectors("count.vec", "rc_116301")) {
        SCOPED_TRACE(v.name);
        Bytes api = v.Bytes("api"), wire(68, 0xEE);
        ASSERT_EQ(0, ConvertCfg0x116301(wire.data(), api.data(), 0));
        EXPECT_EQ(v.Bytes("body"), wire);
    }
    uint8_t b[80] = {80};
    SetLastErrorNumber(kUntouched);
    EXPECT_EQ(-1, ConvertCfg3313(b, b, 1, 0));
    EXPECT_EQ(-1, ConvertCfg0x116301(b, b, 1));
    EXPECT_EQ(kUntouched, GetLastErrorNumber());
}

// The camera unit's small records: zeroed wire, versioned head, the fields.
TEST(CountRemoteCtrl, GateLampVehicleAndSmallRecords)
{
    struct Row {
        int (*fn)(uint8_t*, const uint8_t*, int, uint8_t);
        uint32_t size;
    } rows[] = {{ConvertBarrierGateCfg, 24}, {ConvertGateLampCfg, 24}, {ConvertVehicleDelCfg, 136},
                {ConvertCfg3278, 132}, {ConvertCfg3409, 72}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.size);
        Bytes api(r.size), wire(r.size, 0xEE);
        for (uint32_t i = 0; i < r.size; ++i) {
            api[i] = uint8_t(i + 1);
        }
        std::memcpy(api.data(), &r.size, 4);
        ASSERT_EQ(0, r.fn(wire.data(), api.data(), 0, 0));
        EXPECT_EQ(r.size, uint32_t(wire[0] << 8 | wire[1]));
        EXPECT_EQ(0, wire[2]);
        EXPECT_EQ((Bytes{8, 7, 6, 5}), Bytes(wire.begin() + 4, wire.begin() + 8));
        EXPECT_EQ(9, wire[8]);
        EXPECT_EQ(r.size == 72 ? 0 : 10, wire[9]);
        if (r.size == 136) {
            EXPECT_EQ(Bytes(api.begin() + 8, api.begin() + 24), Bytes(wire.begin() + 8, wire.begin() + 24));
            EXPECT_EQ(0, wire[112]);
        }
        // A wrong size leaves the wire zeroed; the get direction sets nothing.
        api[0] += 1;
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, r.fn(wire.data(), api.data(), 0, 0));
        EXPECT_EQ(17u, GetLastErrorNumber());
        EXPECT_EQ(Bytes(r.size, 0), wire);
        SetLastErrorNumber(kUntouched);
        EXPECT_EQ(-1, r.fn(wire.data(), api.data(), 1, 0));
        EXPECT_EQ(kUntouched, GetLastErrorNumber());
    }
}

// 1722 and 2013 both ways against the description; a wrong size sends nothing.
TEST(CountRemoteCtrl, DecoderAndAlarmHostRecords)
{
    for (const VectorCase& v : LoadVectors("count.vec", "ur_")) {
        SCOPED_TRACE(v.name);
        const bool is1722 = v.Text("rec") == "1722";
        const size_t size = is1722 ? 48 : 76;
        int (*fn)(uint8_t*, uint8_t*, int) = is1722 ? ConvertCfg1722 : ConvertCfg2013;
        Bytes src = v.Bytes("src"), out(size, 0xA5);
        const Bytes before = src;
        SetLastErrorNumber(kUntouched);
        const int r = v.Text("get") == "1" ? fn(src.data(), out.data(), 1) : fn(out.data(), src.data(), 0);
        EXPECT_EQ(std::stoi(v.Text("result")), r);
        EXPECT_EQ(v.Text("error") == "keep" ? kUntouched : U(v, "error"), GetLastErrorNumber());
        if (r == 0) {
            EXPECT_EQ(v.Bytes("out"), out);
        } else {
            EXPECT_EQ(Bytes(size, 0xA5), out);
        }
        EXPECT_EQ(before, src);
    }
}

// The camera unit's records built here, both ways against their description,
// and through the camera unit's remote-control converter with the buffers it
// is given checked against each record's sizes.
TEST(CountCameraCtrlRecords, AgainstTheDescriptionAndThroughTheUnit)
{
    typedef int (*Fn)(uint8_t*, uint8_t*, int);
    const std::map<std::string, Fn> fns = {
        {"3316", ConvertCfg3316}, {"3247", ConvertCfg3247}, {"3386", ConvertResumeInitTrackPosCfg}};
    constexpr uint32_t kUntouched = 4242;
    const auto cases = cfgtest::LoadVectors("count.vec", "camctl_");
    ASSERT_EQ(18u, cases.size());
    for (const cfgtest::VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        const bool get = v.Text("get") == "1";
        std::vector<uint8_t> src = v.Bytes("src"), out(get ? 80 : 76, 0xA5);
        const std::vector<uint8_t> keep = src, before = out;
        SetLastErrorNumber(kUntouched);
        const Fn fn = fns.at(v.Text("rec"));
        const int r = get ? fn(src.data(), out.data(), 1) : fn(out.data(), src.data(), 0);
        EXPECT_EQ(std::stoi(v.Text("result")), r);
        EXPECT_EQ(v.Text("error") == "keep" ? kUntouched : uint32_t(std::stoul(v.Text("error"))), GetLastErrorNumber());
        const std::vector<uint8_t> want = v.Bytes("out");
        if (r == 0) {
            EXPECT_EQ(want, std::vector<uint8_t>(out.begin(), out.begin() + want.size()));
        } else {
            EXPECT_EQ(before, out);
        }
        EXPECT_EQ(keep, src);
        if (get || r != 0) {
            continue;
        }
        // The same set through the camera unit, and with a caller record one byte short.
        REMOTE_CTRL_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwCommand = uint32_t(std::stoul(v.Text("rec")));
        std::vector<uint8_t> wire(want.size(), 0xEE);
        c.lpWireBuffer = wire.data();
        c.dwTempBufSize = uint32_t(wire.size());
        c.lpSdkBuffer = src.data();
        c.dwSdkBufSize = uint32_t(src.size());
        EXPECT_EQ(0, ConvertIPCRemoteCtrlParam(&c));
        EXPECT_EQ(want, wire);
        c.dwSdkBufSize -= 1;
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertIPCRemoteCtrlParam(&c));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}

// 6147 both ways: the size and the constant written whatever arrived, texts
// cut to one byte less than their field, the two times' years swapped.
TEST(CountRemoteCtrlRecords, Record6147AgainstTheDescription)
{
    const auto cases = cfgtest::LoadVectors("count.vec", "r6147_");
    ASSERT_EQ(6u, cases.size());
    for (const cfgtest::VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        const bool get = v.Text("get") == "1";
        std::vector<uint8_t> src = v.Bytes("src"), out(1296, 0xA5);
        const std::vector<uint8_t> keep = src;
        ASSERT_EQ(0, get ? ConvertCfg6147(src.data(), out.data(), 1) : ConvertCfg6147(out.data(), src.data(), 0));
        EXPECT_EQ(v.Bytes("out"), out);
        EXPECT_EQ(keep, src);
        if (get && v.name == "r6147_get_0") {
            EXPECT_EQ(std::string(31, 'A'), std::string(reinterpret_cast<const char*>(&out[52])));
        }
    }
}
