// The alarm converters called directly on the edge cases their records name:
// where each picture pointer lands in the received bytes, the byte orders of
// the two modes of the older alarm, the signed and tenths values, and the
// length rule of the versioned records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/alarm/ConvertAlarmRecords.h"

using Bytes = std::vector<uint8_t>;

namespace {

WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }

} // namespace

TEST(AlarmEdges, ModeZeroOnAHostOrderRecordIsModeOneOnTheBigEndianOne)
{
    const uint32_t records[][6] = {
        {9, 0x12345678, 0xF, 0xFFFF, 0x8001, 0x1234},
        {3, 0x100, 0xA, 0x8001, 2, 0xFFFF},
        {1, 0, 0, 0, 0, 0},
        {7, 0x80000000, 0x5, 0xAAAA, 0x5555, 0x0F0F},
    };
    for (const auto& r : records) {
        SCOPED_TRACE(r[0]);
        Bytes host(24), big(24);
        for (int i = 0; i < 6; ++i) {
            PutHost<uint32_t>(host.data() + 4 * i, r[i]);
            PutBe32(big.data() + 4 * i, r[i]);
        }
        ALARM_INFO a0, a1;
        std::memset(&a0, 0xA5, sizeof a0);
        std::memset(&a1, 0x5A, sizeof a1);
        ASSERT_EQ(0, ConvertAlarmInfo(0, W(host), &a0));
        ASSERT_EQ(0, ConvertAlarmInfo(1, W(big), &a1));
        EXPECT_EQ(0, std::memcmp(&a0, &a1, sizeof a0));
    }
}

TEST(AlarmEdges, PicturesOfRule1113LieBehindTheRecordInOrder)
{
    const uint32_t lengths[8] = {100, 0, 50, 0, 0, 0, 0, 0};
    Bytes w(1228 + 150, 0);
    PutBe32(w.data(), 1228);
    for (int i = 0; i < 8; ++i) {
        PutBe32(w.data() + 492 + 76 * i, lengths[i]);
    }
    ALARM_VCA_1113 api;
    ASSERT_EQ(0, ConvertVcaAlarm1113(W(w), &api));
    EXPECT_EQ(w.data() + 1228, api.struPics[0].pPic);
    EXPECT_EQ(nullptr, api.struPics[1].pPic);
    EXPECT_EQ(w.data() + 1328, api.struPics[2].pPic);
    for (int i = 3; i < 8; ++i) {
        EXPECT_EQ(nullptr, api.struPics[i].pPic) << i;
    }
    // The third picture one byte past what arrived: refused.
    Bytes cut(w.begin(), w.end() - 1);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertVcaAlarm1113(W(cut), &api));
    EXPECT_EQ(11u, GetLastErrorNumber());
}

TEST(AlarmEdges, PlateResultPointersByTheCombinedLength)
{
    struct Case {
        const char* what;
        uint8_t kind;
        uint32_t a, b, c, d;
        size_t pictureBytes;
        int check;
        // expected offsets into the wire, -1 for null: A, B, D, E, F
        long at[5];
    } cases[] = {
        {"kind 2 with a wrong total", 2, 100, 0, 0, 50, 0, 1, {-1, -1, -1, -1, -1}},
        {"A 0 and C 0xFFFFFFFF", 1, 0, 0, 0xFFFFFFFFu, 0, 0, 0, {-1, -1, -1, -1, -1}},
        {"A 0 and C 500", 1, 0, 0, 500, 0, 500, 1, {220, -1, -1, -1, -1}},
        {"A 100, B 0, D 50, C 0", 1, 100, 0, 0, 50, 150, 1, {220, -1, 320, -1, -1}},
        {"A and C both set", 1, 100, 0, 500, 0, 600, 1, {-1, -1, -1, -1, -1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes w(220 + k.pictureBytes, 0);
        PutBe32(w.data(), 220);
        w[4] = k.kind;
        PutBe32(w.data() + 44, k.a);
        PutBe32(w.data() + 48, k.b);
        PutBe32(w.data() + 52, k.c);
        PutBe32(w.data() + 60, k.d);
        SNAP_PLATE_RESULT api;
        std::memset(&api, 0, sizeof api);
        ASSERT_EQ(0, ConvertSnapPlateResult(W(w), &api, w.size(), k.check));
        uint8_t* const got[5] = {api.pPicA, api.pPicB, api.pPicD, api.pPicE, api.pPicF};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(k.at[i] < 0 ? nullptr : w.data() + k.at[i], got[i]) << i;
        }
    }
    // With the check flag a total that does not add up is 11.
    Bytes w(220 + 149, 0);
    PutBe32(w.data(), 220);
    PutBe32(w.data() + 44, 100);
    PutBe32(w.data() + 60, 50);
    SNAP_PLATE_RESULT api;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertSnapPlateResult(W(w), &api, w.size(), 1));
    EXPECT_EQ(11u, GetLastErrorNumber());
}

TEST(AlarmEdges, SignedThousandthsAndTenths)
{
    Bytes w(80, 0);
    PutBe32(w.data(), 80);
    PutBe32(w.data() + 44, 0xFFFFFC18u);
    ALARM_SENSOR s;
    ASSERT_EQ(0, ConvertSensorAlarm(W(w), &s));
    EXPECT_EQ(-1.0f, s.fValue44);

    Bytes k(368, 0);
    PutBe32(k.data(), 368);
    PutBe16(k.data() + 128 + 14, 125);
    ALARM_KIND171 r;
    ASSERT_EQ(0, ConvertAlarmKind171(W(k), &r));
    EXPECT_EQ(12.5f, r.struEntries[0].fValue12);
}

TEST(AlarmEdges, VersionedRecordsSayingMoreThanTheirSize)
{
    // 417 bytes: version 0 must say exactly 416; a newer version may say more.
    for (uint8_t version : {0, 1}) {
        SCOPED_TRACE(int(version));
        Bytes w(417, 0);
        PutBe16(w.data(), 417);
        w[2] = version;
        PutBe32(w.data() + 4, 0x01020304);
        ALARM_COS_ITEM api;
        std::memset(&api, 0, sizeof api);
        SetLastErrorNumber(0);
        EXPECT_EQ(version == 0 ? -1 : 0, ConvertCosTitem(W(w), &api));
        EXPECT_EQ(version == 0 ? 6u : 0u, GetLastErrorNumber());
        if (version == 1) {
            EXPECT_EQ(416u, api.dwSize);
            EXPECT_EQ(0x01020304u, api.dwValue4);
        }
    }
    Bytes h(197, 0);
    PutBe16(h.data(), 197);
    h[2] = 1;
    ALARM_HAND_OVER ho;
    EXPECT_EQ(0, ConvertHandOver(W(h), &ho));
    h[2] = 0;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertHandOver(W(h), &ho));
    EXPECT_EQ(6u, GetLastErrorNumber());
}
