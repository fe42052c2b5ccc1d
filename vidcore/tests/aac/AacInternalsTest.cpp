// Checks that reach inside the decoder: which coding tools the fixtures
// really exercise, and the inverse transform against its definition.
#include "AacHarness.h"
#include "audiodec/aac/AacState.h"
#include "audiodec/aac/AacTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

std::vector<uint8_t> Concat2(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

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

// The canonical code of a symbol, from the decoder's own tables.
void PutSymbol(BitWriter& w, int book, int symbol)
{
    const uint16_t* count = aac::kHcbCounts + book * 20;
    const uint16_t* sym = aac::kHcbSymbols + aac::kHcbOffset[book];
    uint32_t first = 0, index = 0;
    for (int len = 1; len < 20; ++len) {
        for (uint32_t j = 0; j < count[len]; ++j)
            if (sym[index + j] == symbol)
                return w.Put(first + j, len);
        index += count[len];
        first = (first + count[len]) << 1;
    }
    FAIL() << "no symbol " << symbol;
}

// A mono block of one band coded with book 11: the pair (16, 0) with an
// escape of `ones` leading ones, then (0, 0); optionally one TNS filter.
std::vector<uint8_t> CraftedFrame(int ones, int tnsOrder = 0)
{
    BitWriter w;
    w.Put(aac::ID_SCE, 3);
    w.Put(0, 4);
    w.Put(100, 8);       // global_gain
    w.Put(0, 1 + 2 + 1); // reserved, ONLY_LONG, sine
    w.Put(1, 6);         // max_sfb
    w.Put(0, 1);         // no prediction
    w.Put(11, 4);        // one section of book 11, one band long
    w.Put(1, 5);
    PutSymbol(w, 0, 60); // scale factor: no change
    w.Put(0, 1);         // no pulses
    w.Put(tnsOrder ? 1 : 0, 1);
    if (tnsOrder) {
        w.Put(1, 2);     // one filter
        w.Put(1, 1);     // 4-bit coefficients
        w.Put(49, 6);    // over all bands
        w.Put(uint32_t(tnsOrder), 5);
        w.Put(0, 2);     // upward, not compressed
        for (int i = 0; i < tnsOrder; ++i)
            w.Put(2, 4);
    }
    w.Put(0, 1);         // no gain control
    PutSymbol(w, 11, 16 * 17);
    w.Put(0, 1);         // sign of the 16: positive
    for (int i = 0; i < ones; ++i)
        w.Put(1, 1);
    w.Put(0, 1);
    w.Put((1u << (ones + 4)) - 1, ones + 4);
    PutSymbol(w, 11, 0);
    w.Put(aac::ID_END, 3);
    w.Align();
    return Concat2(AdtsHeader(1, 4, 1, w.Data().size() + 7), w.Data());
}

TEST(AacEscape, AtMostEightLeadingOnes)
{
    for (int ones : {0, 5, 8}) {
        AacInstance dec;
        AUDIODEC_IO io{};
        const auto f = CraftedFrame(ones);
        ASSERT_EQ(dec.Decode(f.data(), f.size(), io), AUDIODEC_OK) << ones;
        EXPECT_EQ(io.nConsumed, f.size());
        EXPECT_EQ(io.nProduced, 2048u);
    }
    // Longer runs would give magnitudes beyond 8191 (and shifts past 32 bits).
    for (int ones : {9, 12, 27}) {
        AacInstance dec;
        AUDIODEC_IO io{};
        const auto f = CraftedFrame(ones);
        EXPECT_EQ(dec.Decode(f.data(), f.size(), io), AACDEC_E_SYNTAX) << ones;
        EXPECT_EQ(io.nProduced, 0u);
    }
}

TEST(AacTns, OrdersAboveTheLcMaximumAreReadAndCut)
{
    for (int order : {5, 12, 13, 31}) {
        AacInstance dec;
        auto* st = static_cast<aac::Control*>(dec.handle())->state;
        std::memset(st->ch[0].tns.filt[1].coef, 0x55, sizeof(st->ch[0].tns.filt[1].coef));
        AUDIODEC_IO io{};
        const auto f = CraftedFrame(3, order);
        ASSERT_EQ(dec.Decode(f.data(), f.size(), io), AUDIODEC_OK) << order;
        EXPECT_EQ(io.nConsumed, f.size());
        const aac::TnsData& tns = st->ch[0].tns;
        EXPECT_EQ(tns.present, 1);
        EXPECT_EQ(tns.filt[0].order, order < 12 ? order : 12);
        for (int i = 0; i < tns.filt[0].order; ++i)
            EXPECT_EQ(tns.filt[0].coef[i], 2);
        for (int8_t c : tns.filt[1].coef)
            EXPECT_EQ(c, 0);  // cleared for the block, never written past filter 0
    }
}

// The bits of the first single channel element of a mono block made by FFmpeg.
std::vector<bool> SceBits(const std::vector<uint8_t>& raw, AacInstance& dec)
{
    auto* st = static_cast<aac::Control*>(dec.handle())->state;
    aac::BitReader br(raw.data(), uint32_t(raw.size()));
    int64_t start = 0;
    for (;;) {
        start = br.Position();
        const uint32_t id = br.Read(3);
        if (id == aac::ID_SCE)
            break;
        EXPECT_EQ(id, uint32_t(aac::ID_FIL));  // FFmpeg's encoder signature
        if (id != aac::ID_FIL)
            return {};
        uint32_t count = br.Read(4);
        if (count == 15)
            count += br.Read(8) - 1;
        br.Skip(int64_t(count) * 8);
    }
    br.Read(4);
    EXPECT_EQ(aac::ReadChannelStream(br, *st, st->ch[0], false), 0u);
    std::vector<bool> bits;
    aac::BitReader copy(raw.data(), uint32_t(raw.size()));
    copy.Skip(start);
    for (int64_t i = start; i < br.Position(); ++i)
        bits.push_back(copy.Read(1) != 0);
    return bits;
}

TEST(AacChannels, SingleChannelElementsFillTheAnnouncedChannels)
{
    const auto frames = SplitAdts(ReadFixture("mono44k.aac"));
    std::vector<int16_t> mono;
    AacInstance plain;
    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ(plain.DecodeFrame(frames[i], mono), AUDIODEC_OK);
    // An instance that has seen one frame knows the band layout to parse with.
    AacInstance parser;
    std::vector<int16_t> scratch;
    ASSERT_EQ(parser.DecodeFrame(frames[0], scratch), AUDIODEC_OK);

    auto block = [&](size_t i, int sces, int config) {
        const auto bits = SceBits(RawBlock(frames[i]), parser);
        BitWriter w;
        for (int k = 0; k < sces; ++k)
            for (bool b : bits)
                w.Put(b ? 1 : 0, 1);
        w.Put(aac::ID_END, 3);
        w.Align();
        return Concat2(AdtsHeader(1, 4, config, w.Data().size() + 7), w.Data());
    };

    // Two single channel elements under a stereo header: left and right.
    AacInstance two;
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ(two.DecodeFrame(block(i, 2, 2), pcm), AUDIODEC_OK);
    ASSERT_EQ(pcm.size(), 2 * mono.size());
    for (size_t n = 0; n < mono.size(); ++n) {
        ASSERT_EQ(pcm[2 * n], mono[n]) << n;
        ASSERT_EQ(pcm[2 * n + 1], mono[n]) << n;
    }

    // A third one is more than two channels.
    AacInstance three;
    AUDIODEC_IO io{};
    auto f = block(0, 3, 2);
    EXPECT_EQ(three.Decode(f.data(), f.size(), io), AACDEC_E_CHANNELS);

    // One element under a stereo header: only what the block carried is output.
    AacInstance one;
    std::vector<int16_t> carried;
    for (size_t i = 0; i < 3; ++i) {
        f = block(i, 1, 2);
        ASSERT_EQ(one.Decode(f.data(), f.size(), io), AUDIODEC_OK);
        EXPECT_EQ(io.nProduced, 2048u);
        EXPECT_EQ(io.nChannels, 1u);
        carried.insert(carried.end(), io.pOutput, io.pOutput + 1024);
    }
    EXPECT_EQ(carried, mono);

    // A channel pair under a mono header would write past the mono output.
    const auto stereo = SplitAdts(ReadFixture("stereo44k.aac"));
    AacInstance narrow;
    f = Concat2(AdtsHeader(1, 4, 1, stereo[0].size()), RawBlock(stereo[0]));
    EXPECT_EQ(narrow.Decode(f.data(), f.size(), io), AACDEC_E_CHANNELS);
}

} // namespace
