// The family-B records at the end of the base unit against the vectors of their
// own description: the test records over every version byte and record version,
// 3400 in its two device forms, 6035's count, and 147 keeping 3257 in step
// through the recording exports; then the rows through both chains, the local
// record version, and a bounded mutation fuzz.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "module/config/familyb/FamilyBCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

namespace {

int RunCase(const cfgtest::VectorCase& c, Bytes& in, Bytes& out)
{
    const std::string conv = c.Text("conv");
    const bool get = c.Text("dir") == "get";
    const uint8_t rv = uint8_t(std::stoul(c.Text("rv")));
    WireSpan w = get ? WireSpan{in.data(), in.size()} : WireSpan{out.data(), out.size()};
    ApiSpan a = get ? ApiSpan{out.data(), out.size()} : ApiSpan{in.data(), in.size()};
    const int d = get ? 1 : 0;
    if (conv == "FFFFFF1") return ConvertCfgFFFFFF1(w, a, d, rv);
    if (conv == "FFFFFF7") return ConvertCfgFFFFFF7(w, a, d, rv);
    if (conv == "6035") return ConvertCfg6035(1, w, a, d, rv);
    if (conv == "3400") return ConvertCfg3400(w, a, d, rv);
    if (conv == "3400old") return ConvertCfg3400Old(w, a, d);
    if (conv == "147") return ConvertCfg147(w, a, d, 3, 2, rv);
    ADD_FAILURE() << conv;
    return -99;
}

} // namespace

TEST(FamilyBRecords, BothDirectionsMatchTheVectors)
{
    auto cases = LoadVectors("familyb.vec");
    ASSERT_GT(cases.size(), 60u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        cfgtest::RecordingExports exports;
        if (c.Has("companion")) {
            exports.answers[3257] = c.Bytes("companion");
        } else {
            exports.failures[3257] = 23;
        }
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        Bytes in = c.Bytes("in"), out = c.Bytes("before");
        SetLastErrorNumber(0);
        EXPECT_EQ(error == 0 ? 0 : -1, RunCase(c, in, out));
        EXPECT_EQ(error, GetLastErrorNumber());
        EXPECT_EQ(c.Bytes("out"), out);
        if (c.Text("conv") == "147") {
            size_t sets = 0;
            for (auto& call : exports.calls) {
                if (call.set) {
                    ++sets;
                    EXPECT_EQ(3258u, call.command);
                    EXPECT_EQ(2, call.channel);
                    EXPECT_EQ(c.Bytes("written"), call.body);
                }
            }
            EXPECT_EQ(c.Has("written") ? 1u : 0u, sets);
        }
    }
}

TEST(FamilyBRecords, CompanionFailuresAndCounts)
{
    Bytes wire(40, 0), api(40, 0);
    PutBe16(wire.data(), 40);
    // A 3257 fetch failing with anything but 23 fails the call.
    {
        cfgtest::RecordingExports exports;
        exports.failures[3257] = 10;
        EXPECT_EQ(-1, ConvertCfg147(WireSpan{wire.data(), 40}, ApiSpan{api.data(), 40}, 1, 3, 0, 0));
        EXPECT_EQ(10u, GetLastErrorNumber());
    }
    // A write-back failing with 23 is tolerated; with another error the set fails.
    for (uint32_t err : {23u, 29u}) {
        cfgtest::RecordingExports exports;
        exports.answers[3257] = Bytes(260, 0);
        exports.failures[3258] = err;
        PutHost<uint32_t>(api.data(), 40);
        api[9] = 1;
        EXPECT_EQ(err == 23 ? 0 : -1, ConvertCfg147(WireSpan{wire.data(), 40}, ApiSpan{api.data(), 40}, 0, 3, 0, 0));
    }
    // 6035 takes one item at most.
    Bytes w76(76, 0), a76(76, 0);
    PutHost<uint32_t>(a76.data(), 76);
    EXPECT_EQ(0, ConvertCfg6035(0, WireSpan{w76.data(), 76}, ApiSpan{a76.data(), 76}, 0, 0));
    EXPECT_EQ(-1, ConvertCfg6035(2, WireSpan{w76.data(), 76}, ApiSpan{a76.data(), 76}, 0, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(40u, TestVerRecordSize(0));
    EXPECT_EQ(0u, TestVerRecordSize(3));
}

TEST(FamilyBRecords, ThroughTheChains)
{
    using cfgtest::GetContext;
    using cfgtest::RunFamilies;
    using cfgtest::RunSelectors;
    cfgtest::RecordingExports exports;
    // 3400 on a device without bit 0x02 of supportE: 0x11301F, 68 bytes, the older converter.
    Bytes out(444, 0xEE), reply(68, 0);
    PutBe32(reply.data(), 68);
    reply[4] = 0x77;
    CONFIG_PARAM c = GetContext(3400, 0x04002000, 1, out.data(), 444);
    ASSERT_EQ(SEL_FILLED, RunSelectors(&c));
    EXPECT_EQ(0x11301Fu, c.dwCommToDVR);
    EXPECT_EQ(68u, c.dwTempBufSize);
    EXPECT_EQ(3228u, c.dwInterCommand);
    c.lpWireBuffer = reply.data();
    c.dwDVRReturn = 68;
    c.lpSdkBuffer = out.data();
    c.dwSdkBufSize = 444;   // the caller's record is the newer one
    ASSERT_EQ(1, RunFamilies(&c));
    EXPECT_EQ(444u, GetHost<uint32_t>(out.data()));
    EXPECT_EQ(0x77, out[4]);

    // The test pseudo-commands: a local record version of 104 grows the wire by 4 x 5
    // and is the version a set writes.
    uint8_t level = 104;
    ASSERT_EQ(0, GetGlobalCtrl()->SetSDKLocalCfg(LOCAL_CFG_TYPE_ENTRY_COUNT, &level));
    Bytes in(112, 0), wire(200, 0);
    PutHost<uint32_t>(in.data(), 112);
    CONFIG_PARAM s = cfgtest::SetContext(0xFFFFFF6, 0x04002000, 0, in.data(), 112);
    ASSERT_EQ(SEL_FILLED, RunSelectors(&s));
    EXPECT_EQ(104, s.byConvFlag);
    EXPECT_EQ(112u + 4 * 5, s.dwTempBufSize);
    s.lpWireBuffer = wire.data();
    // Record version 104 names no length: the set fails with 17 after writing the version.
    SetLastErrorNumber(0);
    EXPECT_EQ(0, RunFamilies(&s));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(104, wire[2]);
}

TEST(FamilyBRecords, MutationFuzzOfTheWireReaders)
{
    std::mt19937 rng(6035);
    auto cases = LoadVectors("familyb.vec");
    ASSERT_FALSE(cases.empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int round = 0; round < 3000 && std::chrono::steady_clock::now() < deadline; ++round) {
        const auto& c = cases[rng() % cases.size()];
        if (c.Text("dir") != "get") {
            continue;
        }
        cfgtest::RecordingExports exports;
        exports.failures[3257] = 23;
        Bytes in = c.Bytes("in");
        for (int m = 0, k = int(rng() % 8) + 1; m < k; ++m) {
            in[rng() % in.size()] = uint8_t(rng());
        }
        if (rng() % 4 == 0) {
            in.resize(rng() % (in.size() + 1));
        }
        std::unique_ptr<uint8_t[]> wire(new uint8_t[in.size() + 1]);
        std::memcpy(wire.get(), in.data(), in.size());
        Bytes w(wire.get(), wire.get() + in.size());
        Bytes api = c.Bytes("before");
        RunCase(c, w, api);
    }
}

TEST(FamilyBRecords, TestBatchesStepByTheRecordVersionsSize)
{
    auto cases = cfgtest::LoadVectors("testbatch.vec");
    ASSERT_EQ(16u, cases.size());
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool get = c.Text("dir") == "get";
        const uint32_t count = uint32_t(std::stoul(c.Text("count")));
        const uint8_t rv = uint8_t(std::stoul(c.Text("rv")));
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        Bytes in = c.Bytes("in"), out = c.Bytes("before");
        Bytes& w = get ? in : out;
        Bytes& a = get ? out : in;
        // Through the count family as the batch commands reach it.
        CONFIG_PARAM ctx;
        std::memset(&ctx, 0, sizeof ctx);
        ctx.dwCommand = c.Text("conv") == "FFFFFF1" ? 0xFFFFFFD : 0x10000002;
        ctx.dwDirection = get ? 1 : 0;
        ctx.dwCount = count;
        ctx.byConvFlag = rv;
        ctx.lpWireBuffer = w.data();
        (get ? ctx.dwDVRReturn : ctx.dwTempBufSize) = uint32_t(w.size());
        ctx.lpSdkBuffer = a.data();
        ctx.dwSdkBufSize = uint32_t(a.size());
        SetLastErrorNumber(0);
        EXPECT_EQ(error == 0 ? 1 : 0, cfgtest::RunFamilies(&ctx));
        EXPECT_EQ(error, GetLastErrorNumber());
        EXPECT_EQ(c.Bytes("out"), out);
    }
}
