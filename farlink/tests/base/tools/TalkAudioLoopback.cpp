// By-hand check on a machine with a sound card: captures the microphone and
// plays it straight back for a few seconds through the talk-audio layers.
// A program, not a test: `farlink_talkaudio_loopback [seconds]`.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/globalcontrol/LastError.h"
#include "base/wave/CWaveIn.h"
#include "base/wave/CWaveOut.h"

namespace {

std::atomic<uint32_t> g_captured{0};
std::atomic<uint32_t> g_dropped{0};

void OnCapture(uint8_t* data, uint32_t length, uintptr_t user) {
    ++g_captured;
    if (WaveOut_InputData(reinterpret_cast<CWaveOut*>(user), data, length) != 0) ++g_dropped;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    const WAVE_FORMAT format{1, 1, 8000, 16000, 2, 16, 0};
    CWaveOut* out = WaveOut_Create(&format, 640);
    if (!out) {
        std::fprintf(stderr, "playback did not open: error %u\n", GetLastErrorNumber());
        return 1;
    }
    CWaveIn* in = WaveIn_Create(&format, 640, OnCapture, reinterpret_cast<uintptr_t>(out));
    if (!in) {
        std::fprintf(stderr, "capture did not open: error %u\n", GetLastErrorNumber());
        WaveOut_Destroy(out);
        return 1;
    }
    std::printf("speak now: %d s of 8000 Hz mono, played back as it is captured\n", seconds);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    WaveIn_Destroy(in);
    const uint32_t played = out->DoneCount();
    WaveOut_Destroy(out);
    std::printf("captured %u buffers of 40 ms, played %u, dropped %u\n", g_captured.load(), played,
                g_dropped.load());
    return 0;
}
