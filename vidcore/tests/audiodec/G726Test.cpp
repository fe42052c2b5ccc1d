#include "audiodec/g726/G726Dec.h"
#include "audiodec/g726/G726State.h"

#include "FixtureFiles.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Decoder {
    alignas(128) uint8_t block[248];
    void* handle = nullptr;
    uint32_t Create(int bitRate, int frameSamples = 0)
    {
        AUDIODEC_PARAM p{};
        p.nBitRate = bitRate;
        p.nFrameSamples = frameSamples;
        AUDIODEC_MEMTAB mt{};
        G726DEC_GetMemSize(&p, &mt);
        mt.pBase = block;
        return G726DEC_Create(&p, &mt, &handle);
    }
    // Decodes all whole frames of `in` the way the adapter does.
    std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& in, bool reset = true)
    {
        std::vector<int16_t> out;
        std::vector<int16_t> buf(2560);
        size_t at = 0;
        int resetWord = reset ? 1 : 0;
        for (;;) {
            AUDIODEC_IO io{};
            io.pInput = in.data() + at;
            io.nInputLen = static_cast<uint32_t>(in.size() - at);
            io.pOutput = buf.data();
            io.nReset = resetWord;
            const uint32_t rc = G726DEC_Decode(handle, &io);
            if (rc != AUDIODEC_OK)
                break;
            resetWord = 0;
            at += io.nConsumed;
            out.insert(out.end(), buf.begin(), buf.begin() + io.nProduced / 2);
        }
        return out;
    }
};

std::vector<int16_t> SpandspDecode(const std::vector<uint8_t>& in, int bitRate)
{
    g726_state_t* s = g726_init(nullptr, bitRate, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    std::vector<int16_t> out(in.size() * 8 / (bitRate / 8000) + 8);
    const int n = g726_decode(s, out.data(), in.data(), static_cast<int>(in.size()));
    out.resize(static_cast<size_t>(n));
    g726_free(s);
    return out;
}

} // namespace

// spandsp writes 4R in 16 bits (wrapping) where this codec writes 2R: equal
// reconstructions give equal low 16 bits of 4R.
int DiffersFromSpandsp(const std::vector<int16_t>& ours, const std::vector<int16_t>& spandsp)
{
    int n = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        n += static_cast<int16_t>(static_cast<uint16_t>(ours[i]) << 1) != spandsp[i];
    return n;
}

TEST(G726, EqualsSpandspOnFfmpegStreams)
{
    for (int kb : {16, 24, 32, 40}) {
        SCOPED_TRACE(kb);
        const std::vector<uint8_t> coded = ReadBytes("g726_" + std::to_string(kb) + ".g726");
        ASSERT_FALSE(coded.empty());
        Decoder d;
        // 160 samples a call divides the fixture evenly; the state runs on across calls.
        ASSERT_EQ(d.Create(kb * 1000, 160), AUDIODEC_OK);
        const std::vector<int16_t> ours = d.DecodeAll(coded);
        const std::vector<int16_t> spandsp = SpandspDecode(coded, kb * 1000);
        ASSERT_EQ(ours.size(), coded.size() * 8 / (kb / 8));
        ASSERT_EQ(spandsp.size(), ours.size());
        EXPECT_EQ(DiffersFromSpandsp(ours, spandsp), 0);
    }
}

TEST(G726, EqualsSpandspOnStandardStreamsAndFollowsTheSource)
{
    const std::vector<int16_t> src = ReadPcm("speech8k.pcm");
    ASSERT_FALSE(src.empty());
    const struct { int kb; double minSnr; } rates[] = {{16, 13}, {24, 18}, {32, 23}, {40, 25}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.kb);
        g726_state_t* e = g726_init(nullptr, r.kb * 1000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
        std::vector<uint8_t> coded(src.size());
        coded.resize(static_cast<size_t>(g726_encode(e, coded.data(), src.data(), static_cast<int>(src.size()))));
        g726_free(e);
        Decoder d;
        ASSERT_EQ(d.Create(r.kb * 1000, 160), AUDIODEC_OK);
        const std::vector<int16_t> ours = d.DecodeAll(coded);
        const std::vector<int16_t> spandsp = SpandspDecode(coded, r.kb * 1000);
        ASSERT_EQ(ours.size(), spandsp.size());
        EXPECT_EQ(DiffersFromSpandsp(ours, spandsp), 0);
        double err = 0, sig = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const double diff = ours[i] * 2.0 - src[i];
            err += diff * diff;
            sig += double(src[i]) * src[i];
        }
        EXPECT_GT(10 * std::log10(sig / err), r.minSnr);
    }
}

TEST(G726, EncoderEqualsSpandsp)
{
    const std::vector<int16_t> pcm = ReadPcm("speech8k.pcm");
    const size_t n = pcm.size() / 320 * 320;
    ASSERT_GT(n, 0u);

    alignas(128) uint8_t block[260];
    G726ENC_PARAM p{8000, 1, 16000};
    AUDIODEC_MEMTAB mt{};
    ASSERT_EQ(G726ENC_GetMemSize(nullptr, &mt), AUDIODEC_OK);
    EXPECT_EQ(mt.nSize, 260u);
    mt.pBase = block;
    void* h = nullptr;
    ASSERT_EQ(G726ENC_Create(&p, &mt, &h), AUDIODEC_OK);
    std::vector<uint8_t> ours;
    for (size_t at = 0; at < n; at += 320) {
        uint8_t buf[80];
        G726ENC_IO io{};
        io.pInput = pcm.data() + at;
        io.pOutput = buf;
        io.nReset = at == 0;
        ASSERT_EQ(G726ENC_Encode(h, &io), AUDIODEC_OK);
        ASSERT_EQ(io.nOutputLen, 80u);
        ours.insert(ours.end(), buf, buf + 80);
    }
    g726_state_t* s = g726_init(nullptr, 16000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    std::vector<uint8_t> ref(n / 4);
    ASSERT_EQ(g726_encode(s, ref.data(), pcm.data(), static_cast<int>(n)), static_cast<int>(n / 4));
    g726_free(s);
    EXPECT_EQ(ours, ref);

    // A short frame: 5 samples in 2 bytes, the last code word in the top bits.
    uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    G726ENC_IO io{};
    io.pInput = pcm.data();
    io.pOutput = out;
    io.nFrameSamples = 5;
    io.nReset = 1;
    ASSERT_EQ(G726ENC_Encode(h, &io), AUDIODEC_OK);
    EXPECT_EQ(io.nOutputLen, 2u);
    EXPECT_EQ(out[1] & 0x3F, 0);
    EXPECT_EQ(out[2], 0xFF) << "nothing past the output length";
    io.nFrameSamples = 321;
    EXPECT_EQ(G726ENC_Encode(h, &io), AUDIODEC_E_PARAM);
}

TEST(G726, FrameSizesAndShortInput)
{
    Decoder d;
    ASSERT_EQ(d.Create(16000), AUDIODEC_OK);
    std::vector<uint8_t> in(100, 0x5A);
    std::vector<int16_t> out(2560);
    AUDIODEC_IO io{};
    io.pInput = in.data();
    io.pOutput = out.data();
    io.nInputLen = 79;
    io.nReset = 1;
    io.nConsumed = 7;
    io.nProduced = 9;
    EXPECT_EQ(G726DEC_Decode(d.handle, &io), AUDIODEC_NEED_MORE);
    EXPECT_EQ(io.nConsumed, 7u);
    EXPECT_EQ(io.nProduced, 9u);
    io.nInputLen = 100;
    EXPECT_EQ(G726DEC_Decode(d.handle, &io), AUDIODEC_OK);
    EXPECT_EQ(io.nConsumed, 80u);
    EXPECT_EQ(io.nProduced, 640u);
    io.pInput += 80;
    io.nInputLen = 20;
    EXPECT_EQ(G726DEC_Decode(d.handle, &io), AUDIODEC_NEED_MORE);

    const struct { int rate, samples; uint32_t bytes; } sizes[] = {
        {40000, 2560, 1600}, {24000, 321, 121}, {32000, 0, 160}, {24000, -5, 120}, {16000, 1, 1}};
    for (const auto& c : sizes) {
        Decoder e;
        ASSERT_EQ(e.Create(c.rate, c.samples), AUDIODEC_OK);
        std::vector<uint8_t> big(2000, 0x33);
        AUDIODEC_IO j{};
        j.pInput = big.data();
        j.nInputLen = 2000;
        j.pOutput = out.data();
        ASSERT_EQ(G726DEC_Decode(e.handle, &j), AUDIODEC_OK);
        EXPECT_EQ(j.nConsumed, c.bytes) << c.rate << " " << c.samples;
    }
    Decoder f;
    EXPECT_EQ(f.Create(40000, 2561), AUDIODEC_E_PARAM);
    EXPECT_EQ(f.Create(8000), AUDIODEC_E_BITRATE);
    EXPECT_EQ(f.Create(64000), AUDIODEC_E_BITRATE);
}

TEST(G726, CodeWordsAreReadMostSignificantBitFirst)
{
    // 3-bit words from 0xAE 0x80: 101, 011, 10+1, then zeros.
    const int codes[] = {5, 3, 5, 0, 0};
    g726::State s{};
    s.bits = 3;
    g726::Reset(s);
    std::vector<int16_t> expect;
    for (int c : codes) {
        g726::Predict(s);
        expect.push_back(static_cast<int16_t>(static_cast<uint16_t>(g726::Reconstruct(s, c)) << 1));
    }
    Decoder d;
    ASSERT_EQ(d.Create(24000, 5), AUDIODEC_OK);
    const uint8_t in[2] = {0xAE, 0x80};
    std::vector<int16_t> out(5);
    AUDIODEC_IO io{};
    io.pInput = in;
    io.nInputLen = 2;
    io.pOutput = out.data();
    io.nReset = 1;
    ASSERT_EQ(G726DEC_Decode(d.handle, &io), AUDIODEC_OK);
    EXPECT_EQ(io.nConsumed, 2u);
    EXPECT_EQ(out, expect);
}

TEST(G726, OnlyBitZeroOfTheResetWordResets)
{
    const std::vector<uint8_t> coded = ReadBytes("g726_32.g726");
    ASSERT_GE(coded.size(), 320u);
    auto decodeTwice = [&](int secondReset) {
        Decoder d;
        d.Create(32000);
        std::vector<int16_t> a(320), b(320);
        AUDIODEC_IO io{};
        io.pInput = coded.data() + 160;
        io.nInputLen = 160;
        io.pOutput = a.data();
        io.nReset = 1;
        G726DEC_Decode(d.handle, &io);
        io = AUDIODEC_IO{};
        io.pInput = coded.data() + 160;
        io.nInputLen = 160;
        io.pOutput = b.data();
        io.nReset = secondReset;
        G726DEC_Decode(d.handle, &io);
        return a == b;
    };
    EXPECT_TRUE(decodeTwice(3));
    EXPECT_FALSE(decodeTwice(2));
    EXPECT_FALSE(decodeTwice(0));
}

TEST(G726, ArgumentChecks)
{
    AUDIODEC_MEMTAB mt{};
    EXPECT_EQ(G726DEC_GetMemSize(nullptr, nullptr), AUDIODEC_E_NULL);
    ASSERT_EQ(G726DEC_GetMemSize(nullptr, &mt), AUDIODEC_OK);
    EXPECT_EQ(mt.nSize, 248u);
    EXPECT_EQ(mt.nAlignment, 128u);
    alignas(128) uint8_t block[248] = {};
    AUDIODEC_PARAM p{};
    p.nBitRate = 32000;
    void* h = nullptr;
    EXPECT_EQ(G726DEC_Create(&p, &mt, &h), AUDIODEC_E_NULL) << "no base";
    mt.pBase = block;
    mt.nSize = 119;
    EXPECT_EQ(G726DEC_Create(&p, &mt, &h), AUDIODEC_E_BLOCK);
    mt.nSize = 120;
    EXPECT_EQ(G726DEC_Create(nullptr, &mt, &h), AUDIODEC_E_NULL);

    uint8_t zeros[248] = {};
    int16_t out[320];
    uint8_t in[160] = {};
    AUDIODEC_IO io{};
    io.pInput = in;
    io.pOutput = out;
    io.nInputLen = 160;
    EXPECT_EQ(G726DEC_Decode(zeros, &io), AUDIODEC_E_PARAM) << "a block Create never set up";
    EXPECT_EQ(G726DEC_Decode(nullptr, &io), AUDIODEC_E_NULL);
    EXPECT_EQ(G726DEC_Decode(block, nullptr), AUDIODEC_E_NULL);

    G726ENC_PARAM ep{8000, 1, 24000};
    AUDIODEC_MEMTAB emt{};
    alignas(128) uint8_t eblock[260];
    emt.pBase = eblock;
    emt.nSize = 131;
    EXPECT_EQ(G726ENC_Create(&ep, &emt, &h), AUDIODEC_E_BLOCK);
    emt.nSize = 260;
    EXPECT_EQ(G726ENC_Create(&ep, &emt, &h), AUDIODEC_E_BITRATE);
    ep = {16000, 1, 16000};
    EXPECT_EQ(G726ENC_Create(&ep, &emt, &h), 0x80000004u);
    ep = {8000, 2, 16000};
    EXPECT_EQ(G726ENC_Create(&ep, &emt, &h), 0x80000003u);
}
