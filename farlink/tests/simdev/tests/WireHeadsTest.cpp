// The wire examples, as hand-written bytes read back by the device's readers.
#include "Push.h"
#include "Resolve.h"
#include "WireHeads.h"

#include <gtest/gtest.h>

using namespace simdev;

namespace {

// Turns spaced hex text into bytes. A parse failure marks the test as failed but does not stop it,
// so the caller goes on with whatever was parsed.
Bytes Hex(const char* text)
{
    Bytes b;
    EXPECT_TRUE(ParseHex(text, b)) << text;
    return b;
}

struct HeadCase {
    const char* name;
    const char* hex;       // the head as a client writes it
    HeadKind kind;
    uint32_t total;
    uint8_t version;
    uint32_t command;
    uint32_t clientIPv4;
    uint32_t userId;
};

TEST(SimdevWireHeads, RequestHeadsDecodeFieldByField)
{
    const HeadCase cases[] = {
        // empty body: total 32
        {"empty body, device below 0x0300209C: 90", "00000020 5a 00 00 0000000000 00020000 0a01a8c0 00000007 021122334455 0000",
         HeadKind::Command, 32, 90, 0x20000, 0xC0A8010A, 7},
        // 0x111095 and 0x20501 carry 184 and 56 whatever the body
        {"0x111095, device at 0x0300209C: 99", "000000b8 63 00 00 0000000000 00111095 0100007f 00000001 021122334455 0000",
         HeadKind::Command, 184, 99, 0x111095, 0x7F000001, 1},
        {"0x20501", "00000038 5a 00 00 0000000000 00020501 0100007f 00000001 021122334455 0000",
         HeadKind::Command, 56, 90, 0x20501, 0x7F000001, 1},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = Hex(c.hex);
        // Fills the message up to its stated total, so 0xb8 grows the 32 head bytes to 184. The
        // max keeps the head from being shortened, and the filler 0xEE would stand out if body
        // bytes were read as head fields.
        b.resize(std::max<size_t>(b.size(), GetBe32(b.data())), 0xEE);
        RequestHead h;
        // The result is the length of the head, not the total of the message, so the three cases
        // return the same value despite totals of 32, 184 and 56.
        ASSERT_EQ(ReadRequestHead(b.data(), b.size(), h, 0x100000), kCmdHeadV4);
        EXPECT_EQ(h.kind, c.kind);
        EXPECT_EQ(h.total, c.total);
        EXPECT_EQ(h.version, c.version);
        EXPECT_EQ(h.command, c.command);
        EXPECT_EQ(h.clientIPv4, c.clientIPv4);
        EXPECT_EQ(h.userId, c.userId);
        EXPECT_EQ(h.mac[0], 0x02);
        EXPECT_EQ(h.mac[5], 0x55);
    }
    // Client 192.168.1.10 stands as 0A 01 A8 C0 at 16: the one little-endian field.
    Bytes b = Hex(cases[0].hex);
    EXPECT_EQ(ToHex(&b[16], 4), "0a01a8c0");
}

TEST(SimdevWireHeads, LoginHeadsInBothAddressForms)
{
    // IPv4: login word at 16, client at 24 (little-endian), MAC at 28, 3 at 34.
    Bytes v4 = Hex("00000054 63 00 000000000000 00010000 04013049 00000000 0a01a8c0 021122334455 03 00");
    // The text holds the 36 head bytes; 48 zeros bring the message to its stated total of 84.
    v4.resize(0x54, 0);
    RequestHead h;
    ASSERT_EQ(ReadRequestHead(v4.data(), v4.size(), h, 0x100000), kLoginHeadV4);
    EXPECT_EQ(h.kind, HeadKind::Login);
    EXPECT_EQ(h.version, 99);
    EXPECT_EQ(h.loginWord, 0x04013049u);
    EXPECT_EQ(h.clientIPv4, 0xC0A8010Au);
    EXPECT_EQ(h.byte34, 3);
    EXPECT_EQ(h.mac[1], 0x11);

    // IPv6: 52 bytes, MAC at 28, the client address at 36.
    Bytes v6 = Hex("00000034 5a 01 000000000000 00010010 04013049 00000000 00000000 021122334455 0000"
                   "00000000000000000000000000000001");
    RequestHead h6;
    // The 1 at byte 5 selects the IPv6 form. The total 0x34 is 52, the head alone, so no body has
    // to be added.
    ASSERT_EQ(ReadRequestHead(v6.data(), v6.size(), h6, 0x100000), kLoginHeadV6);
    EXPECT_EQ(h6.command, kCmdLoginCipher);
    EXPECT_EQ(h6.addressForm, 1);
    EXPECT_EQ(h6.clientIPv6[15], 1);
    EXPECT_EQ(h6.mac[0], 0x02);

    // The IPv6 command head: user id at 20, client address at 32.
    Bytes c6 = Hex("00000030 5a 01 000000000000 00010200 00000000 00010005 021122334455 0000"
                   "fe800000000000000000000000000002");
    RequestHead hc;
    // The same address form on a command head gives 48 bytes, 32 plus the 16 of the address. The
    // user id stays at 20, where the IPv4 form has it.
    ASSERT_EQ(ReadRequestHead(c6.data(), c6.size(), hc, 0x100000), kCmdHeadV6);
    EXPECT_EQ(hc.userId, 0x10005u);
    EXPECT_EQ(hc.clientIPv6[0], 0xFE);
    EXPECT_EQ(hc.clientIPv6[15], 2);
}

// Each case spoils one field of a 16-byte start and keeps the others acceptable, so a refusal can
// be traced to that field. A total of 15, for example, cannot even cover the 16 bytes already
// there.
TEST(SimdevWireHeads, RefusedHeadsAreMalformed)
{
    const struct {
        const char* name;
        const char* hex;
    } cases[] = {
        {"total 0", "00000000 5a 00 00 0000000000 00020000"},
        {"total 3", "00000003 5a 00 00 0000000000 00020000"},
        {"total below the head", "0000000f 5a 00 00 0000000000 00020000"},
        {"total far too large", "7fffffff 5a 00 00 0000000000 00020000"},
        {"version byte", "00000020 07 00 00 0000000000 00020000"},
        {"address form", "00000020 5a 05 00 0000000000 00020000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = Hex(c.hex);
        RequestHead h;
        // A refused head still reports 16 bytes, which sets it apart from the 0 that asks for more
        // input, and it carries a text with the reason.
        EXPECT_EQ(ReadRequestHead(b.data(), b.size(), h, 0x100000), 16u);
        EXPECT_EQ(h.kind, HeadKind::Malformed);
        EXPECT_FALSE(h.malformed.empty());
    }
    // Fewer than 16 bytes: wait for more.
    Bytes shortHead = Hex("00000020 5a 00 00");
    RequestHead h;
    // Seven bytes are too few to judge, so 0 comes back even though the total and version already
    // look right.
    EXPECT_EQ(ReadRequestHead(shortHead.data(), shortHead.size(), h, 0x100000), 0u);
}

// The head length at byte 5 has to suit the version at byte 4: 20 for versions 1 and 2, and 32 for
// version 3. Versions 5 and 9 show that later ones bring their own length, with 24 and 128
// accepted and 200 refused. Version 0 is a mismatch even with 32.
TEST(SimdevWireHeads, PushHeadVersionsAndContentLength)
{
    const struct {
        const char* name;
        uint8_t version, headLength;
        bool mismatch;
    } cases[] = {
        {"v1 with 20", 1, 20, false}, {"v2 with 20", 2, 20, false}, {"v3 with 32", 3, 32, false},
        {"v2 with 32", 2, 32, true},  {"v3 with 20", 3, 20, true},  {"v0", 0, 32, true},
        {"v5 with 24", 5, 24, false}, {"v9 with 128", 9, 128, false}, {"v5 with 200", 5, 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // At least 8 bytes, so that the fixed writes to bytes 0 to 5 stay inside the buffer
        // whatever length a case names.
        Bytes b(std::max<size_t>(c.headLength, 8), 0);
        b[0] = 0xD7; b[1] = 0xC9; b[2] = 0xCE; b[3] = 0xC4;
        b[4] = c.version;
        b[5] = c.headLength;
        // The content length is the last word of the head, so its place moves with the head
        // length: at 16 for 20 bytes, at 28 for 32 and at 124 for 128.
        if (c.headLength >= 8 && b.size() >= c.headLength)
            PutBe32(&b[c.headLength - 4], 0x123);
        PushHead h;
        size_t n = ReadPushHead(b.data(), b.size(), h);
        EXPECT_EQ(h.mismatch, c.mismatch);
        // After a mismatch the returned length and the content length are left unchecked; the flag
        // is the whole expectation.
        if (!c.mismatch) {
            EXPECT_EQ(n, c.headLength);
            EXPECT_EQ(h.contentLength, 0x123u);
        }
    }
    // Version 5 with head length 24 has its content length at 20.
    Bytes v5 = Hex("d7c9cec4 05 18 01 80 00111fff 00000000 00000001 000004d2");
    PushHead h;
    // 0x18 is the head length 24, and 0x04d2 in the last word is 1234.
    ASSERT_EQ(ReadPushHead(v5.data(), v5.size(), h), 24u);
    EXPECT_EQ(h.contentLength, 1234u);
    EXPECT_EQ(h.command, 0x111FFFu);
    // The version 3 head as written.
    EXPECT_EQ(ToHex(WritePushHead(3, 32, 0x111FFF, 5)),
              "d7c9cec4032001800011" "1fff0000000000000001" "00000000000000000000" "0005");
}

TEST(SimdevWireHeads, ResolveRequests)
{
    Bytes byName = WriteResolveRequest(1, "ab", "123", 0);
    ASSERT_EQ(byName.size(), 30u);
    // The leading length is little-endian and counts itself along with the rest of the request.
    EXPECT_EQ(GetLe32(byName.data()), 30u);
    ResolveRequest r;
    EXPECT_EQ(ReadResolveRequest(byName.data(), byName.size(), r), 30);
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.nickName, "ab");
    EXPECT_EQ(r.serial, "123");

    // The request by address: 0x15 is the whole length 21, byte 12 holds the kind 2, and the
    // little-endian 4 is the size of the address after it. The address itself is in network order,
    // so 0a000001 reads as 10.0.0.1.
    Bytes hand = Hex("15000000 0000000000000000 02 04000000 0a000001");
    ASSERT_EQ(hand.size(), 21u);
    EXPECT_EQ(ReadResolveRequest(hand.data(), hand.size(), r), 21);
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.ipv4, 0x0A000001u);
    // Writing the same request must give the hand-written bytes exactly, which ties the writer to
    // the layout and not merely to its own reader.
    EXPECT_EQ(WriteResolveRequest(2, "", "", 0x0A000001), hand);
    EXPECT_EQ(ToHex(&hand[17], 4), "0a000001");
}

// The answer opens with a version 3 push head of 32 bytes, seen as 03 20 at bytes 4 and 5, and 28
// bytes of content make up the 60. The address passed in stands at 32 in network order, and 0x1234
// is big-endian at 56.
TEST(SimdevWireHeads, UdpPushAnswerIsSixtyBytes)
{
    Bytes req = MakeUdpPushRequest();
    uint8_t addr[16] = {127, 0, 0, 2};
    Bytes a = ExpectedUdpPushAnswer(req.data(), req.size(), false, addr, 0x1234);
    ASSERT_EQ(a.size(), 60u);
    EXPECT_EQ(ToHex(a.data(), 8), "d7c9cec403200180");
    EXPECT_EQ(GetBe32(&a[8]), 0x111420u);
    EXPECT_EQ(GetBe32(&a[16]), 1u);
    EXPECT_EQ(ToHex(&a[32], 4), "7f000002");
    EXPECT_EQ(GetBe16(&a[56]), 0x1234);
}

TEST(SimdevWireHeads, LengthPrefixedBounds)
{
    Bytes m = WriteLengthPrefixed(Bytes{1, 2, 3});
    // The prefix counts its own 4 bytes, so a 3-byte body makes a message of 7.
    EXPECT_EQ(ReadLengthPrefixed(m.data(), m.size(), 5, 0x300000), 7);
    // With 5 of the 7 bytes present the answer is 0, meaning that the rest has to arrive first.
    EXPECT_EQ(ReadLengthPrefixed(m.data(), 5, 5, 0x300000), 0);
    Bytes four = {0, 0, 0, 4};
    // A total of 4 is below the minimum of 5 and gives -1, a refusal that more input cannot cure.
    // With a minimum of 4 the same bytes are a complete message without a body.
    EXPECT_EQ(ReadLengthPrefixed(four.data(), 4, 5, 0x300000), -1);
    EXPECT_EQ(ReadLengthPrefixed(four.data(), 4, 4, 0x600000), 4);
}

} // namespace
