// The G.726 front end: creation checks, frame sizes, its state rules, and
// code words and samples against spandsp and FFmpeg's streams.
#include "speechcodec/G726Codec.h"

#include "SpeechFixtures.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Pcm = std::vector<int16_t>;

// A heap block of exactly `size` bytes, so that ASan sees any access past it.
struct Block {
    explicit Block(size_t size) : mem(static_cast<uint8_t*>(std::malloc(size))), size(size)
    {
        std::memset(mem, 0xA5, size);
    }
    ~Block() { std::free(mem); }
    G726_MEMTAB Memtab() const { return {mem, static_cast<uint32_t>(size), 128}; }
    uint8_t* mem;
    size_t size;
};

struct Encoder {
    explicit Encoder(size_t size = 260) : block(size)
    {
        G726_ENC_PARAM p{8000, 1, 16000};
        G726_MEMTAB m = block.Memtab();
        rc = G726_EncCreate(&p, &m, &handle);
    }
    Bytes Encode(const Pcm& pcm, bool resetFirst = true)
    {
        Bytes out;
        for (size_t at = 0; at + 320 <= pcm.size(); at += 320) {
            uint8_t buf[80];
            G726_ENC_PROC proc{pcm.data() + at, buf, 0, at == 0 && resetFirst ? 1u : 0u};
            EXPECT_EQ(G726_Encode(handle, &proc), G726_OK);
            EXPECT_EQ(proc.nOutputLen, 80u);
            out.insert(out.end(), buf, buf + 80);
        }
        return out;
    }
    Block block;
    void* handle = nullptr;
    uint32_t rc = 0;
};

struct Decoder {
    explicit Decoder(int32_t rate, size_t size = 248) : block(size)
    {
        G726_MEMTAB m = block.Memtab();
        rc = G726_DecCreate(&rate, &m, &handle);
    }
    Pcm Decode(const Bytes& in)
    {
        Pcm out;
        size_t at = 0;
        for (uint32_t reset = 1;; reset = 0) {
            int16_t buf[320];
            G726_DEC_PROC proc{};
            proc.pInput = in.data() + at;
            proc.pOutput = buf;
            proc.nInputLen = static_cast<uint32_t>(in.size() - at);
            proc.nReset = reset;
            if (G726_Decode(handle, &proc) != G726_OK)
                break;
            EXPECT_EQ(proc.nOutputLen, 640u);
            at += proc.nConsumed;
            out.insert(out.end(), buf, buf + 320);
        }
        return out;
    }
    Block block;
    void* handle = nullptr;
    uint32_t rc = 0;
};

Bytes SpandspEncode(const Pcm& pcm)
{
    g726_state_t* s = g726_init(nullptr, 16000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    Bytes out(pcm.size() / 4 + 1);
    out.resize(static_cast<size_t>(g726_encode(s, out.data(), pcm.data(), static_cast<int>(pcm.size()))));
    g726_free(s);
    return out;
}

Pcm SpandspDecode(const Bytes& in, int rate, int packing = G726_PACKING_LEFT)
{
    g726_state_t* s = g726_init(nullptr, rate, G726_ENCODING_LINEAR, packing);
    Pcm out(in.size() * 8 / static_cast<size_t>(rate / 8000) + 8);
    out.resize(static_cast<size_t>(g726_decode(s, out.data(), in.data(), static_cast<int>(in.size()))));
    g726_free(s);
    return out;
}

// spandsp writes 4R, this codec 2R: equal reconstructions give equal low 16
// bits of twice our sample.
size_t DiffersAtPartScaling(const Pcm& ours, const Pcm& fourR)
{
    size_t n = 0;
    for (size_t i = 0; i < ours.size() && i < fourR.size(); ++i)
        n += static_cast<int16_t>(static_cast<uint16_t>(ours[i]) << 1) != fourR[i];
    return n;
}

// Code words of `bits` from the low end of each byte up, rewritten from the
// top down.
Bytes LittleToBigPacking(const Bytes& in, int bits)
{
    Bytes out(in.size(), 0);
    uint32_t acc = 0;
    int have = 0;
    size_t inAt = 0, outBit = 0;
    while (true) {
        while (have < bits && inAt < in.size()) {
            acc |= static_cast<uint32_t>(in[inAt++]) << have;
            have += 8;
        }
        if (have < bits)
            break;
        const uint32_t code = acc & ((1u << bits) - 1);
        acc >>= bits;
        have -= bits;
        for (int k = bits - 1; k >= 0; --k, ++outBit)
            if ((code >> k) & 1)
                out[outBit / 8] |= static_cast<uint8_t>(0x80u >> (outBit % 8));
    }
    return out;
}

} // namespace

TEST(G726Codec, CreationChecksInOrder)
{
    G726_MEMTAB m{};
    EXPECT_EQ(G726_GetEncMemSize(nullptr, nullptr), G726_E_NULL);
    EXPECT_EQ(G726_GetDecMemSize(nullptr, nullptr), G726_E_NULL);
    ASSERT_EQ(G726_GetEncMemSize(nullptr, &m), G726_OK);
    EXPECT_EQ(m.nSize, 260u);
    EXPECT_EQ(m.nAlign, 128u);
    ASSERT_EQ(G726_GetDecMemSize(nullptr, &m), G726_OK);
    EXPECT_EQ(m.nSize, 248u);
    EXPECT_EQ(m.nAlign, 128u);

    // Each row breaks the checks from the one named on: the first broken
    // check in the order gives the code.
    const struct {
        int32_t rate, sampleRate, channels;
        uint32_t size;
        uint32_t expect;
    } encoders[] = {
        {16000, 8000, 1, 132, G726_OK},
        {16000, 8000, 1, 131, G726_E_MEMORY},
        {24000, 11025, 2, 131, G726_E_MEMORY},
        {24000, 11025, 2, 260, G726_E_BIT_RATE},
        {16000, 11025, 2, 260, G726_E_SAMPLE_RATE},
        {16000, 8000, 2, 260, G726_E_CHANNELS},
        {40000, 8000, 1, 260, G726_E_BIT_RATE},
    };
    for (const auto& c : encoders) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.sampleRate) + " " + std::to_string(c.size));
        Block b(c.size);
        G726_ENC_PARAM p{c.sampleRate, c.channels, c.rate};
        G726_MEMTAB mt = b.Memtab();
        void* h = nullptr;
        EXPECT_EQ(G726_EncCreate(&p, &mt, &h), c.expect);
        EXPECT_EQ(h, c.expect == G726_OK ? b.mem : nullptr);
    }
    const struct {
        int32_t rate;
        uint32_t size;
        uint32_t expect;
    } decoders[] = {
        {16000, 120, G726_OK},       {24000, 248, G726_OK},        {32000, 248, G726_OK},
        {40000, 120, G726_OK},       {40000, 119, G726_E_MEMORY},  {8000, 119, G726_E_MEMORY},
        {8000, 248, G726_E_BIT_RATE}, {64000, 248, G726_E_BIT_RATE},
    };
    for (const auto& c : decoders) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.size));
        Decoder d(c.rate, c.size);
        EXPECT_EQ(d.rc, c.expect);
    }

    Block b(260);
    G726_MEMTAB mt = b.Memtab();
    G726_ENC_PARAM p{8000, 1, 16000};
    void* h = nullptr;
    EXPECT_EQ(G726_EncCreate(nullptr, &mt, &h), G726_E_NULL);
    G726_MEMTAB noMem{nullptr, 260, 128};
    EXPECT_EQ(G726_EncCreate(&p, &noMem, &h), G726_E_NULL);
    noMem.nSize = 10;
    EXPECT_EQ(G726_EncCreate(&p, &noMem, &h), G726_E_NULL) << "memory before size";
    const int32_t rate = 16000;
    EXPECT_EQ(G726_DecCreate(&rate, &noMem, &h), G726_E_NULL);
    mt.nSize = 119;
    EXPECT_EQ(G726_DecCreate(nullptr, &mt, &h), G726_E_MEMORY) << "size before the rate pointer";
    mt.nSize = 120;
    EXPECT_EQ(G726_DecCreate(nullptr, &mt, &h), G726_E_NULL);
}

TEST(G726Codec, FramesAndShortInput)
{
    // 320 samples of silence after a reset: 80 bytes, which decode to 640.
    Encoder e;
    ASSERT_EQ(e.rc, G726_OK);
    const Pcm silence(320, 0);
    uint8_t coded[80];
    G726_ENC_PROC ep{silence.data(), coded, 0, 1};
    ASSERT_EQ(G726_Encode(e.handle, &ep), G726_OK);
    EXPECT_EQ(ep.nOutputLen, 80u);
    Decoder d16(16000);
    int16_t pcm[320];
    G726_DEC_PROC dp{};
    dp.pInput = coded;
    dp.pOutput = pcm;
    dp.nInputLen = 80;
    dp.nReset = 1;
    ASSERT_EQ(G726_Decode(d16.handle, &dp), G726_OK);
    EXPECT_EQ(dp.nConsumed, 80u);
    EXPECT_EQ(dp.nOutputLen, 640u);

    // Bytes consumed per call are bits x 40; less than that answers 2 and
    // writes nothing.
    const struct {
        int32_t rate;
        uint32_t input;
        uint32_t result, consumed;
    } cases[] = {
        {16000, 79, G726_NEED_MORE, 0}, {16000, 80, G726_OK, 80},  {16000, 100, G726_OK, 80},
        {24000, 119, G726_NEED_MORE, 0}, {32000, 160, G726_OK, 160}, {40000, 200, G726_OK, 200},
        {40000, 399, G726_OK, 200},     {40000, 199, G726_NEED_MORE, 0},
    };
    const Bytes in(400, 0x5A);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.input));
        Decoder d(c.rate);
        ASSERT_EQ(d.rc, G726_OK);
        Pcm out(330, 0x7777);
        G726_DEC_PROC p{};
        p.pInput = in.data();
        p.pOutput = out.data();
        p.nInputLen = c.input;
        p.nConsumed = 12345;
        p.nOutputLen = 678;
        p.nReset = 1;
        EXPECT_EQ(G726_Decode(d.handle, &p), c.result);
        EXPECT_EQ(p.nConsumed, c.result == G726_OK ? c.consumed : 12345u);
        EXPECT_EQ(p.nOutputLen, c.result == G726_OK ? 640u : 678u);
        EXPECT_EQ(out[c.result == G726_OK ? 320 : 0], 0x7777);
    }
}

// A failed call leaves the stream as it was; Create leaves a state that only
// a first reset makes the standard's; only bit 0 of the reset word counts.
TEST(G726Codec, StateRules)
{
    const Pcm speech = ReadFixturePcm("speech8k.pcm");
    ASSERT_GE(speech.size(), 3 * 320u);
    const Pcm part(speech.begin() + 4000, speech.begin() + 4000 + 3 * 320);
    Encoder plain;
    const Bytes reference = plain.Encode(part);

    Encoder e;
    Bytes coded;
    for (int f = 0; f < 3; ++f) {
        uint8_t buf[80];
        G726_ENC_PROC bad{part.data(), nullptr, 0, 0};
        EXPECT_EQ(G726_Encode(e.handle, &bad), G726_E_NULL);
        G726_ENC_PROC good{part.data() + 320 * f, buf, 0, f == 0 ? 3u : 2u};  // 3 resets, 2 does not
        ASSERT_EQ(G726_Encode(e.handle, &good), G726_OK);
        coded.insert(coded.end(), buf, buf + 80);
    }
    EXPECT_EQ(coded, reference);

    Encoder fresh;
    EXPECT_NE(fresh.Encode(part, false), reference) << "a stream begun without a reset codes from the zero state";

    Decoder plainDec(16000);
    const Pcm decoded = plainDec.Decode(reference);
    Decoder d(16000);
    Pcm out;
    for (size_t f = 0; f < 3; ++f) {
        int16_t buf[320];
        G726_DEC_PROC shortCall{};
        shortCall.pInput = reference.data() + 80 * f;
        shortCall.pOutput = buf;
        shortCall.nInputLen = 40;
        shortCall.nReset = 1;
        EXPECT_EQ(G726_Decode(d.handle, &shortCall), G726_NEED_MORE);
        G726_DEC_PROC p = shortCall;
        p.nInputLen = 80;
        p.nReset = f == 0 ? 1 : 0;
        ASSERT_EQ(G726_Decode(d.handle, &p), G726_OK);
        out.insert(out.end(), buf, buf + 320);
    }
    EXPECT_EQ(out, decoded);

    G726_ENC_PROC none{part.data(), nullptr, 0, 1};
    EXPECT_EQ(G726_Encode(nullptr, &none), G726_E_NULL);
    EXPECT_EQ(G726_Encode(e.handle, nullptr), G726_E_NULL);
    G726_DEC_PROC noOut{};
    noOut.pInput = reference.data();
    noOut.nInputLen = 80;
    EXPECT_EQ(G726_Decode(d.handle, &noOut), G726_E_NULL);
    EXPECT_EQ(G726_Decode(nullptr, &noOut), G726_E_NULL);
}

// The smallest accepted blocks hold the whole running state: ASan sees an
// access past their end.
TEST(G726Codec, RunsInTheSmallestBlocks)
{
    const Pcm speech = ReadFixturePcm("speech8k.pcm");
    Encoder small(132), full(260);
    ASSERT_EQ(small.rc, G726_OK);
    const Pcm part(speech.begin(), speech.begin() + 10 * 320);
    const Bytes coded = small.Encode(part);
    EXPECT_EQ(coded, full.Encode(part));
    for (int32_t rate : {16000, 40000}) {
        Decoder d(rate, 120), big(rate, 248);
        ASSERT_EQ(d.rc, G726_OK);
        Bytes in(static_cast<size_t>(rate / 200) * 10);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<uint8_t>(i * 37 + 11);
        EXPECT_EQ(d.Decode(in), big.Decode(in)) << rate;
    }
}

// Code words and samples equal spandsp's G.726 at 16 kbit/s, sample for
// sample at this codec's scaling, on speech and on random and full-scale PCM.
TEST(G726Codec, EqualsSpandspAt16k)
{
    const Pcm speech = ReadFixturePcm("speech8k.pcm");
    ASSERT_GT(speech.size(), 8000u);
    std::mt19937 rng(3);
    Pcm noise(8000), square(8000);
    for (size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<int16_t>(rng());
        square[i] = static_cast<int16_t>((i / 13) % 2 ? 32767 : -32768);
    }
    const struct {
        const char* name;
        Pcm pcm;
    } signals[] = {
        {"speech", Pcm(speech.begin(), speech.begin() + static_cast<long>(speech.size() / 320 * 320))},
        {"noise", noise},
        {"square", square},
    };
    for (const auto& sig : signals) {
        SCOPED_TRACE(sig.name);
        const Pcm& in = sig.pcm;
        Encoder e;
        const Bytes ours = e.Encode(in);
        EXPECT_EQ(ours, SpandspEncode(in));
        Decoder d(16000);
        const Pcm decoded = d.Decode(ours);
        const Pcm spandsp = SpandspDecode(ours, 16000);
        ASSERT_EQ(decoded.size(), in.size());
        ASSERT_EQ(spandsp.size(), in.size());
        EXPECT_EQ(DiffersAtPartScaling(decoded, spandsp), 0u);
        if (sig.name == std::string("speech")) {
            // Decoded audio is at half the input's scale.
            double power = 0, err = 0;
            for (size_t i = 0; i < in.size(); ++i) {
                power += static_cast<double>(in[i]) * in[i];
                err += std::pow(decoded[i] * 2.0 - in[i], 2);
            }
            EXPECT_GT(10 * std::log10(power / err), 10.0);
        }
    }
}

// Streams made by ffmpeg's G.726 encoders decode equal to spandsp's decode.
// FFmpeg's own decoder is not sample-exact with the standard's: its first
// sample off by one step of the reconstructed signal comes at 370 (24 kbit/s)
// and 329 (32 kbit/s), after which its predictor drifts from the standard's;
// it follows ours closely there (bounds first measured at 34.0 and 37.0 dB).
// At 40 kbit/s FFmpeg keeps a form of its own: its streams decode by the
// standard to noise and the standard's streams by FFmpeg badly, while each
// decodes its own at about 25 dB.
TEST(G726Codec, FfmpegStreamsDecodeAsSpandspDoes)
{
    const struct {
        const char* name;
        int32_t rate;
        bool littleEndian;
        double minSnrToFfmpeg;
    } cases[] = {
        {"g726_24", 24000, false, 32.0},
        {"g726_32", 32000, false, 35.0},
        {"g726_40", 40000, false, -100},
        {"g726le_32", 32000, true, 35.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = ReadFixture(std::string(c.name) + ".g726");
        const Pcm ffmpeg = ReadFixturePcm(std::string(c.name) + ".ffmpeg.pcm");
        ASSERT_FALSE(stream.empty());
        const int bits = c.rate / 8000;
        const Bytes big = c.littleEndian ? LittleToBigPacking(stream, bits) : stream;
        Decoder d(c.rate);
        const Pcm ours = d.Decode(big);
        ASSERT_EQ(ours.size(), big.size() / (40u * bits) * 320);
        const Pcm spandsp = SpandspDecode(stream, c.rate, c.littleEndian ? G726_PACKING_RIGHT : G726_PACKING_LEFT);
        ASSERT_GE(spandsp.size(), ours.size());
        EXPECT_EQ(DiffersAtPartScaling(ours, spandsp), 0u);
        // FFmpeg writes 4R as spandsp does.
        ASSERT_GE(ffmpeg.size(), ours.size());
        double sig = 0, err = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            sig += static_cast<double>(ffmpeg[i]) * ffmpeg[i];
            err += std::pow(static_cast<int16_t>(static_cast<uint16_t>(ours[i]) << 1) - static_cast<double>(ffmpeg[i]), 2);
        }
        EXPECT_GT(10 * std::log10(sig / std::max(err, 1.0)), c.minSnrToFfmpeg);
        // The first frame is the same for all three.
        EXPECT_EQ(DiffersAtPartScaling(Pcm(ours.begin(), ours.begin() + 100), Pcm(ffmpeg.begin(), ffmpeg.begin() + 100)), 0u);
    }
}

// Random code words at every rate, reset only at the start: the decoder stays
// within its block and equals spandsp's reconstruction throughout.
TEST(G726Codec, RandomCodeWordsAtEveryRate)
{
    std::mt19937 rng(11);
    for (int32_t rate : {16000, 24000, 32000, 40000}) {
        SCOPED_TRACE(rate);
        Bytes code(static_cast<size_t>(rate / 8000) * 40 * 50);
        for (uint8_t& b : code) {
            b = static_cast<uint8_t>(rng());
        }
        Decoder d(rate);
        const Pcm ours = d.Decode(code);
        ASSERT_EQ(50u * 320, ours.size());
        const Pcm spandsp = SpandspDecode(code, rate);
        ASSERT_GE(spandsp.size(), ours.size());
        EXPECT_EQ(0u, DiffersAtPartScaling(ours, spandsp));
    }
}
