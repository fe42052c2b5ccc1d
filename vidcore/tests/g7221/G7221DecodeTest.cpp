#include <gtest/gtest.h>

#include "audiodec/g7221/G7221Core.h"
#include "audiodec/g7221/G7221Dec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace g7221;

// Frame bits MSB first into 16-bit words stored least significant byte first.
class FrameWriter {
public:
    explicit FrameWriter(int bits) : m_bits(bits), m_b(static_cast<size_t>(bits / 8), 0) {}
    int left() const { return m_bits - m_at; }
    void put(uint32_t v, int n)
    {
        for (int k = n - 1; k >= 0; --k, ++m_at) {
            const int word = m_at / 16;
            const int bit = 15 - m_at % 16;
            if ((v >> k) & 1)
                m_b[static_cast<size_t>(2 * word + bit / 8)] |= static_cast<uint8_t>(1u << (bit % 8));
        }
    }
    Bytes finish(uint32_t pad)
    {
        while (left() > 0)
            put(pad, 1);
        return m_b;
    }

private:
    int m_bits;
    Bytes m_b;
    int m_at = 0;
};

// A hand-built frame: the given region powers and control value, then random
// vectors while they fit, then padding.
Bytes buildFrame(int rate, const int16_t (&power)[kRegions], int control, std::mt19937& rng, uint32_t pad = 1)
{
    FrameWriter w(rate / 50);
    w.put(static_cast<uint32_t>(power[0] + kEsfAdjustment), 5);
    for (int r = 1; r < kRegions; ++r) {
        const int sym = power[r] - power[r - 1] - kDiffMin;
        w.put(kDiffPowerCode[r - 1][sym], kDiffPowerBits[r - 1][sym]);
    }
    w.put(static_cast<uint32_t>(control), kControlBits);
    int16_t cat[kRegions], balance[kControlPossibilities - 1];
    categorize(w.left(), power, cat, balance);
    for (int i = 0; i < control; ++i)
        ++cat[balance[i]];
    // Cheapest bits for the vectors from (region, vector) on: all index 0.
    auto minRest = [&](int region, int vector) {
        int bits = 0;
        for (int r = region; r < kRegions; ++r)
            if (cat[r] < 7)
                bits += kVectorBits[cat[r]][0] * (kNumberOfVectors[cat[r]] - (r == region ? vector : 0));
        return bits;
    };
    if (minRest(0, 0) >= w.left())
        return {};  // would run out of bits
    for (int r = 0; r < kRegions; ++r) {
        if (cat[r] >= 7)
            continue;
        const int c = cat[r];
        int count = 1;
        for (int d = 0; d < kVectorDimension[c]; ++d)
            count *= kMaxBin[c] + 1;
        for (int v = 0; v < kNumberOfVectors[c]; ++v) {
            int index = static_cast<int>(rng() % static_cast<unsigned>(count));
            int signs = 0;
            for (int d = 0, p = index; d < kVectorDimension[c]; ++d, p /= kMaxBin[c] + 1)
                signs += p % (kMaxBin[c] + 1) != 0;
            // Keep at least one leftover bit, as a valid frame has.
            if (kVectorBits[c][index] + signs + minRest(r, v + 1) >= w.left()) {
                index = 0;
                signs = 0;
            }
            w.put(kVectorCode[c][index], kVectorBits[c][index]);
            w.put(rng() & ((1u << signs) - 1), signs);
        }
    }
    return w.finish(pad);
}

struct Decoder {
    alignas(128) uint8_t block[4328];
    void* handle = nullptr;
    explicit Decoder(int rate, int mode = 1)
    {
        AUDIODEC_PARAM p{};
        p.nBitRate = rate;
        p.nFrameMode = mode;
        AUDIODEC_MEMTAB m{};
        EXPECT_EQ(G7221DEC_GetMemSize(&p, &m), 1u);
        m.pBase = block;
        EXPECT_EQ(G7221DEC_Create(&p, &m, &handle), 1u);
    }
    std::vector<int16_t> decode(const Bytes& in)
    {
        std::vector<int16_t> out(640);
        AUDIODEC_IO io{};
        io.pInput = in.data();
        io.nInputLen = static_cast<uint32_t>(in.size());
        io.pOutput = out.data();
        EXPECT_EQ(G7221DEC_Decode(handle, &io), 1u);
        out.resize(io.nProduced / 2);
        return out;
    }
};

// FFmpeg's siren decoder reads the frame's bits in byte order.
std::vector<float> sirenDecode(const std::vector<Bytes>& frames)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_SIREN);
    EXPECT_NE(codec, nullptr);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 16000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<float> out;
    for (const Bytes& f : frames) {
        Bytes swapped(f);
        for (size_t i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        av_new_packet(pkt, static_cast<int>(swapped.size()));
        std::memcpy(pkt->data, swapped.data(), swapped.size());
        EXPECT_EQ(avcodec_send_packet(ctx, pkt), 0);
        av_packet_unref(pkt);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            const float* s = reinterpret_cast<const float*>(frame->data[0]);
            for (int i = 0; i < frame->nb_samples; ++i)
                out.push_back(s[i] * 32768.0f);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

} // namespace

TEST(G7221Api, WorkBlockCreateChecksAndVersion)
{
    AUDIODEC_PARAM p{};
    AUDIODEC_MEMTAB m{};
    m.pBase = &p;
    EXPECT_EQ(G7221DEC_GetMemSize(&p, nullptr), 0x80000000u);
    EXPECT_EQ(G7221DEC_GetMemSize(nullptr, &m), 1u);
    EXPECT_EQ(m.pBase, nullptr);
    EXPECT_EQ(m.nSize, 4328u);
    EXPECT_EQ(m.nAlignment, 128u);
    EXPECT_EQ(G7221DEC_GetVersion(), 0x0820174Du);

    alignas(128) static uint8_t block[4328];
    void* h = nullptr;
    m.pBase = block;
    p.nBitRate = 48000;
    EXPECT_EQ(G7221DEC_Create(nullptr, &m, &h), 0x80000000u);
    EXPECT_EQ(G7221DEC_Create(&p, nullptr, &h), 0x80000000u);
    m.nSize = 4000;  // the size is checked before the rate
    EXPECT_EQ(G7221DEC_Create(&p, &m, &h), 0x80000009u);
    m.nSize = 4328;
    EXPECT_EQ(G7221DEC_Create(&p, &m, &h), 0x80000007u);
    p.nBitRate = 16000;
    m.pBase = nullptr;
    EXPECT_EQ(G7221DEC_Create(&p, &m, &h), 0u);
    EXPECT_EQ(h, nullptr);
    m.pBase = block;
    EXPECT_EQ(G7221DEC_Create(&p, &m, &h), 1u);
    EXPECT_EQ(h, block);

    AUDIODEC_IO io{};
    EXPECT_EQ(G7221DEC_Decode(h, nullptr), 0x80000000u);
    EXPECT_EQ(G7221DEC_Decode(nullptr, &io), 0x80000000u);
    EXPECT_EQ(G7221DEC_Decode(h, &io), 0x80000000u);
}

TEST(G7221Api, BytesPerCallFollowRateAndFrameMode)
{
    struct Case {
        int rate, mode;
        uint32_t input, consumed, produced;
    };
    const Case cases[] = {
        {16000, 0, 80, 80, 1280}, {16000, 0, 100, 80, 1280}, {16000, 1, 40, 40, 640}, {24000, 1, 100, 60, 640},
        {24000, 0, 120, 120, 1280}, {32000, 1, 80, 80, 640}, {32000, 0, 160, 160, 1280},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Decoder d(c.rate, c.mode);
        Bytes in(c.input);
        for (auto& b : in)
            b = static_cast<uint8_t>(rng());
        std::vector<int16_t> out(640, 0x5555);
        AUDIODEC_IO io{};
        io.pInput = in.data();
        io.nInputLen = c.input;
        io.pOutput = out.data();
        ASSERT_EQ(G7221DEC_Decode(d.handle, &io), 1u);
        EXPECT_EQ(io.nConsumed, c.consumed);
        EXPECT_EQ(io.nProduced, c.produced);
        for (uint32_t i = 0; i < c.produced / 2; ++i)
            ASSERT_EQ(out[i] & 3, 0);
        // What is left is less than one call needs.
        const uint32_t rest = c.input - c.consumed;
        if (rest < c.consumed) {
            AUDIODEC_IO again{};
            again.pInput = in.data() + c.consumed;
            again.nInputLen = rest;
            again.pOutput = out.data();
            EXPECT_EQ(G7221DEC_Decode(d.handle, &again), 2u);
            EXPECT_EQ(again.nProduced, 0u);
        }
    }
}

TEST(G7221Frames, BadFrameRepeatsTheLastGoodOneOnceThenSilence)
{
    const int16_t power[kRegions] = {10, 12, 11, 9, 8, 6, 5, 4, 3, 2, 1, 0, -1, -2};
    std::mt19937 rng(3);
    const Bytes good = buildFrame(16000, power, 5, rng);
    // Region powers out of range, too loud and too quiet.
    const int16_t loud[kRegions] = {24, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35};
    const int16_t quiet[kRegions] = {-7, -19, -19, -19, -19, -19, -19, -19, -19, -19, -19, -19, -19, -19};
    const Bytes bad = buildFrame(16000, loud, 0, rng);
    const Bytes bad2 = buildFrame(16000, quiet, 0, rng);
    // The same good frame before two different bad frames gives the same
    // concealed frame.
    Decoder a(16000), b(16000);
    a.decode(good);
    b.decode(good);
    const auto ca = a.decode(bad);
    EXPECT_EQ(ca, b.decode(bad2));
    bool audible = false;
    for (int16_t s : ca)
        audible |= std::abs(s) > 100;
    EXPECT_TRUE(audible);
    // A third bad frame adds nothing; the fourth is silent; a good frame decodes again.
    a.decode(bad);
    for (int16_t s : a.decode(bad))
        EXPECT_EQ(s, 0);
    EXPECT_EQ(a.decode(good).size(), 320u);
}

TEST(G7221Frames, FirstFrameIgnoresAnEarlierUseOfTheBlock)
{
    const int16_t power[kRegions] = {8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0};
    std::mt19937 rng(5);
    const Bytes f1 = buildFrame(24000, power, 3, rng);
    const Bytes f2 = buildFrame(24000, power, 3, rng);
    Decoder d(24000);
    const auto first = d.decode(f1);
    d.decode(f2);
    // Re-create in the same block: the first output is as from a new block.
    AUDIODEC_PARAM p{};
    p.nBitRate = 24000;
    p.nFrameMode = 1;
    AUDIODEC_MEMTAB m{};
    G7221DEC_GetMemSize(&p, &m);
    m.pBase = d.block;
    ASSERT_EQ(G7221DEC_Create(&p, &m, &d.handle), 1u);
    EXPECT_EQ(d.decode(f1), first);
}

// Loud regions in low categories and the rest far below one sample step, so
// noise filling (which the two decoders do differently) plays no part.
TEST(G7221Reference, HandBuiltFramesMatchFfmpegSiren)
{
    std::mt19937 rng(11);
    std::vector<Bytes> frames;
    std::vector<int16_t> ours;
    Decoder d(16000);
    for (int f = 0; f < 30; ++f) {
        int16_t power[kRegions];
        for (int r = 0; r < kRegions; ++r)
            power[r] = r < 5 ? static_cast<int16_t>(12 + static_cast<int>(rng() % 5))
                             : static_cast<int16_t>(std::max(-14, power[r - 1] - 12));
        Bytes frame;
        for (int control = static_cast<int>(rng() % 8); frame.empty(); ++control)
            frame = buildFrame(16000, power, control, rng);
        frames.push_back(frame);
        const auto pcm = d.decode(frames.back());
        ours.insert(ours.end(), pcm.begin(), pcm.end());
    }
    const std::vector<float> ref = sirenDecode(frames);
    ASSERT_EQ(ref.size(), ours.size());
    double sig = 0, err = 0, maxErr = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        sig += static_cast<double>(ref[i]) * ref[i];
        const double e = ours[i] - ref[i];
        err += e * e;
        maxErr = std::max(maxErr, std::fabs(e));
    }
    ASSERT_GT(sig / static_cast<double>(ours.size()), 1e4);

    const double snr = 10 * std::log10(sig / std::max(err, 1e-9));
    // Rounding, the two cleared low bits and the level of the few noise
    // coefficients are all that differ.
    EXPECT_GT(snr, 45.0);
    EXPECT_LT(maxErr, 32.0);
}

// At every rate, a 0 among the leftover bits marks the frame as bad; 1 bits
// do not.
TEST(G7221Frames, LeftoverBitsWithAZeroConceal)
{
    const int16_t power[kRegions] = {10, 12, 11, 9, 8, 6, 5, 4, 3, 2, 1, 0, -1, -2};
    const int16_t loud[kRegions] = {24, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35};
    for (int rate : {16000, 24000, 32000}) {
        SCOPED_TRACE(rate);
        std::mt19937 rng(9);
        const Bytes good = buildFrame(rate, power, 0, rng);
        ASSERT_FALSE(good.empty());
        // At the lowest rate control the vectors leave bits over for padding.
        std::mt19937 same(4);
        const Bytes ones = buildFrame(rate, power, 15, same, 1);
        same.seed(4);
        const Bytes zeros = buildFrame(rate, power, 15, same, 0);
        const Bytes bad = buildFrame(rate, loud, 0, rng);
        ASSERT_NE(ones, zeros);
        Decoder a(rate), b(rate), c(rate);
        const auto first = a.decode(good);
        b.decode(good);
        c.decode(good);
        bool audible = false;
        for (int16_t s : first)
            audible |= std::abs(s) > 100;
        EXPECT_TRUE(audible);
        const auto fromZeros = a.decode(zeros);
        EXPECT_EQ(fromZeros, b.decode(bad));
        EXPECT_NE(fromZeros, c.decode(ones));
    }
}

// The fast DCT-IV against its definition, for full-scale and small inputs,
// with fewer inputs than outputs and the other way round.
TEST(G7221Transform, DctIVMatchesItsDefinition)
{
    std::mt19937 rng(17);
    const struct {
        int inCount, outCount, amplitude;
    } cases[] = {{280, 320, 32768}, {320, 280, 16384}, {320, 320, 3}, {1, 320, 32767}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inCount);
        std::vector<int32_t> in(static_cast<size_t>(c.inCount));
        for (auto& v : in)
            v = static_cast<int32_t>(rng() % (2u * static_cast<unsigned>(c.amplitude))) - c.amplitude;
        std::vector<int64_t> out(static_cast<size_t>(c.outCount), 0x5a5a);
        dctIVQ30(in.data(), c.inCount, out.data(), c.outCount);
        double worst = 0;
        for (int k = 0; k < c.outCount; ++k) {
            long double sum = 0;
            for (int j = 0; j < c.inCount; ++j)
                sum += in[static_cast<size_t>(j)] * std::cos(3.14159265358979323846L * (2 * k + 1) * (2 * j + 1) / 1280.0L);
            worst = std::max(worst, std::fabs(static_cast<double>(out[static_cast<size_t>(k)] / 1073741824.0L - sum)));
        }
        EXPECT_LT(worst, 0.1) << "in units of the input";
    }
}
