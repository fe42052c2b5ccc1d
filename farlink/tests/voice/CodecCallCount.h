// Calls of the speech encoders, counted by link-time wrappers (the test
// program is linked with --wrap for each of them): a test sees how often the
// code under test encodes without a hook in that code.
#pragma once
#include <atomic>

namespace voicetest {

struct CodecCalls {
    std::atomic<int> ulaw{0};       // G.711 frames, mu-law
    std::atomic<int> alaw{0};       // G.711 frames, A-law
    std::atomic<int> wideband{0};
    std::atomic<int> g726{0};
    std::atomic<int> g726Resets{0};  // G.726 frames with the reset bit
    void Clear()
    {
        ulaw = alaw = wideband = g726 = g726Resets = 0;
    }
};

CodecCalls& EncoderCalls();

}  // namespace voicetest
