/*
 * Checks the watermark decryption and its CRC. The last test works from outside: it builds a
 * record, has the openssl program encipher it under a key made from a fixed string and the CRC of
 * a sample, and expects WatermarkDecrypt to derive the same key and return the record. It needs
 * openssl on the path and a writable test directory.
 */
#include "splitter/WatermarkDecrypt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "splitter/StreamKeys.h"

TEST(WatermarkDecrypt, Crc32Mpeg2CheckValue)
{
    // The published check value of CRC-32/MPEG-2. Empty input returns the starting value, as this
    // variant has no final XOR.
    EXPECT_EQ(Crc32Mpeg2(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x0376E6E7u);
    EXPECT_EQ(Crc32Mpeg2(nullptr, 0), 0xFFFFFFFFu);
}

TEST(WatermarkDecrypt, RefusesBadRecordsAndLengths)
{
    uint8_t sample[64] = {};
    uint8_t data[300] = {};
    uint8_t out[276];
    // 12, 18, 33 and 260 are not multiples of the 16-byte AES block and fail, as does a null data
    // or output pointer. A refusal must also leave the output length at 0.
    struct Case { uint32_t length; bool data; bool output; int result; } cases[] = {
        {12, true, true, 0}, {260, true, true, 0}, {18, true, true, 0}, {33, true, true, 0},
        {16, false, true, 0}, {16, true, false, 0}, {16, true, true, 1}, {256, true, true, 1}};
    for (const Case& c : cases) {
        WATERMARK_CHECK chk{};
        InitWatermarkKey(&chk);
        chk.pSample = sample;
        chk.pData = c.data ? data : nullptr;
        chk.nLength = c.length;
        chk.pOutput = c.output ? out : nullptr;
        EXPECT_EQ(WatermarkDecrypt(&chk, 10), c.result) << c.length;
        EXPECT_EQ(chk.nOutputLength, c.result ? c.length : 0u);
    }
    EXPECT_EQ(WatermarkDecrypt(nullptr, 10), 0);
}

// A block enciphered by OpenSSL with key = key string + CRC of the sample
// decrypts to the plain block, which passes the output check.
TEST(WatermarkDecrypt, RecoversABlockEncipheredByOpenSsl)
{
    uint8_t sample[64];
    for (int i = 0; i < 64; ++i)
        sample[i] = (uint8_t)(i * 5 + 1);
    std::vector<uint8_t> plain(48, 0);
    std::memcpy(plain.data(), "ZWMI", 4);
    plain[4] = 42; // 48 - 6
    for (size_t i = 6; i < plain.size(); ++i)
        plain[i] = (uint8_t)i;

    uint32_t crc = Crc32Mpeg2(sample, 64);
    uint8_t key[16];
    std::memcpy(key, WATERMARK_KEY_STRING, 12);
    // The CRC goes in low byte first: 0x11223344 would end the key with 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        key[12 + i] = (uint8_t)(crc >> (8 * i));
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", key[i]);

    std::string dir = std::string(SUITE_TEST_BIN_DIR) + "/watermark_openssl";
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::string in = dir + "/plain.bin", enc = dir + "/enc.bin";
    {
        // The inner scope closes the file, so its bytes are on disk before openssl reads it.
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(plain.data()), plain.size());
    }
    // Without -nopad openssl would add a whole block of padding, making 64 bytes out of 48.
    std::string cmd = "openssl enc -e -aes-128-ecb -nopad -K " + std::string(hex) + " -in '" + in + "' -out '" + enc + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(enc, std::ios::binary);
    std::vector<uint8_t> cipher((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(cipher.size(), plain.size());

    uint8_t out[276] = {};
    WATERMARK_CHECK chk{};
    InitWatermarkKey(&chk);
    chk.pSample = sample;
    chk.pData = cipher.data();
    chk.nLength = (uint32_t)cipher.size();
    chk.pOutput = out;
    ASSERT_EQ(WatermarkDecrypt(&chk, 10), 1);
    EXPECT_EQ(chk.nOutputLength, 48u);
    EXPECT_EQ(std::memcmp(out, plain.data(), 48), 0);
    EXPECT_TRUE(IsWatermarkOutputValid(chk));
    // Byte 4 must equal the length less 6, so 41 fails. It is restored before the first letter is
    // tried, where U passes as well as Z.
    out[4] = 41;
    EXPECT_FALSE(IsWatermarkOutputValid(chk));
    out[4] = 42;
    out[0] = 'U';
    EXPECT_TRUE(IsWatermarkOutputValid(chk));
    out[0] = 'X';
    EXPECT_FALSE(IsWatermarkOutputValid(chk));
}
