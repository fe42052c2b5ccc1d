// The traffic-camera configurations against the vectors of their Python
// description: both ways where they have two, the head refusal on reading, the
// reading-only records refusing to write, and the size word of 20601.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/vca/ItsCfg.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

// For a reading case the vector's wire bytes are converted and compared, then two damaged copies
// of the same input must be refused. For a writing case the API record is converted, and the
// result is read back as well.
TEST(ItsCfgRecords, EachConfigurationAsTheDescriptionSays)
{
    struct Cfg {
        uint32_t id;
        int (*conv)(WireSpan, ApiSpan, int);
        size_t wire, api;
        // False where direction 0 has to fail; such a record has just its three reading cases in
        // the vector file, the others have six.
        bool writes;
    } cfgs[] = {
        {20576, ConvertITSCfg20576, 448, 448, false}, {20578, ConvertITSCfg20578, 64, 64, true},
        {20579, ConvertITSCfg20579, 132, 372, true},  {20581, ConvertITSCfg20581, 11884, 58212, false},
        {20582, ConvertITSCfg20582, 168, 168, true},
        {20585, ConvertITSCfg20585, 3712, 3712, false}, {20601, ConvertITSCfg20601, 140, 140, true},
    };
    for (const Cfg& k : cfgs) {
        auto cases = LoadVectors("itscfg.vec", "its" + std::to_string(k.id) + "_");
        ASSERT_EQ(k.writes ? 6u : 3u, cases.size()) << k.id;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.name.find("_get_") != std::string::npos) {
                Bytes wire = c.Bytes("wire");
                // The 0xA5 fill makes a byte that the reader leaves unwritten show up in the
                // comparison, where a zero fill could hide it.
                Bytes api(k.api, 0xA5);
                ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 1));
                EXPECT_EQ(c.Bytes("api"), api);
                // The buffer keeps its full length and the size word alone is one too large, for
                // example 449 for 20576, so this tests the head and not the span.
                PutBe32(wire.data(), uint32_t(k.wire + 1));
                SetLastErrorNumber(0);
                EXPECT_EQ(-1, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 1));
                EXPECT_EQ(6u, GetLastErrorNumber());
                Bytes shortWire(wire.begin(), wire.end() - 1);
                // The right size word goes back in, so the missing last byte is the sole reason
                // left for error 6.
                PutBe32(shortWire.data(), uint32_t(k.wire));
                SetLastErrorNumber(0);
                EXPECT_EQ(-1, k.conv({shortWire.data(), shortWire.size()}, {api.data(), api.size()}, 1));
                EXPECT_EQ(6u, GetLastErrorNumber());
                if (!k.writes) {
                    Bytes out(k.wire);
                    SetLastErrorNumber(0);
                    EXPECT_EQ(-1, k.conv({out.data(), out.size()}, {api.data(), api.size()}, 0));
                    // Refusing to write returns -1 but leaves the last error at 0, unlike the
                    // refusals above.
                    EXPECT_EQ(0u, GetLastErrorNumber());
                }
                continue;
            }
            Bytes api = c.Bytes("api");
            Bytes wire(k.wire, 0xA5);
            ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
            EXPECT_EQ(c.Bytes("wire"), wire);
            // And back: what the record carries returns.
            Bytes back(k.api, 0xA5);
            ASSERT_EQ(0, k.conv({wire.data(), wire.size()}, {back.data(), back.size()}, 1));
            // The vectors hold a separate "back" record, since the wire need not carry all that
            // the caller's record held.
            EXPECT_EQ(c.Bytes("back"), back);
        }
    }
    // 20601 checks the caller's size word; an address text starting 300 goes out as 0.
    Bytes api(140, 0), wire(140);
    // 139 against the record's 140. A bad size from the caller gives 17, while a bad size from the
    // device gives 6.
    PutHost<uint32_t>(api.data(), 139);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertITSCfg20601({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    auto c = LoadVectors("itscfg.vec", "its20579_set_0").at(0);
    Bytes a = c.Bytes("api");
    Bytes w(132, 0xA5);
    ASSERT_EQ(0, ConvertITSCfg20579({w.data(), w.size()}, {a.data(), a.size()}, 0));
    EXPECT_EQ(0u, GetBe32(w.data() + 4));
    EXPECT_EQ(0u, GetBe32(w.data() + 68));
}

TEST(ItsCfgRecords, MutationFuzzStaysInsideTheSpans)
{
    int (*const convs[])(WireSpan, ApiSpan, int) = {ConvertITSCfg20576, ConvertITSCfg20578, ConvertITSCfg20579,
                                                   ConvertITSCfg20581, ConvertITSCfg20582, ConvertITSCfg20585,
                                                   ConvertITSCfg20601};
    // Runs parallel to convs: both arrays must keep the same order, or a converter gets another
    // record's seed.
    const uint32_t ids[] = {20576, 20578, 20579, 20581, 20582, 20585, 20601};
    std::mt19937 rng(20581);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Sized for the largest record, 20581, so the one buffer is big enough for all seven readers.
    Bytes api(58212);
    for (size_t k = 0; k < 7; ++k) {
        const Bytes seed = LoadVectors("itscfg.vec", "its" + std::to_string(ids[k]) + "_get_1").at(0).Bytes("wire");
        for (int i = 0; i < 100 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int f = 1 + int(rng() % 6); f > 0; --f) {
                // About half the edits land in the first four bytes, the size word, where the
                // reader decides whether to refuse.
                w[rng() % 2 == 0 ? rng() % 4 : rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 3 == 0) {
                w.resize(rng() % (w.size() + 1));
            }
            // Shrinking a vector keeps its old storage, so the bytes go into a fresh copy in which
            // a read past the end can be noticed.
            Bytes exact(w);
            SetLastErrorNumber(0);
            if (convs[k]({exact.data(), exact.size()}, {api.data(), api.size()}, 1) != 0) {
                // An input cut to nothing may have a null data pointer, which counts as a bad
                // argument (17) and not as a bad reply (6).
                ASSERT_EQ(exact.data() == nullptr ? 17u : 6u, GetLastErrorNumber()) << ids[k];
            }
        }
    }
}
