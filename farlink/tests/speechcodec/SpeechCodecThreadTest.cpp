// Two threads on two handles of each codec at once: the codecs keep all
// their state in their caller's blocks, so each thread's stream comes out as
// it does alone.
#include "speechcodec/G7221Codec.h"
#include "speechcodec/G726Codec.h"

#include "SpeechFixtures.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Pcm = std::vector<int16_t>;

// One talk stream through both codecs: G.722.1 encode and decode at rate,
// G.726 encode at 16 kbit/s and decode.
Bytes RunStream(const Pcm& wide, const Pcm& narrow, int rate)
{
    Bytes result;
    G7221_PARAM ep{};
    ep.nBitRate = rate;
    G7221_GetEncMemSize(&ep);
    std::vector<uint8_t> encMem(static_cast<size_t>(ep.nMemSize));
    ep.pMem = encMem.data();
    void* enc = G7221_EncCreate(&ep);
    G7221_PARAM dp{};
    dp.nBitRate = rate;
    G7221_GetDecMemSize(&dp);
    std::vector<uint8_t> decMem(static_cast<size_t>(dp.nMemSize));
    dp.pMem = decMem.data();
    void* dec = G7221_DecCreate(&dp);
    if (!enc || !dec)
        return {};
    const size_t frameBytes = static_cast<size_t>(rate / 400);
    for (size_t at = 0; at + 640 <= wide.size(); at += 640) {
        uint8_t coded[2 * 80];
        int32_t len = 0;
        G7221_Encode(enc, wide.data() + at, 1280, coded, &len);
        uint8_t pcm[1280];
        G7221_Decode(dec, coded, len, pcm, nullptr);
        result.insert(result.end(), coded, coded + 2 * frameBytes);
        result.insert(result.end(), pcm, pcm + sizeof pcm);
    }

    alignas(128) uint8_t g726enc[260];
    alignas(128) uint8_t g726dec[248];
    G726_MEMTAB em{g726enc, sizeof g726enc, 128}, dm{g726dec, sizeof g726dec, 128};
    G726_ENC_PARAM p{8000, 1, 16000};
    const int32_t decRate = 16000;
    void* e = nullptr;
    void* d = nullptr;
    if (G726_EncCreate(&p, &em, &e) != G726_OK || G726_DecCreate(&decRate, &dm, &d) != G726_OK)
        return {};
    for (size_t at = 0; at + 320 <= narrow.size(); at += 320) {
        uint8_t coded[80];
        G726_ENC_PROC proc{narrow.data() + at, coded, 0, at == 0};
        G726_Encode(e, &proc);
        int16_t pcm[320];
        G726_DEC_PROC dproc{};
        dproc.pInput = coded;
        dproc.pOutput = pcm;
        dproc.nInputLen = 80;
        dproc.nReset = at == 0;
        G726_Decode(d, &dproc);
        result.insert(result.end(), coded, coded + 80);
        result.insert(result.end(), reinterpret_cast<uint8_t*>(pcm), reinterpret_cast<uint8_t*>(pcm) + 640);
    }
    return result;
}

} // namespace

TEST(SpeechCodecThreads, TwoHandlesOnTwoThreads)
{
    const Pcm wide = ReadFixturePcm("speech16k.pcm");
    const Pcm narrow = ReadFixturePcm("speech8k.pcm");
    ASSERT_GT(wide.size(), 32000u);
    const Pcm wideA(wide.begin(), wide.begin() + 32000), wideB(wide.end() - 32000, wide.end());
    const Pcm narrowA(narrow.begin(), narrow.begin() + 16000), narrowB(narrow.end() - 16000, narrow.end());
    // The threads come first, so that they also meet on the codecs' shared
    // tables being made on first use.
    Bytes a, b;
    std::thread ta([&] { a = RunStream(wideA, narrowA, 16000); });
    std::thread tb([&] { b = RunStream(wideB, narrowB, 32000); });
    ta.join();
    tb.join();
    const Bytes aloneA = RunStream(wideA, narrowA, 16000);
    const Bytes aloneB = RunStream(wideB, narrowB, 32000);
    ASSERT_FALSE(aloneA.empty());
    ASSERT_FALSE(aloneB.empty());
    EXPECT_EQ(a, aloneA);
    EXPECT_EQ(b, aloneB);
}
