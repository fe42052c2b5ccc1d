// The miscellaneous unit: its records against the vectors of their own
// description (the 16-bit head's version-1 rule, the flag packing, what is
// cleared and what is left), its table through the chains, and a bounded
// mutation fuzz of the wire readers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/misc/MiscCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

TEST(MiscRecords, BothDirectionsMatchTheVectors)
{
    auto cases = LoadVectors("misc.vec");
    ASSERT_GT(cases.size(), 100u);
    std::set<uint32_t> ids;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t cid = uint32_t(std::stoul(c.Text("cid")));
        const bool get = c.Text("dir") == "get";
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        // The destination starts from the vector's "before" bytes, not from zeros, so the final
        // comparison also catches a byte that was cleared but should have been left alone, or the
        // reverse.
        Bytes in = c.Bytes("in"), out = c.Bytes("before");
        // A success has to leave 0 here, so the number of an earlier failing case must be wiped
        // first.
        SetLastErrorNumber(0);
        int r = get ? ConvertMiscCfgParam(cid, WireSpan{in.data(), in.size()}, ApiSpan{out.data(), out.size()}, 1)
                    : ConvertMiscCfgParam(cid, WireSpan{out.data(), out.size()}, ApiSpan{in.data(), in.size()}, 0);
        EXPECT_EQ(error == 0 ? 0 : -1, r);
        EXPECT_EQ(error, GetLastErrorNumber());
        EXPECT_EQ(c.Bytes("out"), out);
        ids.insert(cid);
    }
    EXPECT_EQ(15u, ids.size());
    Bytes b(64);
    // An id answered with -2 is told apart from the -1 that the vectors expect of a failed
    // conversion.
    EXPECT_EQ(-2, ConvertMiscCfgParam(16393, WireSpan{b.data(), b.size()}, ApiSpan{b.data(), b.size()}, 1));
}

TEST(MiscDispatch, TableRowsAndTheChain)
{
    using cfgtest::GetContext;
    using cfgtest::RunFamilies;
    using cfgtest::RunSelectors;
    using cfgtest::SetContext;
    Bytes buf(4096);
    size_t commands = 0;
    for (size_t i = 0; i < kMiscCmdRowCount; ++i) {
        const CmdRow& row = kMiscCmdRows[i];
        for (uint32_t cmd : {row.apiGet, row.apiSet}) {
            // A zero marks a direction the row has no command for.
            if (cmd == 0) {
                continue;
            }
            ++commands;
            SCOPED_TRACE(cmd);
            CONFIG_PARAM c = cmd == row.apiGet ? GetContext(cmd, 0x04002000, 5, buf.data(), 4096)
                                               : SetContext(cmd, 0x04002000, 5, buf.data(), 4096);
            // Set beforehand so that the check for 0 below proves that the selector cleared it.
            c.bChanAsCond = 1;
            ASSERT_EQ(SEL_FILLED, RunSelectors(&c));
            EXPECT_EQ(0, c.bChanAsCond);
            // Sets are held to the get id as well: both directions of a row expect configIdGet
            // here.
            EXPECT_EQ(row.configIdGet, c.dwInterCommand);
            EXPECT_EQ(row.wireSize, c.dwTempBufSize);
            // A get takes its size from the row, while a set keeps the 4096 bytes the caller
            // passed in.
            EXPECT_EQ(cmd == row.apiGet ? row.apiSize : 4096u, c.dwSdkBufSize);
            if (cmd == 1147) {
                EXPECT_EQ(4u, c.struSendProBuf.dwLen);
                EXPECT_EQ(68u, c.dwExpectRecvLen);
                EXPECT_EQ(0u, c.dwStatusListSize);
            }
        }
    }
    EXPECT_EQ(26u, commands);

    // A get of 8012 through both chains; a version-1 reply of the wrong length fails with 6.
    Bytes out(20, 0xEE), reply(20, 0);
    CONFIG_PARAM c = GetContext(8012, 0x04002000, 0, out.data(), 20);
    ASSERT_EQ(SEL_FILLED, RunSelectors(&c));
    // The head is a big-endian 16-bit length of 20 followed by the version in byte 2. The reply
    // fields are filled in by hand because no device takes part.
    PutBe16(reply.data(), 20);
    reply[2] = 1;
    reply[4] = 0x42;
    c.lpWireBuffer = reply.data();
    c.dwDVRReturn = 20;
    c.lpSdkBuffer = out.data();
    ASSERT_EQ(1, RunFamilies(&c));
    // The length is widened on the way: 16 bits on the wire, a 32-bit host-order word in the
    // caller's record.
    EXPECT_EQ(20u, GetHost<uint32_t>(out.data()));
    EXPECT_EQ(0x42, out[4]);
    // Only the announced length changes. dwDVRReturn still says 20, so the failure comes from the
    // head disagreeing with the record size.
    PutBe16(reply.data(), 19);
    EXPECT_EQ(0, RunFamilies(&c));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

TEST(MiscRecords, MutationFuzzOfTheWireReaders)
{
    std::mt19937 rng(2026);
    auto cases = LoadVectors("misc.vec");
    ASSERT_FALSE(cases.empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t runs = 0;
    for (int round = 0; round < 4000 && std::chrono::steady_clock::now() < deadline; ++round) {
        const auto& c = cases[rng() % cases.size()];
        // A skipped set case still uses up a round, which is why the conversions are counted apart
        // in runs.
        if (c.Text("dir") != "get") {
            continue;
        }
        Bytes in = c.Bytes("in");
        for (int m = 0, k = int(rng() % 8) + 1; m < k; ++m) {
            in[rng() % in.size()] = uint8_t(rng());
        }
        // About one input in four is also cut to a random length, from nothing up to its full
        // size.
        if (rng() % 4 == 0) {
            in.resize(rng() % (in.size() + 1));
        }
        std::unique_ptr<uint8_t[]> wire(new uint8_t[in.size() + 1]);
        std::memcpy(wire.get(), in.data(), in.size());
        Bytes api = c.Bytes("before");
        // The result is ignored because a mutated record may be accepted or refused; the test only
        // needs the call to return without a memory fault.
        ConvertMiscCfgParam(uint32_t(std::stoul(c.Text("cid"))), WireSpan{wire.get(), in.size()},
                            ApiSpan{api.data(), api.size()}, 1);
        ++runs;
    }
    EXPECT_GT(runs, 0u);
}
