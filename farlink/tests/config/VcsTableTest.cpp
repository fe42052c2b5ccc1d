// The video control system's command table and dispatcher in the chains: the
// buffer checks with the item count's bounds, the sizes of the counted rows and
// their all-items forms, and the two forms of 9022.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/ConvSpan.h"
#include "ConfigDriver.h"

using Bytes = std::vector<uint8_t>;

namespace {

CONFIG_PARAM Ctx(uint32_t command, uint32_t direction, uint32_t count, void* buf, uint32_t size)
{
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCommand = command;
    c.dwDirection = direction;
    c.dwCount = count;
    c.bNeedCond = 1;
    c.dwDevVersion = 0x04012E05;
    if (direction != 0) {
        c.lpOutBuffer = buf;
        c.dwOutBufferSize = size;
    } else {
        c.lpSdkBuffer = buf;
        c.dwSdkBufSize = size;
    }
    return c;
}

} // namespace

TEST(VcsTable, CountedRowsAndTheirChecks)
{
    static uint8_t big[1 << 20];
    static uint8_t cond[104 * 300];
    // 256 items pass, 257 do not; -1 only where the row has an all-items form.
    for (uint32_t n : {256u, 257u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(n);
        CONFIG_PARAM c = Ctx(1650, 1, n, big, sizeof big);
        c.lpCondBuffer = cond;
        c.dwCondBufferSize = sizeof cond;
        SetLastErrorNumber(0);
        const int r = cfgtest::RunSelectors(&c);
        if (n == 256) {
            ASSERT_EQ(0, r);
            EXPECT_EQ(64u * 256, c.dwSdkBufSize);
            EXPECT_EQ(104u * 256 + 4, c.struSendProBuf.dwLen);
            EXPECT_EQ(68u * 256, c.dwExpectRecvLen);
            EXPECT_EQ(4u * 256, c.dwStatusListSize);
        } else {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(17u, GetLastErrorNumber());
        }
    }
    // A condition shorter than the items need, and an out buffer too small.
    CONFIG_PARAM shortCond = Ctx(1652, 1, 2, big, sizeof big);
    shortCond.lpCondBuffer = cond;
    shortCond.dwCondBufferSize = 207;
    EXPECT_EQ(-1, cfgtest::RunSelectors(&shortCond));
    CONFIG_PARAM smallOut = Ctx(1652, 1, 2, big, 996 * 2 - 1);
    smallOut.lpCondBuffer = cond;
    smallOut.dwCondBufferSize = 208;
    EXPECT_EQ(-1, cfgtest::RunSelectors(&smallOut));
    // 1619 with -1 is sized for four entries, 1621 for 224.
    CONFIG_PARAM all = Ctx(1619, 1, 0xFFFFFFFF, big, sizeof big);
    ASSERT_EQ(0, cfgtest::RunSelectors(&all));
    EXPECT_EQ(3376u, all.dwSdkBufSize);
    EXPECT_EQ(2900u, all.dwTempBufSize);
    EXPECT_EQ(4u, all.struSendProBuf.dwLen);
    EXPECT_EQ(2900u, all.dwExpectRecvLen);
    EXPECT_EQ(0u, all.dwStatusListSize);
    CONFIG_PARAM screens = Ctx(1621, 1, 0xFFFFFFFF, big, sizeof big);
    ASSERT_EQ(0, cfgtest::RunSelectors(&screens));
    EXPECT_EQ(6272u, screens.dwSdkBufSize);
    EXPECT_EQ(6276u, screens.dwExpectRecvLen);
    // 1618 and 1622 need no condition.
    CONFIG_PARAM free = Ctx(1622, 0, 3, big, sizeof big);
    ASSERT_EQ(0, cfgtest::RunSelectors(&free));
    EXPECT_EQ(0, free.bNeedCond);
    EXPECT_EQ(28u * 3 + 4, free.struSendProBuf.dwLen);
    // Single rows check the caller's buffer against the API size.
    CONFIG_PARAM win = Ctx(1603, 1, 0, big, 43);
    EXPECT_EQ(-1, cfgtest::RunSelectors(&win));
    CONFIG_PARAM ok = Ctx(1614, 1, 0, big, 72);
    ASSERT_EQ(0, cfgtest::RunSelectors(&ok));
    EXPECT_EQ(513u, ok.dwInterCommand);
    EXPECT_EQ(0x1119B4u, ok.dwCommToDVR);
    EXPECT_EQ(0, ok.bChanAsCond);
}

TEST(VcsTable, SceneNumberOfOlderDevices)
{
    uint8_t out[116];
    // Without bit 0x80: no channel, a 4-byte reply that becomes the 116-byte scene record.
    CONFIG_PARAM c = Ctx(9022, 1, 0, out, sizeof out);
    ASSERT_EQ(0, cfgtest::RunSelectors(&c));
    EXPECT_EQ(0x11190Au, c.dwCommToDVR);
    EXPECT_EQ(4u, c.dwTempBufSize);
    EXPECT_EQ(0, c.bChanAsCond);
    Bytes reply{0, 0, 0x01, 0x07}, api(116, 0xA5);
    c.lpWireBuffer = reply.data();
    c.dwDVRReturn = 4;
    c.lpSdkBuffer = api.data();
    ASSERT_EQ(1, cfgtest::RunFamilies(&c));
    EXPECT_EQ(116u, GetHost<uint32_t>(api.data()));
    EXPECT_EQ(1, api[36]);
    EXPECT_EQ(7, api[37]);
    EXPECT_EQ(0, api[38]);
    // With it: the scene itself, on the channel.
    CONFIG_PARAM n = Ctx(9022, 1, 0, out, sizeof out);
    SetConfigSupport(&n, SUPPORT_D, 0x80);
    ASSERT_EQ(0, cfgtest::RunSelectors(&n));
    EXPECT_EQ(0x11190Eu, n.dwCommToDVR);
    EXPECT_EQ(116u, n.dwTempBufSize);
    Bytes scene(116, 0), sapi(116);
    PutBe32(scene.data(), 116);
    scene[36] = 0;
    n.lpWireBuffer = scene.data();
    n.dwDVRReturn = 116;
    n.lpSdkBuffer = sapi.data();
    ASSERT_EQ(1, cfgtest::RunFamilies(&n));
    EXPECT_EQ(1, sapi[36]);   // the inverted byte
}
