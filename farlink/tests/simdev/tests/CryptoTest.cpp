// The device's cryptography against outside references: OpenSSL's command line,
// the published known answers and Python's standard library.
#include "Crypto.h"
#include "ProtocolValues.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

using namespace simdev;
using simdev_test::RunProgram;

namespace {

// Feeds fixed inputs to the device's ciphers, digests and encodings and compares the results with
// literals, with the output of openssl and python3, or with values rebuilt step by step in the
// test. Hex and Str convert between vector text, bytes and the input of a child process, and
// OpensslDes supplies single DES passes that a test can chain. The tests share no state and may
// run in any order, but both programs must be there to run. A bad hex text is reported as a
// failure without stopping the test.
Bytes Hex(const std::string& text)
{
    Bytes b;
    EXPECT_TRUE(ParseHex(text, b)) << text;
    return b;
}

// The length is taken from the range, so zero bytes in binary data survive the way to the child
// process.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// One DES pass in ECB mode. Padding is off, so data must be a multiple of 8 bytes and the result
// has the same length.
Bytes OpensslDes(const Bytes& key, const Bytes& data, bool decrypt)
{
    // Single DES lives in OpenSSL's legacy provider. Naming a provider stops the default one from
    // loading by itself, so both are named.
    std::vector<std::string> argv = {"openssl", "enc", "-des-ecb", "-nopad", "-provider", "legacy",
                                      "-provider", "default", "-K", ToHex(key)};
    if (decrypt)
        argv.push_back("-d");
    std::string out;
    EXPECT_TRUE(RunProgram(argv, Str(data), out));
    return Bytes(out.begin(), out.end());
}

TEST(SimdevCrypto, DesMatchesKnownAnswersAndOpenssl)
{
    // FIPS 46-3 validation vectors (key, plaintext, ciphertext): the classic worked
    // example, and entries of the variable-plaintext, variable-key and S-box tables.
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
    // Encryption and decryption are checked apart, so an error that cancels out in a round trip
    // still shows. Running openssl on the same vectors also guards the table against a mistyped
    // entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Bytes key = Hex(c.key), plain = Hex(c.plain), cipher = Hex(c.cipher);
        uint8_t out[8], back[8];
        DesEncryptBlock(key.data(), plain.data(), out);
        EXPECT_EQ(ToHex(out, 8), c.cipher);
        EXPECT_EQ(ToHex(OpensslDes(key, plain, false)), c.cipher);
        DesDecryptBlock(key.data(), cipher.data(), back);
        EXPECT_EQ(ToHex(back, 8), c.plain);
    }
}

TEST(SimdevCrypto, DoubleWidthMatchesAnOpensslChainAndInverts)
{
    const Bytes key = Hex("5a1ec347902bd638e1740f9c62ad8513");
    const Bytes k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.end());
    // Exchanges bytes 4 to 7 with bytes 8 to 11, the inner halves of the two DES blocks: 00 01 ..
    // 0f becomes 00-03, 08-0b, 04-07, 0c-0f. It works on a copy.
    auto swap = [](Bytes b) {
        for (int i = 0; i < 4; ++i)
            std::swap(b[4 + i], b[8 + i]);
        return b;
    };
    for (const char* text : {"admin\0\0\0\0\0\0\0\0\0\0\0", "0123456789abcdef", "\xff\xfe\x80zzzzzzzzzzzzz"}) {
        // Sixteen bytes are taken by count, because the first text has zero bytes inside it and
        // its string length would be 5.
        Bytes block(text, text + 16);
        // The five steps, each DES pass by the command line (ECB on 16 bytes is two blocks).
        Bytes want = OpensslDes(k1, block, false);
        // The chain is encrypt with k1, swap, decrypt with k2, swap, encrypt with k1. Each swap
        // carries half of a block into the other one.
        want = OpensslDes(k2, swap(want), true);
        want = OpensslDes(k1, swap(want), false);
        uint8_t out[16], back[16];
        DoubleWidthEncrypt(key.data(), block.data(), out);
        EXPECT_EQ(ToHex(out, 16), ToHex(want));
        DoubleWidthDecrypt(key.data(), out, back);
        EXPECT_EQ(ToHex(back, 16), ToHex(block));
        // The swaps make it differ from triple DES on each half.
        Bytes ede = OpensslDes(k1, OpensslDes(k2, OpensslDes(k1, block, false), true), false);
        EXPECT_NE(ToHex(out, 16), ToHex(ede));
    }
}

TEST(SimdevCrypto, HmacMd5MatchesRfc2202AndOpenssl)
{
    const struct {
        Bytes key;
        Bytes data;
        const char* mac;
    } cases[] = {
        {Bytes(16, 0x0b), Bytes{'H', 'i', ' ', 'T', 'h', 'e', 'r', 'e'}, "9294727a3638bb1c13f48ef8158bfc9d"},
        {Bytes{'J', 'e', 'f', 'e'}, Hex(ToHex(reinterpret_cast<const uint8_t*>("what do ya want for nothing?"), 28)),
         "750c783e6ab0b503eaa86e310a5db738"},
        {Bytes(16, 0xaa), Bytes(50, 0xdd), "56be34521d144c88dbb8c733f0e8b3f6"},
        {Bytes(80, 0xaa),
         Hex(ToHex(reinterpret_cast<const uint8_t*>("Test Using Larger Than Block-Size Key - Hash Key First"), 54)),
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
    };
    // HmacMd5 takes the data first and the key second, the reverse of the table's order. The
    // 80-byte key is longer than MD5's block of 64 bytes and so takes the path that hashes the key
    // first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mac);
        EXPECT_EQ(ToHex(HmacMd5(c.data, c.key)), c.mac);
        std::string out;
        // The key goes over as hex because several of the keys hold bytes that are not printable.
        ASSERT_TRUE(RunProgram({"openssl", "dgst", "-md5", "-mac", "HMAC", "-macopt", "hexkey:" + ToHex(c.key)},
                               Str(c.data), out));
        // openssl prints a label before the digest, so the digest is searched for and not compared
        // with the whole output.
        EXPECT_NE(out.find(c.mac), std::string::npos) << out;
    }
    // A challenge text as the login uses it.
    std::string out;
    // The challenge is the key here and the user name the message; swapping them would give
    // another digest.
    ASSERT_TRUE(RunProgram({"openssl", "dgst", "-md5", "-hmac", "Xy12Challenge"}, "admin", out));
    std::string key = "Xy12Challenge";
    EXPECT_NE(out.find(ToHex(HmacMd5(Bytes{'a', 'd', 'm', 'i', 'n'}, Bytes(key.begin(), key.end())))),
              std::string::npos);
}

TEST(SimdevCrypto, Base64MatchesPython)
{
    // One Python run encodes every case, one line each.
    std::vector<Bytes> inputs;
    std::vector<std::string> argv = {"python3", "-c",
                                     "import base64,sys\nfor a in sys.argv[1:]: print(base64.b64encode(bytes.fromhex(a[1:])).decode())"};
    // The lengths cover all three remainders by 3, so endings with no, one and two padding signs
    // occur: 60 leaves 0, 61 leaves 1 and 32 leaves 2.
    for (size_t n : {0u, 1u, 2u, 3u, 31u, 32u, 60u, 61u}) {
        Bytes data(n);
        for (size_t i = 0; i < n; ++i)
            data[i] = uint8_t(i * 37 + 11);
        inputs.push_back(data);
        // The leading "x" keeps the argument of the empty input from being empty; the Python line
        // cuts it off again.
        argv.push_back("x" + ToHex(data));
    }
    std::string py;
    ASSERT_TRUE(RunProgram(argv, "", py));
    size_t at = 0;
    for (const Bytes& data : inputs) {
        SCOPED_TRACE(data.size());
        // Walks the output line by line. The empty input gives an empty line, which still uses up
        // one newline, so inputs and lines stay in step.
        size_t nl = py.find('\n', at);
        ASSERT_NE(nl, std::string::npos);
        std::string ours = Base64Encode(data);
        EXPECT_EQ(ours, py.substr(at, nl - at));
        at = nl + 1;
        Bytes back;
        ASSERT_TRUE(Base64Decode(ours, back));
        EXPECT_EQ(back, data);
    }
    Bytes bad;
    EXPECT_FALSE(Base64Decode("ab$d", bad));
}

TEST(SimdevCrypto, ByteSumMatchesPython)
{
    Bytes body(80);
    // The values wrap past 255, from 0xFE at index 2 to 0x05 at index 3, and many are above 0x7F,
    // so adding them as signed bytes would give another sum.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = uint8_t(0xF0 + i * 7);
    // The two words count by their bytes: 39 adds 39, and 0x0300209C adds 3 + 0 + 32 + 156 = 191,
    // so together they add 230 to the sum of the body.
    uint32_t ours = LoginByteSum(39, 0x0300209C, body.data(), body.size());
    std::string py;
    ASSERT_TRUE(RunProgram({"python3", "-c",
                            "import struct,sys; b=struct.pack('>II',39,0x0300209C)+bytes.fromhex(sys.argv[1]);"
                            "sys.stdout.write(str(sum(b)&0xffffffff))",
                            ToHex(body)},
                           "", py));
    EXPECT_EQ(std::to_string(ours), py);
}

TEST(SimdevCrypto, ScrambleFollowsTheCharacterSum)
{
    const ProtocolValues& v = DefaultProtocolValues();
    // One character of 65: s = (1 * 65) ^ 1 = 64; then multiplied and mapped.
    std::string want = std::to_string(uint32_t(64u * v.scrambleMultiplier));
    for (char& d : want)
        d = v.digitTable[d - '0'];
    EXPECT_EQ(ScramblePassword("A", v), want);
    // A byte of 0x80 or more counts as negative: s = (1 * -128) ^ 1.
    std::string high = std::to_string(uint32_t(uint32_t(-128) ^ 1u) * v.scrambleMultiplier);
    for (char& d : high)
        d = v.digitTable[d - '0'];
    EXPECT_EQ(ScramblePassword("\x80", v), high);
    EXPECT_EQ(ScramblePassword("", v), "");
    // The digits are those of a 32-bit number, at most 4294967295, so the result has no more than
    // ten characters however long the password is.
    EXPECT_LE(ScramblePassword("a much longer password text", v).size(), 10u);
}

TEST(SimdevCrypto, KeyRecordCarriesKeyPadsAndStamp)
{
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Bytes rec = MakeLoginKeyRecord(key, 0x11, 0x22, 1765800000, 7);
    ASSERT_EQ(rec.size(), 128u);
    // Read back as a client would: leading non-zero words, pairs, Base64.
    uint32_t w[32];
    for (int i = 0; i < 32; ++i)
        w[i] = GetLe32(&rec[4 * i]);
    int n = 0;
    // The text ends at the first zero word, and the words before it are used in pairs.
    while (n < 32 && w[n] != 0)
        ++n;
    std::string text;
    for (int i = 0; i < n / 2; ++i) {
        // The second word of a pair hides four characters, low byte first. The low 16 bits of the
        // first word and the pair's index are taken off it: in pair 2, a first word ending in
        // 0x0010 means subtracting 0x12.
        uint32_t t = w[2 * i + 1] - (w[2 * i] & 0xFFFF) - uint32_t(i);
        for (int k = 0; k < 4; ++k)
            if (char c = char(t >> (8 * k)))
                text.push_back(c);
    }
    Bytes d;
    ASSERT_TRUE(Base64Decode(text, d));
    // Offset 30 is the highest one read below, so 31 bytes must be there. The key stands at 1 to
    // 16, the ten digits of the time at 17 to 26 and the two pads at 29 and 30.
    ASSERT_GE(d.size(), 31u);
    EXPECT_EQ(ToHex(&d[1], 16), ToHex(key, 16));
    EXPECT_EQ(std::string(d.begin() + 17, d.begin() + 27), "1765800000");
    EXPECT_EQ(d[29], 0x11);
    EXPECT_EQ(d[30], 0x22);
}

} // namespace
