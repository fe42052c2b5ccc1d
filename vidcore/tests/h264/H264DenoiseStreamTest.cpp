// The noise filter through the whole decoder on x264 streams: chroma and the
// reference pictures stay as decoded, a still scene under noise comes out
// calmer, intra-only streams pass unchanged, and switching the filter off
// gives FFmpeg's pictures again at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "H264StreamHarness.h"
#include "h264/H264Dec.h"

namespace {

constexpr int kW = 176, kH = 144;
constexpr size_t kLuma = size_t(kW) * kH;
constexpr size_t kFrame = kLuma * 3 / 2;

// Outputs of a whole stream; `offFrom` switches the filter off from that
// output on (-1: never).
std::vector<Bytes> Decode(const Bytes& stream, bool filter, int offFrom = -1)
{
    std::vector<Bytes> out;
    TestDecoder d;
    EXPECT_TRUE(d.Make(kW, kH, 16));
    EXPECT_EQ(H264DEC_SetPostProcess1(d.handle, 1), H264DEC_OK);
    EXPECT_EQ(H264DEC_SetPostProcess0(d.handle, filter ? 1 : 0), H264DEC_OK);
    for (const Bytes& au : AccessUnits(stream)) {
        if (int(out.size()) == offFrom)
            H264DEC_SetPostProcess0(d.handle, 0);
        const uint32_t r = d.Decode(au);
        if (r == H264DEC_NO_OUTPUT)
            continue;
        EXPECT_EQ(r, H264DEC_OK) << "output " << out.size();
        out.push_back(OurPicture(d));
    }
    if (!filter) {
        // Off from the start: the filter's buffers are never written.
        const size_t copy = size_t(d.ctx->padHeight) * size_t(d.ctx->lumaPitch);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(Bytes(d.ctx->denoiseLuma[c], d.ctx->denoiseLuma[c] + copy), Bytes(copy, 0));
    }
    return out;
}

Bytes Frame(const Bytes& yuv, size_t i)
{
    return Bytes(yuv.begin() + long(kFrame * i), yuv.begin() + long(kFrame * (i + 1)));
}

// Sum of squared luma differences between consecutive pictures.
double TemporalEnergy(const std::vector<Bytes>& pics)
{
    double e = 0;
    for (size_t i = 1; i < pics.size(); ++i)
        for (size_t k = 0; k < kLuma; ++k) {
            const double d = double(pics[i][k]) - double(pics[i - 1][k]);
            e += d * d;
        }
    return e;
}

}  // namespace

TEST(H264DenoiseStreams, StillNoisySceneIsSmoothedWithoutTouchingReferences)
{
    for (const char* name : {"still-cabac", "still-no-cabac"}) {
        const std::string base = H264FixtureDir("denoise") + name;
        const Bytes stream = ReadFile(base + ".264");
        const Bytes ref = ReadFile(base + ".yuv");
        ASSERT_FALSE(stream.empty()) << base;
        ASSERT_EQ(ref.size() % kFrame, 0u);
        const size_t frames = ref.size() / kFrame;
        ASSERT_GE(frames, 6u);

        const std::vector<Bytes> plain = Decode(stream, false);
        const std::vector<Bytes> filtered = Decode(stream, true);
        ASSERT_EQ(plain.size(), frames) << name;
        ASSERT_EQ(filtered.size(), frames) << name;
        for (size_t i = 0; i < frames; ++i) {
            EXPECT_TRUE(plain[i] == Frame(ref, i)) << name << " frame " << i;
            // Chroma is never filtered.
            EXPECT_TRUE(std::equal(filtered[i].begin() + long(kLuma), filtered[i].end(), plain[i].begin() + long(kLuma)))
                << name << " frame " << i;
        }
        // The first picture meets a fresh map and passes. Its energies are
        // taken against a never-written previous copy, so they hold the next
        // picture back too; from the third picture on the P pictures after
        // the single I picture are smoothed.
        EXPECT_TRUE(filtered[0] == plain[0]) << name;
        for (size_t i = 2; i < frames; ++i)
            EXPECT_FALSE(filtered[i] == plain[i]) << name << " frame " << i;
        const std::vector<Bytes> plainTail(plain.begin() + 1, plain.end());
        const std::vector<Bytes> filteredTail(filtered.begin() + 1, filtered.end());
        EXPECT_LT(TemporalEnergy(filteredTail), 0.85 * TemporalEnergy(plainTail)) << name;

        // The decoded pictures stay the references: with the filter off from
        // output 3 on, every later picture is FFmpeg's again.
        const std::vector<Bytes> switched = Decode(stream, true, 3);
        ASSERT_EQ(switched.size(), frames);
        for (size_t i = 0; i < frames; ++i) {
            if (i < 3)
                EXPECT_TRUE(switched[i] == filtered[i]) << name << " frame " << i;
            else
                EXPECT_TRUE(switched[i] == Frame(ref, i)) << name << " frame " << i;
        }
    }
}

// Every picture of an intra-only stream follows an I picture: each resets
// the filter and comes out as decoded.
TEST(H264DenoiseStreams, IntraOnlyStreamsPassUnchanged)
{
    for (const char* name : {"cabac-intra", "cavlc-intra"}) {
        const Bytes stream = ReadFile(H264FixtureDir("filtered") + name + ".264");
        ASSERT_FALSE(stream.empty()) << name;
        const std::vector<Bytes> plain = Decode(stream, false);
        const std::vector<Bytes> filtered = Decode(stream, true);
        ASSERT_EQ(filtered.size(), plain.size());
        ASSERT_GE(plain.size(), 3u);
        for (size_t i = 0; i < plain.size(); ++i)
            EXPECT_TRUE(filtered[i] == plain[i]) << name << " frame " << i;
    }
}
