#include "audiodec/g711/G711Dec.h"

#include "FixtureFiles.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

#include <vector>

TEST(G711, EveryByteEqualsFfmpegDecode)
{
    const std::vector<uint8_t> bytes = ReadBytes("bytes.bin");
    ASSERT_EQ(bytes.size(), 256u);
    for (int law : {0, 1}) {
        const std::vector<int16_t> ref = ReadPcm(law ? "bytes.alaw.pcm" : "bytes.ulaw.pcm");
        ASSERT_EQ(ref.size(), 256u);
        std::vector<int16_t> out(256);
        AUDIODEC_IO io{};
        io.pInput = bytes.data();
        io.pOutput = out.data();
        io.nInputLen = 256;
        io.nLaw = law ? 5 : 0;  // any non-zero value is A-law
        ASSERT_EQ(G711DEC_Decode(nullptr, &io), AUDIODEC_OK);
        EXPECT_EQ(io.nConsumed, 256u);
        EXPECT_EQ(io.nProduced, 512u);
        EXPECT_EQ(out, ref) << "law " << law;
    }
}

TEST(G711, LawExamplesAndRoundTrip)
{
    EXPECT_EQ(G711_AlawToLinear(0xD5), 8);
    EXPECT_EQ(G711_AlawToLinear(0x55), -8);
    EXPECT_EQ(G711_AlawToLinear(0xAA), 32256);
    EXPECT_EQ(G711_AlawToLinear(0x2A), -32256);
    EXPECT_EQ(G711_UlawToLinear(0xFF), 0);
    EXPECT_EQ(G711_UlawToLinear(0x7F), 0);
    EXPECT_EQ(G711_UlawToLinear(0x80), 32124);
    EXPECT_EQ(G711_UlawToLinear(0x00), -32124);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(G711_LinearToAlaw(G711_AlawToLinear(static_cast<uint8_t>(b))), b);
        EXPECT_EQ(G711_LinearToUlaw(G711_UlawToLinear(static_cast<uint8_t>(b))), b == 0x7F ? 0xFF : b);
    }
}

TEST(G711, CallsTakeAtMost320Bytes)
{
    std::vector<uint8_t> in(1000, 0xD5);
    std::vector<int16_t> out(1000, 0x1234);
    // The adapter's loop: 320, 320, 320, 40.
    uint32_t consumed = 0, produced = 0;
    std::vector<uint32_t> sizes;
    AUDIODEC_IO io{};
    io.nLaw = 1;
    while (consumed < in.size()) {
        io.pInput = in.data() + consumed;
        io.nInputLen = static_cast<uint32_t>(in.size() - consumed);
        io.pOutput = out.data() + produced / 2;
        ASSERT_EQ(G711DEC_Decode(nullptr, &io), AUDIODEC_OK);
        sizes.push_back(io.nConsumed);
        consumed += io.nConsumed;
        produced += io.nProduced;
    }
    EXPECT_EQ(sizes, (std::vector<uint32_t>{320, 320, 320, 40}));
    EXPECT_EQ(produced, 2000u);
    EXPECT_EQ(out[999], 8);

    io.nInputLen = 0;
    EXPECT_EQ(G711DEC_Decode(nullptr, &io), AUDIODEC_E_BLOCK_SMALL);
    EXPECT_EQ(G711DEC_Decode(nullptr, nullptr), AUDIODEC_E_NULL);

    AUDIODEC_MEMTAB mt{};
    mt.nSize = 77;
    EXPECT_EQ(G711DEC_GetMemSize(nullptr, &mt), AUDIODEC_OK);
    EXPECT_EQ(mt.nSize, 0u);
    EXPECT_EQ(mt.nAlignment, 0u);
    void* handle = nullptr;
    EXPECT_EQ(G711DEC_Create(nullptr, &mt, &handle), AUDIODEC_OK);
    EXPECT_EQ(handle, nullptr);
}

TEST(G711, EncoderChecks)
{
    G711ENC_PARAM p{8000, 1};
    EXPECT_EQ(G711ENC_CheckParam(&p), AUDIODEC_OK);
    p.nChannels = 2;
    EXPECT_EQ(G711ENC_CheckParam(&p), 0x80000003u);
    p = {16000, 1};
    EXPECT_EQ(G711ENC_CheckParam(&p), 0x80000004u);
    EXPECT_EQ(G711ENC_CheckParam(nullptr), AUDIODEC_E_NULL);
    uint32_t frame = 0;
    EXPECT_EQ(G711ENC_GetFrameSize(&frame), AUDIODEC_OK);
    EXPECT_EQ(frame, 640u);
    EXPECT_EQ(G711_GetVersion(), 0x0C20174Fu);

    std::vector<int16_t> pcm(400, 1000);
    std::vector<uint8_t> out(400);
    G711ENC_IO io{};
    io.pInput = pcm.data();
    io.pOutput = out.data();
    io.nSamples = 321;
    EXPECT_EQ(G711ENC_Encode(nullptr, &io), AUDIODEC_E_PARAM);
    io.nSamples = 0;
    EXPECT_EQ(G711ENC_Encode(nullptr, &io), AUDIODEC_OK);
    EXPECT_EQ(io.nOutputLen, 320u);
    EXPECT_EQ(out[0], G711_LinearToUlaw(1000));
}

// Every 16-bit sample codes as spandsp's G.711 codes it: A-law on all of
// them, mu-law on the non-negative ones (for negative ones spandsp biases the
// magnitude, where the standard's reference takes the one's complement).
TEST(G711, EncoderEqualsSpandspOnEverySample)
{
    int alawDiffer = 0, ulawDiffer = 0;
    for (int v = -32768; v <= 32767; ++v) {
        const int16_t x = static_cast<int16_t>(v);
        alawDiffer += G711_LinearToAlaw(x) != linear_to_alaw(x);
        if (v >= 0)
            ulawDiffer += G711_LinearToUlaw(x) != linear_to_ulaw(x);
    }
    EXPECT_EQ(alawDiffer, 0);
    EXPECT_EQ(ulawDiffer, 0);
}
