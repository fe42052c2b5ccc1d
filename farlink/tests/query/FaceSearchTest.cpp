// The database searches without a device: the four request bodies and the hits
// against the vectors of the independent description, the hits that must report
// nothing, and the state a session's messages leave.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SearchVectors.h"
#include "base/globalcontrol/LastError.h"
#include "module/facesearch/FaceSearchEngine.h"
#include "module/facesearch/FaceSearchRecords.h"

using namespace querytest;

namespace {

using Bytes = std::vector<uint8_t>;

// Stores v with its most significant byte first at b[at] to b[at + 3]. The buffer must already
// reach at + 4, since nothing here grows it. For example 308 is written as 00 00 01 34.
void PutBe(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = uint8_t(v >> (24 - 8 * i));
    }
}

// The callback record's data pointer: where it is, by type.
size_t PointerAt(uint32_t type) { return type == 1 ? 304 : type == 2 ? 312 : 216; }
// Each size is the matching PointerAt plus 8, so the pointer is the record's last field and the
// hit's data starts right behind it. Types other than 1 and 2 share the last value in both
// functions.
size_t RecordSize(uint32_t type) { return type == 1 ? 312 : type == 2 ? 320 : 224; }

}  // namespace

TEST(FaceSearchRequest, EveryTypeBuildsTheDescribedBody)
{
    const auto cases = LoadVectors("fsreq_");
    // A minimum count keeps the loop from passing without a check when no vectors load.
    ASSERT_GE(cases.size(), 11u);
    for (const VectorCase& c : cases) {
        const uint32_t type = c.Number("type");
        const Bytes record = c.Bytes("record");
        ASSERT_EQ(FaceSearchRecordLength(type), record.size()) << c.name;
        EXPECT_EQ(c.Number("command"), FaceSearchCommand(type)) << c.name;
        uint8_t out[348];
        // The filler makes a byte the builder forgets to write differ from an expected zero.
        std::memset(out, 0xEE, sizeof out);
        // Clearing the number first proves that a 17 found below was set by this very call.
        SetLastErrorNumber(0);
        const uint32_t n = BuildFaceSearchRequest(type, record.data(), out);
        const Bytes want = c.Bytes("request");
        if (want.empty()) {
            // A model kind other than 0 and 1.
            EXPECT_EQ(0u, n) << c.name;
            EXPECT_EQ(17u, GetLastErrorNumber()) << c.name;
        } else {
            ASSERT_EQ(want.size(), n) << c.name;
            EXPECT_EQ(want, Bytes(out, out + n)) << c.name;
        }
    }
    // Type 5 has neither a command nor a body, and both functions answer it with 0.
    uint8_t record[352] = {}, out[348];
    EXPECT_EQ(0u, FaceSearchCommand(5));
    EXPECT_EQ(0u, BuildFaceSearchRequest(5, record, out));
}

TEST(FaceSearchHit, EveryHitBecomesTheDescribedCallbackRecord)
{
    const auto cases = LoadVectors("fshit_");
    ASSERT_EQ(12u, cases.size());
    for (const VectorCase& c : cases) {
        const uint32_t type = c.Number("type");
        const Bytes wire = c.Bytes("wire");
        std::vector<uint8_t> hit;
        ASSERT_TRUE(ConvertFaceSearchHit(type, wire.data(), wire.size(), &hit)) << c.name;
        ASSERT_EQ(c.Bytes("api").size(), hit.size()) << c.name;
        // The pointer points at the data behind the record, or is null without data.
        uint8_t* data = nullptr;
        // The pointer sits in a plain byte buffer, so it is copied out rather than read through a
        // cast.
        std::memcpy(&data, hit.data() + PointerAt(type), sizeof data);
        EXPECT_EQ(c.Number("datalen") != 0 ? hit.data() + RecordSize(type) : nullptr, data) << c.name;
        // The address differs from run to run, so it is checked above and then zeroed to let the
        // whole record be compared with the vector.
        std::memset(hit.data() + PointerAt(type), 0, sizeof(void*));
        EXPECT_EQ(c.Bytes("api"), hit) << c.name;
        if (type == 2 || type == 4) {
            float similarity = 0;
            // The similarity is a float at 216 for type 2 and at 124 for type 4. The vector gives
            // it in thousandths, so 875 stands for 0.875.
            std::memcpy(&similarity, hit.data() + (type == 2 ? 216 : 124), 4);
            EXPECT_NEAR(c.Number("similarity") / 1000.0, similarity, 1e-6) << c.name;
        }
    }
}

TEST(FaceSearchHit, HitsThatDoNotHoldTogetherReportNothing)
{
    const VectorCase good = LoadVectors("fshit_1_0").front();
    const Bytes wire = good.Bytes("wire");  // 304 bytes and 40 of data
    struct Row {
        const char* what;
        uint32_t type;
        Bytes wire;
        uint32_t error;
    };
    Bytes sizeWord = wire;
    PutBe(sizeWord, 0, 308);
    Bytes longer = wire;
    // The word at 220 is the data length. Raised from 40 to 41 it asks for 304 + 41 = 345 bytes
    // from a message of 344.
    PutBe(longer, 220, 41);
    Bytes huge = wire;
    // In 32 bits 304 + 0xFFFFFFFF wraps to 303, which a plain sum compared with the message length
    // would accept.
    PutBe(huge, 220, 0xFFFFFFFFu);
    const Row rows[] = {
        {"size word of another type", 1, sizeWord, 6},
        {"the record cut short", 1, Bytes(wire.begin(), wire.begin() + 303), 6},
        {"data one byte past the message", 1, longer, 11},
        {"a data length of 0xFFFFFFFF", 1, huge, 11},
        {"the data cut short", 1, Bytes(wire.begin(), wire.end() - 1), 11},
        {"a type without a form", 5, wire, 6},
        {"nothing", 1, Bytes(), 6},
    };
    for (const Row& r : rows) {
        // The vector starts with five bytes so that finding it empty proves a failed conversion
        // clears it.
        std::vector<uint8_t> hit(5, 1);
        SetLastErrorNumber(0);
        EXPECT_FALSE(ConvertFaceSearchHit(r.type, r.wire.data(), r.wire.size(), &hit)) << r.what;
        EXPECT_TRUE(hit.empty()) << r.what;
        EXPECT_EQ(r.error, GetLastErrorNumber()) << r.what;
    }
}

TEST(FaceSearchSession, ProgressThenCompleteAndUnknownStatuses)
{
    CFaceSearchSession s;
    ASSERT_EQ(0, s.InitSession(3));
    // Builds a message as its total length, the status and then the words, all big-endian.
    // message(2, {37}) gives the 12 bytes holding 12, 2 and 37.
    auto message = [](uint32_t status, std::vector<uint32_t> words) {
        Bytes m(8 + 4 * words.size());
        PutBe(m, 0, uint32_t(m.size()));
        PutBe(m, 4, status);
        for (size_t i = 0; i < words.size(); ++i) {
            PutBe(m, 8 + 4 * i, words[i]);
        }
        return m;
    };
    // The steps share one session, so each expected state includes what the earlier messages left.
    // Status 2 sets the state to its word, 160 and 99 leave it at 37, and 1 sets it to 100.
    struct Step {
        Bytes message;
        uint32_t state;
    } steps[] = {
        {message(2, {37}), 37}, {message(160, {9}), 37}, {message(99, {5}), 37},
        {Bytes{0, 0, 0, 6, 0, 0}, 37},   // too short for a status: no state change
        {message(1, {}), 100},
    };
    for (Step& st : steps) {
        EXPECT_EQ(0, s.OnReceive(st.message.data(), uint32_t(st.message.size()), 0));
        EXPECT_EQ(st.state, s.State());
    }
    // A receive failure fails the search.
    EXPECT_EQ(-1, s.OnReceive(nullptr, 0, 9));
    EXPECT_EQ(kFaceSearchFailed, s.State());
    s.Fini();
}
