// The login cryptography against oracles nobody here wrote: OpenSSL's command line,
// nettle (through the simulated device), Python's standard library and the published
// known answers of FIPS 46-3, RFC 1321, RFC 2202 and RFC 4648.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "Crypto.h"
#include "ProtocolValues.h"
#include "RunProgram.h"
#include "base/crypto/ConfigScramble.h"
#include "base/crypto/Des.h"
#include "base/crypto/DigitScramble.h"
#include "base/crypto/HmacMd5.h"
#include "base/crypto/LoginBase64.h"
#include "base/crypto/LoginCipher.h"
#include "base/crypto/LoginKey.h"
#include "base/crypto/LoginMd5.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "xrt/XrtTime.h"

using simdev::Bytes;
using simdev::ToHex;
using simdev_test::RunProgram;

namespace {

// Compares the login's ciphers, hashes, encodings and key records with results computed elsewhere.
// Inputs are fixed vectors or bytes from seeded generators, and results are mostly compared as hex
// text, so a failure prints readable values. The helpers wrap the code under test in byte vectors
// or run an outside program for the expected value. The login key and the HMAC pad bytes are
// shared by the whole process. A test that changes them has to put the defaults back, because
// others compare against the default key.
Bytes Hex(const std::string& text)
{
    Bytes b;
    EXPECT_TRUE(simdev::ParseHex(text, b)) << text;
    return b;
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string Python()
{
    // Prefers the system's interpreter over another one of the same name, and falls back to the
    // bare name where that path is not executable.
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// ECB over whole 8-byte blocks by the command line.
Bytes OpensslDes(const Bytes& key, const Bytes& data, bool decrypt, const char* cipher = "-des-ecb")
{
    // OpenSSL 3 keeps single DES in its legacy provider, and naming one provider stops the default
    // from loading by itself, so both are named. Without -nopad, encryption would append a padding
    // block and turn 16 bytes into 24.
    std::vector<std::string> argv = {"openssl", "enc", cipher, "-nopad", "-provider", "legacy",
                                      "-provider", "default", "-K", ToHex(key)};
    if (decrypt) {
        argv.push_back("-d");
    }
    std::string out;
    EXPECT_TRUE(RunProgram(argv, Str(data), out));
    return Bytes(out.begin(), out.end());
}

Bytes Des(const Bytes& key, const Bytes& in, bool decrypt)
{
    // One key schedule serves both directions. Key and input must hold at least 8 bytes, as
    // exactly one block is processed.
    DES_KEY_SCHEDULE ks;
    DesSetKey(key.data(), &ks);
    Bytes out(8);
    if (decrypt) {
        DesDecryptBlock(&ks, in.data(), out.data());
    } else {
        DesEncryptBlock(&ks, in.data(), out.data());
    }
    return out;
}

Bytes Random(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    for (uint8_t& x : b) {
        x = static_cast<uint8_t>(rng());
    }
    return b;
}

Bytes Hmac(const Bytes& data, const Bytes& key)
{
    // The pad bytes are not a parameter here: the result depends on the last SetHmacPadBytes or
    // accepted key record.
    Bytes out(16);
    HmacMd5(data.data(), static_cast<uint32_t>(data.size()), key.data(), static_cast<uint32_t>(key.size()), out.data());
    return out;
}

const uint8_t* DefaultKey() { return simdev::DefaultProtocolValues().loginKey; }

// The key and pads back to what the devices share.
void RestoreDefaults()
{
    const simdev::ProtocolValues& v = simdev::DefaultProtocolValues();
    // The record carries the current time because SetLoginKeyRecord refuses one that is too old.
    Bytes record = simdev::MakeLoginKeyRecord(v.loginKey, v.hmacInnerPad, v.hmacOuterPad,
                                              uint64_t(XRT_TimeToSeconds(XRT_TimeNow())), 7);
    ASSERT_EQ(0, SetLoginKeyRecord(record.data(), 128));
}

TEST(LoginDes, FipsKnownAnswersAgainstOpensslAndNettle)
{
    // FIPS 46-3 validation entries (key, plaintext, ciphertext): the worked example,
    // and entries of the variable-plaintext, variable-key and S-box tables.
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
        {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
        {"7ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Bytes key = Hex(c.key), plain = Hex(c.plain);
        EXPECT_EQ(c.cipher, ToHex(Des(key, plain, false)));
        // OpenSSL has to reproduce the table as well, so a mistyped vector is not mistaken for an
        // error in the code under test.
        EXPECT_EQ(c.cipher, ToHex(OpensslDes(key, plain, false)));
        EXPECT_EQ(c.plain, ToHex(Des(key, Hex(c.cipher), true)));
        uint8_t nettle[8];
        simdev::DesEncryptBlock(key.data(), plain.data(), nettle);
        EXPECT_EQ(c.cipher, ToHex(nettle, 8));
    }
    // Many random keys and blocks against nettle, both ways.
    std::mt19937 rng(46);
    for (int i = 0; i < 2000; ++i) {
        // Random keys mostly have wrong parity bits. DES ignores the lowest bit of each key byte,
        // so both sides must still agree.
        Bytes key = Random(rng, 8), block = Random(rng, 8);
        uint8_t enc[8], dec[8];
        simdev::DesEncryptBlock(key.data(), block.data(), enc);
        simdev::DesDecryptBlock(key.data(), block.data(), dec);
        ASSERT_EQ(ToHex(enc, 8), ToHex(Des(key, block, false))) << ToHex(key) << " " << ToHex(block);
        // DES maps all 8-byte blocks both ways, so a random block can be decrypted without having
        // been encrypted first.
        ASSERT_EQ(ToHex(dec, 8), ToHex(Des(key, block, true))) << ToHex(key) << " " << ToHex(block);
    }
}

TEST(LoginCipher, DoubleWidthIsTheFiveStepChainNotTripleDes)
{
    // Exchanges bytes 4 to 7 with bytes 8 to 11: 00 01 ... 0f becomes 00-03, 08-0b, 04-07, 0c-0f.
    // This carries half of each DES block into the other, which makes 16 bytes act as one block.
    // Applying it twice restores the input.
    auto swap = [](Bytes b) {
        for (int i = 0; i < 4; ++i) {
            std::swap(b[4 + i], b[8 + i]);
        }
        return b;
    };
    std::mt19937 rng(144);
    const Bytes keys[] = {Bytes(DefaultKey(), DefaultKey() + 16), Random(rng, 16)};
    const Bytes blocks[] = {Hex("61646d696e0000000000000000000000"), Random(rng, 16), Bytes(16, 0xFF)};
    for (const Bytes& key : keys) {
        const Bytes k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.end());
        for (const Bytes& block : blocks) {
            SCOPED_TRACE(ToHex(key) + " " + ToHex(block));
            // The five steps, each DES pass by the command line (ECB on 16 bytes is two blocks).
            Bytes want = OpensslDes(k1, block, false);
            // The chain is encrypt with k1, swap, decrypt with k2, swap, encrypt with k1. The swap
            // sits between the passes and is absent at both ends.
            want = OpensslDes(k2, swap(want), true);
            want = OpensslDes(k1, swap(want), false);
            uint8_t out[16], back[16];
            DoubleWidthEncrypt(key.data(), block.data(), out);
            EXPECT_EQ(ToHex(want), ToHex(out, 16));
            DoubleWidthDecrypt(key.data(), out, back);
            EXPECT_EQ(ToHex(block), ToHex(back, 16));
            // Two-key triple DES of each half on its own is something else.
            EXPECT_NE(ToHex(OpensslDes(key, block, false, "-des-ede-ecb")), ToHex(out, 16));
        }
    }
    // The device's nettle form, both directions, on many random keys and blocks.
    for (int i = 0; i < 500; ++i) {
        Bytes key = Random(rng, 16), block = Random(rng, 16);
        uint8_t ours[16], theirs[16];
        DoubleWidthEncrypt(key.data(), block.data(), ours);
        simdev::DoubleWidthEncrypt(key.data(), block.data(), theirs);
        ASSERT_EQ(ToHex(theirs, 16), ToHex(ours, 16));
        // Decrypts the random block itself instead of the ciphertext just made, so the decryption
        // is compared on independent input.
        DoubleWidthDecrypt(key.data(), block.data(), ours);
        simdev::DoubleWidthDecrypt(key.data(), block.data(), theirs);
        ASSERT_EQ(ToHex(theirs, 16), ToHex(ours, 16));
    }
}

TEST(LoginCipher, FieldCapacitiesPaddingAndTheListenKey)
{
    // Length 17 with capacity 16: refused, nothing written.
    uint8_t data[32];
    std::memset(data, 'u', sizeof data);
    uint8_t out[32];
    // Filling the output with 0xEE and outLen with 99 makes a write by a refused call visible.
    std::memset(out, 0xEE, sizeof out);
    uint32_t outLen = 99;
    EXPECT_EQ(-1, CipherEncryptLoginField(data, 16, 17, out, 32, &outLen));
    // Length 17 rounds up to 32 bytes, which both buffers must hold. The call above lacks room for
    // the padding in the input, this one lacks room in the output.
    EXPECT_EQ(-1, CipherEncryptLoginField(data, 32, 17, out, 16, &outLen));
    EXPECT_EQ(Bytes(32, 0xEE), Bytes(out, out + 32));
    EXPECT_EQ(Bytes(32, 'u'), Bytes(data, data + 32));
    EXPECT_EQ(99u, outLen);

    // Length 16: one block, nothing padded.
    EXPECT_EQ(0, CipherEncryptLoginField(data, 32, 16, out, 32, &outLen));
    EXPECT_EQ(16u, outLen);
    // The byte behind the input is still 'u', so a full block gets no padding, and out[16] below
    // shows that no second block was written.
    EXPECT_EQ('u', data[16]);
    uint8_t want[16];
    simdev::DoubleWidthEncrypt(DefaultKey(), data, want);
    EXPECT_EQ(ToHex(want, 16), ToHex(out, 16));
    EXPECT_EQ(0xEE, out[16]);

    // Length 17 with room: two blocks, zero bytes from 17 to 31 in the caller's buffer.
    EXPECT_EQ(0, CipherEncryptLoginField(data, 32, 17, out, 32, &outLen));
    EXPECT_EQ(32u, outLen);
    // The padding goes into the caller's own buffer: 32 - 17 = 15 zero bytes. Callers must expect
    // their input to change behind the given length.
    EXPECT_EQ(Bytes(15, 0), Bytes(data + 17, data + 32));
    // The second block holds one 'u' and the 15 zeros, and is encrypted on its own without
    // chaining from the first.
    simdev::DoubleWidthEncrypt(DefaultKey(), data + 16, want);
    EXPECT_EQ(ToHex(want, 16), ToHex(out + 16, 16));

    // Length 0 still makes one block.
    EXPECT_EQ(0, CipherEncryptLoginField(data, 16, 0, out, 16, &outLen));
    EXPECT_EQ(16u, outLen);

    // The listen field: whole blocks only, in place, under the shared listen key.
    const uint8_t* listenKey = simdev::DefaultProtocolValues().listenKey;
    uint8_t field[32];
    for (int i = 0; i < 32; ++i) {
        field[i] = static_cast<uint8_t>(i * 7);
    }
    uint8_t plain[32];
    // The expected text is computed before the call, because decrypting in place overwrites the
    // field.
    simdev::DoubleWidthDecrypt(listenKey, field, plain);
    simdev::DoubleWidthDecrypt(listenKey, field + 16, plain + 16);
    // 20 is not a multiple of 16, and the next call offers 16 bytes of room for 32. Both refusals
    // come before the successful call, so a field they had altered would fail the final
    // comparison.
    EXPECT_EQ(-1, CipherDecryptListenField(field, 20, field, 32, &outLen));
    EXPECT_EQ(-1, CipherDecryptListenField(field, 32, field, 16, &outLen));
    EXPECT_EQ(0, CipherDecryptListenField(field, 32, field, 32, &outLen));
    EXPECT_EQ(32u, outLen);
    EXPECT_EQ(ToHex(plain, 32), ToHex(field, 32));
}

TEST(LoginMd5, Rfc1321SuiteWholeInPiecesAndByTransform)
{
    const struct {
        const char* text;
        const char* digest;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : suite) {
        SCOPED_TRACE(c.text);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(c.text);
        uint32_t n = static_cast<uint32_t>(std::strlen(c.text));
        uint8_t d[16];
        MD5_CTX ctx;
        MD5Init(&ctx);
        MD5Update(&ctx, p, n);
        // The digest comes first and the context second.
        MD5Final(d, &ctx);
        EXPECT_EQ(c.digest, ToHex(d, 16));
        MD5Init(&ctx);
        for (uint32_t i = 0; i < n; i += 3) {
            // Pieces of 3 bytes leave partly filled blocks between calls. In the 80-character text
            // the piece at 63 covers bytes 63 to 65 and so crosses the 64-byte block border, and
            // the last piece has 2 bytes.
            MD5Update(&ctx, p + i, n - i < 3 ? n - i : 3);
        }
        MD5Final(d, &ctx);
        EXPECT_EQ(c.digest, ToHex(d, 16));
    }
    // "abc" padded by hand into one block and run through the transform.
    uint8_t block[64] = {'a', 'b', 'c', 0x80};
    // MD5 ends its last block with the message length in bits, as a little-endian 64-bit number
    // from byte 56 on. Three characters make 24 bits, which fits into the first of these bytes.
    block[56] = 24;
    // The transform works on a bare state, so the start values that MD5 defines are given here
    // instead of by MD5Init.
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    MD5Transform(state, block);
    uint8_t d[16];
    for (int i = 0; i < 16; ++i) {
        // The digest is the state words with their low bytes first: byte 5 is state[1] shifted
        // right by 8.
        d[i] = static_cast<uint8_t>(state[i / 4] >> (8 * (i % 4)));
    }
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", ToHex(d, 16));
}

TEST(LoginHmac, Rfc2202AndOpensslAndOtherPadBytes)
{
    const struct {
        Bytes key;
        Bytes data;
        const char* mac;
    } cases[] = {
        {Bytes(16, 0x0b), Bytes({'H', 'i', ' ', 'T', 'h', 'e', 'r', 'e'}), "9294727a3638bb1c13f48ef8158bfc9d"},
        {Bytes({'J', 'e', 'f', 'e'}), Hex("7768617420646f2079612077616e7420666f72206e6f7468696e673f"),
         "750c783e6ab0b503eaa86e310a5db738"},
        {Bytes(16, 0xaa), Bytes(50, 0xdd), "56be34521d144c88dbb8c733f0e8b3f6"},
        {Hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd),
         "697eaf0aca3a3aea3a75164746ffaa79"},
        {Bytes(16, 0x0c), Hex("546573742057697468205472756e636174696f6e"), "56461ef2342edc00f9bab995690efd4c"},
        {Bytes(80, 0xaa), Hex("54657374205573696e67204c6172676572205468616e20426c6f636b2d53697a65204b6579202d2048"
                              "617368204b6579204669727374"),
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {Bytes(80, 0xaa), Hex("54657374205573696e67204c6172676572205468616e20426c6f636b2d53697a65204b657920616e"
                              "64204c6172676572205468616e204f6e6520426c6f636b2d53697a652044617461"),
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mac);
        EXPECT_EQ(c.mac, ToHex(Hmac(c.data, c.key)));
        std::string out;
        // The key goes over as hex because it may hold bytes that do not survive as text. With -r
        // the digest comes first on the line, so the first 32 characters are the MAC.
        ASSERT_TRUE(RunProgram({"openssl", "dgst", "-md5", "-mac", "HMAC", "-macopt", "hexkey:" + ToHex(c.key), "-r"},
                               Str(c.data), out));
        EXPECT_EQ(c.mac, out.substr(0, 32));
    }
    // The text-key form of the command line, as the login keys its fields with a challenge text.
    std::string out;
    ASSERT_TRUE(RunProgram({"openssl", "dgst", "-md5", "-hmac", "Zq3challengeText", "-r"}, "admin", out));
    EXPECT_EQ(out.substr(0, 32), ToHex(Hmac(Bytes({'a', 'd', 'm', 'i', 'n'}), Bytes({'Z', 'q', '3', 'c', 'h', 'a', 'l', 'l',
                                                                                       'e', 'n', 'g', 'e', 'T', 'e', 'x', 't'}))));

    // Pad bytes other than the defaults: the formula computed by Python.
    const char* script =
        "import hashlib,sys\n"
        "for line in sys.stdin:\n"
        "    ip,op,k,d=line.split()\n"
        "    ip=int(ip,16);op=int(op,16);k=bytes.fromhex(k);d=bytes.fromhex(d.strip('-'))\n"
        "    if len(k)>64: k=hashlib.md5(k).digest()\n"
        "    k=k.ljust(64,b'\\0')\n"
        "    i=hashlib.md5(bytes(x^ip for x in k)+d).digest()\n"
        "    print(hashlib.md5(bytes(x^op for x in k)+i).hexdigest())\n";
    std::mt19937 rng(2104);
    const struct {
        uint8_t inner, outer;
        size_t keyLen, dataLen;
    } pads[] = {{0x11, 0x77, 16, 5}, {0x00, 0xFF, 64, 0}, {0x5C, 0x36, 65, 100}, {0xA5, 0xA5, 3, 64}};
    std::string input;
    std::vector<std::pair<Bytes, Bytes>> inputs;
    for (const auto& p : pads) {
        Bytes k = Random(rng, p.keyLen), d = Random(rng, p.dataLen);
        char head[16];
        std::snprintf(head, sizeof head, "%02x %02x ", p.inner, p.outer);
        // Empty data is sent as "-", since the script splits at blanks and would find three fields
        // instead of four. The script strips the dash again.
        input += std::string(head) + ToHex(k) + " " + (d.empty() ? std::string("-") : ToHex(d)) + "\n";
        // Kept in the order of the input lines, because the script answers line by line and the
        // answers are matched by position.
        inputs.emplace_back(k, d);
    }
    ASSERT_TRUE(RunProgram({Python(), "-c", script}, input, out));
    std::istringstream lines(out);
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string want;
        std::getline(lines, want);
        // Changes the pad bytes for the whole process, so the library's HMAC has to be called
        // after it in the same round.
        SetHmacPadBytes(pads[i].inner, pads[i].outer);
        EXPECT_EQ(want, ToHex(Hmac(inputs[i].second, inputs[i].first))) << i;
        // The simulator gets the pad bytes as arguments and does not depend on the library's
        // setting.
        Bytes theirs = simdev::HmacMd5(inputs[i].second, inputs[i].first, pads[i].inner, pads[i].outer);
        EXPECT_EQ(want, ToHex(theirs)) << i;
    }
    // The last row left 0xA5 in both pads, which would spoil later HMAC results.
    RestoreDefaults();
}

TEST(LoginBase64, AgainstPythonWithTheLineBreaksAndTheExamples)
{
    // Lengths around the 60-byte line and the groups; Python's encoder gives the text.
    const char* script =
        "import base64,sys\n"
        "for line in sys.stdin:\n"
        "    d=bytes.fromhex(line.strip())\n"
        "    e=base64.b64encode(d).decode()\n"
        "    lines=[e[i:i+80] for i in range(0,len(e),80)]\n"
        "    out='\\r\\n'.join(lines)+('\\r\\n' if len(d)%60==0 else '')\n"
        "    print(out.encode().hex())\n";
    std::mt19937 rng(4648);
    // 60 bytes fill one line of 80 characters. The lengths fall just before, on and after one and
    // two full lines, and cover the three possible sizes of the last group.
    const size_t lengths[] = {1, 2, 3, 4, 59, 60, 61, 62, 119, 120, 121, 180, 200};
    std::string input;
    std::vector<Bytes> data;
    for (size_t n : lengths) {
        data.push_back(Random(rng, n));
        input += ToHex(data.back()) + "\n";
    }
    std::string out;
    ASSERT_TRUE(RunProgram({Python(), "-c", script}, input, out));
    std::istringstream lines(out);
    for (const Bytes& d : data) {
        SCOPED_TRACE(d.size());
        std::string hex;
        std::getline(lines, hex);
        Bytes want = Hex(hex);
        // Twice the size plus 8 leaves room behind the text: 1 byte gives 4 characters in a buffer
        // of 10. The '#' filling then shows whether something was written past the returned
        // length.
        std::vector<char> text(d.size() * 2 + 8, '#');
        int n = Base64EncodeWrapped(d.data(), static_cast<uint32_t>(d.size()), text.data());
        ASSERT_EQ(static_cast<int>(want.size()), n);
        EXPECT_EQ(Str(want), std::string(text.data(), n));
        EXPECT_EQ('#', text[n]) << "no terminator";
        // And back, through the line breaks.
        Bytes back(d.size() + 1, 0xEE);
        EXPECT_EQ(static_cast<int>(d.size()), Base64Decode(text.data(), back.data(), static_cast<uint32_t>(n)));
        EXPECT_EQ(ToHex(d), ToHex(back.data(), d.size()));
        // The decoder puts a zero byte behind the data, so its output buffer needs one byte more
        // than the decoded length.
        EXPECT_EQ(0, back[d.size()]);
        EXPECT_EQ(d.size(), Base64DecodedLength(text.data(), static_cast<uint32_t>(n)));
    }

    // The examples: 60 bytes give 82 characters, 61 give 86.
    Bytes sixty(61, 'x');
    char text[100];
    // 60 bytes give 80 characters and a line break even though nothing follows, hence 82. The 61st
    // byte adds a group of four behind that break, hence 86.
    EXPECT_EQ(82, Base64EncodeWrapped(sixty.data(), 60, text));
    EXPECT_EQ("\r\n", std::string(text + 80, 2));
    EXPECT_EQ(86, Base64EncodeWrapped(sixty.data(), 61, text));
    EXPECT_EQ("eA==", std::string(text + 82, 4));
    // The ten-character decode: a full group, CR LF, and a group with one pad character.
    uint8_t back[8];
    std::memset(back, 0xEE, sizeof back);
    // "QUJD" gives 3 bytes, the line break is skipped, and "REU=" gives 2 more.
    EXPECT_EQ(5, Base64Decode("QUJD\r\nREU=", back, 10));
    EXPECT_EQ("4142434445", ToHex(back, 5));
    EXPECT_EQ(0, back[5]);
    // Exactly one zero byte follows the data, and the byte after it stays untouched.
    EXPECT_EQ(0xEE, back[6]);
    // Characters outside the alphabet count as 0; "=" in the third place ends the group.
    EXPECT_EQ(3, Base64Decode("Q*JD", back, 4));
    // The values are 16, 0, 9 and 3. They make 16 << 2 = 0x40, then 9 >> 2 = 0x02, then (9 & 3) <<
    // 6 | 3 = 0x43.
    EXPECT_EQ("400243", ToHex(back, 3));
    // Decoding stops at the padding, so the complete group after it adds nothing.
    EXPECT_EQ(1, Base64Decode("QQ==QUJD", back, 8));
    EXPECT_EQ("41", ToHex(back, 1));
    // Refusals.
    EXPECT_EQ(-1, Base64EncodeWrapped(nullptr, 3, text));
    // A length of zero is refused like a null pointer, in both directions, so callers cannot
    // encode or decode an empty text.
    EXPECT_EQ(-1, Base64EncodeWrapped(sixty.data(), 0, text));
    EXPECT_EQ(-1, Base64EncodeWrapped(sixty.data(), 3, nullptr));
    EXPECT_EQ(-1, Base64Decode(nullptr, back, 4));
    EXPECT_EQ(-1, Base64Decode("QUJD", nullptr, 4));
    EXPECT_EQ(-1, Base64Decode("QUJD", back, 0));
}

TEST(LoginScramble, DigitScrambleAgainstTheDeviceAndTheConfigurationMask)
{
    const simdev::ProtocolValues& v = simdev::DefaultProtocolValues();
    // Several texts hold bytes of 0x80 and above, where signed and unsigned characters give
    // different sums.
    const std::string texts[] = {"A", "admin", "12345", "\x80", "\xff\xfe\xfd", std::string("p\xe9w\xa0rd"),
                                 "abcdefghijklmnopqrstuvwxyz012345"};
    for (const std::string& t : texts) {
        SCOPED_TRACE(ToHex(Bytes(t.begin(), t.end())));
        // A 32-bit number has at most ten decimal digits, as in 4294967295, and the eleventh place
        // takes the terminator.
        char out[11];
        std::memset(out, '#', sizeof out);
        ASSERT_EQ(0, ScramblePassword(t.data(), out, static_cast<uint32_t>(t.size())));
        EXPECT_EQ(simdev::ScramblePassword(t, v), std::string(out));
    }
    // One character of 65: s = 65 XOR 1 = 64; 0x80 counts as -128: (-128) XOR 1.
    char out[11];
    ScramblePassword("A", out, 1);
    // The expected text is built by hand: the sum times the multiplier, written in decimal, with
    // each digit replaced through the table.
    std::string want = std::to_string(64u * v.scrambleMultiplier);
    for (char& d : want) {
        d = v.digitTable[d - '0'];
    }
    EXPECT_EQ(want, std::string(out));
    ScramblePassword("\x80", out, 1);
    // Sign extension makes 0x80 into 0xFFFFFF80, and XOR 1 gives 0xFFFFFF81. Read as unsigned, the
    // character would give 0x81, which is 129.
    want = std::to_string((uint32_t(-128) ^ 1u) * v.scrambleMultiplier);
    for (char& d : want) {
        d = v.digitTable[d - '0'];
    }
    EXPECT_EQ(want, std::string(out));
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(-1, ScramblePassword("x", out, 0));
    // Even a refused call leaves an empty string, so the old content of the buffer is not mistaken
    // for a result.
    EXPECT_EQ('\0', out[0]);

    // Six bytes: the first four change by the mask, the last two stay; twice restores.
    uint8_t buf[6] = {1, 2, 3, 4, 5, 6};
    ScrambleConfigBuffer(buf, 6);
    // Bytes 01 02 03 04 read as a little-endian word are 0x04030201. Copying the word back with
    // memcpy relies on a little-endian host.
    uint32_t w = 0x04030201u ^ v.configMask;
    uint8_t first[4];
    std::memcpy(first, &w, 4);
    EXPECT_EQ(ToHex(first, 4), ToHex(buf, 4));
    // The mask covers whole 4-byte words, so the rest of a length that is not a multiple of 4
    // passes through unchanged.
    EXPECT_EQ(5, buf[4]);
    EXPECT_EQ(6, buf[5]);
    ScrambleConfigBuffer(buf, 6);
    EXPECT_EQ("010203040506", ToHex(buf, 6));
}

TEST(LoginKeyRecord, DeviceRecordsTheirAgeAndTheLocalConfiguration)
{
    const uint8_t newKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    const uint8_t block[16] = {'o', 'p', 'e', 'r', 'a', 't', 'o', 'r'};
    // Shows which key is in force by encrypting a fixed block. It works on a copy, because the
    // call pads the caller's buffer.
    auto encrypted = [&]() {
        uint8_t data[16];
        std::memcpy(data, block, 16);
        uint8_t out[16];
        uint32_t n = 0;
        EXPECT_EQ(0, CipherEncryptLoginField(data, 16, 8, out, 16, &n));
        return ToHex(out, 16);
    };
    auto under = [&](const uint8_t* key) {
        uint8_t out[16];
        simdev::DoubleWidthEncrypt(key, block, out);
        return ToHex(out, 16);
    };
    const Bytes data = {'a', 'd', 'm', 'i', 'n'};
    const Bytes hkey = {'k', 'e', 'y'};
    // Taken before a record is set, so it holds the result under the default pad bytes.
    const std::string defaultHmac = ToHex(Hmac(data, hkey));
    // Checks the starting point: a key left over from an earlier test would make the comparisons
    // below meaningless.
    ASSERT_EQ(under(DefaultKey()), encrypted());
    int64_t now = XRT_TimeToSeconds(XRT_TimeNow());

    // Stamped 61 s ago: refused, nothing changes.
    Bytes old = simdev::MakeLoginKeyRecord(newKey, 0x11, 0x22, uint64_t(now - 61), 1);
    // Running time only adds to the record's age, so this refusal cannot turn into a success on a
    // slow machine.
    EXPECT_EQ(-1, SetLoginKeyRecord(old.data(), 128));
    EXPECT_EQ(under(DefaultKey()), encrypted());
    EXPECT_EQ(defaultHmac, ToHex(Hmac(data, hkey)));
    // A wrong size and a damaged record: refused.
    Bytes fresh = simdev::MakeLoginKeyRecord(newKey, 0x11, 0x22, uint64_t(now + 3600), 2);
    EXPECT_EQ(-1, SetLoginKeyRecord(fresh.data(), 127));
    EXPECT_EQ(-1, SetLoginKeyRecord(nullptr, 128));
    Bytes cut(128, 0);
    std::copy(fresh.begin(), fresh.begin() + 16, cut.begin());
    // Only the first 16 bytes of the valid record are kept and the rest is zero, so the size is
    // right and the content is not.
    EXPECT_EQ(-1, SetLoginKeyRecord(cut.data(), 128));
    EXPECT_EQ(under(DefaultKey()), encrypted());

    // Stamped in the future: the key and both pad bytes change.
    EXPECT_EQ(0, SetLoginKeyRecord(fresh.data(), 128));
    EXPECT_EQ(under(newKey), encrypted());
    // The simulator computes the HMAC with the two pad bytes the record was made with, which shows
    // that both took effect along with the key.
    EXPECT_EQ(ToHex(simdev::HmacMd5(data, hkey, 0x11, 0x22)), ToHex(Hmac(data, hkey)));
    // Going back to the default key makes the next part prove that the local configuration itself
    // changes the key.
    RestoreDefaults();
    EXPECT_EQ(under(DefaultKey()), encrypted());

    // Through the local configuration, type 6 and the whole record.
    GlobalCtrl* g = GetGlobalCtrl();
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, g->SetSDKLocalCfg(LOCAL_CFG_TYPE_LOGIN_KEY, old.data()));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(under(DefaultKey()), encrypted());
    // 30 seconds old is still accepted, where 61 was refused. A record is thus usable for a while
    // after it was stamped.
    Bytes recent = simdev::MakeLoginKeyRecord(newKey, 0x36, 0x5C, uint64_t(now - 30), 3);
    EXPECT_EQ(0, g->SetSDKLocalCfg(LOCAL_CFG_TYPE_LOGIN_KEY, recent.data()));
    EXPECT_EQ(under(newKey), encrypted());
    Bytes back(128, 0xEE);
    EXPECT_EQ(0, g->GetSDKLocalCfg(LOCAL_CFG_TYPE_LOGIN_KEY, back.data()));
    // The record is returned exactly as it was given, by this call and inside the whole
    // configuration below.
    EXPECT_EQ(ToHex(recent), ToHex(back));
    SDK_LOCAL_CONFIG cfg;
    g->GetSDKLocalConfig(&cfg);
    EXPECT_EQ(ToHex(recent), ToHex(cfg.byLoginKeyRecord, 128));

    // Only the record in the configuration just read is replaced, so the refusal that follows
    // comes from its age.
    std::memcpy(cfg.byLoginKeyRecord, old.data(), 128);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, g->SetSDKLocalConfig(&cfg));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(under(newKey), encrypted()) << "a refused record keeps the key in force";
    // Puts the default key and the standard pad bytes back, this time through the whole
    // configuration, which also tests that path with a record it accepts.
    Bytes defaults = simdev::MakeLoginKeyRecord(DefaultKey(), 0x36, 0x5C, uint64_t(now + 10), 4);
    std::memcpy(cfg.byLoginKeyRecord, defaults.data(), 128);
    EXPECT_EQ(0, g->SetSDKLocalConfig(&cfg));
    EXPECT_EQ(under(DefaultKey()), encrypted());
    std::memset(&cfg, 0, sizeof cfg);
    g->SetSDKLocalConfig(&cfg);
}

}  // namespace
