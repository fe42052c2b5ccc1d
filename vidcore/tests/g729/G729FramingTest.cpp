// The three calls, the frame search and what one call consumes and produces.
#include "G729Reference.h"

#include "audiodec/g729/G729ABDec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kUnset = 0xdeadbeef;

TEST(G729Framing, MemSizeCreateAndVersion)
{
    EXPECT_EQ(G729ABDEC_GetMemSize(nullptr, nullptr), 0x80000000u);
    AUDIODEC_MEMTAB mt{};
    mt.pBase = &mt;
    mt.nAlignment = 77;
    EXPECT_EQ(G729ABDEC_GetMemSize(nullptr, &mt), 1u);
    EXPECT_EQ(mt.pBase, nullptr);
    EXPECT_EQ(mt.nSize, 2048u);
    EXPECT_EQ(mt.nAlignment, 77u);  // not written

    void* handle = &mt;
    EXPECT_EQ(G729ABDEC_Create(nullptr, nullptr, &handle), 0x80000000u);
    mt.pBase = nullptr;
    EXPECT_EQ(G729ABDEC_Create(nullptr, &mt, &handle), 0x80000002u);
    EXPECT_EQ(handle, &mt);

    alignas(4) static uint8_t block[2048];
    std::memset(block, 0xa5, sizeof block);  // Create must not rely on a cleared block
    mt.pBase = block;
    EXPECT_EQ(G729ABDEC_Create(nullptr, &mt, &handle), 1u);
    EXPECT_EQ(handle, block);
    EXPECT_EQ(G729ABDEC_GetVersion(), 0x04201753u);
}

TEST(G729Framing, NullArguments)
{
    OurDecoder dec;
    const uint8_t in[3] = {0x21, 0x6B, 0};
    int16_t out[80];
    AUDIODEC_IO io{};
    io.pInput = in;
    io.pOutput = out;
    io.nInputLen = 3;
    EXPECT_EQ(G729ABDEC_Decode(nullptr, &io), 0x80000001u);
    EXPECT_EQ(G729ABDEC_Decode(dec.handle, nullptr), 0x80000000u);
    io.pInput = nullptr;
    EXPECT_EQ(G729ABDEC_Decode(dec.handle, &io), 0x80000002u);
    io.pInput = in;
    io.pOutput = nullptr;
    EXPECT_EQ(G729ABDEC_Decode(dec.handle, &io), 0x80000002u);
}

struct Case {
    const char* name;
    std::vector<uint8_t> input;
    uint32_t result;
    uint32_t consumed;  // kUnset: not written
};

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(G729Framing, FrameSearchAndConsumption)
{
    const std::vector<uint8_t> speech = {0x21, 0x6B, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Case cases[] = {
        {"header with L = 0", {0x21, 0x6B, 0}, 1, 3},
        {"five bytes before the header", Cat({0x00, 0x21, 0x00, 0x6B, 0x21}, speech), 1, 18},
        {"SID", {0x21, 0x6B, 2, 0x80, 0x01}, 1, 5},
        {"eleven bytes skipped whole", Cat({0x21, 0x6B, 11}, std::vector<uint8_t>(11, 0x21)), 1, 14},
        {"payload bytes may look like a header", {0x21, 0x6B, 3, 0x21, 0x6B, 0x00}, 1, 6},
        {"two bytes", {0x21, 0x6B}, 0x88000000, kUnset},
        {"no sync word", {0x6B, 0x21, 0x00, 0x6B, 0x21}, 0x88000000, kUnset},
        {"sync word without length byte", {0, 0, 0, 0x21, 0x6B}, 0x88000000, kUnset},
        {"empty", {}, 0x88000000, kUnset},
        {"payload cut short", {0x21, 0x6B, 10, 1, 2, 3}, 2, kUnset},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        OurDecoder dec;
        int16_t out[81];
        for (int16_t& s : out)
            s = 0x5555;
        uint32_t consumed = 0, produced = 0;
        const uint8_t dummy = 0;
        const uint8_t* in = tc.input.empty() ? &dummy : tc.input.data();
        EXPECT_EQ(dec.Call(in, static_cast<uint32_t>(tc.input.size()), out, &consumed, &produced), tc.result);
        EXPECT_EQ(consumed, tc.consumed);
        EXPECT_EQ(produced, tc.consumed == kUnset ? kUnset : 160u);
        if (tc.result != 1) {
            EXPECT_EQ(out[0], 0x5555);
        }
        EXPECT_EQ(out[80], 0x5555);  // nothing beyond the frame
    }
}

TEST(G729Framing, ThreeRecordsTakeThreeCalls)
{
    std::vector<uint8_t> in;
    for (int i = 0; i < 3; ++i)
        in = Cat(in, {0x21, 0x6B, 10, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x12, static_cast<uint8_t>(i)});
    OurDecoder dec;
    size_t at = 0;
    int calls = 0;
    int16_t out[80];
    while (at < in.size()) {
        uint32_t consumed = 0, produced = 0;
        ASSERT_EQ(dec.Call(in.data() + at, static_cast<uint32_t>(in.size() - at), out, &consumed, &produced), 1u);
        EXPECT_EQ(consumed, 13u);
        EXPECT_EQ(produced, 160u);
        at += consumed;
        ++calls;
    }
    EXPECT_EQ(calls, 3);
}

// Decodes the records of `stream` and returns all output.
std::vector<int16_t> DecodeStream(OurDecoder& dec, const std::vector<uint8_t>& stream)
{
    return dec.DecodeAll(stream);
}

TEST(G729Framing, SidIgnoresItsSixteenthBitAndLongPayloadIsUntransmitted)
{
    const std::vector<uint8_t> speech = {0x21, 0x6B, 10, 0x85, 0x4a, 0x40, 0xa0, 0x00, 0xfa, 0xc2, 0x9b, 0x7b, 0x7c};
    OurDecoder a, b, c, d;
    const std::vector<int16_t> ra = DecodeStream(a, Cat(speech, {0x21, 0x6B, 2, 0x34, 0x40}));
    const std::vector<int16_t> rb = DecodeStream(b, Cat(speech, {0x21, 0x6B, 2, 0x34, 0x41}));
    EXPECT_EQ(ra, rb);
    const std::vector<int16_t> rc = DecodeStream(c, Cat(speech, Cat({0x21, 0x6B, 11}, std::vector<uint8_t>(11, 0xff))));
    const std::vector<int16_t> rd = DecodeStream(d, Cat(speech, {0x21, 0x6B, 0}));
    EXPECT_EQ(rc, rd);
    ASSERT_EQ(rc.size(), 160u);
}

TEST(G729Framing, FailedCallLeavesTheStateAlone)
{
    const std::vector<uint8_t> stream = {0x21, 0x6B, 10, 0x85, 0x4a, 0x40, 0xa0, 0x00, 0xfa, 0xc2, 0x9b, 0x7b, 0x7c,
                                         0x21, 0x6B, 2,  0x34, 0x40, 0x21, 0x6B, 0};
    OurDecoder a, b;
    int16_t out[80];
    uint32_t consumed, produced;
    const uint8_t junk[] = {1, 2, 3, 4, 0x21};
    const uint8_t cut[] = {0x21, 0x6B, 10, 1, 2};
    EXPECT_EQ(a.Call(junk, sizeof junk, out, &consumed, &produced), 0x88000000u);
    EXPECT_EQ(a.Call(cut, sizeof cut, out, &consumed, &produced), 2u);
    EXPECT_EQ(DecodeStream(a, stream), DecodeStream(b, stream));
}

double Rms(const std::vector<int16_t>& s)
{
    double e = 0;
    for (int16_t v : s)
        e += static_cast<double>(v) * v;
    return s.empty() ? 0 : std::sqrt(e / s.size());
}

TEST(G729Framing, FirstFrameComfortNoiseLevels)
{
    // Untransmitted first: the initial SID gain (2) gives near silence.
    OurDecoder quiet;
    const std::vector<int16_t> q = DecodeStream(quiet, {0x21, 0x6B, 0, 0x21, 0x6B, 0});
    ASSERT_EQ(q.size(), 160u);
    EXPECT_LT(Rms(q), 4.0);
    // SID first: noise at its coded level; a higher energy index is louder.
    double last = 0;
    for (uint8_t energy : {8, 16, 24}) {
        OurDecoder dec;
        // switch 0, stage1 3, stage2 5, energy
        const uint16_t bits = static_cast<uint16_t>((0 << 15) | (3 << 10) | (5 << 6) | (energy << 1));
        const std::vector<int16_t> s = DecodeStream(dec, {0x21, 0x6B, 2, static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits),
                                                 0x21, 0x6B, 0, 0x21, 0x6B, 0, 0x21, 0x6B, 0});
        ASSERT_EQ(s.size(), 320u);
        const double rms = Rms(s);
        EXPECT_GT(rms, last * 2) << "energy index " << int(energy);
        last = rms;
    }
    EXPECT_GT(last, 100.0);
}

TEST(G729Framing, StabilityWarningsStayOffStandardOutput)
{
    // This frame, decoded three times, drives the first LSF below its floor.
    const std::vector<uint8_t> f = {0x21, 0x6B, 10, 32, 825 >> 2, (825 & 3) << 6, 0, 0, 0, 0, 0, 0, 0};
    OurDecoder dec;
    testing::internal::CaptureStdout();
    const std::vector<int16_t> out = DecodeStream(dec, Cat(f, Cat(f, f)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(out.size(), 240u);
}

// Arbitrary payloads of every kind decode: no division in the decoder is
// ever given arguments out of its range (a breach would end the process).
TEST(G729Framing, ArbitraryPayloadsAlwaysDecode)
{
    OurDecoder dec;
    uint32_t x = 12345;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return static_cast<uint8_t>(x >> 24);
    };
    int16_t out[80];
    for (int n = 0; n < 1500; ++n) {
        const uint8_t r = next();
        const uint8_t len = r < 160 ? 10 : (r < 230 ? 2 : 0);
        std::vector<uint8_t> rec = {0x21, 0x6B, len};
        for (int i = 0; i < len; ++i)
            rec.push_back(r & 1 ? next() : static_cast<uint8_t>(r & 2 ? 0xff : 0x00));
        uint32_t consumed = 0, produced = 0;
        ASSERT_EQ(dec.Call(rec.data(), static_cast<uint32_t>(rec.size()), out, &consumed, &produced), 1u) << n;
        ASSERT_EQ(consumed, rec.size());
    }
}

} // namespace
