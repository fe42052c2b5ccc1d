// The fixed records at the end of the first family (20615, 20616, 9118, 8017,
// 6303, 3392) against the vectors of their own description: heads on both sides
// of each length rule, the callers' versions 0 and 1, and through the families.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigSelectors.h"
#include "module/config/device/FixedCfgA.h"
#include "module/config/engine/ConvSpan.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

const char kFile[] = "base_fixeda.vec";

// Direction is the third argument: 1 reads the wire span into the API span, 0 writes the API span
// out to the wire. The last argument is the caller's version, 0 or 1.
typedef int (*Conv)(WireSpan, ApiSpan, int, uint8_t);
// The prefix selects a record's vectors. The two sizes are those of the full record on each side,
// and the tests allocate their buffers from them.
struct Rec {
    const char* prefix;
    Conv fn;
    size_t wireSize, apiSize;
};
// The row order matters: the fuzz test pairs its seed list with this table by index, so a row
// moved or inserted here needs the same change there. Only 8017 differs in size between the sides,
// 404 on the wire and 532 in the API.
const Rec kRecs[] = {
    {"full20615_", ConvertCfg20615, 40, 40}, {"full20616_", ConvertCfg20616, 40, 40},
    {"rec9118_", ConvertCfg9118, 40, 40},    {"rec8017_", ConvertCfg8017, 404, 532},
    {"least6303_", ConvertCfg6303, 516, 516}, {"least3392_", ConvertCfg3392, 5380, 5380},
};

// A vector without a "cv" entry runs as version 0, so only vectors that depend on the version have
// to name it.
uint8_t Cv(const cfgtest::VectorCase& c) { return c.Has("cv") ? uint8_t(std::stoul(c.Text("cv"))) : 0; }

} // namespace

TEST(FixedRecordsA, BothWaysMatchTheVectors)
{
    for (const Rec& r : kRecs) {
        auto cases = CachedVectors(kFile, r.prefix);
        // An unknown prefix or an emptied section would give no cases and let the loop below pass
        // without checking anything. The minimum count turns that into a failure.
        ASSERT_GE(cases.size(), 8u) << r.prefix;
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            const uint32_t error = c.Has("error") ? uint32_t(std::stoul(c.Text("error"))) : 0;
            // Cleared before each call because a successful case expects the number to be 0 still,
            // and an error left by the case before would fail it.
            SetLastErrorNumber(0);
            if (c.name.find("_get") != std::string::npos) {
                // The output starts as 0xA5 throughout, so a byte the converter does not write
                // shows up against the vector instead of passing as a zero. The kept copy proves
                // that reading leaves the wire alone.
                Bytes wire = c.Bytes("wire"), keep = wire, api(r.apiSize, 0xA5);
                int res = r.fn(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 1, Cv(c));
                EXPECT_EQ(error ? -1 : 0, res);
                EXPECT_EQ(error, GetLastErrorNumber());
                // A refused reply leaves the caller's record as it was, or cleared
                // where the record clears before it looks.
                EXPECT_EQ(c.Has("api") ? c.Bytes("api") : Bytes(r.apiSize, 0xA5), api);
                EXPECT_EQ(keep, wire);
            } else {
                Bytes api = c.Bytes("api"), keep = api, wire(r.wireSize, 0xA5);
                int res = r.fn(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 0, Cv(c));
                EXPECT_EQ(error ? -1 : 0, res);
                EXPECT_EQ(error, GetLastErrorNumber());
                // The wire is compared only on success. After a refused write nothing is required
                // of its contents, while the caller's record must be unchanged either way.
                if (!error) {
                    EXPECT_EQ(c.Bytes("wire"), wire);
                }
                EXPECT_EQ(keep, api);
            }
        }
    }
    // Wire bit 0 of byte 288 of 8017 is API byte 368.
    Bytes w(404), a(532, 0xA5);
    // The head has to carry the full length, 404, in big-endian order for this otherwise zero
    // record to be accepted.
    PutBe16(w.data(), 404);
    // Flags are packed as bits on the wire and spread to one byte each in the API record. With
    // only bit 0 set, byte 368 becomes 1 and its neighbour 369 must become 0 instead of keeping
    // its 0xA5.
    w[288] = 0x01;
    ASSERT_EQ(0, ConvertCfg8017(WireSpan{w.data(), w.size()}, ApiSpan{a.data(), a.size()}, 1, 0));
    EXPECT_EQ(1, a[368]);
    EXPECT_EQ(0, a[369]);
    // Null records: 17.
    for (const Rec& r : kRecs) {
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, r.fn(WireSpan{nullptr, 0}, ApiSpan{a.data(), a.size()}, 1, 0)) << r.prefix;
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}

TEST(FixedRecordsA, ThroughTheFamilies)
{
    // 3392 on a device that has the current form, and 9119 whose family passes a version of 0.
    const struct {
        uint32_t command, configId;
        const char* vector;
        size_t apiSize;
        uint8_t cv;
    } rows[] = {{3392, 3392, "least3392_get_longer", 5380, 0}, {9118, 9118, "rec9118_get_v0_r0", 40, 1},
                {8017, 8017, "rec8017_get_v0_r0", 532, 0}, {6303, 6303, "least6303_get_equal", 516, 0},
                {20615, 20615, "full20615_get_v0_r0", 40, 0}};
    for (auto& r : rows) {
        SCOPED_TRACE(r.command);
        // The name serves as a prefix and the first match is taken. If nothing matches, at()
        // throws and the test fails here.
        auto c = CachedVectors(kFile, r.vector).at(0);
        Bytes wire = c.Bytes("wire"), api(r.apiSize, 0xA5);
        CONFIG_PARAM ctx = cfgtest::GetContext(r.command, 0x04000000, 0, api.data(), uint32_t(api.size()));
        ctx.dwInterCommand = r.configId;
        // The 9118 row sets this flag to 1 and still expects the result of the vector named v0, so
        // the family must not hand the flag on to that converter as its version.
        ctx.byConvFlag = r.cv;
        ctx.lpWireBuffer = wire.data();
        // On a read the families take the wire length from this field, so it has to agree with the
        // buffer set above.
        ctx.dwDVRReturn = uint32_t(wire.size());
        ctx.lpSdkBuffer = api.data();
        ctx.dwSdkBufSize = uint32_t(api.size());
        // The result 1 means a family took the command and converted the record. It is not the
        // converters' own 0 for success.
        ASSERT_EQ(1, cfgtest::RunFamilies(&ctx));
        EXPECT_EQ(c.Bytes("api"), api);
    }
}

TEST(FixedRecordsA, MutationFuzzStaysInsideTheSpans)
{
    // The fixed seed makes the mutations repeatable. The deadline is shared by all six records, so
    // on a slow machine the later ones run fewer rounds and the test still passes.
    std::mt19937 rng(20615);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    const char* seeds[] = {"full20615_get_v0_r0", "full20616_get_v1_long_r0", "rec9118_get_v0_r0",
                           "rec8017_get_v0_r0", "least6303_get_equal", "least3392_get_longer"};
    for (size_t k = 0; k < sizeof seeds / sizeof seeds[0]; ++k) {
        const Rec& r = kRecs[k];
        const Bytes seed = CachedVectors(kFile, seeds[k]).at(0).Bytes("wire");
        for (int i = 0; i < 200 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int e = 1 + int(rng() % 8); e > 0; --e) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            // One round in four also changes the length, to anything from 0 to seven bytes above
            // the seed's. A 40-byte seed becomes 0 to 47 bytes, with zeros in what is added.
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 8));
            }
            Bytes api(r.apiSize);
            int res = r.fn(WireSpan{w.data(), w.size()}, ApiSpan{api.data(), api.size()}, 1, uint8_t(rng() % 2));
            EXPECT_TRUE(res == 0 || res == -1);
            // Accepting a reply shorter than the full wire record would mean reading past its end,
            // so success is allowed only from wireSize upwards.
            if (res == 0) {
                EXPECT_GE(w.size(), r.wireSize) << seeds[k];
            }
        }
    }
}
