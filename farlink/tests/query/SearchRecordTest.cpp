// The recording searches without a device: request bodies and records against
// the vectors of the independent description, under three time zones; the name
// filter as a table; and the result buffer fed message by message through the
// receive callback, as the link's receive thread feeds it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SearchVectors.h"
#include "base/globalcontrol/LastError.h"
#include "module/query/NetSearchFile.h"
#include "module/query/RecordSearchRecords.h"
#include "module/query/RecordSearchRequest.h"
#include "module/query/SearchStartInfo.h"
#include "module/config/vca/VcaCfg.h"

using namespace querytest;

namespace {

using Bytes = std::vector<uint8_t>;

// Lengthens an expected record with zeros to the caller's size, so a comparison also demands that
// the bytes past the record's own form are cleared.
Bytes Padded(Bytes b, size_t n)
{
    b.resize(n, 0);
    return b;
}

// A session that was given a condition, as FindStart does before the connection.
struct Session {
    CNetSearchFile s;
    // Stops once the condition is set. Tests that feed messages must call PrepareSearch themselves
    // before the first one.
    int Start(uint32_t command, const Bytes& cond)
    {
        return s.SetSearchParam(-1, 7, command, cond.data(), uint32_t(cond.size()));
    }
};

// Lays out big-endian words for the total length, the status and, if wanted, the count, followed
// by the records. The count is taken as given, so a test can claim more records than it sends.
Bytes Message(uint32_t status, uint32_t count, const Bytes& records, bool withCount = true)
{
    Bytes m(withCount ? 12 : 8, 0);
    m.insert(m.end(), records.begin(), records.end());
    auto put = [&](size_t at, uint32_t v) {
        m[at] = uint8_t(v >> 24);
        m[at + 1] = uint8_t(v >> 16);
        m[at + 2] = uint8_t(v >> 8);
        m[at + 3] = uint8_t(v);
    };
    put(0, uint32_t(m.size()));
    put(4, status);
    if (withCount) {
        put(8, count);
    }
    return m;
}

// Delivers a message as arrived data, event 0, and returns the callback's answer, which is -1 once
// the device reports failure. The copy keeps the caller's message unchanged for a second use.
int32_t Feed(CNetSearchFile& s, Bytes m)
{
    return CNetSearchBase::NetSearchDataCallBack(&s, m.data(), uint32_t(m.size()), 0);
}

// Polls once. The call must return 0 whatever the search's state, which is the value returned
// here. The default 152 is a size for kCmdFindFile records; a V30 record has to be fetched with
// 188 or 320.
int32_t Next(CNetSearchFile& s, Bytes* out = nullptr, uint32_t size = 152)
{
    Bytes rec(size, 0xEE);
    int32_t code = 0;
    EXPECT_EQ(0, s.GetNextRecord(rec.data(), size, &code));
    if (out != nullptr) {
        *out = rec;
    }
    return code;
}

// Fills n records with a running pattern: with seed 1 the first bytes are 1, 8, 15, wrapping at
// 256. The seed shifts the whole pattern, so a second message can be told from the first.
Bytes Records(size_t n, size_t size, uint8_t seed = 1)
{
    Bytes b(n * size);
    for (size_t i = 0; i < b.size(); ++i) {
        b[i] = uint8_t(seed + i * 7 + i / size);
    }
    // Names end in a NUL, so that the filter reads a bounded text.
    for (size_t r = 0; r < n; ++r) {
        b[r * size + 31] = 0;
    }
    return b;
}

} // namespace

TEST(SearchRequest, EveryRecordingRequestMatchesTheDescriptionInEveryZone)
{
    const auto cases = LoadVectors("req_");
    ASSERT_GT(cases.size(), 100u);
    for (const VectorCase& c : cases) {
        // Set before the session starts, so that the condition and the request are both handled in
        // the case's zone, on which the expected bytes depend.
        ZoneScope zone(c.Text("tz"));
        Session s;
        ASSERT_EQ(0, s.Start(c.Number("command"), c.Bytes("cond"))) << c.name;
        uint8_t body[1024] = {};
        // Holds the room on the way in and the built length on the way out.
        uint32_t len = sizeof body;
        ASSERT_EQ(0, s.s.BuildRequest(body, &len, 7)) << c.name;
        EXPECT_EQ(c.Bytes("request"), Bytes(body, body + len)) << c.name;
    }
}

TEST(SearchRequest, ThePushModeFormCarriesTheSessionIndex)
{
    const auto cases = LoadVectors("push_");
    ASSERT_FALSE(cases.empty());
    for (const VectorCase& c : cases) {
        ZoneScope zone(c.Text("tz"));
        // Not cleared first: the whole array is compared, so the builder has to write the reserved
        // bytes as well.
        uint8_t body[kFindFileV30PushRequestSize];
        BuildFindFileV30PushRequest(c.Bytes("cond").data(), int32_t(c.Number("session")), body);
        EXPECT_EQ(c.Bytes("request"), Bytes(body, body + sizeof body)) << c.name;
    }
}

TEST(SearchRequest, TheEventRequestMatchesTheDescriptionInEveryZone)
{
    // Bit sets with and without the 16-bit list capability, numbers 0 and past the
    // channels ignored, the major types' areas, seconds of local standard time
    // and the zone's bias.
    const auto cases = LoadVectors("evreq_");
    ASSERT_GE(cases.size(), 60u);
    for (const VectorCase& c : cases) {
        ZoneScope zone(c.Text("tz"));
        // Left uninitialised like the push body above, so any byte the builder skips can show up
        // as a difference.
        uint8_t body[kEventRequestSize];
        // The capability flag comes from the case and not from a device, so both forms of the
        // channel lists are built here.
        BuildEventSearchRequest(c.Bytes("cond").data(), c.Number("bits16") != 0, body);
        EXPECT_EQ(c.Bytes("request"), Bytes(body, body + sizeof body)) << c.name << " " << c.Text("tz");
    }
}

TEST(SearchRequest, TheSmartRulesSitAtTheirPlacesWithTheirWords)
{
    // Line rules of 60 and region rules of 92 condition bytes become 52-byte
    // wire rules at 52 + 52i; five words follow at 468 (the rule converters
    // have their own vectors).
    for (uint8_t type : {1, 2}) {
        Bytes cond(kSmartCondSize, 0);
        cond[0] = 0x5A;
        cond[1] = type;
        // Twelve distinct words fill bytes 4 to 51 of the condition, right up to the first rule at
        // 52.
        for (int i = 0; i < 12; ++i) {
            const uint32_t w = 0x01020304u * uint32_t(i + 1);
            std::memcpy(&cond[4 + 4 * i], &w, 4);
        }
        // The words follow eight rules, whose size depends on the type: 52 + 8 * 60 = 532 for
        // lines and 52 + 8 * 92 = 788 for regions.
        const size_t words = type == 1 ? 532 : 788;
        for (int i = 0; i < 5; ++i) {
            const uint32_t w = 0xA0B0C0D0u + uint32_t(i);
            std::memcpy(&cond[words + 4 * i], &w, 4);
        }
        uint8_t body[kSmartRequestSize];
        ASSERT_EQ(0, BuildSmartSearchRequest(cond.data(), body));
        EXPECT_EQ(0x5A, body[0]);
        EXPECT_EQ(type, body[1]);
        // The first condition word, 0x01020304, must leave in big-endian order whatever the host's
        // order is.
        EXPECT_EQ((Bytes{0x01, 0x02, 0x03, 0x04}), Bytes(body + 4, body + 8));
        // The last of the five words, 0xA0B0C0D0 + 4, sits at 468 + 16 = 484. Finding it there
        // shows that the words before it kept their 4-byte spacing.
        EXPECT_EQ((Bytes{0xA0, 0xB0, 0xC0, 0xD4}), Bytes(body + 468 + 16, body + 472 + 16));
        // The expected rules come from the same converters, so this part checks where the rules go
        // and how far apart they are read, not how one is converted.
        Bytes rules(8 * 52, 0);
        for (int i = 0; i < 8; ++i) {
            if (type == 1) {
                ASSERT_EQ(0, ConvertVcaLineRule(rules.data() + 52 * i, cond.data() + 52 + 60 * i, 0));
            } else {
                ASSERT_EQ(0, ConvertVcaRegionRule(rules.data() + 52 * i, cond.data() + 52 + 92 * i, 0));
            }
        }
        EXPECT_EQ(rules, Bytes(body + 52, body + 52 + 8 * 52));
    }
}

TEST(SearchRequest, ConditionsOfTheWrongLengthAreRefused)
{
    // The rules differ by command. kCmdFindFile takes 88 as well as 148 but not 149, and
    // kCmdFindIpSanDir stops at 156. kCmdInquestFindV30 takes 24 but neither 23 nor 148, and
    // kCmdSmartSearch refuses 6207 where 6208 passes. kCmdFindFilePcNvr accepts both 10 and 400.
    // An unknown command is refused even with a common length.
    struct Row {
        uint32_t command;
        size_t length;
        int result;
    } rows[] = {
        {kCmdFindFile, 148, 0},   {kCmdFindFile, 88, 0},   {kCmdFindFile, 149, -1},
        {kCmdFindFileV30, 148, 0}, {kCmdFindFileV30, 4000, -1}, {kCmdInquestFind, 24, 0},
        {kCmdInquestFind, 150, -1}, {kCmdInquestFindV30, 24, 0}, {kCmdInquestFindV30, 23, -1},
        {kCmdInquestFindV30, 148, -1}, {kCmdSmartSearch, 6208, 0}, {kCmdSmartSearch, 6207, -1},
        {kCmdFindIpSanDir, 156, 0}, {kCmdFindIpSanDir, 157, -1}, {kCmdFindFilePcNvr, 10, 0},
        {kCmdFindFilePcNvr, 400, 0}, {kCmdFindByEvent, 484, 0}, {kCmdFindByEvent, 148, -1},
        {0x123456, 148, -1},
    };
    for (const Row& r : rows) {
        Session s;
        Bytes cond(r.length, 0);
        EXPECT_EQ(r.result, s.Start(r.command, cond)) << std::hex << r.command << " " << std::dec << r.length;
    }
}

TEST(SearchRecord, EveryRecordBecomesTheDescribedCallerRecordForEveryCallerSize)
{
    const auto cases = LoadVectors("rec_");
    ASSERT_GT(cases.size(), 30u);
    for (const char* tz : {"UTC0", "CST-8", "EST5EDT,M3.2.0,M11.1.0"}) {
        ZoneScope zone(tz);
        for (const VectorCase& c : cases) {
            const Bytes wire = c.Bytes("wire");
            const uint32_t command = c.Number("command");
            // The caller sizes a plain file record is converted to. The branches below replace the
            // list for V30 and inquest records, and for commands whose single size is the length
            // of the expected record.
            std::vector<uint32_t> sizes = {152, 184, 188, 320};
            if (command == kCmdFindFileV30) {
                sizes = {188, 320};
            } else if (command == kCmdInquestFind) {
                sizes = {40};
            } else if (command == kCmdSmartSearch || command == kCmdFindIpSanDir || command == kCmdFindFilePcNvr ||
                       command == kCmdFindByEvent) {
                sizes = {uint32_t(c.Bytes("api").size())};
            }
            for (uint32_t size : sizes) {
                // The fill makes an unwritten byte visible, since the expected record is padded
                // with zeros.
                Bytes out(size, 0xEE);
                if (command == kCmdFindFile) {
                    ConvertFindFileRecord(wire.data(), out.data(), size);
                    EXPECT_EQ(Padded(c.Bytes("api"), size), out) << c.name << " " << size << " " << tz;
                } else if (command == kCmdFindFileV30) {
                    ConvertFindFileV30Record(wire.data(), out.data(), size);
                    EXPECT_EQ(Padded(c.Bytes("api"), size), out) << c.name << " " << size << " " << tz;
                    // Written over the previous result in the same buffer, so this conversion must
                    // also replace whatever the V30 form left there.
                    ConvertFindFileV40Record(wire.data(), out.data(), size);
                    EXPECT_EQ(Padded(c.Bytes("api40"), size), out) << c.name << " V40 " << size << " " << tz;
                } else {
                    if (command == kCmdFindByEvent) {
                        ConvertEventSearchRecord(wire.data(), out.data(), size);
                    } else if (command == kCmdSmartSearch) {
                        ConvertSmartSearchRecord(wire.data(), out.data(), size);
                    } else if (command == kCmdFindIpSanDir) {
                        ConvertIpSanRecord(wire.data(), out.data(), size);
                    } else if (command == kCmdFindFilePcNvr) {
                        ConvertPcNvrRecord(wire.data(), out.data(), size);
                    } else {
                        ConvertInquestRecord(wire.data(), out.data(), size);
                    }
                    EXPECT_EQ(Padded(c.Bytes("api"), size), out) << c.name << " " << tz;
                }
            }
        }
    }
}

TEST(SearchRecord, TheNameFilterSkipsByTheLastTwoCharacters)
{
    const auto cases = LoadVectors("filter_");
    ASSERT_GT(cases.size(), 300u);
    for (const VectorCase& c : cases) {
        // The filter gets the 32-byte name and the two flags. With the first flag a name ending in
        // 05 is skipped and one ending in 04 is kept; with the second, 21 is skipped and 20 is
        // kept.
        EXPECT_EQ(c.Number("skip") != 0, RecordNameSkipped(c.Bytes("recname").data(), 32, uint8_t(c.Number("first")),
                                                            uint8_t(c.Number("second"))))
            << c.name;
    }
}

// The buffer and the answers, message by message.
class SearchBuffer : public ::testing::Test {
protected:
    // Brings the fixture's session to the point where messages can be fed. The zero condition
    // leaves both name filter flags off, so the patterned names from Records are not skipped. A
    // failed ASSERT returns from this helper only, not from the test that called it.
    void StartWith(uint32_t command, size_t condLen = 148)
    {
        ASSERT_EQ(0, m.Start(command, Bytes(condLen, 0)));
        ASSERT_EQ(0, m.s.PrepareSearch());
    }
    Session m;
};

TEST_F(SearchBuffer, NothingFoundAnswers1001OnEveryCall)
{
    StartWith(kCmdFindFile);
    // Until the end message arrives an empty buffer means the search is still running, not that
    // nothing was found.
    EXPECT_EQ(kFindSearching, Next(m.s));
    Feed(m.s, Message(kSearchStatusDone, 0, {}, false));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kFindNoFile, Next(m.s));
    }
}

TEST_F(SearchBuffer, TheLastRecordIsFollowedBy1003OnceThen1002)
{
    StartWith(kCmdFindFile);
    // Sent before any record, yet its 1002 comes only after the three records have been read.
    Feed(m.s, Message(kSearchStatusBusy, 0, {}, false));
    const Bytes recs = Records(3, kFindFileRecordSize);
    Feed(m.s, Message(kSearchStatusData, 3, recs));
    Feed(m.s, Message(kSearchStatusDone, 0, {}, false));
    for (int i = 0; i < 3; ++i) {
        Bytes out;
        ASSERT_EQ(kFindSuccess, Next(m.s, &out));
        Bytes want(152, 0xEE);
        // Converting the same wire record directly shows that the session returns the records
        // whole and in the order they arrived.
        ConvertFindFileRecord(recs.data() + i * kFindFileRecordSize, want.data(), 152);
        EXPECT_EQ(want, out);
    }
    // The busy mark posted once gives one 1002 first.
    EXPECT_EQ(kFindSearching, Next(m.s));
    // 1003 is given once. Unlike 1001 for an empty result it does not repeat, so a caller that
    // polls on sees 1002.
    EXPECT_EQ(kFindNoMore, Next(m.s));
    EXPECT_EQ(kFindSearching, Next(m.s));
    EXPECT_EQ(kFindSearching, Next(m.s));
}

TEST_F(SearchBuffer, AFilteredRecordIsConsumedAndAnswered1002)
{
    // Each row: the filter flags, the names the device sends, and the answers in order
    // (the name of the record given, or "-" for a 1002 that consumed one).
    struct Row {
        uint32_t command;
        uint8_t first, second;
        std::vector<const char*> names;
        std::vector<const char*> answers;
    } rows[] = {
        {kCmdFindFile, 1, 0, {"ch01_04", "ch01_05", "ch01_07"}, {"ch01_04", "-", "ch01_07"}},
        {kCmdFindFileV30, 1, 0, {"ch01_00", "ch01_06", "ab"}, {"-", "-", "ab"}},
        {kCmdFindFile, 0, 1, {"ch01_15", "ch01_21", "ab", "ch01_20"}, {"ch01_15", "-", "-", "ch01_20"}},
        {kCmdFindFile, 0, 0, {"ch01_05"}, {"ch01_05"}},
        // The inquest search has no filter.
        {kCmdInquestFind, 1, 0, {"ch01_05"}, {"ch01_05"}},
    };
    for (const Row& r : rows) {
        Session s;
        Bytes cond(148, 0);
        // Bytes 116 and 117 of the condition carry the two filter flags. The inquest row sets one
        // as well, to show that it has no effect there.
        cond[116] = r.first;
        cond[117] = r.second;
        ASSERT_EQ(0, s.Start(r.command, cond));
        ASSERT_EQ(0, s.s.PrepareSearch());
        // The wire size differs by command, and the names must start at multiples of it to be read
        // as separate records.
        const uint32_t size = FindRecordSearchCommand(r.command)->wireRecord;
        Bytes recs(r.names.size() * size, 0);
        for (size_t i = 0; i < r.names.size(); ++i) {
            // The terminating NUL is not copied; the zeroed record supplies it.
            std::memcpy(&recs[i * size], r.names[i], std::strlen(r.names[i]));
        }
        Feed(s.s, Message(kSearchStatusData, uint32_t(r.names.size()), recs));
        Feed(s.s, Message(kSearchStatusDone, 0, {}, false));
        for (const char* want : r.answers) {
            Bytes out;
            const int32_t code = Next(s.s, &out, 188);
            if (std::strcmp(want, "-") == 0) {
                EXPECT_EQ(kFindSearching, code) << r.names.front();
                // A skipped record hands out a zeroed buffer, so nothing of its name reaches the
                // caller.
                EXPECT_EQ(Bytes(188, 0), out);
            } else {
                ASSERT_EQ(kFindSuccess, code) << want;
                EXPECT_STREQ(want, reinterpret_cast<const char*>(out.data()));
            }
        }
        // Reaching 1003 right after the listed answers shows that each skipped record used up
        // exactly one poll. No busy message was sent, so no extra 1002 comes first.
        EXPECT_EQ(kFindNoMore, Next(s.s)) << r.names.front();
    }
}

TEST_F(SearchBuffer, CapacitiesDropTheWholeMessageThatWouldPassThem)
{
    // A message is stored when the total just reaches the limit and dropped whole when it would
    // pass it. For the inquest search 30 and 11 make 41, so 30 remain; for kCmdFindFileV30 3990
    // and 10 make 4000, so all are kept.
    struct Row {
        uint32_t command;
        size_t condLen;
        uint32_t first, second;  // records of two messages
        uint32_t stored;
    } rows[] = {
        // The inquest searches keep at most 40.
        {kCmdInquestFind, 148, 30, 11, 30},
        {kCmdInquestFindV30, 24, 40, 1, 40},
        // 3990 and then 20: none of the 20.
        {kCmdFindFile, 148, 3990, 20, 3990},
        {kCmdFindFileV30, 148, 3990, 10, 4000},
        {kCmdFindByEvent, kEventCondSize, 4000, 1, 4000},
        // The face searches hold 2000.
        {kCmdFindBlackList, kBlackListSearchCondSize, 1990, 20, 1990},
        {kCmdAdvanceFindSnap, kAdvanceSnapCondSize, 1999, 1, 2000},
    };
    for (const Row& r : rows) {
        Session s;
        ASSERT_EQ(0, s.Start(r.command, Bytes(r.condLen, 0)));
        // Must come before the first message is fed, as in StartWith, which is not used here
        // because each row needs a fresh session.
        ASSERT_EQ(0, s.s.PrepareSearch());
        const uint32_t size = FindRecordSearchCommand(r.command)->wireRecord;
        Feed(s.s, Message(kSearchStatusData, r.first, Records(r.first, size)));
        Feed(s.s, Message(kSearchStatusData, r.second, Records(r.second, size, 9)));
        Feed(s.s, Message(kSearchStatusDone, 0, {}, false));
        uint32_t got = 0;
        Bytes out;
        // The answer that ends this loop is the single 1003 after the last record, which is why
        // the check below expects 1002.
        while (Next(s.s, &out, 320) == kFindSuccess) {
            ++got;
        }
        EXPECT_EQ(r.stored, got) << std::hex << r.command;
        EXPECT_EQ(kFindSearching, Next(s.s));
    }
}

TEST_F(SearchBuffer, MalformedMessagesAreDroppedWithoutHarm)
{
    StartWith(kCmdFindFileV30);
    const Bytes two = Records(2, kFindFileV30RecordSize);
    // Counts past the records carried, a count of 0xFFFFFFFF, a message too short
    // for its count, and length words that do not match what arrived.
    Feed(m.s, Message(kSearchStatusData, 3, two));
    Feed(m.s, Message(kSearchStatusData, 0xFFFFFFFFu, two));
    // A data status in an 8-byte message: the length word is right, but there is no count to read.
    Feed(m.s, Message(kSearchStatusData, 0, {}, false));
    Bytes lying = Message(kSearchStatusData, 2, two);
    // Flips one bit of the length's lowest byte, which puts the length off by 64 while the rest of
    // the message stays good.
    lying[3] ^= 0x40;
    Feed(m.s, lying);
    // The length word agrees with the four bytes sent, but there is no room for a status.
    Bytes tiny = {0, 0, 0, 4};
    Feed(m.s, tiny);
    // No data and no event is not a failure: the callback returns 0 and the search goes on.
    EXPECT_EQ(0, CNetSearchBase::NetSearchDataCallBack(&m.s, nullptr, 0, 0));
    EXPECT_EQ(kFindSearching, Next(m.s));
    // The 1002 above and the zero here together show that none of these messages stored a record,
    // ended the search or failed it.
    EXPECT_EQ(0u, m.s.RecordCount());
    // A good message after them is stored whole.
    Feed(m.s, Message(kSearchStatusData, 2, two));
    Feed(m.s, Message(kSearchStatusDone, 0, {}, false));
    // The V30 records need a caller size of at least 188. The final poll can use the default
    // because no record is left to convert.
    EXPECT_EQ(kFindSuccess, Next(m.s, nullptr, 188));
    EXPECT_EQ(kFindSuccess, Next(m.s, nullptr, 188));
    EXPECT_EQ(kFindNoMore, Next(m.s));
}

TEST_F(SearchBuffer, DeviceFailureGives1004With17AfterTheStoredRecords)
{
    StartWith(kCmdFindFile);
    Feed(m.s, Message(kSearchStatusData, 1, Records(1, kFindFileRecordSize)));
    // The callback returns -1 at once, but the caller learns of the failure only after reading the
    // record already stored.
    EXPECT_EQ(-1, Feed(m.s, Message(kSearchStatusFailed, 0, {}, false)));
    EXPECT_EQ(kFindSuccess, Next(m.s));
    // A recording search reports the device's failure itself as 1004, with the last error set to
    // 17, and does not wait for the link to end as a log search does.
    EXPECT_EQ(kFindException, Next(m.s));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

TEST_F(SearchBuffer, AReceiveFailureOrACloseGives1004)
{
    // Each event gets its own session, since the first one would already have ended a shared
    // search. Both come without data, and with nothing stored the very next poll gives 1004.
    for (uint32_t event : {9u, 73u}) {
        Session s;
        ASSERT_EQ(0, s.Start(kCmdFindFile, Bytes(148, 0)));
        ASSERT_EQ(0, s.s.PrepareSearch());
        EXPECT_EQ(-1, CNetSearchBase::NetSearchDataCallBack(&s.s, nullptr, 0, event));
        EXPECT_EQ(kFindException, Next(s.s)) << event;
    }
}
