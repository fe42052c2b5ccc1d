/*
 * Gives the device its login cryptography on top of nettle's DES, MD5 and Base64. The block
 * transforms share one DES helper with a direction flag, the keyed hash is built from plain MD5
 * with pad bytes the caller may change, and the key record hides its Base64 text in pairs of
 * words. No function keeps state between calls.
 */
#include "Crypto.h"

#include "ProtocolValues.h"

#include <nettle/base64.h>
#include <nettle/des.h>
#include <nettle/md5.h>

#include <cstring>

namespace simdev {

namespace {

void DesCrypt(const uint8_t key[8], const uint8_t in[8], uint8_t out[8], bool encrypt)
{
    des_ctx ctx;
    // Weak keys still get a schedule; parity bits are ignored as the standard allows.
    des_set_key(&ctx, key);
    if (encrypt)
        des_encrypt(&ctx, DES_BLOCK_SIZE, out, in);
    else
        des_decrypt(&ctx, DES_BLOCK_SIZE, out, in);
}

void SwapMiddle(uint8_t b[16])
{
    uint8_t t[4];
    memcpy(t, b + 4, 4);
    memcpy(b + 4, b + 8, 4);
    memcpy(b + 8, t, 4);
}

// Decryption is the same sequence with the direction of every DES call reversed: the layers read
// the same from both ends (first half, second half, first half), and SwapMiddle undoes itself. The
// work is done in a local copy, so out may be the same buffer as in.
void DoubleWidth(const uint8_t key[16], const uint8_t in[16], uint8_t out[16], bool encrypt)
{
    uint8_t b[16];
    memcpy(b, in, 16);
    const uint8_t* k1 = key;
    const uint8_t* k2 = key + 8;
    DesCrypt(k1, b, b, encrypt);
    DesCrypt(k1, b + 8, b + 8, encrypt);
    SwapMiddle(b);
    DesCrypt(k2, b, b, !encrypt);
    DesCrypt(k2, b + 8, b + 8, !encrypt);
    SwapMiddle(b);
    DesCrypt(k1, b, b, encrypt);
    DesCrypt(k1, b + 8, b + 8, encrypt);
    memcpy(out, b, 16);
}

} // namespace

void DesEncryptBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]) { DesCrypt(key, in, out, true); }
void DesDecryptBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]) { DesCrypt(key, in, out, false); }

void DoubleWidthEncrypt(const uint8_t key[16], const uint8_t in[16], uint8_t out[16])
{
    DoubleWidth(key, in, out, true);
}
void DoubleWidthDecrypt(const uint8_t key[16], const uint8_t in[16], uint8_t out[16])
{
    DoubleWidth(key, in, out, false);
}

Bytes Md5(const Bytes& data)
{
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, data.size(), data.data());
    Bytes d(MD5_DIGEST_SIZE);
    md5_digest(&ctx, d.size(), d.data());
    return d;
}

Bytes HmacMd5(const Bytes& data, const Bytes& key, uint8_t innerPad, uint8_t outerPad)
{
    // A key longer than 64 bytes, the block size of MD5, is hashed to 16 bytes first; the resize
    // then fills shorter keys with zeros.
    Bytes k = key.size() > 64 ? Md5(key) : key;
    k.resize(64, 0);
    Bytes inner(64), outer(64);
    for (size_t i = 0; i < 64; ++i) {
        inner[i] = k[i] ^ innerPad;
        outer[i] = k[i] ^ outerPad;
    }
    Append(inner, data);
    Append(outer, Md5(inner));
    return Md5(outer);
}

std::string Base64Encode(const Bytes& data)
{
    std::string s(BASE64_ENCODE_RAW_LENGTH(data.size()), '\0');
    base64_encode_raw(reinterpret_cast<char*>(&s[0]), data.size(), data.data());
    return s;
}

bool Base64Decode(const std::string& text, Bytes& out)
{
    std::string clean;
    for (char c : text)
        if (c != '\r' && c != '\n')
            clean.push_back(c);
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    // The macro gives an upper bound. nettle sets n to the bytes it really wrote, and the resize
    // at the end cuts the rest.
    out.assign(BASE64_DECODE_LENGTH(clean.size()), 0);
    size_t n = out.size();
    if (!base64_decode_update(&ctx, &n, out.data(), clean.size(), clean.data()))
        return false;
    if (!base64_decode_final(&ctx))
        return false;
    out.resize(n);
    return true;
}

uint32_t LoginByteSum(uint32_t status, uint32_t value, const uint8_t* body, size_t n)
{
    uint32_t sum = 0;
    for (int i = 0; i < 4; ++i) {
        sum += (status >> (8 * i)) & 0xFF;
        sum += (value >> (8 * i)) & 0xFF;
    }
    for (size_t i = 0; i < n; ++i)
        sum += body[i];
    return sum;
}

std::string ScramblePassword(const std::string& text, const ProtocolValues& v)
{
    if (text.empty())
        return std::string();
    uint32_t s = 0;
    for (size_t i = 1; i <= text.size(); ++i) {
        // Bytes from 0x80 up count as negative: 0xFF at position 2 gives -2, which is then XORed
        // with 2 as an unsigned word.
        int32_t c = int8_t(uint8_t(text[i - 1]));
        s += uint32_t(int32_t(i) * c) ^ uint32_t(i);
    }
    uint32_t product = s * v.scrambleMultiplier;
    std::string digits = std::to_string(product);
    for (char& d : digits)
        d = v.digitTable[d - '0'];
    return digits;
}

Bytes MakeLoginKeyRecord(const uint8_t key[16], uint8_t innerPad, uint8_t outerPad, uint64_t stamp,
                         uint32_t seed)
{
    // D: byte 0 free, key at 1..16, decimal time stamp at 17..26, pads at 29 and 30.
    Bytes d(33, 'k');
    memcpy(&d[1], key, 16);
    std::string t = std::to_string(stamp);
    // Exactly ten digits are stored: 123 becomes 0000000123, and a longer stamp keeps its last
    // ten.
    if (t.size() < 10)
        t.insert(0, 10 - t.size(), '0');
    memcpy(&d[17], t.data() + t.size() - 10, 10);
    d[29] = innerPad;
    d[30] = outerPad;
    std::string text = Base64Encode(d);  // 44 characters, no zero byte
    text.resize((text.size() + 3) / 4 * 4, '\0');

    uint32_t w[32] = {};
    uint32_t x = seed | 1;
    size_t pairs = text.size() / 4;
    for (size_t i = 0; i < pairs; ++i) {
        uint32_t ti = GetLe32(reinterpret_cast<const uint8_t*>(text.data()) + 4 * i);
        // A reader gets the text word back as odd - (even & 0xFFFF) - i. An odd word of zero is
        // drawn again, so no pair in use has one. The 44 characters make 11 pairs, which fill 22
        // words and leave the last ten zero.
        for (;;) {
            x = x * 1103515245u + 12345u;
            uint32_t even = x | 0x00010001u;
            uint32_t odd = ti + (even & 0xFFFF) + uint32_t(i);
            if (odd != 0) {
                w[2 * i] = even;
                w[2 * i + 1] = odd;
                break;
            }
        }
    }
    Bytes record(128, 0);
    for (size_t i = 0; i < 32; ++i)
        PutLe32(&record[4 * i], w[i]);
    return record;
}

} // namespace simdev
