#include "audiodec/g7231/G7231Dec.h"

#include "audiodec/g7231/G7231Cng.h"
#include "audiodec/g7231/G7231Excitation.h"
#include "audiodec/g7231/G7231Frame.h"
#include "audiodec/g7231/G7231Lsp.h"
#include "audiodec/g7231/G7231PostFilter.h"
#include "audiodec/g7231/G7231State.h"

#include <cstring>

using namespace g7231;
using namespace basop;

namespace {

constexpr uint32_t kBlockSize = 672;
constexpr uint32_t kBlockAlign = 32;
constexpr uint32_t kVersion = 0x08201751;
constexpr uint32_t kPcmBytes = kFrame * 2;
constexpr Word16 kMaxErasures = 3;
static_assert(sizeof(Block) <= kBlockSize, "the state fits the work block");

void Reset(Block& b)
{
    std::memcpy(b.dec.prevLsp, kLspDc, sizeof b.dec.prevLsp);
    b.dec.scaleGain = 0x1000;
    b.cng.pastKind = kActive;
    b.cng.sidGain = 0;
    std::memcpy(b.cng.sidLsp, kLspDc, sizeof b.cng.sidLsp);
    b.cng.randSeed = kCngSeed;
}

// Excitation of an active frame, good or erased, into out.
void DecodeActive(Block& b, const FrameParams& p, Word16* out, Word16 lpc[kSubframes * kLpcOrder], Ctx& c)
{
    DecoderState& dec = b.dec;
    CngState& cng = b.cng;
    const bool erased = p.erased != 0;
    dec.erasureCount = erased ? add(dec.erasureCount, 1, c) : 0;
    if (dec.erasureCount > kMaxErasures)
        dec.erasureCount = kMaxErasures;

    Word16 lsp[kLpcOrder];
    LspDecode(lsp, dec.prevLsp, p.lspIndex, erased, c);
    LspInterpolate(lpc, lsp, dec.prevLsp, c);
    std::memcpy(dec.prevLsp, lsp, sizeof lsp);

    if (dec.erasureCount == 0)
        dec.interpGain = kFixedGain[shr(add(p.sf[2].fixedGain, p.sf[3].fixedGain, c), 1, c)];
    else
        dec.interpGain = mult_r(dec.interpGain, 0x6000, c);

    Word16 buff[kPitchMax + kFrame];
    std::memcpy(buff, dec.prevExc, sizeof dec.prevExc);
    if (dec.erasureCount == 0) {
        Word16* cur = buff + kPitchMax;
        for (int s = 0; s < kSubframes; ++s, cur += kSubframeLen) {
            const Word16 lag = p.lag[s >> 1];
            Word16 adaptive[kSubframeLen];
            FixedCodebook(cur, p.sf[s], lag, s, p.rate, c);
            AdaptiveCodebook(adaptive, buff + s * kSubframeLen, lag, p.sf[s].lagOffset, p.sf[s].adaptGain, p.rate,
                             c);
            for (int j = 0; j < kSubframeLen; ++j)
                cur[j] = add(shl(cur[j], 1, c), adaptive[j], c);
        }
        std::memcpy(out, buff + kPitchMax, kPcmBytes);

        // The voicing estimate and the post-filter search work on the
        // normalised excitation; the filter then runs on the original.
        dec.interpIndex = VoicingIndex(buff, p.lag[1], &cng.sidGain, &cng.curGain, c);
        PitchPostFilter pf[kSubframes];
        for (int s = 0; s < kSubframes; ++s)
            pf[s] = PitchPostFilterFor(buff, p.lag[s >> 1], s, p.rate, c);
        std::memcpy(buff, dec.prevExc, sizeof dec.prevExc);
        std::memcpy(buff + kPitchMax, out, kPcmBytes);
        for (int s = 0; s < kSubframes; ++s)
            ApplyPitchPostFilter(out, buff, pf[s], s, c);
        std::memcpy(cng.sidLsp, dec.prevLsp, sizeof cng.sidLsp);
    } else {
        Regenerate(out, buff, dec.interpIndex, dec.interpGain, dec.erasureCount, &dec.regenSeed, c);
    }
    std::memcpy(dec.prevExc, buff + kFrame, sizeof dec.prevExc);
    cng.randSeed = kCngSeed;
}

void DecodeFrame(Block& b, const uint8_t bytes[kMaxFrameBytes], Word16* out)
{
    Ctx c;
    FrameParams p;
    FrameKind kind = UnpackFrame(bytes, &p);
    if (p.erased)
        kind = b.cng.pastKind == kActive ? kActive : kUntransmitted;

    Word16 lpc[kSubframes * kLpcOrder];
    if (kind == kActive)
        DecodeActive(b, p, out, lpc, c);
    else
        DecodeComfortNoise(b, kind, p, out, lpc, c);
    b.cng.pastKind = kind;

    for (int s = 0; s < kSubframes; ++s) {
        Word16* v = out + s * kSubframeLen;
        const Word16* a = lpc + s * kLpcOrder;
        Synthesise(v, a, b.dec, c);
        const Word32 energy = FormantPostFilter(v, a, b.dec, c);
        ScaleGain(v, energy, b.dec, c);
    }
}

} // namespace

uint32_t G7231DEC_GetMemSize(const AUDIODEC_PARAM*, AUDIODEC_MEMTAB* memtab)
{
    if (memtab == nullptr)
        return AUDIODEC_E_NULL;
    memtab->pBase = nullptr;
    memtab->nSize = kBlockSize;
    memtab->nAlignment = kBlockAlign;
    return AUDIODEC_OK;
}

uint32_t G7231DEC_Create(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle)
{
    if (memtab == nullptr || param == nullptr)
        return AUDIODEC_E_NULL;
    if (param->nBitRate != 5300 && param->nBitRate != 6300)
        return AUDIODEC_E_BITRATE;
    if (memtab->pBase == nullptr)
        return AUDIODEC_E_NULL;
    if (memtab->nSize < kBlockSize)
        return AUDIODEC_E_BLOCK_SMALL;
    if (handle == nullptr)
        return AUDIODEC_E_NULL;
    std::memset(memtab->pBase, 0, memtab->nSize);
    Reset(*static_cast<Block*>(memtab->pBase));
    *handle = memtab->pBase;
    return AUDIODEC_OK;
}

uint32_t G7231DEC_Decode(void* handle, AUDIODEC_IO* io)
{
    if (handle == nullptr)
        return AUDIODEC_E_HANDLE;
    if (io == nullptr)
        return AUDIODEC_E_NULL;
    if (io->pInput == nullptr || io->pOutput == nullptr)
        return AUDIODEC_E_NULL;
    // A frame is decoded once it is whole, whatever its size.
    if (io->nInputLen == 0)
        return AUDIODEC_NEED_MORE;
    const uint32_t size = static_cast<uint32_t>(FrameBytes(io->pInput[0]));
    if (io->nInputLen < size)
        return AUDIODEC_NEED_MORE;

    uint8_t frame[kMaxFrameBytes] = {};
    std::memcpy(frame, io->pInput, size);
    DecodeFrame(*static_cast<Block*>(handle), frame, io->pOutput);
    io->nConsumed = size;
    io->nProduced = kPcmBytes;
    return AUDIODEC_OK;
}

uint32_t G7231DEC_GetVersion()
{
    return kVersion;
}
