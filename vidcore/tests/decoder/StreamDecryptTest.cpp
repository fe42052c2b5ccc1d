#include "decoder/StreamDecrypt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {
std::vector<uint8_t> Hex(const char* s)
{
    std::vector<uint8_t> v;
    for (; s[0] && s[1]; s += 2)
        v.push_back((uint8_t)std::stoi(std::string(s, 2), nullptr, 16));
    return v;
}
} // namespace

TEST(StreamDecrypt, Fips197AppendixC1)
{
    auto key = Hex("000102030405060708090a0b0c0d0e0f");
    auto block = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");
    uint8_t schedule[176] = {};
    AES_KeyExpansion(key.data(), schedule, 10);
    // Last round key of the FIPS-197 example expansion.
    EXPECT_EQ(std::vector<uint8_t>(schedule + 160, schedule + 176), Hex("13111d7fe3944a17f307a78b4d2b30c5"));
    AES_DecryptData(block.data(), 16, schedule, 10);
    EXPECT_EQ(block, Hex("00112233445566778899aabbccddeeff"));
}

TEST(StreamDecrypt, OnlyWholeBlocksOfTheFirst4096BytesChange)
{
    uint8_t key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    uint8_t schedule[176];
    AES_KeyExpansion(key, schedule, 10);
    struct Case { uint32_t length, changed; } cases[] = {{4100, 4096}, {20, 16}, {15, 0}, {16, 16}, {5000, 4096}};
    for (const Case& c : cases) {
        std::vector<uint8_t> data(c.length, 0x5C), orig = data;
        AES_DecryptData(data.data(), c.length, schedule, 10);
        for (uint32_t i = 0; i < c.length; i += 16) {
            bool same = std::memcmp(&data[i], &orig[i], std::min<uint32_t>(16, c.length - i)) == 0;
            EXPECT_EQ(same, i >= c.changed) << c.length << " at " << i;
        }
    }
    uint8_t b[16] = {};
    AES_DecryptData(nullptr, 16, schedule, 10);
    AES_DecryptData(b, 16, nullptr, 10);
    AES_KeyExpansion(nullptr, schedule, 10);
    for (uint8_t x : b)
        EXPECT_EQ(x, 0);
}

// Three rounds: round keys 3, 2, 1, 0, InvMixColumns after 2 and 1 only.
TEST(StreamDecrypt, ThreeRoundFormRunsFourRoundKeys)
{
    uint8_t key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = (uint8_t)(0xA0 + i);
    uint8_t full[176], three[64];
    AES_KeyExpansion(key, full, 10);
    AES_KeyExpansion(key, three, 3);
    EXPECT_EQ(std::memcmp(full, three, 64), 0);

    uint8_t block[16], expect[16];
    for (int i = 0; i < 16; ++i)
        block[i] = expect[i] = (uint8_t)(i * 17 + 3);
    AES_AddRoundKey(expect, three + 48);
    AES_InvShiftSubBytes(expect);
    AES_AddRoundKey(expect, three + 32);
    AES_InvMixColumnsSubBytes(expect);
    AES_AddRoundKey(expect, three + 16);
    AES_InvMixColumnsSubBytes(expect);
    AES_AddRoundKey(expect, three);
    AES_DecryptData(block, 16, three, 3);
    EXPECT_EQ(std::memcmp(block, expect, 16), 0);
}

// Random data decrypted here equals `openssl enc -d -aes-128-ecb -nopad`.
TEST(StreamDecrypt, MatchesOpenSslOnRandomData)
{
    std::mt19937 rng(1234);
    uint8_t key[16];
    for (uint8_t& k : key)
        k = (uint8_t)rng();
    std::vector<uint8_t> data(4096);
    for (uint8_t& d : data)
        d = (uint8_t)rng();

    std::string dir = std::string(SUITE_TEST_BIN_DIR) + "/aes_openssl";
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::string in = dir + "/in.bin", out = dir + "/out.bin";
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data.data()), data.size());
    }
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", key[i]);
    std::string cmd = "openssl enc -d -aes-128-ecb -nopad -K " + std::string(hex) + " -in '" + in + "' -out '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(out, std::ios::binary);
    std::vector<uint8_t> want((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(want.size(), data.size());

    uint8_t schedule[176];
    AES_KeyExpansion(key, schedule, 10);
    AES_DecryptData(data.data(), (uint32_t)data.size(), schedule, 10);
    EXPECT_EQ(data, want);
}
