/*
 * Keeps the process-wide login key and the two HMAC pad bytes behind one mutex. They start as
 * built-in defaults and can be replaced by a key record, which is decoded and checked for its time
 * stamp before the lock is taken. A refused record therefore changes nothing, and readers get
 * copies.
 */
#include "base/crypto/LoginKey.h"

#include <cstring>
#include <mutex>

#include "base/DeviceProtocolValues.h"
#include "base/crypto/LoginBase64.h"
#include "base/protocol/WireBytes.h"
#include "xrt/XrtTime.h"

namespace {

struct LoginSecrets {
    std::mutex lock;
    uint8_t key[16];
    uint8_t innerPad;
    uint8_t outerPad;

    LoginSecrets() : innerPad(devproto::kDefaultHmacInnerPad), outerPad(devproto::kDefaultHmacOuterPad)
    {
        std::memcpy(key, devproto::kDefaultLoginKey, sizeof key);
    }
};

LoginSecrets& Secrets()
{
    // Built on first use, which C++ guarantees happens once even when threads race for it.
    static LoginSecrets s;
    return s;
}

// An age of 60 seconds still passes; 61 does not.
const int64_t kRecordMaxAgeSeconds = 60;

// The record's decoded form D: the key at 1..16, a decimal time stamp at 17..26,
// the pad bytes at 29 and 30.
bool DecodeRecord(const uint8_t* record, uint8_t d[64])
{
    uint32_t w[32];
    uint32_t n = 0;
    for (uint32_t i = 0; i < 32; ++i) {
        w[i] = wire::GetLe32(record + 4 * i);
    }
    // The words count up to the first zero, and an odd one left over is ignored.
    while (n < 32 && w[n] != 0) {
        ++n;
    }
    char text[65] = {};
    for (uint32_t i = 0; i < n / 2; ++i) {
        // Each pair of words yields four characters. For i = 2, the words 0x00050003 and
        // 0x41424348 give 0x41424348 - 3 - 2 = 0x41424343, stored low byte first as "CCBA".
        uint32_t t = w[2 * i + 1] - (w[2 * i] & 0xFFFF) - i;
        for (int b = 0; b < 4; ++b) {
            text[4 * i + b] = static_cast<char>(t >> (8 * b));
        }
    }
    explicit_bzero(w, sizeof w);
    uint32_t textLen = static_cast<uint32_t>(strnlen(text, 64));
    bool ok = false;
    // The decoded form with its NUL fits D; a shorter one lacks the pad bytes.
    if (textLen != 0 && Base64DecodedLength(text, textLen) + 1 <= 64) {
        ok = Base64Decode(text, d, textLen) >= 31;
    }
    explicit_bzero(text, sizeof text);
    return ok;
}

bool ReadStamp(const uint8_t d[64], int64_t* stamp)
{
    // Ten digits can exceed 32 bits, hence the 64-bit sum.
    int64_t t = 0;
    for (int i = 17; i <= 26; ++i) {
        if (d[i] < '0' || d[i] > '9') {
            return false;
        }
        t = t * 10 + (d[i] - '0');
    }
    *stamp = t;
    return true;
}

}  // namespace

void GetLoginKey(uint8_t key[16])
{
    LoginSecrets& s = Secrets();
    std::lock_guard<std::mutex> guard(s.lock);
    std::memcpy(key, s.key, sizeof s.key);
}

void GetHmacPadBytes(uint8_t* inner, uint8_t* outer)
{
    LoginSecrets& s = Secrets();
    std::lock_guard<std::mutex> guard(s.lock);
    *inner = s.innerPad;
    *outer = s.outerPad;
}

void SetHmacPadBytes(uint8_t inner, uint8_t outer)
{
    LoginSecrets& s = Secrets();
    std::lock_guard<std::mutex> guard(s.lock);
    s.innerPad = inner;
    s.outerPad = outer;
}

int SetLoginKeyRecord(const uint8_t* record, uint32_t size)
{
    if (record == nullptr || size != 128) {
        return -1;
    }
    uint8_t d[64] = {};
    int64_t stamp = 0;
    int result = -1;
    if (DecodeRecord(record, d) && ReadStamp(d, &stamp) &&
        XRT_TimeToSeconds(XRT_TimeNow()) - stamp <= kRecordMaxAgeSeconds) {
        LoginSecrets& s = Secrets();
        std::lock_guard<std::mutex> guard(s.lock);
        // Key and pad bytes change under one guard, so no reader sees a half-replaced key.
        std::memcpy(s.key, d + 1, sizeof s.key);
        s.innerPad = d[29];
        s.outerPad = d[30];
        result = 0;
    }
    // Wiped whether or not the record was accepted, since it may hold the key.
    explicit_bzero(d, sizeof d);
    return result;
}
