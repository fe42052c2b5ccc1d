#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "AmrRef.h"
#include "AmrTestDecoder.h"

namespace {

constexpr uint8_t kNoData = 0x7C;

int FrameType(const std::vector<uint8_t>& f) { return (f[0] >> 3) & 15; }

// Index of the first differing sample, or -1.
long FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    if (a.size() != b.size())
        return static_cast<long>(std::min(a.size(), b.size()));
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return -1;
}

void ExpectBitExact(const std::vector<int16_t>& mine, const std::vector<int16_t>& ref)
{
    const long d = FirstDifference(mine, ref);
    EXPECT_EQ(d, -1) << "frame " << d / 160 << " sample " << d % 160 << ": " << mine[d] << " vs " << ref[d];
}

double Energy(const std::vector<int16_t>& pcm, size_t frame)
{
    double e = 0;
    for (size_t i = frame * 160; i < (frame + 1) * 160; ++i)
        e += static_cast<double>(pcm[i]) * pcm[i];
    return e;
}

const std::vector<int16_t>& Mixed()
{
    static const std::vector<int16_t> pcm = ReadFixturePcm("mixed8k.pcm");
    return pcm;
}

}  // namespace

// Every mode with DTX off and on against the reference decoder, over tone,
// digital silence, a clipping burst and quiet noise.
TEST(AmrDecode, BitExactWithTheReferenceInEveryMode)
{
    ASSERT_GE(Mixed().size(), 160u * 250);
    for (int mode = 0; mode < 8; ++mode) {
        for (bool dtx : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " dtx " << dtx);
            const Frames frames = RefEncode(Mixed(), mode, dtx);
            int sid = 0, noData = 0;
            for (const auto& f : frames) {
                sid += FrameType(f) == 8;
                noData += FrameType(f) == 15;
            }
            if (dtx) {
                EXPECT_GT(sid, 2);
                EXPECT_GT(noData, 20);
            }
            TestDecoder d;
            const auto mine = d.DecodeAll(frames);
            ExpectBitExact(mine, RefDecode(frames));
            for (int16_t s : mine)
                ASSERT_EQ(s & 7, 0);
        }
    }
}

// Lost frames (no-data frames in place of speech and of SID updates, single
// and in runs long enough to mute the speech and, after more than fifty
// frames without a SID update, the comfort noise of silence and of quiet
// noise) and a mode
// change every few frames.
TEST(AmrDecode, BitExactOverLostFramesAndModeChanges)
{
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        Frames frames = RefEncode(Mixed(), mode, true, 4);
        for (size_t i = 0; i < frames.size(); ++i) {
            const bool single = i % 11 == 3 || i % 17 == 9;
            const bool speechRun = i >= 8 && i < 16;
            const bool sidRun = ((i >= 40 && i < 105) || (i >= 190 && i < 250)) && FrameType(frames[i]) == 8;
            if (single || speechRun || sidRun)
                frames[i] = {kNoData};
        }
        TestDecoder d;
        ExpectBitExact(d.DecodeAll(frames), RefDecode(frames));
    }
}

// A decoder homing frame is decoded like any frame and then resets the
// decoder: what follows decodes as on a fresh reference decoder. A second one
// in a row sends the homing pattern back and resets again.
TEST(AmrDecode, HomingFramesResetToAFreshDecoder)
{
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        Frames frames = RefEncode(std::vector<int16_t>(Mixed().begin(), Mixed().begin() + 160 * 60), mode, false);
        frames[20] = PackHomingFrame(mode);
        frames[40] = frames[41] = PackHomingFrame(mode);
        TestDecoder d;
        const auto mine = d.DecodeAll(frames);
        const auto ref = RefDecode(Frames(frames.begin(), frames.begin() + 21));
        ExpectBitExact(std::vector<int16_t>(mine.begin(), mine.begin() + 21 * 160), ref);
        ExpectBitExact(std::vector<int16_t>(mine.begin() + 21 * 160, mine.begin() + 40 * 160),
                       RefDecode(Frames(frames.begin() + 21, frames.begin() + 40)));
        for (size_t i = 41 * 160; i < 42 * 160; ++i)
            ASSERT_EQ(mine[i], 8);
        ExpectBitExact(std::vector<int16_t>(mine.begin() + 42 * 160, mine.end()),
                       RefDecode(Frames(frames.begin() + 42, frames.end())));
    }
}

// A speech frame with the quality bit cleared is a bad frame: its LSF, pitch
// lag and gain fields are not used (substitution and the gain concealment
// take their place) while its fixed-codebook pulses are; a run of them mutes.
TEST(AmrDecode, DamagedSpeechFramesAreConcealed)
{
    const Frames frames = RefEncode(std::vector<int16_t>(Mixed().begin(), Mixed().begin() + 160 * 40), 7, false);
    const int kAt = 20;
    auto decodeWith = [&](const std::vector<uint8_t>& damaged) {
        TestDecoder d;
        std::vector<int16_t> pcm;
        for (int i = 0; i < kAt; ++i)
            d.DecodeFrame(frames[i], &pcm);
        pcm.clear();
        d.DecodeFrame(damaged, &pcm);
        d.DecodeFrame(frames[kAt + 1], &pcm);
        return pcm;
    };
    std::vector<uint8_t> bad = frames[kAt];
    bad[0] &= ~0x04;
    ASSERT_EQ(bad[0], 0x38);
    const auto concealed = decodeWith(bad);

    std::vector<uint8_t> otherFields = bad;
    for (int p = 0; p < 5; ++p)  // LSF indices
        FlipParamBit(&otherFields, p, 1);
    for (int sf = 0; sf < 4; ++sf) {
        const int base = 5 + 13 * sf;
        FlipParamBit(&otherFields, base, 2);       // pitch lag
        FlipParamBit(&otherFields, base + 1, 0);   // pitch gain
        FlipParamBit(&otherFields, base + 12, 1);  // code gain
    }
    EXPECT_EQ(decodeWith(otherFields), concealed);

    std::vector<uint8_t> otherPulses = bad;
    FlipParamBit(&otherPulses, 5 + 2, 0);
    EXPECT_NE(decodeWith(otherPulses), concealed);
    EXPECT_NE(decodeWith(frames[kAt]), concealed);

    // A run of damaged frames fades out.
    TestDecoder d;
    std::vector<int16_t> pcm;
    for (int i = 0; i < kAt; ++i)
        d.DecodeFrame(frames[i], &pcm);
    for (int i = kAt; i < kAt + 10; ++i) {
        std::vector<uint8_t> f = frames[i];
        f[0] &= ~0x04;
        d.DecodeFrame(f, &pcm);
    }
    const double before = Energy(pcm, kAt - 1);
    ASSERT_GT(before, 1e6);
    EXPECT_LT(Energy(pcm, kAt + 9), before / 100);
}

// A SID frame with the quality bit cleared brings no comfort-noise
// parameters: its payload makes no difference, unlike a good SID update's.
TEST(AmrDecode, DamagedSidFramesCarryNoParameters)
{
    const Frames frames = RefEncode(Mixed(), 4, true);
    size_t at = 0;
    int sids = 0;
    for (size_t i = 0; i < frames.size(); ++i)
        if (FrameType(frames[i]) == 8 && (frames[i][5] & 0x10) && ++sids == 3) {
            at = i;  // the third SID update
            break;
        }
    ASSERT_GT(at, 0u);
    auto decodeWith = [&](const std::vector<uint8_t>& sid) {
        TestDecoder d;
        std::vector<int16_t> pcm;
        for (size_t i = 0; i < at; ++i)
            d.DecodeFrame(frames[i], &pcm);
        pcm.clear();
        d.DecodeFrame(sid, &pcm);
        for (size_t i = at + 1; i < at + 4; ++i)
            d.DecodeFrame(frames[i], &pcm);
        return pcm;
    };
    std::vector<uint8_t> bad = frames[at];
    bad[0] &= ~0x04;
    std::vector<uint8_t> badOther = bad;
    badOther[1] ^= 0xA5;  // LSF indices
    badOther[4] ^= 0x07;  // energy index, loud enough to hear
    EXPECT_EQ(decodeWith(bad), decodeWith(badOther));
    std::vector<uint8_t> goodOther = frames[at];
    goodOther[1] ^= 0xA5;
    goodOther[4] ^= 0x07;
    EXPECT_NE(decodeWith(goodOther), decodeWith(frames[at]));
}

// Any bit pattern decodes: random payloads in every frame type, with the
// quality bit either way, each give 160 samples with their low bits clear.
TEST(AmrDecode, AnyPayloadDecodes)
{
    static const uint8_t kSizes[9] = {13, 14, 16, 18, 20, 21, 27, 32, 6};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    TestDecoder d;
    std::vector<int16_t> pcm;
    for (int n = 0; n < 400; ++n) {
        const int ft = (n / 5) % 10 == 9 ? 15 : (n / 5) % 9;
        std::vector<uint8_t> f(ft == 15 ? 1 : kSizes[ft]);
        for (auto& b : f)
            b = next();
        f[0] = static_cast<uint8_t>((ft << 3) | (next() & 0x04) | (n & 3));
        d.DecodeFrame(f, &pcm);
    }
    ASSERT_EQ(pcm.size(), 400u * 160);
    for (int16_t s : pcm)
        ASSERT_EQ(s & 7, 0);
}
