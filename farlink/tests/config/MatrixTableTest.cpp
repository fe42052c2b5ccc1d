// The matrix unit's rows in the chains: the configuration and batch commands
// through the selector chain (sizes from the item count, the all-items form of
// 9103), the dispatcher through the converter family chain, and the
// remote-control rows with their input checks, capability forms and the direct
// scene control of older devices.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigRemoteCtrlChain.h"
#include "module/config/ConfigReentry.h"
#include "module/config/engine/ConvSpan.h"
#include "ConfigDriver.h"

using Bytes = std::vector<uint8_t>;

namespace {

CONFIG_PARAM Ctx(uint32_t command, uint32_t direction, uint32_t count = 1)
{
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.lUserID = 2;
    c.dwCommand = command;
    c.dwDirection = direction;
    c.dwCount = count;
    c.dwDevVersion = 0x04012E05;
    c.byConvFlag = 3;
    return c;
}

int Tables(REMOTE_CTRL_PARAM* c)
{
    for (const RemoteCtrlSlot& s : kRemoteCtrlSlots) {
        if (s.fn != nullptr) {
            int r = s.fn(c);
            if (r >= -1) {
                return r;
            }
        }
    }
    return -2;
}

int Converters(REMOTE_CTRL_PARAM* c)
{
    for (const RemoteCtrlConverterSlot& s : kRemoteCtrlConverterSlots) {
        if (s.fn != nullptr && s.fn(c) == 0) {
            return 1;
        }
    }
    return 0;
}

struct SceneCall {
    int32_t user;
    uint32_t scene, command, mode;
    int calls;
};
SceneCall g_scene;
int32_t RecordScene(int32_t user, uint32_t scene, uint32_t command, uint32_t mode)
{
    g_scene = SceneCall{user, scene, command, mode, g_scene.calls + 1};
    return scene != 99;
}

} // namespace

TEST(MatrixTables, ConfigurationRowsThroughTheSelectorChain)
{
    struct Want {
        uint32_t command, direction, count;
        uint32_t id, dev, wire, api;
        int32_t channel;
        uint32_t send, reply, status;
    };
    const uint32_t k = 0xEEEEEEEE;   // left as the export preset it
    const Want kWant[] = {
        {1110, 1, 1, 405, 0x1111E0, 1052, 3980, 0, k, k, k},
        {1111, 0, 1, 405, 0x1111E1, 1052, 4000, -1, k, k, k},
        {1131, 0, 1, 406, 0x1111E3, 924, 4000, -1, k, k, k},
        {1152, 0, 1, 1152, 0x40571, 132, 4000, 1, k, k, k},
        {1322, 0, 1, 554, 0x210013, 56, 176, 1, k, k, k},
        {1713, 1, 3, 1713, 0x111529, 996, 996, -1, 16, 1008, 12},
        {1716, 1, 2, 1716, 0x11152E, 160, 160, -1, 12, 168, 8},
        {1722, 1, 1, 1722, 0x211003, 48, 48, -1, 28, 48, 0},
        {1723, 0, 1, 1723, 0x211004, 48, 4000, -1, 76, k, 0},
        {9013, 1, 1, 9010, 0x111930, 1316, 1316, 0, k, k, k},
        {9110, 1, 1, 9110, 0x11A011, 4, 4, -1, 32, 4, 0},
        {9101, 1, 2, 9101, 0x11A002, 232, 232, -1, 148, 240, 8},
        {9102, 0, 2, 9102, 0x11A003, 232, 4000, -1, 380, 8, 8},
        {9103, 1, 2, 9103, 0x11A004, 1048, 2488, -1, 148, 1056, 8},
        {9103, 1, 0xFFFFFFFF, 9103, 0x11A004, 0x40000, 0x40000, -1, 4, 0x40004, 0},
        {9104, 1, 1, 9104, 0x11A005, 80, 80, -1, 0, 80, 0},
    };
    for (const Want& w : kWant) {
        SCOPED_TRACE(testing::Message() << w.command << " count " << w.count);
        CONFIG_PARAM c = Ctx(w.command, w.direction, w.count);
        c.dwSdkBufSize = 4000;
        c.bChanAsCond = -1;
        c.struSendProBuf.dwLen = k;
        c.dwExpectRecvLen = k;
        c.dwStatusListSize = k;
        c.bNeedCond = 7;
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
        EXPECT_EQ(w.id, c.dwInterCommand);
        EXPECT_EQ(w.dev, c.dwCommToDVR);
        EXPECT_EQ(w.wire, c.dwTempBufSize);
        EXPECT_EQ(w.api, c.dwSdkBufSize);
        EXPECT_EQ(w.channel, c.bChanAsCond);
        EXPECT_EQ(w.send, c.struSendProBuf.dwLen);
        EXPECT_EQ(w.reply, c.dwExpectRecvLen);
        EXPECT_EQ(w.status, c.dwStatusListSize);
        if (w.command == 9103) {
            EXPECT_EQ(w.count == 0xFFFFFFFF ? 0 : 1, c.bNeedCond);
            EXPECT_EQ(w.count == 0xFFFFFFFF ? 1u : 0u, c.dwAllItems);
        }
    }
    // 1332 and 9033 clear the record version; 9033 takes a reply of any length.
    CONFIG_PARAM v = Ctx(9033, 1);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&v));
    EXPECT_EQ(0, v.byConvFlag);
    EXPECT_EQ(1, v.byVarLenReply);
    CONFIG_PARAM p = Ctx(1332, 1);
    p.dwInterCommand = 1332;
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&p));
    EXPECT_EQ(1332u, p.dwInterCommand);
    EXPECT_EQ(0, p.byConvFlag);
    // A set whose record is smaller than the row's API size, and a count no buffer holds.
    CONFIG_PARAM s = Ctx(1322, 0);
    s.dwSdkBufSize = 175;
    SetLastErrorNumber(0);
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&s));
    EXPECT_EQ(17u, GetLastErrorNumber());
    CONFIG_PARAM big = Ctx(1713, 1, 0x10000000);
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&big));
}

TEST(MatrixTables, DispatcherThroughTheFamilyChain)
{
    // 1140 get: the 1232-byte record, its numbers turned by the unit's dispatcher.
    CONFIG_PARAM c = Ctx(1140, 1);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
    Bytes wire(1232, 0x11), api(c.dwSdkBufSize, 0);
    PutBe32(wire.data(), 1232);
    PutBe32(&wire[12], 0x01020304);
    PutBe16(&wire[1216], 0x0506);
    c.lpWireBuffer = wire.data();
    c.dwDVRReturn = uint32_t(wire.size());
    c.lpSdkBuffer = api.data();
    c.byConvFlag = 0;
    ASSERT_EQ(1, cfgtest::RunFamilies(&c));
    EXPECT_EQ(1232u, GetHost<uint32_t>(api.data()));
    EXPECT_EQ(0x01020304u, GetHost<uint32_t>(&api[12]));
    EXPECT_EQ(0x0506, GetHost<uint16_t>(&api[1216]));
    EXPECT_EQ(0x11, api[100]);
    // A wrong wire length fails the chain.
    PutBe32(wire.data(), 1231);
    EXPECT_EQ(0, cfgtest::RunFamilies(&c));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

TEST(MatrixTables, RemoteControlRows)
{
    uint8_t buf[64] = {};
    auto ctl = [&](uint32_t command, uint32_t size, uint8_t supportD, uint8_t supportF) {
        REMOTE_CTRL_PARAM c = Ctx(command, 0);
        c.lpSdkBuffer = size == 0xFFFF ? nullptr : buf;
        c.dwSdkBufSize = size == 0xFFFF ? 48 : size;
        SetConfigSupport(&c, SUPPORT_D, supportD);
        SetConfigSupport(&c, SUPPORT_F, supportF);
        return c;
    };
    // 9019 without bit 0x80 goes as 9016 does: no body, whatever the caller gave.
    REMOTE_CTRL_PARAM a = ctl(9019, 48, 0, 0);
    ASSERT_EQ(0, Tables(&a));
    EXPECT_EQ(0x111933u, a.dwCommToDVR);
    EXPECT_EQ(0u, a.dwTempBufSize);
    EXPECT_EQ(0u, a.dwSdkBufSize);
    REMOTE_CTRL_PARAM b = ctl(9019, 48, 0x80, 0);
    ASSERT_EQ(0, Tables(&b));
    EXPECT_EQ(0x111913u, b.dwCommToDVR);
    EXPECT_EQ(48u, b.dwTempBufSize);
    REMOTE_CTRL_PARAM b2 = ctl(9019, 47, 0x80, 0);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, Tables(&b2));
    EXPECT_EQ(17u, GetLastErrorNumber());

    // One-word commands: size exactly 4, the word sent in network order.
    for (uint32_t cmd : {1737u, 9017u, 9018u, 9029u, 9126u}) {
        SCOPED_TRACE(cmd);
        REMOTE_CTRL_PARAM w = ctl(cmd, 4, 0, 0);
        PutHost<uint32_t>(buf, 0x0A0B0C0D);
        ASSERT_EQ(0, Tables(&w));
        uint8_t body[4] = {};
        w.lpWireBuffer = body;
        ASSERT_EQ(1, Converters(&w));
        EXPECT_EQ(0, std::memcmp(body, "\x0a\x0b\x0c\x0d", 4));
        REMOTE_CTRL_PARAM bad = ctl(cmd, 5, 0, 0);
        EXPECT_EQ(-1, Tables(&bad));
        REMOTE_CTRL_PARAM none = ctl(cmd, 0xFFFF, 0, 0);
        none.dwSdkBufSize = 4;
        EXPECT_EQ(-1, Tables(&none));
    }

    // 1334: a caller's record of at least 44 bytes, sent at record version 0
    // behind the versioned head, the wire buffer cleared first.
    std::memset(buf, 0, sizeof buf);
    PutHost<uint32_t>(buf, 44);
    PutHost<uint32_t>(buf + 4, 0x01020304);
    PutHost<uint32_t>(buf + 8, 0x05060708);
    buf[20] = 0x77;   // not a field: never sent
    REMOTE_CTRL_PARAM p = ctl(1334, 48, 0, 0);
    ASSERT_EQ(0, Tables(&p));
    EXPECT_EQ(0x1119E4u, p.dwCommToDVR);
    EXPECT_EQ(44u, p.dwTempBufSize);
    EXPECT_EQ(44u, p.dwSdkBufSize);
    EXPECT_EQ(0, p.byConvFlag);
    uint8_t body1334[44];
    std::memset(body1334, 0xA5, sizeof body1334);
    p.lpWireBuffer = body1334;
    ASSERT_EQ(1, Converters(&p));
    uint8_t want1334[44] = {0, 44, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(0, std::memcmp(body1334, want1334, 44));
    PutHost<uint32_t>(buf, 43);   // a wrong size word: 17, nothing sent
    SetLastErrorNumber(0);
    EXPECT_EQ(0, Converters(&p));
    EXPECT_EQ(17u, GetLastErrorNumber());
    for (uint32_t size : {43u, 0xFFFFu}) {
        REMOTE_CTRL_PARAM q = ctl(1334, size, 0, 0);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, Tables(&q)) << size;
        EXPECT_EQ(17u, GetLastErrorNumber());
    }

    // 1725: one word from the caller, sent as the 28-byte record {28, word, 0};
    // only the caller's 4 bytes are read.
    std::memset(buf, 0xEE, sizeof buf);
    PutHost<uint32_t>(buf, 0x11223344);
    REMOTE_CTRL_PARAM m = ctl(1725, 4, 0, 0);
    ASSERT_EQ(0, Tables(&m));
    EXPECT_EQ(0x211002u, m.dwCommToDVR);
    EXPECT_EQ(28u, m.dwTempBufSize);
    EXPECT_EQ(4u, m.dwSdkBufSize);
    uint8_t body1725[28];
    std::memset(body1725, 0xA5, sizeof body1725);
    m.lpWireBuffer = body1725;
    ASSERT_EQ(1, Converters(&m));
    const uint8_t want1725[28] = {0, 0, 0, 28, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(0, std::memcmp(body1725, want1725, 28));
    for (uint32_t size : {3u, 5u, 28u, 0xFFFFu}) {
        REMOTE_CTRL_PARAM q = ctl(1725, size, 0, 0);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, Tables(&q)) << size;
        EXPECT_EQ(17u, GetLastErrorNumber()) << size;
    }

    // 1744 with bit 0x04 of supportF: the 44-byte body with the constant 32 at 4.
    std::memset(buf, 0, sizeof buf);
    PutHost<uint32_t>(buf, 44);
    PutHost<uint32_t>(buf + 8, 8);
    PutHost<uint32_t>(buf + 12, 12);
    PutHost<uint32_t>(buf + 36, 36);
    REMOTE_CTRL_PARAM s = ctl(1744, 44, 0, 0x04);
    ASSERT_EQ(0, Tables(&s));
    EXPECT_EQ(0x1119F9u, s.dwCommToDVR);
    uint8_t body[44];
    std::memset(body, 0xA5, sizeof body);
    s.lpWireBuffer = body;
    ASSERT_EQ(1, Converters(&s));
    const uint8_t want[12] = {0, 44, 0, 0, 0, 32, 0, 0, 0, 0, 0, 8};
    EXPECT_EQ(0, std::memcmp(body, want, 12));
    EXPECT_EQ(12u, GetBe32(body + 12));
    EXPECT_EQ(36u, GetBe32(body + 36));
    EXPECT_EQ(0, body[20]);

    // Without the bit the scene control call does it at once, never the converters.
    ConfigReentry r{};
    r.MatrixSceneControl = RecordScene;
    RegisterConfigReentry(&r);
    g_scene = SceneCall{};
    REMOTE_CTRL_PARAM d = ctl(1744, 44, 0, 0);
    EXPECT_EQ(1, Tables(&d));
    EXPECT_EQ(1, g_scene.calls);
    EXPECT_EQ(2, g_scene.user);
    EXPECT_EQ(12u, g_scene.scene);
    EXPECT_EQ(36u, g_scene.command);
    EXPECT_EQ(0u, g_scene.mode);
    PutHost<uint32_t>(buf + 12, 99);   // the call fails
    REMOTE_CTRL_PARAM f = ctl(1744, 44, 0, 0);
    EXPECT_EQ(-1, Tables(&f));
    REMOTE_CTRL_PARAM sz = ctl(1744, 43, 0, 0);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, Tables(&sz));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(2, g_scene.calls);
    RegisterConfigReentry(nullptr);
    REMOTE_CTRL_PARAM gone = ctl(1744, 44, 0, 0);
    EXPECT_EQ(-1, Tables(&gone));
    EXPECT_EQ(23u, GetLastErrorNumber());

    // 1320 needs the whole record; the Ex table clears the record version.
    REMOTE_CTRL_PARAM u = ctl(1320, 23, 0, 0);
    EXPECT_EQ(-1, Tables(&u));
    REMOTE_CTRL_PARAM x = ctl(9076, 40, 0, 0);
    std::memset(buf, 0, sizeof buf);
    PutHost<uint32_t>(buf, 40);
    buf[4] = 9;
    ASSERT_EQ(0, Tables(&x));
    EXPECT_EQ(0x119057u, x.dwCommToDVR);
    EXPECT_EQ(0, x.byConvFlag);
    uint8_t xb[40];
    x.lpWireBuffer = xb;
    ASSERT_EQ(1, Converters(&x));
    EXPECT_EQ(0, std::memcmp(xb, "\x00\x28\x00\x00\x09", 5));
    REMOTE_CTRL_PARAM y = ctl(9044, 0, 0, 0);
    ASSERT_EQ(0, Tables(&y));
    EXPECT_EQ(0x119025u, y.dwCommToDVR);
    EXPECT_EQ(0u, y.dwSdkBufSize);
}
