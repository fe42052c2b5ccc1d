// Paths where FFmpeg's decoder departs from the Recommendation's reference
// decoder: a non-active first frame, the third erased frame in a row, and an
// untransmitted frame straight after speech. They are checked here through
// the state they leave, and against FFmpeg where its start state is copied.
#include "G7231Reference.h"

#include "audiodec/g7231/G7231Cng.h"
#include "audiodec/g7231/G7231State.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace g7231;

namespace {

g7231::Block& State(OurDecoder& d)
{
    return *static_cast<g7231::Block*>(d.handle);
}

Bytes Sid(const Bytes& speech, int gain)
{
    FrameFields f = ParseFields(speech);
    f.kind = 2;
    f.sidGain = gain;
    return PackFields(f);
}

std::vector<int16_t> DecodeFrames(OurDecoder& d, const std::vector<Bytes>& frames)
{
    return d.DecodeAll(Join(frames));
}

double Energy(const std::vector<int16_t>& pcm, size_t frame)
{
    double e = 0;
    for (size_t i = frame * 240; i < frame * 240 + 240; ++i)
        e += double(pcm[i]) * pcm[i];
    return e;
}

const Bytes kNoFrame = {0x03};

TEST(G7231Concealment, FirstFrameFollowsAnActiveFrame)
{
    const std::vector<Bytes> speech = SplitFrames(ReadFixture("speech63.tco"));
    basop::Ctx c;
    const std::vector<Bytes> frames = {Sid(speech[12], 33), kNoFrame, kNoFrame, speech[13], speech[14]};

    // FFmpeg starts as if after a non-active frame: with that start state the
    // rest of the path is sample-exact.
    OurDecoder asFfmpeg;
    State(asFfmpeg).cng.pastKind = g7231::kUntransmitted;
    EXPECT_EQ(DecodeFrames(asFfmpeg, frames), DecodeReference(frames));

    // Ours takes the SID gain at once: the same as a smoothed start whose
    // running gain already was that level.
    OurDecoder standard, primed;
    State(primed).cng.pastKind = g7231::kUntransmitted;
    State(primed).cng.curGain = DecodeSidGain(33, c);
    const std::vector<int16_t> got = DecodeFrames(standard, frames);
    EXPECT_EQ(got, DecodeFrames(primed, frames));
    EXPECT_GT(Energy(got, 0), 8 * Energy(DecodeReference(frames), 0));

    // An untransmitted first frame is silence either way.
    const std::vector<Bytes> quiet = {kNoFrame, kNoFrame, speech[5]};
    OurDecoder d;
    EXPECT_EQ(DecodeFrames(d, quiet), DecodeReference(quiet));
}

TEST(G7231Concealment, ThirdErasedFrameOnStartsFromZeroExcitation)
{
    const std::vector<Bytes> speech = SplitFrames(ReadFixture("speech63.tco"));
    OurDecoder d;
    DecodeFrames(d, std::vector<Bytes>(speech.begin(), speech.begin() + 25));
    std::vector<int16_t> out;
    for (int n = 1; n <= 4; ++n) {
        FrameFields f = ParseFields(speech[size_t(24 + n)]);
        f.lagCode[n % 2] = 123 + n;
        const std::vector<int16_t> pcm = DecodeFrames(d, {PackFields(f)});
        ASSERT_EQ(pcm.size(), 240u);
        out.insert(out.end(), pcm.begin(), pcm.end());
        const Block& b = State(d);
        EXPECT_EQ(b.dec.erasureCount, std::min(n, 3));
        const bool historyZero = std::all_of(std::begin(b.dec.prevExc), std::end(b.dec.prevExc),
                                             [](int16_t v) { return v == 0; });
        EXPECT_EQ(historyZero, n >= 3) << n;
    }
    // The output fades through the filter memories.
    EXPECT_LT(Energy(out, 3), Energy(out, 1) / 100);
    // The next good frame ends the erasure.
    DecodeFrames(d, {speech[29]});
    EXPECT_EQ(State(d).dec.erasureCount, 0);
}

TEST(G7231Concealment, UntransmittedAfterSpeechTakesTheSpeechLevel)
{
    const std::vector<Bytes> speech = SplitFrames(ReadFixture("speech63.tco"));
    basop::Ctx c;
    for (size_t last : {10u, 30u, 50u}) {
        OurDecoder d;
        const std::vector<int16_t> talk =
            DecodeFrames(d, std::vector<Bytes>(speech.begin(), speech.begin() + long(last)));
        const Block before = State(d);
        const std::vector<int16_t> noise = DecodeFrames(d, {kNoFrame});
        const Block& after = State(d);
        // Level from the last active frame's excitation energy; envelope
        // from its LSPs.
        const Word16 level = DecodeSidGain(QuantiseSidGain(before.cng.sidGain, before.cng.curGain, c), c);
        EXPECT_EQ(after.cng.sidGain, level);
        EXPECT_EQ(after.cng.curGain, level);
        EXPECT_EQ(std::memcmp(after.cng.sidLsp, before.dec.prevLsp, sizeof after.cng.sidLsp), 0);
        EXPECT_GT(level, 0);
        EXPECT_GT(Energy(noise, 0), 0.0);
        EXPECT_EQ(after.cng.pastKind, g7231::kUntransmitted);
    }
}

TEST(G7231Concealment, SidGainQuantiserIsMonotonic)
{
    basop::Ctx c;
    EXPECT_EQ(QuantiseSidGain(0, 0, c), 0);
    EXPECT_EQ(QuantiseSidGain(32767, -4, c), 63);  // beyond the top segment
    for (Word16 shift : {-2, 0, 2, 5}) {
        Word16 prev = 0;
        for (int e = 0; e < 32768; e += 97) {
            const Word16 idx = QuantiseSidGain(static_cast<Word16>(e), shift, c);
            ASSERT_GE(idx, prev) << e << " " << shift;
            ASSERT_LE(idx, 63);
            prev = idx;
        }
    }
    // Levels of the three segments: steps of 2, 4 and 8, times 32.
    EXPECT_EQ(DecodeSidGain(0, c), 0);
    EXPECT_EQ(DecodeSidGain(15, c), 30 * 32);
    EXPECT_EQ(DecodeSidGain(16, c), 32 * 32);
    EXPECT_EQ(DecodeSidGain(32, c), 96 * 32);
    EXPECT_EQ(DecodeSidGain(63, c), (96 + 31 * 8) * 32);
}

} // namespace
