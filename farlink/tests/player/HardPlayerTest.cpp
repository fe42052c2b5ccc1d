// The hardware player and the card functions against a fake card library that
// records every call (loaded through the Boxlink path), and against the
// platform's stand-in, which reports no card.
#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "../base/LogCapture.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "module/player/HardDecodePlayer.h"
#include "module/player/HardPlayerDLinker.h"
#include "module/player/SoftDecodePlayer.h"

namespace {

// Drives the hard player and the card functions through a library loaded at run time and checks
// which calls reach it. One fixture points the Boxlink path at the recording fake, the other at
// the platform's library, which reports no channels. A fake-card test starts the card, creates
// players, then compares the text from FakeLog; each read empties the record, so a comparison
// covers only the calls since the last read. Both groups also follow the library's reference
// count, which must be back at 0 after the card is released.
const std::string kFake = std::string(FARLINK_FAKE_CARD_DIR) + "/libBoxlink.so";

// RTLD_NOLOAD gives a handle only if the library is already loaded, so this check never loads it.
// It does add a reference, which is dropped again at once.
void* Fake()
{
    void* h = dlopen(kFake.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) {
        dlclose(h);  // still held by Farlink's own reference
    }
    return h;
}

// Empties the record as it reads it, so a call with the result ignored serves to discard earlier
// lines.
std::string FakeLog()
{
    void* h = Fake();
    return h != nullptr ? reinterpret_cast<const char* (*)()>(dlsym(h, "Fake_Log"))() : "(not loaded)";
}

// The handle is kept for the whole process, so the fake stays loaded after the card is released.
// Its settings and record survive, and the calls made during a release can still be read.
void FakeSet(const char* name, uint32_t value)
{
    // Loaded by the test itself too, so that settings made before the card start hold.
    static void* own = dlopen(kFake.c_str(), RTLD_NOW);
    reinterpret_cast<void (*)(uint32_t)>(dlsym(own, name))(value);
}

class HardPlayerFakeCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LastErrorSlotCreate();
        ASSERT_EQ(0, GetGlobalCtrl()->SetBoxlinkPath(kFake.c_str()));
        // The fake stays loaded from test to test, so values set by an earlier test would
        // otherwise still apply.
        FakeSet("Fake_SetChannels", 2);
        FakeSet("Fake_SetInputTaken", 0);
        FakeSet("Fake_SetDisplayStatus", 0);
        FakeSet("Fake_SetPlayPos", 50);
    }
    void TearDown() override
    {
        // Releases the card for tests that leave it started. The result is not checked, because
        // some tests have already released it themselves.
        CardReleaseDecDevice();
        EXPECT_EQ(0, HardPlayerRefCount()) << "every path gives its reference back";
        EXPECT_EQ(0u, HardPlayerPoolBlocksInUse());
    }
};

// Draw settings given before the start are held back and sent once the channels are open, which is
// why InitDirectDraw comes last in the record. A second start reports the same count from memory
// and takes no further reference.
TEST_F(HardPlayerFakeCardTest, CardStartOnceAndDirectDrawKeptForIt)
{
    SetLastErrorNumber(0);
    EXPECT_EQ(nullptr, CreateHardDecodePlayer(-1)) << "no channel before the card start";
    // Error 4 is what a failed creation leaves when no channel can be had; the tests below expect
    // the same number.
    EXPECT_EQ(4u, GetLastErrorNumber());
    EXPECT_EQ(0, HardPlayerRefCount());

    EXPECT_EQ(0, CardInitDirectDraw(0x11, 0x22)) << "kept for the card start";
    uint32_t count = 0;
    ASSERT_EQ(0, CardInitDecDevice(&count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ("InitDecDevice\nChannelOpen 0\nChannelOpen 1\nInitDirectDraw 0x11 0x22\n", FakeLog());
    count = 0;
    ASSERT_EQ(0, CardInitDecDevice(&count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ("", FakeLog()) << "a second start calls Boxlink no more";
    EXPECT_EQ(1, HardPlayerRefCount());
    EXPECT_EQ(0, CardReleaseDecDevice());
    EXPECT_EQ("ChannelClose 100\nChannelClose 101\nReleaseDecDevice\n", FakeLog());
    EXPECT_EQ(0, HardPlayerRefCount());
}

// With -1 the player gets the first free channel; with an index it gets that channel even if
// another player has it. An index past the last channel is refused.
TEST_F(HardPlayerFakeCardTest, ChannelChoice)
{
    ASSERT_EQ(0, CardInitDecDevice(nullptr));
    IPlayerInterface* a = CreateHardDecodePlayer(-1);
    IPlayerInterface* b = CreateHardDecodePlayer(-1);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    int32_t ch = -1, handle = -1;
    a->GetPort(&ch);
    EXPECT_EQ(0, ch);
    b->GetPort(&ch);
    b->GetChanHandle(&handle);
    EXPECT_EQ(1, ch);
    // The fake numbers its handles from 100, so channel 1 has handle 101.
    EXPECT_EQ(101, handle);
    SetLastErrorNumber(0);
    EXPECT_EQ(nullptr, CreateHardDecodePlayer(-1)) << "both in use";
    EXPECT_EQ(4u, GetLastErrorNumber());
    {
        flktest::LogCapture log;
        IPlayerInterface* shared = CreateHardDecodePlayer(1);
        ASSERT_NE(nullptr, shared) << "a given channel in use is still taken";
        SetLastErrorNumber(0);
        EXPECT_EQ(nullptr, CreateHardDecodePlayer(2));
        EXPECT_EQ(4u, GetLastErrorNumber());
        std::string text = log.Finish();
        EXPECT_NE(std::string::npos, text.find("Channel[1] in Boxlink is used!")) << text;
        EXPECT_NE(std::string::npos, text.find("boxlink specified channel index[2] invalid")) << text;
        EXPECT_EQ(0, DestroyHardDecodePlayer(shared));
    }
    // The shared player's destruction freed channel 1 although b still plays on it.
    EXPECT_EQ(0, DestroyHardDecodePlayer(a));
    // Both channels now count as free, so getting 0 shows that the search starts at the lowest
    // index.
    IPlayerInterface* c = CreateHardDecodePlayer(-1);
    ASSERT_NE(nullptr, c);
    c->GetPort(&ch);
    EXPECT_EQ(0, ch) << "first fit";
    SetLastErrorNumber(0);
    // The refused call must leave the player intact, since the hard player's own destroy function
    // still has to succeed on it below.
    EXPECT_EQ(-1, DestroySoftDecodePlayer(c)) << "not a soft player";
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(-1, DestroyHardDecodePlayer(nullptr));
    EXPECT_EQ(0, DestroyHardDecodePlayer(c));
    EXPECT_EQ(0, DestroyHardDecodePlayer(b));
}

TEST_F(HardPlayerFakeCardTest, WhatTheOperationsSend)
{
    ASSERT_EQ(0, CardInitDecDevice(nullptr));
    IPlayerInterface* p = CreateHardDecodePlayer(1);
    ASSERT_NE(nullptr, p);
    // Discards the calls of the card start, so that the comparison below begins with Play.
    FakeLog();
    const int32_t display[6] = {10, 20, 30, 40, 50, 60};
    // The player sends the last two display values first: 10 to 60 arrive as 50 60 10 20 30 40,
    // followed by a 0.
    EXPECT_EQ(0, p->Play(display));
    // The card takes whole percent and the fraction is cut, not rounded: 0.257 becomes 25. The
    // other way, the fake's 50 comes back as 0.5.
    EXPECT_EQ(0, p->SetPlayPos(0.257f));
    EXPECT_FLOAT_EQ(0.5f, p->GetPlayPos());
    // The modes are translated on the way: 1 is sent as 0, and 0 is sent as 3.
    EXPECT_EQ(0, p->SetStreamOpenMode(1));
    EXPECT_EQ(0, p->SetStreamOpenMode(0));
    // Causes two calls: the decoder's audio output is switched on with the value 50, then the
    // preview itself.
    EXPECT_EQ(0, p->SetAudioPreview(1));
    // Pause and Resume share one card function, with 1 to pause and 0 to go on.
    EXPECT_EQ(0, p->Pause());
    EXPECT_EQ(0, p->Resume());
    char buf[16] = {};
    // The fifth argument, 3, does not reach the card; the record ends in 0 whatever it is.
    EXPECT_EQ(0, p->ConvertToBmpFile(buf, 16, 4, 2, 3, "/tmp/c.bmp"));
    EXPECT_EQ(1234, p->GetPlayedTime());
    EXPECT_EQ(42, p->GetPlayedFrames());
    // Asks the card for the current frame time, as GetPlayedTime does, so that call stands twice
    // in the record.
    EXPECT_EQ(1234, p->GetSpecialData());
    EXPECT_EQ(
        "HW_SetDisplayPara 101 50 60 10 20 30 40 0\nHW_Play 101\nHW_SetPlayPos 101 25\nHW_GetPlayPos 101\n"
        "HW_SetStreamOpenMode 101 0\nHW_SetStreamOpenMode 101 3\nSetDecoderAudioOutput 101 1 50\n"
        "HW_SetAudioPreview 101 1\nHW_Pause 101 1\nHW_Pause 101 0\nHW_ConvertToBmpFile 16 4 2 /tmp/c.bmp 0\n"
        "HW_GetCurrentFrameTime 101\nHW_GetPlayedFrames 101\nHW_GetCurrentFrameTime 101\n",
        FakeLog());
    // The card's byte count comes back unchanged.
    FakeSet("Fake_SetInputTaken", 7);
    EXPECT_EQ(7, p->InputData(buf, 16));
    // A failing display block: 68, the log line, and the status as the last result.
    FakeSet("Fake_SetDisplayStatus", 0x1234);
    flktest::LogCapture log;
    SetLastErrorNumber(0);
    // The card's status is kept apart from the SDK's error: the last error number becomes 68,
    // while CardGetLastError and the player's GetLastError give 0x1234.
    EXPECT_EQ(-1, p->Play(display));
    EXPECT_EQ(68u, GetLastErrorNumber());
    EXPECT_EQ(0x1234u, CardGetLastError());
    EXPECT_EQ(0x1234, p->GetLastError());
    std::string text = log.Finish();
    // The log line names the channel index, 1, and not the handle 101, and pads the status to six
    // hex digits.
    EXPECT_NE(std::string::npos, text.find("card channel [1] HW_SetDisplayPara[10-20-30-40] failed[0x001234]")) << text;
    // Sound flag and the slots the hard player does not offer.
    EXPECT_EQ(0, p->PlaySound());
    EXPECT_EQ(1, p->GetSoundMode());
    EXPECT_EQ(0, p->StopSound());
    EXPECT_EQ(0, p->GetSoundMode());
    // Set to 9 beforehand to show that an operation the hard player lacks answers -2 and leaves
    // the last error alone.
    SetLastErrorNumber(9);
    EXPECT_EQ(-2, p->PlaySoundShare());
    EXPECT_EQ(-2, p->SetDecCallBack(nullptr, nullptr));
    EXPECT_EQ(-2, p->FEC_Enable(1));
    EXPECT_EQ(9u, GetLastErrorNumber());
    EXPECT_EQ(0, DestroyHardDecodePlayer(p));
}

// These functions take a channel index and look up the handle themselves: index 0 reaches the card
// as 100. Calls refused for a bad index or a null pointer leave no line in the record.
TEST_F(HardPlayerFakeCardTest, CardFunctions)
{
    ASSERT_EQ(0, CardInitDecDevice(nullptr));
    FakeLog();
    uint32_t serial = 0;
    EXPECT_EQ(0, CardGetSerialNo(0, &serial));
    EXPECT_EQ(0xC0FFEEu, serial);
    // With two channels the valid indexes are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(-1, CardGetSerialNo(2, &serial));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(-1, CardGetSerialNo(0, nullptr));
    // Sends two calls, first closing the channel and then resetting it by its index.
    EXPECT_EQ(0, CardResetDsp(1));
    EXPECT_EQ(-1, CardResetDsp(5));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(0, CardSetDspErrMsg(3, 4));
    EXPECT_EQ(0, CardRefreshSurface());
    EXPECT_EQ(0, CardRestoreSurface());
    EXPECT_EQ(0, CardClearSurface());
    // The card is running now, so the settings go straight to the library instead of being held
    // back.
    EXPECT_EQ(0, CardInitDirectDraw(5, 6));
    EXPECT_EQ(0, CardReleaseDirectDraw());
    EXPECT_EQ("HW_GetDeviceSerialNo 100\nChannelClose 101\nHW_ResetDsp 1\nHW_SetDspDeadlockMsg 3 4\n"
              "HW_RefreshSurface\nHW_RestoreSurface\nHW_ClearSurface\nInitDirectDraw 0x5 0x6\nReleaseDirectDraw\n",
              FakeLog());
    // The reset channel is not reopened: its handle is gone from the table.
    EXPECT_EQ(0, CardReleaseDecDevice());
    // The release still goes through both slots, so the one that was reset is closed with handle
    // -1.
    EXPECT_EQ("ChannelClose 100\nChannelClose -1\nReleaseDecDevice\n", FakeLog());
}

// The platform's stand-in: no card.
class HardPlayerStandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LastErrorSlotCreate();
        const char* bin = std::getenv("SUITE_BIN_DIR");
        // The fixture needs this environment variable to find the library; without it SetUp stops
        // and the test body is not run.
        ASSERT_NE(nullptr, bin);
        ASSERT_EQ(0, GetGlobalCtrl()->SetBoxlinkPath((std::string(bin) + "/libBoxlink.so").c_str()));
    }
};

// A card start that finds no channels still succeeds and holds its reference. Creating a player
// then fails, and so do the calls that need a channel, while the surface and DirectDraw functions
// go on answering 0.
TEST_F(HardPlayerStandInTest, NoCardOnThisPlatform)
{
    EXPECT_EQ(0, CardInitDirectDraw(1, 2));
    // Starts at 9 so that the 0 below proves the count was written.
    uint32_t count = 9;
    ASSERT_EQ(0, CardInitDecDevice(&count));
    EXPECT_EQ(0u, count);
    for (int32_t channel : {-1, 0}) {
        SCOPED_TRACE(channel);
        SetLastErrorNumber(0);
        EXPECT_EQ(nullptr, CreateHardDecodePlayer(channel));
        EXPECT_EQ(4u, GetLastErrorNumber());
    }
    EXPECT_EQ(1, HardPlayerRefCount()) << "the card's own reference only";
    EXPECT_EQ(0, CardRefreshSurface());
    EXPECT_EQ(0, CardRestoreSurface());
    EXPECT_EQ(0, CardClearSurface());
    EXPECT_EQ(0u, CardGetLastError());
    EXPECT_EQ(0, CardInitDirectDraw(3, 4));
    EXPECT_EQ(0, CardReleaseDirectDraw());
    uint32_t serial = 0;
    // With no channels even index 0 is out of range, which gives the same error 17 as a bad index
    // on the fake card.
    EXPECT_EQ(-1, CardGetSerialNo(0, &serial));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(-1, CardResetDsp(0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(0, CardReleaseDecDevice());
    EXPECT_EQ(0, HardPlayerRefCount());
    // Every entry of the stand-in is bound.
    ASSERT_EQ(0, HardPlayerLoadLib());
    // The release above dropped the last reference, so the library was loaded again for this
    // check. HardPlayerUnloadLib at the end gives that reference back.
    for (int i = 0; i < HARD_PLAYER_FUNC_COUNT; ++i) {
        EXPECT_NE(nullptr, GetHardPlayerFuncs()->entries[i].load()) << HardPlayerFuncName(i);
    }
    // Its channel calls answer that there is no such channel.
    auto open = HARD_FN(HW_ChannelOpen);
    int32_t handle = 0;
    // Called through the function table directly, because the card functions would refuse the
    // index before they reached the library.
    EXPECT_EQ(BOXLINK_NO_SUCH_CHANNEL, open(0, &handle));
    EXPECT_EQ(BOXLINK_NO_SUCH_CHANNEL, HARD_FN(HW_ResetDsp)(0));
    EXPECT_EQ(BOXLINK_NO_SUCH_CHANNEL, HARD_FN(HW_GetDeviceSerialNo)(0, &count));
    EXPECT_EQ(BOXLINK_NO_SUCH_CHANNEL, HARD_FN(HW_Play)(0));
    HardPlayerUnloadLib();
    EXPECT_EQ(0, HardPlayerRefCount());
}

}  // namespace
