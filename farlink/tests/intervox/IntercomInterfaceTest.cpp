// The Intervox binding against a fake Intervox that records its calls, found
// through the component's search order (the test's run path): the reference
// count and the delayed unload, the card choice, the checks before any call,
// the log line and mapped error of each failed call, and the stop of a pair
// that started only its capture side.
#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <string>

#include "../base/LogCapture.h"
#include "base/globalcontrol/LastError.h"
#include "module/intervox/IntercomInterface.h"
#include "module/intervox/IntervoxPublic.h"

namespace {

const std::string kFake = FARLINK_FAKE_INTERVOX;

// The fake while Farlink holds it; null when it is not loaded.
void* Fake()
{
    // RTLD_NOLOAD loads nothing and gives a handle only for a library already in the process, but
    // it does add a reference. Giving that back at once keeps this check from holding the fake
    // loaded; the handle stays usable as long as Farlink has its own reference.
    void* h = dlopen(kFake.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) {
        dlclose(h);
    }
    return h;
}

// Yields null when the fake is not loaded. The helpers below call the result unchecked, so they
// may be used only while an interface exists.
template <typename F>
F FakeFn(const char* name)
{
    void* h = Fake();
    return h != nullptr ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
}

// The std::string is a copy, needed because the fake reuses its text buffer at the next call.
// Reading also empties the fake's log.
std::string FakeLog() { return FakeFn<const char* (*)()>("Fake_Log")(); }
void FakeFail(const char* name) { FakeFn<void (*)(const char*)>("Fake_Fail")(name); }
void FakeSetError(int32_t port, int32_t error) { FakeFn<void (*)(int32_t, int32_t)>("Fake_SetError")(port, error); }
void FakeSetCards(uint32_t count, uint32_t first) { FakeFn<void (*)(uint32_t, uint32_t)>("Fake_SetCards")(count, first); }

class IntercomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LastErrorSlotCreate();
        m_intercom = CreateIntercomInterface();
        ASSERT_NE(nullptr, m_intercom);
        // Drops whatever the creation logged, so that a test sees only its own calls.
        FakeLog();
    }
    // With the last interface gone the fake must have left the process. That also resets its
    // ports, errors and failing names, so the next test can count on ports 0 and 1 again.
    void TearDown() override
    {
        if (m_intercom != nullptr) {
            EXPECT_EQ(0, DestroyIntercomInterface(m_intercom));
        }
        EXPECT_EQ(0, IntervoxRefCount());
        EXPECT_EQ(nullptr, Fake());
    }
    // A started pair on card 1: capture port 0, play port 1.
    void StartPair()
    {
        uint32_t cards = 0;
        uint8_t info[INTERVOX_CARD_INFO_SIZE] = {};
        ASSERT_EQ(0, m_intercom->GetSoundCardInfo(&cards, info));
        ASSERT_EQ(0, m_intercom->CreateHandles(&m_cap, &m_play, info));
        ASSERT_EQ(0, m_intercom->Start(m_cap, m_play));
        FakeLog();
    }
    IntercomInterface* m_intercom = nullptr;
    int32_t m_cap = -1, m_play = -1;
};

}  // namespace

// Follows the reference count through the handle of the fake: two interfaces share one load, the
// first destroy leaves it, the second waits at least 100 ms and unloads. After that the function
// table must hold only nulls, as its old entries would point into memory that is no longer mapped.
TEST(IntervoxBinding, TwoInterfacesLoadOnceAndUnload100msAfterTheLast)
{
    LastErrorSlotCreate();
    EXPECT_EQ(nullptr, Fake());
    IntercomInterface* a = CreateIntercomInterface();
    ASSERT_NE(nullptr, a);
    void* loaded = Fake();
    ASSERT_NE(nullptr, loaded);
    IntercomInterface* b = CreateIntercomInterface();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(loaded, Fake()) << "one library for both";
    EXPECT_EQ(2, IntervoxRefCount());
    for (int i = 0; i < INTERVOX_FUNC_COUNT; ++i) {
        // Entry i of the table must be the function named by IntervoxFuncName(i); the comparison
        // with dlsym would show two entries in swapped order.
        EXPECT_EQ(dlsym(loaded, IntervoxFuncName(i)), GetIntervoxFuncs()->entries[i].load()) << IntervoxFuncName(i);
    }

    EXPECT_EQ(0, DestroyIntercomInterface(a));
    EXPECT_NE(nullptr, Fake()) << "still held by the second";
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(0, DestroyIntercomInterface(b));
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_GE(waited, std::chrono::milliseconds(100)) << "the last unload waits before the library goes";
    EXPECT_EQ(nullptr, Fake());
    EXPECT_EQ(0, IntervoxRefCount());
    for (int i = 0; i < INTERVOX_FUNC_COUNT; ++i) {
        EXPECT_EQ(nullptr, GetIntervoxFuncs()->entries[i].load());
    }

    SetLastErrorNumber(0);
    EXPECT_EQ(-1, DestroyIntercomInterface(nullptr));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(0, IntervoxUnloadLib()) << "an unload without a reference changes nothing";
    EXPECT_EQ(0, IntervoxRefCount());
}

// Errors from 0 upwards become 600 plus the error, so 5 gives 605 and 100 gives 700. 99 is an
// exception with 619 instead of 699, and negative values become 17.
TEST(IntervoxBinding, MapError)
{
    const struct {
        int32_t intervox;
        uint32_t sdk;
    } cases[] = {{99, 619}, {5, 605}, {0, 600}, {9, 609}, {13, 613}, {100, 700}, {-1, 17}, {-99, 17}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.sdk, IntercomInterface::MapError(c.intervox)) << c.intervox;
    }
}

// Cards are tried from 1 upwards until one fills the record, here the third. The record then
// carries the 3 into both create calls, as the log shows.
TEST_F(IntercomTest, TheFirstReportingCardIsUsed)
{
    FakeSetCards(3, 3);
    uint32_t cards = 0;
    uint8_t info[INTERVOX_CARD_INFO_SIZE] = {};
    ASSERT_EQ(0, m_intercom->GetSoundCardInfo(&cards, info));
    EXPECT_EQ(3u, cards);
    ASSERT_EQ(0, m_intercom->CreateHandles(&m_cap, &m_play, info));
    EXPECT_EQ("GetSoundCardNum\nGetOneSoundCardInfo 1\nGetOneSoundCardInfo 2\nGetOneSoundCardInfo 3\n"
              "CreateCaptureHandle card 3\nCreatePlayHandle card 3\n",
              FakeLog());
    EXPECT_EQ(0, m_cap);
    EXPECT_EQ(1, m_play);

    FakeSetCards(2, 3);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, m_intercom->GetSoundCardInfo(&cards, info)) << "no card reports";
    EXPECT_EQ(605u, GetLastErrorNumber());
    // No error was set in the fake, whose 0 would map to 600. The 605 is therefore the binding's
    // own answer, here as for the search above that found no reporting card.
    FakeFail("GetSoundCardNum");
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, m_intercom->GetSoundCardInfo(&cards, info));
    EXPECT_EQ(605u, GetLastErrorNumber());
}

// Arguments that fail before Intervox is called: 17 and no call.
TEST_F(IntercomTest, ChecksBeforeAnyCall)
{
    uint32_t cards = 0;
    int32_t cap = 0, play = 0;
    auto cb = [](INTERVOX_DATA*, void*) {};
    const struct {
        const char* what;
        // All rows share one signature so that a single loop can run them; each lambda uses only
        // the arguments it needs.
        int (*call)(IntercomInterface*, uint32_t*, int32_t*, int32_t*, INTERVOX_DATA_CALLBACK);
    } cases[] = {
        {"card count null", [](IntercomInterface* i, uint32_t*, int32_t*, int32_t*, INTERVOX_DATA_CALLBACK) {
             uint8_t info[INTERVOX_CARD_INFO_SIZE];
             return i->GetSoundCardInfo(nullptr, info);
         }},
        {"card record null", [](IntercomInterface* i, uint32_t* n, int32_t*, int32_t*, INTERVOX_DATA_CALLBACK) {
             return i->GetSoundCardInfo(n, nullptr);
         }},
        {"handles without record", [](IntercomInterface* i, uint32_t*, int32_t* c, int32_t* p, INTERVOX_DATA_CALLBACK) {
             return i->CreateHandles(c, p, nullptr);
         }},
        {"start capture -1", [](IntercomInterface* i, uint32_t*, int32_t*, int32_t*, INTERVOX_DATA_CALLBACK) {
             return i->Start(-1, 1);
         }},
        {"start play -1", [](IntercomInterface* i, uint32_t*, int32_t*, int32_t*, INTERVOX_DATA_CALLBACK) {
             // The capture port is valid here, so the empty log proves that both ports are checked
             // before the capture side is started.
             return i->Start(0, -1);
         }},
        {"output callback null", [](IntercomInterface* i, uint32_t*, int32_t*, int32_t*, INTERVOX_DATA_CALLBACK) {
             return i->RegisterOutputDataCallBack(0, 1, nullptr, nullptr);
         }},
        {"output port -1", [](IntercomInterface* i, uint32_t*, int32_t*, int32_t*, INTERVOX_DATA_CALLBACK f) {
             return i->RegisterOutputDataCallBack(-1, 1, f, nullptr);
         }},
        {"capture port -1", [](IntercomInterface* i, uint32_t*, int32_t*, int32_t*, INTERVOX_DATA_CALLBACK f) {
             return i->RegisterCaptureDataCallBack(-1, f, nullptr);
         }},
        {"decode callback null", [](IntercomInterface* i, uint32_t*, int32_t*, int32_t*, INTERVOX_DATA_CALLBACK) {
             return i->RegisterDecodeDataCallBack(1, nullptr, nullptr);
         }},
        {"open stream -1", [](IntercomInterface* i, uint32_t*, int32_t*, int32_t*, INTERVOX_DATA_CALLBACK) {
             return i->OpenStream(-1, 1);
         }},
        {"input -1", [](IntercomInterface* i, uint32_t*, int32_t*, int32_t*, INTERVOX_DATA_CALLBACK) {
             return i->InputStreamData(-1, "x", 1);
         }},
        {"volume -1", [](IntercomInterface* i, uint32_t*, int32_t*, int32_t*, INTERVOX_DATA_CALLBACK) {
             return i->SetVolume(-1, 0.5f);
         }},
    };
    for (const auto& c : cases) {
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, c.call(m_intercom, &cards, &cap, &play, cb)) << c.what;
        EXPECT_EQ(17u, GetLastErrorNumber()) << c.what;
        EXPECT_EQ("", FakeLog()) << c.what;
    }
}

// Each failing call: its log line with the port and the Intervox error, and
// the mapped last error.
TEST_F(IntercomTest, FailedCallsLogAndMapTheirError)
{
    auto cb = [](INTERVOX_DATA*, void*) {};
    // The port in each row matters: the fake keeps one error per port, and the binding asks for
    // the error of the port it used. 99 and -2 cover the two special cases of MapError, giving 619
    // and 17.
    const struct {
        const char* fails;
        int32_t port;
        int32_t error;
        uint32_t sdk;
        const char* line;
        int (*call)(IntercomInterface*, INTERVOX_DATA_CALLBACK);
    } cases[] = {
        {"RegisterOutputDataCallBack", 4, 9, 609, " iCapturePort[4] Register OutputDataCB Err[9]",
         [](IntercomInterface* i, INTERVOX_DATA_CALLBACK f) { return i->RegisterOutputDataCallBack(4, 0, f, nullptr); }},
        {"RegisterCaptureDataCallBack", 4, 99, 619, " iCapturePort[4] Register pcm OutputDataCB Err[99]",
         [](IntercomInterface* i, INTERVOX_DATA_CALLBACK f) { return i->RegisterCaptureDataCallBack(4, f, nullptr); }},
        {"RegisterDecodeDataCallBack", 5, 7, 607, " iPlayPort[5] Register Decode DataCB Err[7]",
         [](IntercomInterface* i, INTERVOX_DATA_CALLBACK f) { return i->RegisterDecodeDataCallBack(5, f, nullptr); }},
        {"OpenStream", 5, 9, 609, " nPlayPort[5] Open Stream Err[9]",
         [](IntercomInterface* i, INTERVOX_DATA_CALLBACK) { return i->OpenStream(5, 0); }},
        {"InputStreamData", 5, 11, 611, "PlayPort[5] Input Stream data Error[11]",
         [](IntercomInterface* i, INTERVOX_DATA_CALLBACK) { return i->InputStreamData(5, "abcd", 4); }},
        {"SetVolume", 5, -2, 17, " iCapturePort[5] Set Volume Err[-2]",
         [](IntercomInterface* i, INTERVOX_DATA_CALLBACK) { return i->SetVolume(5, 0.25f); }},
        {"StartCapture", 4, 6, 606, " iCapturePort[4] Start Capture Err[6]",
         [](IntercomInterface* i, INTERVOX_DATA_CALLBACK) { return i->Start(4, 5); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fails);
        // Set anew in each round, because several rows use port 5 and the fake keeps its last
        // error. The failing names add up, which does not matter as each row fails a different
        // function.
        FakeSetError(c.port, c.error);
        FakeFail(c.fails);
        flktest::LogCapture log;
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, c.call(m_intercom, cb));
        EXPECT_EQ(c.sdk, GetLastErrorNumber());
        const std::string text = log.Finish();
        EXPECT_NE(std::string::npos, text.find(c.line)) << text;
    }
    // StartCapture failed, so neither side counts as started and Stop has nothing to do.
    EXPECT_EQ(0, m_intercom->Stop(4, 5)) << "nothing was started";
    FakeLog();
}

// The handles are made in order, capture first. When the second fails, the first is not taken
// back: m_cap keeps port 0 for the caller while m_play becomes -1.
TEST_F(IntercomTest, AFailedPlayHandleLeavesTheCaptureHandle)
{
    uint32_t cards = 0;
    uint8_t info[INTERVOX_CARD_INFO_SIZE] = {};
    ASSERT_EQ(0, m_intercom->GetSoundCardInfo(&cards, info));
    FakeFail("CreatePlayHandle");
    // A failed create has no port, so its error is looked up under -1; 2 maps to 602.
    FakeSetError(-1, 2);
    flktest::LogCapture log;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, m_intercom->CreateHandles(&m_cap, &m_play, info));
    EXPECT_EQ(602u, GetLastErrorNumber());
    EXPECT_EQ(0, m_cap);
    EXPECT_EQ(-1, m_play);
    const std::string text = log.Finish();
    EXPECT_NE(std::string::npos, text.find("iPlayPort[-1] Intervox Create  Play Handle Error[2]")) << text;
}

// Start begins with the capture side and does not undo it when the play side fails. Stop therefore
// has to know which sides run: it stops and releases capture port 0 and makes no call for port 1,
// not even the release.
TEST_F(IntercomTest, StopAfterAFailedPlayStartStopsTheCaptureSideOnly)
{
    uint32_t cards = 0;
    uint8_t info[INTERVOX_CARD_INFO_SIZE] = {};
    ASSERT_EQ(0, m_intercom->GetSoundCardInfo(&cards, info));
    ASSERT_EQ(0, m_intercom->CreateHandles(&m_cap, &m_play, info));
    FakeFail("StartPlay");
    FakeSetError(m_play, 12);
    FakeLog();
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, m_intercom->Start(m_cap, m_play));
    EXPECT_EQ(612u, GetLastErrorNumber());
    EXPECT_EQ("StartCapture 0\nStartPlay 1\n", FakeLog());
    EXPECT_EQ(0, m_intercom->Stop(m_cap, m_play));
    EXPECT_EQ("StopCapture 0\nReleaseCaptureHandle 0\n", FakeLog());
}

// A failure does not cut Stop short: all four calls are made, capture side first. The last failure
// decides the last error, so the result is 612 from the play port's 12 and not 604 from the
// capture port's 4.
TEST_F(IntercomTest, StopTriesEveryCallAndReportsTheLastFailure)
{
    StartPair();
    for (const char* name : {"StopCapture", "ReleaseCaptureHandle", "StopPlay", "ReleasePlayHandle"}) {
        FakeFail(name);
    }
    FakeSetError(m_cap, 4);
    FakeSetError(m_play, 12);
    flktest::LogCapture log;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, m_intercom->Stop(m_cap, m_play));
    EXPECT_EQ(612u, GetLastErrorNumber()) << "the play port's error";
    EXPECT_EQ("StopCapture 0\nReleaseCaptureHandle 0\nStopPlay 1\nReleasePlayHandle 1\n", FakeLog());
    const std::string text = log.Finish();
    for (const char* line : {"StopCapture  Failed Err[4] iCapturePort[0]",
                             "Release Capture Handle Failed Err[4] iCapturePort[0]",
                             "StopCapture Failed Err[4] iPlayPort[1]", "ReleasePlayHandle Failed Err[4] iCapturePort[0]"}) {
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
    }
}

// With no failure set, the fake's log shows the arguments as they arrived: the ports made by
// StartPair, type 6, length 4 and the volume as 0.5000.
TEST_F(IntercomTest, DataCallsReachIntervox)
{
    StartPair();
    int user = 0;
    auto cb = [](INTERVOX_DATA*, void*) {};
    EXPECT_EQ(0, m_intercom->RegisterOutputDataCallBack(m_cap, 6, cb, &user));
    EXPECT_EQ(0, m_intercom->OpenStream(m_play, 6));
    EXPECT_EQ(0, m_intercom->InputStreamData(m_play, "abcd", 4));
    EXPECT_EQ(0, m_intercom->SetVolume(m_play, 0.5f));
    char expected[160];
    // The address is printed with the same %p as in the fake, so an equal text proves that the
    // user pointer is passed on unchanged.
    snprintf(expected, sizeof expected,
             "RegisterOutputDataCallBack 0 6 %p\nOpenStream 1 6\nInputStreamData 1 4\nSetVolume 1 0.5000\n",
             static_cast<void*>(&user));
    EXPECT_EQ(expected, FakeLog());
    EXPECT_EQ(0, m_intercom->Stop(m_cap, m_play));
    EXPECT_EQ("StopCapture 0\nReleaseCaptureHandle 0\nStopPlay 1\nReleasePlayHandle 1\n", FakeLog());
}
