/*
 * Computes a keyed MD5 digest in two passes: the first hashes the padded key and the data, the
 * second the padded key and the first digest.
 */
#include "base/crypto/HmacMd5.h"

#include <cstring>

#include "base/crypto/LoginKey.h"
#include "base/crypto/LoginMd5.h"

void HmacMd5(const uint8_t* data, uint32_t length, const uint8_t* key, uint32_t keyLength, uint8_t out[16])
{
    uint8_t padded[64] = {};
    MD5_CTX ctx;
    // A key over 64 bytes is replaced by its 16-byte digest; in both cases the rest of the block
    // stays zero.
    if (keyLength > 64) {
        MD5Init(&ctx);
        MD5Update(&ctx, key, keyLength);
        MD5Final(padded, &ctx);
    } else if (keyLength != 0) {
        std::memcpy(padded, key, keyLength);
    }
    uint8_t innerPad = 0;
    uint8_t outerPad = 0;
    // One call fetches both bytes, so a concurrent change cannot mix old and new ones.
    GetHmacPadBytes(&innerPad, &outerPad);
    uint8_t block[64];
    for (int i = 0; i < 64; ++i) {
        block[i] = static_cast<uint8_t>(padded[i] ^ innerPad);
    }
    uint8_t inner[16];
    MD5Init(&ctx);
    MD5Update(&ctx, block, sizeof block);
    if (length != 0) {
        MD5Update(&ctx, data, length);
    }
    MD5Final(inner, &ctx);
    for (int i = 0; i < 64; ++i) {
        block[i] = static_cast<uint8_t>(padded[i] ^ outerPad);
    }
    MD5Init(&ctx);
    MD5Update(&ctx, block, sizeof block);
    MD5Update(&ctx, inner, sizeof inner);
    MD5Final(out, &ctx);
    explicit_bzero(padded, sizeof padded);
    explicit_bzero(block, sizeof block);
    explicit_bzero(inner, sizeof inner);
}
