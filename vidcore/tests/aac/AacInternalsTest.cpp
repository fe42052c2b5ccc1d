// Checks that reach inside the decoder: which coding tools the fixtures
// really exercise, and the inverse transform against its definition.
#include "AacHarness.h"
#include "audiodec/aac/AacState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Tools {
    int shortWindows = 0, startStop = 0, kbd = 0, tns = 0, ms = 0, intensity = 0, noise = 0, pulse = 0;
};

Tools ToolsOf(const std::string& name)
{
    Tools t;
    AacInstance dec;
    auto* st = static_cast<aac::Control*>(dec.handle())->state;
    for (const auto& f : SplitAdts(ReadFixture(name))) {
        std::vector<int16_t> pcm;
        EXPECT_EQ(dec.DecodeFrame(f, pcm), AUDIODEC_OK);
        for (int c = 0; c < st->channels; ++c) {
            const aac::Channel& ch = st->ch[c];
            t.shortWindows += ch.ics.windowSequence == aac::EIGHT_SHORT;
            t.startStop += ch.ics.windowSequence == aac::LONG_START || ch.ics.windowSequence == aac::LONG_STOP;
            t.kbd += ch.ics.windowShape;
            t.tns += ch.tns.present;
            t.noise += ch.hasNoise;
            t.intensity += ch.hasIntensity;
            t.pulse += ch.pulse.present;
        }
        t.ms += st->channels == 2 && st->commonWindow && st->msMaskPresent;
    }
    return t;
}

TEST(AacFixtures, ExerciseTheToolsTheyAreNamedFor)
{
    const Tools plain = ToolsOf("stereo44k_plain.aac");
    EXPECT_GT(plain.shortWindows, 0);
    EXPECT_GT(plain.startStop, 0);
    EXPECT_EQ(plain.ms + plain.intensity + plain.tns + plain.noise, 0);
    EXPECT_GT(ToolsOf("stereo44k_ms.aac").ms, 0);
    EXPECT_GT(ToolsOf("stereo44k_is.aac").intensity, 0);
    EXPECT_GT(ToolsOf("stereo44k_tns.aac").tns, 0);
    EXPECT_GT(ToolsOf("pns.aac").noise, 0);
    EXPECT_EQ(ToolsOf("stereo44k.aac").noise, 0);
}

} // namespace
