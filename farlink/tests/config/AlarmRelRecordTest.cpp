// 3403/3404 against the vectors of their own description: the lists by the
// device's counts bounded by the list and the bytes received, the status offset
// moved past every item and kept within the reply, the set's lists up to -1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/familyc/FamilyCCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using Bytes = std::vector<uint8_t>;

// Each vector names its direction, count, input, expected output and error. The device's bytes go
// in the WireSpan and the caller's record in the ApiSpan, so a get and a set swap the places of
// `in` and `out`.
TEST(AlarmRelRecords, MatchTheVectors)
{
    auto cases = cfgtest::LoadVectors("alarmrel.vec");
    ASSERT_GE(cases.size(), 10u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = uint32_t(std::stoul(c.Text("count")));
        const bool get = c.Text("dir") == "get";
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        Bytes in = c.Bytes("in");
        Bytes want = c.Bytes("out");
        // The output has exactly the expected length, so the span handed over is also the limit
        // the converter must keep to.
        Bytes out(want.size(), 0);
        // The reply as received: nothing readable past it.
        std::unique_ptr<uint8_t[]> wire(new uint8_t[in.size() + 1]);
        std::memcpy(wire.get(), in.data(), in.size());
        // On a get the offset is both input and output: it starts at the vector's value and the
        // converter moves it. A set passes no offset.
        uint32_t offset = uint32_t(std::stoul(c.Text("offset")));
        SetLastErrorNumber(0);
        int r = get ? ConvertBatchAlarmRelCfg(n, WireSpan{wire.get(), in.size()}, ApiSpan{out.data(), out.size()}, 1,
                                              0, &offset)
                    : ConvertBatchAlarmRelCfg(n, WireSpan{out.data(), out.size()}, ApiSpan{in.data(), in.size()}, 0,
                                              0, nullptr);
        // The converters return 0 or -1 and leave the reason in the last error. It was cleared
        // before the call, so a code from an earlier case cannot pass for this one.
        EXPECT_EQ(error == 0 ? 0 : -1, r);
        EXPECT_EQ(error, GetLastErrorNumber());
        EXPECT_EQ(want, out);
        if (get) {
            // A failed call leaves the status offset where it was.
            EXPECT_EQ(uint32_t(std::stoul(c.Text(error == 0 ? "after" : "offset"))), offset);
        }
    }
}

// Four converters with different signatures share this vector file, and `conv` picks one.
// ConvertCfg6190 takes no count, and ConvertCfg1018 takes no direction.
TEST(FixedItemRecords, MatchTheVectors)
{
    auto cases = cfgtest::LoadVectors("fixeditems.vec");
    ASSERT_GE(cases.size(), 23u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = uint32_t(std::stoul(c.Text("count")));
        const bool get = c.Text("dir") == "get";
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        Bytes in = c.Bytes("in"), want = c.Bytes("out");
        // Where a vector has "before", the output starts with those bytes, so the final comparison
        // also covers the bytes a converter leaves alone. Otherwise it starts as zeros.
        Bytes out = c.Has("before") ? c.Bytes("before") : Bytes(want.size(), 0);
        WireSpan w = get ? WireSpan{in.data(), in.size()} : WireSpan{out.data(), out.size()};
        ApiSpan a = get ? ApiSpan{out.data(), out.size()} : ApiSpan{in.data(), in.size()};
        SetLastErrorNumber(0);
        const std::string conv = c.Text("conv");
        // A count of -1 converts nothing and succeeds.
        if (conv == "6024" && n == 2) {
            EXPECT_EQ(0, ConvertStreamSrcInfoV40(0xFFFFFFFFu, w, a, get ? 1 : 0));
        }
        // The record version `rv` is read only for 6190, so the other vectors need not carry it.
        const int r = conv == "3126"   ? ConvertCfg3126(n, w, a, get ? 1 : 0, 0)
                      : conv == "6190" ? ConvertCfg6190(w, a, get ? 1 : 0, uint8_t(std::stoul(c.Text("rv"))))
                      : conv == "6024" ? ConvertStreamSrcInfoV40(n, w, a, get ? 1 : 0)
                                       : ConvertCfg1018(n, w, a);
        EXPECT_EQ(error == 0 ? 0 : -1, r);
        EXPECT_EQ(error, GetLastErrorNumber());
        EXPECT_EQ(want, out);
    }
}

// Damaged replies go to the wire readers and their results are ignored. The test relies on bad
// memory accesses being caught while it runs, plus the one check on the status offset. The fixed
// seed repeats the same sequence, though the time limit may cut it short.
TEST(FixedItemRecords, MutationFuzzOfTheWireReaders)
{
    std::mt19937 rng(6190);
    auto cases = cfgtest::LoadVectors("fixeditems.vec");
    for (auto& c : cfgtest::LoadVectors("alarmrel.vec")) {
        // Marks the alarm cases so both files can share one pool. No branch below tests for
        // "3403": it takes the final else and the 2312-byte item size.
        c.values["conv"] = "3403";
        cases.push_back(c);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A drawn set vector uses up its round, so fewer than 1500 conversions may run.
    for (int round = 0; round < 1500 && std::chrono::steady_clock::now() < deadline; ++round) {
        const auto& c = cases[rng() % cases.size()];
        if (c.Text("dir") != "get") {
            continue;
        }
        Bytes in = c.Bytes("in");
        // One to eight bytes are overwritten. The position is taken modulo the input size, so a
        // get vector must hold at least one byte.
        for (int m = 0, k = int(rng() % 8) + 1; m < k; ++m) {
            // Counts and heads are where the faults hide: aim there half the time.
            const size_t at = rng() % 2 ? rng() % std::min<size_t>(in.size(), 64) : rng() % in.size();
            in[at] = uint8_t(rng());
        }
        // One reply in four is cut to a length from 0 up to its full size, so an empty reply can
        // occur too.
        if (rng() % 4 == 0) {
            in.resize(rng() % (in.size() + 1));
        }
        // Shrinking a vector keeps its old storage, where an overlong read would go unnoticed. A
        // new block sized from the cut length does not have that slack.
        std::unique_ptr<uint8_t[]> wire(new uint8_t[in.size() + 1]);
        std::memcpy(wire.get(), in.data(), in.size());
        WireSpan w{wire.get(), in.size()};
        // Half the time the caller asks for one item more than the vector's count, so it can
        // disagree with the reply. The API buffer grows with it: 1018 with n = 3 gets 3 * 1604 =
        // 4812 bytes.
        const uint32_t n = uint32_t(std::stoul(c.Text("count"))) + rng() % 2;
        const std::string conv = c.Text("conv");
        Bytes api((conv == "6190" ? 100148 : conv == "1018" ? 1604 : conv == "3126" ? 232 : conv == "6024" ? 1020 : 2312) *
                      n, 0);
        ApiSpan a{api.data(), api.size()};
        uint32_t offset = 0;
        if (conv == "3126") ConvertCfg3126(n, w, a, 1, 0);
        else if (conv == "1018") ConvertCfg1018(n, w, a);
        else if (conv == "6190") ConvertCfg6190(w, a, 1, uint8_t(rng() % 2));
        else if (conv == "6024") ConvertStreamSrcInfoV40(n, w, a, 1);
        else {
            ConvertBatchAlarmRelCfg(n, w, a, 1, 0, &offset);
            EXPECT_LE(offset, in.size());
        }
    }
}

// These records go through the family dispatch instead of a direct call, so the command number and
// the context fields must lead to the right converter.
TEST(HeatMapPdcBatches, BothDirectionsMatchTheDescriptionThroughTheCountFamily)
{
    auto cases = cfgtest::LoadVectors("heatpdc.vec");
    ASSERT_EQ(10u, cases.size());
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool get = c.Text("dir") == "get";
        const bool heat = c.Text("conv") == "ConvertBatchHeatMapCfg";
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        Bytes in = c.Bytes("in"), out = c.Bytes("before");
        // References, not copies: whichever side is the target is `out` itself, which the last
        // check reads.
        Bytes& w = get ? in : out;
        Bytes& a = get ? out : in;
        CONFIG_PARAM ctx;
        std::memset(&ctx, 0, sizeof ctx);
        ctx.dwCommand = heat ? (get ? 3407 : 3408) : (get ? 3405 : 3406);
        ctx.dwDirection = get ? 1 : 0;
        ctx.dwCount = uint32_t(std::stoul(c.Text("count")));
        // The wire length travels in a different field per direction: dwDVRReturn for the bytes
        // received on a get, dwTempBufSize for the room available on a set.
        ctx.lpWireBuffer = w.data();
        (get ? ctx.dwDVRReturn : ctx.dwTempBufSize) = uint32_t(w.size());
        ctx.lpSdkBuffer = a.data();
        ctx.dwSdkBufSize = uint32_t(a.size());
        SetLastErrorNumber(0);
        // The family call reports 1 for success and 0 for failure, unlike the converters' 0 and
        // -1.
        EXPECT_EQ(error == 0 ? 1 : 0, cfgtest::RunFamilies(&ctx));
        EXPECT_EQ(error, GetLastErrorNumber());
        EXPECT_EQ(c.Bytes("out"), out);
    }
}

TEST(HeatMapPdcBatches, MutatedRepliesStayInsideTheSpans)
{
    std::mt19937 rng(21139);
    for (const char* name : {"ConvertBatchHeatMapCfg_get_3", "ConvertBatchPDCRuleCfgV42_get_3"}) {
        const auto c = cfgtest::LoadVectors("heatpdc.vec", name).at(0);
        const bool heat = c.Text("conv") == "ConvertBatchHeatMapCfg";
        for (int i = 0; i < 200; ++i) {
            Bytes w = c.Bytes("in");
            // One to six bytes are changed; then one reply in three is cut, possibly to nothing.
            for (int k = 1 + int(rng() % 6); k > 0; --k) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 3 == 0) {
                w.resize(rng() % (w.size() + 1));
            }
            Bytes a = c.Bytes("before");
            SetLastErrorNumber(0);
            const int r = heat ? ConvertBatchHeatMapCfg(3, WireSpan{w.data(), w.size()}, ApiSpan{a.data(), a.size()}, 1, 0)
                               : ConvertBatchPDCRuleCfgV42(3, WireSpan{w.data(), w.size()}, ApiSpan{a.data(), a.size()}, 1, 0);
            // A damaged reply may still convert, but a refusal must carry error 6. The error is
            // cleared before each call, so the 6 has to come from this one.
            ASSERT_TRUE(r == 0 || (r == -1 && GetLastErrorNumber() == 6));
        }
    }
}
