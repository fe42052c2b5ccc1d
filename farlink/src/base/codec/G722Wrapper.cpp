// Wideband instances: the parameter block, the codec memory and the handle,
// together on the heap; the instance's address is the caller's value.
#include <cstdlib>
#include <new>

#include "base/codec/CodecWrapper.h"
#include "base/globalcontrol/LastError.h"
#include "speechcodec/G7221Codec.h"

namespace {

struct G722_INSTANCE {
    G7221_PARAM param;
    void* pMem;
    void* hCodec;
};

const intptr_t kNone = -1;
const int32_t kCodeBytes = 80;
const int32_t kPcmBytes = 1280;

// Both 0 and -1 mean no instance, so releasing the result of a failed init does nothing and frame
// calls refuse it.
G722_INSTANCE* FromValue(intptr_t value) {
    if (value == 0 || value == kNone) return nullptr;
    return reinterpret_cast<G722_INSTANCE*>(value);
}

intptr_t Create(int32_t bitRate, bool encoder) {
    // The empty parentheses zero the structure; the checks below rely on pMem and hCodec starting
    // as null.
    G722_INSTANCE* inst = new (std::nothrow) G722_INSTANCE();
    if (!inst) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return kNone;
    }
    inst->param.nBitRate = bitRate;
    if (encoder)
        G7221_GetEncMemSize(&inst->param);
    else
        G7221_GetDecMemSize(&inst->param);
    // If the size query leaves nMemSize at 0, nothing is allocated, hCodec stays null and the
    // shared failure branch below cleans up. Freeing a null pMem there is harmless.
    if (inst->param.nMemSize > 0) inst->pMem = std::calloc(1, size_t(inst->param.nMemSize));
    if (inst->pMem) {
        inst->param.pMem = inst->pMem;
        inst->hCodec = encoder ? G7221_EncCreate(&inst->param) : G7221_DecCreate(&inst->param);
    }
    if (!inst->hCodec) {
        std::free(inst->pMem);
        delete inst;
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return kNone;
    }
    return reinterpret_cast<intptr_t>(inst);
}

void Release(intptr_t value) {
    if (G722_INSTANCE* inst = FromValue(value)) {
        // The codec was built inside pMem, so that memory goes first, while inst can still be
        // read, and then the instance.
        std::free(inst->pMem);
        delete inst;
    }
}

}  // namespace

// The engine refuses a rate it cannot code when the codec is made.
intptr_t CodecInitG722Decoder(int32_t bitRate) { return Create(bitRate, false); }

intptr_t CodecInitG722Encoder() { return Create(16000, true); }

void CodecReleaseG722Decoder(intptr_t decoder) { Release(decoder); }
void CodecReleaseG722Encoder(intptr_t encoder) { Release(encoder); }

int32_t CodecDecodeG722Frame(intptr_t decoder, const uint8_t* code, uint8_t* pcm) {
    G722_INSTANCE* inst = FromValue(decoder);
    if (!inst || !code || !pcm) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return 0;
    }
    // An engine failure gives 0 without an error being set here, unlike a bad argument.
    return G7221_Decode(inst->hCodec, code, kCodeBytes, pcm, nullptr) == 1 ? 1 : 0;
}

int32_t CodecEncodeG722Frame(intptr_t encoder, const uint8_t* pcm, uint8_t* code) {
    G722_INSTANCE* inst = FromValue(encoder);
    if (!inst || !pcm || !code) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return 0;
    }
    int32_t written = 0;
    if (G7221_Encode(inst->hCodec, pcm, kPcmBytes, code, &written) != 1) return 0;
    // Only a full frame counts: 1280 PCM bytes are 640 samples, 40 ms at 16 kHz, and 40 ms at
    // 16000 bit/s are 640 bits, or 80 bytes.
    return written == kCodeBytes ? 1 : 0;
}
