// The traffic-camera overlay and cloud-storage records and their batches against
// the vectors of their Python description: both ways, heads of every version,
// the errors a failed batch leaves (6 reading, 17 writing), and a bounded fuzz.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigParam.h"
#include "module/config/ConvertCfgFamily.h"
#include "module/config/vca/ItsBatchCfg.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

TEST(ItsBatchRecords, OverlapAndCloudStorageBothWays)
{
    // The sizes are those of a single record on each side. The overlap record has the same size on
    // both, the cloud-storage record has one for the wire and one for the API.
    struct Kind {
        const char* prefix;
        int (*conv)(WireSpan, ApiSpan, int);
        size_t wire, api;
    } kinds[] = {{"overlap_", ConvertITSOverlapCfg, kItsOverlapCfgSize, kItsOverlapCfgSize},
                 {"cloud_", ConvertITSCloudStorageCfg, kItsCloudStorageWire, kItsCloudStorageApi}};
    for (const Kind& k : kinds) {
        auto cases = LoadVectors("itsbatch.vec", k.prefix);
        ASSERT_GE(cases.size(), 6u) << k.prefix;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The vector's name decides the check: "_get_" reads, "_bad_" must be refused on
            // reading, and any other name is a write.
            if (c.name.find("_get_") != std::string::npos) {
                Bytes wire = c.Bytes("wire");
                Bytes api(k.api, 0xA5);
                ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 1));
                EXPECT_EQ(c.Bytes("api"), api);
            } else if (c.name.find("_bad_") != std::string::npos) {
                Bytes wire = c.Bytes("wire");
                Bytes api(k.api);
                SetLastErrorNumber(0);
                EXPECT_EQ(-1, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 1));
                EXPECT_EQ(6u, GetLastErrorNumber());
            } else {
                Bytes api = c.Bytes("api");
                Bytes wire(k.wire, 0xA5);
                ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
                EXPECT_EQ(c.Bytes("wire"), wire);
                // The size word is spoiled only after the good write has been compared. One byte
                // less than the record's size must give 17, the error for a caller's record, where
                // a bad reply gives 6.
                PutHost<uint32_t>(api.data(), uint32_t(k.api - 1));
                SetLastErrorNumber(0);
                EXPECT_EQ(-1, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
                EXPECT_EQ(17u, GetLastErrorNumber());
            }
        }
    }
}

TEST(ItsBatchRecords, BatchesStopAtTheFirstBadRecordWithItsError)
{
    // Two cloud-storage records, the second saying 380: the first is converted, then 6.
    auto c = LoadVectors("itsbatch.vec", "cloudbatch_second_short").at(0);
    Bytes wire = c.Bytes("wire");
    Bytes api(2 * kItsCloudStorageApi, 0xA5);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, BatchITSCloudStorageCfgConvert(2, {wire.data(), wire.size()}, {api.data(), api.size()}, 1));
    EXPECT_EQ(6u, GetLastErrorNumber());
    // The vector's API side covers only what was converted before the failure, so just that many
    // bytes are compared. A batch is not rolled back: the caller gets -1 and the records before
    // the bad one filled in.
    const Bytes first = c.Bytes("api");
    EXPECT_EQ(first, Bytes(api.begin(), api.begin() + long(first.size())));

    auto o = LoadVectors("itsbatch.vec", "overlapbatch_three").at(0);
    Bytes ow = o.Bytes("wire");
    // Records lie back to back on both sides, so record n starts at n times the record size.
    Bytes oa(3 * kItsOverlapCfgSize);
    ASSERT_EQ(0, BatchITSOverlapCfgConvert(3, {ow.data(), ow.size()}, {oa.data(), oa.size()}, 1));
    EXPECT_EQ(o.Bytes("api"), oa);
    // Writing them back; then the third's size word wrong: 17, a failure that says why.
    Bytes back(3 * kItsOverlapCfgSize);
    ASSERT_EQ(0, BatchITSOverlapCfgConvert(3, {back.data(), back.size()}, {oa.data(), oa.size()}, 0));
    // 1559 is one less than the record's 1560. Only the third record is wrong, so the batch has to
    // check the size word of each record and not just that of the first.
    PutHost<uint32_t>(oa.data() + 2 * kItsOverlapCfgSize, 1559);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, BatchITSOverlapCfgConvert(3, {back.data(), back.size()}, {oa.data(), oa.size()}, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // A reply too short for its count, and a head off by one: 6.
    SetLastErrorNumber(0);
    // The length passed is one byte short of three records, though the bytes themselves are good.
    // The count has to be checked against the span before the last record is read.
    EXPECT_EQ(-1, BatchITSOverlapCfgConvert(3, {ow.data(), ow.size() - 1}, {oa.data(), oa.size()}, 1));
    EXPECT_EQ(6u, GetLastErrorNumber());
    // Now the second record's length word is one too large, in a reply of the right total length.
    // The refusal therefore comes from the record's own head.
    PutBe32(ow.data() + kItsOverlapCfgSize, 1561);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, BatchITSOverlapCfgConvert(3, {ow.data(), ow.size()}, {oa.data(), oa.size()}, 1));
    EXPECT_EQ(6u, GetLastErrorNumber());
    // A count of 0 is one record.
    ASSERT_EQ(0, BatchITSOverlapCfgConvert(0, {ow.data(), kItsOverlapCfgSize}, {oa.data(), kItsOverlapCfgSize}, 1));
    SetLastErrorNumber(0);
    // A null wire gives 17 even when reading, unlike a reply that is there but too short, which
    // gives 6.
    EXPECT_EQ(-1, BatchITSOverlapCfgConvert(1, {nullptr, 0}, {oa.data(), oa.size()}, 1));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

TEST(ItsBatchRecords, FamilyRowsReachTheBatches)
{
    // The rows of both command pairs name a member that converts the batch by the context's count.
    auto member = [](uint32_t key) -> const FamilyKey* {
        for (size_t m = 0; m < kFamilyKeyMapCount; ++m) {
            for (size_t i = 0; i < kFamilyKeyMaps[m].count; ++i) {
                if (kFamilyKeyMaps[m].keys[i].key == key && !kFamilyKeyMaps[m].byConfigId) {
                    return &kFamilyKeyMaps[m].keys[i];
                }
            }
        }
        return nullptr;
    };
    auto o = LoadVectors("itsbatch.vec", "overlapbatch_three").at(0);
    Bytes wire = o.Bytes("wire");
    for (uint32_t key : {5058u, 5059u, 5072u, 5073u}) {
        const FamilyKey* k = member(key);
        ASSERT_NE(nullptr, k) << key;
        ASSERT_NE(nullptr, k->member) << key;
        // This kind of row takes the number of records from the context. With another kind the
        // batch would not be told about dwCount.
        EXPECT_EQ(ARGS_COUNT, k->args);
    }
    Bytes api(3 * kItsOverlapCfgSize, 0xA5);
    CONFIG_PARAM c{};
    c.dwDirection = 1;
    c.dwCount = 3;
    c.lpWireBuffer = wire.data();
    c.dwDVRReturn = uint32_t(wire.size());
    c.lpSdkBuffer = api.data();
    c.dwSdkBufSize = uint32_t(api.size());
    // The member is called directly, so success is the converter's 0 and not the 1 that a family
    // run returns. Both spans are derived from the context fields set above.
    ASSERT_EQ(0, member(5072)->member(&c, ContextWire(&c), ContextApi(&c)));
    EXPECT_EQ(o.Bytes("api"), api);
    c.dwCount = 4;   // more than the reply holds
    SetLastErrorNumber(0);
    // The direction is still 1, so the member of 5073 reads here too. The API buffer also has room
    // for only three records, yet the expected error is 6, the one for a reply that is too short.
    EXPECT_EQ(-1, member(5073)->member(&c, ContextWire(&c), ContextApi(&c)));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

TEST(ItsBatchRecords, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(22206);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const Bytes seeds[] = {LoadVectors("itsbatch.vec", "overlap_get_1").at(0).Bytes("wire"),
                           LoadVectors("itsbatch.vec", "cloud_get_v1").at(0).Bytes("wire")};
    for (int s = 0; s < 2; ++s) {
        // Counts go up to 2, so the buffer has room for two records of either kind and a refusal
        // cannot be due to the API side.
        Bytes api(2 * kItsCloudStorageApi + 2 * kItsOverlapCfgSize);
        for (int i = 0; i < 300 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seeds[s];
            for (int f = 1 + int(rng() % 5); f > 0; --f) {
                // Half of the changes go to the first four bytes, the length word, where a random
                // hit in a record this long would be rare.
                w[rng() % 2 == 0 ? rng() % 4 : rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 3 == 0) {
                // The new length runs from 0 to the full size, so records are cut but not
                // extended.
                w.resize(rng() % (w.size() + 1));
            }
            // Shrinking a vector keeps its old allocation, and a read past the cut would still
            // land in owned memory. The copy is allocated for the shortened length, which lets a
            // memory checker notice such a read.
            Bytes exact(w);
            // The seeds hold one record each. A count of 0 or 1 can succeed on an uncut one, while
            // 2 asks for more than the reply holds and has to be refused.
            const uint32_t count = rng() % 3;
            SetLastErrorNumber(0);
            const int rc = s == 0 ? BatchITSOverlapCfgConvert(count, {exact.data(), exact.size()}, {api.data(), api.size()}, 1)
                                  : BatchITSCloudStorageCfgConvert(count, {exact.data(), exact.size()}, {api.data(), api.size()}, 1);
            if (rc != 0) {
                const uint32_t e = GetLastErrorNumber();
                // A failed read has to explain itself with 6. The exception is a record cut to
                // nothing, whose copy may have a null data pointer and is then refused with 17.
                ASSERT_TRUE(e == 6 || (exact.data() == nullptr && e == 17)) << e;
            }
        }
    }
}
