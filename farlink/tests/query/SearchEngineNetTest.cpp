// The recording searches end to end against the simulated device: the request
// body the device received, the records it sent as the caller records of the
// independent description, the answers at the end, after a failure and a loss,
// and a close from another thread while records stream in.
#include <atomic>
#include <thread>

#include "SearchTestSupport.h"
#include "module/query/NetSearchFile.h"
#include "module/query/NetSearchLog.h"

using namespace querytest;
using linktest::LastError;

namespace {

// The event request carries local times and the zone's bias: the vectors used here are for UTC.
const bool kUtc = setenv("TZ", "UTC0", 1) == 0;
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

// Gives each test its own simulated device and a user logged in to it, while the engine is one
// instance shared by the tests. A test scripts the device's answer, starts a search, polls it and
// closes the handle. The script has to be in place before the start, because the start already
// sends the request.
class SearchEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dev.reset(new simdev::Device(SearchDeviceOptions()));
        m_user = usertest::LoginUser("127.0.0.2", m_dev->TcpPort());
        // A fatal failure here makes gtest skip the test body, so the tests can rely on a valid
        // user index.
        ASSERT_GE(m_user, 0);
        m_engine = GetNetSearchEngineInstance();
    }
    void TearDown() override
    {
        // The user is removed while its device still exists, the reverse of the order in SetUp.
        GetUserCtrl()->DelUser(m_user);
        m_dev.reset();
    }
    // The request case of a command (zone UTC) and the body it must send.
    VectorCase Request(const std::string& prefix)
    {
        auto cases = LoadVectors(prefix);
        EXPECT_FALSE(cases.empty()) << prefix;
        return cases.front();
    }
    // The bodies of the requests for command the device read.
    std::vector<Bytes> BodiesOf(uint32_t command)
    {
        std::vector<Bytes> out;
        // The recorder keeps the requests of earlier searches on the same device too. Tests that
        // search repeatedly therefore count the bodies before a start and expect exactly one more
        // after it.
        for (const simdev::Request& r : m_dev->GetRecorder().Requests()) {
            if (r.head.command == command) {
                out.push_back(r.body);
            }
        }
        return out;
    }

    std::unique_ptr<simdev::Device> m_dev;
    int32_t m_user = -1;
    CNetSearchEngine* m_engine = nullptr;
};

// One row of the file search table. The name selects the record vectors and request selects the
// vector with the condition and the expected body. The same search is polled once for each entry
// in sizes, and v40 switches both the poll and the expected bytes to the "api40" form.
struct Family {
    const char* name;
    uint32_t command;
    const char* request;
    std::vector<uint32_t> sizes;
    bool v40;
};

} // namespace

TEST_F(SearchEngine, EveryCommandSendsItsBodyAndItsRecordsArriveAsDescribed)
{
    const Family families[] = {
        {"30100", 0x30100, "req_30100_UTC_1", {152, 184, 188, 320}, false},
        {"111040", 0x111040, "req_111040_UTC_3", {188, 320}, false},
        {"111040", 0x111040, "req_111040_UTC_2", {320}, true},
        {"30D06", 0x30D06, "req_30D06_UTC_0", {40}, false},
        {"1110C1", 0x1110C1, "req_1110C1_1", {64}, false},
        {"1110F0", 0x1110F0, "req_1110F0_0", {148}, false},
        {"116003", 0x116003, "req_116003_0", {196}, false},
        {"90413", 0x90413, "evreq_1", {456}, false},
    };
    ASSERT_TRUE(kUtc);
    for (const Family& f : families) {
        const VectorCase req = Request(f.request);
        auto recs = RecordCases(f.name);
        // The records are split after the fifth, so at least eight are needed to have both
        // messages carry several.
        ASSERT_GE(recs.size(), 8u);
        std::vector<Bytes> wire;
        for (const VectorCase& c : recs) {
            wire.push_back(c.Bytes("wire"));
        }
        const std::vector<Bytes> first(wire.begin(), wire.begin() + 5), rest(wire.begin() + 5, wire.end());
        for (uint32_t size : f.sizes) {
            m_dev->GetScript().Clear();
            // The busy status ahead of the records makes the poll pass a stretch without results.
            // The two record messages show that the order holds across a message boundary, and the
            // done status ends the search.
            m_dev->GetScript().Add(simdev::SearchRule(
                f.command, req.Bytes("request"),
                {simdev::SearchStatusMessage(simdev::kSearchBusy), simdev::SearchRecordsMessage(first),
                 simdev::SearchRecordsMessage(rest), simdev::SearchStatusMessage(simdev::kSearchDone)}));
            const size_t before = BodiesOf(f.command).size();
            const int32_t h = StartSearch(m_user, f.command, req.Bytes("cond"));
            ASSERT_GE(h, 0) << f.name << " " << LastError();
            // The body can be looked up right after the start, because a successful start means
            // the device has already read and answered the request.
            const auto bodies = BodiesOf(f.command);
            ASSERT_EQ(before + 1, bodies.size());
            EXPECT_EQ(req.Bytes("request"), bodies.back()) << f.name;
            PollResult r = Poll(h, size, f.v40);
            // kFindNoMore is the end after at least one record. A search that found none ends with
            // kFindNoFile, as the test of the ends shows.
            EXPECT_EQ(kFindNoMore, r.last) << f.name << " " << size;
            ASSERT_EQ(recs.size(), r.records.size()) << f.name << " " << size;
            for (size_t i = 0; i < recs.size(); ++i) {
                // One vector serves several caller sizes: 30100 is polled with 152, 184, 188 and
                // 320 bytes, and the expected record is fitted to the size in use.
                EXPECT_EQ(Padded(recs[i].Bytes(f.v40 ? "api40" : "api"), size), r.records[i])
                    << recs[i].name << " " << size;
            }
            EXPECT_EQ(0, m_engine->FindClose(h, kSearchKindFile));
        }
    }
}

TEST_F(SearchEngine, TheInquestV30BodyIsTheConditionUnchanged)
{
    // This command has request vectors of its own, but its records are those of 30D06, so the
    // device answers with a 30D06 record and the caller gets the same 40 bytes.
    const VectorCase req = Request("req_30D21_0");
    auto recs = RecordCases("30D06");
    m_dev->GetScript().Add(simdev::SearchRule(0x30D21, req.Bytes("request"),
                                              {simdev::SearchRecordsMessage({recs[0].Bytes("wire")}),
                                               simdev::SearchStatusMessage(simdev::kSearchDone)}));
    const int32_t h = StartSearch(m_user, 0x30D21, req.Bytes("cond"));
    ASSERT_GE(h, 0) << LastError();
    PollResult r = Poll(h, 40);
    EXPECT_EQ(kFindNoMore, r.last);
    ASSERT_EQ(1u, r.records.size());
    EXPECT_EQ(recs[0].Bytes("api"), r.records[0]);
    EXPECT_EQ(0, m_engine->FindClose(h, kSearchKindFile));
}

TEST_F(SearchEngine, EndsFailuresAndLossesGiveTheirAnswers)
{
    const VectorCase req = Request("req_30100_UTC_0");
    auto recs = RecordCases("30100");
    const Bytes one = recs[0].Bytes("wire");
    struct Row {
        const char* what;
        std::vector<Bytes> messages;
        simdev::SearchEnd end;
        size_t records;
        int32_t last;
        uint32_t error;  // the last error after the last answer; 0: not checked
    } rows[] = {
        {"nothing found", {simdev::SearchStatusMessage(simdev::kSearchDone)}, simdev::SearchEnd::Silent, 0, kFindNoFile, 0},
        {"device failure", {simdev::SearchRecordsMessage({one, one}), simdev::SearchStatusMessage(simdev::kSearchFailed)},
         simdev::SearchEnd::Silent, 2, kFindException, 17},
        {"connection closed", {simdev::SearchRecordsMessage({one})}, simdev::SearchEnd::Close, 1, kFindException, 0},
    };
    for (const Row& row : rows) {
        m_dev->GetScript().Clear();
        m_dev->GetScript().Add(simdev::SearchRule(0x30100, req.Bytes("request"), row.messages, row.end));
        const int32_t h = StartSearch(m_user, 0x30100, req.Bytes("cond"));
        ASSERT_GE(h, 0) << row.what << " " << LastError();
        PollResult r = Poll(h, 152);
        EXPECT_EQ(row.records, r.records.size()) << row.what;
        EXPECT_EQ(row.last, r.last) << row.what;
        // The number is read before the close below makes another engine call that could change
        // it.
        if (row.error != 0) {
            EXPECT_EQ(row.error, LastError()) << row.what;
        }
        // The same answer again: the end stays seen.
        if (row.last == kFindNoFile) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(kFindNoFile, Poll(h, 152).last) << row.what;
            }
        }
        EXPECT_EQ(0, m_engine->FindClose(h, kSearchKindFile)) << row.what;
    }
}

TEST_F(SearchEngine, TheNameFilterConsumesTheSkippedRecords)
{
    auto cases = LoadVectors("req_30100_UTC_");
    Bytes cond = cases.front().Bytes("cond");
    // Byte 116 of the condition turns the name filter on. The request bytes given to the device's
    // rule stay those of the vector, so the choice of records falls to the receiving side.
    cond[116] = 1;
    Bytes request = cases.front().Bytes("request");
    // A wire record is 44 bytes here. The name stands at its start and the zeros behind it end the
    // string.
    auto named = [](const char* name) {
        Bytes w(44, 0);
        std::memcpy(w.data(), name, std::strlen(name));
        return w;
    };
    m_dev->GetScript().Add(simdev::SearchRule(
        0x30100, request,
        {simdev::SearchRecordsMessage({named("ch01_04"), named("ch01_05"), named("ch01_06"), named("ch01_07")}),
         simdev::SearchStatusMessage(simdev::kSearchDone)}));
    const int32_t h = StartSearch(m_user, 0x30100, cond);
    ASSERT_GE(h, 0) << LastError();
    PollResult r = Poll(h, 152);
    EXPECT_EQ(kFindNoMore, r.last);
    // Of the four records the ones ending in _05 and _06 are dropped. That _07 still arrives shows
    // the filter steps over a skipped record instead of stopping at it.
    ASSERT_EQ(2u, r.records.size());
    EXPECT_STREQ("ch01_04", reinterpret_cast<const char*>(r.records[0].data()));
    EXPECT_STREQ("ch01_07", reinterpret_cast<const char*>(r.records[1].data()));
    EXPECT_EQ(0, m_engine->FindClose(h, kSearchKindFile));
}

TEST_F(SearchEngine, KindsOtherThanTheTwoAreRefusedAndRefusedStartsLeaveNothing)
{
    const VectorCase req = Request("req_30100_UTC_0");
    SEARCH_START_INFO info{};
    info.dwCommand = 0x30100;
    Bytes cond = req.Bytes("cond");
    info.pCondition = cond.data();
    info.dwCondLen = uint32_t(cond.size());
    int32_t h = -1;
    // Zero is set first because a refused kind returns -1 without setting an error number, and the
    // check below has to tell that from an old value.
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, m_engine->FindStart(m_user, 2, &info, &h));
    EXPECT_EQ(0u, LastError());
    EXPECT_EQ(-1, m_engine->Init(2));
    // With kind 2 this call answers 0, unlike FindStart and Init, which answer -1 for the same
    // kind.
    EXPECT_EQ(0, m_engine->Start3GSearch(m_user, 0, 2, -1));
    // A condition too long for its area, and a command the search does not carry.
    Bytes longer(149, 0);
    EXPECT_EQ(-1, StartSearch(m_user, 0x30100, longer));
    EXPECT_EQ(17u, LastError());
    EXPECT_EQ(-1, StartSearch(m_user, 0x123456, cond));
    EXPECT_EQ(17u, LastError());
    // A device that refuses the request: the start fails with nothing left open.
    int32_t before = 0;
    ASSERT_EQ(0, GetUserCtrl()->GetModuleSessionTotal(2, &before));
    // No rule was added to this test's device, so the same command and condition that succeed
    // elsewhere fail here. The count taken before and after shows that the failed start gave back
    // its module link.
    EXPECT_EQ(-1, StartSearch(m_user, 0x30100, cond));
    int32_t after = 0;
    ASSERT_EQ(0, GetUserCtrl()->GetModuleSessionTotal(2, &after));
    EXPECT_EQ(before, after);
}

TEST_F(SearchEngine, ModuleLinksStayBalancedAndAPushLinkNeedsTheSameUser)
{
    const VectorCase req = Request("req_30100_UTC_0");
    // A rule without messages leaves the search open with neither records nor an end, so the link
    // count can be read while it runs.
    m_dev->GetScript().Add(simdev::SearchRule(0x30100, req.Bytes("request"), {}));
    int32_t before = 0;
    ASSERT_EQ(0, GetUserCtrl()->GetModuleSessionTotal(2, &before));
    const int32_t h = StartSearch(m_user, 0x30100, req.Bytes("cond"));
    ASSERT_GE(h, 0) << LastError();
    int32_t during = 0;
    ASSERT_EQ(0, GetUserCtrl()->GetModuleSessionTotal(2, &during));
    EXPECT_EQ(before + 1, during);
    // The handle is valid but belongs to m_user, so any other user index must be turned down. The
    // close after it still returns 0, so the refusal left the search intact.
    EXPECT_EQ(-1, m_engine->Start3GSearch(m_user + 1, h, kSearchKindFile, -1));
    EXPECT_EQ(0, m_engine->FindClose(h, kSearchKindFile));
    int32_t after = 0;
    ASSERT_EQ(0, GetUserCtrl()->GetModuleSessionTotal(2, &after));
    EXPECT_EQ(before, after);
    int32_t code = 0;
    Bytes rec(152);
    // The close ends the handle's life: a later FindNext on it returns -1 and not an end code.
    EXPECT_EQ(-1, m_engine->FindNext(h, kSearchKindFile, rec.data(), 152, &code));
}

TEST_F(SearchEngine, PollingWhileRecordsStreamInGivesEveryRecordInOrder)
{
    const VectorCase req = Request("req_111040_UTC_0");
    std::vector<Bytes> messages;
    // 100 messages of 40 records give 4000 records, each with its running number in the name and
    // in the word at 40. Record 5 of message 2 has number 85 and the name r0000085. A busy status
    // follows each batch, so the stream mixes both message types.
    for (uint32_t m = 0; m < 100; ++m) {
        std::vector<Bytes> recs;
        for (uint32_t i = 0; i < 40; ++i) {
            Bytes w(80, 0);
            std::snprintf(reinterpret_cast<char*>(w.data()), 32, "r%07u", m * 40 + i);
            simdev::PutBe32(&w[40], m * 40 + i);
            recs.push_back(w);
        }
        messages.push_back(simdev::SearchRecordsMessage(recs));
        messages.push_back(simdev::SearchStatusMessage(simdev::kSearchBusy));
    }
    messages.push_back(simdev::SearchStatusMessage(simdev::kSearchDone));
    m_dev->GetScript().Add(simdev::SearchRule(0x111040, req.Bytes("request"), messages));
    const int32_t h = StartSearch(m_user, 0x111040, req.Bytes("cond"));
    ASSERT_GE(h, 0) << LastError();
    PollResult r = Poll(h, 188, false, 60000);
    EXPECT_EQ(kFindNoMore, r.last);
    ASSERT_EQ(4000u, r.records.size());
    for (uint32_t i = 0; i < 4000; ++i) {
        uint32_t size = 0;
        // The big-endian word at 40 of the wire record comes out in host order at 148 of the
        // caller record.
        std::memcpy(&size, r.records[i].data() + 148, 4);
        // The assertion stops at the first gap, because one lost or doubled record would shift all
        // the numbers after it.
        ASSERT_EQ(i, size);
    }
    EXPECT_EQ(0, m_engine->FindClose(h, kSearchKindFile));
}

TEST_F(SearchEngine, ACloseFromAnotherThreadWhileRecordsStreamInEndsThePollCleanly)
{
    const VectorCase req = Request("req_30100_UTC_0");
    auto recs = RecordCases("30100");
    std::vector<Bytes> messages;
    for (int m = 0; m < 200; ++m) {
        // The vectors are reused in turn to fill 200 messages of one record each. No done status
        // follows, so the search has no scripted end.
        messages.push_back(simdev::SearchRecordsMessage({recs[m % recs.size()].Bytes("wire")}));
    }
    // Each round closes at a different depth of the stream: once at least 1, 21, 41, 61 or 81
    // records have been seen.
    for (int round = 0; round < 5; ++round) {
        m_dev->GetScript().Clear();
        m_dev->GetScript().Add(simdev::SearchRule(0x30100, req.Bytes("request"), messages));
        const int32_t h = StartSearch(m_user, 0x30100, req.Bytes("cond"));
        ASSERT_GE(h, 0) << LastError();
        std::atomic<int> seen{0};
        // The lambda uses h, seen and the fixture by reference, so the thread has to be joined
        // before the round's scope ends.
        std::thread poller([&] {
            Bytes rec(152);
            int32_t code = 0;
            // Only a nonzero return ends this loop. Codes such as kFindSearching come with a
            // return of 0 and keep it polling, so it is the close that has to make FindNext fail.
            while (m_engine->FindNext(h, kSearchKindFile, rec.data(), 152, &code) == 0) {
                if (code == kFindSuccess) {
                    seen.fetch_add(1);
                }
            }
        });
        // Waiting for records first makes sure the poller is really at work when the close comes.
        // The counter is atomic because both threads use it.
        ASSERT_TRUE(usertest::WaitUntil([&] { return seen.load() >= 1 + round * 20; }, 20000));
        EXPECT_EQ(0, m_engine->FindClose(h, kSearchKindFile));
        // The join returns only if the poller has noticed the close. A FindNext that went on
        // returning 0 would hang the test here.
        poller.join();
    }
}

TEST_F(SearchEngine, EveryLogCommandSendsItsBodyAndItsRecordsArriveAsDescribed)
{
    // A command listed twice is polled with two caller record sizes, and each size has an expected
    // form of its own in the vectors.
    const struct {
        const char* name;
        uint32_t size;
    } logs[] = {{"30E00", 100}, {"30E00", 12072}, {"111000", 12072}, {"111000", 312}, {"111001", 12072},
                {"111002", 12072}, {"111003", 12060}, {"11501F", 128}};
    for (const auto& l : logs) {
        const VectorCase req = Request(std::string("logreq_") + l.name + "_0");
        const uint32_t command = req.Number("command");
        auto recs = LoadVectors(std::string("logrec_") + l.name + "_");
        // For size 12072 the key is "api12072". Unlike the file records, the log records are
        // compared as they stand, without fitting them to the size.
        const std::string key = "api" + std::to_string(l.size);
        std::vector<Bytes> wire;
        for (const VectorCase& c : recs) {
            wire.push_back(c.Bytes("wire"));
        }
        m_dev->GetScript().Clear();
        m_dev->GetScript().Add(simdev::SearchRule(
            command, req.Bytes("request"),
            {simdev::SearchRecordsMessage({wire.begin(), wire.begin() + 2}),
             simdev::SearchStatusMessage(simdev::kSearchBusy),
             simdev::SearchRecordsMessage({wire.begin() + 2, wire.end()}),
             simdev::SearchStatusMessage(simdev::kSearchDone)}));
        const size_t before = BodiesOf(command).size();
        const int32_t h = StartSearch(m_user, command, req.Bytes("cond"), kSearchKindLog);
        ASSERT_GE(h, 0) << l.name << " " << LastError();
        const auto bodies = BodiesOf(command);
        ASSERT_EQ(before + 1, bodies.size());
        EXPECT_EQ(req.Bytes("request"), bodies.back()) << l.name;
        PollResult r = Poll(h, l.size, false, 20000, kSearchKindLog);
        EXPECT_EQ(kFindNoMore, r.last) << l.name;
        ASSERT_EQ(recs.size(), r.records.size()) << l.name;
        for (size_t i = 0; i < recs.size(); ++i) {
            EXPECT_EQ(recs[i].Bytes(key), r.records[i]) << recs[i].name << " " << l.size;
        }
        EXPECT_EQ(0, m_engine->FindClose(h, kSearchKindLog));
    }
}

TEST_F(SearchEngine, ALogSearchOutlivesTheDeviceFailureUntilTheConnectionGoes)
{
    const VectorCase req = Request("logreq_30E00_0");
    auto recs = LoadVectors("logrec_30E00_");
    const Bytes data = simdev::SearchRecordsMessage({recs[0].Bytes("wire")});
    const Bytes failed = simdev::SearchStatusMessage(simdev::kSearchFailed);
    // The device sends one record and then the failed status, but keeps the connection open. That
    // separates the effect of the status from that of a lost connection.
    m_dev->GetScript().Add(simdev::SearchRule(0x30E00, req.Bytes("request"), {data, failed}));
    const int32_t h = StartSearch(m_user, 0x30E00, req.Bytes("cond"), kSearchKindLog);
    ASSERT_GE(h, 0) << LastError();
    uint64_t conn = 0;
    for (const simdev::Request& r : m_dev->GetRecorder().Requests()) {
        if (r.head.command == 0x30E00) {
            // The connection number of the request is kept so that the bytes sent on that one
            // connection can be counted.
            conn = r.conn;
        }
    }
    // Both messages are out once the device sent the reply head and them.
    ASSERT_TRUE(usertest::WaitUntil(
        [&] { return m_dev->GetRecorder().SentBytes(conn).size() >= 16 + data.size() + failed.size(); }, 20000));
    Bytes rec(100);
    int32_t code = 0;
    ASSERT_TRUE(usertest::WaitUntil([&] {
        return m_engine->FindNext(h, kSearchKindLog, rec.data(), 100, &code) == 0 && code == kFindSuccess;
    }));
    // After the failed status a log search goes on answering kFindSearching, where a file search
    // gives kFindException. Twenty polls in a row show that the answer stays.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(0, m_engine->FindNext(h, kSearchKindLog, rec.data(), 100, &code));
        EXPECT_EQ(kFindSearching, code);
    }
    // At least one connection must have been cut, otherwise the exception expected next would have
    // no cause.
    EXPECT_GE(m_dev->DropAll(false), 1u);
    EXPECT_EQ(kFindException, Poll(h, 100, false, 20000, kSearchKindLog).last);
    EXPECT_EQ(0, m_engine->FindClose(h, kSearchKindLog));
}

TEST_F(SearchEngine, ADeviceThatKeepsAnswering30IsAskedABoundedNumberOfTimes)
{
    const VectorCase req = Request("req_30D06_UTC_0");
    auto recs = RecordCases("30D06");
    // First one 30, then the search: the re-login repeats the request once.
    simdev::Rule once = linktest::Answer(0x30D06, simdev::ReplySpec::Status(30));
    // The rule serves a single request, after which the search rule added behind it answers the
    // repeated one.
    once.uses = 1;
    m_dev->GetScript().Add(once);
    m_dev->GetScript().Add(simdev::SearchRule(0x30D06, req.Bytes("request"),
                                              {simdev::SearchRecordsMessage({recs[0].Bytes("wire")}),
                                               simdev::SearchStatusMessage(simdev::kSearchDone)}));
    int32_t h = StartSearch(m_user, 0x30D06, req.Bytes("cond"));
    ASSERT_GE(h, 0) << LastError();
    // The device is new in this test, so the total needs no earlier count: one request answered
    // with 30 and one repeat.
    EXPECT_EQ(2u, BodiesOf(0x30D06).size());
    PollResult r = Poll(h, 40);
    EXPECT_EQ(1u, r.records.size());
    EXPECT_EQ(kFindNoMore, r.last);
    EXPECT_EQ(0, m_engine->FindClose(h, kSearchKindFile));

    // Always 30: the start gives up after a bounded number of re-logins.
    m_dev->GetScript().Clear();
    m_dev->GetScript().Add(linktest::Answer(0x30D06, simdev::ReplySpec::Status(30)));
    const size_t before = BodiesOf(0x30D06).size();
    EXPECT_EQ(-1, StartSearch(m_user, 0x30D06, req.Bytes("cond")));
    const size_t asked = BodiesOf(0x30D06).size() - before;
    // Two or more requests show that a repeat took place, and the upper limit of four shows that
    // the repeats stop.
    EXPECT_GE(asked, 2u);
    EXPECT_LE(asked, 4u);
}

TEST(SearchEngineFilter, ADeviceThatFiltersTypesItselfHasNothingSkipped)
{
    // The second support byte (body byte 69 of a long login reply) with bit 0x08.
    simdev::DeviceOptions o =
        logintest::Options("base cipher\nbody-length 84\nbyte 69 8\n" + std::string(usertest::kAccount));
    simdev::Device dev(o);
    const int32_t user = usertest::LoginUser("127.0.0.2", dev.TcpPort());
    ASSERT_GE(user, 0);
    // Checks that the option byte really reached the user's capabilities. If it had not, a wrong
    // record count below would point at the filter instead of the login.
    ASSERT_EQ(0x08, GetUserCtrl()->GetCapabilityDByIndex(user) & 0x08);
    auto cases = LoadVectors("req_30100_UTC_");
    Bytes cond = cases.front().Bytes("cond");
    cond[116] = 1;
    auto named = [](const char* name) {
        Bytes w(44, 0);
        std::memcpy(w.data(), name, std::strlen(name));
        return w;
    };
    dev.GetScript().Add(simdev::SearchRule(
        0x30100, cases.front().Bytes("request"),
        {simdev::SearchRecordsMessage({named("ch01_04"), named("ch01_05"), named("ch01_06")}),
         simdev::SearchStatusMessage(simdev::kSearchDone)}));
    const int32_t h = StartSearch(user, 0x30100, cond);
    ASSERT_GE(h, 0) << LastError();
    PollResult r = Poll(h, 152);
    EXPECT_EQ(kFindNoMore, r.last);
    // The filter flag is set as in the test above, yet _05 and _06 come through because the device
    // is taken to have done the filtering.
    EXPECT_EQ(3u, r.records.size());
    EXPECT_EQ(0, GetNetSearchEngineInstance()->FindClose(h, kSearchKindFile));
    GetUserCtrl()->DelUser(user);
}

TEST_F(SearchEngine, APushModeDevicesRequestsComeFromThePushArea)
{
    // A user of a device that opens the search connections itself (byte 285 of its
    // login data); the sessions build what the one-shot command would carry.
    USER_LOGIN_DATA d = usertest::MakeLoginData("127.0.0.2", m_dev->TcpPort(), 1);
    int32_t push = -1;
    ASSERT_EQ(0, GetUserCtrl()->AddUser(&d, &push, 0));
    // 301 is 0x012D, so its two bytes are 1 and 45. As they differ and neither is zero, a swapped
    // order or a lost high byte would show in the body.
    const int32_t session = 301;
    // Takes a session through the order it needs: parameters, preparation, then the body. len goes
    // in as the room in the buffer and comes back as the length written. The checks are EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    auto build = [&](CNetSearchBase& s, uint32_t command, const Bytes& cond) {
        EXPECT_EQ(0, s.SetSearchParam(push, session, command, cond.data(), uint32_t(cond.size())));
        EXPECT_TRUE(s.PushMode());
        EXPECT_EQ(0, s.PrepareSearch());
        uint8_t body[1024] = {};
        uint32_t len = sizeof body;
        EXPECT_EQ(0, s.BuildRequest(body, &len, session));
        return Bytes(body, body + len);
    };
    for (const VectorCase& c : LoadVectors("pushff_")) {
        CNetSearchFile s;
        EXPECT_EQ(c.Bytes("request"), build(s, c.Number("command"), c.Bytes("cond"))) << c.name;
    }
    for (const VectorCase& c : LoadVectors("push_111040_")) {
        CNetSearchFile s;
        Bytes want = c.Bytes("request");
        // The session number goes into bytes 84 and 85, high byte first, so the vector is patched
        // with the one used here. The bodies in the loop above are compared unpatched.
        want[84] = uint8_t(session >> 8);
        want[85] = uint8_t(session);
        EXPECT_EQ(want, build(s, 0x111040, c.Bytes("cond"))) << c.name;
    }
    for (const VectorCase& c : LoadVectors("logpush_")) {
        CNetSearchLog s;
        Bytes want = c.Bytes("request");
        // The place of the session number depends on the body's length: 56 in a body of 64 bytes
        // and 60 in the others.
        const size_t at = want.size() == 64 ? 56 : 60;
        want[at] = uint8_t(session >> 8);
        want[at + 1] = uint8_t(session);
        EXPECT_EQ(want, build(s, c.Number("command"), c.Bytes("cond"))) << c.name;
    }
    // A condition longer than the push area is refused.
    CNetSearchFile longer;
    Bytes cond148(148, 0);
    EXPECT_EQ(-1, longer.SetSearchParam(push, session, 0x30100, cond148.data(), 148));
    EXPECT_EQ(17u, LastError());
    // The filter flags are the push area's bytes 84 and 85.
    CNetSearchFile s;
    Bytes cond(88, 0);
    // Only byte 84 is set. In the ordinary condition the filter flag is byte 116, so a session
    // reading that offset would miss it.
    cond[84] = 1;
    ASSERT_EQ(0, s.SetSearchParam(push, session, 0x30100, cond.data(), 88));
    ASSERT_EQ(0, s.PrepareSearch());
    // A message of 100 bytes: three big-endian words with the length, 27 and the count 2, then two
    // records of 44 bytes at 12 and 56.
    Bytes message(12 + 2 * 44, 0);
    simdev::PutBe32(&message[0], uint32_t(message.size()));
    simdev::PutBe32(&message[4], 27);
    simdev::PutBe32(&message[8], 2);
    std::memcpy(&message[12], "ch01_05", 7);
    std::memcpy(&message[12 + 44], "ch01_07", 7);
    // The message is handed straight to the receive callback with the session as its context, so
    // the filter is tested without a connection.
    CNetSearchBase::NetSearchDataCallBack(&s, message.data(), uint32_t(message.size()), 0);
    Bytes rec(152);
    int32_t code = 0;
    ASSERT_EQ(0, s.GetNextRecord(rec.data(), 152, &code));
    // A skipped record uses up one call, which answers kFindSearching with a return of 0. The next
    // call then delivers ch01_07.
    EXPECT_EQ(kFindSearching, code);
    ASSERT_EQ(0, s.GetNextRecord(rec.data(), 152, &code));
    EXPECT_EQ(kFindSuccess, code);
    EXPECT_STREQ("ch01_07", reinterpret_cast<const char*>(rec.data()));
    GetUserCtrl()->DelUser(push);
}

TEST(SearchEngineMatrix, OnlyTheOneVersionMovesTheMatrixNumbersByItsFirstNumbers)
{
    // First numbers 1 (login body bytes 53, 55 and 56: device information 52, 48, 49);
    // device type 0x42, not 100. Values 5 at +212, +220, +224 become 36 on 0x0300209C only.
    const struct {
        const char* version;
        uint32_t minor;
        uint32_t w212, w220, w224;
    } rows[] = {
        {"0x0300209C", 7, 36, 36, 36},
        {"0x0300209C", 124, 5, 36, 36},
        {"0x0300209D", 7, 5, 5, 5},
    };
    const VectorCase req = LoadVectors("logreq_111002_0").front();
    Bytes wire = LoadVectors("logrec_111002_").front().Bytes("wire");
    // The wire words at 72, 80 and 84 land 140 bytes further on in the caller record, at 212, 220
    // and 224.
    for (uint32_t at : {72u, 80u, 84u}) {
        simdev::PutBe32(&wire[at], 5);
    }
    simdev::PutBe32(&wire[88], 0);
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.version) + " minor " + std::to_string(r.minor));
        simdev::DeviceOptions o = logintest::Options(std::string("base cipher\nversion ") + r.version +
                                                     "\nbyte 53 1\nbyte 55 1\nbyte 56 1\n" + usertest::kAccount);
        // The version is part of the options a device is built with, so each row needs a device
        // and a login of its own.
        simdev::Device dev(o);
        const int32_t user = usertest::LoginUser("127.0.0.2", dev.TcpPort());
        ASSERT_GE(user, 0);
        Bytes rec = wire;
        // The minor number is the wire word at 8. It is set in a copy so that the rows do not
        // affect each other.
        simdev::PutBe32(&rec[8], r.minor);
        dev.GetScript().Add(simdev::SearchRule(0x111002, req.Bytes("request"),
                                               {simdev::SearchRecordsMessage({rec}),
                                                simdev::SearchStatusMessage(simdev::kSearchDone)}));
        const int32_t h = StartSearch(user, 0x111002, req.Bytes("cond"), kSearchKindLog);
        ASSERT_GE(h, 0) << LastError();
        PollResult p = Poll(h, 12072, false, 20000, kSearchKindLog);
        EXPECT_EQ(kFindNoMore, p.last);
        ASSERT_EQ(1u, p.records.size());
        uint32_t v[3];
        std::memcpy(&v[0], &p.records[0][212], 4);
        std::memcpy(&v[1], &p.records[0][220], 4);
        std::memcpy(&v[2], &p.records[0][224], 4);
        EXPECT_EQ(r.w212, v[0]);
        EXPECT_EQ(r.w220, v[1]);
        EXPECT_EQ(r.w224, v[2]);
        EXPECT_EQ(0, GetNetSearchEngineInstance()->FindClose(h, kSearchKindLog));
        // The user is removed before the row's device goes out of scope.
        GetUserCtrl()->DelUser(user);
    }
}
