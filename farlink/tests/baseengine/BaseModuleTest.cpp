// The session table: round-robin hand-out, the three checks, stop and the
// close-by-user function, each against the module's static state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../base/LogCapture.h"
#include "TestModule.h"
#include "base/globalcontrol/ModuleRegistry.h"

using namespace flktest;

namespace {

// Exercises a fixed-size session table whose state is static per capacity, here 512 and 100. A
// test calls EngineInit for each session it wants, starts sessions, and then looks at slots,
// users, use count, last error and log text. Because the state outlives a test, the fixture resets
// both tables first. Many tests set the last error to a known number before a call, so that a
// changed or an untouched value can be told apart.
TestModuleLoader<512> g_load512;
TestModuleLoader<100> g_load100;

// Every case starts from an empty table with the engine not initialised.
template <uint32_t Cap>
void Reset()
{
    // Sessions left by an earlier test are closed before the module is shut down and set up again.
    // Afterwards the last position is -1, so the next session gets slot 0.
    TestModule<Cap>::ForceCloseSessions(-1);
    TestModule<Cap>::FiniModule();
    TestModule<Cap>::InitModule();
}

class BaseModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LastErrorSlotCreate();
        Reset<512>();
        Reset<100>();
    }
};

TEST_F(BaseModuleTest, NameTextAndRegistration)
{
    EXPECT_EQ(std::string("class flktest::CTestSession<100u>"), TestModule<100>::NameText());
    EXPECT_EQ(-1, TestModule<512>::LastPosition());
    EXPECT_EQ(-1, TestModule<512>::SlotUser(0));
    // The last of the two forms registered its close function for id 9.
    TestModule<100>::EngineInit();
    int32_t index = -1;
    ASSERT_EQ(0, StartTestSession<100>(7, &index));
    IncModuleRef(ModuleParams::kUnusedModuleId);
    // Goes through the registry and not through the module's own close function; the count of 0
    // below shows that user 7 reached the table.
    CallRigisteredFuncCloseUIDLink(7);
    DecModuleRef(ModuleParams::kUnusedModuleId);
    EXPECT_EQ(0, TestModule<100>::LiveCount());
}

TEST_F(BaseModuleTest, RoundRobinHandOut)
{
    using M = TestModule<512>;
    M::EngineInit();
    // One init for each of the two sessions, since ending a session gives one back.
    M::EngineInit();
    int32_t a = -1, b = -1;
    ASSERT_EQ(0, StartTestSession<512>(1, &a));
    EXPECT_EQ(0, a);
    EXPECT_EQ(1, M::SlotUser(0));
    ASSERT_EQ(0, M::ModuleStop(a));
    ASSERT_EQ(0, StartTestSession<512>(1, &b));
    EXPECT_EQ(1, b) << "slot 0 is handed out again only after every later slot";
    EXPECT_EQ(1, M::LastPosition());
}

TEST_F(BaseModuleTest, Cap100WrapsFrom99To0)
{
    using M = TestModule<100>;
    std::vector<int32_t> got;
    for (int i = 0; i < 100; ++i) {
        M::EngineInit();
        int32_t index = -1;
        ASSERT_EQ(0, StartTestSession<100>(2, &index));
        got.push_back(index);
    }
    EXPECT_EQ(99, got.back());
    // The last position is 99, so the next search wraps to 0 and takes it. The one after that
    // passes the occupied slots 1 to 49 and takes 50.
    ASSERT_EQ(0, M::ModuleStop(0));
    ASSERT_EQ(0, M::ModuleStop(50));
    M::EngineInit();
    int32_t index = -1;
    ASSERT_EQ(0, StartTestSession<100>(2, &index));
    EXPECT_EQ(0, index);
    M::EngineInit();
    ASSERT_EQ(0, StartTestSession<100>(2, &index));
    EXPECT_EQ(50, index);
}

TEST_F(BaseModuleTest, FullTableGives46AndNextStartProbesAfterLast)
{
    using M = TestModule<512>;
    for (int i = 0; i < 512; ++i) {
        M::EngineInit();
        int32_t index = -1;
        ASSERT_EQ(0, StartTestSession<512>(3, &index));
        ASSERT_EQ(i, index);
    }
    M::EngineInit();
    // A value that is not -1, so the variable starts out looking like a valid index.
    int32_t index = 5;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, StartTestSession<512>(3, &index));
    EXPECT_EQ(46u, GetLastErrorNumber());
    EXPECT_EQ(511, M::LastPosition()) << "a full table leaves the last position";
    // Free 200 and 7; the search starts after 511, so it wraps and meets 7 first.
    ASSERT_EQ(0, M::ModuleStop(200));
    ASSERT_EQ(0, M::ModuleStop(7));
    // Needs no new init, because the start refused above left the engine initialised.
    ASSERT_EQ(0, StartTestSession<512>(3, &index));
    EXPECT_EQ(7, index);
    M::EngineInit();
    ASSERT_EQ(0, StartTestSession<512>(3, &index));
    EXPECT_EQ(200, index);
}

// The checks of a stop, one row each: what the table holds and what the stop gives.
TEST_F(BaseModuleTest, StopChecks)
{
    using M = TestModule<512>;
    // One row of the table below. The fill value only says whether a session is started; after the
    // reset it always lands in slot 0.
    struct Case {
        const char* what;
        bool init;
        int32_t fill;  // a session started in this slot first, -1 none
        int32_t stop;
        int result;
        uint32_t error;
        const char* logLine;
    };
    // Error 12 stands both for an engine without init and for an empty slot, while 17 is a bad
    // index. The last row expects 99, the number set beforehand, because a successful stop leaves
    // the last error alone.
    const Case cases[] = {
        {"before any Init", false, -1, 0, -1, 12, "CheckEngineInitState in CheckInitAndIndex failed, index = 0"},
        {"handle equal to the cap", true, 0, 512, -1, 17, "CheckSessionIndex Failed, _session_index = 512, _size_ = 512"},
        {"negative handle", true, 0, -1, -1, 17, "CheckSessionIndex in CheckInitAndIndex failed, index = -1"},
        {"empty slot", true, 0, 3, -1, 12, "PointerIsValid Failed, _session_index = 3"},
        {"a running session", true, 0, 0, 0, 99, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset<512>();
        if (c.init) {
            M::EngineInit();
        }
        if (c.fill >= 0) {
            int32_t index = -1;
            ASSERT_EQ(0, StartTestSession<512>(4, &index));
        }
        // Begins after the start, so the text holds only what the stop wrote.
        LogCapture log;
        SetLastErrorNumber(99);
        EXPECT_EQ(c.result, M::ModuleStop(c.stop));
        EXPECT_EQ(c.error, GetLastErrorNumber());
        std::string text = log.Finish();
        if (c.logLine != nullptr) {
            EXPECT_NE(std::string::npos, text.find(c.logLine)) << text;
            // A failing stop logs twice: the check that failed and then the stop itself.
            EXPECT_NE(std::string::npos, text.find("CheckEngineInitState in ModuleStop failed")) << text;
        }
    }
}

TEST_F(BaseModuleTest, FailedStartKeepsEngineInitialised)
{
    using M = TestModule<512>;
    M::EngineInit();
    int32_t index = 9;
    // The last argument makes the start fail with that error number. The index goes from 9 to -1,
    // so a caller is not left with a stale one.
    EXPECT_EQ(-1, StartTestSession<512>(4, &index, 64));
    EXPECT_EQ(64u, GetLastErrorNumber()) << "the start's own error";
    EXPECT_EQ(-1, index);
    EXPECT_EQ(0, M::LiveCount());
    // The failed start does not use up the init, so the caller can try again without another one.
    EXPECT_EQ(1, M::UseCount());
    EXPECT_EQ(-1, M::ModuleStop(0));
    EXPECT_EQ(12u, GetLastErrorNumber());
    EXPECT_EQ(0u, CTestSession<512>::Pool()->BlocksInUse());
}

TEST_F(BaseModuleTest, StopDuringStartIsRefusedWithoutError)
{
    using M = TestModule<512>;
    M::EngineInit();
    int32_t index = -1;
    ASSERT_EQ(0, M::AllocSession(&index));  // the allocated state: start still runs
    LogCapture log;
    SetLastErrorNumber(77);
    // Refused because the session is not running yet. Unlike the other refusals this one leaves
    // the last error at 77, and the log line is the only trace.
    EXPECT_EQ(-1, M::ModuleStop(index));
    EXPECT_EQ(77u, GetLastErrorNumber());
    std::string text = log.Finish();
    EXPECT_NE(std::string::npos, text.find("nIndex is invalid in CrashSessionByIndex, nIndex = 0")) << text;
    EXPECT_EQ(1, M::LiveCount());
    EXPECT_EQ(0, M::FreeSession(index));
    EXPECT_EQ(0, M::LiveCount());
}

TEST_F(BaseModuleTest, CloseByUser)
{
    using M = TestModule<512>;
    auto& counters = CTestSession<512>::Counters();
    // The counters are static and keep growing across tests, so only the difference is compared.
    int stops = counters.stops.load();
    std::vector<int32_t> user3, user4;
    for (int i = 0; i < 6; ++i) {
        M::EngineInit();
        int32_t index = -1;
        // Even rounds go to user 3 and odd ones to user 4, which gives slots 0, 2, 4 and slots 1,
        // 3, 5.
        ASSERT_EQ(0, StartTestSession<512>(i % 2 == 0 ? 3 : 4, &index));
        (i % 2 == 0 ? user3 : user4).push_back(index);
    }
    M::EngineInit();
    int32_t starting = -1;
    ASSERT_EQ(0, M::AllocSession(&starting));
    EXPECT_EQ(0, M::ForceCloseSessions(3));
    EXPECT_EQ(stops + 3, counters.stops.load());
    for (int32_t i : user3) {
        EXPECT_EQ(nullptr, M::GetSession(i));
    }
    for (int32_t i : user4) {
        EXPECT_NE(nullptr, M::GetSession(i));
        EXPECT_EQ(4, M::SlotUser(i));
    }
    EXPECT_NE(nullptr, M::GetSession(starting)) << "a session still starting belongs to no user yet";
    // Seven inits less the three closed sessions: three of user 4 and the one still starting
    // remain.
    EXPECT_EQ(4, M::UseCount());
    EXPECT_EQ(0, M::ForceCloseSessions(-1));
    EXPECT_EQ(nullptr, M::GetSession(starting)) << "-1 closes sessions still starting";
    EXPECT_EQ(0, M::LiveCount());
    EXPECT_EQ(0, M::UseCount());
    EXPECT_EQ(0u, CTestSession<512>::Pool()->BlocksInUse());
}

// A start whose session a close with -1 ended meanwhile neither sets a user nor destroys twice.
TEST_F(BaseModuleTest, StartEndedByCloseDuringItsStart)
{
    using M = TestModule<512>;
    M::EngineInit();
    int32_t index = 5;
    int destroyed = CTestSession<512>::Counters().destroyed.load();
    // The callback closes everything in the middle of its own start and then reports success. The
    // start must notice that its session is gone and still fail, with error 12.
    EXPECT_EQ(-1, M::StartSession(4, &index, [](CTestSession<512>*, int32_t) {
        M::ForceCloseSessions(-1);
        return 0;
    }));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(12u, GetLastErrorNumber());
    // Exactly one more: the close destroyed the session and the start did not do it again.
    EXPECT_EQ(destroyed + 1, CTestSession<512>::Counters().destroyed.load());
    EXPECT_EQ(0, M::LiveCount());
    EXPECT_EQ(-1, M::SlotUser(0));
}

TEST_F(BaseModuleTest, InitSessionFailureFreesWithoutStopOrFini)
{
    using M = TestModule<512>;
    auto& counters = CTestSession<512>::Counters();
    int finis = counters.finis.load();
    M::EngineInit();
    int32_t index = 3;
    LogCapture log;
    // The first callback is the session's init step and fails, so the session goes straight to
    // being freed.
    EXPECT_EQ(-1, M::StartSession(
                      4, &index,
                      [](CTestSession<512>*, int32_t) {
                          SetLastErrorNumber(41);
                          return -1;
                      },
                      [](CTestSession<512>*, int32_t) { return 0; }));
    EXPECT_EQ(41u, GetLastErrorNumber());
    // An unchanged count shows that a session whose init failed is not finalised, though the table
    // and the log confirm that it was freed.
    EXPECT_EQ(finis, counters.finis.load());
    EXPECT_EQ(0, M::LiveCount());
    std::string text = log.Finish();
    EXPECT_NE(std::string::npos, text.find("[0] InitSession fail in FiniSession")) << text;
    EXPECT_NE(std::string::npos, text.find("::FreeSession[0]")) << text;
}

}  // namespace
