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

// The span borrows the vector's bytes without copying them, so the vector must outlive it and keep
// its size. The picture tests rely on this: they compare the returned pointers with w.data().
WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }

} // namespace

// The same six values are written once in host order for mode 0 and once big-endian for mode 1.
// The two results must agree in every byte of the structure, not just in the fields a reader would
// think of.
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
        // The fills differ on purpose: a byte that neither call writes stays 0xA5 in one result
        // and 0x5A in the other, and the memcmp fails.
        std::memset(&a0, 0xA5, sizeof a0);
        std::memset(&a1, 0x5A, sizeof a1);
        ASSERT_EQ(0, ConvertAlarmInfo(0, W(host), &a0));
        ASSERT_EQ(0, ConvertAlarmInfo(1, W(big), &a1));
        EXPECT_EQ(0, std::memcmp(&a0, &a1, sizeof a0));
    }
}

TEST(AlarmEdges, PicturesOfRule1113LieBehindTheRecordInOrder)
{
    // Two pictures of 100 and 50 bytes with an empty one between them. The first starts at 1228,
    // right behind the record, the third at 1228 + 100 = 1328, and it ends at 1378, the last byte
    // of the buffer.
    const uint32_t lengths[8] = {100, 0, 50, 0, 0, 0, 0, 0};
    Bytes w(1228 + 150, 0);
    PutBe32(w.data(), 1228);
    for (int i = 0; i < 8; ++i) {
        // The length word of picture i stands at 492 + 76 * i, so at 492, 568, 644 and on to 1024
        // for the eighth.
        PutBe32(w.data() + 492 + 76 * i, lengths[i]);
    }
    ALARM_VCA_1113 api;
    ASSERT_EQ(0, ConvertVcaAlarm1113(W(w), &api));
    EXPECT_EQ(w.data() + 1228, api.struPics[0].pPic);
    // A length of 0 gives a null pointer and takes no room, so the third picture follows directly
    // on the first.
    EXPECT_EQ(nullptr, api.struPics[1].pPic);
    EXPECT_EQ(w.data() + 1328, api.struPics[2].pPic);
    for (int i = 3; i < 8; ++i) {
        EXPECT_EQ(nullptr, api.struPics[i].pPic) << i;
    }
    // The third picture one byte past what arrived: refused.
    Bytes cut(w.begin(), w.end() - 1);
    // The number is cleared first so that the 11 below can only come from this call. 1377 bytes
    // are left where the pictures end at 1378.
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertVcaAlarm1113(W(cut), &api));
    EXPECT_EQ(11u, GetLastErrorNumber());
}

// The lengths a, b, c and d go to 44, 48, 52 and 60 of a 220-byte record, and k.check decides
// whether their sum is held against what arrived. All rows return 0; what differs is which
// pointers come out set.
TEST(AlarmEdges, PlateResultPointersByTheCombinedLength)
{
    // There is no expected offset for a C pointer: in the row with A 0 and C 500 the picture comes
    // back through pPicA at 220. With A 100 and D 50, D lies at 220 + 100 = 320. With both A and C
    // set no pointer is given, although 100 + 500 matches the 600 bytes that follow.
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
        // The pointers start as null, so an expected null also covers a pointer that the converter
        // leaves alone.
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
    // The lengths announce 100 + 50 = 150 bytes of pictures and 149 are there.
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
    // 0xFFFFFC18 is -1000 as a signed 32-bit number, which in thousandths is -1.0. Read as
    // unsigned it would come out above four million.
    PutBe32(w.data() + 44, 0xFFFFFC18u);
    ALARM_SENSOR s;
    ASSERT_EQ(0, ConvertSensorAlarm(W(w), &s));
    EXPECT_EQ(-1.0f, s.fValue44);

    Bytes k(368, 0);
    PutBe32(k.data(), 368);
    // The 16-bit word at 142 counts tenths: 125 becomes 12.5, which a float holds exactly, so the
    // plain comparison is enough.
    PutBe16(k.data() + 128 + 14, 125);
    ALARM_KIND171 r;
    ASSERT_EQ(0, ConvertAlarmKind171(W(k), &r));
    EXPECT_EQ(12.5f, r.struEntries[0].fValue12);
}

// Byte 2 is the version and the first 16-bit word the length the record claims. Each record here
// claims one byte more than its known size, and only the version decides whether that is refused
// with 6 or accepted.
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
            // The caller gets the size of the known record, 416, and not the 417 the device
            // claimed.
            EXPECT_EQ(416u, api.dwSize);
            EXPECT_EQ(0x01020304u, api.dwValue4);
        }
    }
    Bytes h(197, 0);
    PutBe16(h.data(), 197);
    h[2] = 1;
    ALARM_HAND_OVER ho;
    EXPECT_EQ(0, ConvertHandOver(W(h), &ho));
    // Only the version byte changes between the two calls, so the length rule alone turns the
    // success into a refusal.
    h[2] = 0;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertHandOver(W(h), &ho));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

TEST(AlarmEdges, SmallRulesOfTheAlarmRecords)
{
    // 110: a byte of 0 at +5 reads as 255, any other stays.
    for (uint8_t v : {0, 1, 254}) {
        Bytes w(128, 0);
        w[5] = v;
        ALARM_KIND110 k;
        ASSERT_EQ(0, ConvertAlarmKind110(W(w), &k));
        EXPECT_EQ(v == 0 ? 255 : v, k.byValue5);
    }
    // 146: a length word of 289 is refused on the channel and taken by the listen twin.
    Bytes w146(289, 0);
    PutBe32(w146.data(), 289);
    ALARM_KIND146 k146;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertAlarmKind146(W(w146), &k146));
    EXPECT_EQ(6u, GetLastErrorNumber());
    EXPECT_EQ(0, ConvertAlarmKind146Listen(W(w146), &k146));
    // The defend-device V40 form: type 11 is refused; a record too short for the
    // union converts its head and leaves the union zero.
    Bytes d(32 + 4, 0);
    PutBe32(d.data(), 11);
    PutBe32(d.data() + 28, 4);
    DEFEND_DEV_ALARM_V40 v40;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertDefendDevAlarmV40(W(d), &v40));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // (Type 12: byte, bytes and a word; the address types would turn the zero union
    // into the texts of the zero address.)
    PutBe32(d.data(), 12);
    PutBe32(d.data() + 4, 77);
    // The head starts as 0xA5, so the 12, 77 and 2 checked below must have been written by the
    // call. The union starts as zero and must still be zero afterwards.
    std::memset(&v40, 0xA5, sizeof v40);
    std::memset(v40.byUnion, 0, sizeof v40.byUnion);
    ASSERT_EQ(0, ConvertDefendDevAlarmV40(W(d), &v40));
    EXPECT_EQ(12u, v40.dwAlarmType);
    EXPECT_EQ(77u, v40.dwWords[0]);
    EXPECT_EQ(2u, v40.dwItemCount);
    EXPECT_EQ(Bytes(748, 0), Bytes(v40.byUnion, v40.byUnion + 748));
}

// Byte 31 gives the length of the text behind the 32-byte head. From version 1 on the row pairs
// show the claimed length must be the sum, 32 + 5 = 37, while 38 is refused with 6.
TEST(AlarmEdges, TextedAlarmHeadRules)
{
    struct Row {
        const char* what;
        uint8_t version;
        uint16_t length;
        uint8_t tail;
        int result;
        uint32_t error;
    } rows[] = {
        {"version 1 saying 32 + tail", 1, 32 + 5, 5, 0, 0},
        {"version 1 saying another length", 1, 32 + 6, 5, -1, 6},
        {"version 0, the length not looked at", 0, 999, 5, 0, 0},
        {"a trailing text of 33", 0, 32 + 33, 33, -1, 17},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // 72 bytes are there in every row, so the text of 33, which would end at 65, is refused
        // for its length and not because bytes are missing.
        Bytes w(32 + 40, 0);
        PutBe16(w.data(), r.length);
        w[2] = r.version;
        w[31] = r.tail;
        ALARM_INFO_TEXT api;
        SetLastErrorNumber(0);
        EXPECT_EQ(r.result, ConvertAlarmInfoHeaded(1, W(w), &api));
        EXPECT_EQ(r.error, GetLastErrorNumber());
    }
}

TEST(AlarmEdges, SetupRecordGoesOnlyToTheDevice)
{
    ALARM_ARM_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.dwSize = 20;
    p.byOptionA = 1;
    p.byOptionB = 2;
    p.byOptionC = 3;
    p.byDefendV40 = 1;
    p.byOptionD = 4;
    Bytes api(sizeof p), wire(20, 0xA5);
    std::memcpy(api.data(), &p, sizeof p);
    ASSERT_EQ(0, ConvertAlarmSetupParam(W(wire), ApiSpan{api.data(), api.size()}, 0));
    // The size becomes a big-endian word, and 2, 3 and 4 land at 5, 7 and 8. A single 1 stands at
    // 4 although both byOptionA and byDefendV40 are set. The zeros matter too: they show that the
    // 0xA5 fill was overwritten up to byte 19.
    const Bytes want = {0, 0, 0, 20, 1, 2, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(want, wire);
    Bytes untouched(20, 0xA5);
    EXPECT_EQ(-1, ConvertAlarmSetupParam(W(untouched), ApiSpan{api.data(), api.size()}, 1));
    EXPECT_EQ(Bytes(20, 0xA5), untouched);
    // The caller's size word is in host order. With 19 in place of 20 the call must fail before it
    // writes anything to the wire buffer.
    PutHost<uint32_t>(api.data(), 19);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertAlarmSetupParam(W(untouched), ApiSpan{api.data(), api.size()}, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(Bytes(20, 0xA5), untouched);
}

TEST(AlarmEdges, HeatMapMatrixByItsTwoDimensions)
{
    // 4 x 5 needs 20 bytes behind the 192-byte record. 0xFFFF x 0xFFFF is 4294836225, too large
    // for a signed 32-bit product, and must be refused against the 64 bytes present instead of
    // wrapping to something small.
    struct Row {
        uint16_t width, height;
        size_t matrixBytes;
        int result;
        bool pointer;
    } rows[] = {
        {0, 40, 0, 0, false},    // a dimension of 0: no matrix
        {30, 0, 100, 0, false},
        {4, 5, 20, 0, true},
        {4, 5, 19, -1, false},   // one byte short of width x height: 11
        {0xFFFF, 0xFFFF, 64, -1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
        Bytes w(192 + r.matrixBytes, 0);
        PutBe16(w.data(), 192);
        PutBe16(w.data() + 60, r.width);
        PutBe16(w.data() + 62, r.height);
        ALARM_HEAT_MAP api;
        SetLastErrorNumber(0);
        ASSERT_EQ(r.result, ConvertHeatMapAlarm(W(w), &api));
        if (r.result == 0) {
            // api is not initialised, so for a dimension of 0 the null has to be written by the
            // converter.
            EXPECT_EQ(r.pointer ? w.data() + 192 : nullptr, api.pMatrix);
        } else {
            EXPECT_EQ(11u, GetLastErrorNumber());
        }
    }
}

// The copy must bring over values and lengths but leave the five destination pointers as they
// were. Had it taken over the source's pointers, dst would point into w and depend on its
// lifetime.
TEST(AlarmEdges, PlateResultCopyKeepsTheDestinationsPictures)
{
    Bytes w(220 + 30, 0);
    PutBe32(w.data(), 220);
    w[4] = 1;
    PutBe32(w.data() + 8, 0xA1B2C3D4);
    PutBe32(w.data() + 44, 10);
    PutBe32(w.data() + 48, 20);
    SNAP_PLATE_RESULT src;
    std::memset(&src, 0, sizeof src);
    ASSERT_EQ(0, ConvertSnapPlateResult(W(w), &src, w.size(), 1));
    ASSERT_NE(nullptr, src.pPicA);
    // The first two buffers are as long as the source's pictures, 10 and 20 bytes; the other three
    // stand for pictures of length 0.
    uint8_t a[10], b[20], d[1], e[1], f[1];
    SNAP_PLATE_RESULT dst;
    std::memset(&dst, 0xEE, sizeof dst);
    dst.pPicA = a, dst.pPicB = b, dst.pPicD = d, dst.pPicE = e, dst.pPicF = f;
    ASSERT_EQ(0, ConvertSnapPlateResultCopy(&dst, &src));
    EXPECT_EQ(a, dst.pPicA);
    EXPECT_EQ(b, dst.pPicB);
    EXPECT_EQ(d, dst.pPicD);
    EXPECT_EQ(e, dst.pPicE);
    EXPECT_EQ(f, dst.pPicF);
    EXPECT_EQ(sizeof dst, dst.dwSize);
    EXPECT_EQ(0xA1B2C3D4u, dst.dwValue8);
    EXPECT_EQ(10u, dst.dwPicLenA);
    EXPECT_EQ(20u, dst.dwPicLenB);
}
