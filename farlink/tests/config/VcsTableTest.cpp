// The video control system's command table and dispatcher in the chains: the
// buffer checks with the item count's bounds, the sizes of the counted rows and
// their all-items forms, the two forms of 9022 and of the scene and wall rows
// with their condition blocks, the versioned rows and the remote-control rows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigCondition.h"
#include "module/config/ConfigRemoteCtrlChain.h"
#include "module/config/engine/ConvSpan.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using Bytes = std::vector<uint8_t>;

namespace {

CONFIG_PARAM Ctx(uint32_t command, uint32_t direction, uint32_t count, void* buf, uint32_t size)
{
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCommand = command;
    c.dwDirection = direction;
    c.dwCount = count;
    c.dwInterCommand = command;   // as the calls fill it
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

namespace {

// The condition block the get and set calls build before they send.
Bytes CondBody(CONFIG_PARAM& c, Bytes& cond)
{
    Bytes body(c.struSendProBuf.dwLen, 0);
    c.lpCondBuffer = cond.data();
    c.dwCondBufferSize = uint32_t(cond.size());
    c.struSendProBuf.pBuf = body.data();
    EXPECT_EQ(0, ConvertCfgCondHostToNet(&c));
    return body;
}

Bytes SceneCond(std::initializer_list<uint32_t> values, uint32_t entry = 32)
{
    Bytes b;
    for (uint32_t v : values) {
        Bytes e(entry, 0);
        PutHost<uint32_t>(e.data(), entry);
        PutHost<uint32_t>(e.data() + 4, v + 100);
        PutHost<uint32_t>(e.data() + 8, v);
        e[5] = uint8_t(v + 1);
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

} // namespace

TEST(VcsTable, SceneAndWallRowsFollowTheirCapabilityBit)
{
    static uint8_t big[300000];
    // 1746 for every scene: refused with 23 on a device without the scene bit.
    CONFIG_PARAM old = Ctx(1746, 1, 0xFFFFFFFF, big, sizeof big);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, cfgtest::RunSelectors(&old));
    EXPECT_EQ(23u, GetLastErrorNumber());
    // With it: a 36-byte request, the count taken from the 3716-byte reply.
    CONFIG_PARAM all = Ctx(1746, 1, 0xFFFFFFFF, big, sizeof big);
    SetConfigSupport(&all, SUPPORT_F, 0x04);
    ASSERT_EQ(0, cfgtest::RunSelectors(&all));
    EXPECT_EQ(1746u, all.dwInterCommand);
    EXPECT_EQ(0x1119FBu, all.dwCommToDVR);
    EXPECT_EQ(36u, all.struSendProBuf.dwLen);
    EXPECT_EQ(3716u, all.dwExpectRecvLen);
    EXPECT_EQ(3712u, all.dwSdkBufSize);
    EXPECT_EQ(32u, all.dwParamOffset);
    EXPECT_EQ(0u, all.dwStatusListSize);
    EXPECT_EQ(1u, all.dwAllItems);
    Bytes cond = SceneCond({9});
    Bytes body = CondBody(all, cond);
    const Bytes wantAll{0xFF, 0xFF, 0xFF, 0xFF, 0, 32, 0, 0, 0, 0, 0x0A, 109, 0, 0, 0, 9};
    EXPECT_EQ(wantAll, Bytes(body.begin(), body.begin() + 16));
    EXPECT_EQ(Bytes(20, 0), Bytes(body.begin() + 16, body.end()));
    // Two scenes on an older device: config id 9007, one word from +8 of each entry.
    CONFIG_PARAM two = Ctx(1746, 1, 2, big, sizeof big);
    cond = SceneCond({5, 6});
    two.lpCondBuffer = cond.data();
    two.dwCondBufferSize = uint32_t(cond.size());
    ASSERT_EQ(0, cfgtest::RunSelectors(&two));
    EXPECT_EQ(9007u, two.dwInterCommand);
    EXPECT_EQ(0x11192Cu, two.dwCommToDVR);
    EXPECT_EQ(8u, two.dwParamOffset);
    EXPECT_EQ(12u, two.struSendProBuf.dwLen);
    EXPECT_EQ(240u, two.dwExpectRecvLen);
    EXPECT_EQ(8u, two.dwStatusListSize);
    body = CondBody(two, cond);
    EXPECT_EQ((Bytes{0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 6}), body);
    // 1747 on an older device: the records follow 4 bytes per entry; -1 is refused.
    CONFIG_PARAM set = Ctx(1747, 0, 2, big, sizeof big);
    set.lpCondBuffer = cond.data();
    set.dwCondBufferSize = uint32_t(cond.size());
    ASSERT_EQ(0, cfgtest::RunSelectors(&set));
    EXPECT_EQ(9008u, set.dwInterCommand);
    EXPECT_EQ(8u, set.dwParamOffset);
    EXPECT_EQ(244u, set.struSendProBuf.dwLen);
    CONFIG_PARAM setAll = Ctx(1747, 0, 0xFFFFFFFF, big, sizeof big);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, cfgtest::RunSelectors(&setAll));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // 9020 for every wall on an older device needs no condition.
    CONFIG_PARAM walls = Ctx(9020, 1, 0xFFFFFFFF, big, 262144);
    ASSERT_EQ(0, cfgtest::RunSelectors(&walls));
    EXPECT_EQ(9003u, walls.dwInterCommand);
    EXPECT_EQ(262148u, walls.dwTempBufSize);
    EXPECT_EQ(262148u, walls.dwExpectRecvLen);
    EXPECT_EQ(4u, walls.struSendProBuf.dwLen);
    EXPECT_EQ(0, walls.bNeedCond);
    // 9023 on an older device names each scene by the byte at +5 of its entry.
    CONFIG_PARAM scene = Ctx(9023, 1, 1, big, sizeof big);
    cond = SceneCond({3}, 48);
    scene.lpCondBuffer = cond.data();
    scene.dwCondBufferSize = uint32_t(cond.size());
    ASSERT_EQ(0, cfgtest::RunSelectors(&scene));
    EXPECT_EQ(9007u, scene.dwInterCommand);
    body = CondBody(scene, cond);
    EXPECT_EQ((Bytes{0, 0, 0, 1, 0, 0, 0, 4}), body);
    // The item count's bounds hold here too.
    for (uint32_t n : {256u, 257u}) {
        static uint8_t conds[32 * 257];
        CONFIG_PARAM c = Ctx(1746, 1, n, big, sizeof big);
        SetConfigSupport(&c, SUPPORT_F, 0x04);
        c.lpCondBuffer = conds;
        c.dwCondBufferSize = sizeof conds;
        EXPECT_EQ(n == 256 ? 0 : -1, cfgtest::RunSelectors(&c)) << n;
    }
}

TEST(VcsTable, VersionedRowsReachTheirConverters)
{
    static uint8_t big[16384];
    CONFIG_PARAM c = Ctx(1780, 1, 0, big, sizeof big);
    ASSERT_EQ(0, cfgtest::RunSelectors(&c));
    EXPECT_EQ(0x111980u, c.dwCommToDVR);
    EXPECT_EQ(696u, c.dwTempBufSize);
    EXPECT_EQ(3096u, c.dwSdkBufSize);
    EXPECT_EQ(1, c.byVarLenReply);
    EXPECT_EQ(1, c.bChanAsCond);
    auto high = cfgtest::CachedVectors("matrix_vcs.vec", "ver_1780_high").at(0);
    Bytes reply = high.Bytes("wire"), api(3096);
    c.lpWireBuffer = reply.data();
    c.dwDVRReturn = uint32_t(reply.size());
    c.lpSdkBuffer = api.data();
    ASSERT_EQ(1, cfgtest::RunFamilies(&c));
    EXPECT_EQ(high.Bytes("api"), api);
    CONFIG_PARAM noChan = Ctx(1743, 0, 0, big, sizeof big);
    ASSERT_EQ(0, cfgtest::RunSelectors(&noChan));
    EXPECT_EQ(0x111A02u, noChan.dwCommToDVR);
    EXPECT_EQ(0, noChan.bChanAsCond);
    // 1734 for every item with a 4-byte condition keeps the items of that ID.
    auto f = cfgtest::CachedVectors("matrix_vcs.vec", "list_filter_1733").at(0);
    uint32_t want = 7;
    CONFIG_PARAM list = Ctx(1734, 1, 0xFFFFFFFF, big, sizeof big);
    list.lpCondBuffer = &want;
    list.dwCondBufferSize = 4;
    ASSERT_EQ(0, cfgtest::RunSelectors(&list));
    EXPECT_EQ(1u, list.dwSingleCond);
    Bytes items = f.Bytes("reply"), out(list.dwSdkBufSize, 0xA5);
    list.lpWireBuffer = items.data();
    list.dwDVRReturn = uint32_t(items.size());
    list.lpSdkBuffer = out.data();
    list.dwCount = GetBe32(items.data());   // as the call takes it from the reply
    ASSERT_EQ(1, cfgtest::RunFamilies(&list));
    EXPECT_EQ(3u, list.dwCount);
    const Bytes wantApi = f.Bytes("api");
    EXPECT_EQ(wantApi, Bytes(out.begin(), out.begin() + wantApi.size()));
}

namespace {

struct Sent {
    int result = -2;
    bool converted = false;
    uint32_t error = 0, dev = 0, wireSize = 0, apiSize = 0;
    Bytes body;
};

Sent Remote(uint32_t command, Bytes& in, uint8_t supportD = 0)
{
    REMOTE_CTRL_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCommand = command;
    c.dwDevVersion = 0x04012E05;
    c.lpSdkBuffer = in.data();
    c.lpCondBuffer = in.data();
    c.dwSdkBufSize = c.dwCondBufferSize = c.dwOutBufferSize = uint32_t(in.size());
    SetConfigSupport(&c, SUPPORT_D, supportD);
    SetLastErrorNumber(0);
    Sent s;
    for (const RemoteCtrlSlot& slot : kRemoteCtrlSlots) {
        if (slot.fn != nullptr && (s.result = slot.fn(&c)) >= -1) {
            break;
        }
    }
    s.error = GetLastErrorNumber();
    s.dev = c.dwCommToDVR;
    s.wireSize = c.dwTempBufSize;
    s.apiSize = c.dwSdkBufSize;
    if (s.result != 0 || c.dwSdkBufSize == 0) {
        return s;
    }
    s.body.assign(c.dwTempBufSize, 0xEE);
    c.lpWireBuffer = s.body.data();
    for (const RemoteCtrlConverterSlot& slot : kRemoteCtrlConverterSlots) {
        if (slot.fn != nullptr && slot.fn(&c) == 0) {
            s.converted = true;
            break;
        }
    }
    return s;
}

} // namespace

TEST(VcsTable, RemoteControlRows)
{
    // 1748: the versioned body of its description.
    auto v = cfgtest::CachedVectors("matrix_vcs.vec", "ver_set_1748_0").at(0);
    Bytes in = v.Bytes("api");
    Sent s = Remote(1748, in);
    ASSERT_EQ(0, s.result);
    EXPECT_EQ(0x111A03u, s.dev);
    ASSERT_TRUE(s.converted);
    EXPECT_EQ(v.Bytes("wire"), s.body);
    // 1617: the 76-byte record; a shorter caller record is refused before any read.
    Bytes shortIn(75);
    s = Remote(1617, shortIn);
    EXPECT_EQ(-1, s.result);
    EXPECT_EQ(17u, s.error);
    Bytes rec(76, 0);
    PutHost<uint32_t>(rec.data(), 76);
    s = Remote(1617, rec);
    ASSERT_EQ(0, s.result);
    EXPECT_EQ(0x1119AEu, s.dev);
    EXPECT_EQ(76u, s.wireSize);
    EXPECT_TRUE(s.converted);
    // 9019: a 48-byte versioned body with the second wall form, none without it.
    Bytes wall(48, 0);
    PutHost<uint32_t>(wall.data(), 48);
    PutHost<uint32_t>(wall.data() + 8, 0x01020304);
    s = Remote(9019, wall, 0x80);
    ASSERT_EQ(0, s.result);
    EXPECT_EQ(0x111913u, s.dev);
    ASSERT_TRUE(s.converted);
    EXPECT_EQ((Bytes{0, 48, 1, 0}), Bytes(s.body.begin(), s.body.begin() + 4));
    EXPECT_EQ((Bytes{1, 2, 3, 4}), Bytes(s.body.begin() + 8, s.body.begin() + 12));
    s = Remote(9019, wall, 0);
    ASSERT_EQ(0, s.result);
    EXPECT_EQ(0x111933u, s.dev);
    EXPECT_EQ(0u, s.apiSize);
    EXPECT_EQ(0u, s.wireSize);
}
