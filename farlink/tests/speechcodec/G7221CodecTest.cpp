// The wideband codec's front end: its edge cases, its decoder against
// Vidcore's decoder (same core) and FFmpeg's siren decoder, and the encoder
// on espeak-ng speech and a tone sweep at the three rates.
#include "speechcodec/G7221Codec.h"

#include "audiodec/g7221/G7221Dec.h"
#include "imagehelp/CpuFeatures.h"

#include "SpeechFixtures.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Pcm = std::vector<int16_t>;

constexpr int kFrameSamples = 320;
constexpr size_t kDelay = 320;  // the transform's one frame

struct Codec {
    std::vector<uint8_t> mem;
    void* handle = nullptr;
};

Codec MakeDecoder(int rate)
{
    G7221_PARAM p{};
    p.nBitRate = rate;
    G7221_GetDecMemSize(&p);
    Codec c;
    c.mem.assign(static_cast<size_t>(p.nMemSize), 0xA5);
    p.pMem = c.mem.data();
    c.handle = G7221_DecCreate(&p);
    return c;
}

Codec MakeEncoder(int rate)
{
    G7221_PARAM p{};
    p.nBitRate = rate;
    G7221_GetEncMemSize(&p);
    Codec c;
    c.mem.assign(static_cast<size_t>(p.nMemSize), 0xA5);
    p.pMem = c.mem.data();
    c.handle = G7221_EncCreate(&p);
    return c;
}

Bytes ToLe(const Pcm& pcm)
{
    Bytes b(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        b[2 * i] = static_cast<uint8_t>(pcm[i]);
        b[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(pcm[i]) >> 8);
    }
    return b;
}

Pcm FromLe(const Bytes& b)
{
    Pcm s(b.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}

// Whole frames of pcm, 40 ms a call as the talk path gives them, then the rest.
Bytes Encode(Codec& enc, const Pcm& pcm, int rate)
{
    const size_t frames = pcm.size() / kFrameSamples;
    const Bytes in = ToLe(Pcm(pcm.begin(), pcm.begin() + static_cast<long>(frames * kFrameSamples)));
    const size_t frameBytes = static_cast<size_t>(rate / 400);
    Bytes out(frames * frameBytes);
    size_t done = 0;
    while (done < frames) {
        const size_t n = std::min<size_t>(2, frames - done);
        int32_t len = -1;
        EXPECT_EQ(G7221_Encode(enc.handle, in.data() + done * 640, static_cast<int32_t>(n * 640),
                               out.data() + done * frameBytes, &len), 1);
        EXPECT_EQ(len, static_cast<int32_t>(n * frameBytes));
        done += n;
    }
    return out;
}

Pcm Decode(Codec& dec, const Bytes& coded, int rate)
{
    const size_t frames = coded.size() / static_cast<size_t>(rate / 400);
    Bytes out(frames * 640);
    EXPECT_EQ(G7221_Decode(dec.handle, coded.data(), static_cast<int32_t>(coded.size()), out.data(), nullptr), 1);
    return FromLe(out);
}

Pcm VidcoreDecode(const Bytes& coded, int rate)
{
    alignas(128) static thread_local uint8_t block[4328];
    AUDIODEC_PARAM p{};
    p.nBitRate = rate;
    p.nFrameMode = 1;
    AUDIODEC_MEMTAB m{};
    G7221DEC_GetMemSize(&p, &m);
    m.pBase = block;
    void* h = nullptr;
    EXPECT_EQ(G7221DEC_Create(&p, &m, &h), 1u);
    Pcm out;
    const size_t frameBytes = static_cast<size_t>(rate / 400);
    for (size_t at = 0; at + frameBytes <= coded.size(); at += frameBytes) {
        int16_t buf[kFrameSamples];
        AUDIODEC_IO io{};
        io.pInput = coded.data() + at;
        io.nInputLen = static_cast<uint32_t>(frameBytes);
        io.pOutput = buf;
        EXPECT_EQ(G7221DEC_Decode(h, &io), 1u);
        const Pcm frame = FromLe(Bytes(reinterpret_cast<uint8_t*>(buf), reinterpret_cast<uint8_t*>(buf) + 640));
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// FFmpeg's siren decoder takes 40-byte frames with the bits in byte order,
// so the bytes of each 16-bit word are swapped.
Pcm SirenDecode(const Bytes& coded)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_SIREN);
    EXPECT_NE(codec, nullptr);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 16000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    Pcm out;
    for (size_t at = 0; at + 40 <= coded.size(); at += 40) {
        av_new_packet(pkt, 40);
        for (size_t i = 0; i < 40; i += 2) {
            pkt->data[i] = coded[at + i + 1];
            pkt->data[i + 1] = coded[at + i];
        }
        EXPECT_EQ(avcodec_send_packet(ctx, pkt), 0);
        av_packet_unref(pkt);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            const float* s = reinterpret_cast<const float*>(frame->data[0]);
            for (int i = 0; i < frame->nb_samples; ++i)
                out.push_back(static_cast<int16_t>(std::lround(std::clamp(s[i] * 32768.0f, -32768.0f, 32767.0f))));
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

// The input against a decode, which runs one frame late.
double DelayedSegmentalSnr(const Pcm& input, const Pcm& decoded)
{
    if (decoded.size() <= kDelay)
        return -100;
    return SegmentalSnr(input, Pcm(decoded.begin() + kDelay, decoded.end()), kFrameSamples);
}

std::string Captured(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(G7221Codec, EdgeCases)
{
    G7221_PARAM q{};
    const uint32_t flags = G7221_GetDecMemSize(&q);
    EXPECT_EQ(q.nMemSize, 1264);
    EXPECT_EQ(q.nCpuFlags, flags);
    EXPECT_EQ(G7221_GetEncMemSize(&q), flags);
    EXPECT_EQ(q.nMemSize, 928);
#if defined(__x86_64__)
    EXPECT_EQ(flags & 7u, 7u) << "MMX, SSE and SSE2 are part of x86-64";
#endif
    // The engine's own bit 3 (SSSE3) is not this codec's bit 3 (3DNow!).
    CPU_ForceFeatures(CPU_FEATURE_SSE | CPU_FEATURE_SSSE3);
    EXPECT_EQ(G7221_GetEncMemSize(&q) & 7u, 2u);
    EXPECT_EQ(q.nCpuFlags & 7u, 2u);
    CPU_ClearForcedFeatures();

    // Decoding: PCM bytes written for an input length. Written samples have
    // their two low bits clear, which the filler 0x5555 has not.
    const struct {
        int rate;
        int32_t input;
        size_t pcmBytes;
    } decodes[] = {
        {16000, 80, 1280}, {32000, 80, 640}, {16000, 79, 640}, {24000, 119, 640},
        {24000, 120, 1280}, {16000, 39, 0}, {16000, 0, 0},
    };
    std::mt19937 rng(1);
    for (const auto& c : decodes) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.input));
        Codec dec = MakeDecoder(c.rate);
        ASSERT_NE(dec.handle, nullptr);
        Bytes in(static_cast<size_t>(c.input) + 1);
        for (auto& b : in)
            b = static_cast<uint8_t>(rng());
        Pcm out(1280, 0x5555);
        ASSERT_EQ(G7221_Decode(dec.handle, in.data(), c.input, out.data(), nullptr), 1);
        size_t written = 0;
        while (written < out.size() && (out[written] & 3) == 0)
            ++written;
        EXPECT_EQ(written * 2, c.pcmBytes);
        for (size_t i = written; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0x5555) << i;
        // The bytes past the last whole frame play no part.
        if (c.pcmBytes > 0 && static_cast<size_t>(c.input) % (c.rate / 400) != 0) {
            Codec again = MakeDecoder(c.rate);
            Pcm whole(1280, 0x5555);
            const int32_t frames = c.input / (c.rate / 400);
            G7221_Decode(again.handle, in.data(), frames * (c.rate / 400), whole.data(), nullptr);
            EXPECT_EQ(whole, out);
        }
    }

    // Encoding and creation failures, each with its text on standard output.
    Codec enc = MakeEncoder(16000);
    ASSERT_NE(enc.handle, nullptr);
    const Bytes pcm(1280, 0x11);
    Bytes coded(100, 0xEE);
    int32_t len = -1;
    EXPECT_EQ(Captured([&] { EXPECT_EQ(G7221_Encode(enc.handle, pcm.data(), 1280, coded.data(), &len), 1); }), "");
    EXPECT_EQ(len, 80);
    EXPECT_EQ(coded[80], 0xEE) << "nothing past the output length";
    len = -1;
    EXPECT_EQ(Captured([&] { EXPECT_EQ(G7221_Encode(enc.handle, pcm.data(), 1000, coded.data(), &len), 0); }),
              "input pcm data size (1000) is not allign by audio frame (640 bytes)! \n");
    EXPECT_EQ(len, 0);
    len = -1;
    EXPECT_EQ(G7221_Encode(nullptr, pcm.data(), 1280, coded.data(), &len), 0);
    EXPECT_EQ(len, 0);

    const struct {
        bool decoder;
        int rate;
        int32_t size;
        bool created;
        const char* text;
    } creates[] = {
        {true, 48000, 1264, false, "Error: bitrate must be 16000 or 24000 or 32000"},
        {false, 48000, 928, false, "Error: bitrate must be 16000 or 24000 or 32000"},
        {true, 8000, 4096, false, "Error: bitrate must be 16000 or 24000 or 32000"},
        {true, 16000, 1263, false, "buffer alloced is samll!\n"},
        {true, 16000, 0, false, "buffer alloced is samll!\n"},
        {false, 16000, 927, false, "buffer alloced is samll!\n"},
        {true, 24000, 1264, true, ""},
        {false, 32000, 928, true, ""},
    };
    for (const auto& c : creates) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.size));
        std::vector<uint8_t> mem(4096, 0xA5);
        G7221_PARAM p{};
        p.nBitRate = c.rate;
        p.nMemSize = c.size;
        p.pMem = mem.data();
        void* h = reinterpret_cast<void*>(1);
        const std::string text = Captured([&] { h = c.decoder ? G7221_DecCreate(&p) : G7221_EncCreate(&p); });
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(h, c.created ? mem.data() : nullptr);
        if (!c.created) {
            EXPECT_EQ(mem[0], 0xA5) << "a refused block is left alone";
        }
    }
    EXPECT_EQ(G7221_DecCreate(nullptr), nullptr);
    EXPECT_EQ(G7221_EncCreate(nullptr), nullptr);
}

// On the encoder's frames (valid ones) the front end without frame-error
// handling decodes exactly as Vidcore's decoder does.
TEST(G7221Codec, DecoderEqualsVidcoreDecoderOnValidFrames)
{
    const Pcm speech = ReadFixturePcm("speech16k.pcm");
    ASSERT_GT(speech.size(), 16000u);
    for (int rate : {16000, 24000, 32000}) {
        SCOPED_TRACE(rate);
        Codec enc = MakeEncoder(rate);
        Codec dec = MakeDecoder(rate);
        const Bytes coded = Encode(enc, speech, rate);
        const Pcm ours = Decode(dec, coded, rate);
        const Pcm vidcore = VidcoreDecode(coded, rate);
        ASSERT_EQ(ours.size(), vidcore.size());
        EXPECT_TRUE(ours == vidcore);
    }
}

// Frames that Vidcore's decoder would conceal are decoded as received here.
TEST(G7221Codec, NoFrameIsConcealed)
{
    Codec enc = MakeEncoder(16000);
    const Pcm speech = ReadFixturePcm("speech16k.pcm");
    Bytes coded = Encode(enc, Pcm(speech.begin() + 8000, speech.begin() + 8000 + 3 * kFrameSamples), 16000);
    // The last word of the middle frame: padding bits cleared.
    coded[40 + 38] = 0;
    coded[40 + 39] = 0;
    Codec a = MakeDecoder(16000);
    const Pcm ours = Decode(a, coded, 16000);
    const Pcm vidcore = VidcoreDecode(coded, 16000);
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + kFrameSamples, vidcore.begin()));
    EXPECT_FALSE(std::equal(ours.begin() + kFrameSamples, ours.begin() + 2 * kFrameSamples,
                            vidcore.begin() + kFrameSamples));
}

TEST(G7221Codec, EncoderIsDeterministic)
{
    const Pcm speech = ReadFixturePcm("speech16k.pcm");
    const Pcm part(speech.begin(), speech.begin() + 40 * kFrameSamples);
    for (int rate : {16000, 24000, 32000}) {
        Codec a = MakeEncoder(rate), b = MakeEncoder(rate);
        const Bytes first = Encode(a, part, rate);
        EXPECT_EQ(first, Encode(b, part, rate)) << rate;
        // One call for all frames gives the same stream as 40 ms a call.
        Codec c = MakeEncoder(rate);
        const Bytes in = ToLe(part);
        Bytes all(first.size());
        int32_t len = 0;
        ASSERT_EQ(G7221_Encode(c.handle, in.data(), static_cast<int32_t>(in.size()), all.data(), &len), 1);
        EXPECT_EQ(static_cast<size_t>(len), all.size());
        EXPECT_EQ(all, first) << rate;
    }
}

// Encoded at each rate and decoded by this decoder, and at 16000 bit/s by
// siren, speech and a sweep keep their segmental SNR above the bounds first
// measured here.
TEST(G7221Codec, SpeechAndSweepKeepTheirQuality)
{
    const struct {
        const char* file;
        int rate;
        double ours, siren;
    } cases[] = {
        // First measured: speech 13.5 (siren 13.6), 16.1, 17.0; the sweep 22.2 at every rate (and siren).
        {"speech16k.pcm", 16000, 12.5, 12.5}, {"speech16k.pcm", 24000, 15.0, 0}, {"speech16k.pcm", 32000, 16.0, 0},
        {"sweep16k.pcm", 16000, 21.0, 21.0},  {"sweep16k.pcm", 24000, 21.0, 0},  {"sweep16k.pcm", 32000, 21.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.rate));
        const Pcm in = ReadFixturePcm(c.file);
        ASSERT_FALSE(in.empty());
        Codec enc = MakeEncoder(c.rate);
        Codec dec = MakeDecoder(c.rate);
        const Bytes coded = Encode(enc, in, c.rate);
        EXPECT_GT(DelayedSegmentalSnr(in, Decode(dec, coded, c.rate)), c.ours);
        if (c.rate == 16000) {
            EXPECT_GT(DelayedSegmentalSnr(in, SirenDecode(coded)), c.siren);
        }
    }
}

// At 16000 bit/s the decoder stays close to FFmpeg's siren decoder; only the
// random signs of noise-filled coefficients and rounding set them apart.
TEST(G7221Codec, DecoderStaysNearSiren)
{
    const Pcm speech = ReadFixturePcm("speech16k.pcm");
    Codec enc = MakeEncoder(16000);
    Codec dec = MakeDecoder(16000);
    const Bytes coded = Encode(enc, speech, 16000);
    const Pcm ours = Decode(dec, coded, 16000);
    const Pcm siren = SirenDecode(coded);
    ASSERT_EQ(ours.size(), siren.size());
    // First measured: 30.4 dB.
    EXPECT_GT(SegmentalSnr(siren, ours, kFrameSamples), 28.0);
}

// Random frames and random PCM, including full-scale extremes, at every rate.
TEST(G7221Codec, RandomFramesAndPcm)
{
    std::mt19937 rng(5);
    for (int rate : {16000, 24000, 32000}) {
        SCOPED_TRACE(rate);
        Codec dec = MakeDecoder(rate);
        Bytes frames(static_cast<size_t>(rate / 400) * 25 + 7);
        for (auto& b : frames)
            b = static_cast<uint8_t>(rng());
        const Pcm out = Decode(dec, frames, rate);
        for (int16_t s : out)
            ASSERT_EQ(s & 3, 0);

        Codec enc = MakeEncoder(rate);
        Pcm pcm(30 * kFrameSamples);
        for (size_t i = 0; i < pcm.size(); ++i) {
            const size_t f = i / kFrameSamples;
            pcm[i] = f < 10 ? static_cast<int16_t>(rng())                      // white noise
                     : f < 20 ? static_cast<int16_t>((i / 7) % 2 ? 32767 : -32768)  // full-scale square
                              : static_cast<int16_t>(static_cast<int>(rng() % 5) - 2);  // near silence
        }
        const Bytes coded = Encode(enc, pcm, rate);
        ASSERT_EQ(coded.size(), 30u * static_cast<size_t>(rate / 400));
        Codec dec2 = MakeDecoder(rate);
        EXPECT_EQ(Decode(dec2, coded, rate), VidcoreDecode(coded, rate));
    }
}
