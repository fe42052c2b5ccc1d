#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "AmrRef.h"
#include "AmrTestDecoder.h"
#include "audiodec/amrnb/AmrInstance.h"
#include "audiodec/amrnb/AmrDec.h"
#include "audiodec/amrnb/AmrTables.h"

namespace {

using Decoder = TestDecoder;

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& frames)
{
    std::vector<uint8_t> all;
    for (const auto& f : frames)
        all.insert(all.end(), f.begin(), f.end());
    return all;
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

// A division whose precondition breaks (here through a damaged long-term LSF
// average, which the codebook-gain smoothing divides by) fails that call with
// the generic decode failure and leaves the instance exactly as it was.
TEST(AmrInterface, BrokenDivisionFailsTheCallAndRestoresTheState)
{
    const auto pcm = ReadFixturePcm("speech8k.pcm");
    ASSERT_GE(pcm.size(), 160u * 10);
    for (int mode : {0, 7}) {
        SCOPED_TRACE(mode);
        const auto frames = RefEncode(std::vector<int16_t>(pcm.begin(), pcm.begin() + 160 * 10), mode, false);
        Decoder d;
        std::vector<int16_t> out;
        for (int i = 0; i < 5; ++i)
            d.DecodeFrame(frames[i], &out);
        auto* inst = static_cast<amrnb::Instance*>(d.handle);
        inst->dec.syn.lspMeanSave[3] = 0;
        const std::vector<uint8_t> before = d.block;
        int16_t pcmOut[160];
        AUDIODEC_IO io;
        const auto& f = frames[5];
        EXPECT_EQ(d.Decode(f.data(), static_cast<uint32_t>(f.size()), pcmOut, &io), AMRDEC_E_UNDECODED);
        EXPECT_EQ(io.nConsumed, 0u);
        EXPECT_EQ(io.nProduced, 0u);
        EXPECT_EQ(d.block, before);
    }
}
