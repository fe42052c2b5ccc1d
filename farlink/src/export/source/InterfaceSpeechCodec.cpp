// The speech codecs for callers without a device, over the core's codec
// wrappers. The caller's PCM buffers are bytes that may sit at any address:
// the samples are copied through aligned arrays.
#include "ExportFrame.h"
#include "FlkSpeechCodec.h"
#include "base/codec/CodecWrapper.h"

using namespace flkexport;

namespace {

// 160 samples are 320 bytes of PCM for a G711 call, and 320 samples are 640 bytes for a G726 call.
// Callers give no lengths, so their buffers must have these sizes.
const size_t kG711Samples = 160;
const size_t kG726Samples = 320;
// 80 bytes are 640 bits for 320 samples, so the G726 decoder is fed two bits a sample.
const uint32_t kG726CodeBytes = 80;
const intptr_t kNone = -1;

// The wrappers report success as exactly 1, so 0 and negative values both become FALSE, with no
// error number set here.
int32_t Result(int32_t ok) { return ok == 1 ? Succeed(TRUE) : FALSE; }

// Only -1 counts as failure; a handle of 0 would be passed on as a good one.
intptr_t Handle(intptr_t handle) { return handle != kNone ? Succeed(handle) : kNone; }

}  // namespace

extern "C" {

int32_t FLK_EncodeG711Frame(uint32_t iType, uint8_t* pInBuffer, uint8_t* pOutBuffer)
{
    if (!Started()) {
        return FALSE;
    }
    if (pInBuffer == nullptr || pOutBuffer == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    int16_t pcm[kG711Samples];
    // Copying the bytes gives the encoder properly aligned samples even when the caller's pointer
    // is odd.
    std::memcpy(pcm, pInBuffer, sizeof pcm);
    return Result(CodecEncodeG711Frame(static_cast<int32_t>(iType), pcm, pOutBuffer));
}

int32_t FLK_DecodeG711Frame(uint32_t iType, uint8_t* pInBuffer, uint8_t* pOutBuffer)
{
    if (!Started()) {
        return FALSE;
    }
    if (pInBuffer == nullptr || pOutBuffer == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    int16_t pcm[kG711Samples];
    // Decoding goes to the local array first, so a failed decode leaves the caller's output as it
    // was.
    if (CodecDecodeG711Frame(static_cast<int32_t>(iType), pInBuffer, pcm) != 1) {
        return FALSE;
    }
    std::memcpy(pOutBuffer, pcm, sizeof pcm);
    return Succeed(TRUE);
}

intptr_t FLK_InitG722Decoder(int32_t nBitrate)
{
    if (!Started()) {
        return kNone;
    }
    return Handle(CodecInitG722Decoder(nBitrate));
}

// With no return value, a release before the start or after the shutdown is silently skipped.
void FLK_ReleaseG722Decoder(intptr_t pDecHandle)
{
    if (Started()) {
        CodecReleaseG722Decoder(pDecHandle);
    }
}

// Both buffers go to the wrapper as they are. Unlike the G711 and G726 calls, this one makes no
// copy through a sample array.
int32_t FLK_DecodeG722Frame(intptr_t pDecHandle, uint8_t* pInBuffer, uint8_t* pOutBuffer)
{
    if (!Started()) {
        return FALSE;
    }
    return Result(CodecDecodeG722Frame(pDecHandle, pInBuffer, pOutBuffer));
}

intptr_t FLK_InitG722Encoder(void)
{
    if (!Started()) {
        return kNone;
    }
    return Handle(CodecInitG722Encoder());
}

void FLK_ReleaseG722Encoder(intptr_t pEncodeHandle)
{
    if (Started()) {
        CodecReleaseG722Encoder(pEncodeHandle);
    }
}

int32_t FLK_EncodeG722Frame(intptr_t pEncodeHandle, uint8_t* pInBuffer, uint8_t* pOutBuffer)
{
    if (!Started()) {
        return FALSE;
    }
    return Result(CodecEncodeG722Frame(pEncodeHandle, pInBuffer, pOutBuffer));
}

// Two values come back: one stored through pDecHandle and one returned. FLK_DecodeG726Frame takes
// a void pointer like the first, FLK_ReleaseG726Decoder an integer handle like the second, so the
// caller must keep both.
intptr_t FLK_InitG726Decoder(void** pDecHandle)
{
    if (!Started()) {
        return kNone;
    }
    if (pDecHandle == nullptr) {
        return Fail(FLK_ERR_PARAMETER, kNone);
    }
    return Handle(CodecInitG726Decoder(pDecHandle));
}

void FLK_ReleaseG726Decoder(intptr_t pDecMemHandle)
{
    if (Started()) {
        CodecReleaseG726Decoder(pDecMemHandle);
    }
}

int32_t FLK_DecodeG726Frame(void* pDecHandle, uint8_t* pInBuffer, uint8_t* pOutBuffer, uint8_t byReset)
{
    if (!Started()) {
        return FALSE;
    }
    if (pInBuffer == nullptr || pOutBuffer == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    int16_t pcm[kG726Samples];
    G726_DEC_PROC frame;
    // Clearing the record first means fields not named below reach the codec as zero and not as
    // stack leftovers.
    std::memset(&frame, 0, sizeof frame);
    frame.pInput = pInBuffer;
    frame.pOutput = pcm;
    frame.nInputLen = kG726CodeBytes;
    frame.nReset = byReset;
    if (CodecDecodeG726Frame(pDecHandle, &frame) != 1) {
        return FALSE;
    }
    std::memcpy(pOutBuffer, pcm, sizeof pcm);
    return Succeed(TRUE);
}

intptr_t FLK_InitG726Encoder(void** pEncHandle)
{
    if (!Started()) {
        return kNone;
    }
    if (pEncHandle == nullptr) {
        return Fail(FLK_ERR_PARAMETER, kNone);
    }
    return Handle(CodecInitG726Encoder(pEncHandle));
}

void FLK_ReleaseG726Encoder(intptr_t pEncMemHandle)
{
    if (Started()) {
        CodecReleaseG726Encoder(pEncMemHandle);
    }
}

int32_t FLK_EncodeG726Frame(void* pEncHandle, uint8_t* pInBuffer, uint8_t* pOutBuffer, uint8_t byReset)
{
    if (!Started()) {
        return FALSE;
    }
    if (pInBuffer == nullptr || pOutBuffer == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    int16_t pcm[kG726Samples];
    std::memcpy(pcm, pInBuffer, sizeof pcm);
    G726_ENC_PROC frame;
    std::memset(&frame, 0, sizeof frame);
    frame.pInput = pcm;
    // The code bytes go straight to the caller's buffer, since bytes need no alignment; only the
    // PCM side has to be copied.
    frame.pOutput = pOutBuffer;
    frame.nReset = byReset;
    return Result(CodecEncodeG726Frame(pEncHandle, &frame));
}

}  // extern "C"
