// Whole streams: noise substitution by band energy against FFmpeg, and the
// determinism of the noise generator across instances.
#include "AacHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <initializer_list>

namespace {

std::vector<int16_t> DecodeAll(const std::string& name)
{
    AacInstance dec;
    std::vector<int16_t> pcm;
    for (const auto& f : SplitAdts(ReadFixture(name)))
        EXPECT_EQ(dec.DecodeFrame(f, pcm), AUDIODEC_OK);
    return pcm;
}

void Fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> t = 1;
            for (size_t k = 0; k < len / 2; ++k, t *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * t;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Energy per band of 64 bins (1.4 kHz at 44.1 kHz) over the whole stereo signal.
std::vector<double> BandEnergies(const std::vector<int16_t>& pcm)
{
    std::vector<double> bands(16, 0.0);
    const size_t n = 2048;
    for (int c = 0; c < 2; ++c) {
        for (size_t at = 0; (at + n) * 2 <= pcm.size(); at += n) {
            std::vector<std::complex<double>> x(n);
            for (size_t i = 0; i < n; ++i)
                x[i] = pcm[(at + i) * 2 + size_t(c)] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n)));
            Fft(x);
            for (size_t k = 0; k < n / 2; ++k)
                bands[k / 64] += std::norm(x[k]);
        }
    }
    return bands;
}

TEST(AacNoiseSubstitution, BandEnergiesMatchFfmpeg)
{
    const auto mine = BandEnergies(DecodeAll("pns.aac"));
    const auto ref = BandEnergies(ReadFixturePcm("pns.ffmpeg.pcm"));
    for (size_t b = 0; b < mine.size(); ++b) {
        const double db = 10 * std::log10((mine[b] + 1) / (ref[b] + 1));
        std::printf("band %2zu: %+.2f dB (%.3g)\n", b, db, ref[b]);
        // Bands above the coded bandwidth hold only leakage and rounding noise.
        if (ref[b] > 1e-3 * ref[0]) {
            EXPECT_LT(std::fabs(db), 1.0) << "band " << b;
        }
    }
}

TEST(AacNoiseSubstitution, TwoInstancesGiveTheSameOutput)
{
    EXPECT_EQ(DecodeAll("pns.aac"), DecodeAll("pns.aac"));
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A frame of `raw` behind a fresh header.
std::vector<uint8_t> Reframe(const std::vector<uint8_t>& raw, int profile, int sfIndex, int config, int layer = 0)
{
    return Concat({AdtsHeader(profile, sfIndex, config, raw.size() + 7, 1, false, layer), raw});
}

TEST(AacInterface, NullArgumentsAndWorkBlock)
{
    AUDIODEC_PARAM param{};
    AUDIODEC_MEMTAB mem{};
    EXPECT_EQ(AACDEC_GetMemSize(nullptr, &mem), AUDIODEC_E_NULL);
    EXPECT_EQ(AACDEC_GetMemSize(&param, nullptr), AUDIODEC_E_NULL);
    mem.pBase = &mem;
    ASSERT_EQ(AACDEC_GetMemSize(&param, &mem), AUDIODEC_OK);
    EXPECT_EQ(mem.pBase, nullptr);
    EXPECT_EQ(mem.nSize, 20656u);
    EXPECT_EQ(mem.nAlignment, 128u);
    void* h = nullptr;
    EXPECT_EQ(AACDEC_Create(nullptr, &mem, &h), AUDIODEC_E_NULL);
    EXPECT_EQ(AACDEC_Create(&param, nullptr, &h), AUDIODEC_E_NULL);
    EXPECT_EQ(AACDEC_Create(&param, &mem, &h), AUDIODEC_E_NULL_BASE);

    AacInstance dec;
    AUDIODEC_IO io{};
    EXPECT_EQ(AACDEC_Decode(nullptr, &io), AUDIODEC_E_HANDLE);
    EXPECT_EQ(AACDEC_Decode(dec.handle(), nullptr), AUDIODEC_E_NULL);
    EXPECT_EQ(AACDEC_Decode(dec.handle(), &io), AUDIODEC_E_NULL);
}

TEST(AacAdts, FirstCallShorterThanFourBytesThenWholeFrame)
{
    const auto frames = SplitAdts(ReadFixture("mono44k.aac"));
    AacInstance dec;
    AUDIODEC_IO io{};
    EXPECT_EQ(dec.Decode(frames[0].data(), 3, io), AACDEC_E_BITSTREAM);
    EXPECT_EQ(io.nConsumed, 0u);
    ASSERT_EQ(dec.Decode(frames[0].data(), frames[0].size(), io), AUDIODEC_OK);
    EXPECT_EQ(io.nConsumed, frames[0].size());
    EXPECT_EQ(io.nProduced, 2048u);
    EXPECT_EQ(io.nChannels, 1u);
    EXPECT_EQ(io.nSampleRate, 44100u);
    EXPECT_EQ(io.nProfile, 1u);
}

TEST(AacAdts, BytesBeforeTheSyncCountAsConsumed)
{
    const auto frames = SplitAdts(ReadFixture("stereo44k.aac"));
    const auto data = Concat({{1, 2, 3, 4, 5}, frames[0]});
    AacInstance dec;
    AUDIODEC_IO io{};
    ASSERT_EQ(dec.Decode(data.data(), data.size(), io), AUDIODEC_OK);
    EXPECT_EQ(io.nConsumed, data.size());
    EXPECT_EQ(io.nProduced, 4096u);
    EXPECT_EQ(io.nChannels, 2u);
}

TEST(AacAdts, NoSyncOrTruncatedFrame)
{
    const auto frames = SplitAdts(ReadFixture("mono44k.aac"));
    const std::vector<uint8_t> junk(64, 0x5A);
    AacInstance dec;
    AUDIODEC_IO io{};
    EXPECT_EQ(dec.Decode(junk.data(), junk.size(), io), AACDEC_E_BITSTREAM);
    const auto& f = frames[3];
    EXPECT_EQ(dec.Decode(f.data(), f.size() / 2, io), AACDEC_E_BITSTREAM);
    EXPECT_EQ(io.nConsumed, 0u);
    EXPECT_EQ(io.nProduced, 0u);
}

TEST(AacAdts, RefusedHeaders)
{
    const auto raw = RawBlock(SplitAdts(ReadFixture("mono44k.aac"))[0]);
    struct Bad {
        int profile, sfIndex, layer;
    };
    for (const Bad b : {Bad{0, 4, 0}, Bad{2, 4, 0}, Bad{3, 4, 0}, Bad{1, 12, 0}, Bad{1, 15, 0}, Bad{1, 4, 1}, Bad{1, 4, 3}}) {
        AacInstance dec;
        AUDIODEC_IO io{};
        const auto f = Reframe(raw, b.profile, b.sfIndex, 1, b.layer);
        EXPECT_EQ(dec.Decode(f.data(), f.size(), io), AACDEC_E_ADTS) << b.profile << " " << b.sfIndex << " " << b.layer;
        EXPECT_EQ(io.nConsumed, 0u);
        EXPECT_EQ(io.nProduced, 0u);
    }
}

TEST(AacAdts, ChannelConfigurationSixFailsOnEveryCall)
{
    const auto raw = RawBlock(SplitAdts(ReadFixture("mono44k.aac"))[0]);
    const auto f = Reframe(raw, 1, 4, 6);
    AacInstance dec;
    AUDIODEC_IO io{};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dec.Decode(f.data(), f.size(), io), AACDEC_E_CHANNELS);
}

TEST(AacAdts, ConfigurationZeroCountsChannelsOnceFromTheFirstBlock)
{
    const auto frames = SplitAdts(ReadFixture("stereo44k.aac"));
    std::vector<int16_t> ref, pcm;
    AacInstance plain, dec;
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(plain.DecodeFrame(frames[i], ref), AUDIODEC_OK);
        // The first frame says 0; a later one saying mono does not change the count.
        const auto f = Reframe(RawBlock(frames[i]), 1, 4, i == 0 ? 0 : i == 2 ? 1 : 2);
        ASSERT_EQ(dec.DecodeFrame(f, pcm), AUDIODEC_OK) << i;
    }
    EXPECT_EQ(pcm, ref);

    // A first block without any channel element.
    AacInstance empty;
    AUDIODEC_IO io{};
    const auto f = Reframe({0xE0}, 1, 4, 0);  // END
    EXPECT_EQ(empty.Decode(f.data(), f.size(), io), AACDEC_E_NO_CHANNEL);
}

struct MultiCase {
    bool protection;
    int blocks;
};

class AacMultiBlock : public ::testing::TestWithParam<MultiCase> {};

TEST_P(AacMultiBlock, OneCallPerRawBlock)
{
    const MultiCase c = GetParam();
    const auto frames = SplitAdts(ReadFixture("stereo44k.aac"));
    std::vector<uint8_t> body;
    std::vector<int16_t> ref;
    AacInstance plain;
    for (int i = 0; i < c.blocks; ++i) {
        ASSERT_EQ(plain.DecodeFrame(frames[size_t(i)], ref), AUDIODEC_OK);
        body = Concat({body, RawBlock(frames[size_t(i)])});
        if (c.protection && c.blocks > 1)
            body = Concat({body, {0xC0, 0xDE}});  // raw block CRC
    }
    const auto head = AdtsHeader(1, 4, 2, 0, c.blocks, c.protection);
    const auto frame = Concat({head, body});
    AacInstance dec;
    std::vector<int16_t> pcm;
    int calls = 0;
    ASSERT_EQ(dec.DecodeFrame(frame, pcm, &calls), AUDIODEC_OK);
    EXPECT_EQ(calls, c.blocks);
    EXPECT_EQ(pcm, ref);
}

INSTANTIATE_TEST_SUITE_P(Frames, AacMultiBlock,
                         ::testing::Values(MultiCase{false, 2}, MultiCase{false, 4}, MultiCase{true, 1},
                                           MultiCase{true, 2}, MultiCase{true, 4}));

// ADIF: header with program configuration elements, then raw blocks.
std::vector<uint8_t> Adif(int profile, int coupling, int numPce = 1, int secondSfIndex = 4)
{
    BitWriter w;
    w.Bytes({'A', 'D', 'I', 'F'});
    w.Put(0, 1);  // copyright_id_present
    w.Put(0, 2);  // original_copy, home
    w.Put(0, 1);  // bitstream_type: constant rate
    w.Put(128000, 23);
    w.Put(uint32_t(numPce - 1), 4);
    for (int i = 0; i < numPce; ++i) {
        w.Put(0, 20);  // adif_buffer_fullness
        w.Put(uint32_t(i), 4);
        w.Put(uint32_t(profile), 2);
        w.Put(uint32_t(i == 0 ? 4 : secondSfIndex), 4);
        w.Put(i == 0 ? 1 : 0, 4);  // front: one CPE in the first
        w.Put(0, 4);
        w.Put(0, 4);
        w.Put(0, 2);
        w.Put(0, 3);
        w.Put(uint32_t(coupling), 4);
        w.Put(0, 3);  // no mixdowns
        if (i == 0) {
            w.Put(1, 1);
            w.Put(0, 4);
        }
        for (int k = 0; k < coupling; ++k)
            w.Put(0, 5);
        w.Align();
        w.Put(0, 8);  // comment bytes
    }
    w.Align();
    return w.Data();
}

TEST(AacAdif, DecodesTheFirstBlockWithTheHeader)
{
    const auto frames = SplitAdts(ReadFixture("stereo44k.aac"));
    const auto head = Adif(1, 0);
    std::vector<uint8_t> stream = head;
    std::vector<int16_t> ref, pcm;
    AacInstance plain;
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(plain.DecodeFrame(frames[i], ref), AUDIODEC_OK);
        stream = Concat({stream, RawBlock(frames[i])});
    }
    AacInstance dec;
    AUDIODEC_IO io{};
    ASSERT_EQ(dec.Decode(stream.data(), stream.size(), io), AUDIODEC_OK);
    EXPECT_EQ(io.nConsumed, head.size() + frames[0].size() - 7);
    EXPECT_EQ(io.nProduced, 4096u);
    EXPECT_EQ(io.nChannels, 2u);
    EXPECT_EQ(io.nSampleRate, 44100u);
    EXPECT_EQ(io.nProfile, 1u);
    AacInstance again;
    ASSERT_EQ(again.DecodeFrame(stream, pcm), AUDIODEC_OK);
    EXPECT_EQ(pcm, ref);
}

TEST(AacAdif, RefusedHeaderLeavesNoChannels)
{
    const auto raw = RawBlock(SplitAdts(ReadFixture("stereo44k.aac"))[0]);
    struct Bad {
        int profile, coupling, numPce, secondIndex;
    };
    for (const Bad b : {Bad{1, 1, 1, 4}, Bad{2, 0, 1, 4}, Bad{0, 0, 1, 4}, Bad{1, 0, 2, 3}}) {
        const auto stream = Concat({Adif(b.profile, b.coupling, b.numPce, b.secondIndex), raw});
        AacInstance dec;
        AUDIODEC_IO io{};
        EXPECT_EQ(dec.Decode(stream.data(), stream.size(), io), AACDEC_E_ADIF);
        EXPECT_EQ(io.nConsumed, 0u);
        EXPECT_EQ(dec.Decode(raw.data(), raw.size(), io), AACDEC_E_CHANNELS);
    }
}

} // namespace
