// The frame-format and ATM records against the vectors of their Python
// description: both directions, round trips with what the wire does not carry
// excluded, the lift to the V30 record and back, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertFrameFormat.h"
#include "module/config/engine/ConvSpan.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// These converters take bare pointers and no lengths, so the caller must supply buffers of the
// full wire and API sizes. The tests size theirs from this table.
struct Kind {
    const char* name;
    int (*conv)(uint8_t*, uint8_t*, int);
    size_t wire, api;
    bool checked;   // length word on reading (6), size word on writing (17)
};
const Kind kKinds[] = {
    {"frame", ConvertFrameFormat, kFrameFormatWire, kFrameFormatApi, true},
    {"framev30", ConvertFrameFormatV30Ipv6, kFrameFormatV30Wire, kFrameFormatV30Api, true},
    {"atm", ConvertAtmFrameFormatV30, kAtmFrameFormatV30Wire, kAtmFrameFormatV30Api, false},
    {"atmproto", ConvertAtmProtocol, kAtmProtocolLength, kAtmProtocolLength, false},
};

} // namespace

TEST(FrameFormatRecords, BothWaysAsTheDescriptionSays)
{
    for (const Kind& k : kKinds) {
        // The underscore keeps the prefixes apart: "frame_" does not pick up the framev30 cases,
        // nor "atm_" the atmproto ones.
        auto cases = LoadVectors("frames.vec", std::string(k.name) + "_");
        ASSERT_FALSE(cases.empty()) << k.name;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.name.find("_get") != std::string::npos) {
                Bytes wire = c.Bytes("wire");
                Bytes api(k.api, 0xA5);
                ASSERT_EQ(0, k.conv(wire.data(), api.data(), 1));
                EXPECT_EQ(c.Bytes("api"), api);
                // What came from the wire goes back as it came, where the wire carries it.
                Bytes again(k.wire, 0xA5);
                ASSERT_EQ(0, k.conv(again.data(), api.data(), 0));
                // The round trip is wire to API, API to a new wire, and that wire to a second API
                // record. Comparing the two API records leaves out wire bytes that the API record
                // has no place for.
                Bytes back(k.api, 0xA5);
                ASSERT_EQ(0, k.conv(again.data(), back.data(), 1));
                if (std::string(k.name) == "atm") {
                    EXPECT_EQ(0, back[1776]);   // the text block's last byte comes from the wire only
                    // Writing does not carry this byte, so the second read gives 0. It is set to
                    // the first read's value to let the rest of the record be compared whole.
                    back[1776] = api[1776];
                }
                EXPECT_EQ(api, back);
                if (k.checked) {
                    // A length word one below the full size must be refused with 6. The wire
                    // buffer is spoiled only here, after the comparisons that needed it.
                    PutBe32(wire.data(), uint32_t(k.wire - 1));
                    SetLastErrorNumber(0);
                    EXPECT_EQ(-1, k.conv(wire.data(), api.data(), 1));
                    EXPECT_EQ(6u, GetLastErrorNumber());
                }
                continue;
            }
            Bytes api = c.Bytes("api");
            Bytes wire(k.wire, 0xA5);
            ASSERT_EQ(0, k.conv(wire.data(), api.data(), 0));
            EXPECT_EQ(c.Bytes("wire"), wire);
            if (k.checked) {
                // The same check for writing: the size word at the start of the API record, in
                // host order, is one too large and must be refused with 17.
                PutHost<uint32_t>(api.data(), uint32_t(k.api + 1));
                SetLastErrorNumber(0);
                EXPECT_EQ(-1, k.conv(wire.data(), api.data(), 0));
                EXPECT_EQ(17u, GetLastErrorNumber());
            }
        }
    }
}

TEST(FrameFormatRecords, AddressWordAndExchangedByte)
{
    // Bytes 4, 3, 2, 1 read as 1.2.3.4 and go back as the same bytes; 300.1.1.1 goes out as 0.
    auto get = LoadVectors("frames.vec", "frame_get_0").at(0);
    Bytes wire = get.Bytes("wire");
    Bytes api(kFrameFormatApi);
    ASSERT_EQ(0, ConvertFrameFormat(wire.data(), api.data(), 1));
    // The address takes four bytes on the wire, last octet first, and becomes text at offset 4 of
    // the API record. On the way out it is the word at wire offset 8 that is checked.
    EXPECT_STREQ("1.2.3.4", reinterpret_cast<const char*>(api.data() + 4));
    auto set = LoadVectors("frames.vec", "frame_set_1").at(0);
    Bytes a = set.Bytes("api");
    Bytes w(kFrameFormatWire);
    ASSERT_EQ(0, ConvertFrameFormat(w.data(), a.data(), 0));
    EXPECT_EQ(0u, GetBe32(w.data() + 8));
    // The ATM byte 5: 1 reads as 2 and goes back as 1.
    auto atm = LoadVectors("frames.vec", "atm_get_0").at(0);
    Bytes aw = atm.Bytes("wire");
    Bytes aa(kAtmFrameFormatV30Api);
    // Guards the vector itself: the exchange of 1 and 2 is only exercised if the wire byte really
    // is 1.
    ASSERT_EQ(1, aw[5]);
    ASSERT_EQ(0, ConvertAtmFrameFormatV30(aw.data(), aa.data(), 1));
    EXPECT_EQ(2, aa[5]);
    Bytes out(kAtmFrameFormatV30Wire);
    ASSERT_EQ(0, ConvertAtmFrameFormatV30(out.data(), aa.data(), 0));
    EXPECT_EQ(1, out[5]);
    // The ATM record's length word is not checked on reading, but writing still has to fill it
    // with the full wire size in big-endian order.
    EXPECT_EQ(kAtmFrameFormatV30Wire, GetBe32(out.data()));
}

TEST(FrameFormatRecords, LiftToTheV30RecordAndBack)
{
    for (const auto& c : LoadVectors("frames.vec", "framelift_")) {
        SCOPED_TRACE(c.name);
        Bytes a192 = c.Bytes("api192");
        Bytes a348(kFrameFormatV30Api, 0xA5);
        // Both arguments are API records here, the older of 192 bytes first and the V30 one of 348
        // second. Direction 1 fills the second from the first, and 0 goes the other way.
        ASSERT_EQ(0, ConvertFrameFormatV30(a192.data(), a348.data(), 1));
        EXPECT_EQ(c.Bytes("api348"), a348);
        // This 16-bit field has to read 0xFFFF in every lifted record, whatever the older record
        // held.
        EXPECT_EQ(0xFFFF, GetHost<uint16_t>(a348.data() + 320));
        // Lowers the low byte of the size word on a little-endian host, so 192 becomes 191. The
        // older record's size is refused with 6, not with the 17 used for the V30 record below.
        a192[0] = 191;
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertFrameFormatV30(a192.data(), a348.data(), 1));
        EXPECT_EQ(6u, GetLastErrorNumber());
    }
    for (const auto& c : LoadVectors("frames.vec", "framelower_")) {
        SCOPED_TRACE(c.name);
        Bytes a348 = c.Bytes("api348");
        Bytes a192(kFrameFormatApi, 0xA5);
        ASSERT_EQ(0, ConvertFrameFormatV30(a192.data(), a348.data(), 0));
        EXPECT_EQ(c.Bytes("api192"), a192);
        // 348 is 0x15C, so clearing the low byte on a little-endian host leaves 0x100, or 256.
        // That is a wrong size for the V30 record and gives 17.
        a348[0] = 0;
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertFrameFormatV30(a192.data(), a348.data(), 0));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}

TEST(FrameFormatRecords, OlderRecordLiftsToTheAtmRecordAndBack)
{
    for (const auto& c : LoadVectors("frames.vec", "atmlift_")) {
        SCOPED_TRACE(c.name);
        Bytes a192 = c.Bytes("api192");
        Bytes a2084(kAtmFrameFormatV30Api, 0xA5);
        // The argument order is the same as for the lift above: the 192-byte record first, the
        // 2084-byte ATM record second, with direction 1 going from older to newer.
        ASSERT_EQ(0, ConvertAtmFrameFormatV30Old(a192.data(), a2084.data(), 1));
        EXPECT_EQ(c.Bytes("api2084"), a2084);
    }
    for (const auto& c : LoadVectors("frames.vec", "atmlower_")) {
        SCOPED_TRACE(c.name);
        Bytes a2084 = c.Bytes("api2084");
        Bytes a192 = c.Bytes("old");   // not cleared: what the caller had stays where nothing goes
        ASSERT_EQ(0, ConvertAtmFrameFormatV30Old(a192.data(), a2084.data(), 0));
        EXPECT_EQ(c.Bytes("api192"), a192);
        // With 1025 in this word there is nothing to put into bytes 20 to 23 of the older record,
        // so they must keep what the caller had there. The check names this case apart from the
        // whole comparison above.
        if (GetHost<uint32_t>(a2084.data() + 188) == 1025) {
            EXPECT_EQ(0, std::memcmp(a192.data() + 20, c.Bytes("old").data() + 20, 4));
        }
    }
}

TEST(FrameFormatRecords, ProtocolListPutsTheLastEntryAfterTheFourthTable)
{
    auto c = LoadVectors("frames.vec", "atmproto_get").at(0);
    Bytes wire = c.Bytes("wire");
    Bytes api(kAtmProtocolLength);
    // On the wire all entries run on from offset 4 at 36 bytes each, so entry 768 is at 27652 and
    // entry 1024 at 36868. The API record has tables of 256 entries, each behind a 4-byte count:
    // the fourth count is at 4 + 3 * (4 + 256 * 36) = 27664, its first entry at 27668, and the
    // space after the table starts at 36884.
    ASSERT_EQ(0, ConvertAtmProtocol(wire.data(), api.data(), 1));
    // Wire entry 1024 at 36884, entry 768 first in the fourth table, count 4 before it.
    EXPECT_EQ(GetBe32(wire.data() + 4 + 36 * 1024), GetHost<uint32_t>(api.data() + 36884));
    EXPECT_EQ(GetBe32(wire.data() + 4 + 36 * 768), GetHost<uint32_t>(api.data() + 27668));
    // The counts follow the entries on the wire instead of preceding each table, so the fourth is
    // read from near the end of the record, at 36916.
    EXPECT_EQ(GetBe32(wire.data() + 36916), GetHost<uint32_t>(api.data() + 27664));
}
