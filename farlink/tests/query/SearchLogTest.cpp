// The log searches without a device: request bodies and records against the
// vectors of the independent description, by caller record size; the matrix
// numbering; and the log form of the answers, fed message by message.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SearchVectors.h"
#include "base/globalcontrol/LastError.h"
#include "module/query/LogSearchRecords.h"
#include "module/query/LogSearchRequest.h"
#include "module/query/NetSearchLog.h"
#include "module/query/SearchStartInfo.h"

using namespace querytest;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds one device message with big-endian words: the total length, which counts itself, then the
// status, the optional count and the records. Without the count the header is 8 bytes, so a bare
// end message carries a length of 8. The count is not checked against the records, which lets a
// test send one that disagrees.
Bytes Message(uint32_t status, uint32_t count, const Bytes& records, bool withCount = true)
{
    Bytes m(withCount ? 12 : 8, 0);
    m.insert(m.end(), records.begin(), records.end());
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            m[at + i] = uint8_t(v >> (24 - 8 * i));
        }
    };
    // The length goes in after the records were appended, so that it covers them.
    put(0, uint32_t(m.size()));
    put(4, status);
    if (withCount) {
        put(8, count);
    }
    return m;
}

// A log search with no connection behind it: Start readies it, Feed plays the device and Next
// plays the polling caller.
struct LogSession {
    CNetSearchLog s;
    // The condition must be accepted before PrepareSearch, and a refusal gives -1 without reaching
    // it, so the tests need a 0 from here before they feed anything.
    int Start(uint32_t command, const Bytes& cond)
    {
        if (s.SetSearchParam(-1, 3, command, cond.data(), uint32_t(cond.size())) != 0) {
            return -1;
        }
        return s.PrepareSearch();
    }
    // Goes through the static callback with event 0, the form for data that arrived. The message
    // is taken by value, so the callback gets writable bytes and the caller's copy stays as it
    // was.
    int32_t Feed(Bytes m) { return CNetSearchBase::NetSearchDataCallBack(&s, m.data(), uint32_t(m.size()), 0); }
    // The call itself has to return 0; the state of the search comes back in the code. The 0xEE
    // fill exposes bytes the search left unwritten, and a special initial value shows whether the
    // code was written at all.
    int32_t Next(Bytes* out, uint32_t size, int32_t initial = kFindSearching)
    {
        out->assign(size, 0xEE);
        int32_t code = initial;
        EXPECT_EQ(0, s.GetNextRecord(out->data(), size, &code));
        return code;
    }
};

} // namespace

TEST(LogRequest, EveryLogRequestMatchesTheDescription)
{
    const auto cases = LoadVectors("logreq_");
    ASSERT_GE(cases.size(), 30u);
    for (const VectorCase& c : cases) {
        LogSession s;
        ASSERT_EQ(0, s.Start(c.Number("command"), c.Bytes("cond"))) << c.name;
        uint8_t body[1024] = {};
        // Goes in as the room available and comes back as the length built, so the comparison
        // below also fails on a request of the wrong length.
        uint32_t len = sizeof body;
        ASSERT_EQ(0, s.s.BuildRequest(body, &len, 3)) << c.name;
        EXPECT_EQ(c.Bytes("request"), Bytes(body, body + len)) << c.name;
    }
}

TEST(LogRequest, ThePushModeFormsCarryTheSessionIndex)
{
    const auto cases = LoadVectors("logpush_");
    ASSERT_GE(cases.size(), 20u);
    for (const VectorCase& c : cases) {
        Bytes cond = c.Bytes("cond");
        uint8_t body[kLogPushRequestSize + 8] = {};
        const int32_t session = int32_t(c.Number("session"));
        uint32_t len = 0;
        // These builders are called directly and report no length, so the size to compare is
        // chosen here with the builder.
        if (c.Number("command") == kCmdFindAlarmHostLog) {
            BuildAlarmHostLogRequest(cond.data(), body, true, session);
            len = kAlarmHostPushRequestSize;
        } else {
            // BuildLogRequest takes the types from the condition. The face log's fixed pair, 4 and
            // 162, therefore has to be put there by hand, in host byte order.
            if (c.Number("command") == kCmdFindLogFace) {
                const uint32_t major = 4, minor = 162;
                std::memcpy(cond.data(), &major, 4);
                std::memcpy(cond.data() + 4, &minor, 4);
            }
            BuildLogRequest(cond.data(), body, true, session);
            len = kLogPushRequestSize;
        }
        EXPECT_EQ(c.Bytes("request"), Bytes(body, body + len)) << c.name;
    }
}

TEST(LogRequest, ConditionsAreRefusedWhenMissingOrLongerThanTheirArea)
{
    // An area's full length and anything shorter pass, while one byte more fails: 112 against 113,
    // 60 against 61, 16 against 17. The last row is a recording search's command, refused here
    // although its length would suit a log search.
    struct Row {
        uint32_t command;
        size_t length;
        int result;
    } rows[] = {
        {kCmdFindLog, 112, 0},        {kCmdFindLog, 56, 0},         {kCmdFindLog, 113, -1},
        {kCmdFindAlarmHostLog, 60, 0}, {kCmdFindAlarmHostLog, 61, -1}, {kCmdFindDataBase, 16, 0},
        {kCmdFindDataBase, 17, -1},   {kCmdFindFaceMatchAlarm, 64, 0}, {kCmdFindFaceMatchAlarm, 65, -1},
        {0x30D06, 112, -1},
    };
    for (const Row& r : rows) {
        CNetSearchLog s;
        Bytes cond(r.length, 0);
        EXPECT_EQ(r.result, s.SetSearchParam(-1, 0, r.command, cond.data(), uint32_t(cond.size())))
            << std::hex << r.command << std::dec << " " << r.length;
    }
    CNetSearchLog s;
    // The length is valid, so the missing pointer alone causes the refusal and the error 17.
    EXPECT_EQ(-1, s.SetSearchParam(-1, 0, kCmdFindLog, nullptr, 112));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

TEST(LogRecord, EveryLogRecordBecomesTheDescribedCallerRecordForEverySize)
{
    const auto cases = LoadVectors("logrec_");
    ASSERT_GE(cases.size(), 30u);
    // Results are broken down as UTC whatever the client's zone.
    for (const char* tz : {"UTC0", "CST-8", "EST5EDT,M3.2.0,M11.1.0"}) {
        ZoneScope zone(tz);
        for (const VectorCase& c : cases) {
            const uint32_t command = c.Number("command");
            const Bytes wire = c.Bytes("wire");
            for (uint32_t size : {100u, 128u, 312u, 12060u, 12072u}) {
                const std::string key = "api" + std::to_string(size);
                if (!c.Has(key)) {
                    continue;
                }
                // Each size needs its own session, because a successful Next consumes the only
                // record.
                LogSession s;
                ASSERT_EQ(0, s.Start(command, Bytes(16, 0)));
                s.Feed(Message(kSearchStatusData, 1, wire));
                // Cleared so that the error compared below comes from this conversion and not from
                // an earlier case.
                SetLastErrorNumber(0);
                Bytes out;
                ASSERT_EQ(kFindSuccess, s.Next(&out, size)) << c.name << " " << size;
                EXPECT_EQ(c.Bytes(key), out) << c.name << " " << size;
                if (c.Has("error")) {
                    EXPECT_EQ(c.Number("error"), GetLastErrorNumber()) << c.name;
                }
            }
        }
    }
}

TEST(LogRecord, ASizeTheRecordHasNoFormForConvertsAndConsumesNothing)
{
    const auto cases = LoadVectors("logrec_30E00_");
    LogSession s;
    ASSERT_EQ(0, s.Start(kCmdFindLog, Bytes(112, 0)));
    s.Feed(Message(kSearchStatusData, 1, cases[0].Bytes("wire")));
    Bytes out;
    // Size 200 has no record form: the call still returns 0, but the code keeps its 4242 and the
    // buffer is only zeroed. The record stays stored, so the 100-byte call after it succeeds.
    EXPECT_EQ(4242, s.Next(&out, 200, 4242));
    EXPECT_EQ(Bytes(200, 0), out);
    ASSERT_EQ(kFindSuccess, s.Next(&out, 100));
    EXPECT_EQ(cases[0].Bytes("api100"), out);
}

TEST(LogRecord, MatrixNumbersMoveOnlyOnTheOneVersion)
{
    // The v columns go in and the w columns are expected. A number that moves grows by 31, so 5
    // becomes 36 and 2 becomes 33, while 1 and 0 stay. With byte 264 at 100 the number at 212
    // stays at 5, and with minor 124 or 125 only the one at 224 moves. The last row differs from
    // the first in its version, and nothing moves.
    struct Row {
        uint32_t version;
        uint8_t byte264;
        uint32_t minor;
        uint32_t v212, v220, v224;
        uint32_t w212, w220, w224;
    } rows[] = {
        {0x0300209C, 0, 7, 5, 5, 1, 36, 36, 1},
        {0x0300209C, 100, 7, 5, 5, 5, 5, 36, 36},
        {0x0300209C, 0, 124, 5, 1, 2, 5, 1, 33},
        {0x0300209C, 0, 125, 5, 0, 2, 5, 0, 33},
        {0x0300209D, 0, 7, 5, 5, 5, 5, 5, 5},
    };
    for (const Row& r : rows) {
        uint8_t login[428] = {};
        login[264] = r.byte264;
        login[265] = 1;
        login[267] = 1;
        login[268] = 1;
        Bytes api(12072, 0);
        // The minor type lies at 28 of the 12072-byte caller record and the three numbers at 212,
        // 220 and 224, all in host byte order.
        std::memcpy(&api[28], &r.minor, 4);
        std::memcpy(&api[212], &r.v212, 4);
        std::memcpy(&api[220], &r.v220, 4);
        std::memcpy(&api[224], &r.v224, 4);
        AdjustMatrixLogNumbers(api.data(), 12072, r.version, login);
        uint32_t a = 0, b = 0, c = 0;
        std::memcpy(&a, &api[212], 4);
        std::memcpy(&b, &api[220], 4);
        std::memcpy(&c, &api[224], 4);
        EXPECT_EQ(r.w212, a);
        EXPECT_EQ(r.w220, b);
        EXPECT_EQ(r.w224, c);
    }
}

TEST(LogAnswers, TheFaceLogAsksForItsTypesAndKeepsAtMost500)
{
    LogSession s;
    // Filled with 0xAB so that the 4 and 162 expected at the front of the request cannot have come
    // from the caller.
    Bytes cond(112, 0xAB);
    ASSERT_EQ(0, s.Start(kCmdFindLogFace, cond));
    uint8_t body[64];
    uint32_t len = sizeof body;
    ASSERT_EQ(0, s.s.BuildRequest(body, &len, 0));
    EXPECT_EQ((Bytes{0, 0, 0, 4, 0, 0, 0, 162}), Bytes(body, body + 8));
    const Bytes rec(kLogFaceRecordSize, 0);
    Bytes many;
    for (int i = 0; i < 300; ++i) {
        many.insert(many.end(), rec.begin(), rec.end());
    }
    s.Feed(Message(kSearchStatusData, 300, many));
    // 300 and 300 would pass 500, so the second message is dropped whole: 300 records remain, not
    // 500.
    s.Feed(Message(kSearchStatusData, 300, many));
    s.Feed(Message(kSearchStatusDone, 0, {}, false));
    int got = 0;
    Bytes out;
    while (s.Next(&out, 12072) == kFindSuccess) {
        ++got;
    }
    EXPECT_EQ(300, got);
}

TEST(LogAnswers, ALogSearchHolds2000AndDropsTheMessageThatWouldPassThem)
{
    // 1990 and 20 would make 2010, so the 20 are lost. 1999 and 1 reach 2000 exactly and are kept,
    // and one more record after a full 2000 is dropped.
    struct Row {
        uint32_t command;
        size_t condLen;
        uint32_t first, second;
        uint32_t stored;
    } rows[] = {
        {kCmdFindLog, 112, 1990, 20, 1990},
        {kCmdFindLogMatrix, 112, 1999, 1, 2000},
        {kCmdFindDataBase, 16, 2000, 1, 2000},
    };
    for (const Row& r : rows) {
        LogSession s;
        ASSERT_EQ(0, s.Start(r.command, Bytes(r.condLen, 0)));
        // Taken from the command's own entry, so that the bytes sent match the count in the
        // message.
        const uint32_t size = FindLogSearchCommand(r.command)->wireRecord;
        s.Feed(Message(kSearchStatusData, r.first, Bytes(size_t(r.first) * size, 0)));
        s.Feed(Message(kSearchStatusData, r.second, Bytes(size_t(r.second) * size, 0)));
        s.Feed(Message(kSearchStatusDone, 0, {}, false));
        uint32_t got = 0;
        Bytes out;
        while (s.Next(&out, 12072) == kFindSuccess) {
            ++got;
        }
        EXPECT_EQ(r.stored, got) << std::hex << r.command;
    }
}

TEST(LogAnswers, DeviceFailureKeepsAnswering1002UntilTheLinkIsLost)
{
    LogSession s;
    ASSERT_EQ(0, s.Start(kCmdFindLog, Bytes(112, 0)));
    s.Feed(Message(kSearchStatusData, 1, Bytes(kLogRecordSize, 0)));
    // The failure is returned to the link as -1, yet the stored record is still handed out and the
    // polls after it keep saying 1002. A recording search answers 1004 at this point.
    EXPECT_EQ(-1, s.Feed(Message(kSearchStatusFailed, 0, {}, false)));
    Bytes out;
    EXPECT_EQ(kFindSuccess, s.Next(&out, 100));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kFindSearching, s.Next(&out, 100));
    }
    // Event 73 arrives without data, and it is what turns the answer into 1004.
    EXPECT_EQ(-1, CNetSearchBase::NetSearchDataCallBack(&s.s, nullptr, 0, 73));
    EXPECT_EQ(kFindException, s.Next(&out, 100));
}

TEST(LogAnswers, EndsAndMalformedMessages)
{
    LogSession s;
    ASSERT_EQ(0, s.Start(kCmdFindDataBase, Bytes(16, 0)));
    Bytes out;
    s.Feed(Message(kSearchStatusData, 2, Bytes(kDataBaseRecordSize, 0)));        // count past the records
    s.Feed(Message(kSearchStatusData, 0xFFFFFFFFu, Bytes(kDataBaseRecordSize, 0)));
    // Ten bytes arrive under a length word of 12.
    s.Feed(Bytes{0, 0, 0, 12, 0, 0, 0, 27, 0, 0});                               // length word too long
    EXPECT_EQ(kFindSearching, s.Next(&out, 128));
    // None of the three messages stored a record or ended the search, so the end message below
    // finds it empty and gives 1001, on repeated calls too.
    EXPECT_EQ(0u, s.s.RecordCount());
    s.Feed(Message(kSearchStatusDone, 0, {}, false));
    EXPECT_EQ(kFindNoFile, s.Next(&out, 128));
    EXPECT_EQ(kFindNoFile, s.Next(&out, 128));
}
