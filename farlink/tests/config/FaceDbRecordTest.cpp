// The face database, data base and black-list records against the vectors of
// the Python description: both directions, round trips, head and size refusals,
// the one-way converters, and the face search picture copy bounded by what arrived.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/vca/FaceDbCfg.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// These converters take the wire span first and the API span second, so the order of the two
// braced spans in the calls below matters. The sizes are exact lengths of one record on either
// side.
struct FaceRecord {
    const char* prefix;
    int (*conv)(WireSpan, ApiSpan, int);
    size_t wire, api;
};
const FaceRecord kRecords[] = {
    {"face_detect_", ConvertDetectImageParam, 144, 204},    {"face_fastblack_", ConvertFastBlackListPara, 312, 312},
    {"face_facedb_", ConvertFaceDBRecord, 280, 288},        {"face_fastfacedb_", ConvertFastFaceDBRecord, 292, 296},
    {"face_deldb_", ConvertDelDataBase, 76, 76},            {"face_dbparam_", ConvertDataBaseParam, 128, 128},
};

} // namespace

TEST(FaceDbRecords, BothWaysRoundTripsAndRefusals)
{
    for (const FaceRecord& k : kRecords) {
        auto cases = LoadVectors("vca.vec", k.prefix);
        // The exact count makes a lost vector fail the test. The case name decides the direction,
        // so a case without "_get_" in its name is run as a set.
        ASSERT_EQ(6u, cases.size()) << k.prefix;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.name.find("_get_") != std::string::npos) {
                Bytes wire = c.Bytes("wire");
                Bytes api(k.api, 0xA5);
                ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 1));
                EXPECT_EQ(c.Bytes("api"), api);
                // A head that disagrees, and a reply one byte short: 6.
                for (int bad = 0; bad < 2; ++bad) {
                    Bytes w = wire;
                    if (bad == 0) {
                        // The buffer keeps its full length here and only the head lies, for
                        // example 145 for a record of 144 bytes. The other round keeps the right
                        // head and drops the last byte, so the two length checks are tested apart.
                        PutBe32(w.data(), uint32_t(k.wire + 1));
                    } else {
                        w.pop_back();
                    }
                    SetLastErrorNumber(0);
                    EXPECT_EQ(-1, k.conv({w.data(), w.size()}, {api.data(), api.size()}, 1));
                    EXPECT_EQ(6u, GetLastErrorNumber());
                }
                continue;
            }
            Bytes api = c.Bytes("api");
            Bytes wire(k.wire, 0xA5);
            ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
            EXPECT_EQ(c.Bytes("wire"), wire);
            // API -> wire -> API -> wire: what the wire carries comes back (the thousandths
            // words at most one apart: the sending rule truncates from 6.5536 on).
            Bytes back(k.api), again(k.wire);
            ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {back.data(), back.size()}, 1));
            ASSERT_EQ(0, k.conv({again.data(), again.size()}, {back.data(), back.size()}, 0));
            // Comparing big-endian words rather than bytes lets the tolerance work across a carry:
            // 0x0100 and 0x00FF differ by one as words, though both of their bytes differ. Every
            // wire size in the table is even, so the second byte of the last word is in range.
            for (size_t i = 0; i < k.wire; i += 2) {
                int d = int(GetBe16(&wire[i])) - int(GetBe16(&again[i]));
                ASSERT_LE(std::abs(d), 1) << i;
            }
            // The first host word must equal the record's size; 204 becomes 208 here. This comes
            // last because it spoils the API record that the steps above read.
            PutHost<uint32_t>(api.data(), uint32_t(k.api + 4));
            SetLastErrorNumber(0);
            EXPECT_EQ(-1, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
            EXPECT_EQ(17u, GetLastErrorNumber());
        }
    }
}

TEST(FaceDbRecords, SearchConditionAndResultGoOneWay)
{
    auto cond = LoadVectors("vca.vec", "face_searchcond");
    ASSERT_EQ(1u, cond.size());
    Bytes api = cond[0].Bytes("api");
    Bytes wire(52, 0xA5);
    ASSERT_EQ(0, ConvertFaceSearchCond({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
    EXPECT_EQ(cond[0].Bytes("wire"), wire);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertFaceSearchCond({wire.data(), wire.size()}, {api.data(), api.size()}, 1));
    // The error number was cleared before the call and must stay 0: the unsupported direction is
    // refused by the return value alone.
    EXPECT_EQ(0u, GetLastErrorNumber());

    auto results = LoadVectors("vca.vec", "face_searchres_");
    ASSERT_EQ(5u, results.size());
    for (const auto& c : results) {
        SCOPED_TRACE(c.name);
        Bytes w = c.Bytes("wire");   // exactly what arrived, for ASan
        // The output starts as zeros, unlike the 0xA5 used for the fixed records, so bytes the
        // converter leaves alone are expected to be zero in the vector.
        Bytes a(kFaceSearchResultApi, 0);
        ASSERT_EQ(0, ConvertFaceSearchResult({w.data(), w.size()}, {a.data(), a.size()}, 1));
        EXPECT_EQ(c.Bytes("api"), a);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertFaceSearchResult({w.data(), w.size()}, {a.data(), a.size()}, 0));
        EXPECT_EQ(0u, GetLastErrorNumber());
    }
    // One byte below the 52 that a result needs at the least; the fuzz below expects success from
    // exactly 52 on.
    Bytes shortReply(51);
    Bytes a(kFaceSearchResultApi);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertFaceSearchResult({shortReply.data(), shortReply.size()}, {a.data(), a.size()}, 1));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

TEST(FaceDbRecords, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(9205);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const FaceRecord& k : kRecords) {
        const Bytes seed = LoadVectors("vca.vec", std::string(k.prefix) + "get_1").at(0).Bytes("wire");
        Bytes api(k.api);
        for (int i = 0; i < 200 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int f = 1 + int(rng() % 6); f > 0; --f) {
                // One to six bytes are changed per round. About a third of the changes are aimed
                // at the first four bytes, where the length head sits, so that its check is hit
                // often.
                w[rng() % 3 == 0 ? rng() % 4 : rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 3 == 0) {
                // The new length lies between 0 and the present size, so this can shorten the
                // reply or leave it as it is, but never lengthen it.
                w.resize(rng() % (w.size() + 1));
            }
            // Shrinking a vector keeps its old allocation, so a read past the new end could go
            // unnoticed. The fresh copy is allocated for its own length, which lets ASan catch
            // such a read.
            Bytes exact(w);
            int r = k.conv({exact.data(), exact.size()}, {api.data(), api.size()}, 1);
            ASSERT_TRUE(r == 0 || r == -1);
            if (r != 0) {
                // An empty reply may come as a null buffer: 17.
                ASSERT_EQ(exact.data() == nullptr ? 17u : 6u, GetLastErrorNumber());
            }
        }
    }
    Bytes api(kFaceSearchResultApi);
    for (int i = 0; i < 300; ++i) {
        Bytes w(rng() % 7000);
        for (auto& b : w) {
            b = uint8_t(rng());
        }
        int r = ConvertFaceSearchResult({w.data(), w.size()}, {api.data(), api.size()}, 1);
        // The contents are fully random, yet the result may depend on the length alone: lengths
        // inside the reply that promise more than arrived must be bounded, not refused.
        ASSERT_EQ(w.size() < 52 ? -1 : 0, r);
    }
}

TEST(FaceDbRecords, RequestsGoOutAsTheVectorsSay)
{
    struct Request {
        const char* name;
        int (*conv)(WireSpan, ApiSpan, int);
    } requests[] = {
        {"freq_snapkey", ConvertSnapRecordKey},      {"freq_delface_0", ConvertDelFaceDBRecord},
        {"freq_delface_1", ConvertDelFaceDBRecord},  {"freq_delface_2", ConvertDelFaceDBRecord},
        {"freq_delsnap_0", ConvertDelSnapDBRecord},  {"freq_delsnap_1", ConvertDelSnapDBRecord},
        {"freq_delsnap_2", ConvertDelSnapDBRecord},  {"freq_blackcond", ConvertBlackListCond},
        {"freq_matchpic", ConvertFaceMatchPicCond},  {"freq_findmatch", ConvertFindMatchPicCond},
        {"freq_facematch_0", ConvertFaceMatchCond},  {"freq_facematch_1", ConvertFaceMatchCond},
        {"freq_facematch_2", ConvertFaceMatchCond},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(r.name);
        // The whole name serves as the prefix and must match exactly one case, so a new vector
        // whose name merely extends one of these would break the count.
        auto cases = LoadVectors("vca.vec", r.name);
        ASSERT_EQ(1u, cases.size());
        Bytes api = cases[0].Bytes("api");
        Bytes want = cases[0].Bytes("wire");
        Bytes wire(want.size(), 0xA5);
        ASSERT_EQ(0, r.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
        EXPECT_EQ(want, wire);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, r.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 1));
        EXPECT_EQ(0u, GetLastErrorNumber());
        // The wire buffer for a request must hold the full record. One byte less has to be refused
        // with 17, the number also used for a wrong size word, not with the 6 of a bad reply.
        Bytes shortWire(want.size() - 1);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, r.conv({shortWire.data(), shortWire.size()}, {api.data(), api.size()}, 0));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
    // The match-picture condition checks the caller's size word.
    Bytes api(36, 0), wire(36);
    // Both buffers are large enough at 36 bytes, so only the size word of 40 can cause the
    // refusal.
    PutHost<uint32_t>(api.data(), 40);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertFaceMatchPicCond({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
}
