// A recording search of a push-mode device: the request goes over the heart
// link with the session index, the device connects back with that index, and
// its records arrive on the new connection.
#include "PushTestSupport.h"
#include "SearchAnswer.h"
#include "SearchTestSupport.h"

using namespace pushtest;
using simdev::Bytes;

namespace {

// Runs a file search and a log search against a simulated push device from request to last record.
// Each test scripts the device to accept the request on the heart link, starts the search and
// checks the body the device received. It then opens a second connection, sends records and a done
// status on it, and polls the search. The search handle ties the steps together: it is patched
// into the expected body and sent back in the connect-back message. The time zone is set during
// static initialisation, before a test body runs.
const bool kUtc = setenv("TZ", "UTC0", 1) == 0;
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

class PushSearch : public PushServer {
protected:
    void SetUp() override
    {
        // The two flags are computed before main, where no assertion can report a failure, so it
        // surfaces here.
        ASSERT_TRUE(kUtc && kScaled);
        PushServer::SetUp();
        Registers::Get().Reset(0, 0);
        m_user = LogIn(Login(), &m_heart);
        ASSERT_GE(m_user, 0);
    }
    int32_t m_user = -1;
    uint64_t m_heart = 0;
};

TEST_F(PushSearch, RecordsArriveOnTheConnectionTheDeviceOpens)
{
    const std::vector<querytest::VectorCase> cases = querytest::LoadVectors("push_111040_");
    ASSERT_GE(cases.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const querytest::VectorCase& c = cases[i];
        // Drops the previous pass's rule, so each pass answers from one rule only.
        m_dev->GetScript().Clear();
        simdev::Rule ask;
        ask.command = 0x111040;
        ask.anySession = true;
        ask.heartAnswer = true;
        ask.bodySize = 88;  // the request, not the server's answer on the new connection
        ask.reply = simdev::ReplySpec::Status(1, {});
        m_dev->GetScript().Add(ask);
        const int32_t h = querytest::StartSearch(m_user, 0x111040, c.Bytes("cond"));
        ASSERT_GE(h, 0) << GetLastErrorNumber();
        // The request over the heart link: the described body with this session's index.
        Bytes want = c.Bytes("request");
        // The handle exists only once the search has started, so the stored vector cannot contain
        // it. It goes in big-endian: handle 3 makes bytes 84 and 85 read 00 03.
        simdev::PutBe16(&want[84], uint16_t(h));
        Bytes got;
        // The last match wins. With no match, got stays empty and the comparison below fails.
        for (const simdev::Request& q : Answers(m_heart)) {
            if (q.push.command == 0x111040) {
                got = q.body;
            }
        }
        EXPECT_EQ(simdev::ToHex(got), simdev::ToHex(want));

        // The connect-back names its search by user in bytes 0 to 3 and handle in bytes 4 and 5,
        // both big-endian.
        Bytes content(8, 0);
        simdev::PutBe32(&content[0], uint32_t(m_user));
        simdev::PutBe16(&content[4], uint16_t(h));
        const uint64_t conn = Open(simdev::MakePushMessage(0x111040, content));
        // Has to succeed first, since the next line takes element 0 without a size check.
        ASSERT_TRUE(WaitAnswer(conn));
        EXPECT_EQ(Answers(conn)[0].push.byte6, 1);
        std::vector<Bytes> records;
        for (uint32_t n = 0; n < 5; ++n) {
            Bytes w(80, 0);
            // For n = 3 in the second pass the name is "push03_1".
            std::snprintf(reinterpret_cast<char*>(w.data()), 32, "push%02u_%u", n, unsigned(i));
            simdev::PutBe32(&w[40], n);
            records.push_back(w);
        }
        ASSERT_TRUE(m_dev->Send(conn, simdev::SearchRecordsMessage(records)));
        // Sent after the records on the same connection, so the poll can collect all five before
        // it ends with kFindNoMore.
        ASSERT_TRUE(m_dev->Send(conn, simdev::SearchStatusMessage(simdev::kSearchDone)));
        const querytest::PollResult r = querytest::Poll(h, 188);
        EXPECT_EQ(r.last, kFindNoMore);
        ASSERT_EQ(r.records.size(), records.size());
        for (size_t n = 0; n < records.size(); ++n) {
            EXPECT_STREQ(reinterpret_cast<const char*>(r.records[n].data()),
                         reinterpret_cast<const char*>(records[n].data()));
        }
        EXPECT_EQ(GetNetSearchEngineInstance()->FindClose(h, kSearchKindFile), 0);
        GetNetSearchEngineInstance()->Fini(kSearchKindFile);
        EXPECT_TRUE(Closed(conn));
    }
}

// A log search of a push-mode device: the push form of the request (the
// session index behind the words) over the heart link, the log records on the
// connection the device opens, converted as described; its answer's flags are 0x80.
TEST_F(PushSearch, LogRecordsArriveOnTheConnectionTheDeviceOpens)
{
    // Copies the element, because the temporary vector is gone after this statement.
    const querytest::VectorCase req = querytest::LoadVectors("logpush_30E00_").front();
    const std::vector<querytest::VectorCase> recs = querytest::LoadVectors("logrec_30E00_");
    ASSERT_FALSE(recs.empty());
    simdev::Rule ask;
    ask.command = 0x30E00;
    ask.anySession = true;
    ask.heartAnswer = true;
    ask.bodySize = int64_t(req.Bytes("request").size());
    ask.reply = simdev::ReplySpec::Status(1, {});
    m_dev->GetScript().Add(ask);
    const int32_t h = querytest::StartSearch(m_user, 0x30E00, req.Bytes("cond"), kSearchKindLog);
    ASSERT_GE(h, 0) << GetLastErrorNumber();
    Bytes want = req.Bytes("request");
    // In the log request the index sits at bytes 56 and 57, not at 84 as in the file search.
    simdev::PutBe16(&want[56], uint16_t(h));
    Bytes got;
    for (const simdev::Request& q : Answers(m_heart)) {
        if (q.push.command == 0x30E00) {
            got = q.body;
        }
    }
    EXPECT_EQ(simdev::ToHex(got), simdev::ToHex(want));

    Bytes content(8, 0);
    simdev::PutBe32(&content[0], uint32_t(m_user));
    simdev::PutBe16(&content[4], uint16_t(h));
    Bytes m = simdev::MakePushMessage(0x30E00, content);
    // Sets a bit in the request's flags byte. The answer must still carry exactly 0x80; an echoed
    // bit would give 0x81.
    m[7] = 0x01;
    const uint64_t conn = Open(m);
    ASSERT_TRUE(WaitAnswer(conn));
    EXPECT_EQ(Answers(conn)[0].push.byte6, 1);
    EXPECT_EQ(Answers(conn)[0].push.flags, 0x80);
    std::vector<Bytes> wire;
    for (const querytest::VectorCase& c : recs) {
        wire.push_back(c.Bytes("wire"));
    }
    ASSERT_TRUE(m_dev->Send(conn, simdev::SearchRecordsMessage(wire)));
    ASSERT_TRUE(m_dev->Send(conn, simdev::SearchStatusMessage(simdev::kSearchDone)));
    const querytest::PollResult r = querytest::Poll(h, 100, false, 20000, kSearchKindLog);
    EXPECT_EQ(r.last, kFindNoMore);
    ASSERT_EQ(r.records.size(), recs.size());
    for (size_t i = 0; i < recs.size(); ++i) {
        // Whole converted records are compared, in the order they were sent.
        EXPECT_EQ(simdev::ToHex(r.records[i]), simdev::ToHex(recs[i].Bytes("api100"))) << recs[i].name;
    }
    EXPECT_EQ(GetNetSearchEngineInstance()->FindClose(h, kSearchKindLog), 0);
    GetNetSearchEngineInstance()->Fini(kSearchKindLog);
    EXPECT_TRUE(Closed(conn));
}

}  // namespace
