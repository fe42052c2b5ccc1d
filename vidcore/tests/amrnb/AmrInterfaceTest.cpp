#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "AmrRef.h"
#include "audiodec/amrnb/AmrDec.h"
#include "audiodec/amrnb/AmrTables.h"

namespace {

struct Decoder {
    std::vector<uint8_t> block;
    void* handle = nullptr;

    Decoder()
    {
        AUDIODEC_PARAM param{};
        AUDIODEC_MEMTAB mt{};
        EXPECT_EQ(AMRDEC_GetMemSize(&param, &mt), 1u);
        block.assign(mt.nSize, 0xCD);
        mt.pBase = block.data();
        EXPECT_EQ(AMRDEC_Create(&param, &mt, &handle), 1u);
    }

    uint32_t Decode(const uint8_t* in, uint32_t len, int16_t* out, AUDIODEC_IO* io)
    {
        *io = AUDIODEC_IO{};
        io->pInput = in;
        io->nInputLen = len;
        io->pOutput = out;
        return AMRDEC_Decode(handle, io);
    }
};

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& frames)
{
    std::vector<uint8_t> all;
    for (const auto& f : frames)
        all.insert(all.end(), f.begin(), f.end());
    return all;
}

// The decoder homing frame of a mode as a storage frame. The frame test shows
// these equal the reference encoder's first frame for the homing pattern; that
// encoder's output is only reliable from a fresh heap, so the frames are built here.
std::vector<uint8_t> PackHomingFrame(int mode)
{
    int16_t bits[amrnb::kMaxBits] = {};
    int pos = 0;
    for (int i = 0; i < amrnb::kParamCount[mode]; ++i) {
        const int w = amrnb::kParamWidths[mode][i];
        for (int b = w - 1; b >= 0; --b)
            bits[pos++] = static_cast<int16_t>((amrnb::kHomingParams[mode][i] >> b) & 1);
    }
    std::vector<uint8_t> f(amrnb::kFrameBytes[mode], 0);
    f[0] = static_cast<uint8_t>((mode << 3) | 4);
    for (int k = 0; k < amrnb::kSpeechBits[mode]; ++k)
        if (bits[amrnb::kBitOrder[mode][k]])
            f[1 + (k >> 3)] |= static_cast<uint8_t>(0x80 >> (k & 7));
    return f;
}

}  // namespace

TEST(AmrInterface, MemSizeAndCreateChecks)
{
    AUDIODEC_PARAM param{};
    AUDIODEC_MEMTAB mt{};
    EXPECT_EQ(AMRDEC_GetMemSize(nullptr, &mt), 0x80000000u);
    EXPECT_EQ(AMRDEC_GetMemSize(&param, nullptr), 0x80000000u);
    int dummy;
    mt.pBase = &dummy;
    mt.nAlignment = 77;
    EXPECT_EQ(AMRDEC_GetMemSize(&param, &mt), 1u);
    EXPECT_EQ(mt.nSize, 2352u);
    EXPECT_EQ(mt.pBase, nullptr);
    EXPECT_EQ(mt.nAlignment, 77u);  // not written

    void* handle = nullptr;
    EXPECT_EQ(AMRDEC_Create(&param, nullptr, &handle), 0x80000000u);
    EXPECT_EQ(AMRDEC_Create(&param, &mt, &handle), 0x80000002u);
    std::vector<uint8_t> block(2352);
    mt.pBase = block.data();
    EXPECT_EQ(AMRDEC_Create(nullptr, &mt, &handle), 1u);
    EXPECT_EQ(handle, block.data());
}

TEST(AmrInterface, DecodeArgumentChecksLeaveTheStateAlone)
{
    Decoder d;
    const std::vector<uint8_t> before = d.block;
    int16_t out[160];
    uint8_t in[32] = {0x3C};
    AUDIODEC_IO io{};
    EXPECT_EQ(AMRDEC_Decode(nullptr, &io), 0x80000001u);
    EXPECT_EQ(AMRDEC_Decode(d.handle, nullptr), 0x80000000u);
    EXPECT_EQ(d.Decode(nullptr, 32, out, &io), 0x80000002u);
    EXPECT_EQ(d.Decode(in, 32, nullptr, &io), 0x80000002u);

    // Shorter than the header announces: nothing consumed, nothing changed.
    struct Case {
        uint8_t header;
        uint32_t len;
    } shorts[] = {{0x3C, 10}, {0x3C, 31}, {0x04, 12}, {0x44, 5}, {0x7C, 0}};
    for (const auto& c : shorts) {
        in[0] = c.header;
        EXPECT_EQ(d.Decode(in, c.len, out, &io), 0x80000005u) << int(c.header);
        EXPECT_EQ(io.nConsumed, 0u);
        EXPECT_EQ(io.nProduced, 0u);
    }
    EXPECT_EQ(d.block, before);
}

// Homing frames in every mode: the first after creation already sends the
// homing pattern back, and so does each one after it; three frames in one
// input take three calls. (The reference decoder's storage interface does not
// send the pattern back, so it is no oracle here.)
TEST(AmrInterface, HomingFramesSendThePatternBackInEveryMode)
{
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        const std::vector<std::vector<uint8_t>> frames(3, PackHomingFrame(mode));
        const auto input = Concat(frames);
        Decoder d;
        std::vector<int16_t> pcm;
        size_t off = 0;
        int calls = 0;
        while (off < input.size()) {
            int16_t out[160];
            AUDIODEC_IO io;
            ASSERT_EQ(d.Decode(&input[off], static_cast<uint32_t>(input.size() - off), out, &io), 1u);
            ASSERT_EQ(io.nConsumed, frames[0].size());
            ASSERT_EQ(io.nProduced, 320u);
            pcm.insert(pcm.end(), out, out + 160);
            off += io.nConsumed;
            ++calls;
        }
        EXPECT_EQ(calls, 3);
        for (int16_t s : pcm)
            EXPECT_EQ(s, 0x0008);
    }
}

// A frame this build cannot synthesise fails without touching the instance:
// the next homing frame still finds the decoder as created.
TEST(AmrInterface, FailedFrameRestoresTheState)
{
    const auto pcm = ReadFixturePcm("speech8k.pcm");
    ASSERT_GE(pcm.size(), 160u * 10);
    const auto speech = RefEncode(std::vector<int16_t>(pcm.begin(), pcm.begin() + 160 * 10), 7, false);
    Decoder d;
    const std::vector<uint8_t> before = d.block;
    int16_t out[160];
    AUDIODEC_IO io;
    const auto& f = speech[5];
    EXPECT_EQ(d.Decode(f.data(), static_cast<uint32_t>(f.size()), out, &io), AMRDEC_E_UNDECODED);
    EXPECT_EQ(io.nConsumed, 0u);
    EXPECT_EQ(d.block, before);
}
