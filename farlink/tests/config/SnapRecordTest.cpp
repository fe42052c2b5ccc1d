// The snapshot-camera unit: its records against the vectors of their own
// description (heads of three forms, the kinds of 12335, the record-version
// rule of 24577), its table's channel, link and road rules through the
// selector chain, and a bounded mutation fuzz of the wire readers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/snap/SnapCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// The device version for the cases whose outcome does not turn on it; rows that test a version
// limit bring their own.
constexpr uint32_t kV40 = 0x040028C1;

// Runs one vector in the direction it names. The input is the wire on a get and the API record on
// a set, while out is the destination and must already have its full size, since the span is taken
// from it.
int RunCase(const cfgtest::VectorCase& c, Bytes& in, Bytes& out)
{
    const uint32_t cid = uint32_t(std::stoul(c.Text("cid")));
    const uint8_t rv = uint8_t(std::stoul(c.Text("rv")));
    return c.Text("dir") == "get"
               ? ConvertSnapParam(cid, WireSpan{in.data(), in.size()}, ApiSpan{out.data(), out.size()}, 1, kV40, rv)
               : ConvertSnapParam(cid, WireSpan{out.data(), out.size()}, ApiSpan{in.data(), in.size()}, 0, kV40, rv);
}

} // namespace

TEST(SnapRecords, BothDirectionsMatchTheVectors)
{
    auto cases = LoadVectors("snap.vec");
    ASSERT_GT(cases.size(), 200u);
    std::set<std::string> ids;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        // The destination starts with the content the vector gives as "before", so bytes that a
        // converter must leave alone are compared as well as those it writes.
        Bytes in = c.Bytes("in"), out = c.Bytes("before");
        SetLastErrorNumber(0);
        EXPECT_EQ(error == 0 ? 0 : -1, RunCase(c, in, out));
        EXPECT_EQ(error, GetLastErrorNumber());
        if (c.Has("out")) {
            EXPECT_EQ(c.Bytes("out"), out);
        }
        ids.insert(c.Text("cid"));
    }
    // Counts the distinct ids seen, so dropping the last vector of a record fails here even when
    // more than 200 cases remain.
    EXPECT_EQ(26u, ids.size());
    Bytes b(64);
    // The result -2 says that the id is not one of this unit's, which differs from the -1 of a
    // record it knows but refuses.
    EXPECT_EQ(-2, ConvertSnapParam(4119, WireSpan{b.data(), 64}, ApiSpan{b.data(), 64}, 1, kV40, 0));
    // A reply shorter than the trigger record is refused.
    EXPECT_EQ(-1, ConvertSnapParam(12327, WireSpan{b.data(), 64}, ApiSpan{b.data(), 64}, 1, kV40, 0));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

TEST(SnapDispatch, ChannelLinkAndRoadRules)
{
    using cfgtest::GetContext;
    using cfgtest::RunSelectors;
    using cfgtest::SetContext;
    Bytes buf(8192);
    // The first fields set up the request; those on the last line are what the context must hold
    // after the selectors have run.
    struct Case {
        const char* what;
        uint32_t command;
        bool get;
        uint32_t version;
        uint8_t supportC, supportD;
        int expect;
        int32_t chanAsCond, channel, link, var;
    };
    // Every row starts with channel 7 as a condition and link 9. A link still at 9 was left alone,
    // and 0 or 1 was chosen by the unit. For 1080, version 0x0300209B clears bChanAsCond and
    // 0x0300209C keeps it at 1.
    const Case cases[] = {
        {"1080 just below 0x0300209C sends no channel", 1080, true, 0x0300209B, 0, 0, SEL_FILLED, 0, 7, 9, 0},
        {"1080 from 0x0300209C sends it", 1080, true, 0x0300209C, 0, 0, SEL_FILLED, 1, 7, 9, 0},
        {"1067 by bit 0x08 of supportD, link option 0", 1067, true, kV40, 0, 0x08, SEL_FILLED, 1, 7, 0, 0},
        {"1068 without the bit", 1068, false, kV40, 0, 0x00, SEL_FILLED, 0, 7, 0, 0},
        {"3368 with link option 1", 3368, true, kV40, 0, 0x08, SEL_FILLED, 1, 7, 1, 1},
        {"1088 on channel 0", 1088, true, kV40, 0, 0, SEL_FILLED, 0, 0, 9, 0},
        {"3131's set on channel 1", 3132, false, kV40, 0, 0, SEL_FILLED, 1, 1, 9, 1},
        {"134 without a channel", 134, true, kV40, 0, 0, SEL_FILLED, 0, 7, 9, 0},
        {"3001 from 0x02022D52", 3001, true, 0x02022D52, 0, 0, SEL_FILLED, 0, 7, 9, 0},
        {"3255 with bit 0x40 of supportC", 3255, true, kV40, 0x40, 0, SEL_FILLED, 1, 7, 9, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CONFIG_PARAM c = k.get ? GetContext(k.command, k.version, 7, buf.data(), uint32_t(buf.size()))
                               : SetContext(k.command, k.version, 7, buf.data(), uint32_t(buf.size()));
        c.bChanAsCond = 1;
        c.byLinkFlag = 9;
        // These assignments bypass SetConfigSupport: the supportC column goes into dwCapabilityC
        // and the supportD column into byCapabilityE.
        c.dwCapabilityC = k.supportC;
        c.byCapabilityE = k.supportD;
        ASSERT_EQ(k.expect, RunSelectors(&c));
        EXPECT_EQ(k.chanAsCond, c.bChanAsCond);
        EXPECT_EQ(k.channel, c.lChannel);
        EXPECT_EQ(k.link, c.byLinkFlag);
        EXPECT_EQ(k.var, c.byVarLenReply);
    }
    // The older-device roads are not built: they fail with 23 and nothing is filled.
    for (auto k : {std::make_pair(3001u, 0x02022D51u), std::make_pair(3255u, kV40)}) {
        SCOPED_TRACE(k.first);
        CONFIG_PARAM c = GetContext(k.first, k.second, 1, buf.data(), uint32_t(buf.size()));
        SetLastErrorNumber(0);
        EXPECT_EQ(SEL_FAILED, RunSelectors(&c));
        EXPECT_EQ(23u, GetLastErrorNumber());
        EXPECT_EQ(0u, c.dwCommToDVR);
    }
}

TEST(SnapRecords, MutationFuzzOfTheWireReaders)
{
    std::mt19937 rng(12335);
    auto cases = LoadVectors("snap.vec");
    ASSERT_FALSE(cases.empty());
    // The time limit keeps a slow build from running all 4000 rounds; whichever limit is reached
    // first ends the loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int round = 0; round < 4000 && std::chrono::steady_clock::now() < deadline; ++round) {
        const auto& c = cases[rng() % cases.size()];
        // A set vector has an API record as its input and not a wire reply, so it is passed over,
        // though it still uses up a round.
        if (c.Text("dir") != "get") {
            continue;
        }
        Bytes in = c.Bytes("in");
        for (int m = 0, k = int(rng() % 8) + 1; m < k; ++m) {
            in[rng() % in.size()] = uint8_t(rng());
        }
        if (rng() % 4 == 0) {
            // Shortens about a quarter of the inputs to between 0 bytes and their full length,
            // after the changes above, which need a size other than zero.
            in.resize(rng() % (in.size() + 1));
        }
        // The extra byte keeps the allocation from being empty when the input was cut to nothing;
        // the span given to the reader still ends at in.size().
        std::unique_ptr<uint8_t[]> wire(new uint8_t[in.size() + 1]);
        std::memcpy(wire.get(), in.data(), in.size());
        Bytes api = c.Bytes("before");
        // The result is not checked, because a mutated reply may be accepted or refused. What
        // counts is that the reader returns and keeps to its spans.
        ConvertSnapParam(uint32_t(std::stoul(c.Text("cid"))), WireSpan{wire.get(), in.size()},
                         ApiSpan{api.data(), api.size()}, 1, kV40, uint8_t(rng() % 2));
    }
}
