// Intervox that cannot be used: no library on the search path, or one that
// lacks a function. Either gives no interface and keeps no reference.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

#include "base/globalcontrol/LastError.h"
#include "module/intervox/IntercomInterface.h"
#include "module/intervox/IntervoxPublic.h"

TEST(IntervoxUnusable, NoInterfaceAndNoReference)
{
    LastErrorSlotCreate();
    SetLastErrorNumber(0);
    EXPECT_EQ(nullptr, CreateIntercomInterface());
    EXPECT_EQ(0u, GetLastErrorNumber()) << "the callers set 100";
    EXPECT_EQ(0, IntervoxRefCount());
    for (int i = 0; i < INTERVOX_FUNC_COUNT; ++i) {
        EXPECT_EQ(nullptr, GetIntervoxFuncs()->entries[i].load()) << IntervoxFuncName(i);
    }
#ifdef FARLINK_LACKING_INTERVOX
    EXPECT_EQ(nullptr, dlopen(FARLINK_LACKING_INTERVOX, RTLD_NOW | RTLD_NOLOAD)) << "freed again";
#endif
}

#ifndef FARLINK_LACKING_INTERVOX
// Without Intervox a talk on the Intervox path (the default talk mode) fails
// with 100 and leaves no session, link or reference.
#include "../protocol/LinkTestSupport.h"
#include "../usercontrol/UserTableTestSupport.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/voice/VoiceTalkSession.h"

namespace {
::testing::Environment* const g_sdk = ::testing::AddGlobalTestEnvironment(new logintest::LoginEnvironment);
}

TEST(IntervoxUnusable, TalkStartFailsWith100)
{
    simdev::Device device(logintest::Options("base old\n" + std::string(usertest::kAccount)));
    const int32_t user = usertest::LoginUser("127.0.0.2", device.TcpPort());
    ASSERT_GE(user, 0);
    device.GetScript().Add(linktest::Answer(0x110044, simdev::ReplySpec::Status(1, simdev::Bytes{1, 0, 0, 0})));
    device.GetScript().Add(linktest::Answer(0x30500, simdev::ReplySpec::Status(1)));
    VOICE_TALK_PARAM p{};
    p.lUserID = user;
    p.bLocalAudio = 1;
    p.dwCommand = 0x30500;
    p.iSocket = -1;
    VoiceTalkEngineInit();
    int32_t talk = 7;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, StartVoiceCom(&p, &talk));
    EXPECT_EQ(100u, GetLastErrorNumber());
    EXPECT_EQ(-1, talk);
    EXPECT_EQ(0, CVoiceTalkModule::LiveCount());
    EXPECT_EQ(0, IntervoxRefCount());
    EXPECT_EQ(0u, RegisteredLinkCount());
    GetUserCtrl()->DelUser(user);
}
#endif
