#include "AmrDec.h"
#include <cstring>
#include "AmrFrame.h"
#include "AmrInstance.h"

using namespace amrnb;

namespace {

// The encoder homing pattern, sent back when two homing frames arrive in a row.
constexpr int16_t kHomingSample = 0x0008;

// Speech decoding, comfort noise and concealment of one frame; false when the
// frame could not be decoded.
bool DecodeSpeech(Instance* st, RxType type, int16_t mode, int16_t* out)
{
    int16_t params[kMaxParams] = {};
    if (type == RX_SID_UPDATE || type == RX_SID_BAD)
        BitsToParams(kModeSid, st->bits, params);
    else
        BitsToParams(mode, st->bits, params);
    return DecodeSpeechFrame(&st->dec, mode, params, type, out);
}

}  // namespace

uint32_t AMRDEC_GetMemSize(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab)
{
    if (!param || !memtab)
        return AUDIODEC_E_NULL;
    memtab->pBase = nullptr;
    memtab->nSize = kWorkBlockSize;
    return AUDIODEC_OK;
}

uint32_t AMRDEC_Create(const AUDIODEC_PARAM* /*param*/, AUDIODEC_MEMTAB* memtab, void** handle)
{
    if (!memtab)
        return AUDIODEC_E_NULL;
    if (!memtab->pBase)
        return AUDIODEC_E_NULL_BASE;
    if (!handle)
        return AUDIODEC_E_NULL;
    ResetInstance(static_cast<Instance*>(memtab->pBase));
    *handle = memtab->pBase;
    return AUDIODEC_OK;
}

uint32_t AMRDEC_Decode(void* handle, AUDIODEC_IO* io)
{
    if (!handle)
        return AUDIODEC_E_HANDLE;
    if (!io)
        return AUDIODEC_E_NULL;
    if (!io->pInput || !io->pOutput)
        return AUDIODEC_E_NULL_BASE;
    if (io->nInputLen < 1 || io->nInputLen < kFrameBytes[HeaderFrameType(io->pInput[0])])
        return AUDIODEC_E_SHORT_FRAME;

    Instance* st = static_cast<Instance*>(handle);
    // A frame that fails part-way leaves the instance as it was before the call.
    Instance saved;
    std::memcpy(&saved, st, sizeof(saved));

    RxType type;
    int16_t mode;
    UnpackFrame(io->pInput, st->bits, st->prevMode, &type, &mode);
    if (type != RX_NO_DATA)
        st->prevMode = mode;

    int16_t* out = io->pOutput;
    if (st->homingPrev)
        st->homingCur = IsHomingFrame(mode, st->bits, true) ? 1 : 0;
    if (st->homingPrev && st->homingCur) {
        for (int i = 0; i < kFrameSamples; ++i)
            out[i] = kHomingSample;
    } else {
        if (!DecodeSpeech(st, type, mode, out)) {
            std::memcpy(st, &saved, sizeof(saved));
            return AMRDEC_E_UNDECODED;
        }
    }
    if (!st->homingPrev)
        st->homingCur = IsHomingFrame(mode, st->bits, false) ? 1 : 0;
    if (st->homingCur)
        ResetDecoderState(st);
    st->homingPrev = st->homingCur;

    io->nConsumed = kFrameBytes[HeaderFrameType(io->pInput[0])];
    io->nProduced = kFrameSamples * 2;
    return AUDIODEC_OK;
}
