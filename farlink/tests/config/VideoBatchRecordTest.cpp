// 6105, 5057, 5081, 20000 and 3248 through family C against the vectors of their
// own description, and a bounded mutation pass over the device's replies.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertCfgFamily.h"
#include "module/config/familyc/VideoBatchRecords.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using Bytes = std::vector<uint8_t>;

namespace {

// The length of the wire side goes into a different field for each direction: a get puts it in
// dwDVRReturn as the number of bytes received, a set in dwTempBufSize as the room for the body.
// Fields not named here stay zero, and the two buffers are borrowed, so they must outlive the call
// that uses the context.
CONFIG_PARAM Context(uint32_t cmd, bool get, uint32_t count, uint8_t* wire, size_t wireLen, uint8_t* api,
                     size_t apiLen)
{
    CONFIG_PARAM ctx;
    std::memset(&ctx, 0, sizeof ctx);
    ctx.dwCommand = cmd;
    ctx.dwDirection = get ? 1 : 0;
    ctx.dwCount = count;
    ctx.lpWireBuffer = wire;
    (get ? ctx.dwDVRReturn : ctx.dwTempBufSize) = uint32_t(wireLen);
    ctx.lpSdkBuffer = api;
    ctx.dwSdkBufSize = uint32_t(apiLen);
    return ctx;
}

} // namespace

TEST(VideoBatchRecords, MatchTheVectorsThroughFamilyC)
{
    auto cases = cfgtest::LoadVectors("videobatch.vec");
    ASSERT_EQ(16u, cases.size());
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool get = c.Text("dir") == "get";
        const std::string err = c.Text("error");
        // "in" is whichever side is the source: the device's reply for a get, the caller's record
        // for a set.
        Bytes in = c.Bytes("in"), want = c.Bytes("out");
        Bytes out(want.size(), 0);
        // The reply exactly as long as received.
        std::unique_ptr<uint8_t[]> src(new uint8_t[in.size()]);
        std::memcpy(src.get(), in.data(), in.size());
        // The two branches swap the buffers. A get reads src as wire and fills out as the API
        // record, while a set reads src as the API record and fills out as wire.
        CONFIG_PARAM ctx = get ? Context(uint32_t(std::stoul(c.Text("cmd"))), true, uint32_t(std::stoul(c.Text("count"))),
                                         src.get(), in.size(), out.data(), out.size())
                               : Context(uint32_t(std::stoul(c.Text("cmd"))), false, uint32_t(std::stoul(c.Text("count"))),
                                         out.data(), out.size(), src.get(), in.size());
        // Cleared first, so that a vector whose error is "keep" can be checked as 0.
        SetLastErrorNumber(0);
        // The vectors give a converter's result, where 0 is success, while RunFamilies answers 1
        // for success and 0 for failure.
        EXPECT_EQ(c.Text("result") == "0" ? 1 : 0, cfgtest::RunFamilies(&ctx));
        EXPECT_EQ(err == "keep" ? 0u : uint32_t(std::stoul(err)), GetLastErrorNumber());
        // Refused cases are compared too, so whatever a converter wrote before it gave up must
        // match the vector, on top of the initial zeros.
        EXPECT_EQ(want, out);
    }
}

TEST(VideoBatchRecords, MutatedRepliesStayInsideTheSpans)
{
    auto cases = cfgtest::LoadVectors("videobatch.vec");
    // The fixed seed gives the same sequence of mutations on each run; the deadline only decides
    // how far into it a slow machine gets.
    std::mt19937 rng(21134);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int round = 0; round < 1500 && std::chrono::steady_clock::now() < deadline; ++round) {
        const auto& c = cases[rng() % cases.size()];
        // Only device replies are mutated. A set case drawn here still uses up its round.
        if (c.Text("dir") != "get") {
            continue;
        }
        Bytes in = c.Bytes("in");
        for (int k = 1 + int(rng() % 6); k > 0; --k) {
            in[rng() % in.size()] = uint8_t(rng());
        }
        // About one reply in three is cut to a length between 0 and its full size, both included.
        if (rng() % 3 == 0) {
            in.resize(rng() % (in.size() + 1));
        }
        std::unique_ptr<uint8_t[]> src(new uint8_t[in.size() + 1]);
        std::memcpy(src.get(), in.data(), in.size());
        // Up to two items more than the vector asked for, so the count can exceed what the reply
        // holds.
        const uint32_t count = uint32_t(std::stoul(c.Text("count"))) + rng() % 3;
        Bytes api(c.Bytes("out").size() + rng() % 1400, 0);
        CONFIG_PARAM ctx = Context(uint32_t(std::stoul(c.Text("cmd"))), true, count, src.get(), in.size(), api.data(),
                                   api.size());
        SetLastErrorNumber(0);
        // Success is accepted with whatever bytes came out, since a mutation may hit plain data. A
        // refusal has to carry error 6 or 17.
        if (cfgtest::RunFamilies(&ctx) == 0) {
            const uint32_t e = GetLastErrorNumber();
            ASSERT_TRUE(e == 6 || e == 17) << c.name << " " << e;
        }
    }
}
