// The disk-array unit: its records against the vectors of their own
// description (texts as bounded copies, untouched bytes left alone, the kinds
// of the extended virtual-disk record), its place in the converter chain, and a
// bounded mutation fuzz of the wire readers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/raid/RaidCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// The wire span comes first and the API span second; the last argument is 1 for wire to API and 0
// for API to wire.
typedef int (*Conv)(WireSpan, ApiSpan, int);

// Turns the name in a vector's conv field into the converter to call. The lookups use at(), which
// throws on an unknown name, so a vector for a converter that is not listed here fails the test
// instead of being passed over.
const std::map<std::string, Conv>& Table()
{
    static const std::map<std::string, Conv> t = {
        {"ConvertRaidCfg4259", ConvertRaidCfg4259}, {"ConvertPDList", ConvertPDList},
        {"ConvertArrayList", ConvertArrayList},     {"ConvertVDItem", ConvertVDItem},
        {"ConvertArraySpaceItem", ConvertArraySpaceItem}, {"ConvertArrayParam", ConvertArrayParam},
        {"ConvertVDParam", ConvertVDParam},         {"ConvertVDParamEx", ConvertVDParamEx},
        {"ConvertVDParamEx1", ConvertVDParamEx1},   {"ConvertVDParamEx2", ConvertVDParamEx2},
        {"ConvertSpareDisk", ConvertSpareDisk},
    };
    return t;
}

} // namespace

TEST(RaidRecords, BothDirectionsMatchTheVectors)
{
    auto cases = LoadVectors("raid.vec");
    // Without this floor a vector set that loaded nearly empty would let the loop below pass
    // having checked next to nothing.
    ASSERT_GT(cases.size(), 100u);
    std::map<std::string, int> seen;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Conv conv = Table().at(c.Text("conv"));
        const bool get = c.Text("dir") == "get";
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        // The destination starts from the vector's own before image, so the comparison with out
        // also covers bytes the converter must leave alone.
        Bytes in = c.Bytes("in"), out = c.Bytes("before");
        SetLastErrorNumber(0);
        // The wire span stays the first argument both ways, so on a set the source in moves to the
        // API side and out becomes the wire.
        int r = get ? conv(WireSpan{in.data(), in.size()}, ApiSpan{out.data(), out.size()}, 1)
                    : conv(WireSpan{out.data(), out.size()}, ApiSpan{in.data(), in.size()}, 0);
        EXPECT_EQ(error == 0 ? 0 : -1, r);
        EXPECT_EQ(error, GetLastErrorNumber());
        EXPECT_EQ(c.Bytes("out"), out);
        ++seen[c.Text("conv")];
    }
    // Names reach seen only after Table().at() has found them, so equal sizes mean that each
    // listed converter ran on at least one vector.
    EXPECT_EQ(Table().size(), seen.size());
}

TEST(RaidRecords, ShortRecordsAndTheChain)
{
    // Every converter refuses a span one byte short of its record.
    const std::map<std::string, std::pair<size_t, size_t>> sizes = {
        {"ConvertRaidCfg4259", {48, 48}}, {"ConvertPDList", {172, 172}},   {"ConvertArrayList", {192, 192}},
        {"ConvertVDItem", {144, 264}},    {"ConvertArraySpaceItem", {16, 16}}, {"ConvertArrayParam", {72, 53}},
        {"ConvertVDParam", {44, 28}},     {"ConvertVDParamEx", {292, 292}}, {"ConvertVDParamEx1", {60, 60}},
        {"ConvertVDParamEx2", {84, 204}}, {"ConvertSpareDisk", {5, 5}},
    };
    // Each pair holds the wire size and then the API size: ConvertVDItem takes 144 wire bytes and
    // 264 API bytes, so it is tried with 143 and then with 263.
    for (auto& kv : sizes) {
        SCOPED_TRACE(kv.first);
        Conv conv = Table().at(kv.first);
        for (int dir : {0, 1}) {
            // Allocated at exactly the short length, so a read at the record's last byte leaves
            // the allocation, where a memory checker can see it.
            std::unique_ptr<uint8_t[]> w(new uint8_t[kv.second.first - 1]());
            Bytes a(kv.second.second, 0);
            EXPECT_EQ(-1, conv(WireSpan{w.get(), kv.second.first - 1}, ApiSpan{a.data(), a.size()}, dir));
            Bytes w2(kv.second.first, 0);
            std::unique_ptr<uint8_t[]> a2(new uint8_t[kv.second.second - 1]());
            EXPECT_EQ(-1, conv(WireSpan{w2.data(), w2.size()}, ApiSpan{a2.get(), kv.second.second - 1}, dir));
            EXPECT_EQ(-1, conv(WireSpan{nullptr, 0}, ApiSpan{a.data(), a.size()}, dir));
        }
    }

    // 1134 through both chains reaches the unit; other ids are not its own.
    using cfgtest::GetContext;
    Bytes out(48, 0xEE), reply(48, 0);
    PutBe32(reply.data(), 48);
    PutBe16(reply.data() + 4, 0x1234);
    // The selectors have to run before the families: 1134 is the caller's command, and the id
    // checked after them, 4259, is the one that belongs to ConvertRaidCfg4259.
    CONFIG_PARAM c = GetContext(1134, 0x04002000, 0, out.data(), 48);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
    ASSERT_EQ(4259u, c.dwInterCommand);
    c.lpWireBuffer = reply.data();
    c.dwDVRReturn = 48;
    c.lpSdkBuffer = out.data();
    ASSERT_EQ(1, cfgtest::RunFamilies(&c));
    EXPECT_EQ(48u, GetHost<uint32_t>(out.data()));
    EXPECT_EQ(0x1234, GetHost<uint16_t>(out.data() + 4));
    // -2 says that the id belongs to another unit, which keeps it apart from the -1 of a record
    // that was refused.
    EXPECT_EQ(-2, ConvertRaidParam(4258, WireSpan{reply.data(), 48}, ApiSpan{out.data(), 48}, 1));
}

TEST(RaidRecords, MutationFuzzOfTheWireReaders)
{
    // The fixed seed repeats the same mutations on each run; only the deadline can change how many
    // of them are reached.
    std::mt19937 rng(4259);
    auto cases = LoadVectors("raid.vec");
    ASSERT_FALSE(cases.empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int round = 0; round < 3000 && std::chrono::steady_clock::now() < deadline; ++round) {
        const auto& c = cases[rng() % cases.size()];
        if (c.Text("dir") != "get") {
            continue;
        }
        Bytes in = c.Bytes("in");
        for (int m = 0, k = int(rng() % 8) + 1; m < k; ++m) {
            in[rng() % in.size()] = uint8_t(rng());
        }
        // About one round in four also cuts the record, to anything from no bytes up to its full
        // length.
        if (rng() % 4 == 0) {
            in.resize(rng() % (in.size() + 1));
        }
        std::unique_ptr<uint8_t[]> wire(new uint8_t[in.size() + 1]);
        std::memcpy(wire.get(), in.data(), in.size());
        Bytes api = c.Bytes("before");
        // The result is dropped on purpose, since a mutated record may be accepted or refused; the
        // round only asks that the reader returns.
        Table().at(c.Text("conv"))(WireSpan{wire.get(), in.size()}, ApiSpan{api.data(), api.size()}, 1);
    }
}
