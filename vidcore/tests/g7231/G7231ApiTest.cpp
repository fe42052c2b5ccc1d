// The three calls: work block, parameter checks, how much input a call takes
// and what it reports.
#include "G7231Reference.h"

#include "audiodec/g7231/G7231Dec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(G7231Api, WorkBlockAndVersion)
{
    AUDIODEC_MEMTAB mem{};
    mem.pBase = &mem;
    EXPECT_EQ(G7231DEC_GetMemSize(nullptr, &mem), AUDIODEC_OK);
    EXPECT_EQ(mem.pBase, nullptr);
    EXPECT_EQ(mem.nSize, 672u);
    EXPECT_EQ(mem.nAlignment, 32u);
    EXPECT_EQ(G7231DEC_GetMemSize(nullptr, nullptr), AUDIODEC_E_NULL);
    EXPECT_EQ(G7231DEC_GetVersion(), 0x08201751u);
}

TEST(G7231Api, CreateChecksInOrder)
{
    alignas(32) uint8_t block[700];
    AUDIODEC_PARAM param{};
    AUDIODEC_MEMTAB mem{};
    void* handle = nullptr;
    struct Case {
        bool nullParam;
        int rate;
        bool nullBase;
        uint32_t size;
        uint32_t result;
    };
    const Case cases[] = {
        {true, 5300, false, 672, AUDIODEC_E_NULL},
        {false, 8000, true, 0, AUDIODEC_E_BITRATE},  // the rate is tested before the block
        {false, 0, false, 672, AUDIODEC_E_BITRATE},
        {false, 5300, true, 672, AUDIODEC_E_NULL},
        {false, 6300, false, 671, AUDIODEC_E_BLOCK_SMALL},
        {false, 5300, false, 672, AUDIODEC_OK},
        {false, 6300, false, 700, AUDIODEC_OK},
    };
    for (const Case& c : cases) {
        param.nBitRate = c.rate;
        mem.pBase = c.nullBase ? nullptr : block;
        mem.nSize = c.size;
        handle = nullptr;
        EXPECT_EQ(G7231DEC_Create(c.nullParam ? nullptr : &param, &mem, &handle), c.result) << c.rate << " " << c.size;
        EXPECT_EQ(handle, c.result == AUDIODEC_OK ? static_cast<void*>(block) : nullptr);
    }
    EXPECT_EQ(G7231DEC_Create(&param, nullptr, &handle), AUDIODEC_E_NULL);
}

TEST(G7231Api, DecodeRefusesNullArguments)
{
    OurDecoder d;
    AUDIODEC_IO io{};
    EXPECT_EQ(G7231DEC_Decode(nullptr, &io), AUDIODEC_E_HANDLE);
    EXPECT_EQ(G7231DEC_Decode(d.handle, nullptr), AUDIODEC_E_NULL);
}

// Each call takes one whole frame, whatever its size; a frame cut short
// waits for more input and changes nothing.
TEST(G7231Api, ConsumesOneWholeFrameACall)
{
    const std::vector<Bytes> speech = SplitFrames(ReadFixture("speech63.tco"));
    FrameFields f = ParseFields(speech[8]);
    f.kind = 1;
    const Bytes f53 = PackFields(f);
    f.kind = 2;
    f.sidGain = 20;
    const Bytes sid = PackFields(f);
    const Bytes none = {0x03};
    struct Case {
        std::vector<Bytes> frames;
        std::vector<uint32_t> consumed;
    };
    const Case cases[] = {
        {{speech[0], speech[1]}, {24, 24}},
        {{f53, f53}, {20, 20}},
        {{f53}, {20}},
        {{sid}, {4}},
        {{none}, {1}},
        {{none, sid, f53, speech[2]}, {1, 4, 20, 24}},
    };
    for (const Case& c : cases) {
        OurDecoder d;
        const Bytes stream = Join(c.frames);
        size_t at = 0;
        for (uint32_t want : c.consumed) {
            int16_t out[241];
            out[240] = 0x5555;
            uint32_t used = 0, made = 0;
            ASSERT_EQ(d.Call(stream.data() + at, uint32_t(stream.size() - at), out, &used, &made), AUDIODEC_OK);
            EXPECT_EQ(used, want);
            EXPECT_EQ(made, 480u);
            EXPECT_EQ(out[240], 0x5555);  // nothing beyond the frame's samples
            at += used;
        }
        EXPECT_EQ(at, stream.size());
    }

    // Short input: 2, nothing consumed or produced, the state untouched.
    OurDecoder d;
    uint8_t before[672];
    std::memcpy(before, d.block, sizeof before);
    const struct {
        Bytes frame;
        size_t have;
    } shorts[] = {{speech[0], 23}, {f53, 19}, {sid, 3}, {none, 0}};
    for (const auto& s : shorts) {
        int16_t out[240];
        uint32_t used = 0, made = 0;
        EXPECT_EQ(d.Call(s.frame.data(), uint32_t(s.have), out, &used, &made), AUDIODEC_NEED_MORE);
        EXPECT_EQ(used, 0u);
        EXPECT_EQ(made, 0u);
    }
    EXPECT_EQ(std::memcmp(before, d.block, sizeof before), 0);
}

TEST(G7231Api, BitsBeyondTheFrameAreNotRead)
{
    const std::vector<Bytes> speech = SplitFrames(ReadFixture("speech63.tco"));
    FrameFields f = ParseFields(speech[9]);
    f.kind = 1;
    Bytes padded = PackFields(f);
    padded.resize(24, 0xFF);
    OurDecoder a, b;
    int16_t outA[240], outB[240];
    uint32_t used = 0, made = 0;
    ASSERT_EQ(a.Call(padded.data(), 20, outA, &used, &made), AUDIODEC_OK);
    ASSERT_EQ(b.Call(padded.data(), 24, outB, &used, &made), AUDIODEC_OK);
    EXPECT_EQ(used, 20u);
    EXPECT_EQ(std::memcmp(outA, outB, sizeof outA), 0);
}

TEST(G7231Api, EitherCreationRateDecodesTheSame)
{
    const Bytes stream = ReadFixture("speech63.tco");
    OurDecoder at53(5300), at63(6300);
    const std::vector<int16_t> a = at53.DecodeAll(stream), b = at63.DecodeAll(stream);
    EXPECT_EQ(a.size(), stream.size() / 24 * 240);
    EXPECT_EQ(a, b);
}

TEST(G7231Api, ZeroFramesDecodeAsSpeech)
{
    // Ten zero bytes and more: a 6.3 kbit/s frame of valid codes.
    OurDecoder d;
    const Bytes zero(24, 0);
    int16_t out[240];
    uint32_t used = 0, made = 0;
    ASSERT_EQ(d.Call(zero.data(), 24, out, &used, &made), AUDIODEC_OK);
    EXPECT_EQ(used, 24u);
    EXPECT_EQ(DecodeReference({zero}), std::vector<int16_t>(out, out + 240));
}

} // namespace

namespace {

// Random bytes of every frame kind (forbidden codes, unstable envelopes,
// saturating gains among them) always decode one whole frame.
TEST(G7231Api, AnyBytesDecode)
{
    uint32_t seed = 99;
    auto rnd = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const uint32_t sizes[4] = {24, 20, 4, 1};
    OurDecoder d;
    for (int i = 0; i < 300; ++i) {
        uint8_t frame[24];
        for (uint8_t& b : frame)
            b = uint8_t(rnd(256));
        int16_t out[240];
        uint32_t used = 0, made = 0;
        ASSERT_EQ(d.Call(frame, 24, out, &used, &made), AUDIODEC_OK);
        EXPECT_EQ(used, sizes[frame[0] & 3]);
        EXPECT_EQ(made, 480u);
    }
}

} // namespace
