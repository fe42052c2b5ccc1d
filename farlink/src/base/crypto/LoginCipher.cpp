/*
 * Builds a 16-byte block transform from single DES and applies it to whole fields. Each block
 * passes through DES three times as two halves, with the middle words swapped between passes so
 * that the halves mix. The field functions check the sizes, fetch their key, transform block by
 * block and wipe the key.
 */
#include "base/crypto/LoginCipher.h"

#include <cstring>

#include "base/DeviceProtocolValues.h"
#include "base/crypto/Des.h"
#include "base/crypto/LoginKey.h"

namespace {

// Exchanges bytes 4..7 with 8..11. Doing it twice restores the block, which decryption relies on.
void SwapMiddleWords(uint8_t b[16])
{
    uint8_t t[4];
    std::memcpy(t, b + 4, 4);
    std::memcpy(b + 4, b + 8, 4);
    std::memcpy(b + 8, t, 4);
}

void BothHalves(const DES_KEY_SCHEDULE* ks, uint8_t b[16], bool encrypt)
{
    if (encrypt) {
        DesEncryptBlock(ks, b, b);
        DesEncryptBlock(ks, b + 8, b + 8);
    } else {
        DesDecryptBlock(ks, b, b);
        DesDecryptBlock(ks, b + 8, b + 8);
    }
}

// The key's first half drives the outer passes and its second half the middle one, which runs in
// the opposite direction. This order reads the same from either end, so flipping the flag undoes
// the transform.
void DoubleWidth(const uint8_t key[16], const uint8_t in[16], uint8_t out[16], bool encrypt)
{
    // First, second and third pass each get a schedule of their own.
    DES_KEY_SCHEDULE first, second, third;
    DesSetKey(key, &first);
    DesSetKey(key + 8, &second);
    DesSetKey(key, &third);
    uint8_t b[16];
    // Working on a copy lets in and out be the same block.
    std::memcpy(b, in, 16);
    BothHalves(&first, b, encrypt);
    SwapMiddleWords(b);
    BothHalves(&second, b, !encrypt);
    SwapMiddleWords(b);
    BothHalves(&third, b, encrypt);
    std::memcpy(out, b, 16);
    explicit_bzero(b, sizeof b);
    explicit_bzero(&first, sizeof first);
    explicit_bzero(&second, sizeof second);
    explicit_bzero(&third, sizeof third);
}

}  // namespace

void DoubleWidthEncrypt(const uint8_t key[16], const uint8_t in[16], uint8_t out[16])
{
    DoubleWidth(key, in, out, true);
}

void DoubleWidthDecrypt(const uint8_t key[16], const uint8_t in[16], uint8_t out[16])
{
    DoubleWidth(key, in, out, false);
}

int CipherEncryptLoginField(uint8_t* data, uint32_t dataCapacity, uint32_t length, uint8_t* out, uint32_t outCapacity,
                            uint32_t* outLength)
{
    if (data == nullptr || out == nullptr) {
        return -1;
    }
    // Rounds up in 64 bits, so a length near the 32-bit limit cannot wrap. 20 becomes 32, and 0
    // becomes one block of zeros.
    uint64_t n = (static_cast<uint64_t>(length) + 15) / 16 * 16;
    if (n == 0) {
        n = 16;
    }
    if (dataCapacity < n || outCapacity < n) {
        return -1;
    }
    std::memset(data + length, 0, static_cast<size_t>(n - length));
    uint8_t key[16];
    GetLoginKey(key);
    for (uint64_t at = 0; at < n; at += 16) {
        DoubleWidthEncrypt(key, data + at, out + at);
    }
    explicit_bzero(key, sizeof key);
    if (outLength != nullptr) {
        *outLength = static_cast<uint32_t>(n);
    }
    return 0;
}

int CipherDecryptListenField(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outCapacity,
                             uint32_t* outLength)
{
    // Padding is not removed, so the output length equals the input's. Length 0 succeeds and
    // writes no blocks.
    if (data == nullptr || out == nullptr || length % 16 != 0 || outCapacity < length) {
        return -1;
    }
    uint8_t key[16];
    devproto::BuildListenKey(key);
    for (uint32_t at = 0; at < length; at += 16) {
        DoubleWidthDecrypt(key, data + at, out + at);
    }
    explicit_bzero(key, sizeof key);
    if (outLength != nullptr) {
        *outLength = length;
    }
    return 0;
}
