// Fuzz target of one audio decoder (AUDIO_FUZZ_TYPE, the audio type code),
// driven through the engine's codec table as the audio adapter drives it: the
// instance made once per creation bit rate and kept for every later input,
// each call writing into a buffer of exactly the most the table says one call
// writes. The first input byte picks the bit rate where the codec takes one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "decoder/AudioCodecTable.h"

#ifndef AUDIO_FUZZ_TYPE
#error AUDIO_FUZZ_TYPE names the audio type code
#endif

namespace {
struct Instance {
    void* work = nullptr;
    void* handle = nullptr;
    bool made = false;
    bool ok = false;
};

int32_t BitRate(const AUDIO_CODEC_ENTRY* e, uint8_t pick)
{
    static const int32_t g726[] = {16000, 24000, 32000, 40000};
    static const int32_t g7221[] = {16000, 24000, 32000};
    static const int32_t g7231[] = {5300, 6300};
    if (e->nBitRate >= 0 && (e->wType & 0xFFF0) != 0x7230)
        return e->nBitRate;
    if (e->nBitRate == -1)
        return g726[pick % 4];
    if (e->nBitRate == -2)
        return g7221[pick % 3];
    return g7231[pick % 2];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const AUDIO_CODEC_ENTRY* e = FindAudioCodec(AUDIO_FUZZ_TYPE);
    if (!e || !e->pfnGetMemSize || size < 1)
        return 0;
    // Never destroyed: the work blocks stay reachable until the process ends.
    static std::map<int32_t, Instance>& instances = *new std::map<int32_t, Instance>;
    int32_t rate = BitRate(e, data[0]);
    Instance& inst = instances[rate];
    if (!inst.made) {
        inst.made = true;
        AUDIODEC_PARAM param{};
        AUDIODEC_MEMTAB mem{};
        param.nBitRate = rate;
        if (e->pfnGetMemSize(&param, &mem) != AUDIODEC_OK)
            return 0;
        if (mem.nSize) {
            size_t align = mem.nAlignment ? mem.nAlignment : 4;
            inst.work = std::aligned_alloc(align < 8 ? 8 : align, (mem.nSize + align - 1) / align * align);
        }
        mem.pBase = inst.work;
        inst.ok = e->pfnCreate(&param, &mem, &inst.handle) == AUDIODEC_OK && (!e->bNeedsHandle || inst.handle);
    }
    if (!inst.ok)
        return 0;
    std::vector<uint8_t> in(data + 1, data + size);
    size_t consumed = 0;
    bool reset = (AUDIO_FUZZ_TYPE & 0xFFF0) == 0x7260;
    for (int guard = 0; guard < 20000 && consumed < in.size(); ++guard) {
        std::vector<int16_t> pcm((e->nMaxOutput + 1) / 2);
        AUDIODEC_IO io{};
        io.pInput = in.data() + consumed;
        io.nInputLen = uint32_t(in.size() - consumed);
        io.pOutput = pcm.data();
        io.nLaw = int32_t(AUDIO_FUZZ_TYPE & 0xFFFF) - 0x7110;
        io.nReset = reset ? 1 : 0;
        reset = false;
        if (e->pfnDecode(inst.handle, &io) != AUDIODEC_OK)
            break;
        if (io.nConsumed > in.size() - consumed || io.nProduced > e->nMaxOutput)
            __builtin_trap();  // beyond the input or the room it was given
        if (io.nConsumed == 0)
            break;
        consumed += io.nConsumed;
    }
    return 0;
}
