#include "AmrTestDecoder.h"
#include <gtest/gtest.h>
#include "audiodec/amrnb/AmrTables.h"

TestDecoder::TestDecoder()
{
    AUDIODEC_PARAM param{};
    AUDIODEC_MEMTAB mt{};
    EXPECT_EQ(AMRDEC_GetMemSize(&param, &mt), 1u);
    block.assign(mt.nSize, 0xCD);
    mt.pBase = block.data();
    EXPECT_EQ(AMRDEC_Create(&param, &mt, &handle), 1u);
}

uint32_t TestDecoder::Decode(const uint8_t* in, uint32_t len, int16_t* out, AUDIODEC_IO* io)
{
    *io = AUDIODEC_IO{};
    io->pInput = in;
    io->nInputLen = len;
    io->pOutput = out;
    return AMRDEC_Decode(handle, io);
}

void TestDecoder::DecodeFrame(const std::vector<uint8_t>& frame, std::vector<int16_t>* pcm)
{
    int16_t out[160];
    AUDIODEC_IO io;
    ASSERT_EQ(Decode(frame.data(), static_cast<uint32_t>(frame.size()), out, &io), 1u);
    ASSERT_EQ(io.nConsumed, frame.size());
    ASSERT_EQ(io.nProduced, 320u);
    pcm->insert(pcm->end(), out, out + 160);
}

std::vector<int16_t> TestDecoder::DecodeAll(const Frames& frames)
{
    std::vector<int16_t> pcm;
    for (const auto& f : frames)
        DecodeFrame(f, &pcm);
    return pcm;
}

namespace {

int ParamBitPosition(int mode, int p, int b)
{
    int pos = 0;
    for (int i = 0; i < p; ++i)
        pos += amrnb::kParamWidths[mode][i];
    return pos + b;
}

}  // namespace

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

void FlipParamBit(std::vector<uint8_t>* frame, int p, int b)
{
    const int mode = ((*frame)[0] >> 3) & 15;
    const int target = ParamBitPosition(mode, p, b);
    for (int k = 0; k < amrnb::kSpeechBits[mode]; ++k) {
        if (amrnb::kBitOrder[mode][k] == target) {
            (*frame)[1 + (k >> 3)] ^= static_cast<uint8_t>(0x80 >> (k & 7));
            return;
        }
    }
}
