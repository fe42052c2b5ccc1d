// Decoding: bit-exact against recorded output of the ITU-T fixed-point
// reference decoder, and against bcg729 on speech made by espeak-ng.
#include "G729Reference.h"

#include "audiodec/g729/G729ABDec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

uint32_t Fnv1a(const int16_t* s, int n)
{
    uint32_t h = 0x811c9dc5u;
    for (int i = 0; i < n; ++i) {
        const uint16_t v = static_cast<uint16_t>(s[i]);
        for (uint8_t b : {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}) {
            h ^= b;
            h *= 0x01000193u;
        }
    }
    return h;
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> b;
    if (hex == "-")
        return b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

// Speech, SID and untransmitted frames, a parity error, ten zero bytes, a SID
// with its sixteenth bit set, payloads of 3 and 11 bytes, a first frame that
// is SID or untransmitted, and loud frames whose synthesis overflows; each
// with the hash of the reference decoder's PCM.
TEST(G729Decode, EqualsFixedPointReference)
{
    std::ifstream in(std::string(G729_TEST_DIR) + "/reference_frames.txt");
    ASSERT_TRUE(in.good());
    std::unique_ptr<OurDecoder> dec;
    std::string line;
    int frames = 0, section = 0, index = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line == "reset") {
            dec.reset(new OurDecoder);
            ++section;
            index = 0;
            continue;
        }
        std::istringstream ls(line);
        std::string hex, hash;
        ls >> hex >> hash;
        const std::vector<uint8_t> payload = FromHex(hex);
        std::vector<uint8_t> rec = {0x21, 0x6B, static_cast<uint8_t>(payload.size())};
        rec.insert(rec.end(), payload.begin(), payload.end());
        int16_t pcm[80];
        uint32_t consumed = 0, produced = 0;
        ASSERT_TRUE(dec);
        ASSERT_EQ(dec->Call(rec.data(), static_cast<uint32_t>(rec.size()), pcm, &consumed, &produced), 1u);
        ASSERT_EQ(consumed, rec.size());
        ASSERT_EQ(produced, 160u);
        EXPECT_EQ(Fnv1a(pcm, 80), std::stoul(hash, nullptr, 16)) << "section " << section << " frame " << index;
        ++index;
        ++frames;
    }
    EXPECT_GT(frames, 100);
}

double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, size_t from, size_t to)
{
    double s = 0, n = 0;
    for (size_t i = from; i < to; ++i) {
        s += static_cast<double>(ref[i]) * ref[i];
        const double d = static_cast<double>(test[i]) - ref[i];
        n += d * d;
    }
    return n == 0 ? 200 : 10 * std::log10(s / n);
}

double EnergyDb(const std::vector<int16_t>& s, size_t from, size_t to)
{
    double e = 0;
    for (size_t i = from; i < to; ++i)
        e += static_cast<double>(s[i]) * s[i];
    return 10 * std::log10(e / (to - from) + 1);
}

struct Streams {
    std::vector<CodedFrame> frames;
    std::vector<int16_t> ref, ours;
};

Streams Decode(bool vad)
{
    Streams s;
    const std::vector<int16_t> pcm = ReadFixturePcm("speech8k.pcm");
    s.frames = EncodeReference(pcm, vad);
    s.ref = DecodeReference(s.frames);
    OurDecoder dec;
    s.ours = dec.DecodeAll(Frame(s.frames));
    return s;
}

// bcg729's decoder is not bit-exact with the Annex A reference (it differs
// from the first frames on), so speech is compared by its error level.
TEST(G729Decode, SpeechCloseToBcg729)
{
    const Streams s = Decode(false);
    ASSERT_GT(s.frames.size(), 400u);
    ASSERT_EQ(s.ours.size(), s.frames.size() * 80);
    EXPECT_GT(SnrDb(s.ref, s.ours, 0, s.ref.size()), 30.0);
}

// Comfort noise is held to the energy of bcg729's within 1 dB per stretch of
// SID and untransmitted frames; the speech between stays within the error
// level above.
TEST(G729Decode, DtxStreamCloseToBcg729)
{
    const Streams s = Decode(true);
    ASSERT_EQ(s.ours.size(), s.frames.size() * 80);
    int sid = 0, none = 0, stretches = 0;
    size_t stretchStart = 0, speechStart = 0;
    bool inNoise = false;
    for (size_t k = 0; k <= s.frames.size(); ++k) {
        const bool noise = k < s.frames.size() && s.frames[k].payload.size() != 10;
        if (k < s.frames.size()) {
            sid += s.frames[k].payload.size() == 2;
            none += s.frames[k].payload.empty();
        }
        if (noise && !inNoise) {
            stretchStart = k;
            EXPECT_GT(SnrDb(s.ref, s.ours, speechStart * 80, k * 80), 30.0) << "speech " << speechStart << ".." << k;
        }
        if (!noise && inNoise) {
            speechStart = k;
            const double a = EnergyDb(s.ref, stretchStart * 80, k * 80);
            const double b = EnergyDb(s.ours, stretchStart * 80, k * 80);
            EXPECT_GT(a, 30.0) << "the fixture's noise is audible";
            EXPECT_NEAR(b, a, 1.0) << "noise " << stretchStart << ".." << k;
            ++stretches;
        }
        inNoise = noise;
    }
    EXPECT_GE(stretches, 2);
    EXPECT_GE(sid, 2);
    EXPECT_GT(none, 100);
}

} // namespace
