/*
 * Enciphers test data with AES cut to a chosen number of rounds. The round steps are written out
 * here, but the round keys come from the engine's own AES_KeyExpansion, so both directions share
 * one schedule.
 */
#include "AesEncrypt.h"

#include <cstring>

#include "decoder/StreamDecrypt.h"

namespace gs {
namespace {
uint8_t XTime(uint8_t x) { return (uint8_t)((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }
uint8_t Mul(uint8_t a, uint8_t b)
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
// S-box from its definition: the multiplicative inverse, then the affine map.
struct SBox {
    // Zero has no inverse and keeps 0, giving 0x63. For 1 the five rotations XOR to 0x1F, and 0x1F
    // ^ 0x63 = 0x7C.
    uint8_t s[256];
    SBox()
    {
        for (int x = 0; x < 256; ++x) {
            uint8_t inv = 0;
            for (int y = 1; y < 256 && x; ++y)
                if (Mul((uint8_t)x, (uint8_t)y) == 1) {
                    inv = (uint8_t)y;
                    break;
                }
            uint8_t b = inv, r = 0x63;
            for (int i = 0; i < 5; ++i) {
                r ^= b;
                b = (uint8_t)((b << 1) | (b >> 7));
            }
            s[x] = r;
        }
    }
};
const SBox& Box()
{
    static const SBox box;
    return box;
}
void SubShift(uint8_t* st)
{
    // Row r is read from r columns further on, so writing in place would destroy bytes still
    // needed.
    uint8_t out[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] = Box().s[st[4 * ((c + r) % 4) + r]];
    std::memcpy(st, out, 16);
}
void Mix(uint8_t* st)
{
    for (int c = 0; c < 4; ++c) {
        uint8_t* s = st + 4 * c;
        uint8_t a0 = s[0], a1 = s[1], a2 = s[2], a3 = s[3];
        s[0] = (uint8_t)(Mul(a0, 2) ^ Mul(a1, 3) ^ a2 ^ a3);
        s[1] = (uint8_t)(a0 ^ Mul(a1, 2) ^ Mul(a2, 3) ^ a3);
        s[2] = (uint8_t)(a0 ^ a1 ^ Mul(a2, 2) ^ Mul(a3, 3));
        s[3] = (uint8_t)(Mul(a0, 3) ^ a1 ^ a2 ^ Mul(a3, 2));
    }
}
void Ark(uint8_t* st, const uint8_t* k)
{
    for (int i = 0; i < 16; ++i)
        st[i] ^= k[i];
}
} // namespace

void AesEncrypt(uint8_t* data, uint32_t length, const uint8_t* key, int rounds)
{
    // Room for 11 round keys of 16 bytes, so rounds must not exceed 10.
    uint8_t schedule[176] = {};
    AES_KeyExpansion(key, schedule, rounds);
    uint32_t n = length < 4096 ? length : 4096;
    n -= n % 16;
    for (uint32_t off = 0; off < n; off += 16) {
        uint8_t* s = data + off;
        Ark(s, schedule);
        for (int r = 1; r < rounds; ++r) {
            SubShift(s);
            Mix(s);
            Ark(s, schedule + 16 * r);
        }
        // The last round has no Mix; with 3 rounds it uses the key at offset 48.
        SubShift(s);
        Ark(s, schedule + 16 * rounds);
    }
}
} // namespace gs
