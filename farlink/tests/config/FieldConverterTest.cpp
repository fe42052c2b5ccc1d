// The shared field converters: the cases of their description, and outside
// references made by Python (ipaddress for IPv6 texts, time under fixed zones for
// seconds, the three thousandths encoders).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/inquest/ConvertTime.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;

namespace {

// Each byte is widened before its shift, because a byte promoted to int and moved up 24 places
// could run into the sign bit. The bytes 00 00 07 D1 give 2001.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

} // namespace

TEST(FieldConverters, Ipv4Texts)
{
    struct {
        const char* text;
        int hostOrder;
        uint8_t bytes[4];
    } rows[] = {
        {"10.0.0.1", 0, {10, 0, 0, 1}},
        {"10.0.0.1", 1, {1, 0, 0, 10}},   // the integer 167772161 in this host's order
        {"192.168.1.300", 0, {0, 0, 0, 0}},
        {"-1.2.3.4", 0, {0, 0, 0, 0}},
        {"1.2.3.4abc", 0, {1, 2, 3, 4}},
        {"255.255.255.255", 1, {255, 255, 255, 255}},
        {"1.2.3", 0, {0, 0, 0, 0}},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(std::string(r.text) + (r.hostOrder ? " host" : " net"));
        char text[16] = {0};
        std::strncpy(text, r.text, 15);
        uint8_t w[4] = {9, 9, 9, 9};
        ConvertIpv4Addr(w, text, 0, r.hostOrder);
        EXPECT_EQ(0, std::memcmp(w, r.bytes, 4));
    }
    // 167772161 is 0x0A000001, so the top byte 10 becomes the first part of the text whatever the
    // order of the bytes in memory.
    uint32_t host = 167772161;
    char text[16];
    ConvertIpv4Addr(&host, text, 1, 1);
    EXPECT_STREQ("10.0.0.1", text);
    uint8_t net[4] = {192, 168, 1, 2};
    ConvertIpv4Addr(net, text, 1, 0);
    EXPECT_STREQ("192.168.1.2", text);
    // A text field filled to the last byte is read within its 16 bytes.
    char full[16];
    // Sixteen digits leave no terminator and no dot, so the converter has to stop at the field's
    // end and give the zero address.
    std::memset(full, '1', sizeof full);
    uint8_t w[4];
    ConvertIpv4Addr(w, full, 0, 0);
    EXPECT_EQ(0u, Be32(w));
}

TEST(FieldConverters, Ipv6TextsAgainstPython)
{
    auto cases = LoadVectors("fields.vec", "ipv6_");
    // Without this floor an empty or shortened vector file would let the loop pass with nothing
    // checked.
    ASSERT_GE(cases.size(), 10u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text("text"));
        std::vector<uint8_t> wire = c.Bytes("wire");
        char text[128];
        // The x filling means the comparison holds only if the converter writes its own
        // terminator.
        std::memset(text, 'x', sizeof text);
        ConvertIpv6Addr(wire.data(), text, 1);
        EXPECT_EQ(c.Text("text"), std::string(text));
        uint8_t back[16];
        ConvertIpv6Addr(back, text, 0);
        EXPECT_EQ(0, std::memcmp(back, wire.data(), 16));
    }
    // The pair: IPv6 part then IPv4 part.
    uint8_t pair[20] = {10, 1, 2, 3, 0x20, 0x01, 0x0d, 0xb8};
    // The 144 bytes are a 16-byte IPv4 text followed by a 128-byte IPv6 text, which is why the
    // second one is read at api + 16.
    char api[144];
    ConvertIpAddr(pair, api, 1, 0);
    EXPECT_STREQ("10.1.2.3", api);
    EXPECT_STREQ("2001:db8::", api + 16);
}

TEST(FieldConverters, ThousandthsOfTheDescription)
{
    struct {
        float x;
        // The stored float decides the close cases: 0.1235f lies just below 0.1235 and gives 123,
        // while 0.0005f lies just above 0.0005 and gives 1.
        uint16_t shortValue;
    } shorts[] = {{0.1236f, 124}, {1.0f, 1000}, {0.0004f, 0}, {0.1235f, 123}, {0.0005f, 1}, {0.00049f, 0}};
    for (auto& r : shorts) {
        uint8_t w[2];
        FloatToNetShort(w, r.x);
        EXPECT_EQ(r.shortValue, w[0] << 8 | w[1]) << r.x;
    }
    uint8_t w[4];
    FloatToNetLongRound(w, -0.0015f);
    // Negative thousandths travel as two's complement, so -2 is FF FF FF FE on the wire.
    EXPECT_EQ(uint32_t(-2), Be32(w));
    FloatToNetLongRound(w, -0.0014f);
    EXPECT_EQ(uint32_t(-1), Be32(w));
    FloatToNetLong(w, 2.0006f);
    EXPECT_EQ(2001u, Be32(w));
    uint8_t half[2] = {0x01, 0xF4};
    EXPECT_EQ(0.5f, NetShortToFloat(half));
    // Values whose thousandths fit no integer (a caller's uninitialised float) go
    // out as 0 instead of an undefined conversion.
    for (float big : {3.5e28f, -3.5e28f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        // Starting from FF FF shows that the encoder really writes the zero and does not merely
        // skip the field.
        uint8_t s2[2] = {0xFF, 0xFF};
        FloatToNetShort(s2, big);
        EXPECT_EQ(0, s2[0] << 8 | s2[1]) << big;
        FloatToNetLong(w, big);
        EXPECT_EQ(0u, Be32(w)) << big;
        FloatToNetLongRound(w, big);
        EXPECT_EQ(0u, Be32(w)) << big;
    }
}

TEST(FieldConverters, ThousandthsAgainstPython)
{
    for (const auto& c : LoadVectors("fields.vec", "milli_")) {
        SCOPED_TRACE(c.name);
        float x, y;
        // The floats come as raw bits, so no decimal text can round them between Python and the
        // encoders. Only the rounding encoder gets the signed value.
        std::memcpy(&x, c.Bytes("value").data(), 4);
        std::memcpy(&y, c.Bytes("signed").data(), 4);
        uint8_t s[2], l[4], r[4];
        FloatToNetShort(s, x);
        FloatToNetLong(l, x);
        FloatToNetLongRound(r, y);
        EXPECT_EQ(c.Bytes("short"), std::vector<uint8_t>(s, s + 2));
        EXPECT_EQ(c.Bytes("long"), std::vector<uint8_t>(l, l + 4));
        EXPECT_EQ(c.Bytes("round"), std::vector<uint8_t>(r, r + 4));
    }
}

TEST(FieldConverters, RectanglesAndPoints)
{
    // 65.536 is 65536 thousandths, one more than 16 bits can hold. ConvertRectF reports failure as
    // 0 and success as 1, the reverse of the converters here that return 0 when they succeed.
    float rect[4] = {70.0f, 0.5f, 65.536f, 1.0f};
    uint8_t w[8] = {0};
    SetLastErrorNumber(0);
    EXPECT_EQ(0, ConvertRectF(w, rect, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    rect[2] = 65.535f;
    EXPECT_EQ(1, ConvertRectF(w, rect, 0));
    EXPECT_EQ(65535, w[4] << 8 | w[5]);
    // A single thousandth below zero is already refused, since the wire form is unsigned.
    rect[3] = -0.001f;
    EXPECT_EQ(0, ConvertRectF(w, rect, 0));
    float back[4];
    uint8_t wire[8] = {0x01, 0xF4, 0, 0, 0x03, 0xE8, 0xFF, 0xFF};
    EXPECT_EQ(1, ConvertRectF(wire, back, 1));
    EXPECT_EQ(0.5f, back[0]);
    EXPECT_EQ(1.0f, back[2]);
    uint8_t shortApi[8];
    std::memset(shortApi, 0xEE, sizeof shortApi);
    // Unlike ConvertRectF, this call returns 0 for the same good wire bytes.
    EXPECT_EQ(0, ConvertRectShort(wire, shortApi, 1));
    uint16_t first;
    std::memcpy(&first, shortApi, 2);
    EXPECT_EQ(500, first);
    uint8_t pw[4] = {0, 7, 0, 9}, pa[4];
    // The expected return is 9, equal to the second wire word 00 09, so callers cannot treat it as
    // a 0 or -1 status.
    EXPECT_EQ(9, ConvertPointShort(pw, pa, 1));
}

namespace {

// Sets TZ for one scope and restores it in the destructor. A failed ASSERT returns from the test
// early, and the destructor still runs then, so later tests keep the zone they started with.
struct ZoneGuard {
    explicit ZoneGuard(const std::string& tz)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (m_had) {
            // The text is copied before setenv runs, because the pointer from getenv may not stay
            // valid after the environment changes.
            m_old = old;
        }
        setenv("TZ", tz.c_str(), 1);
        tzset();
    }
    ~ZoneGuard()
    {
        // An unset TZ is not the same as an empty one, so it is removed again rather than set to
        // an empty text.
        m_had ? setenv("TZ", m_old.c_str(), 1) : unsetenv("TZ");
        tzset();
    }
    bool m_had;
    std::string m_old;
};

std::vector<uint32_t> Fields(const std::string& s)
{
    std::istringstream in(s);
    // The six values start as zero, so a text with too few numbers yields zeros at the end and
    // fails the comparison instead of reading garbage.
    std::vector<uint32_t> v(6);
    for (auto& x : v) {
        in >> x;
    }
    return v;
}

} // namespace

TEST(FieldConverters, SecondsAgainstPythonUnderFixedZones)
{
    auto cases = LoadVectors("fields.vec", "seconds_");
    ASSERT_GE(cases.size(), 16u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The guard has to exist before the conversions below, since the local fields and the
        // encoding depend on the zone. It ends with each round, so the next case starts from the
        // original TZ.
        ZoneGuard zone(c.Text("tz"));
        uint32_t s = uint32_t(std::stoul(c.Text("seconds")));
        uint8_t w[4] = {uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s)};
        uint32_t local[6], utc[6];
        ASSERT_EQ(0, ConvertTimeToTimeT(w, local, 1, 0));
        ASSERT_EQ(0, ConvertTimeToTimeT(w, utc, 1, 1));
        EXPECT_EQ(Fields(c.Text("local")), std::vector<uint32_t>(local, local + 6));
        EXPECT_EQ(Fields(c.Text("utc")), std::vector<uint32_t>(utc, utc + 6));
        uint8_t enc[4];
        // The local fields are encoded again and compared with a column of their own, not with the
        // input seconds.
        ASSERT_EQ(0, ConvertTimeToTimeT(enc, local, 0, 0));
        EXPECT_EQ(uint32_t(std::stoul(c.Text("encoded"))), Be32(enc));
    }
    uint8_t zero[4] = {0};
    uint32_t rec[6] = {1, 2, 3, 4, 5, 6};
    // Zero seconds are refused rather than shown as 1970, and the caller's record keeps its old
    // contents.
    EXPECT_EQ(-1, ConvertTimeToTimeT(zero, rec, 1, 1));
    EXPECT_EQ(1u, rec[0]);
    EXPECT_EQ(-1, ConvertTimeToTimeT(nullptr, rec, 1, 1));
}

TEST(FieldConverters, MasksListsAndHeads)
{
    // The first four bytes are the length 96, and the bits begin at byte 4. 0x05 has bits 0 and 2
    // set, which land in api[4] and api[6].
    uint8_t mask[16] = {0, 0, 0, 96, 0x05};
    uint8_t api[100];
    ConvertChannelBitMask(mask, api, 1);
    EXPECT_EQ(1, api[4]);
    EXPECT_EQ(0, api[5]);
    EXPECT_EQ(1, api[6]);
    int32_t list[4] = {5, 7, -1, 9};
    uint8_t wire[16] = {0};
    int n = 0;
    EXPECT_EQ(0, ConvertInt32Array(wire, list, 4, 0, &n));
    // The list ends at the first -1, so the 9 behind it is neither counted nor sent.
    EXPECT_EQ(2, n);
    EXPECT_EQ(7u, Be32(wire + 4));
    EXPECT_EQ(0u, Be32(wire + 8));
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertInt32Array(nullptr, list, 4, 1, &n));
    EXPECT_EQ(17u, GetLastErrorNumber());
    uint8_t head[4] = {0x00, 0x10, 0x00, 0x01};
    // The last head byte counts steps of 65535, not 65536: 16 + 1 * 65535 = 65551. Writing 71528
    // splits it the same way, into 5993 and one step.
    EXPECT_EQ(65551u, ReadVersionedHead(head).total);
    uint8_t out[4];
    WriteVersionedHead(out, 71528, 0);
    EXPECT_EQ(5993, out[0] << 8 | out[1]);
    EXPECT_EQ(1, out[3]);
}

TEST(FieldConverters, TimeRecords)
{
    uint8_t wire[24], api[24], back[24];
    for (int i = 0; i < 24; ++i) {
        // The 24 values all differ, from 1 up to 162, so a swapped or misplaced word cannot go
        // unnoticed.
        wire[i] = uint8_t(i * 7 + 1);
    }
    EXPECT_EQ(0, ConvertTime(wire, api, 1));
    uint32_t year;
    std::memcpy(&year, api, 4);
    EXPECT_EQ(Be32(wire), year);
    EXPECT_EQ(0, ConvertTime(back, api, 0));
    EXPECT_EQ(0, std::memcmp(wire, back, 24));
    uint8_t w8[8] = {0x07, 0xEA, 12, 16, 3, 45, 59, 9}, a8[8], b8[8];
    EXPECT_EQ(0, ConvertTimeEx(w8, a8, 1));
    uint16_t y16;
    std::memcpy(&y16, a8, 2);
    EXPECT_EQ(2026, y16);
    EXPECT_EQ(9, a8[7]);
    EXPECT_EQ(0, ConvertTimeEx(b8, a8, 0));
    EXPECT_EQ(0, std::memcmp(w8, b8, 8));
}
