#include "decoder/StreamDecrypt.h"

#include <cstring>

namespace {
uint8_t XTime(uint8_t a) { return (uint8_t)((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }

uint8_t GfMul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return r;
}

// The S-box and its inverse, built once from their definition (the
// multiplicative inverse in GF(2^8) followed by the affine map), and the
// InvMixColumns products.
struct AesTables {
    uint8_t sbox[256];
    uint8_t inv[256];
    uint8_t mul9[256], mul11[256], mul13[256], mul14[256];
    AesTables()
    {
        for (int x = 0; x < 256; ++x) {
            uint8_t b = 0;
            if (x) {
                for (int y = 1; y < 256; ++y)
                    if (GfMul((uint8_t)x, (uint8_t)y) == 1) {
                        b = (uint8_t)y;
                        break;
                    }
            }
            uint8_t s = b;
            for (int i = 1; i <= 4; ++i)
                s ^= (uint8_t)((b << i) | (b >> (8 - i)));
            s ^= 0x63;
            sbox[x] = s;
            inv[s] = (uint8_t)x;
        }
        for (int x = 0; x < 256; ++x) {
            mul9[x] = GfMul((uint8_t)x, 9);
            mul11[x] = GfMul((uint8_t)x, 11);
            mul13[x] = GfMul((uint8_t)x, 13);
            mul14[x] = GfMul((uint8_t)x, 14);
        }
    }
};

const AesTables& Tables()
{
    static const AesTables t;
    return t;
}

const uint8_t kRcon[11] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};
} // namespace

void AES_KeyExpansion(const uint8_t* key, uint8_t* schedule, int rounds)
{
    if (!key || !schedule || rounds < 1 || rounds > 10)
        return;
    const AesTables& t = Tables();
    std::memcpy(schedule, key, 16);
    for (int i = 4; i < 4 * (rounds + 1); ++i) {
        uint8_t temp[4];
        std::memcpy(temp, schedule + 4 * (i - 1), 4);
        if (i % 4 == 0) {
            uint8_t first = temp[0];
            temp[0] = (uint8_t)(t.sbox[temp[1]] ^ kRcon[i / 4]);
            temp[1] = t.sbox[temp[2]];
            temp[2] = t.sbox[temp[3]];
            temp[3] = t.sbox[first];
        }
        for (int j = 0; j < 4; ++j)
            schedule[4 * i + j] = (uint8_t)(schedule[4 * (i - 4) + j] ^ temp[j]);
    }
}

void AES_AddRoundKey(uint8_t* state, const uint8_t* roundKey)
{
    for (int i = 0; i < 16; ++i)
        state[i] ^= roundKey[i];
}

void AES_InvShiftSubBytes(uint8_t* state)
{
    const AesTables& t = Tables();
    uint8_t out[16];
    // Byte of row r, column c sits at 4c + r; row r moves r columns right.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * ((c + r) % 4) + r] = t.inv[state[4 * c + r]];
    std::memcpy(state, out, 16);
}

void AES_InvMixColumnsSubBytes(uint8_t* state)
{
    const AesTables& t = Tables();
    for (int c = 0; c < 4; ++c) {
        uint8_t* s = state + 4 * c;
        uint8_t a0 = s[0], a1 = s[1], a2 = s[2], a3 = s[3];
        s[0] = (uint8_t)(t.mul14[a0] ^ t.mul11[a1] ^ t.mul13[a2] ^ t.mul9[a3]);
        s[1] = (uint8_t)(t.mul9[a0] ^ t.mul14[a1] ^ t.mul11[a2] ^ t.mul13[a3]);
        s[2] = (uint8_t)(t.mul13[a0] ^ t.mul9[a1] ^ t.mul14[a2] ^ t.mul11[a3]);
        s[3] = (uint8_t)(t.mul11[a0] ^ t.mul13[a1] ^ t.mul9[a2] ^ t.mul14[a3]);
    }
    AES_InvShiftSubBytes(state);
}

void AES_DecryptData(uint8_t* data, uint32_t length, const uint8_t* schedule, int rounds)
{
    if (!data || !schedule || rounds < 1 || rounds > 10)
        return;
    uint32_t n = length < AES_MAX_DECRYPT_BYTES ? length : AES_MAX_DECRYPT_BYTES;
    n -= n % AES_BLOCK_BYTES;
    for (uint32_t off = 0; off < n; off += AES_BLOCK_BYTES) {
        uint8_t* s = data + off;
        AES_AddRoundKey(s, schedule + 16 * rounds);
        AES_InvShiftSubBytes(s);
        for (int r = rounds - 1; r >= 1; --r) {
            AES_AddRoundKey(s, schedule + 16 * r);
            AES_InvMixColumnsSubBytes(s);
        }
        AES_AddRoundKey(s, schedule);
    }
}
