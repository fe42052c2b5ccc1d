/*
 * Counts calls to the G.711, G.722 and G.726 encoders by standing in for them at link time: each
 * wrapper raises a shared counter, then passes its arguments and the result through unchanged.
 */
#include "CodecCallCount.h"

#include <cstdint>

#include "base/codec/CodecWrapper.h"

namespace voicetest {

CodecCalls& EncoderCalls()
{
    // Built on first use and shared by all wrappers, so counts add up until Clear is called.
    static CodecCalls calls;
    return calls;
}

}  // namespace voicetest

// The mangled names of CodecEncodeG711Frame, CodecEncodeG722Frame and
// CodecEncodeG726Frame, as the linker's --wrap sees them.
extern "C" {
// The mangled names encode the parameter types, so a changed encoder signature needs new names
// here and in the --wrap options.
int32_t __real__Z20CodecEncodeG711FrameiPKsPh(int32_t type, const int16_t* pcm, uint8_t* code);
int32_t __real__Z20CodecEncodeG722FramelPKhPh(intptr_t encoder, const uint8_t* pcm, uint8_t* code);
int32_t __real__Z20CodecEncodeG726FramePvP13G726_ENC_PROC(void* handle, G726_ENC_PROC* frame);

int32_t __wrap__Z20CodecEncodeG711FrameiPKsPh(int32_t type, const int16_t* pcm, uint8_t* code)
{
    ++(type != 0 ? voicetest::EncoderCalls().alaw : voicetest::EncoderCalls().ulaw);
    return __real__Z20CodecEncodeG711FrameiPKsPh(type, pcm, code);
}
int32_t __wrap__Z20CodecEncodeG722FramelPKhPh(intptr_t encoder, const uint8_t* pcm, uint8_t* code)
{
    ++voicetest::EncoderCalls().wideband;
    return __real__Z20CodecEncodeG722FramelPKhPh(encoder, pcm, code);
}
int32_t __wrap__Z20CodecEncodeG726FramePvP13G726_ENC_PROC(void* handle, G726_ENC_PROC* frame)
{
    ++voicetest::EncoderCalls().g726;
    // The null check protects only this read; a null frame is still counted and forwarded.
    if (frame != nullptr && (frame->nReset & 1u) != 0) ++voicetest::EncoderCalls().g726Resets;
    return __real__Z20CodecEncodeG726FramePvP13G726_ENC_PROC(handle, frame);
}
}
