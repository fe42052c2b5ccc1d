// The soft player over a recording stand-in for Vidcore that lacks most names:
// what the player sends for each operation, null entries, and the dispatchers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <thread>
#include <string>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "module/player/SoftDecodePlayer.h"
#include "module/player/SoftPlayerDLinker.h"

namespace {

// The helpers below open this same path that SetUp hands to the player, so both reach one loaded
// copy of the stub and see its state.
const std::string kStub = std::string(FARLINK_VIDCORE_STUB_DIR) + "/libvidcore.so";

// Reading the log also empties it: tests call this once to drop what came before, and the next
// read holds just the calls made since.
std::string StubLog()
{
    // RTLD_NOLOAD gives a handle only if the stub is already mapped, so asking for the log never
    // loads it. The handle is still a reference of its own, and without the dlclose below the
    // unload checks would find the library mapped.
    void* h = dlopen(kStub.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) {
        return "(stub not loaded)";
    }
    auto fn = reinterpret_cast<const char* (*)()>(dlsym(h, "Stub_Log"));
    // Copied before dlclose, since the returned pointer belongs to the library.
    std::string s = fn();
    dlclose(h);
    return s;
}

// Runs a stub function of type void(int) by name. A failed ASSERT here returns from this helper
// alone; the calling test carries on.
void StubCall(const char* name, int arg)
{
    void* h = dlopen(kStub.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, h);
    reinterpret_cast<void (*)(int)>(dlsym(h, name))(arg);
    dlclose(h);
}

bool StubMapped()
{
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            // The directory is part of the match, so a libvidcore.so loaded from another place
            // does not count as the stub.
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "vidcorestub/libvidcore.so") != nullptr) {
                *static_cast<bool*>(data) = true;
            }
            // Zero tells dl_iterate_phdr to go on to the next loaded object.
            return 0;
        },
        &found);
    return found;
}

class SoftPlayerStubTest : public ::testing::Test {
protected:
    // The path is set again before each test because MissingVidcoreLeavesCountAtZero points it at
    // a file that does not exist.
    void SetUp() override
    {
        LastErrorSlotCreate();
        ASSERT_EQ(0, GetGlobalCtrl()->SetVidcorePath(kStub.c_str()));
    }
};

TEST_F(SoftPlayerStubTest, IsSupportBeforeAnyPlayerGives12)
{
    // A marker value: the refused call must leave the caller's variable as it was, so 5 is
    // expected back.
    int32_t caps = 5;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, SoftPlayerIsSupport(&caps));
    EXPECT_EQ(12u, GetLastErrorNumber());
    EXPECT_EQ(5, caps);
    EXPECT_EQ(-1, StopSound());
    EXPECT_EQ(12u, GetLastErrorNumber());
}

TEST_F(SoftPlayerStubTest, WhatEachOperationSends)
{
    IPlayerInterface* p = CreateSoftDecodePlayer();
    ASSERT_NE(nullptr, p);
    int32_t port = -1;
    ASSERT_EQ(0, p->GetPort(&port));
    // Drops what creating the player and asking for its port logged, so the text compared below
    // starts at OpenStream.
    StubLog();

    char header[40] = {};
    // The caller gives only the header and its length. The third number in the expected log line,
    // 2097152 (2 * 1024 * 1024), is added by the player.
    EXPECT_EQ(0, p->OpenStream(header, 40));
    // A window value followed by four integers. Only the window may reach the stub, so 1 to 4 must
    // not show up in the Play line, and the value is wider than 32 bits so that a cut pointer
    // would be noticed.
    struct {
        uintptr_t window;
        int32_t rest[4];
    } display{uintptr_t(0x12345678abcdULL), {1, 2, 3, 4}};
    EXPECT_EQ(0, p->Play(&display));
    int32_t sub = -1;
    // The log shows 0x100 as 256, and the sub-port must come back through the pointer as 7.
    EXPECT_EQ(0, p->FEC_GetPort(2, 0x100, &sub));
    EXPECT_EQ(7, sub);
    char picture[100] = {};
    EXPECT_EQ(0, p->ConvertToBmpFile(picture, 100, 4, 4, 3, "/tmp/x.bmp"));
    EXPECT_EQ(0x01020304u, p->GetSdkVersion());
    // A null pointer calls nothing.
    EXPECT_EQ(0, p->GetDisplayBuf(nullptr));
    EXPECT_EQ(0, p->GetVolume(nullptr));
    int32_t count = 0;
    uint16_t volume = 0;
    EXPECT_EQ(0, p->GetDisplayBuf(&count));
    EXPECT_EQ(0, p->GetVolume(&volume));
    EXPECT_EQ(3, count);
    EXPECT_EQ(0x1234, volume);
    // One comparison covers order, arguments and absence. GetDisplayBuf and GetVolume were each
    // called twice but may appear once, which proves that the null calls never reached the stub.
    // ConvertToBmpFile carries no port, and GetSdkVersion leaves no line.
    std::string p0 = std::to_string(port);
    EXPECT_EQ("OpenStream " + p0 + " 40 2097152\n" + "Play " + p0 + " 0x12345678abcd\n" + "FEC_GetPort " + p0 +
                  " ptr 2 256\n" + "ConvertToBmpFile 100 4 4 3 /tmp/x.bmp\n" + "GetDisplayBuf " + p0 +
                  "\n" + "GetVolume " + p0 + "\n",
              StubLog());
    ASSERT_EQ(0, DestroySoftDecodePlayer(p));
}

TEST_F(SoftPlayerStubTest, NullEntries)
{
    IPlayerInterface* p = CreateSoftDecodePlayer();
    ASSERT_NE(nullptr, p);
    // One operation and the value it must return when its entry is null: -1 for most, but 0 for
    // the time and frame getters, whose callers can tell that failure only by the last error.
    struct Case {
        const char* what;
        int (*call)(IPlayerInterface*);
        int result;
    };
    const Case cases[] = {
        {"SetVolume", [](IPlayerInterface* q) { return q->SetVolume(3); }, -1},
        {"Fast", [](IPlayerInterface* q) { return q->Fast(); }, -1},
        {"OpenStreamEx", [](IPlayerInterface* q) { return q->OpenStreamEx(nullptr, 40); }, -1},
        {"OpenFile", [](IPlayerInterface* q) { return q->OpenFile("/tmp/none"); }, -1},
        {"SetDisplayBuf", [](IPlayerInterface* q) { return q->SetDisplayBuf(1); }, -1},
        {"SetFileEndCallback", [](IPlayerInterface* q) { return q->SetFileEndCallback(nullptr, nullptr); }, 0},
        {"FEC_SetCallBack", [](IPlayerInterface* q) { return q->FEC_SetCallBack(1, nullptr, nullptr); }, -1},
        {"GetPlayedTime", [](IPlayerInterface* q) { return q->GetPlayedTime(); }, 0},
        {"GetPlayedFrames", [](IPlayerInterface* q) { return q->GetPlayedFrames(); }, 0},
        {"GetFileTime", [](IPlayerInterface* q) { return q->GetFileTime(); }, 0},
        {"GetSpecialData", [](IPlayerInterface* q) { return q->GetSpecialData(); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that a 65 found afterwards was set by this call and not by the
        // one before.
        SetLastErrorNumber(0);
        int r = c.call(p);
        // This entry exists in the stub, so it succeeds and skips the check for 65.
        if (std::string(c.what) == "SetFileEndCallback") {
            EXPECT_EQ(0, r) << "bound in the stub";
            continue;
        }
        EXPECT_EQ(c.result, r);
        EXPECT_EQ(65u, GetLastErrorNumber());
    }
    SetLastErrorNumber(0);
    // Returns a float, so it does not fit the table's function type and is checked by itself.
    EXPECT_EQ(0.0f, p->GetPlayPos());
    EXPECT_EQ(65u, GetLastErrorNumber());
    // Without Vcx_GetLastError: 0, and the thread's last error stays.
    SetLastErrorNumber(77);
    EXPECT_EQ(0, p->GetLastError());
    EXPECT_EQ(77u, GetLastErrorNumber());
    // Slots the soft player does not offer.
    EXPECT_EQ(-2, p->SetAudioPreview(1));
    EXPECT_EQ(-2, p->GetYV12Image(nullptr, 0));
    EXPECT_EQ(-2, p->SetDisplayPara(nullptr));
    EXPECT_EQ(-2, p->GetChanHandle(nullptr));
    // The -2 answers must not touch the last error either, so the 77 set above is still there.
    EXPECT_EQ(77u, GetLastErrorNumber());
    // A failed call without Vidcore's error function: 500 + 0.
    StubCall("Stub_FailAll", 1);
    char header[40] = {};
    EXPECT_EQ(-1, p->OpenStream(header, 40));
    EXPECT_EQ(500u, GetLastErrorNumber());
    // Turned off again before the player is destroyed, so the destruction runs against calls that
    // succeed.
    StubCall("Stub_FailAll", 0);
    ASSERT_EQ(0, DestroySoftDecodePlayer(p));
}

// Written by the two callbacks below and reset by the test before each firing.
struct Calls {
    int dec = 0;
    int display = 0;
    void* user = nullptr;
} g_calls;

void OnDec(char*, int32_t size, VCX_FRAME_INFO*, void* user)
{
    // Counts only a call whose size arrives as 24. Arguments that were shifted or mangled on the
    // way through the dispatcher leave the count at 0 and fail the test.
    g_calls.dec += size == 24;
    g_calls.user = user;
}
void OnDisplay(char*, int32_t size, int32_t w, int32_t, int32_t, int32_t, void* user)
{
    g_calls.display += size == 24 && w == 4;
    g_calls.user = user;
}

TEST_F(SoftPlayerStubTest, DispatchersFindThePlayerByPort)
{
    IPlayerInterface* p = CreateSoftDecodePlayer();
    ASSERT_NE(nullptr, p);
    int32_t port = -1;
    p->GetPort(&port);
    // Never dereferenced. It needs 48 bits, so a user pointer squeezed through a 32-bit field
    // would not compare equal.
    void* user = reinterpret_cast<void*>(uintptr_t(0xfeedbeef1234ULL));
    ASSERT_EQ(0, p->SetDecCallBack(&OnDec, user));
    ASSERT_EQ(0, p->SetDisplayCallBack(&OnDisplay, user));
    g_calls = Calls{};
    StubCall("Stub_Fire", port);
    EXPECT_EQ(1, g_calls.dec);
    EXPECT_EQ(1, g_calls.display);
    EXPECT_EQ(user, g_calls.user);
    // The same dispatchers called for a port that no player holds.
    {
        void* h = dlopen(kStub.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(nullptr, h);
        g_calls = Calls{};
        // Passes the registered port and, as the one to report, port + 100. The dispatcher looks
        // the player up by the reported number, finds none and must drop the call.
        reinterpret_cast<void (*)(int, int)>(dlsym(h, "Stub_FireAs"))(port, port + 100);
        dlclose(h);
        EXPECT_EQ(0, g_calls.dec + g_calls.display);
    }
    // Removing the callback passes null to Vidcore.
    StubLog();
    // The user pointer is still given, yet the log must show null: a removed callback must not
    // leave the dispatcher registered.
    ASSERT_EQ(0, p->SetDecCallBack(nullptr, user));
    EXPECT_EQ("SetDecCallBack " + std::to_string(port) + " null\n", StubLog());
    g_calls = Calls{};
    StubCall("Stub_Fire", port);
    // Only the decode callback was removed, so one firing gives 0 decode calls and still 1 display
    // call.
    EXPECT_EQ(0, g_calls.dec);
    EXPECT_EQ(1, g_calls.display);
    // A second player keeps the stub loaded past the first one's destruction.
    IPlayerInterface* keep = CreateSoftDecodePlayer();
    ASSERT_NE(nullptr, keep);
    ASSERT_EQ(0, DestroySoftDecodePlayer(p));
    // The port's registrations still sit in the stub: nothing reaches the destroyed player.
    g_calls = Calls{};
    StubCall("Stub_Fire", port);
    EXPECT_EQ(0, g_calls.dec + g_calls.display);
    ASSERT_EQ(0, DestroySoftDecodePlayer(keep));
}

TEST_F(SoftPlayerStubTest, ReferencesAndDestroyChecks)
{
    // Holds only if the tests run earlier in this process gave back all their references.
    EXPECT_EQ(0, SoftPlayerRefCount());
    IPlayerInterface* a = CreateSoftDecodePlayer();
    IPlayerInterface* b = CreateSoftDecodePlayer();
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(2, SoftPlayerRefCount());
    EXPECT_EQ(2u, SoftPlayerPoolBlocksInUse());
    EXPECT_TRUE(StubMapped());
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, DestroySoftDecodePlayer(nullptr));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(0, DestroySoftDecodePlayer(a));
    // The entries stay bound while b holds the second reference.
    EXPECT_NE(nullptr, GetSoftPlayerFuncs()->entries[SPF_Vcx_GetPort].load());
    EXPECT_EQ(0, DestroySoftDecodePlayer(b));
    EXPECT_EQ(0, SoftPlayerRefCount());
    EXPECT_EQ(0u, SoftPlayerPoolBlocksInUse());
    for (int i = 0; i < SOFT_PLAYER_FUNC_COUNT; ++i) {
        EXPECT_EQ(nullptr, GetSoftPlayerFuncs()->entries[i].load()) << SoftPlayerFuncName(i);
    }
    EXPECT_FALSE(StubMapped()) << "the last reference unloads the library";
    // The DirectDraw device: the stub has no Vcx_InitDDrawDevice; the reference stays taken.
    SetLastErrorNumber(0);
    // The call fails, yet the library was loaded for it and the count goes from 0 to 1.
    // SoftPlayerUnloadLib gives that reference back; without it the next test would start at 1.
    EXPECT_EQ(-1, SoftPlayerInitDDrawDevice());
    EXPECT_EQ(65u, GetLastErrorNumber());
    EXPECT_EQ(1, SoftPlayerRefCount());
    SoftPlayerUnloadLib();
    EXPECT_EQ(0, SoftPlayerRefCount());
}

// Players made and destroyed 100 times while the stand-in's thread fires the
// decode and display callbacks of every port: no callback reaches a player
// after its destruction returned.
struct Life {
    // True until the player's destruction has returned. A callback that reads false is counted in
    // afterDeath.
    std::atomic<bool> alive{true};
    std::atomic<int> calls{0};
    std::atomic<int> afterDeath{0};
};
void OnDecLife(char*, int32_t, VCX_FRAME_INFO*, void* user)
{
    Life* l = static_cast<Life*>(user);
    l->afterDeath.fetch_add(l->alive.load() ? 0 : 1);
    l->calls.fetch_add(1);
}
void OnDisplayLife(char*, int32_t, int32_t, int32_t, int32_t, int32_t, void* user)
{
    Life* l = static_cast<Life*>(user);
    l->afterDeath.fetch_add(l->alive.load() ? 0 : 1);
    l->calls.fetch_add(1);
}

TEST_F(SoftPlayerStubTest, DestroyWhileCallbacksRun)
{
    IPlayerInterface* keep = CreateSoftDecodePlayer();  // holds the stand-in loaded
    ASSERT_NE(nullptr, keep);
    StubCall("Stub_StartFiring", 0);
    std::vector<Life*> lives;
    for (int round = 0; round < 100; ++round) {
        // On the heap and kept until the firing has stopped, so a late callback would be counted
        // instead of writing to freed memory.
        Life* life = new Life;
        lives.push_back(life);
        IPlayerInterface* p = CreateSoftDecodePlayer();
        ASSERT_NE(nullptr, p);
        ASSERT_EQ(0, p->SetDecCallBack(&OnDecLife, life));
        ASSERT_EQ(0, p->SetDisplayCallBack(&OnDisplayLife, life));
        // Waits up to 2000 sleeps of 1 ms for a first callback, so that the destruction really
        // competes with running ones.
        for (int i = 0; i < 2000 && life->calls.load() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_GT(life->calls.load(), 0);
        p->Stop();
        p->CloseStream();
        ASSERT_EQ(0, DestroySoftDecodePlayer(p));
        // Set only after the destruction returned: callbacks during Stop, CloseStream or the
        // destruction itself are allowed.
        life->alive.store(false);
    }
    // The firing ends before the counters are added up and the lives deleted.
    StubCall("Stub_StopFiring", 0);
    int afterDeath = 0;
    for (Life* l : lives) {
        afterDeath += l->afterDeath.load();
        delete l;
    }
    EXPECT_EQ(0, afterDeath);
    StubLog();
    ASSERT_EQ(0, DestroySoftDecodePlayer(keep));
}

// The modes are 0 for no sound, 1 for exclusive and 2 for shared.
TEST_F(SoftPlayerStubTest, SoundModeAcrossTwoPlayers)
{
    IPlayerInterface* a = CreateSoftDecodePlayer();
    IPlayerInterface* b = CreateSoftDecodePlayer();
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0, a->GetSoundMode());
    ASSERT_EQ(0, a->PlaySoundShare());
    EXPECT_EQ(2, a->GetSoundMode());
    EXPECT_EQ(0, b->GetSoundMode());
    ASSERT_EQ(0, b->PlaySound());
    EXPECT_EQ(1, a->GetSoundMode()) << "exclusive sound shows on every player";
    EXPECT_EQ(1, b->GetSoundMode());
    ASSERT_EQ(0, a->StopSound()) << "ends whichever player holds it";
    // The shared sound of a was only covered by the exclusive one: a goes 2, 1, 2, while b, which
    // never shared, falls back to 0.
    EXPECT_EQ(2, a->GetSoundMode());
    EXPECT_EQ(0, b->GetSoundMode());
    ASSERT_EQ(0, a->StopSoundShare());
    EXPECT_EQ(0, a->GetSoundMode());
    ASSERT_EQ(0, DestroySoftDecodePlayer(a));
    ASSERT_EQ(0, DestroySoftDecodePlayer(b));
}

// A creation that fails at loading must give back both the reference and the pool block.
TEST_F(SoftPlayerStubTest, MissingVidcoreLeavesCountAtZero)
{
    ASSERT_EQ(0, GetGlobalCtrl()->SetVidcorePath("/nonexistent/libvidcore.so"));
    EXPECT_EQ(nullptr, CreateSoftDecodePlayer());
    EXPECT_EQ(0, SoftPlayerRefCount());
    EXPECT_EQ(0u, SoftPlayerPoolBlocksInUse());
}

}  // namespace
