/*
 * Converts single fields between wire bytes and the API's host form; a direction of zero encodes
 * to the wire and any other value decodes. The functions keep no state and the fixed-size ones
 * take bare pointers without lengths, so callers must check buffer sizes first. The float writers
 * share Split, whose extra decimal digit steers the rounding, and the float readers share
 * MilliToFloat. ConvertIpAddr, ConvertPointF and ConvertRectF are built from the smaller
 * converters. Return values do not mean the same thing from one function to the next.
 */
#include "module/config/ConvertBaseParam.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/ConvSpan.h"
#include "xrt/XrtSocket.h"
#include "xrt/XrtTime.h"

void ConvertIpv4Addr(void* wire4, char* text16, int direction, int hostOrder)
{
    uint8_t* w = static_cast<uint8_t*>(wire4);
    if (direction != 0) {
        // Network form: first octet in the first byte; host form: little-endian integer.
        uint32_t v = hostOrder ? uint32_t(w[3]) << 24 | uint32_t(w[2]) << 16 | uint32_t(w[1]) << 8 | w[0]
                               : GetBe32(w);
        std::memset(text16, 0, 16);
        std::snprintf(text16, 16, "%u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        return;
    }
    // The API text may use all 16 bytes without a terminator, so it is copied into 17 bytes before
    // sscanf reads it.
    char text[17];
    std::memcpy(text, text16, 16);
    text[16] = 0;
    int a = 0, b = 0, c = 0, d = 0;
    uint32_t v = 0;
    if (std::sscanf(text, "%d.%d.%d.%d", &a, &b, &c, &d) == 4 && unsigned(a) < 256 && unsigned(b) < 256 &&
        unsigned(c) < 256 && unsigned(d) < 256) {
        v = uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d);
    }
    if (hostOrder) {
        w[0] = uint8_t(v);
        w[1] = uint8_t(v >> 8);
        w[2] = uint8_t(v >> 16);
        w[3] = uint8_t(v >> 24);
    } else {
        PutBe32(w, v);
    }
}

void ConvertIpv6Addr(uint8_t* wire16, char* text128, int direction)
{
    XRT_ADDR_T addr;
    std::memset(&addr, 0, sizeof addr);
    if (direction != 0) {
        char buf[129] = {0};
        XRT_MakeAddr6(wire16, 0, &addr);
        XRT_GetAddrString(&addr, buf, sizeof buf);
        std::memset(text128, 0, 128);
        std::strncpy(text128, buf, 128);
        return;
    }
    char text[129];
    std::memcpy(text, text128, 128);
    text[128] = 0;
    // Empty text and text that does not parse both end as 16 zero bytes; no error is reported to
    // the caller.
    if (text[0] != 0 && XRT_MakeAddrByString(23, text, 0, &addr) == 0) {
        XRT_GetAddr6(&addr, wire16);
    } else {
        std::memset(wire16, 0, 16);
    }
}

void ConvertIpAddr(uint8_t* wire20, char* api144, int direction, int hostOrder)
{
    // hostOrder concerns only the IPv4 word; the IPv6 bytes keep one order.
    ConvertIpv6Addr(wire20 + 4, api144 + 16, direction);
    ConvertIpv4Addr(wire20, api144, direction, hostOrder);
}

namespace {

// t = trunc(x * 1000), u = trunc(x * 10000), worked in the x87 80-bit format.
struct Milli {
    int64_t t;
    int64_t u;
};
Milli Split(float value)
{
    long double x = value;
    // Thousandths that no wire word can hold (and NaN) would make the truncation
    // undefined: they go out as 0.
    if (!(x > -9.0e14L && x < 9.0e14L)) {
        // The limit also protects the larger product: 9.0e14 * 10000 is 9.0e18, just under the
        // int64 maximum of about 9.22e18.
        return Milli{0, 0};
    }
    return Milli{int64_t(x * 1000.0L), int64_t(x * 10000.0L)};
}

float MilliToFloat(uint32_t v) { return float((long double)v * (long double)0.001f); }

} // namespace

void FloatToNetShort(uint8_t* wire2, float value)
{
    Milli m = Split(value);
    int32_t d = int32_t(uint16_t(m.u)) - 10 * int32_t(uint16_t(m.t));
    int64_t r = d >= 5 ? m.t + 1 : m.t;
    PutBe16(wire2, uint16_t(r));
}

// For values of zero or more, the fourth decimal decides the rounding. 0.29f is really 0.28999999,
// so t is 289 and u is 2899; the digit 9 lifts the result to 290, where plain truncation would
// send 289.
void FloatToNetLong(uint8_t* wire4, float value)
{
    Milli m = Split(value);
    uint32_t d = uint32_t(m.u - 10 * m.t);
    int64_t r = d >= 5 ? m.t + 1 : m.t;
    PutBe32(wire4, uint32_t(r));
}

// Rounds away from zero on both sides. -1.0625 gives t = -1062 and u = -10625, so d is -5 and
// -1063 goes out; 1.0625 gives 1063.
void FloatToNetLongRound(uint8_t* wire4, float value)
{
    Milli m = Split(value);
    int64_t d = m.u - 10 * m.t;
    int64_t r = d >= 5 ? m.t + 1 : d <= -5 ? m.t - 1 : m.t;
    PutBe32(wire4, uint32_t(r));
}

float NetShortToFloat(const uint8_t* wire2) { return MilliToFloat(GetBe16(wire2)); }
float NetLongToFloat(const uint8_t* wire4) { return MilliToFloat(GetBe32(wire4)); }

void ConvertPointF(uint8_t* wire4, float* api2, int direction)
{
    for (int i = 0; i < 2; ++i) {
        if (direction != 0) {
            api2[i] = NetShortToFloat(wire4 + 2 * i);
        } else {
            FloatToNetShort(wire4 + 2 * i, api2[i]);
        }
    }
}

int ConvertRectF(uint8_t* wire8, float* api4, int direction)
{
    if (direction != 0) {
        for (int i = 0; i < 4; ++i) {
            api4[i] = NetShortToFloat(wire8 + 2 * i);
        }
        return 1;
    }
    // Written as negated range tests so that NaN, which fails every comparison, is refused too.
    // The check comes before the first write, so a refused rectangle leaves the wire bytes as they
    // were.
    const float w = api4[2], h = api4[3];
    if (!(w <= 65.535f && w >= 0.0f) || !(h <= 65.535f && h >= 0.0f)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        FloatToNetShort(wire8 + 2 * i, api4[i]);
    }
    return 1;
}

int ConvertRectShort(uint8_t* wire8, uint8_t* api8, int direction)
{
    if (direction != 0) {
        std::memset(api8, 0, 8);
        for (int i = 0; i < 4; ++i) {
            PutHost<uint16_t>(api8 + 2 * i, GetBe16(wire8 + 2 * i));
        }
    } else {
        std::memset(wire8, 0, 8);
        for (int i = 0; i < 4; ++i) {
            PutBe16(wire8 + 2 * i, GetHost<uint16_t>(api8 + 2 * i));
        }
    }
    return 0;
}

int ConvertPointShort(uint8_t* wire4, uint8_t* api4, int direction)
{
    uint16_t last = 0;
    for (int i = 0; i < 2; ++i) {
        if (direction != 0) {
            last = GetBe16(wire4 + 2 * i);
            PutHost<uint16_t>(api4 + 2 * i, last);
        } else {
            last = GetHost<uint16_t>(api4 + 2 * i);
            PutBe16(wire4 + 2 * i, last);
        }
    }
    // This is the second coordinate and not a status; a caller must not read a non-zero result as
    // failure.
    return last;
}

int ConvertTimeToTimeT(uint8_t* wire4, uint32_t* api6, int direction, int utc)
{
    if (wire4 == nullptr || api6 == nullptr) {
        return -1;
    }
    if (direction == 0) {
        struct tm t;
        std::memset(&t, 0, sizeof t);
        t.tm_year = int(api6[0]) - 1900;
        t.tm_mon = int(api6[1]) - 1;
        t.tm_mday = int(api6[2]);
        t.tm_hour = int(api6[3]);
        t.tm_min = int(api6[4]);
        t.tm_sec = int(api6[5]);
        // The fields are taken as local standard time, because mktime works in local time. The utc
        // argument has no influence in this direction.
        t.tm_isdst = 0;
        PutBe32(wire4, uint32_t(mktime(&t)));
        return 0;
    }
    uint32_t s = GetBe32(wire4);
    // Zero seconds counts as no time: the caller gets -1 and api6 keeps its old contents.
    if (s == 0) {
        return -1;
    }
    XRT_TIME_EXP_T e;
    std::memset(&e, 0, sizeof e);
    XRT_TIME_T t = XRT_TimeFromSeconds(int64_t(s));
    if (utc) {
        XRT_ExpTimeFromTime(t, &e);
    } else {
        XRT_ExpTimeFromTimeLocal(t, &e);
    }
    api6[0] = uint32_t(e.tm_year + 1900);
    api6[1] = uint32_t(e.tm_mon + 1);
    api6[2] = uint32_t(e.tm_mday);
    api6[3] = uint32_t(e.tm_hour);
    api6[4] = uint32_t(e.tm_min);
    api6[5] = uint32_t(e.tm_sec);
    return 0;
}

void ConvertChannelBitMask(uint8_t* wire16, uint8_t* api100, int direction)
{
    if (direction != 0) {
        PutHost<uint32_t>(api100, GetBe32(wire16));
        for (int i = 0; i < 96; ++i) {
            // Flags are packed lowest bit first: flag 10 is bit 2 of wire byte 5.
            api100[4 + i] = (wire16[4 + i / 8] >> (i % 8)) & 1;
        }
    } else {
        PutBe32(wire16, GetHost<uint32_t>(api100));
        // The loop only ORs bits in, so old mask bytes must be cleared first. Just the low bit of
        // a flag counts; a flag of 2 is sent as 0.
        std::memset(wire16 + 4, 0, 12);
        for (int i = 0; i < 96; ++i) {
            wire16[4 + i / 8] |= uint8_t((api100[4 + i] & 1) << (i % 8));
        }
    }
}

int ConvertInt32Array(uint8_t* wire, int32_t* api, uint32_t count, int direction, int* encoded)
{
    if (wire == nullptr || api == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (direction != 0) {
        for (uint32_t i = 0; i < count; ++i) {
            api[i] = int32_t(GetBe32(wire + 4ull * i));
        }
        return 0;
    }
    uint32_t n = 0;
    // With {5, 7, -1, 9} and count 4, two words are written and n is 2; the wire bytes behind them
    // are not touched. Decoding has no such stop and copies -1 like any other value.
    while (n < count && api[n] != -1) {
        PutBe32(wire + 4ull * n, uint32_t(api[n]));
        ++n;
    }
    if (encoded != nullptr) {
        *encoded = int(n);
    }
    return 0;
}
