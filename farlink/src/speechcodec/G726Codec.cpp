/*
 * Adapts the shared G.726 coder to a C interface that works in the caller's memory and reports by
 * status code. A size query gives the block size and alignment, the caller supplies the block, and
 * a Create validates the parameters before the shared coder lays it out. Each Encode or Decode
 * call then handles one frame of 320 samples and leaves the adaptive state in the block for the
 * next, so a stream's calls must run in order on one handle.
 */
#include "speechcodec/G726Codec.h"

#include "audiodec/g726/G726Dec.h"
#include "audiodec/g726/G726State.h"

namespace {

// Each reported size is the accepted minimum plus kAlign: 132 + 128 = 260 and 120 + 128 = 248.
// Create takes any block from the minimum up.
constexpr uint32_t kEncMemSize = 260, kEncMinSize = 132;
constexpr uint32_t kDecMemSize = 248, kDecMinSize = 120;
constexpr uint32_t kAlign = 128;
constexpr int kFrameSamples = 320;

// The shared coder state followed by the call's pointers; the block is the handle.
struct EncoderState {
    // Must stay the first member: the handle is the address the shared coder returns, and it is
    // cast back to this struct.
    g726::State core;
    const int16_t* input;
    uint8_t* output;
};
static_assert(sizeof(EncoderState) <= kEncMinSize, "the encoder runs in the smallest block it accepts");

struct DecoderState {
    g726::State core;
    const uint8_t* input;
    int16_t* output;
};
static_assert(sizeof(DecoderState) <= kDecMinSize, "the decoder runs in the smallest block it accepts");

// The size is the same for every bit rate, which is why the queries ignore their parameter record
// and accept null for it.
uint32_t sizeQuery(G726_MEMTAB* memtab, uint32_t size)
{
    if (!memtab)
        return G726_E_NULL;
    memtab->nSize = size;
    memtab->nAlign = kAlign;
    return G726_OK;
}

// Only the description is copied; the block itself stays the caller's and must outlive the handle.
AUDIODEC_MEMTAB sharedMemtab(const G726_MEMTAB& m)
{
    AUDIODEC_MEMTAB t{};
    t.pBase = m.pMem;
    t.nSize = m.nSize;
    t.nAlignment = m.nAlign;
    return t;
}

} // namespace

extern "C" {

uint32_t G726_GetEncMemSize(const void* /*param*/, G726_MEMTAB* memtab) { return sizeQuery(memtab, kEncMemSize); }

uint32_t G726_GetDecMemSize(const void* /*param*/, G726_MEMTAB* memtab) { return sizeQuery(memtab, kDecMemSize); }

uint32_t G726_EncCreate(const G726_ENC_PARAM* param, G726_MEMTAB* memtab, void** handle)
{
    if (!param || !memtab || !memtab->pMem || !handle)
        return G726_E_NULL;
    // The checks run in a fixed order, so with several faults the first one decides the code: a
    // small block is reported before a wrong bit rate.
    if (memtab->nSize < kEncMinSize)
        return G726_E_MEMORY;
    if (param->nBitRate != 16000)
        return G726_E_BIT_RATE;
    if (param->nSampleRate != 8000)
        return G726_E_SAMPLE_RATE;
    if (param->nChannels != 1)
        return G726_E_CHANNELS;
    // The shared encoder clears the block and sets 2 bits a code word.
    G726ENC_PARAM p{param->nSampleRate, param->nChannels, param->nBitRate};
    AUDIODEC_MEMTAB m = sharedMemtab(*memtab);
    void* core = nullptr;
    const uint32_t rc = G726ENC_Create(&p, &m, &core);
    // The shared coder's own code is passed on unchanged, and the caller's handle is not written.
    if (rc != AUDIODEC_OK)
        return rc;
    *handle = core;
    return G726_OK;
}

uint32_t G726_Encode(void* handle, G726_ENC_PROC* proc)
{
    if (!handle || !proc || !proc->pInput || !proc->pOutput)
        return G726_E_NULL;
    auto* s = static_cast<EncoderState*>(handle);
    // 16000 bit/s over 8000 samples is 2 bits a sample, so another value means a block that Create
    // did not lay out.
    if (s->core.bits != 2)
        return G726_E_BIT_RATE;
    s->core.samples = kFrameSamples;
    s->input = proc->pInput;
    s->output = proc->pOutput;
    G726ENC_IO io{};
    io.pInput = s->input;
    io.pOutput = s->output;
    // Only bit 0 counts; the other bits of nReset are dropped.
    io.nReset = static_cast<int32_t>(proc->nReset & 1);
    io.nFrameSamples = kFrameSamples;
    const uint32_t rc = G726ENC_Encode(&s->core, &io);
    if (rc != AUDIODEC_OK)
        return rc;
    proc->nOutputLen = io.nOutputLen;
    return G726_OK;
}

uint32_t G726_DecCreate(const int32_t* bitRate, G726_MEMTAB* memtab, void** handle)
{
    if (!memtab || !memtab->pMem || !handle)
        return G726_E_NULL;
    // Tested before the bit rate pointer, so a small block with a null rate yields G726_E_MEMORY.
    if (memtab->nSize < kDecMinSize)
        return G726_E_MEMORY;
    if (!bitRate)
        return G726_E_NULL;
    if (*bitRate != 16000 && *bitRate != 24000 && *bitRate != 32000 && *bitRate != 40000)
        return G726_E_BIT_RATE;
    // The shared decoder clears the block and sets the bits a code word and
    // the bytes a frame (bits x 40).
    AUDIODEC_PARAM p{};
    p.nBitRate = *bitRate;
    AUDIODEC_MEMTAB m = sharedMemtab(*memtab);
    void* core = nullptr;
    const uint32_t rc = G726DEC_Create(&p, &m, &core);
    if (rc != AUDIODEC_OK)
        return rc;
    *handle = core;
    return G726_OK;
}

uint32_t G726_Decode(void* handle, G726_DEC_PROC* proc)
{
    if (!handle || !proc || !proc->pInput || !proc->pOutput)
        return G726_E_NULL;
    auto* s = static_cast<DecoderState*>(handle);
    if (s->core.bits < 2 || s->core.bits > 5)
        return G726_E_BIT_RATE;  // not a block Create laid out
    // 320 samples of n bits take 320 x n / 8 = 40 x n bytes: 4 bits (32000 bit/s) make 160.
    const uint32_t frameBytes = static_cast<uint32_t>(s->core.bits) * 40;
    // Returns before the state or the output fields change, so the caller can gather more bytes
    // and call again.
    if (proc->nInputLen < frameBytes)
        return G726_NEED_MORE;
    s->core.samples = kFrameSamples;
    s->core.bytes = static_cast<int32_t>(frameBytes);
    s->input = proc->pInput;
    s->output = proc->pOutput;
    AUDIODEC_IO io{};
    io.pInput = s->input;
    io.pOutput = s->output;
    io.nInputLen = proc->nInputLen;
    io.nReset = static_cast<int32_t>(proc->nReset & 1);
    const uint32_t rc = G726DEC_Decode(&s->core, &io);
    if (rc != AUDIODEC_OK)
        return rc;
    // Input may hold several frames but one is decoded a call; the caller moves on by nConsumed.
    proc->nConsumed = io.nConsumed;
    proc->nOutputLen = io.nProduced;
    return G726_OK;
}

} // extern "C"
