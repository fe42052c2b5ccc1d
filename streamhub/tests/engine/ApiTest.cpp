/*
 * Calls the exported SHUB_ functions in a fixed order and compares each return code with the one
 * the contract asks for. A test lists its calls as named steps, and RunSteps runs them one after
 * another against one process-wide server, so a step's result depends on the steps before it. The
 * engine and the publish table behind that server are reached through SHUB_Server for checks the
 * exports cannot express. The fixture destroys the server after each test, so the next one starts
 * with none. Where connections matter, real loopback sockets talk to the test handlers, whose
 * progress is read from and held back through TheEvents().
 */
#include "LogCapture.h"
#include "ShubApi.h"
#include "ShubIocpServer.h"
#include "ShubPublishTable.h"
#include "ShubServer.h"
#include "TestClient.h"
#include "TestSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace shubtest;

namespace {

// Expected return codes. Those with the top bit set are negative as int32_t, which leaves zero and
// above for slot indexes and for results such as 3016.
constexpr int32_t kOk = 0;
// Expected for an index inside the table whose slot is empty, such as 9. An index outside 0 to
// 499, such as 500 or -1, gives kResource instead.
constexpr int32_t kNoPublish = static_cast<int32_t>(0x80000000);
constexpr int32_t kType = static_cast<int32_t>(0x80000001);
constexpr int32_t kNull = static_cast<int32_t>(0x80000003);
constexpr int32_t kState = static_cast<int32_t>(0x80000004);
constexpr int32_t kFull = static_cast<int32_t>(0x80000005);
constexpr int32_t kUrlInUse = static_cast<int32_t>(0x80000006);
constexpr int32_t kResource = static_cast<int32_t>(0x80000100);

// One call with its expected result. The call is a function so that it runs when RunSteps reaches
// it, while expect is fixed as the table is built. Lambdas that capture by reference see what
// earlier steps changed.
struct Step {
    const char* what;
    std::function<int32_t()> call;
    int32_t expect;
};

// Uses EXPECT_EQ, so a wrong step is reported under its name and the rest still run. Since steps
// build on each other, one failure can cause later ones; read the first.
void RunSteps(const std::vector<Step>& steps)
{
    for (const Step& s : steps)
        EXPECT_EQ(s.expect, s.call()) << s.what;
}

// A publish description together with the memory it points to. info.url and info.header point into
// this very object, so it has to outlive the calls that use it, and a copied or moved Publish
// would still point into the old one.
struct Publish {
    SHUB_PUBLISH_INFO info{};
    std::string url;
    unsigned char header[40] = {};
    // With withUrl false the length is still set but the pointer is null: "x" gives urlLength 1
    // and url nullptr.
    explicit Publish(std::string u, bool withUrl = true) : url(std::move(u))
    {
        info.headerLength = 40;
        info.header = header;
        info.urlLength = static_cast<int32_t>(url.size());
        info.url = withUrl ? url.c_str() : nullptr;
    }
};

int32_t Cb(int32_t, const char*, void*) { return 0; }

class ShubApi : public ::testing::Test {
protected:
    // Runs before each test because one test below registers its own makers for type 3, and
    // because the events carry counters and a gate from one test to the next.
    void SetUp() override
    {
        RegisterTestServerTypes();
        TheEvents().Reset();
    }
    // The gate opens first, since a handler still held in a SLOW task would keep its worker busy
    // while the server is being destroyed. The result of SHUB_Destory is ignored: a test may have
    // destroyed its server already, which gives kState.
    void TearDown() override
    {
        TheEvents().SetGate(true);
        SHUB_Destory();
    }
    // Creates a type-2 server on a free port, listening on loopback only.
    int32_t CreateServer()
    {
        port_ = FreePort();
        int32_t r = SHUB_Create(SHUB_SERVER_RTSP, port_);
        // The engine is touched only after a successful create, as a refused one leaves no server.
        // The address has to be set before SHUB_Start, which does the binding.
        if (r == 0)
            SHUB_Server::Engine()->SetBindAddress("127.0.0.1");
        return r;
    }
    // SHUB_Stop returns while handlers may still be running, so a test that wants to start again
    // has to wait here for the end of the run. Gives false when there is no engine or the wait
    // runs out.
    bool WaitEngineStopped()
    {
        SHUB_IocpServer* e = SHUB_Server::Engine();
        return e && e->WaitStopped(10000);
    }
    int port_ = 0;
    LogCapture log_;
};

} // namespace

// The check for a server comes before all argument checks. A null info, a null block and the
// indexes 500 and 600 would each have an error code of their own, yet all give kState here.
// SHUB_Create is the exception, as it needs no server, and reports a bad type.
TEST_F(ShubApi, EveryExportButCreateRefusesWithoutAServer)
{
    Publish p("rtsp://h/live/a");
    char block[952] = {};
    RunSteps({
        {"Start", [] { return SHUB_Start(0); }, kState},
        {"Stop", [] { return SHUB_Stop(); }, kState},
        {"Destory", [] { return SHUB_Destory(); }, kState},
        {"CreatePublish", [&] { return SHUB_CreatePublish(&p.info); }, kState},
        {"CreatePublish null", [] { return SHUB_CreatePublish(nullptr); }, kState},
        {"SetMsgCallBack", [] { return SHUB_SetMsgCallBack(0, &Cb, nullptr); }, kState},
        {"SetPublishParam null block", [] { return SHUB_SetPublishParam(0, 2, nullptr, 952); }, kState},
        {"SetPublishParam", [&] { return SHUB_SetPublishParam(0, 2, block, 952); }, kState},
        {"StartPublish 600", [] { return SHUB_StartPublish(600); }, kState},
        {"StopPublish", [] { return SHUB_StopPublish(0); }, kState},
        {"InputData 500 null", [] { return SHUB_InputData(500, 0, nullptr, 0); }, kState},
        {"DestoryPublish", [] { return SHUB_DestoryPublish(0); }, kState},
        // A refused type leaves no server behind.
        {"Create type 1", [] { return SHUB_Create(1, 9000); }, kType},
        {"Create type 7", [] { return SHUB_Create(7, 9000); }, kType},
        {"Create type -1", [] { return SHUB_Create(-1, 9000); }, kType},
        {"Start after refused create", [] { return SHUB_Start(0); }, kState},
        {"CreatePublish after refused create", [&] { return SHUB_CreatePublish(&p.info); }, kState},
    });
}

// Walks one server through create, start, stop, restart and destroy, with each call also tried in
// a state that must refuse it.
TEST_F(ShubApi, ServerLifecycleAndSettings)
{
    RunSteps({
        {"Create", [&] { return CreateServer(); }, kOk},
        {"Create again", [] { return SHUB_Create(SHUB_SERVER_RTSP, 9001); }, kState},
        {"Stop before start", [] { return SHUB_Stop(); }, kState},
        {"Start -5", [] { return SHUB_Start(-5); }, kOk},
        {"Start twice", [] { return SHUB_Start(3); }, kState},
    });
    SHUB_IocpServer* e = SHUB_Server::Engine();
    ASSERT_NE(nullptr, e);
    // Start(-5) falls back to 4 workers. The refused Start(3) came before this check, so it also
    // shows that a refused start leaves the count alone.
    EXPECT_EQ(4, e->WorkerCount());
    // No step set these values: the server core hands them to the engine. EngineFixture sets the
    // same ones by hand because it runs the engine without that core.
    EXPECT_EQ(60, e->IdleTimeout());
    EXPECT_EQ(100, e->QueueLimit());
    EXPECT_EQ(256, e->SessionLimit());
    EXPECT_EQ("HTTP/1.1 500 Sorry, server is busy now!\r\n", e->BusyText());
    EXPECT_TRUE(LogCapture::WaitFor("Listen on port [" + std::to_string(port_) + "]"));
    int fd = Connect(port_);
    ASSERT_GE(fd, 0);
    EXPECT_EQ("hi\n", Echo(fd, "hi\n"));
    // A handler in the middle of a task keeps the run from ending.
    TheEvents().SetGate(false);
    ASSERT_TRUE(SendAll(fd, "SLOW\n"));
    // Stop must find the handler inside its task. Without this wait the stop could come before the
    // line was even read, and the run might end too early for the refused Start below.
    ASSERT_TRUE(TheEvents().WaitFor([] { return TheEvents().slowEntered == 1; }));
    RunSteps({
        {"Stop", [] { return SHUB_Stop(); }, kOk},
        {"Stop again", [] { return SHUB_Stop(); }, kState},
        {"Start before the run ended", [] { return SHUB_Start(0); }, kState},
    });
    // Has to come before the wait, because the run cannot end while the handler is held at the
    // gate.
    TheEvents().SetGate(true);
    ASSERT_TRUE(WaitEngineStopped());
    close(fd);
    // The same server starts again without a new create and listens on the same port_, which the
    // next connection and echo prove.
    RunSteps({
        {"Start once the run ended", [] { return SHUB_Start(0); }, kOk},
    });
    fd = Connect(port_);
    ASSERT_GE(fd, 0);
    EXPECT_EQ("again\n", Echo(fd, "again\n"));
    close(fd);
    // The server is destroyed while started, with no stop before it, and a new one can be created
    // right after.
    RunSteps({
        {"Destory", [] { return SHUB_Destory(); }, kOk},
        {"Destory again", [] { return SHUB_Destory(); }, kState},
        {"Create after destroy", [&] { return CreateServer(); }, kOk},
        {"Start 0", [] { return SHUB_Start(0); }, kOk},
    });
    // A count of 0 gives the same 4 workers as -5 did.
    EXPECT_EQ(4, SHUB_Server::Engine()->WorkerCount());
}

// Fixes which error wins when several apply. The index range is checked first, then whether the
// slot is in use, then whether it is started, then the data pointer. So InputData with null data
// on slot 0 gives kState before StartPublish and kNull after it, and SetPublishParam with a null
// block on the free slot 9 gives kNoPublish.
TEST_F(ShubApi, PublishResultsFollowThePreconditionOrder)
{
    ASSERT_EQ(kOk, CreateServer());
    // a takes slot 0 and upper slot 1, since URLs are compared with case. same repeats a's URL, so
    // it is refused until slot 0 is destroyed and then gets that slot.
    Publish a("rtsp://127.0.0.1/live/cam"), same("rtsp://127.0.0.1/live/cam"), upper("rtsp://127.0.0.1/live/CAM");
    // Neither of these gets a slot. Their errors come back from SHUB_CreatePublish unchanged, so
    // noUrl gives kState and not the kNull of a null info.
    Publish refused("rtsp://127.0.0.1/live/refuse-init"), noUrl("x", false);
    char data[16] = {};
    char block[952] = {};
    SHUB_PublishTable* t = SHUB_Server::Table();
    // The order of the steps matters: slot 0 is created, started, used, destroyed and created
    // again, slot 1 is never started, and slots 7 and 9 stay empty. The expected 3016 and 20952
    // show the arguments getting through: 3 and 16 in one, 2 and 952 in the other.
    RunSteps({
        {"CreatePublish null", [] { return SHUB_CreatePublish(nullptr); }, kNull},
        {"CreatePublish", [&] { return SHUB_CreatePublish(&a.info); }, 0},
        {"duplicate URL", [&] { return SHUB_CreatePublish(&same.info); }, kUrlInUse},
        {"URL differing in case", [&] { return SHUB_CreatePublish(&upper.info); }, 1},
        {"Init refusal passes through", [&] { return SHUB_CreatePublish(&refused.info); }, kInitRefused},
        {"GetUrl error passes through", [&] { return SHUB_CreatePublish(&noUrl.info); }, kState},
        {"FindByUrl exact", [&] { return t->FindByUrl(SHUB_PublishTable::kPublishUrls, "rtsp://127.0.0.1/live/cam"); }, 0},
        {"FindByUrl case", [&] { return t->FindByUrl(SHUB_PublishTable::kPublishUrls, "rtsp://127.0.0.1/live/CAM"); }, 1},
        {"FindByUrl prefix", [&] { return t->FindByUrl(SHUB_PublishTable::kPublishUrls, "rtsp://127.0.0.1/live/ca"); }, SHUB_PublishTable::kNotFound},
        {"FindByUrl other list", [&] { return t->FindByUrl(SHUB_PublishTable::kSegmentNames, "rtsp://127.0.0.1/live/cam"); }, SHUB_PublishTable::kNotFound},
        {"InputData before start", [&] { return SHUB_InputData(0, 0, data, 16); }, kState},
        {"InputData before start, null data", [&] { return SHUB_InputData(0, 0, nullptr, 16); }, kState},
        {"InputData index 500", [&] { return SHUB_InputData(500, 0, data, 16); }, kResource},
        {"InputData index -1", [&] { return SHUB_InputData(-1, 0, data, 16); }, kResource},
        {"InputData free slot", [&] { return SHUB_InputData(7, 0, data, 16); }, kNoPublish},
        {"StopPublish never started", [] { return SHUB_StopPublish(1); }, kState},
        {"StartPublish", [] { return SHUB_StartPublish(0); }, 0},
        {"StartPublish twice", [] { return SHUB_StartPublish(0); }, kState},
        {"InputData started, null data", [&] { return SHUB_InputData(0, 0, nullptr, 16); }, kNull},
        {"InputData started", [&] { return SHUB_InputData(0, 3, data, 16); }, 3016},
        {"SetPublishParam null block", [] { return SHUB_SetPublishParam(0, 2, nullptr, 952); }, kNull},
        {"SetPublishParam", [&] { return SHUB_SetPublishParam(0, 2, block, static_cast<int32_t>(sizeof block)); }, 20952},
        {"SetPublishParam stopped slot", [&] { return SHUB_SetPublishParam(1, 2, block, 952); }, 20952},
        {"SetPublishParam 500", [&] { return SHUB_SetPublishParam(500, 2, block, 952); }, kResource},
        {"SetPublishParam free", [&] { return SHUB_SetPublishParam(9, 2, nullptr, 952); }, kNoPublish},
        {"SetMsgCallBack", [] { return SHUB_SetMsgCallBack(0, &Cb, nullptr); }, 0x77},
        {"SetMsgCallBack null", [] { return SHUB_SetMsgCallBack(1, nullptr, nullptr); }, 0x77},
        {"SetMsgCallBack 500", [] { return SHUB_SetMsgCallBack(500, &Cb, nullptr); }, kResource},
        {"SetMsgCallBack free", [] { return SHUB_SetMsgCallBack(9, &Cb, nullptr); }, kNoPublish},
        {"StartPublish 500", [] { return SHUB_StartPublish(500); }, kResource},
        {"StartPublish free", [] { return SHUB_StartPublish(9); }, kNoPublish},
        {"StopPublish 500", [] { return SHUB_StopPublish(500); }, kResource},
        {"StopPublish free", [] { return SHUB_StopPublish(9); }, kNoPublish},
        {"DestoryPublish 500", [] { return SHUB_DestoryPublish(500); }, kResource},
        {"DestoryPublish free", [] { return SHUB_DestoryPublish(9); }, kNoPublish},
        // A publish destroyed while started leaves a stopped slot.
        {"DestoryPublish started", [] { return SHUB_DestoryPublish(0); }, 0},
        {"its URL is gone", [&] { return t->FindByUrl(SHUB_PublishTable::kPublishUrls, "rtsp://127.0.0.1/live/cam"); }, SHUB_PublishTable::kNotFound},
        {"DestoryPublish twice", [] { return SHUB_DestoryPublish(0); }, kNoPublish},
        {"CreatePublish reuses slot 0", [&] { return SHUB_CreatePublish(&same.info); }, 0},
        {"which is stopped", [&] { return SHUB_InputData(0, 0, data, 16); }, kState},
        {"StopPublish it", [] { return SHUB_StopPublish(0); }, kState},
    });
    IPublishSession* s = nullptr;
    // Slot 0 is in use again by now, so the null result pointer is the only reason for this error.
    EXPECT_EQ(kNull, t->GetSession(0, nullptr));
    EXPECT_EQ(kResource, t->GetSession(500, &s));
    ASSERT_EQ(0, t->GetSession(1, &s));
    ASSERT_NE(nullptr, s);
    // The cast holds because the fixture registered the test types, whose sessions are
    // TestPublishSession. The session knows its own slot and the port given to SHUB_Create.
    EXPECT_EQ(1, static_cast<TestPublishSession*>(s)->Index());
    EXPECT_EQ(port_, static_cast<TestPublishSession*>(s)->Port());
}

// Covers makers that produce nothing, at both levels. With no factory the create itself fails and
// leaves no server. With a factory but no session maker the server exists, but each publish fails
// and must not keep its slot.
TEST_F(ShubApi, ObjectsThatCannotBeMadeGiveOutOfMemory)
{
    Publish a("rtsp://h/live/m");
    SHUB_ServerTypeMakers none;
    SHUB_ServerTypeMakers sessionless;
    sessionless.makeFactory = []() -> SHUB_HandlerFactory* { return new TestFactory; };
    // Each registration sits in the same step as its create, because both use type 3 and the
    // second replaces the first.
    RunSteps({
        {"no handler factory", [&] { SHUB_RegisterServerType(3, none); return SHUB_Create(SHUB_SERVER_DASH, 9002); }, static_cast<int32_t>(0x80000002)},
        {"and no server is left", [] { return SHUB_Start(0); }, kState},
        {"no session", [&] { SHUB_RegisterServerType(3, sessionless); return SHUB_Create(SHUB_SERVER_DASH, 9002); }, kOk},
        {"CreatePublish", [&] { return SHUB_CreatePublish(&a.info); }, static_cast<int32_t>(0x80000002)},
        {"no slot used", [] { return SHUB_DestoryPublish(0); }, kNoPublish},
    });
}

TEST_F(ShubApi, FiveHundredSlotsThenFull)
{
    ASSERT_EQ(kOk, CreateServer());
    std::vector<Publish> pubs;
    // Room for the 501 publishes made here and the extra one added in the last step. Growing the
    // vector would move the elements and leave info.url and info.header pointing at freed memory.
    pubs.reserve(502);
    for (int i = 0; i < 501; ++i)
        pubs.emplace_back("rtsp://h/vod/s" + std::to_string(i));
    // Slots are handed out from the lowest up, so publish i gets slot i, and 499 is the last.
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(i, SHUB_CreatePublish(&pubs[static_cast<size_t>(i)].info));
    // The 501st URL is tried twice. Had the refused try left its URL in the table, the second
    // would give kUrlInUse instead of slot 123. The last step brings a new URL, so its kFull
    // cannot be mistaken for a duplicate.
    RunSteps({
        {"501st", [&] { return SHUB_CreatePublish(&pubs[500].info); }, kFull},
        {"destroy 123", [] { return SHUB_DestoryPublish(123); }, 0},
        {"next gets 123", [&] { return SHUB_CreatePublish(&pubs[500].info); }, 123},
        {"full again", [&] { pubs.emplace_back("rtsp://h/vod/extra"); return SHUB_CreatePublish(&pubs.back().info); }, kFull},
    });
}

// Destroying slot 0 has to drop its 40 segment names and its publish URL while the 15 names of
// slot 1 stay findable.
TEST_F(ShubApi, DestroyingAPublishRemovesAllItsSegmentNames)
{
    ASSERT_EQ(kOk, CreateServer());
    Publish a("http://h/a.m3u8"), b("http://h/b.m3u8");
    ASSERT_EQ(0, SHUB_CreatePublish(&a.info));
    ASSERT_EQ(1, SHUB_CreatePublish(&b.info));
    SHUB_PublishTable* t = SHUB_Server::Table();
    // Interleaved names of both publishes, in random order, with runs of
    // neighbours that move into a removed entry's place.
    std::vector<std::pair<std::string, int32_t>> names;
    for (int i = 0; i < 40; ++i)
        names.push_back({"a" + std::to_string(i) + ".ts", 0});
    for (int i = 0; i < 15; ++i)
        names.push_back({"b" + std::to_string(i) + ".ts", 1});
    // The fixed seed gives the same order on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::shuffle(names.begin(), names.end(), rng);
    for (auto& n : names)
        ASSERT_EQ(0, t->AddUrl(SHUB_PublishTable::kSegmentNames, n.first.c_str(), n.second));
    // A name is unique across publishes: a3.ts belongs to 0, so adding it for 1 is refused. The
    // count of 15 further down also shows that nothing was added.
    EXPECT_EQ(kUrlInUse, t->AddUrl(SHUB_PublishTable::kSegmentNames, "a3.ts", 1));
    EXPECT_EQ(kNull, t->AddUrl(SHUB_PublishTable::kSegmentNames, nullptr, 1));
    EXPECT_EQ(0, t->FindByUrl(SHUB_PublishTable::kSegmentNames, "a7.ts"));
    EXPECT_EQ(0, SHUB_DestoryPublish(0));
    EXPECT_EQ(15, t->UrlCount(SHUB_PublishTable::kSegmentNames));
    EXPECT_EQ(1, t->FindByUrl(SHUB_PublishTable::kSegmentNames, "b3.ts"));
    EXPECT_EQ(SHUB_PublishTable::kNotFound, t->FindByUrl(SHUB_PublishTable::kSegmentNames, "a7.ts"));
    // The name goes although it was added with 1 and the last argument here is 0.
    EXPECT_EQ(0, t->RemoveUrl(SHUB_PublishTable::kSegmentNames, "b3.ts", 0));
    EXPECT_EQ(14, t->UrlCount(SHUB_PublishTable::kSegmentNames));
    // Of the two publish URLs only b's is left, so the destroy cleared both lists.
    EXPECT_EQ(1, t->UrlCount(SHUB_PublishTable::kPublishUrls));
}

TEST_F(ShubApi, DestroyingAStartedServerWithLivePublishesLeavesNothing)
{
    // Has to be taken before the create. The later comparison comes after a new create without a
    // start, so it holds only if the destroy ended all the engine's threads and a create alone
    // adds none.
    int before = ThreadCount();
    ASSERT_EQ(kOk, CreateServer());
    ASSERT_EQ(kOk, SHUB_Start(6));
    Publish a("rtsp://h/live/1"), b("rtsp://h/live/2");
    ASSERT_EQ(0, SHUB_CreatePublish(&a.info));
    ASSERT_EQ(1, SHUB_CreatePublish(&b.info));
    // Only slot 0 is started, so the destroy meets both a running and a stopped publish.
    ASSERT_EQ(0, SHUB_StartPublish(0));
    std::vector<int> fds;
    for (int i = 0; i < 20; ++i) {
        fds.push_back(Connect(port_));
        // The echo proves that the server has accepted and served this connection, not just that
        // it waits in the listen queue.
        ASSERT_EQ("x\n", Echo(fds.back(), "x\n"));
    }
    RunSteps({
        {"Destory started", [] { return SHUB_Destory(); }, kOk},
        {"no server left", [] { return SHUB_StartPublish(0); }, kState},
        {"Create again", [&] { return CreateServer(); }, kOk},
    });
    EXPECT_EQ(before, ThreadCount());
    // The clients have not closed their sockets, so an end of stream here can only come from the
    // server.
    for (int fd : fds) {
        std::string rest;
        EXPECT_TRUE(ReadToEof(fd, &rest));
        close(fd);
    }
}

// A failed start still counts as started: another start and a stop both give kState, so destroying
// the server is the way back.
TEST_F(ShubApi, PortInUseFailsTheStartAndDestroyRecovers)
{
    int blocker = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in sa is 0, so the system picks a free one, and getsockname below reads which. The
    // blocker keeps it, so the engine's own bind must fail.
    ASSERT_EQ(0, bind(blocker, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    ASSERT_EQ(0, listen(blocker, 4));
    socklen_t len = sizeof sa;
    getsockname(blocker, reinterpret_cast<sockaddr*>(&sa), &len);
    int port = ntohs(sa.sin_port);
    RunSteps({
        {"Create", [&] {
             int32_t r = SHUB_Create(SHUB_SERVER_RTSP, port);
             SHUB_Server::Engine()->SetBindAddress("127.0.0.1");
             return r;
         }, kOk},
        {"Start on a bound port", [] { return SHUB_Start(0); }, kResource},
        {"Start again: counts as started", [] { return SHUB_Start(0); }, kState},
        {"Stop: engine not running", [] { return SHUB_Stop(); }, kState},
    });
    // On Linux errno 98 is EADDRINUSE, the address is already in use.
    EXPECT_TRUE(LogCapture::WaitFor("bind failed, errno 98, "));
    // Frees the port, so that the same create and start can now succeed on it.
    close(blocker);
    RunSteps({
        {"Destory", [] { return SHUB_Destory(); }, kOk},
        {"Create", [&] {
             int32_t r = SHUB_Create(SHUB_SERVER_RTSP, port);
             SHUB_Server::Engine()->SetBindAddress("127.0.0.1");
             return r;
         }, kOk},
        {"Start", [] { return SHUB_Start(0); }, kOk},
    });
    int fd = Connect(port);
    ASSERT_GE(fd, 0);
    EXPECT_EQ("works\n", Echo(fd, "works\n"));
    close(fd);
}
