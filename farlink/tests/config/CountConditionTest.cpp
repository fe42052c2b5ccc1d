// The counted calls' condition blocks against the vectors of their own
// description: every form by config id (count words, -1, the capability
// forms, the copied and one-word forms), the item records with wrong sizes
// and short buffers, the status list in place, the remote-configuration
// start conditions, and a bounded mutation fuzz of the block writer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigCondition.h"
#include "module/config/count/ConvertCondItems.h"
#include "module/config/count/ConvertDecoderConds.h"
#include "module/config/count/ConvertRemoteConfigCond.h"
#include "module/config/count/ConvertSetDeviceConfigExResult.h"
#include "module/config/count/ConvertCfg3387Cond.h"
#include "module/config/familyc/FamilyCConds.h"
#include "module/config/familyc/VideoBatchConds.h"
#include "module/config/xvr/XvrSearchConds.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using cfgtest::VectorCase;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kUntouched = 4242;

std::string Hex(const Bytes& b)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

struct Outcome {
    int result;
    uint32_t error;
    Bytes body;
};

// Runs the block writer as the counted exports call it: a zeroed send buffer
// of the row's length, the caller's conditions, the capability bytes.
Outcome RunBlock(uint32_t cfg, uint32_t count, const Bytes* cond, uint32_t bodyLen, uint8_t supd, uint8_t supf,
            uint8_t rv, int32_t need)
{
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwInterCommand = cfg;
    c.dwCount = count;
    c.bNeedCond = need;
    c.byConvFlag = rv;
    SetConfigSupport(&c, SUPPORT_D, supd);
    SetConfigSupport(&c, SUPPORT_F, supf);
    // The condition gets a buffer of its own size so that reads past it show under ASan.
    std::vector<uint8_t> condCopy;
    if (cond != nullptr) {
        condCopy = *cond;
        c.lpCondBuffer = condCopy.empty() ? nullptr : condCopy.data();
        c.dwCondBufferSize = uint32_t(condCopy.size());
    }
    Bytes body(bodyLen, 0);
    c.struSendProBuf.pBuf = bodyLen != 0 ? body.data() : nullptr;
    c.struSendProBuf.dwLen = bodyLen;
    SetLastErrorNumber(kUntouched);
    Outcome o;
    o.result = ConvertCfgCondHostToNet(&c);
    o.error = GetLastErrorNumber();
    o.body = body;
    EXPECT_TRUE(cond == nullptr || *cond == condCopy) << "the caller's conditions were changed";
    return o;
}

Outcome RunCase(const VectorCase& v)
{
    Bytes cond;
    const bool haveCond = v.Has("cond");
    if (haveCond) {
        cond = v.Bytes("cond");
    }
    return RunBlock(uint32_t(std::stoul(v.Text("cfg"))), uint32_t(std::stoul(v.Text("count"))), haveCond ? &cond : nullptr,
               uint32_t(std::stoul(v.Text("body_len"))), uint8_t(std::stoul(v.Text("supd"))),
               uint8_t(std::stoul(v.Text("supf"))), uint8_t(std::stoul(v.Text("rv"))),
               int32_t(std::stol(v.Text("need"))));
}

std::vector<VectorCase> ConditionCases()
{
    std::vector<VectorCase> out;
    for (const VectorCase& v : LoadVectors("count.vec")) {
        if (v.Has("cfg")) {
            out.push_back(v);
        }
    }
    return out;
}

} // namespace

TEST(CountConditions, EveryFormAgainstTheDescription)
{
    const std::vector<VectorCase> cases = ConditionCases();
    ASSERT_FALSE(cases.empty()) << "count.vec missing";
    for (const VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        const Outcome o = RunCase(v);
        EXPECT_EQ(std::stoi(v.Text("result")), o.result);
        const std::string e = v.Text("error");
        EXPECT_EQ(e == "keep" ? kUntouched : uint32_t(std::stoul(e)), o.error);
        EXPECT_EQ(v.Text("body"), Hex(o.body));
    }
}

// The named cases, each stated once more in plain words.
TEST(CountConditions, TheBlocksTheCallsRelyOn)
{
    // -1 with no condition: the single word 0xFFFFFFFF.
    Outcome o = RunBlock(9007, 0xFFFFFFFF, nullptr, 4, 0, 0, 0, 1);
    EXPECT_EQ(0, o.result);
    EXPECT_EQ("ffffffff", Hex(o.body));
    // 2050: one channel at offset 0, no count word.
    Bytes ch = {0x05, 0x00, 0x00, 0x00};
    o = RunBlock(2050, 1, &ch, 4, 0, 0, 0, 1);
    EXPECT_EQ(0, o.result);
    EXPECT_EQ("00000005", Hex(o.body));
    // 1745 without supportF bit 2: nothing is written and the call goes on.
    Bytes vcs(32, 0x77);
    o = RunBlock(1745, 1, &vcs, 32, 0, 0, 0, 1);
    EXPECT_EQ(0, o.result);
    EXPECT_EQ(Bytes(32, 0), o.body);
    // A second stream identifier of size 71 stops after the first item.
    Bytes streams(144, 0);
    streams[0] = 72;
    streams[72] = 71;
    streams[4] = 'A';
    o = RunBlock(6019, 2, &streams, 148, 0, 0, 0, 1);
    EXPECT_EQ(-1, o.result);
    EXPECT_EQ(uint8_t('A'), o.body[8]);
    EXPECT_EQ(0, o.body[4 + 72 + 3]);
}

TEST(CountConditions, ItemConvertersRefuseNullBuffers)
{
    uint8_t b[128] = {};
    struct Row {
        const char* what;
        int (*fn)(uint32_t, uint8_t*, const uint8_t*);
    } rows[] = {
        {"stream", ConvertStreamInfoCondHostToNet},
        {"device id", ConvertDeviceIDInfoHostToNet},
        {"trigger", ConvertItcVideoTrigCond},
        {"multi-stream", ConvertMutiStreamCompressionCondHostToNet},
        {"stream compression", ConvertStreamCompressionCondHostToNet},
        {"decoder wall", ConvertDecoderWall},
        {"ftp", ConvertFTPCTGV40Cond},
        {"9020", ConvertCfg9020},
        {"preset list", ConvertPrestcfgHostToNet},
        {"cruise list", ConvertPtzCruiseCfgHostToNet},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, r.fn(1, nullptr, b));
        EXPECT_EQ(17u, GetLastErrorNumber());
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, r.fn(1, b, nullptr));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
    // The channel list writes exactly count numbers: 0 writes none.
    uint8_t wire[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    uint8_t api[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(0, ConvertChanInfoHostToNet(0, wire, api, 0));
    EXPECT_EQ(0xEE, wire[0]);
    EXPECT_EQ(0, ConvertDecoderWall(0, wire, api));
    EXPECT_EQ(1, wire[3]);
    EXPECT_EQ(0xEE, wire[4]);
}

// The caller-to-device-only conditions: a null buffer is 17, the other
// direction -1 with the last error left alone and nothing written.
TEST(CountConditions, WriteOnlyConditionsRefuseTheOtherDirection)
{
    struct Row {
        const char* what;
        uint32_t apiSize;
        std::function<int(uint8_t*, const uint8_t*, int)> fn;
    } rows[] = {
        {"channel items", kChannelIndexCondSize,
         [](uint8_t* w, const uint8_t* a, int d) { return ConvertChannelIndexCond(1, w, a, d); }},
        {"search", kMrdSearchCondSize, ConvertMRDSearchCond},
        {"access channel", kAccessChannelCondApiSize, ConvertAccessDeviceChannelCond},
        {"preview switch", kPreviewSwitchCondSize, ConvertPreviewSwitchCond},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes api(r.apiSize, 0x31), wire(r.apiSize, 0xEE);
        std::memcpy(api.data(), &r.apiSize, 4);
        SetLastErrorNumber(kUntouched);
        EXPECT_EQ(-1, r.fn(wire.data(), api.data(), 1));
        EXPECT_EQ(kUntouched, GetLastErrorNumber());
        EXPECT_EQ(Bytes(r.apiSize, 0xEE), wire);
        EXPECT_EQ(-1, r.fn(nullptr, api.data(), 0));
        EXPECT_EQ(17u, GetLastErrorNumber());
        SetLastErrorNumber(kUntouched);
        EXPECT_EQ(-1, r.fn(wire.data(), nullptr, 0));
        EXPECT_EQ(17u, GetLastErrorNumber());
        SetLastErrorNumber(kUntouched);
        ASSERT_EQ(0, r.fn(wire.data(), api.data(), 0));
        EXPECT_EQ(kUntouched, GetLastErrorNumber());
    }
    // The cruise list of count 3 is still one 20-byte entry behind the count word.
    Bytes lists(60, 0);
    lists[0] = 20;
    lists[4] = 7;
    const Outcome o = RunBlock(3225, 3, &lists, 24, 0, 0, 0, 1);
    EXPECT_EQ(0, o.result);
    EXPECT_EQ("00000003" "00000014" "00000007" "00000000" "0000000000000000", Hex(o.body));
}

TEST(CountConditions, DecoderConditionsBothWays)
{
    // 9009 packed and split again; the unpacked form keeps a and b.
    uint8_t api[28] = {28, 0, 0, 0, 0x45, 0x23, 0, 0, 0x12, 0, 0, 0, 3, 0, 0, 0};
    uint8_t wire[8] = {};
    ASSERT_EQ(0, ConvertCond9009(wire, api, 0, 0x80));
    EXPECT_EQ("03122345", Hex(Bytes(wire, wire + 4)));
    uint8_t back[28];
    std::memset(back, 0xCC, sizeof back);
    ASSERT_EQ(0, ConvertCond9009(wire, back, 1, 0x80));
    EXPECT_EQ(Hex(Bytes(api, api + 28)), Hex(Bytes(back, back + 28)));
    // 1724 there and back: the address texts survive, the account fields are the caller's.
    uint8_t a1724[kCond1724ApiSize] = {};
    a1724[0] = 176;
    a1724[4] = 9;
    a1724[8] = 10;
    std::memcpy(a1724 + 12, "192.168.7.9", 11);
    std::memcpy(a1724 + 28, "fe80::7", 7);
    a1724[156] = 0x34;
    a1724[157] = 0x12;
    uint8_t w1724[kCond1724WireSize] = {};
    ASSERT_EQ(0, ConvertCond1724(w1724, a1724, 0));
    uint8_t r1724[kCond1724ApiSize];
    ASSERT_EQ(0, ConvertCond1724(w1724, r1724, 1));
    EXPECT_EQ(Hex(Bytes(a1724, a1724 + sizeof a1724)), Hex(Bytes(r1724, r1724 + sizeof r1724)));
    w1724[3] = 55;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertCond1724(w1724, r1724, 1));
    EXPECT_EQ(6u, GetLastErrorNumber());
    // Channel lists come back as they went.
    uint8_t list[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, wl[12], rl[12];
    ASSERT_EQ(0, ConvertChanInfoHostToNet(3, wl, list, 0));
    ASSERT_EQ(0, ConvertChanInfoHostToNet(3, wl, rl, 1));
    EXPECT_EQ(0, std::memcmp(list, rl, 12));
}

TEST(CountConditions, StatusListInPlaceKeepsTheLastError)
{
    const std::vector<VectorCase> cases = LoadVectors("count.vec", "status_");
    ASSERT_EQ(1u, cases.size());
    Bytes list = cases[0].Bytes("device");
    SetLastErrorNumber(kUntouched);
    ASSERT_EQ(0, ConvertCfgStatusList(uint32_t(list.size() / 4), list.data(), list.data()));
    EXPECT_EQ(cases[0].Text("caller"), Hex(list));
    EXPECT_EQ(kUntouched, GetLastErrorNumber());
    // Two lists: the device's stays as it was.
    Bytes device = cases[0].Bytes("device"), caller(device.size(), 0);
    ASSERT_EQ(0, ConvertCfgStatusList(uint32_t(device.size() / 4), device.data(), caller.data()));
    EXPECT_EQ(cases[0].Text("caller"), Hex(caller));
    EXPECT_EQ(cases[0].Text("device"), Hex(device));
    EXPECT_EQ(-1, ConvertCfgStatusList(1, nullptr, caller.data()));
    EXPECT_EQ(-1, ConvertCfgStatusList(1, device.data(), nullptr));
}

TEST(CountConditions, RemoteConfigurationStartConditions)
{
    for (const VectorCase& v : LoadVectors("count.vec", "r6202_set")) {
        SCOPED_TRACE(v.name);
        Bytes api = v.Bytes("api"), wire(kCfg6202WireSize, 0xEE);
        ASSERT_EQ(0, ConvertCfg6202(wire.data(), api.data(), 0));
        EXPECT_EQ(v.Text("wire"), Hex(wire));
        EXPECT_EQ(v.Text("api"), Hex(api));
    }
    for (const VectorCase& v : LoadVectors("count.vec", "r6202_get")) {
        SCOPED_TRACE(v.name);
        Bytes wire = v.Bytes("wire"), api(kCfg6202ApiSize, 0xEE);
        ASSERT_EQ(0, ConvertCfg6202(wire.data(), api.data(), 1));
        EXPECT_EQ(v.Text("api"), Hex(api));
    }
    for (const VectorCase& v : LoadVectors("count.vec", "r3370")) {
        SCOPED_TRACE(v.name);
        Bytes api = v.Bytes("api"), wire(kCfg3370Size, 0xEE);
        ASSERT_EQ(0, ConvertCfg3370(wire.data(), api.data()));
        EXPECT_EQ(v.Text("wire"), Hex(wire));
    }
    uint8_t b[72] = {};
    EXPECT_EQ(-1, ConvertCfg6202(nullptr, b, 0));
    EXPECT_EQ(-1, ConvertCfg6202(b, nullptr, 1));
    EXPECT_EQ(-1, ConvertCfg3370(nullptr, b));
}

// Counts, sizes and capability bytes that lie: the block writer stays inside
// the buffers it was given (ASan), and a failure is always -1.
TEST(CountConditions, MutatedRequestsStayInTheirBuffers)
{
    const std::vector<VectorCase> cases = ConditionCases();
    ASSERT_FALSE(cases.empty());
    std::mt19937 rng(9216);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const uint32_t counts[] = {0, 1, 2, 7, 255, 256, 257, 0x10000, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
    for (int round = 0; round < 4000 && std::chrono::steady_clock::now() < until; ++round) {
        const VectorCase& v = cases[rng() % cases.size()];
        Bytes cond = v.Has("cond") ? v.Bytes("cond") : Bytes(rng() % 64);
        for (int k = rng() % 6; k > 0 && !cond.empty(); --k) {
            cond[rng() % cond.size()] = uint8_t(rng());
        }
        if (!cond.empty() && rng() % 3 == 0) {
            cond.resize(rng() % cond.size());
        }
        const uint32_t count = rng() % 2 ? counts[rng() % (sizeof counts / sizeof counts[0])] : rng() % 12;
        uint32_t bodyLen = uint32_t(std::stoul(v.Text("body_len")));
        bodyLen = rng() % 2 ? bodyLen : rng() % (bodyLen + 16);
        const Outcome o = RunBlock(uint32_t(std::stoul(v.Text("cfg"))), count, cond.empty() ? nullptr : &cond, bodyLen,
                              uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), int32_t(rng() % 2));
        EXPECT_TRUE(o.result == 0 || o.result == -1);
    }
}

TEST(CountConditions, OnlyTheWallOutputSetHasAResultAfterItsStatusWords)
{
    uint8_t reply[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0xA, 0xB, 0xC, 0xD};
    uint32_t out[2] = {0, 0xEEEEEEEE};
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCommand = 1735;
    c.dwCount = 1;
    c.lpOutPart = reply + 8;
    c.dwDVRReturn = 12;
    c.dwStatusListSize = 8;
    c.lpOutBuffer = out;
    c.dwOutBufferSize = sizeof out;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertSetDeviceConfigExResult(&c));
    EXPECT_EQ(17u, GetLastErrorNumber());
    c.dwCommand = 1736;
    ASSERT_EQ(0, ConvertSetDeviceConfigExResult(&c)) << GetLastErrorNumber();
    EXPECT_EQ(0x0A0B0C0Du, out[0]);
    EXPECT_EQ(0xEEEEEEEEu, out[1]);
    // The values are bounded by the reply: none behind the status words.
    c.dwDVRReturn = 8;
    EXPECT_EQ(-1, ConvertSetDeviceConfigExResult(&c));
}

TEST(CountConditions, TheRemoteConfigurationStartConditionsOf3387To3391)
{
    const std::vector<VectorCase> cases = LoadVectors("count.vec", "c3387_");
    ASSERT_EQ(8u, cases.size());
    for (const VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        Bytes api = v.Bytes("api");
        Bytes wire(1548, 0xEE);
        SetLastErrorNumber(0);
        const int r = ConvertCfg3387Cond(uint32_t(std::stoul(v.Text("command"))), WireSpan{wire.data(), wire.size()},
                                         ApiSpan{api.data(), api.size()}, 0);
        const uint32_t error = uint32_t(std::stoul(v.Text("error")));
        EXPECT_EQ(error == 0 ? 0 : -1, r);
        if (error != 0) {
            EXPECT_EQ(error, GetLastErrorNumber());
        } else {
            EXPECT_EQ(v.Text("wire"), Hex(wire));
        }
    }
    // The other bodies are their records' own converters behind the head.
    Bytes api(1664, 0);
    api[0] = 0x80;
    api[1] = 0x06;
    for (uint32_t command : {3387u, 3388u, 3389u}) {
        SCOPED_TRACE(command);
        // 3389's record keeps its size word.
        const uint32_t bodySize = command == 3389 ? 564 : 0;
        std::memcpy(&api[4], &bodySize, 4);
        Bytes wire(1548, 0xEE);
        ASSERT_EQ(0, ConvertCfg3387Cond(command, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 0))
            << GetLastErrorNumber();
        EXPECT_EQ("060c0000", Hex(Bytes(wire.begin(), wire.begin() + 4)));
        EXPECT_EQ(Bytes(1548 - 1000, 0), Bytes(wire.begin() + 1000, wire.end()));
    }
    // A command of another group, a condition short of 1664 bytes: 17.
    Bytes wire(1548);
    EXPECT_EQ(-1, ConvertCfg3387Cond(3392, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 0));
    EXPECT_EQ(-1, ConvertCfg3387Cond(3390, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), 1663}, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
}
