// The database searches through the engine against the simulated device, on
// the scaled time base: the four request bodies the device received, the hits
// the callback got with their data, the end that closes the connection, six
// silent receives that fail the search, and the starts that are refused.
#include <mutex>

#include "../base/LogCapture.h"
#include "Jobs.h"
#include "FaceSearchHits.h"
#include "SearchTestSupport.h"
#include "module/facesearch/FaceSearchEngine.h"

using namespace querytest;
using namespace facesearchtest;
using linktest::LastError;

namespace {

size_t PointerAt(uint32_t type) { return type == 1 ? 304 : type == 2 ? 312 : 216; }

class FaceSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program's time base (set at its start, with the SDK's environment).
        ASSERT_STREQ("0.1", std::getenv("FARLINK_TIME_SCALE"));
        m_dev.reset(new simdev::Device(SearchDeviceOptions()));
        m_user = usertest::LoginUser("127.0.0.2", m_dev->TcpPort());
        ASSERT_GE(m_user, 0);
        m_engine = GetFaceSearchEngineInstance();
    }
    void TearDown() override
    {
        GetUserCtrl()->DelUser(m_user);
        m_dev.reset();
    }
    Bytes RecordOf(const VectorCase& c)
    {
        Bytes r = c.Bytes("record");
        std::memcpy(r.data(), &m_user, 4);
        return r;
    }
    int32_t Start(const Bytes& record, uint32_t type, Hits* hits)
    {
        // As the exports do: every start raises the use count that its stop lowers.
        EXPECT_EQ(0, m_engine->Init());
        int32_t h = -1;
        if (m_engine->FaceSearchStart(record.data(), uint32_t(record.size()), type, &Hits::Report, hits, &h) != 0) {
            return -1;
        }
        return h;
    }
    uint32_t State(int32_t h)
    {
        uint32_t s = 0xFFFFFFFF;
        EXPECT_EQ(0, m_engine->GetFaceSearchState(h, &s));
        return s;
    }
    // The device's connection that carried command's request, and whether the client closed it.
    uint64_t ConnOf(uint32_t command)
    {
        uint64_t conn = 0;
        for (const simdev::Request& r : m_dev->GetRecorder().Requests()) {
            if (r.head.command == command) {
                conn = r.conn;
            }
        }
        return conn;
    }
    bool ClosedByClient(uint64_t conn)
    {
        return usertest::WaitUntil([&] {
            for (const simdev::ConnEvent& e : m_dev->GetRecorder().Events()) {
                if (e.conn == conn && e.what == "peer closed") {
                    return true;
                }
            }
            return false;
        });
    }

    std::unique_ptr<simdev::Device> m_dev;
    int32_t m_user = -1;
    CFaceSearchEngine* m_engine = nullptr;
};

}  // namespace

TEST_F(FaceSearch, EveryTypeSendsItsBodyAndHandsItsHitsToTheCallback)
{
    for (const VectorCase& req : LoadVectors("fsreq_")) {
        const uint32_t type = req.Number("type");
        const uint32_t command = req.Number("command");
        const Bytes body = req.Bytes("request");
        const Bytes record = RecordOf(req);
        Hits hits;
        if (body.empty()) {
            // A model kind other than 0 and 1: refused before anything is sent.
            const size_t before = m_dev->GetRecorder().RequestCount();
            EXPECT_EQ(-1, Start(record, type, &hits)) << req.name;
            EXPECT_EQ(17u, LastError()) << req.name;
            EXPECT_EQ(before, m_dev->GetRecorder().RequestCount()) << req.name;
            continue;
        }
        const auto cases = LoadVectors("fshit_" + std::to_string(type) + "_");
        ASSERT_EQ(3u, cases.size());
        std::vector<simdev::JobStep> steps;
        steps.push_back(simdev::Step(0, simdev::JobStatusMessage(2, {37})));
        steps.push_back(simdev::Step(0, HitMessage(cases[0].Bytes("wire"))));
        steps.push_back(simdev::Step(0, simdev::JobStatusMessage(160, {9})));
        steps.push_back(simdev::Step(0, HitMessage(cases[1].Bytes("wire"))));
        steps.push_back(simdev::Step(0, HitMessage(cases[2].Bytes("wire"))));
        steps.push_back(simdev::Step(0, simdev::JobStatusMessage(1)));
        m_dev->GetScript().Clear();
        m_dev->GetScript().Add(simdev::JobRule(command, body, steps));
        const int32_t h = Start(record, type, &hits);
        ASSERT_GE(h, 0) << req.name << " " << LastError();
        EXPECT_TRUE(usertest::WaitUntil([&] { return State(h) == kFaceSearchComplete; })) << req.name;
        // The device got exactly the body (the rule answers no other), and the end closed the connection.
        const uint64_t conn = ConnOf(command);
        ASSERT_NE(0u, conn) << req.name;
        EXPECT_TRUE(ClosedByClient(conn)) << req.name;
        const auto all = hits.All();
        ASSERT_EQ(3u, all.size()) << req.name;
        for (size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE(req.name + " " + cases[i].name);
            EXPECT_EQ(h, all[i].handle);
            EXPECT_EQ(0u, all[i].type);
            EXPECT_EQ(i == 0 ? 0u : 9u, all[i].value);
            Bytes got = all[i].record;
            const Bytes want = cases[i].Bytes("api");
            ASSERT_EQ(want.size(), got.size());
            const uint8_t* data = nullptr;
            std::memcpy(&data, got.data() + PointerAt(type), sizeof data);
            const size_t n = cases[i].Number("datalen");
            EXPECT_EQ(n != 0 ? static_cast<const uint8_t*>(all[i].at) + (want.size() - n) : nullptr, data);
            std::memset(got.data() + PointerAt(type), 0, sizeof(void*));
            EXPECT_EQ(want, got);
        }
        // The session stays until it is stopped.
        EXPECT_EQ(kFaceSearchComplete, State(h));
        EXPECT_EQ(0, m_engine->FaceSearchStop(h));
        uint32_t s = 0;
        EXPECT_EQ(-1, m_engine->GetFaceSearchState(h, &s));
    }
}

TEST_F(FaceSearch, SixSilentReceivesFailTheSearchAndCloseTheConnection)
{
    const VectorCase req = LoadVectors("fsreq_3_0").front();
    m_dev->GetScript().Add(
        simdev::JobRule(0x115022, req.Bytes("request"), {simdev::Step(0, simdev::JobStatusMessage(2, {37}))}));
    Hits hits;
    const int32_t h = Start(RecordOf(req), 3, &hits);
    ASSERT_GE(h, 0) << LastError();
    // The progress holds until the time-outs run out (3 s of real time on this time base).
    EXPECT_TRUE(usertest::WaitUntil([&] { return State(h) != 0; }));
    const uint32_t seen = State(h);
    EXPECT_TRUE(seen == 37 || seen == kFaceSearchFailed) << seen;
    EXPECT_TRUE(usertest::WaitUntil([&] { return State(h) == kFaceSearchFailed; }, 60000));
    EXPECT_TRUE(ClosedByClient(ConnOf(0x115022)));
    EXPECT_TRUE(hits.All().empty());
    EXPECT_EQ(kFaceSearchFailed, State(h));
    EXPECT_EQ(0, m_engine->FaceSearchStop(h));
}

TEST_F(FaceSearch, ATypeWithoutAFormIsRefusedAndLogged)
{
    uint8_t record[352] = {};
    std::memcpy(record, &m_user, 4);
    flktest::LogCapture log;
    Hits hits;
    const size_t before = m_dev->GetRecorder().RequestCount();
    EXPECT_EQ(0, m_engine->Init());
    int32_t h = -1;
    EXPECT_EQ(-1, m_engine->FaceSearchStart(record, sizeof record, 5, &Hits::Report, &hits, &h));
    EXPECT_EQ(17u, LastError());
    // The type's own record length with another type's number: still refused.
    EXPECT_EQ(-1, m_engine->FaceSearchStart(record, 208, 5, &Hits::Report, &hits, &h));
    EXPECT_NE(std::string::npos, log.Finish().find("UnKnown type"));
    EXPECT_EQ(before, m_dev->GetRecorder().RequestCount());
    int32_t total = 0;
    ASSERT_EQ(0, GetUserCtrl()->GetModuleSessionTotal(23, &total));
    EXPECT_EQ(0, total);
}
