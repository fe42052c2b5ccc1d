#include "FakeSoundout.h"

#include <cstdio>

#include "Soundout.h"

FakeSoundout& FakeSoundout::Get() {
    static FakeSoundout f;
    return f;
}

namespace {
int g_handle;
void Log(const std::string& s) { FakeSoundout::Get().log.push_back(s); }
}  // namespace

SOUT_API int32_t SOUT_CreateHandle(SOUT_HANDLE* handle, uintptr_t window, int32_t) {
    Log("Create(" + std::to_string(window) + ")");
    *handle = &g_handle;
    return 0;
}
SOUT_API int32_t SOUT_QueryDevice(SOUT_HANDLE*, uint32_t* a, uint32_t* b) {
    Log("Query");
    *a = 1;
    *b = 1;
    return 0;
}
SOUT_API int32_t SOUT_SetParam(SOUT_HANDLE, const SOUT_FORMAT* f, int32_t) {
    char text[96];
    std::snprintf(text, sizeof text, "SetParam(%u,%u,%u,%u,%u,%u,%u)", f->wFormatTag, f->nChannels,
                  f->nSamplesPerSec, f->nAvgBytesPerSec, f->nBlockAlign, f->wBitsPerSample, f->cbSize);
    Log(text);
    return FakeSoundout::Get().failSetParam;
}
SOUT_API int32_t SOUT_Play(SOUT_HANDLE) {
    Log("Play");
    return 0;
}
SOUT_API int32_t SOUT_Stop(SOUT_HANDLE) {
    Log("Stop");
    return FakeSoundout::Get().failStop;
}
SOUT_API int32_t SOUT_SetVolume(SOUT_HANDLE, uint16_t v) {
    Log("SetVolume(" + std::to_string(v) + ")");
    FakeSoundout::Get().volume = v;
    return 0;
}
SOUT_API int32_t SOUT_GetVolume(SOUT_HANDLE, uint16_t* v) {
    *v = FakeSoundout::Get().volume;
    return 0;
}
SOUT_API int32_t SOUT_AdjustWaveAudio(SOUT_HANDLE, int32_t v) {
    Log("Adjust(" + std::to_string(v) + ")");
    return 0;
}
SOUT_API int32_t SOUT_InputData(SOUT_HANDLE, const uint8_t* d, uint32_t n) {
    Log("Input(" + std::to_string(n) + ")");
    if (FakeSoundout::Get().failInput) return FakeSoundout::Get().failInput;
    FakeSoundout::Get().played.emplace_back(d, d + n);
    return 0;
}
SOUT_API int32_t SOUT_EmptyBuffer(SOUT_HANDLE) {
    Log("Empty");
    return 0;
}
SOUT_API int32_t SOUT_DestroyHandle(SOUT_HANDLE* h) {
    Log("Destroy");
    *h = nullptr;
    return 0;
}
