/*
 * Converts one frame between 16-bit PCM and G.711 sample by sample, returning 1, or 0 with the
 * parameter error set for a null buffer.
 */
#include "audiodec/g711/G711Dec.h"
#include "base/codec/CodecWrapper.h"
#include "base/globalcontrol/LastError.h"

namespace {
// One code byte a sample: 160 code bytes stand for 320 PCM bytes.
const int kFrameSamples = 160;
}

int32_t CodecEncodeG711Frame(int32_t type, const int16_t* pcm, uint8_t* code) {
    if (!pcm || !code) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return 0;
    }
    for (int i = 0; i < kFrameSamples; ++i) code[i] = type ? G711_LinearToAlaw(pcm[i]) : G711_LinearToUlaw(pcm[i]);
    return 1;
}

int32_t CodecDecodeG711Frame(int32_t type, const uint8_t* code, int16_t* pcm) {
    if (!code || !pcm) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return 0;
    }
    for (int i = 0; i < kFrameSamples; ++i) pcm[i] = type ? G711_AlawToLinear(code[i]) : G711_UlawToLinear(code[i]);
    return 1;
}
