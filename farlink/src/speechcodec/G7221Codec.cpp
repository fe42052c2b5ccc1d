/*
 * Puts a C interface over the shared G.722.1 core, with the coder state living in a block that the
 * caller owns. A size query fills in the record, the caller attaches memory of that size, and a
 * Create checks, clears and lays out the block, which then serves as the handle for Decode or
 * Encode. The state carries signal from one frame to the next, so each stream needs its own handle
 * and its frames in order.
 */
#include "speechcodec/G7221Codec.h"

#include <cstdio>
#include <cstring>

#include "audiodec/g7221/G7221Core.h"
#include "audiodec/g7221/G7221Encoder.h"
#include "speechcodec/CpuFeatures.h"

namespace {

constexpr int32_t kDecMemSize = 1264;
constexpr int32_t kEncMemSize = 928;
constexpr int kFrameBytes = 2 * g7221::kFrameSize;  // PCM bytes a frame

// Only the portable transform is built; the packed-integer one the flags
// could select would compute the same.
enum Kernel : int32_t { kPortable = 0 };

// The overlap and the random state outlive a call. The block is zeroed before it is laid out, so
// the first frame overlaps with silence.
struct DecoderState {
    int16_t bitsPerFrame;
    int16_t wordsPerFrame;
    int16_t overlap[g7221::kHalfFrame];
    g7221::RandomState rnd;
    int32_t kernel;
};
static_assert(sizeof(DecoderState) <= kDecMemSize, "the decoder state fits its block");

// The history is kept across frames and calls, and starts as zeros.
struct EncoderState {
    int16_t bitsPerFrame;
    int16_t wordsPerFrame;
    int16_t history[g7221::kFrameSize];
    int32_t kernel;
};
static_assert(sizeof(EncoderState) <= kEncMemSize, "the encoder state fits its block");

// A null record is allowed: the caller then gets the flags alone.
uint32_t sizeQuery(G7221_PARAM* param, int32_t size)
{
    const uint32_t flags = speechcodec::CpuFeatureFlags();
    if (param) {
        param->nCpuFlags = flags;
        param->nMemSize = size;
    }
    return flags;
}

// The checks both directions share; true when the block can be laid out.
bool createChecks(const G7221_PARAM* param, int32_t size)
{
    if (!param || !param->pMem)
        return false;
    if (param->nMemSize <= 0 || param->nMemSize < size) {
        std::fputs("buffer alloced is samll!\n", stdout);
        return false;
    }
    const int32_t rate = param->nBitRate;
    if (rate != 16000 && rate != 24000 && rate != 32000) {
        std::fputs("Error: bitrate must be 16000 or 24000 or 32000", stdout);
        return false;
    }
    // Clearing comes after every check, so a refused record leaves the block untouched. It covers
    // nMemSize bytes and not just the state, so that field must not exceed the real block.
    std::memset(param->pMem, 0, static_cast<size_t>(param->nMemSize));
    return true;
}

// Built from single bytes, so neither the host's byte order nor the buffer's alignment matters:
// 0x34, 0x12 gives 0x1234.
int16_t readLe16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

} // namespace

extern "C" {

uint32_t G7221_GetDecMemSize(G7221_PARAM* param) { return sizeQuery(param, kDecMemSize); }

uint32_t G7221_GetEncMemSize(G7221_PARAM* param) { return sizeQuery(param, kEncMemSize); }

void* G7221_DecCreate(G7221_PARAM* param)
{
    if (!createChecks(param, kDecMemSize))
        return nullptr;
    auto* s = static_cast<DecoderState*>(param->pMem);
    // A frame is 320 samples at 16 kHz, so there are 50 a second: 24000 bit/s gives 480 bits, 30
    // words and 60 bytes a frame.
    s->bitsPerFrame = static_cast<int16_t>(param->nBitRate / 50);
    s->wordsPerFrame = static_cast<int16_t>(s->bitsPerFrame / 16);
    s->rnd.reset();
    s->kernel = kPortable;
    return s;
}

void* G7221_EncCreate(G7221_PARAM* param)
{
    if (!createChecks(param, kEncMemSize))
        return nullptr;
    auto* s = static_cast<EncoderState*>(param->pMem);
    s->bitsPerFrame = static_cast<int16_t>(param->nBitRate / 50);
    // Agrees with the decoder's bits / 16, as 50 x 16 = 800: 32000 bit/s gives 40 words.
    s->wordsPerFrame = static_cast<int16_t>(param->nBitRate / 800);
    s->kernel = kPortable;
    return s;
}

int32_t G7221_Decode(void* handle, const void* input, int32_t inputLen, void* output, void* /*unused*/)
{
    if (!handle || !input || !output)
        return 0;
    auto* s = static_cast<DecoderState*>(handle);
    const int frameBytes = 2 * s->wordsPerFrame;
    if (frameBytes <= 0)
        return 0;  // not a block Create laid out
    // A negative length counts as no frames and still returns 1. At 24000 bit/s, 130 bytes hold
    // two 60-byte frames, and the output needs room for 1280 bytes.
    const int frames = inputLen > 0 ? inputLen / frameBytes : 0;
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    basop::Ctx ctx;
    g7221::FrameWork work;
    int16_t coef[g7221::kFrameSize];
    int16_t samples[g7221::kFrameSize];
    int32_t dct[g7221::kFrameSize];
    for (int f = 0; f < frames; ++f, in += frameBytes, out += kFrameBytes) {
        // Every frame is taken as received: no frame is marked bad or repeated.
        int16_t shift = 0;
        g7221::decodeFrameCoefs(in, s->bitsPerFrame, false, s->rnd, work, coef, &shift, ctx);
        g7221::coefsToSamples(coef, shift, s->overlap, samples, dct, ctx);
        for (int i = 0; i < g7221::kFrameSize; ++i) {
            // The two lowest bits of each sample are cleared, so 7 becomes 4 and -1 becomes -4.
            const uint16_t v = static_cast<uint16_t>(samples[i]) & 0xFFFCu;
            out[2 * i] = static_cast<uint8_t>(v);
            out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
    return 1;
}

int32_t G7221_Encode(void* handle, const void* input, int32_t inputLen, void* output, int32_t* outputLen)
{
    // Zeroed ahead of the checks, so that each failure return leaves a length of 0.
    if (outputLen)
        *outputLen = 0;
    if (!handle)
        return 0;
    if (inputLen < 0 || inputLen % kFrameBytes != 0) {
        std::printf("input pcm data size (%d) is not allign by audio frame (640 bytes)! \n", inputLen);
        return 0;
    }
    // Empty input needs no buffers: with a valid handle it codes nothing and returns 1.
    if (inputLen > 0 && (!input || !output))
        return 0;
    auto* s = static_cast<EncoderState*>(handle);
    if (s->wordsPerFrame <= 0)
        return 0;  // not a block Create laid out
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    const int frames = inputLen / kFrameBytes;
    basop::Ctx ctx;
    int16_t fresh[g7221::kFrameSize];
    int16_t coef[g7221::kFrameSize];
    for (int f = 0; f < frames; ++f, in += kFrameBytes, out += 2 * s->wordsPerFrame) {
        for (int i = 0; i < g7221::kFrameSize; ++i)
            fresh[i] = readLe16(in + 2 * i);
        const int16_t shift = g7221::samplesToCoefs(fresh, s->history, coef, ctx);
        g7221::encodeFrame(s->bitsPerFrame, coef, shift, out, ctx);
    }
    // Two frames of PCM (1280 bytes) at 16000 bit/s give 2 x 2 x 20 = 80 bytes.
    if (outputLen)
        *outputLen = frames * 2 * s->wordsPerFrame;
    return 1;
}

} // extern "C"
