// The decode-card and DirectDraw exports on a machine without cards: over the
// Boxlink stand-in no display channel opens, so every card live view is
// refused before the device is asked; the DirectDraw functions answer what
// libvidcore.so answers.
#include <dlfcn.h>

#include <cstdlib>

#include "ExportTestSupport.h"

using namespace exporttest;

namespace {

std::string BinPath(const char* name) { return std::string(std::getenv("SUITE_BIN_DIR")) + "/" + name; }

class DecodeCardExport : public Started {};

TEST(DecodeCardBeforeStart, TheCardErrorIsMinusOneBeforeTheStart)
{
    EXPECT_EQ(-1, FLK_GetCardLastError_Card());
    EXPECT_EQ(3u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_InitDevice_Card(nullptr));
    EXPECT_EQ(3u, FLK_GetLastError());
    EXPECT_EQ(0, FLK_GetChanHandle_Card(0));
    EXPECT_EQ(-1, FLK_GetDDrawDeviceTotalNums());
}

TEST_F(DecodeCardExport, WithoutACardEveryDisplayChannelIsRefusedBeforeTheDevice)
{
    ASSERT_EQ(TRUE, FLK_LoadAdditionalLib(1, BinPath("libBoxlink.so").c_str()));
    simdev::Device dev(ProfileOptions("old"));
    const int32_t user = FLK_Login_V30("127.0.0.2", dev.TcpPort(), kUser, kPassword, nullptr);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    char address[] = "127.0.0.2";
    FLK_CARD_CLIENT card;
    std::memset(&card, 0, sizeof card);
    card.lChannel = 1;
    card.sMultiCastIP = address;
    card.dwFlag[0] = card.dwFlag[1] = 1;
    card.dwDisplay[0] = 704;
    card.dwDisplay[1] = 576;
    // Before the cards are opened, and after: the stand-in opens none.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        for (int32_t channel : {0, 1, 4, 511}) {
            SCOPED_TRACE(channel);
            EXPECT_EQ(-1, FLK_RealPlay_Card_V30(user, &card, channel, 0, 1, nullptr, nullptr));
            EXPECT_EQ(17u, FLK_GetLastError());
            EXPECT_EQ(-1, FLK_RealPlay_Card(user, &card, channel));
            EXPECT_EQ(17u, FLK_GetLastError());
        }
        uint32_t channels = 99;
        ASSERT_EQ(TRUE, FLK_InitDevice_Card(&channels)) << FLK_GetLastError();
        EXPECT_EQ(0u, channels);
    }
    EXPECT_EQ(-1, FLK_RealPlay_Card_V30(user, nullptr, 0, 0, 1, nullptr, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(-1, FLK_RealPlay_Card_V30(2047, &card, 0, 0, 1, nullptr, nullptr));
    EXPECT_EQ(102u, FLK_GetLastError());
    EXPECT_TRUE(RequestsFor(dev, 0x30000).empty());
    EXPECT_EQ(0, FLK_GetCardLastError_Card());

    // The device-wide calls succeed, the channel calls find no channel.
    EXPECT_EQ(TRUE, FLK_InitDDraw_Card(0, 0x00FF00FF));
    EXPECT_EQ(TRUE, FLK_RefreshSurface_Card());
    EXPECT_EQ(TRUE, FLK_ClearSurface_Card());
    EXPECT_EQ(TRUE, FLK_RestoreSurface_Card());
    EXPECT_EQ(TRUE, FLK_SetDspErrMsg_Card(1, 2));
    EXPECT_EQ(FALSE, FLK_ResetDSP_Card(0));
    EXPECT_NE(0u, FLK_GetLastError());
    uint32_t serial = 0;
    EXPECT_EQ(FALSE, FLK_GetSerialNum_Card(0, &serial));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_ReleaseDDraw_Card());
    EXPECT_EQ(TRUE, FLK_ReleaseDevice_Card());

    // The view operations of a card on a handle without a view.
    EXPECT_EQ(0, FLK_GetChanHandle_Card(3));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_OpenSound_Card(3));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_CapturePicture_Card(3, "/nonexistent/x.bmp"));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
}

// A live view's handle once closed: its card channel handle is 0 with 12.
TEST_F(DecodeCardExport, AClosedHandleHasNoCardChannel)
{
    simdev::Device dev(ProfileOptions("old"));
    simdev::Rule r;
    r.command = 0x30000;
    r.anySession = true;
    simdev::Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    reply[44] = 1;
    r.reply = simdev::ReplySpec::Status(1, reply);
    dev.GetScript().Add(r);
    simdev::ReplySpec none;
    none.none = true;
    simdev::Rule keepAlive;
    keepAlive.command = 0x30006;
    keepAlive.anySession = true;
    keepAlive.reply = none;
    dev.GetScript().Add(keepAlive);
    const int32_t user = FLK_Login_V30("127.0.0.2", dev.TcpPort(), kUser, kPassword, nullptr);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    FLK_LIVE_CLIENT client;
    std::memset(&client, 0, sizeof client);
    client.lChannel = 1;
    const int32_t running = FLK_RealPlay_V30(user, &client, nullptr, nullptr, 1);
    ASSERT_GE(running, 0) << FLK_GetLastError();
    const int32_t handle = FLK_RealPlay_V30(user, &client, nullptr, nullptr, 1);
    ASSERT_GE(handle, 0) << FLK_GetLastError();
    // A soft-player view has no card channel.
    EXPECT_EQ(0, FLK_GetChanHandle_Card(handle));
    EXPECT_NE(0u, FLK_GetLastError());
    ASSERT_EQ(TRUE, FLK_StopRealPlay(handle));
    EXPECT_EQ(0, FLK_GetChanHandle_Card(handle));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_StopRealPlay(running));
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
}

TEST_F(DecodeCardExport, TheDirectDrawFunctionsAnswerWhatVidcoreAnswers)
{
    // Nothing holds Vidcore yet.
    EXPECT_EQ(-1, FLK_GetDDrawDeviceTotalNums());
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_ReleaseDDrawDevice());
    EXPECT_EQ(12u, FLK_GetLastError());
    ASSERT_EQ(TRUE, FLK_LoadAdditionalLib(0, BinPath("libvidcore.so").c_str()));
    void* vidcore = dlopen(BinPath("libvidcore.so").c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, vidcore) << dlerror();
    auto count = reinterpret_cast<int (*)()>(dlsym(vidcore, "Vcx_GetDDrawDeviceTotalNums"));
    auto setDevice = reinterpret_cast<int (*)(int, unsigned)>(dlsym(vidcore, "Vcx_SetDDrawDevice"));
    auto caps = reinterpret_cast<int (*)()>(dlsym(vidcore, "Vcx_GetCaps"));
    auto init = reinterpret_cast<int (*)()>(dlsym(vidcore, "Vcx_InitDDrawDevice"));
    ASSERT_TRUE(count != nullptr && setDevice != nullptr && caps != nullptr && init != nullptr);

    // Vidcore's refusal is 51; the library stays loaded until the release either way.
    const int32_t initialised = FLK_InitDDrawDevice();
    EXPECT_EQ(init() != 0 ? TRUE : FALSE, initialised);
    EXPECT_EQ(initialised == TRUE ? 0u : 51u, FLK_GetLastError());
    EXPECT_EQ(count(), FLK_GetDDrawDeviceTotalNums());
    // The device holds Vidcore: the capability word comes through.
    const int vcxCaps = caps();
    EXPECT_EQ(vcxCaps == 0 ? 511 : vcxCaps, FLK_IsSupport());
    // A port that was never opened, on device 0 and on one past the last.
    for (unsigned device : {0u, unsigned(count())}) {
        SCOPED_TRACE(device);
        const int direct = setDevice(7, device);
        const int32_t exported = FLK_SetDDrawDevice(7, device);
        EXPECT_EQ(direct != 0 ? TRUE : FALSE, exported);
        if (exported == FALSE) {
            EXPECT_EQ(51u, FLK_GetLastError());
        }
    }
    EXPECT_EQ(TRUE, FLK_ReleaseDDrawDevice());
    // The reference is given back: the functions are gone again.
    EXPECT_EQ(-1, FLK_GetDDrawDeviceTotalNums());
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(-1, FLK_IsSupport());
    EXPECT_EQ(12u, FLK_GetLastError());
    dlclose(vidcore);
}

}  // namespace
