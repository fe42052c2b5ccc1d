#include "audiodec/g7221/G7221Dec.h"

#include <cstddef>
#include <cstring>

#include "audiodec/g7221/G7221Core.h"

namespace {

constexpr uint32_t kBlockSize = 4328;
constexpr uint32_t kBlockAlign = 128;
constexpr uint32_t kVersion = 0x0820174D;

struct G7221State {
    g7221::RandomState rnd;
    int16_t bitRate;
    int16_t prevShift;
    int32_t frameBytes;  // per call
    int32_t frameMode;   // 1 one frame a call, 0 two
    int16_t prevCoef[g7221::kFrameSize];
    int16_t overlap[g7221::kHalfFrame];
    int16_t coef[g7221::kFrameSize];
    // Per-frame working arrays.
    g7221::FrameWork work;
    int16_t samples[g7221::kFrameSize];
    int32_t dct[g7221::kFrameSize];
    basop::Ctx ctx;
};
static_assert(offsetof(G7221State, bitRate) == 8 && offsetof(G7221State, frameBytes) == 12 &&
                  offsetof(G7221State, prevCoef) == 20,
              "G7221State layout");
static_assert(sizeof(G7221State) <= kBlockSize, "G7221State fits the work block");

void decodeOneFrame(G7221State& s, const uint8_t* frame, int16_t* out)
{
    int16_t shift = 0;
    const int error =
        g7221::decodeFrameCoefs(frame, s.bitRate / 50, true, s.rnd, s.work, s.coef, &shift, s.ctx);
    if (error) {
        // Repeat the last good frame once; a second bad frame in a row is silent.
        std::memcpy(s.coef, s.prevCoef, sizeof s.coef);
        shift = s.prevShift;
        std::memset(s.prevCoef, 0, sizeof s.prevCoef);
        s.prevShift = 0;
    } else {
        std::memcpy(s.prevCoef, s.coef, sizeof s.coef);
        s.prevShift = shift;
    }
    for (int i = g7221::kValidCoefs; i < g7221::kFrameSize; ++i)
        s.coef[i] = 0;
    g7221::coefsToSamples(s.coef, shift, s.overlap, s.samples, s.dct, s.ctx);
    // The output carries 14 significant bits.
    for (int i = 0; i < g7221::kFrameSize; ++i) {
        const uint16_t v = static_cast<uint16_t>(s.samples[i]) & 0xFFFCu;
        const uint8_t le[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        std::memcpy(out + i, le, 2);
    }
}

} // namespace

uint32_t G7221DEC_GetMemSize(const AUDIODEC_PARAM* /*param*/, AUDIODEC_MEMTAB* memtab)
{
    if (!memtab)
        return AUDIODEC_E_NULL;
    memtab->pBase = nullptr;
    memtab->nSize = kBlockSize;
    memtab->nAlignment = kBlockAlign;
    return AUDIODEC_OK;
}

uint32_t G7221DEC_Create(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle)
{
    if (!param || !memtab)
        return AUDIODEC_E_NULL;
    if (memtab->nSize < kBlockSize)
        return AUDIODEC_E_BLOCK;
    const int32_t rate = param->nBitRate;
    if (rate != 16000 && rate != 24000 && rate != 32000)
        return AUDIODEC_E_BITRATE;
    if (!memtab->pBase)
        return 0;
    // The working arrays are rewritten every frame, so they are not cleared.
    auto* s = static_cast<G7221State*>(memtab->pBase);
    s->rnd.reset();
    s->bitRate = static_cast<int16_t>(rate);
    s->prevShift = 0;
    s->frameMode = param->nFrameMode == 1 ? 1 : 0;
    s->frameBytes = (rate / 400) * (s->frameMode == 1 ? 1 : 2);
    std::memset(s->prevCoef, 0, sizeof s->prevCoef);
    std::memset(s->overlap, 0, sizeof s->overlap);
    s->ctx = basop::Ctx();
    if (handle)
        *handle = s;
    return AUDIODEC_OK;
}

uint32_t G7221DEC_Decode(void* handle, AUDIODEC_IO* io)
{
    if (!handle || !io || !io->pInput || !io->pOutput)
        return AUDIODEC_E_NULL;
    auto* s = static_cast<G7221State*>(handle);
    if (io->nInputLen < static_cast<uint32_t>(s->frameBytes))
        return AUDIODEC_NEED_MORE;
    const int frames = s->frameMode == 1 ? 1 : 2;
    const int bytesPerFrame = s->bitRate / 400;
    for (int f = 0; f < frames; ++f)
        decodeOneFrame(*s, io->pInput + f * bytesPerFrame, io->pOutput + f * g7221::kFrameSize);
    io->nConsumed = static_cast<uint32_t>(s->frameBytes);
    io->nProduced = static_cast<uint32_t>(frames * g7221::kFrameSize * 2);
    return AUDIODEC_OK;
}

uint32_t G7221DEC_GetVersion() { return kVersion; }
