// The SRTP layer against RFC 3711's test vectors and libsrtp2's own
// receiving code.
#include "ShubSrtpContext.h"
#include "SrtpReceiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using rtsptest::SrtpReceiver;
using Bytes = std::vector<uint8_t>;

namespace {

// Turns pairs of hex digits into bytes, so "2B7E" gives 0x2B, 0x7E. An odd last digit is dropped,
// and an empty string gives no bytes.
Bytes Hex(const std::string& h)
{
    Bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
    return b;
}

// Parameters matching the policy SrtpReceiver sets up: a 30-byte master key (16 key, 14 salt) and
// an 80-bit tag, hence 10 bytes. The copy takes its length from key30, so that must fit masterKey.
SHUB_SRTP_PARAM Param(uint32_t ssrc, const Bytes& key30)
{
    SHUB_SRTP_PARAM p{};
    p.direction = 1;
    p.ssrc = ssrc;
    p.services = 3;
    p.cipherType = 1;
    p.cipherKeyLen = 30;
    p.authType = 3;
    p.authKeyLen = 20;
    p.authTagLen = 10;
    memcpy(p.masterKey, key30.data(), key30.size());
    return p;
}

// Builds a plain RTP packet of exactly size bytes. Size must be at least 12, or 24 with the
// extension, since the header writes are unchecked.
Bytes Packet(uint32_t ssrc, uint16_t seq, size_t size, bool extension = false)
{
    Bytes b(size);
    // 0x80 is RTP version 2; 0x90 adds the extension bit.
    b[0] = extension ? 0x90 : 0x80;
    b[1] = 96;
    b[2] = static_cast<uint8_t>(seq >> 8);
    b[3] = static_cast<uint8_t>(seq);
    b[4] = 0x12;
    b[8] = static_cast<uint8_t>(ssrc >> 24);
    b[9] = static_cast<uint8_t>(ssrc >> 16);
    b[10] = static_cast<uint8_t>(ssrc >> 8);
    b[11] = static_cast<uint8_t>(ssrc);
    size_t at = 12;
    if (extension) {
        b[12] = 0xBE;
        b[13] = 0xDE;
        b[15] = 2; // two words
        for (size_t i = 16; i < 24; ++i)
            b[i] = static_cast<uint8_t>(0xE0 + i);
        at = 24;
    }
    // The fill depends on seq, so neighbouring packets differ in payload too.
    for (size_t i = at; i < size; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + seq);
    return b;
}

// The master key is bytes 0 to 15 and the master salt bytes 16 to 29, which is why the derivations
// below pass data() + 16.
const Bytes kKey = Hex("E1F97A0D3E018BE0D64FA32C06DE41390EC675AD498AFEEBB6960B3AABE6");

TEST(SrtpTest, Rfc3711KeyStreamAndKeyDerivationVectors)
{
    // B.2: the AES-CM key stream of session key 2B7E..., salt F0F1...FD.
    Bytes key = Hex("2B7E151628AED2A6ABF7158809CF4F3C"), salt = Hex("F0F1F2F3F4F5F6F7F8F9FAFBFCFD");
    uint8_t stream[48];
    // Label 0 leaves the salt unchanged in the counter block, so derivation yields the bare key
    // stream. 48 bytes span three AES blocks, so the counter's increment is tested as well.
    ASSERT_TRUE(SHUB_SrtpContext::DeriveKey(key.data(), salt.data(), 0, stream, 48));
    EXPECT_EQ(Hex("E03EAD0935C95E80E166B16DD92B4EB4D23513162B02D0F72A43A2FE4A5F97AB41E95B3BB0A2E8DD477901E4FCA894C0"),
              Bytes(stream, stream + 48));
    // B.3: key derivation from master key E1F9... and salt 0EC6....
    uint8_t out[20];
    ASSERT_TRUE(SHUB_SrtpContext::DeriveKey(kKey.data(), kKey.data() + 16, 0, out, 16));
    EXPECT_EQ(Hex("C61E7A93744F39EE10734AFE3FF7A087"), Bytes(out, out + 16));
    // Label 2 derives the 14-byte session salt; label 1 below derives the 20-byte authentication
    // key, and label 0 above the cipher key.
    ASSERT_TRUE(SHUB_SrtpContext::DeriveKey(kKey.data(), kKey.data() + 16, 2, out, 14));
    EXPECT_EQ(Hex("30CBBC08863D8C85D49DB34A9AE1"), Bytes(out, out + 14));
    ASSERT_TRUE(SHUB_SrtpContext::DeriveKey(kKey.data(), kKey.data() + 16, 1, out, 20));
    EXPECT_EQ(Hex("CEBE321F6FF7716B6FD4AB49AF256A156D38BAA4"), Bytes(out, out + 20));
}

TEST(SrtpTest, ProtectedPacketsUnprotectWithLibsrtp)
{
    SHUB_SrtpContext ctx;
    SHUB_SRTP_PARAM p = Param(123, kKey);
    ASSERT_EQ(0, ctx.AddStream(&p));
    EXPECT_EQ(0, ctx.FindStream(123));
    SrtpReceiver rx(kKey.data(), 123);
    ASSERT_TRUE(rx.Ok());
    // 100 bytes become 110: header unchanged, 88 payload bytes encrypted, a
    // 10-byte tag; then a run across the sequence number's wrap, and a
    // packet with a header extension, which stays clear.
    std::vector<Bytes> sent;
    sent.push_back(Packet(123, 65530, 100));
    // The uint16_t counter runs 65531 to 65535, wraps to 0 and stops before 6, giving 11 packets
    // of varying size, such as 91 bytes for 65531 and 60 for 0.
    for (uint16_t s = 65531; s != 6; ++s)
        sent.push_back(Packet(123, s, 60 + s % 50));
    sent.push_back(Packet(123, 6, 100, true));
    for (size_t i = 0; i < sent.size(); ++i) {
        Bytes b = sent[i];
        // Protect is given the length including the tag, so the caller adds the 10 bytes first.
        b.resize(b.size() + 10);
        ASSERT_EQ(0, ctx.Protect(b.data(), static_cast<int32_t>(b.size())));
        // With the extension bit set, 12 header bytes, a 4-byte extension header and two 4-byte
        // words make 24 clear bytes.
        size_t clear = (b[0] & 0x10) ? 24 : 12;
        EXPECT_TRUE(std::equal(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(clear), sent[i].begin()));
        EXPECT_FALSE(std::equal(b.begin() + static_cast<std::ptrdiff_t>(clear), b.end() - 10,
                                sent[i].begin() + static_cast<std::ptrdiff_t>(clear)));
        if (i == 0)
            EXPECT_EQ(110u, b.size());
        // The receiver counts the wrap for itself, so a sender that disagreed on the rollover
        // would fail authentication here and give an empty result.
        EXPECT_EQ(sent[i], rx.Unprotect(b)) << "packet " << i;
    }
    // The same index again fails.
    Bytes again = sent.back();
    again.resize(again.size() + 10);
    // Sequence number 6 was the last one protected, so this repeats an index already used.
    EXPECT_EQ(static_cast<int32_t>(0x80000003), ctx.Protect(again.data(), static_cast<int32_t>(again.size())));
    // A packet whose SSRC has no stream is left as it is.
    Bytes other = Packet(77, 1, 50);
    Bytes copy = other;
    // With no stream there is no tag to make room for, and Protect still returns 0, so the result
    // alone doesn't show that a packet was encrypted.
    EXPECT_EQ(0, ctx.TagRoom(77));
    EXPECT_EQ(0, ctx.Protect(copy.data(), static_cast<int32_t>(copy.size())));
    EXPECT_EQ(other, copy);
    // Too short.
    EXPECT_EQ(static_cast<int32_t>(0x80000003), ctx.Protect(copy.data(), 11));
}

TEST(SrtpTest, RefusedTypesSetUpNoStream)
{
    SHUB_SrtpContext ctx;
    SHUB_SRTP_PARAM cipher2 = Param(5, kKey), auth1 = Param(6, kKey);
    cipher2.cipherType = 2;
    auth1.authType = 1;
    EXPECT_EQ(static_cast<int32_t>(0x80000003), ctx.AddStream(&cipher2));
    EXPECT_EQ(static_cast<int32_t>(0x80000003), ctx.AddStream(&auth1));
    EXPECT_EQ(static_cast<int32_t>(0x80000003), ctx.AddStream(nullptr));
    EXPECT_EQ(-1, ctx.FindStream(5));
    EXPECT_EQ(-1, ctx.FindStream(6));
    Bytes b = Packet(5, 1, 40), c = b;
    EXPECT_EQ(0, ctx.Protect(c.data(), static_cast<int32_t>(c.size())));
    EXPECT_EQ(b, c);
    // Three streams at most; the same SSRC twice changes nothing.
    for (uint32_t s = 1; s <= 4; ++s) {
        SHUB_SRTP_PARAM p = Param(s, kKey);
        EXPECT_EQ(0, ctx.AddStream(&p));
    }
    // The fourth AddStream also returned 0 though it stored nothing; only FindStream reveals that
    // the table was full.
    EXPECT_EQ(-1, ctx.FindStream(4));
    SHUB_SRTP_PARAM p = Param(1, kKey);
    EXPECT_EQ(0, ctx.AddStream(&p));
    // SSRC 1 sits at index 0, so the refused calls above took no slot and the repeated add didn't
    // move it.
    EXPECT_EQ(0, ctx.FindStream(1));
}

} // namespace
