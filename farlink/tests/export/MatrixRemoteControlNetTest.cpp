// The matrix unit's remote-control rows through FLK_RemoteControl against the
// simulated device on 127.0.0.2: the bodies sent, the empty body of 9019 on a
// device without the second scene forms, and the refused inputs that send nothing.
#include "ExportTestSupport.h"
#include "FlkTools.h"

using namespace exporttest;

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

class MatrixRemoteControl : public Started {
protected:
    void SetUp() override
    {
        Started::SetUp();
        m_device.reset(new simdev::Device(ProfileOptions("challenge")));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    void TearDown() override
    {
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_device.reset();
        Started::TearDown();
    }
    std::vector<simdev::Request> Sent(uint32_t command) { return RequestsFor(*m_device, command); }

    std::unique_ptr<simdev::Device> m_device;
    int32_t m_user = -1;
};

} // namespace

TEST_F(MatrixRemoteControl, BodiesOfTheMatrixRows)
{
    (void)kScaled;
    for (const char* cmd : {"0x1119f8", "0x111933", "0x119057"}) {
        m_device->GetScript().Add(MakeRule(std::string("cmd=") + cmd + " status=1"));
    }
    uint32_t word = 0x01020304;
    ASSERT_EQ(TRUE, FLK_RemoteControl(m_user, 1737, &word, 4)) << FLK_GetLastError();
    auto s = Sent(0x1119F8);
    ASSERT_EQ(1u, s.size());
    EXPECT_EQ("01020304", Hex(s[0].body.data(), s[0].body.size()));

    // 9019 without bit 0x80 of supportD goes as 9016 does, with no body.
    uint8_t scene[48] = {1, 2, 3};
    ASSERT_EQ(TRUE, FLK_RemoteControl(m_user, 9019, scene, sizeof scene)) << FLK_GetLastError();
    ASSERT_EQ(TRUE, FLK_RemoteControl(m_user, 9016, nullptr, 0)) << FLK_GetLastError();
    s = Sent(0x111933);
    ASSERT_EQ(2u, s.size());
    EXPECT_TRUE(s[0].body.empty());
    EXPECT_TRUE(s[1].body.empty());

    // 9076: the versioned 40-byte body.
    uint8_t ctl[40] = {};
    ctl[0] = 40;
    ctl[4] = 6;
    ASSERT_EQ(TRUE, FLK_RemoteControl(m_user, 9076, ctl, sizeof ctl)) << FLK_GetLastError();
    s = Sent(0x119057);
    ASSERT_EQ(1u, s.size());
    EXPECT_EQ("0028000006" + std::string(70, '0'), Hex(s[0].body.data(), s[0].body.size()));
}

TEST_F(MatrixRemoteControl, RefusedInputsSendNothing)
{
    uint32_t word = 7;
    EXPECT_EQ(FALSE, FLK_RemoteControl(m_user, 9017, &word, 3));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_TRUE(Sent(0x111934).empty());
    uint8_t rec[44] = {};
    // 1744 on a device without bit 0x04 of supportF needs a 44-byte record.
    EXPECT_EQ(FALSE, FLK_RemoteControl(m_user, 1744, rec, 43));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_TRUE(Sent(0x1119F9).empty());
}

// 1625 by the device version: an 84-byte body with the type as the caller's bytes
// on 0x04012E04, an 80-byte versioned body with it in network order on 0x04012E05.
TEST_F(MatrixRemoteControl, ScreenControlBodyByDeviceVersion)
{
    uint8_t ctl[80] = {};
    ctl[0] = 80;
    ctl[4] = 2;    // screen
    ctl[5] = 9;
    ctl[7] = 4;
    ctl[8] = 3;    // type 3 (host order)
    ctl[12] = 0x55;
    ctl[13] = 0x66;
    struct Form {
        const char* version;
        uint32_t command;
        std::string body;
    };
    const Form kForms[] = {
        {"0x04012E04", 0x1119B3,
         "00020009" "00000050" "03000000" "04000000" "55" + std::string(134, '0')},
        {"0x04012E05", 0x1119BB,
         "00500100" "02090004" "00000003" "55" + std::string(134, '0')},
    };
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.version);
        simdev::Device device(ProfileOptions(std::string("challenge\nversion ") + f.version));
        device.GetScript().Add(MakeRule("cmd=" + std::to_string(f.command) + " status=1"));
        const int32_t user = FLK_Login_V30("127.0.0.2", device.TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(user, 0) << FLK_GetLastError();
        ASSERT_EQ(TRUE, FLK_RemoteControl(user, 1625, ctl, sizeof ctl)) << FLK_GetLastError();
        auto s = RequestsFor(device, f.command);
        ASSERT_EQ(1u, s.size());
        EXPECT_EQ(f.body, Hex(s[0].body.data(), s[0].body.size()));
        EXPECT_EQ(FALSE, FLK_RemoteControl(user, 1625, ctl, 79));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(TRUE, FLK_Logout(user));
    }
}

TEST_F(MatrixRemoteControl, WindowOrderOf1660)
{
    m_device->GetScript().Add(MakeRule("cmd=0x11131b status=1"));
    uint8_t rec[72] = {};
    rec[0] = 72;
    rec[4] = 0xA4;
    rec[5] = 0xA5;
    rec[6] = 0xA6;
    rec[7] = 0xA7;
    ASSERT_EQ(TRUE, FLK_RemoteControl(m_user, 1660, rec, sizeof rec)) << FLK_GetLastError();
    auto s = Sent(0x11131B);
    ASSERT_EQ(1u, s.size());
    EXPECT_EQ("a5a7a4a6", Hex(s[0].body.data(), s[0].body.size()));
}

// The video control rows of a device with the second scene and wall forms
// (supportD bit 0x80) and its own scene forms (supportF bit 0x04): 9019 with
// its 48-byte versioned body, 1748's versioned body, 1744 as a remote control;
// and through the
// configuration calls 1746 for every scene refused on a device without the
// scene bit, 9022's scene number of an older device as a 4-byte reply.
TEST_F(MatrixRemoteControl, VideoControlRowsByTheDevicesForms)
{
    simdev::Device device(ProfileOptions("challenge\nbody-length 84\nbyte 65 0x80\nbyte 78 4"));
    for (const char* cmd : {"0x111913", "0x111a03", "0x1119f9"}) {
        device.GetScript().Add(MakeRule(std::string("cmd=") + cmd + " status=1"));
    }
    const int32_t user = FLK_Login_V30("127.0.0.2", device.TcpPort(), kUser, kPassword, nullptr);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    uint8_t wall[48] = {48};
    wall[4] = 2;
    wall[8] = 0x04;   // 4, host order
    ASSERT_EQ(TRUE, FLK_RemoteControl(user, 9019, wall, sizeof wall)) << FLK_GetLastError();
    auto s = RequestsFor(device, 0x111913);
    ASSERT_EQ(1u, s.size());
    ASSERT_EQ(48u, s[0].body.size());
    EXPECT_EQ("0030010002000000" "00000004", Hex(s[0].body.data(), 12));
    uint8_t ctl[72] = {72};
    ctl[4] = 0x11;   // 0x11, host order
    ctl[8] = 5;
    ASSERT_EQ(TRUE, FLK_RemoteControl(user, 1748, ctl, sizeof ctl)) << FLK_GetLastError();
    s = RequestsFor(device, 0x111A03);
    ASSERT_EQ(1u, s.size());
    EXPECT_EQ("00480000" "00000011" "05" + std::string(126, '0'), Hex(s[0].body.data(), s[0].body.size()));
    // 1744 with the scene bit goes as a remote control, the constant 32 at +4.
    uint8_t rec[44] = {44};
    rec[8] = 8;
    ASSERT_EQ(TRUE, FLK_RemoteControl(user, 1744, rec, sizeof rec)) << FLK_GetLastError();
    s = RequestsFor(device, 0x1119F9);
    ASSERT_EQ(1u, s.size());
    ASSERT_EQ(44u, s[0].body.size());
    EXPECT_EQ("002c0000" "00200000" "00000008", Hex(s[0].body.data(), 12));
    EXPECT_EQ(TRUE, FLK_Logout(user));

    // The fixture's device has neither bit.
    uint8_t cond[32] = {32}, out[3716], status[4];
    EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, 1746, 0xFFFFFFFF, cond, sizeof cond, status, out, sizeof out));
    EXPECT_EQ(23u, FLK_GetLastError());
    EXPECT_TRUE(Sent(0x11192C).empty());
    m_device->GetScript().Add(MakeRule("cmd=0x11190a status=1 body=00000107"));
    uint8_t scene[116];
    std::memset(scene, 0xEE, sizeof scene);
    uint32_t got = 0;
    ASSERT_EQ(TRUE, FLK_GetDVRConfig(m_user, 9022, 1, scene, sizeof scene, &got)) << FLK_GetLastError();
    s = Sent(0x11190A);
    ASSERT_EQ(1u, s.size());
    EXPECT_TRUE(s[0].body.empty());   // no channel
    EXPECT_EQ(116, scene[0]);
    EXPECT_EQ(1, scene[36]);
    EXPECT_EQ(7, scene[37]);
    EXPECT_EQ(0, scene[38]);
}

// 1734 for every item with a 4-byte condition: the reply's items of that ID only,
// packed after the count word, which becomes their number.
TEST_F(MatrixRemoteControl, VersionedListKeepsTheItemsOfItsId)
{
    const uint32_t ids[] = {3, 7, 9, 7, 7, 1};
    std::string reply = "00000006";
    for (size_t i = 0; i < 6; ++i) {
        uint8_t item[100] = {0, 100};
        item[4] = uint8_t(0x40 + i);
        item[11] = uint8_t(ids[i]);
        item[15] = uint8_t(i);   // +12, to tell the kept ones apart
        reply += Hex(item, sizeof item);
    }
    m_device->GetScript().Add(MakeRule("cmd=0x1119f5 status=1 body=" + reply));
    uint32_t want = 7;
    std::vector<uint8_t> out(4 + 6 * 100, 0xEE);
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, 1734, 0xFFFFFFFF, &want, 4, nullptr, out.data(),
                                        uint32_t(out.size())))
        << FLK_GetLastError();
    auto s = Sent(0x1119F5);
    ASSERT_EQ(1u, s.size());
    EXPECT_EQ("ffffffff", Hex(s[0].body.data(), s[0].body.size()));
    uint32_t count;
    std::memcpy(&count, out.data(), 4);
    ASSERT_EQ(3u, count);
    const uint8_t kept[] = {1, 3, 4};
    for (int k = 0; k < 3; ++k) {
        const uint8_t* item = out.data() + 4 + 100 * k;
        uint32_t size, id, mark;
        std::memcpy(&size, item, 4);
        std::memcpy(&id, item + 8, 4);
        std::memcpy(&mark, item + 12, 4);
        EXPECT_EQ(100u, size) << k;
        EXPECT_EQ(7u, id) << k;
        EXPECT_EQ(kept[k], mark) << k;
        EXPECT_EQ(0x40 + kept[k], item[4]) << k;
    }
    EXPECT_EQ(0, out[4 + 300]);   // the rest left clear
}
