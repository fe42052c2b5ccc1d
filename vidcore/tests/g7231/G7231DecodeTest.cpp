// Sample-exact comparison with FFmpeg's decoder: 6.3 kbit/s speech from
// FFmpeg's encoder, 5.3 kbit/s frames made from its parameters, comfort
// noise from SID and untransmitted frames, and frames with forbidden codes.
#include "G7231Reference.h"

#include <gtest/gtest.h>

namespace {

class Lcg {
public:
    explicit Lcg(uint32_t seed) : m_s(seed) {}
    uint32_t Next(uint32_t n)
    {
        m_s = m_s * 1664525u + 1013904223u;
        return (m_s >> 8) % n;
    }

private:
    uint32_t m_s;
};

std::vector<Bytes> Speech()
{
    const std::vector<Bytes> frames = SplitFrames(ReadFixture("speech63.tco"));
    EXPECT_GE(frames.size(), 60u);
    return frames;
}

// A 5.3 kbit/s frame with the envelope, lags and gains of a 6.3 kbit/s one
// and random pulses.
Bytes To53(const Bytes& frame63, Lcg& rnd)
{
    FrameFields f = ParseFields(frame63);
    f.kind = 1;
    for (int& g : f.gain)
        g &= 0x7ff;  // drop the pulse-train flag; the gain part stays valid
    for (uint32_t& p : f.pos)
        p = rnd.Next(4096);
    for (int& s : f.sign)
        s = int(rnd.Next(16));
    return PackFields(f);
}

Bytes Sid(const Bytes& speech, int gain)
{
    FrameFields f = ParseFields(speech);
    f.kind = 2;
    f.sidGain = gain;
    return PackFields(f);
}

const Bytes kUntransmitted = {0x03};

Bytes BadLag(const Bytes& f, int which, int code)
{
    FrameFields p = ParseFields(f);
    p.lagCode[which] = code;
    return PackFields(p);
}

Bytes BadGain(const Bytes& f, int sub)
{
    FrameFields p = ParseFields(f);
    p.gain[sub] = 170 * 24 + 5;
    return PackFields(p);
}

void ExpectSameAsReference(const std::vector<Bytes>& frames)
{
    const std::vector<int16_t> ref = DecodeReference(frames);
    ASSERT_EQ(ref.size(), frames.size() * 240);
    OurDecoder ours;
    const std::vector<int16_t> got = ours.DecodeAll(Join(frames));
    ASSERT_EQ(got.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i)
        ASSERT_EQ(got[i], ref[i]) << "sample " << i << " of frame " << i / 240;
}

TEST(G7231Decode, SpeechAt63MatchesTheReference)
{
    ExpectSameAsReference(Speech());
}

TEST(G7231Decode, SpeechAt53AndMixedRatesMatchTheReference)
{
    const std::vector<Bytes> speech = Speech();
    Lcg rnd(7);
    std::vector<Bytes> all53, mixed;
    for (size_t i = 0; i < speech.size(); ++i) {
        all53.push_back(To53(speech[i], rnd));
        mixed.push_back((i / 5) % 2 ? all53.back() : speech[i]);
    }
    ExpectSameAsReference(all53);
    ExpectSameAsReference(mixed);
}

TEST(G7231Decode, ComfortNoiseMatchesTheReference)
{
    const std::vector<Bytes> speech = Speech();
    std::vector<Bytes> frames(speech.begin(), speech.begin() + 20);
    // SID frames at several levels, with untransmitted frames between them.
    for (int gain : {40, 12, 63, 0, 25}) {
        frames.push_back(Sid(speech[10 + gain % 7], gain));
        for (int i = 0; i < 3; ++i)
            frames.push_back(kUntransmitted);
    }
    frames.insert(frames.end(), speech.begin() + 20, speech.begin() + 30);
    frames.push_back(Sid(speech[25], 30));
    Lcg rnd(3);
    for (size_t i = 30; i < 40; ++i)
        frames.push_back(To53(speech[i], rnd));
    frames.push_back(Sid(speech[35], 50));
    frames.push_back(kUntransmitted);
    frames.insert(frames.end(), speech.begin() + 40, speech.begin() + 45);
    ExpectSameAsReference(frames);
}

TEST(G7231Decode, OneOrTwoErasedFramesConcealAsTheReferenceDoes)
{
    const std::vector<Bytes> speech = Speech();
    std::vector<Bytes> frames(speech.begin(), speech.begin() + 25);
    frames.push_back(BadLag(speech[25], 0, 124));
    frames.push_back(BadGain(speech[26], 2));
    frames.insert(frames.end(), speech.begin() + 27, speech.begin() + 40);
    frames.push_back(BadLag(speech[40], 1, 127));
    frames.insert(frames.end(), speech.begin() + 41, speech.begin() + 45);
    // At 5.3 kbit/s the gain bound is 170 whatever the lag.
    Lcg rnd(5);
    frames.push_back(BadGain(To53(speech[45], rnd), 3));
    frames.push_back(To53(speech[46], rnd));
    // After comfort noise an erased frame is untransmitted.
    frames.push_back(Sid(speech[46], 20));
    frames.push_back(BadLag(speech[47], 0, 126));
    frames.push_back(kUntransmitted);
    frames.insert(frames.end(), speech.begin() + 48, speech.begin() + 52);
    ExpectSameAsReference(frames);
}

} // namespace
