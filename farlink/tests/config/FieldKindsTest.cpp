// Every field kind of the record engine in both directions, on one small record
// whose expected bytes are written out by hand, and the record policies' heads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/crypto/ConfigScramble.h"
#include "base/globalcontrol/LastError.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

using Bytes = std::vector<uint8_t>;

namespace {

constexpr RemapPair kDec[] = {{1, 0}, {9, 9}};
constexpr RemapPair kEnc[] = {{0, 1}, {9, 9}};
// The two directions are not inverses. The wire value 5 matches no pair of kDec and is read as 1;
// that 1 matches no pair of kEnc and goes out as 3.
constexpr RemapTable kMap{kDec, 2, 1, kEnc, 2, 3, 0};

constexpr FieldDesc kSubFields[] = {fld::U16(0, 0), fld::Byte(2, 2)};
// Four bytes on each side with the last one unused; kKindFields repeats this record twice at a
// step of 4.
FLK_RECORD(kSub, kSubFields, 4, 4, 0, 0);

// wire offset : API offset
constexpr FieldDesc kKindFields[] = {
    fld::Bytes(4, 4, 3),                 // w 4..6   a 4..6
    fld::U16(8, 8),                      // w 8..9   a 8..9
    fld::U32(10, 12),                    // w 10..13 a 12..15
    fld::U32Raw(14, 16),                 // w 14..17 a 16..19
    fld::LowByteOfU32(18, 20),           // w 18..21 a 20
    fld::Flags(22, 24, 10),              // w 22..23 a 24..33
    fld::FlagsBE32(24, 34, 5),           // w 24..27 a 34..38
    fld::FirstSetBit(28, 40),            // w 28..31 a 40..43
    fld::Ipv4Net(32, 44),                // w 32..35 a 44..59
    fld::Ipv4Host(36, 60),               // w 36..39 a 60..75
    fld::Milli16(40, 76),                // w 40..41 a 76..79
    fld::Schedule96(42, 80),             // w 42     a 80
    fld::StreamFlag(43, 81, true),       // w 43     a 81
    fld::Remap(44, 82, &kMap),           // w 44     a 82
    fld::Inverted(45, 83),               // w 45     a 83
    fld::Time8(46, 84),                  // w 46..53 a 84..91
    fld::ConstWire(54, 2, 0x1234),       // w 54..55
    fld::ConstApi(92, 4, 77),            //          a 92..95
    fld::Limit16(56, 96, 100),           // w 56..57 a 96..97
    fld::Nested(58, 98, &kSub, 2, 4, 4), // w 58..65 a 98..105
    fld::OneWay(fld::U32(66, 108), DIR_GET),
    fld::Scrambled(70, 112, 8),          // w 70..77 a 112..119
    fld::Milli32Round(78, 120),          // w 78..81 a 120..123
};
// The wire form has 84 bytes and the API form 124, each with a 4-byte head. A new field needs room
// on both sides, and WireImage and the buffer sizes in the test have to follow.
FLK_RECORD(kKinds, kKindFields, 84, 124, 4, 4);
constexpr RecordPolicy kPolicy = Len32Policy("KindsTest");

// Builds the reply by hand rather than with the engine, so a mistake made alike in both directions
// cannot hide. Bytes not set here stay zero, among them 54 and 55, where the constant 0x1234 is
// expected only on a set.
Bytes WireImage()
{
    Bytes w(84, 0);
    // The head is the record's own wire size, big-endian; the whole conversion depends on its
    // being accepted.
    const uint8_t head[] = {0, 0, 0, 84};
    std::memcpy(&w[0], head, 4);
    const uint8_t b[] = {'a', 'b', 'c'};
    std::memcpy(&w[4], b, 3);
    w[8] = 0x12, w[9] = 0x34;
    w[10] = 0xDE, w[11] = 0xAD, w[12] = 0xBE, w[13] = 0xEF;
    w[14] = 1, w[15] = 2, w[16] = 3, w[17] = 4;
    // The 0x77 in the top byte is a decoy: only the low byte 0x42 may reach the API record.
    w[18] = 0x77, w[21] = 0x42;
    // Here bits are counted from the low bit of the first byte, so the 0x02 in the second byte is
    // flag 8 + 1 = 9.
    w[22] = 0x81, w[23] = 0x02;          // flags 0, 7, 9
    // This kind counts from the low bit of the last byte instead: 0x14 is 16 + 4, hence bits 4 and
    // 2.
    w[27] = 0x14;                        // bits 2 and 4
    w[31] = 0x08;                        // lowest set bit 3
    w[32] = 10, w[33] = 1, w[34] = 2, w[35] = 3;
    w[36] = 4, w[37] = 3, w[38] = 2, w[39] = 1;   // host-order integer of 1.2.3.4
    w[40] = 0x01, w[41] = 0xF4;          // 500 thousandths
    w[42] = 9;
    w[43] = 0x81;                        // 1 with bit 7
    w[44] = 5;
    w[45] = 0;
    w[46] = 0x07, w[47] = 0xEA, w[48] = 12, w[49] = 16, w[50] = 1, w[51] = 2, w[52] = 3, w[53] = 4;
    // 0x50 is 80, below the limit of 100, so the read must pass it unchanged.
    w[56] = 0x00, w[57] = 0x50;
    w[58] = 0x00, w[59] = 0x07, w[60] = 0x11;
    w[62] = 0x00, w[63] = 0x08, w[64] = 0x22;
    w[66] = 0, w[67] = 0, w[68] = 0, w[69] = 9;
    for (int i = 0; i < 8; ++i) {
        w[70 + i] = uint8_t(0x30 + i);
    }
    w[78] = 0xFF, w[79] = 0xFF, w[80] = 0xFF, w[81] = 0xFE;   // -2
    return w;
}

// Copies the value out instead of casting the pointer, because the buffer holds bytes and an
// offset need not be aligned for T. The caller keeps off + sizeof(T) within the buffer.
template <typename T> T At(const Bytes& b, size_t off)
{
    T v;
    std::memcpy(&v, &b[off], sizeof v);
    return v;
}

} // namespace

TEST(FieldKinds, EveryKindBothWays)
{
    // The 0xCC filling makes a field that was never written differ from the expected values below.
    Bytes wire = WireImage(), api(124, 0xCC);
    ASSERT_EQ(0, ConvertRecord(kKinds, kPolicy, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 1));
    // The API head carries the API record's size, 124, in host order, not the 84 that came on the
    // wire.
    EXPECT_EQ(124u, At<uint32_t>(api, 0));
    EXPECT_EQ(0, std::memcmp(&api[4], "abc", 3));
    EXPECT_EQ(0x1234, At<uint16_t>(api, 8));
    EXPECT_EQ(0xDEADBEEFu, At<uint32_t>(api, 12));
    EXPECT_EQ(0, std::memcmp(&api[16], &wire[14], 4));
    EXPECT_EQ(0x42, api[20]);
    // The 16-bit mask unfolds to one byte per flag, and only as many flags as the field declares
    // are written.
    const uint8_t flags[10] = {1, 0, 0, 0, 0, 0, 0, 1, 0, 1};
    EXPECT_EQ(0, std::memcmp(&api[24], flags, 10));
    const uint8_t be[5] = {0, 0, 1, 0, 1};
    EXPECT_EQ(0, std::memcmp(&api[34], be, 5));
    EXPECT_EQ(3u, At<uint32_t>(api, 40));
    EXPECT_STREQ("10.1.2.3", reinterpret_cast<const char*>(&api[44]));
    EXPECT_STREQ("1.2.3.4", reinterpret_cast<const char*>(&api[60]));
    EXPECT_EQ(0.5f, At<float>(api, 76));
    EXPECT_EQ(6, api[80]);
    // Bit 7 stays as it is while the low part 1 becomes 0; the set below has to turn 0x80 back
    // into 0x81.
    EXPECT_EQ(0x80, api[81]);
    EXPECT_EQ(1, api[82]);
    EXPECT_EQ(1, api[83]);
    EXPECT_EQ(2026, At<uint16_t>(api, 84));
    EXPECT_EQ(4, api[91]);
    // This value comes from the field description, and no wire byte feeds it.
    EXPECT_EQ(77u, At<uint32_t>(api, 92));
    EXPECT_EQ(0x50, At<uint16_t>(api, 96));
    EXPECT_EQ(7, At<uint16_t>(api, 98));
    // Third byte of the second nested item: 98 + 4 + 2 = 104. It shows that the step is applied on
    // the API side too.
    EXPECT_EQ(0x22, api[104]);
    EXPECT_EQ(9u, At<uint32_t>(api, 108));
    // The expected text is made by running the same scramble over a copy of the wire bytes, so
    // this test proves where and over what length it is applied, not the scramble itself.
    Bytes plain(&wire[70], &wire[78]);
    ScrambleConfigBuffer(plain.data(), 8);
    EXPECT_EQ(0, std::memcmp(&api[112], plain.data(), 8));

    // The set starts from 0xCC, so the zeros expected at bytes 18 and 69 must have been produced
    // by the conversion.
    Bytes back(84, 0xCC);
    // Changing one byte is enough because the high byte at 97 is already zero from the read of 80.
    api[96] = 200;   // above the limit of 100
    const float negative = -0.0015f;   // half away from zero: -2
    std::memcpy(&api[120], &negative, 4);
    ASSERT_EQ(0, ConvertRecord(kKinds, kPolicy, WireSpan{back.data(), back.size()}, ApiSpan{api.data(), api.size()}, 0));
    EXPECT_EQ(84, back[3]);
    // Covers wire bytes 4 to 17, including the unused byte 7, which has to come out as zero.
    EXPECT_EQ(0, std::memcmp(&back[4], &wire[4], 14));   // bytes and words
    EXPECT_EQ(0, back[18]);                              // only the low byte is carried
    EXPECT_EQ(0x42, back[21]);
    // The index 3 is turned back into a mask with that one bit, 0x08. The comparison works because
    // the wire image had no higher bit set in that word.
    EXPECT_EQ(0, std::memcmp(&back[22], &wire[22], 10)); // flags, big-endian flags, first set bit
    EXPECT_EQ(0, std::memcmp(&back[32], &wire[32], 10)); // both IPv4 forms, thousandths
    EXPECT_EQ(9, back[42]);
    EXPECT_EQ(0x81, back[43]);
    EXPECT_EQ(3, back[44]);                              // "on" goes out as 3
    EXPECT_EQ(0, back[45]);
    EXPECT_EQ(0, std::memcmp(&back[46], &wire[46], 8));
    // The constant is written on the set although the reply held zeros there, and the read above
    // did not object to them.
    EXPECT_EQ(0x12, back[54]);
    EXPECT_EQ(0x34, back[55]);
    EXPECT_EQ(100, back[57]);
    // A set can change the caller's record: the value cut down to the limit is stored back into
    // the API buffer.
    EXPECT_EQ(100, At<uint16_t>(api, 96));               // written back
    EXPECT_EQ(0, std::memcmp(&back[58], &wire[58], 8));
    EXPECT_EQ(0, back[69]);                              // carried to the caller only
    EXPECT_EQ(0, std::memcmp(&back[70], &wire[70], 8));  // the scramble undone on the way out
    EXPECT_EQ(0, std::memcmp(&back[78], &wire[78], 4));
}

namespace {
constexpr FieldDesc kHeadFields[] = {fld::Byte(4, 4)};
// Eight bytes with a single field after the head, so the outcome of the rows below depends on the
// head alone.
FLK_RECORD(d, kHeadFields, 8, 8, 4, 4);
} // namespace

TEST(FieldKinds, HeadsOfThePolicies)
{
    // In the 16-bit forms the first two bytes are the length and the third is the version: Len16V0
    // wants 0, Len16V1 wants 1 and Len16Any takes 5. For this 8-byte record AtLeast16 takes 9 and
    // refuses 7, while MoreThanTotal refuses 8 itself and needs 9.
    struct {
        HeadForm head;
        HeadCompare cmp;
        uint8_t w[4];
        int result;
    } rows[] = {
        {HeadForm::Len32, HeadCompare::Equal, {0, 0, 0, 8}, 0},
        {HeadForm::Len32, HeadCompare::Equal, {0, 0, 0, 9}, -1},
        {HeadForm::Len16V0, HeadCompare::Equal, {0, 8, 0, 0}, 0},
        {HeadForm::Len16V0, HeadCompare::Equal, {0, 8, 1, 0}, -1},
        {HeadForm::Len16V1, HeadCompare::Equal, {0, 8, 1, 0}, 0},
        {HeadForm::Len16Any, HeadCompare::Equal, {0, 8, 5, 0}, 0},
        {HeadForm::Versioned, HeadCompare::Equal, {0, 8, 0, 0}, 0},
        {HeadForm::Versioned, HeadCompare::Equal, {0, 9, 0, 0}, -1},
        {HeadForm::Versioned, HeadCompare::AtLeast16, {0, 9, 2, 0}, 0},
        {HeadForm::Versioned, HeadCompare::AtLeast16, {0, 7, 2, 0}, -1},
        {HeadForm::Versioned, HeadCompare::MoreThanTotal, {0, 8, 2, 0}, -1},
        {HeadForm::Versioned, HeadCompare::MoreThanTotal, {0, 9, 2, 0}, 0},
    };
    for (auto& r : rows) {
        // The 6 is the error number that a refused head leaves behind, as checked below.
        RecordPolicy p{"HeadTest", r.head, r.cmp, ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};
        Bytes w(r.w, r.w + 4), api(8);
        // The buffer is always 8 bytes, even where the head claims 9, so it is the compare rule
        // that decides and not the amount of data.
        w.resize(8);
        SetLastErrorNumber(0);
        EXPECT_EQ(r.result, ConvertRecord(d, p, WireSpan{w.data(), 8}, ApiSpan{api.data(), 8}, 1)) << int(r.head);
        if (r.result != 0) {
            EXPECT_EQ(6u, GetLastErrorNumber());
        }
    }
    // The record-version rule: a versioned reply read with a record version is left alone.
    RecordPolicy p{"HeadTest", HeadForm::Versioned, HeadCompare::AtLeast16, ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17,
                   true};
    Bytes w = {0, 8, 3, 0, 1, 2, 3, 4}, api(8, 0xAB);
    // The result is 0 although nothing was converted, so success alone does not mean that the
    // record was filled.
    EXPECT_EQ(0, ConvertRecord(d, p, WireSpan{w.data(), 8}, ApiSpan{api.data(), 8}, 1, 3));
    EXPECT_EQ(0xAB, api[0]);
    Bytes out(8, 0x11);
    EXPECT_EQ(0, ConvertRecord(d, p, WireSpan{out.data(), 8}, ApiSpan{api.data(), 8}, 0, 3));
    // On a set the record version goes into the third head byte, while the field at byte 4 keeps
    // its old 0x11.
    EXPECT_EQ(3, out[2]);
    EXPECT_EQ(0x11, out[4]);
}

namespace {

constexpr FieldDesc kArmA[] = {fld::U32(0, 0)};
FLK_RECORD(kUnionA, kArmA, 4, 4, 0, 0);
// The two fields change places between wire and API, so picking the wrong arm cannot give the
// right bytes by accident.
constexpr FieldDesc kArmB[] = {fld::U16(0, 2), fld::Byte(2, 0)};
FLK_RECORD(kUnionB, kArmB, 4, 4, 0, 0);
// The first number of an arm is compared with the kind byte; a kind found in no arm converts
// nothing.
constexpr UnionArm kArms[] = {{1, &kUnionA}, {2, &kUnionB}};
constexpr FieldDesc kUnionFields[] = {
    fld::Byte(4, 4),
    fld::Union(8, 8, 8, 8, 4, 4, kArms),
    fld::Milli32Plus360(16, 16),
};
// The union takes bytes 8 to 15 on both sides, though its arms use only 4 of them, and the angle
// follows at 16.
FLK_RECORD(kUnionRec, kUnionFields, 20, 20, 4, 4);
constexpr RecordPolicy kUnionPolicy = Len32Policy("UnionTest");

} // namespace

TEST(FieldKinds, UnionsChosenByTheirKindByte)
{
    // The API bytes are written for a little-endian host. In the second row 0x1234 moves to offset
    // 2 as 34 12, 0x56 moves to offset 0, and the byte between them stays zero.
    struct {
        uint8_t kind;
        uint8_t wire[4];
        uint8_t api[4];
    } rows[] = {
        {1, {0x01, 0x02, 0x03, 0x04}, {0x04, 0x03, 0x02, 0x01}},
        {2, {0x12, 0x34, 0x56, 0x00}, {0x56, 0x00, 0x34, 0x12}},
        {7, {0x12, 0x34, 0x56, 0x78}, {0, 0, 0, 0}},   // unknown kind: left zero
    };
    for (auto& r : rows) {
        // With 0xEE underneath, the zeros expected for the unknown kind prove that the union's
        // place was cleared.
        Bytes w(20, 0), a(20, 0xEE);
        w[3] = 20;
        w[4] = r.kind;
        std::memcpy(&w[8], r.wire, 4);
        ASSERT_EQ(0, ConvertRecord(kUnionRec, kUnionPolicy, WireSpan{w.data(), 20}, ApiSpan{a.data(), 20}, 1));
        EXPECT_EQ(0, std::memcmp(&a[8], r.api, 4)) << int(r.kind);
        Bytes back(20, 0xEE);
        ASSERT_EQ(0, ConvertRecord(kUnionRec, kUnionPolicy, WireSpan{back.data(), 20}, ApiSpan{a.data(), 20}, 0));
        // Kind 7 has no arm to send, so its bytes are not compared. Kind 2 is compared over 3
        // bytes only, because its arm does not carry the fourth.
        if (r.kind != 7) {
            EXPECT_EQ(0, std::memcmp(&back[8], r.wire, r.kind == 2 ? 3 : 4)) << int(r.kind);
        }
    }
    // The +360 form: wire (value + 360) thousandths.
    Bytes w(20, 0), a(20);
    w[3] = 20;
    // -1.5 is sent as 358.5, or 358500 thousandths; the offset keeps negative angles unsigned on
    // the wire.
    const uint32_t v = 360000 - 1500;   // -1.5
    w[16] = uint8_t(v >> 24), w[17] = uint8_t(v >> 16), w[18] = uint8_t(v >> 8), w[19] = uint8_t(v);
    ASSERT_EQ(0, ConvertRecord(kUnionRec, kUnionPolicy, WireSpan{w.data(), 20}, ApiSpan{a.data(), 20}, 1));
    float f;
    std::memcpy(&f, &a[16], 4);
    // Floats near 360 are about 0.00003 apart, so taking 360 off again may leave a small error.
    // The set must still round back to the same thousandth.
    EXPECT_NEAR(-1.5f, f, 1e-4f);
    Bytes back(20);
    ASSERT_EQ(0, ConvertRecord(kUnionRec, kUnionPolicy, WireSpan{back.data(), 20}, ApiSpan{a.data(), 20}, 0));
    EXPECT_EQ(0, std::memcmp(&back[16], &w[16], 4));
}

TEST(FieldKinds, BatchRules)
{
    constexpr RecordPolicy p{"BatchTest", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6,
                             17, false};
    static constexpr FieldDesc kItem[] = {fld::U32(0, 0)};
    FLK_RECORD(item, kItem, 4, 4, 0, 0);
    // A count word of 3 followed by the items 1, 2 and 3, each a big-endian word.
    Bytes wire = {0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    Bytes api(64, 0);
    uint32_t done = 0;
    const BatchRule lead{BatchZero::OneItem, true, true, true};
    // With a count of 0xFFFFFFFF the number of items is taken from the leading word of the reply.
    EXPECT_EQ(0, ConvertBatch(item, p, lead, 0xFFFFFFFF, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), 64}, 1,
                              &done));
    EXPECT_EQ(3u, done);
    EXPECT_EQ(3, api[8]);
    // A count of zero means one item under BatchZero::OneItem; under NoItem below it succeeds with
    // none.
    EXPECT_EQ(0, ConvertBatch(item, p, lead, 0, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), 64}, 1, &done));
    EXPECT_EQ(1u, done);
    const BatchRule none{BatchZero::NoItem, false, false, true};
    EXPECT_EQ(0, ConvertBatch(item, p, none, 0, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), 64}, 1, &done));
    EXPECT_EQ(0u, done);
    // This rule has no leading word to take the number from, so 0xFFFFFFFF is refused as the
    // caller's error, 17.
    EXPECT_EQ(-1, ConvertBatch(item, p, none, 0xFFFFFFFF, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), 64},
                               1, &done));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // A leading count beyond the reply, a caller record too small.
    Bytes huge = {0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 1};
    // The word claims 4294967280 items while only 4 bytes follow it. The fault lies in the reply,
    // so the error is 6.
    EXPECT_EQ(-1, ConvertBatch(item, p, lead, 0xFFFFFFFF, WireSpan{huge.data(), huge.size()}, ApiSpan{api.data(), 64}, 1,
                               &done));
    EXPECT_EQ(6u, GetLastErrorNumber());
    // Three items of 4 bytes need 12, and the caller offers 8; this time the error is 17.
    EXPECT_EQ(-1, ConvertBatch(item, p, lead, 3, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), 8}, 1, &done));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // Set: the count word is written before the items.
    Bytes out(16, 0xAA);
    // The API buffer still holds 1, 2 and 3 from the first call, which is why the output must
    // equal the reply. Moving this step or clearing the buffer would change the expected bytes.
    EXPECT_EQ(0, ConvertBatch(item, p, lead, 3, WireSpan{out.data(), out.size()}, ApiSpan{api.data(), 12}, 0, &done));
    EXPECT_EQ(wire, out);
}

namespace {

// A record of the alarm kind: a 24-byte address pair, a tenths value, and a
// trailing text whose length byte sits at the end of a 36-byte fixed head.
constexpr FieldDesc kTailFields[] = {
    fld::IpPair24(4, 40, true),    // w 4..27  a 40..183
    fld::Tenths16(28, 184),        // w 28..29 a 184..187
    fld::Byte(30, 188),
};
FLK_RECORD(kTailRec, kTailFields, 36, 192, 4, 0);
// The length byte is the last of the 36 head bytes, and the text goes to API offset 4. Its 32
// bytes end at 36, before the address pair at 40.
FLK_POLICY(kTailPolicy, kTailRec, VersionedTailPolicy("TailTest", 35, 4, ApiSizeRule::LeaveZero));

// The validator's refusals: a pair of neither form, a tenths value sent, a text
// that would land on a field.
constexpr FieldDesc kPair22[] = {fld::IpPair(4, 4, false, 22)};
constexpr RecordDesc kPair22Rec{kPair22, 1, 32, 160, 4, 4};
// The refusals are asserted at compile time, so a validator that starts to accept one of these
// stops the build.
static_assert(!ValidateRecord(kPair22Rec), "a 22-byte address pair is refused");
// DIR_BOTH asks for both directions, but a tenths value can only be read.
constexpr FieldDesc kTenthsSet[] = {fld::OneWay(fld::Tenths16(4, 4), DIR_BOTH)};
constexpr RecordDesc kTenthsSetRec{kTenthsSet, 1, 8, 8, 4, 4};
static_assert(!ValidateRecord(kTenthsSetRec), "a tenths value carried on a set is refused");
// Offset 170 lies inside the address pair, which fills API bytes 40 to 183.
static_assert(!ValidatePolicy(kTailRec, VersionedTailPolicy("TailTest", 35, 170)), "text over the address pair");
static_assert(!ValidatePolicy(kTailRec, VersionedTailPolicy("TailTest", 35, 170 + 32)), "text beyond the record");
// The head is bytes 0 to 35, so 35 is the last offset the length byte can have.
static_assert(!ValidatePolicy(kTailRec, VersionedTailPolicy("TailTest", 36, 4)), "length byte outside the head");

// The length in the head and the size of the text are separate arguments, so a row can make them
// disagree.
Bytes TailWire(uint8_t version, uint16_t len, uint8_t tail)
{
    Bytes w(36 + tail, 0);
    w[0] = uint8_t(len >> 8);
    w[1] = uint8_t(len);
    w[2] = version;
    w[4] = 10, w[5] = 0, w[6] = 0, w[7] = 1;   // read as a host-order integer: 1.0.0.10
    const uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(&w[8], v6, 16);
    w[24] = w[25] = w[26] = w[27] = 0xEE;      // the pair's last 4 bytes carry nothing
    w[28] = 0x00, w[29] = 123;                 // 12.3 in tenths
    w[30] = 7;
    w[35] = tail;
    for (uint8_t i = 0; i < tail; ++i) {
        w[36 + i] = uint8_t('A' + i % 26);
    }
    return w;
}

} // namespace

TEST(FieldKinds, TrailingTextTenthsAndTheLongAddressPair)
{
    // A good version 1 reply states head plus text, 36 + 5 = 41. Under version 0 the length is
    // ignored, so 999 passes. A reply that contradicts itself or is cut short gives error 6, and a
    // text over 32 bytes gives 17.
    struct {
        const char* what;
        Bytes wire;
        int result;
        uint32_t error;
    } rows[] = {
        {"version 1, length says head + text", TailWire(1, 36 + 5, 5), 0, 0},
        {"version 1, no text", TailWire(1, 36, 0), 0, 0},
        {"version 1, full text", TailWire(1, 36 + 32, 32), 0, 0},
        {"version 0 says no length", TailWire(0, 999, 5), 0, 0},
        {"version 1, length disagrees", TailWire(1, 36, 5), -1, 6},
        {"text longer than 32", TailWire(1, 36 + 33, 33), -1, 17},
        {"text beyond the reply", [] { Bytes w = TailWire(1, 41, 5); w.resize(39); return w; }(), -1, 6},
        {"head cut short", [] { Bytes w = TailWire(0, 0, 0); w.resize(35); return w; }(), -1, 6},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> w(r.wire), a(192, 0xCC);
        SetLastErrorNumber(0);
        EXPECT_EQ(r.result, ConvertRecord(kTailRec, kTailPolicy, WireSpan{w.data(), w.size()}, ApiSpan{a.data(), 192}, 1));
        if (r.result != 0) {
            EXPECT_EQ(r.error, GetLastErrorNumber());
            continue;
        }
        const uint8_t tail = w[35];
        EXPECT_EQ(0, std::memcmp(&a[4], &w[36], tail));
        // For the full 32 letters this is byte 36, so even the longest text is followed by a zero
        // before the pair begins.
        EXPECT_EQ(0, a[4 + tail]);   // the rest of the text's place is cleared
        EXPECT_STREQ("1.0.0.10", reinterpret_cast<const char*>(&a[40]));
        // Within the pair's API form the IPv6 text begins 16 bytes after the IPv4 text, 40 + 16 =
        // 56.
        EXPECT_STREQ("2001:db8::1", reinterpret_cast<const char*>(&a[56]));
        EXPECT_EQ(12.3f, At<float>(a, 184));
        EXPECT_EQ(7, a[188]);
    }
    // These records only come from devices.
    Bytes out(36), api(192);
    SetLastErrorNumber(0);
    // The refusal is reported as error 17, even though both buffers are large enough.
    EXPECT_EQ(-1, ConvertRecord(kTailRec, kTailPolicy, WireSpan{out.data(), 36}, ApiSpan{api.data(), 192}, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());

    // On a set the 24-byte pair sends its last 4 bytes as zero, even where the
    // record is not cleared first.
    static constexpr FieldDesc kPairFields[] = {fld::IpPair24(0, 0, false)};
    FLK_RECORD(pairRec, kPairFields, 24, 144, 0, 0);
    constexpr RecordPolicy keep{"PairTest", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero,
                                ClearRule::Nothing, 6, 17, false};
    Bytes text(144, 0), wire(24, 0xEE);
    // The copied lengths, 9 and 4, include the terminators.
    std::memcpy(&text[0], "10.0.0.1", 9);
    std::memcpy(&text[16], "::1", 4);
    ASSERT_EQ(0, ConvertRecord(pairRec, keep, WireSpan{wire.data(), 24}, ApiSpan{text.data(), 144}, 0));
    // With false as the last argument the IPv4 bytes keep network order. The tail record passes
    // true, and there the same 10 0 0 1 reads as 1.0.0.10.
    const uint8_t want[24] = {10, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(wire.data(), want, 24));
}
